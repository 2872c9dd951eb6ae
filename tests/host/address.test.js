'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { parseRoomAddress } = require('../../server/host');

test('room addresses are read and checked', () => {
  const cases = [
    ['/net/saloon?bots=5&skill=0.550000', { name: 'saloon', bots: 5, skill: 0.55 }],
    ['/net/a-b_9?bots=0&skill=1', { name: 'a-b_9', bots: 0, skill: 1 }],
    ['/net/test', { name: 'test', bots: 0, skill: 0.55 }],
    ['/net/room%20one?bots=1&skill=0.5', { name: 'room one', bots: 1, skill: 0.5 }],
    ['/net/what%3F%23?bots=2&skill=0', { name: 'what?#', bots: 2, skill: 0 }],
    ['/net/%20lead?bots=1&skill=0.5', null],
    ['/net/trail%20?bots=1&skill=0.5', null],
    ['/net/a%0Ab?bots=1&skill=0.5', null],
    ['/net/a%2Fb?bots=1&skill=0.5', { name: 'a/b', bots: 1, skill: 0.5 }],
    ['/net/caf%C3%A9?bots=1&skill=0.5', null],
    ['/net/?bots=1', null],
    ['/net/a/b', null],
    ['/other/a', null],
    ['/net/x?bots=12&skill=0.5', null],
    ['/net/x?bots=-1&skill=0.5', null],
    ['/net/x?bots=3&skill=nan', null],
    ['/net/x?bots=3&skill=Infinity', null],
    ['/net/x?bots=3&skill=1.5', null],
    ['/net/%E0%A4%A', null],
    ['/net/' + 'a'.repeat(32), { name: 'a'.repeat(32), bots: 0, skill: 0.55 }],
    ['/net/' + 'a'.repeat(33), null],
  ];
  for (const [url, want] of cases) assert.deepStrictEqual(parseRoomAddress(url), want, url);
});
