'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { parseRoomAddress, addressKey } = require('../../server/host');
const { shownAddress } = require('../../server/host/limits');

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

test('addresses are counted by IPv4 address and by IPv6 /64, and shown in the log', () => {
  // [address, the key it counts under, as the log shows it (null: as it is)]
  const cases = [
    ['192.0.2.7', '192.0.2.7', null],
    ['::ffff:192.0.2.7', '192.0.2.7', null],
    ['::FFFF:192.0.2.7', '192.0.2.7', null],
    ['2001:db8:1:2:3:4:5:6', '2001:db8:1:2::/64', null],
    ['2001:db8:1:2::ffff', '2001:db8:1:2::/64', null],
    ['2001:0DB8:0001:0002:abcd:ef01:2345:6789', '2001:db8:1:2::/64', null],
    ['2001:db8:1:3::1', '2001:db8:1:3::/64', null],
    ['2001:db8::1', '2001:db8:0:0::/64', null],
    ['::1', '0:0:0:0::/64', null],
    ['fe80::1%eth0', 'fe80:0:0:0::/64', null],
    // IPv4 players of an IPv6-only host through NAT64 (64:ff9b::/96): each by its own address,
    // however the address is written.
    ['64:ff9b::c000:207', '192.0.2.7', '192.0.2.7'],
    ['64:ff9b::c000:208', '192.0.2.8', '192.0.2.8'],
    ['64:ff9b::192.0.2.7', '192.0.2.7', '192.0.2.7'],
    ['64:FF9B:0:0:0:0:C000:207', '192.0.2.7', '192.0.2.7'],
    ['0064:ff9b:0000:0000:0000:0000:cb00:71ff', '203.0.113.255', '203.0.113.255'],
    ['64:ff9b::', '0.0.0.0', '0.0.0.0'],
    // Outside the /96: an IPv6 network like any other.
    ['64:ff9b::1:c000:207', '64:ff9b:0:0::/64', null],
    ['64:ff9b:1::c000:207', '64:ff9b:1:0::/64', null],
    ['164:ff9b::c000:207', '164:ff9b:0:0::/64', null],
    ['', '?', null],
  ];
  for (const [address, key, shown] of cases) {
    assert.strictEqual(addressKey(address), key, address);
    assert.strictEqual(shownAddress(address), shown ?? address, address);
  }
});
