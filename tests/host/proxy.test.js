'use strict';
// The host behind a reverse proxy it trusts (--trusted-proxy): each player counts and is
// logged by the address the proxy names in X-Forwarded-For, the proxy itself only against the
// host's total; what a client writes in that header itself counts for nothing.
const test = require('node:test');
const assert = require('node:assert');
const net = require('net');
const { startHost, runHost, hello, sleep, WebSocket, wasmPath, outcome } = require('./host_helpers');
const { startProxy, PROXY_ADDRESS } = require('./forwarding_proxy');

const PATH = '?bots=0&skill=0.500000';
const lines = (host, pattern) => host.out().split('\n').filter((l) => pattern.test(l));

// Resolves once the host's log holds a line matching `pattern`; rejects after `ms`.
async function logged(host, pattern, ms = 30000) {
  for (let waited = 0; !pattern.test(host.out()); waited += 50) {
    if (waited >= ms) throw new Error(`no line ${pattern} within ${ms / 1000} s:\n${host.out()}`);
    await sleep(50);
  }
}

// A room connection from `localAddress`, sending the given extra `headers`.
function connectFrom(url, localAddress, headers = {}) {
  const ws = new WebSocket(url, { perMessageDeflate: false, localAddress, headers });
  ws.received = [];
  ws.on('message', (data) => ws.received.push(data));
  ws.on('error', () => {});
  ws.closedWith = new Promise((resolve) => ws.on('close', (code, reason) => resolve(`${code} ${reason}`)));
  // 'open', or the status the upgrade was answered with.
  ws.opened = new Promise((resolve) => {
    ws.on('open', () => resolve('open'));
    ws.on('unexpected-response', (req, res) => resolve(`answered ${res.statusCode}`));
    ws.on('error', (e) => resolve(`failed: ${e.message}`));
  });
  return ws;
}

// Opens each of `homes` a connection to the room at `url`, all open at once, and has each
// say Hello as `name(i)`: resolves with the connections and how each fared.
async function crowd(url, homes, name, headers = {}) {
  const people = homes.map((home) => connectFrom(url, home, headers));
  const opened = await Promise.all(people.map((ws) => ws.opened));
  assert.deepStrictEqual(opened, homes.map(() => 'open'));
  people.forEach((ws, i) => ws.send(hello(name(i))));
  return { people, outcomes: await Promise.all(people.map(outcome)) };
}

const homes = (prefix, n) => Array.from({ length: n }, (_, i) => `${prefix}.${i + 1}`);
const count = (list, value) => list.filter((x) => x === value).length;

test('behind a trusted proxy each home counts as an address of its own, and is the one logged', async () => {
  // The host's default of 4 players an address in a room. The log's second is made long, so
  // that no line below is held back however slowly this runs.
  const host = await startHost(['--trusted-proxy', PROXY_ADDRESS], { TULMO_HOST_LOG_SECOND_MS: '600000' }, { ownPlayerLimit: true });
  const proxy = await startProxy(host.port);
  const all = [];
  try {
    // Six players of six homes share one room.
    const six = await crowd(`${proxy.url}/net/six${PATH}`, homes('127.1.0', 6), (i) => `six${i}`);
    all.push(...six.people);
    assert.deepStrictEqual(six.outcomes, Array(6).fill('welcomed'), host.out());

    // Seventeen more, all connected at once, into another room: twelve in, five told the room
    // is full, none turned away for its address.
    const full = await crowd(`${proxy.url}/net/full${PATH}`, homes('127.2.0', 17), (i) => `full${i}`);
    all.push(...full.people);
    assert.strictEqual(count(full.outcomes, 'welcomed'), 12, host.out());
    assert.strictEqual(count(full.outcomes, '1008 the room is full'), 5, host.out());

    // One home still has at most 4 players in a room ...
    const house = await crowd(`${proxy.url}/net/house${PATH}`, Array(5).fill('127.3.0.1'), (i) => `house${i}`);
    all.push(...house.people);
    assert.strictEqual(count(house.outcomes, 'welcomed'), 4, host.out());
    assert.strictEqual(count(house.outcomes, '1008 one address may have at most 4 players in a room'), 1, host.out());
    // ... and 16 connections, counted once its request is read: the seventeenth is answered
    // 429, while its proxy holds many more.
    const many = Array.from({ length: 16 }, () => connectFrom(`${proxy.url}/net/many${PATH}`, '127.3.0.2'));
    all.push(...many);
    assert.deepStrictEqual(await Promise.all(many.map((ws) => ws.opened)), Array(16).fill('open'));
    const seventeenth = connectFrom(`${proxy.url}/net/many${PATH}`, '127.3.0.2');
    all.push(seventeenth);
    assert.strictEqual(await seventeenth.opened, 'answered 429');

    // A client's own X-Forwarded-For counts for nothing, through the proxy or straight to
    // the host: each is the address it came from.
    const own = { 'X-Forwarded-For': '203.0.113.9' };
    const through = await crowd(`${proxy.url}/net/own${PATH}`, ['127.4.0.1'], () => 'through', own);
    const straight = await crowd(`${host.url}/net/own${PATH}`, ['127.4.0.2'], () => 'straight', own);
    all.push(...through.people, ...straight.people);
    assert.deepStrictEqual([...through.outcomes, ...straight.outcomes], ['welcomed', 'welcomed']);

    await logged(host, /^refused 127\.3\.0\.2 \/net\/many/m);
    await logged(host, /"straight" from/);
    // Each join names its home; the refused name theirs.
    const joined = (room) => lines(host, new RegExp(`^room "${room}": "${room}\\d+" from `)).map((l) => / from (\S+) /.exec(l)[1]);
    assert.deepStrictEqual(joined('six').sort(), homes('127.1.0', 6).sort(), host.out());
    const fullRefused = lines(host, /^refused \S+ \/net\/full\?\S+: 1008 the room is full$/).map((l) => l.split(' ')[1]);
    assert.deepStrictEqual([...joined('full'), ...fullRefused].sort(), homes('127.2.0', 17).sort(), host.out());
    assert.deepStrictEqual(joined('house'), Array(4).fill('127.3.0.1'), host.out());
    assert.deepStrictEqual(lines(host, /^refused .* 429 /), [`refused 127.3.0.2 /net/many${PATH}: 429 16 connections from one address`],
      host.out());
    assert.match(host.out(), /^room "own": "through" from 127\.4\.0\.1 joined /m);
    assert.match(host.out(), /^room "own": "straight" from 127\.4\.0\.2 joined /m);
    assert.doesNotMatch(host.out(), /203\.0\.113\.9/);
    // The proxy is named once, in the line at start.
    assert.deepStrictEqual(lines(host, /127\.0\.0\.80/), [
      'trusted proxies: 127.0.0.80 (a player through one has the address last in its X-Forwarded-For)',
    ]);
  } finally {
    for (const ws of all) ws.terminate();
    proxy.close();
    host.process.kill('SIGKILL');
  }
});

test('a home is one address however its address is written, in its count and in the log', async () => {
  // Straight from the trusted proxy's address, each connection with the header it gives: at
  // the host's default of 4 players an address in a room, one home written five ways has 4
  // in and the fifth refused, while another home written in hex groups has its own 4.
  const host = await startHost(['--trusted-proxy', PROXY_ADDRESS], { TULMO_HOST_LOG_SECOND_MS: '600000' }, { ownPlayerLimit: true });
  const all = [];
  try {
    const url = `${host.url}/net/home${PATH}`;
    const spellings = [
      ['127.0.0.25', '::ffff:7f00:19', '0:0:0:0:0:ffff:127.0.0.25', '[0000:0000:0000:0000:0000:FFFF:7F00:0019]:4711', '::FFFF:127.0.0.25'],
      ['::ffff:7f00:1a', '::FFFF:7F00:1A', '0:0:0:0:0:ffff:7f00:001a', '[::ffff:7f00:1a]'],
    ];
    const people = spellings.flat().map((xff) => connectFrom(url, PROXY_ADDRESS, { 'X-Forwarded-For': xff }));
    all.push(...people);
    assert.deepStrictEqual(await Promise.all(people.map((ws) => ws.opened)), people.map(() => 'open'));
    people.forEach((ws, i) => ws.send(hello(`p${i}`)));
    const outcomes = await Promise.all(people.map(outcome));
    const first = outcomes.slice(0, 5);
    assert.strictEqual(count(first, 'welcomed'), 4, host.out());
    assert.strictEqual(count(first, '1008 one address may have at most 4 players in a room'), 1, host.out());
    assert.deepStrictEqual(outcomes.slice(5), Array(4).fill('welcomed'), host.out());
    await logged(host, /^refused \S+ \/net\/home\?\S*: 1008 /m);
    const from = lines(host, /^room "home": "p\d" from /).map((l) => / from (\S+) /.exec(l)[1]).sort();
    assert.deepStrictEqual(from, [...Array(4).fill('127.0.0.25'), ...Array(4).fill('127.0.0.26')], host.out());
    assert.deepStrictEqual(lines(host, /^refused /), [`refused 127.0.0.25 /net/home${PATH}: 1008 one address may have at most 4 players in a room`],
      host.out());
  } finally {
    for (const ws of all) ws.terminate();
    host.process.kill('SIGKILL');
  }
  // A host listening on :: sees its IPv4 peers mapped into IPv6: it names them by their IPv4
  // address.
  const dual = await startHost(['--host', '::'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
  try {
    const ws = connectFrom(`ws://127.0.0.1:${dual.port}/net/dual${PATH}`, '127.0.0.30');
    all.push(ws);
    assert.strictEqual(await ws.opened, 'open');
    ws.send(hello('dual'));
    assert.strictEqual(await outcome(ws), 'welcomed', dual.out());
    await logged(dual, /^room "dual": "dual" from /m);
    assert.match(dual.out(), /^room "dual": "dual" from 127\.0\.0\.30 joined /m);
  } finally {
    for (const ws of all) ws.terminate();
    dual.process.kill('SIGKILL');
  }
});

// Sends an upgrade request to `port` (on `to`, else loopback) with the given header lines from
// `localAddress` and resolves with the answer's status, head and body; a socket that is
// upgraded is closed at once.
function upgradeFrom(port, localAddress, path, headerLines, to = null) {
  return new Promise((resolve, reject) => {
    const host = to ?? (localAddress.includes(':') ? '::1' : '127.0.0.1');
    const s = net.connect({ port, host, localAddress }, () => {
      s.write(`GET ${path} HTTP/1.1\r\nHost: tulmo\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
        `Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n${headerLines.map((h) => `${h}\r\n`).join('')}\r\n`);
    });
    let text = '';
    s.on('data', (d) => {
      text += d;
      const end = text.indexOf('\r\n\r\n');
      if (end < 0) return;
      const status = Number(text.split(' ')[1]);
      if (status === 101) {
        s.destroy();
        resolve({ status, body: '' });
      }
    });
    s.on('end', () => {
      const end = text.indexOf('\r\n\r\n');
      resolve({ status: Number(text.split(' ')[1]), body: text.slice(end + 4).trim(), head: text.slice(0, end) });
    });
    s.on('error', reject);
  });
}

test("the player's address is the last entry of X-Forwarded-For from a trusted proxy; without one that can be read, 400", async () => {
  const xff = (...values) => values.map((v) => `X-Forwarded-For: ${v}`);
  const missing = 'a request from a trusted proxy without X-Forwarded-For';
  const endsIn = (text) => `a request from a trusted proxy whose X-Forwarded-For ends in ${JSON.stringify(text)}, not an address`;
  const noOne = (text) => `a request from a trusted proxy whose X-Forwarded-For ends in ${JSON.stringify(text)}, an unspecified address, which is no player's`;
  // [header lines, the address the player counts as, or the reason of the 400]
  const cases = [
    [[], { refused: missing }],
    [['X-Forwarded-For:'], { refused: endsIn('') }],
    [xff('unknown'), { refused: endsIn('unknown') }],
    [xff('198.51.100.7, _hidden'), { refused: endsIn('_hidden') }],
    [xff('198.51.100.7,'), { refused: endsIn('') }],
    [xff('198.51.100.256'), { refused: endsIn('198.51.100.256') }],
    [xff('proxy.example'), { refused: endsIn('proxy.example') }],
    [xff('[198.51.100.7]'), { refused: endsIn('[198.51.100.7]') }],
    [xff('2001:db8::zz'), { refused: endsIn('2001:db8::zz') }],
    [xff('fe80::1%eth0'), { refused: endsIn('fe80::1%eth0') }],
    [xff('198.51.100.1'), { address: '198.51.100.1' }],
    [xff('  198.51.100.2  '), { address: '198.51.100.2' }],
    [xff('10.9.9.9, garbage, 198.51.100.3'), { address: '198.51.100.3' }],
    [xff('10.9.9.9', '198.51.100.4'), { address: '198.51.100.4' }],
    [['x-forwarded-for: 10.9.9.9, 10.9.9.8', 'X-FORWARDED-FOR: 198.51.100.5'], { address: '198.51.100.5' }],
    [xff('198.51.100.6:4711'), { address: '198.51.100.6' }],
    [xff('2001:db8:5::7'), { address: '2001:db8:5::7' }],
    [xff('[2001:db8:5::8]'), { address: '2001:db8:5::8' }],
    [xff('[2001:db8:5::9]:4711'), { address: '2001:db8:5::9' }],
    [xff('::ffff:198.51.100.10'), { address: '198.51.100.10' }],
    [xff('::FFFF:C633:640B'), { address: '198.51.100.11' }],
    [xff('[0000:0000:0000:0000:0000:ffff:c633:640c]:4711'), { address: '198.51.100.12' }],
    [xff('0.0.0.0'), { refused: noOne('0.0.0.0') }],
    [xff('198.51.100.13, ::'), { refused: noOne('::') }],
    [xff('[0:0:0:0:0:0:0:0]:4711'), { refused: noOne('[0:0:0:0:0:0:0:0]:4711') }],
    [xff('::ffff:0:0'), { refused: noOne('::ffff:0:0') }],
  ];
  // Each case comes from its own address of the trusted range, so that no refusal's line is
  // held back for its address's share of the log.
  const host = await startHost(['--trusted-proxy', '127.0.0.80/28'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
  const host6 = await startHost(['--host', '::1', '--trusted-proxy', '::1'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
  try {
    for (const [i, [headerLines, want]] of cases.entries()) {
      const from = `127.0.0.${80 + (i % 16)}`;
      const path = `/net/case${i}${PATH}`;
      const answer = await upgradeFrom(host.port, from, path, headerLines);
      const what = `${JSON.stringify(headerLines)}: ${answer.status} ${answer.body}`;
      if (want.refused) {
        assert.deepStrictEqual([answer.status, answer.body], [400, want.refused], what);
        await logged(host, new RegExp(`^refused ${from.replace(/\./g, '\\.')} /net/case${i}\\?.*: 400 (.*)$`, 'm'));
        const line = lines(host, new RegExp(` /net/case${i}\\?`));
        assert.deepStrictEqual(line, [`refused ${from} ${path}: 400 ${want.refused}`], what);
      } else {
        assert.strictEqual(answer.status, 101, what);
        // The connection ends without a Hello: its line names its player's address.
        await logged(host, new RegExp(` /net/case${i}\\?\\S* without a welcome`));
        assert.deepStrictEqual(lines(host, new RegExp(` /net/case${i}\\?`)),
          [`ended ${want.address} ${path} without a welcome: the connection was lost`], what);
      }
    }
    // A request that is refused before any upgrade names its player too.
    const plain = await new Promise((resolve, reject) => {
      const sock = net.connect({ port: host.port, host: '127.0.0.1', localAddress: '127.0.0.81' }, () => {
        sock.write('GET /net/plain HTTP/1.1\r\nHost: tulmo\r\nX-Forwarded-For: 198.51.100.40\r\n\r\n');
      });
      let text = '';
      sock.on('data', (d) => (text += d));
      sock.on('end', () => resolve(text));
      sock.on('error', reject);
    });
    assert.match(plain, /^HTTP\/1\.1 426 /);
    await logged(host, /^refused \S+ \/net\/plain: 426 /m);
    assert.deepStrictEqual(lines(host, / \/net\/plain: /), ['refused 198.51.100.40 /net/plain: 426 this address only speaks WebSocket']);
        // From an address outside the range the header is not read.
    assert.strictEqual((await upgradeFrom(host.port, '127.0.0.96', `/net/outside${PATH}`, xff('198.51.100.20'))).status, 101);
    await logged(host, /\/net\/outside\?\S* without a welcome/);
    assert.match(host.out(), /^ended 127\.0\.0\.96 \/net\/outside\?\S+ without a welcome/m);
    // A proxy of IPv6.
    assert.strictEqual((await upgradeFrom(host6.port, '::1', `/net/six${PATH}`, xff('198.51.100.21'))).status, 101);
    await logged(host6, /\/net\/six\?\S* without a welcome/);
    assert.match(host6.out(), /^ended 198\.51\.100\.21 \/net\/six\?\S+ without a welcome/m);
    assert.match(host6.out(), /^trusted proxies: ::1 \(/m);
  } finally {
    host.process.kill('SIGKILL');
    host6.process.kill('SIGKILL');
  }
});

test("a home's connections through the proxy keep to the connection rate, counted once each request is read", async () => {
  const host = await startHost(['--trusted-proxy', PROXY_ADDRESS], { TULMO_HOST_LOG_SECOND_MS: '600000' });
  const proxy = await startProxy(host.port);
  try {
    // Each asks for an address that is not a room, in waves of 16, each once the last is
    // answered, so that the host holds up to 16 of the home's at a time however slowly it
    // runs: the budget of 32 and one more every 250 ms is spent after a few waves unless the
    // machine is so busy that a wave takes seconds: then a fresh home tries again.
    let refused = null;
    for (let round = 0; round < 5 && !refused; round++) {
      const home = `127.6.0.${round + 1}`;
      for (let wave = 0; wave < 8 && !refused; wave++) {
        const answers = await Promise.all(Array.from({ length: 16 }, () => upgradeFrom(proxy.port, home, '/nothing', [], PROXY_ADDRESS)));
        for (const a of answers) assert.ok(a.status === 404 || a.status === 429, `${a.status} ${a.body}`);
        refused = answers.find((a) => a.status === 429) || null;
      }
    }
    assert.ok(refused, 'no home was held to the connection rate');
    assert.strictEqual(refused.body, 'one address may open 32 connections at once, then 4 a second');
    assert.match(refused.head, /\r\nRetry-After: \d+\r\n/);
    // The proxy has no rate of its own: another home is let in at once.
    assert.strictEqual((await upgradeFrom(proxy.port, '127.6.1.1', `/net/other${PATH}`, [], PROXY_ADDRESS)).status, 101);
    // Its lines name the home (those beyond its share of the log are only counted).
    await logged(host, /^refused 127\.6\.0\.1 \/nothing: 404 /m);
    assert.doesNotMatch(host.out(), /^refused 127\.0\.0\.80 /m);
  } finally {
    proxy.close();
    host.process.kill('SIGKILL');
  }
});

test('without --trusted-proxy nobody is trusted: X-Forwarded-For is not read', async () => {
  const host = await startHost([], { TULMO_HOST_LOG_SECOND_MS: '600000' });
  try {
    assert.strictEqual((await upgradeFrom(host.port, PROXY_ADDRESS, `/net/plain${PATH}`, ['X-Forwarded-For: 198.51.100.30'])).status, 101);
    assert.strictEqual((await upgradeFrom(host.port, PROXY_ADDRESS, `/net/bare${PATH}`, [])).status, 101);
    await logged(host, /\/net\/bare\?\S* without a welcome/);
    await logged(host, /\/net\/plain\?\S* without a welcome/);
    assert.strictEqual(lines(host, /^ended 127\.0\.0\.80 \/net\/(plain|bare)\?\S+ without a welcome: the connection was lost$/).length, 2,
      host.out());
    assert.doesNotMatch(host.out(), /trusted prox|198\.51\.100\.30/);
  } finally {
    host.process.kill('SIGKILL');
  }
});

test('--trusted-proxy takes addresses and ranges of IPv4 and IPv6, again or as a comma list', async () => {
  const line = '--trusted-proxy: an IPv4 or IPv6 address or range (127.0.0.1, ::1, 10.0.0.0/8), or a comma list of them\n';
  const bad = [[''], ['x'], ['proxy.example'], ['10.0.0.0/33'], ['::1/129'], ['10.0.0.1/'], ['10.0.0.0/8/8'], ['10.0.0.01'],
    ['10.0.0.1,'], ['10.0.0.1,,::1'], ['fe80::1%eth0'], ['--port', '0'], []];
  const runs = await Promise.all(bad.map((value) => runHost(['--wasm', wasmPath, '--port', '0', '--trusted-proxy', ...value], 60000)));
  runs.forEach((run, i) => {
    const what = JSON.stringify(bad[i]);
    assert.strictEqual(run.code, 2, `${what}: exit code ${run.code}, signal ${run.signal}\n${run.stdout}${run.stderr}`);
    assert.strictEqual(run.stderr, line, what);
    assert.strictEqual(run.stdout, '', what);
  });
  const host = await startHost(['--trusted-proxy', '127.0.0.80', '--trusted-proxy', '10.0.0.0/8, fd00::/8,2001:db8::1']);
  try {
    assert.match(host.out(), /^trusted proxies: 127\.0\.0\.80, 10\.0\.0\.0\/8, fd00::\/8, 2001:db8::1 \(/m);
  } finally {
    host.process.kill('SIGKILL');
  }
  const help = await runHost(['--help']);
  assert.match(help.stdout, /^ {2}--trusted-proxy ADDR +a reverse proxy in front of the host/m);
});

// What an entry of X-Forwarded-For names, reached without a host: an IPv4 address however it
// is written in IPv6 form, in brackets or not, with a port or not, is that IPv4 address.
test('an X-Forwarded-For entry names its client however the address is written', () => {
  const { forwardedClient } = require('../../server/host/proxies');
  const home = ['127.0.0.25', '127.0.0.25:4711', '::ffff:127.0.0.25', '::ffff:7f00:19', '::FFFF:7F00:19', '0:0:0:0:0:ffff:127.0.0.25',
    '0000:0000:0000:0000:0000:ffff:7f00:0019', '[::ffff:7f00:19]', '[::ffff:7f00:19]:4711', '[0:0:0:0:0:FFFF:127.0.0.25]:80',
    '10.0.0.1, [::ffff:7f00:19]:1'];
  for (const header of home) assert.deepStrictEqual(forwardedClient(header), { address: '127.0.0.25' }, header);
  // IPv6 addresses other than these stay as they came, for their /64.
  for (const [header, address] of [['2001:DB8::1', '2001:DB8::1'], ['[2001:db8::1]:80', '2001:db8::1'], ['::1', '::1']]) {
    assert.deepStrictEqual(forwardedClient(header), { address }, header);
  }
  const refused = (header) => forwardedClient(header).reason ?? '';
  for (const header of ['::', '[::]', '[::]:80', '0::0', '0:0:0:0:0:0:0:0', '0.0.0.0', '0.0.0.0:80', '::ffff:0.0.0.0', '[::ffff:0:0]:1']) {
    assert.match(refused(header), /, an unspecified address, which is no player's$/, header);
  }
  for (const header of ['::ffff:127.0.0.25:4711', '[::ffff:7f00:19', '[::ffff:7f00:19]4711', '[::ffff:7f00:19]:', '[::ffff:7f00:19]:123456',
    '::ffff:7f00:19%eth0', '[::ffff:7f00:19%eth0]', '::ffff:127.0.0.025', '127.0.0.25:', '127.0.0.25:x']) {
    assert.match(refused(header), /, not an address$/, header);
  }
});

// The rule for which addresses are trusted, reached without a host: an IPv4 address mapped
// into IPv6 (as a host listening on :: sees IPv4 peers) is the IPv4 address.
test('which peers a list of proxies trusts', () => {
  const { TrustedProxies, readProxies } = require('../../server/host/proxies');
  const proxies = new TrustedProxies(readProxies('127.0.0.80, 10.1.0.0/16, fd00::/8, 2001:db8::7'));
  const cases = [
    ['127.0.0.80', true], ['::ffff:127.0.0.80', true], ['::ffff:7f00:50', true], ['0:0:0:0:0:FFFF:7F00:0050', true], ['127.0.0.81', false], ['10.1.255.3', true], ['::FFFF:10.1.2.3', true],
    ['10.2.0.1', false], ['fd12:3456::1', true], ['FD00::1', true], ['fe80::1%eth0', false], ['2001:db8::7', true],
    ['2001:db8::8', false], ['::1', false], ['?', false], ['', false],
  ];
  for (const [address, trusted] of cases) assert.strictEqual(proxies.trusts(address), trusted, address);
  assert.strictEqual(new TrustedProxies([]).trusts('127.0.0.1'), false);
});
