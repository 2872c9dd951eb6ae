'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { parseRoomAddress, addressKey } = require('../../server/host');
const { shownAddress, unspecified } = require('../../server/host/limits');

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
    ['::ffff:192.0.2.7', '192.0.2.7', '192.0.2.7'],
    ['::FFFF:192.0.2.7', '192.0.2.7', '192.0.2.7'],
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

test('an IPv4 address written in IPv6 form is that address however it is written, and homes stay apart', () => {
  // Each home and the ways a socket or a proxy may write it: every one counts under the home's
  // key and is shown as it.
  const homes = {
    '127.0.0.25': ['127.0.0.25', '::ffff:127.0.0.25', '::FFFF:127.0.0.25', '::ffff:7f00:19', '::FFFF:7F00:19', '::ffff:7f00:0019',
      '0:0:0:0:0:ffff:127.0.0.25', '0:0:0:0:0:ffff:7f00:19', '0000:0000:0000:0000:0000:ffff:7f00:0019',
      '0000:0000:0000:0000:0000:FFFF:127.0.0.25', '0::ffff:7f00:19', '::0:ffff:7f00:19', '0:0::ffff:127.0.0.25',
      '::ffff:7f00:19%eth0', '64:ff9b::7f00:19'],
    '127.0.0.26': ['127.0.0.26', '::ffff:7f00:1a', '::ffff:7F00:001A', '0:0:0:0:0:FFFF:127.0.0.26'],
    '10.0.0.25': ['10.0.0.25', '::ffff:a00:19', '::ffff:0a00:0019', '::ffff:10.0.0.25'],
    '192.0.2.7': ['192.0.2.7', '::ffff:c000:207', '0000:0000:0000:0000:0000:ffff:c000:0207'],
    '203.0.113.255': ['::ffff:cb00:71ff', '::FFFF:CB00:71FF', '0:0:0:0:0:ffff:203.0.113.255'],
    '255.255.255.255': ['::ffff:ffff:ffff', '::ffff:255.255.255.255'],
  };
  for (const [home, spellings] of Object.entries(homes)) {
    for (const address of spellings) {
      assert.strictEqual(addressKey(address), home, address);
      assert.strictEqual(shownAddress(address), home, address);
    }
  }
  // Near misses are IPv6 addresses, each keyed by its /64 and shown as it came.
  const others = [
    ['::7f00:19', '0:0:0:0::/64'],
    ['::fffe:7f00:19', '0:0:0:0::/64'],
    ['::1:ffff:7f00:19', '0:0:0:0::/64'],
    ['1::ffff:7f00:19', '1:0:0:0::/64'],
    ['0:0:0:1:0:ffff:7f00:19', '0:0:0:1::/64'],
    ['::ffff:0:7f00:19', '0:0:0:0::/64'],
    ['::ffff:7f00:19:1', '0:0:0:0::/64'],
  ];
  for (const [address, key] of others) {
    assert.strictEqual(addressKey(address), key, address);
    assert.strictEqual(shownAddress(address), address, address);
  }
  // Distinct homes keep distinct keys.
  const keys = Object.values(homes).map((spellings) => addressKey(spellings[spellings.length - 1]));
  assert.strictEqual(new Set(keys).size, Object.keys(homes).length);
  // What is no address is kept apart as it came.
  for (const text of ['::ffff:127.0.0.025', '::ffff:1.2.3.4:80', 'ffff:7f00:19', '::ffff:7f0000:19']) {
    assert.strictEqual(addressKey(text), text, text);
    assert.strictEqual(shownAddress(text), text, text);
  }
});

test('the unspecified addresses, however written, name no one', () => {
  const cases = [
    ['0.0.0.0', true], ['::', true], ['0::0', true], ['0:0:0:0:0:0:0:0', true], ['0000:0000:0000:0000:0000:0000:0000:0000', true],
    ['::0.0.0.0', true], ['::ffff:0.0.0.0', true], ['::ffff:0:0', true], ['0:0:0:0:0:FFFF:0:0', true], ['64:ff9b::', true],
    ['::1', false], ['0.0.0.1', false], ['::ffff:0:1', false], ['1::', false], ['0:0:0:0:0:0:0:1', false], ['127.0.0.1', false],
    ['', false], ['?', false], ['0', false],
  ];
  for (const [address, none] of cases) assert.strictEqual(unspecified(address), none, address);
});
