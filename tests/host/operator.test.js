'use strict';
// The room host as an operator meets it: one-line errors at start, its log, refused
// addresses with a reason, and closing every connection on a signal.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { startHost, runHost, sleep, after, connect, joinRoom, hello, floodFrames, wasmPath } = require('./host_helpers');

function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tulmo-host-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function expectOneLineError(run, pattern, what) {
  assert.strictEqual(run.code, 1, `${what}: exit code ${run.code}\n${run.stderr}`);
  const lines = run.stderr.trim().split('\n');
  assert.strictEqual(lines.length, 1, `${what}: ${run.stderr}`);
  assert.match(lines[0], pattern, what);
  assert.doesNotMatch(run.stderr, /^\s+at /m, what);
}

test('the host as an operator meets it', { concurrency: true }, async (t) => {
  const runs = [];

  runs.push(t.test('start errors are one line and exit code 1', async () => {
    const dir = tempDir();
    const garbage = path.join(dir, 'garbage.wasm');
    fs.writeFileSync(garbage, Buffer.from('not a module at all'));
    const empty = path.join(dir, 'empty.wasm');
    // The smallest valid module: no exports at all.
    fs.writeFileSync(empty, Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', path.join(dir, 'k.pem'), '-out', path.join(dir, 'c.pem'), '-days', '2', '-subj', '/CN=t'], { stdio: 'ignore' });
    const blocker = net.createServer();
    await new Promise((r) => blocker.listen(0, '127.0.0.1', r));
    const used = blocker.address().port;
    const base = ['--wasm', wasmPath, '--port', '0'];
    const cases = [
      ['a missing key', [...base, '--cert', path.join(dir, 'c.pem'), '--key', path.join(dir, 'none.key')], /^cannot read the key .*none\.key: no such file$/],
      ['a missing certificate', [...base, '--cert', path.join(dir, 'none.pem'), '--key', path.join(dir, 'k.pem')], /^cannot read the certificate .*none\.pem: no such file$/],
      ['a certificate that is not one', [...base, '--cert', garbage, '--key', path.join(dir, 'k.pem')], /^cannot use the certificate /],
      ['a port in use', ['--wasm', wasmPath, '--port', String(used)], new RegExp(`^cannot listen on 127\\.0\\.0\\.1 port ${used}: the port is in use$`)],
      ['an unknown host', [...base, '--host', 'no-such-host.invalid'], /^cannot listen on no-such-host\.invalid: no such host$/],
      ['a missing module', ['--wasm', path.join(dir, 'none.wasm'), '--port', '0'], /^cannot load the room module .*none\.wasm: no such file$/],
      ['a garbage module', ['--wasm', garbage, '--port', '0'], /^cannot load the room module .*garbage\.wasm: /],
      ['an empty module', ['--wasm', empty, '--port', '0'], /^cannot load the room module .*empty\.wasm: it lacks memory, wp_init/],
    ];
    const results = await Promise.all(cases.map(([, args]) => runHost(args)));
    blocker.close();
    cases.forEach(([what, , pattern], i) => expectOneLineError(results[i], pattern, what));
  }));

  runs.push(t.test('the log: start, rooms created and dropped, players joining and leaving', async () => {
    const host = await startHost(['--workers', '2']);
    try {
      assert.match(host.out(), /^limits: 2 workers, 64 rooms, 1024 connections, 16 connections and 4 new rooms per address/m);
      const a = await joinRoom(`${host.url}/net/saloon?bots=0&skill=0.500000`, 'a');
      const b = await joinRoom(`${host.url}/net/saloon?bots=0&skill=0.500000`, 'b');
      b.close();
      await b.closedWith;
      a.close();
      await a.closedWith;
      // The worker tells the host the room is gone a moment after the last player left.
      for (let i = 0; i < 600 && !/^room "saloon": dropped$/m.test(host.out()); i++) await sleep(50);
      const lines = host.out().split('\n').filter((l) => l.startsWith('room "saloon": '));
      assert.deepStrictEqual(lines, [
        'room "saloon": created with 0 bots, skill 0.5',
        'room "saloon": "a" from 127.0.0.1 joined slot 0 (1 player)',
        'room "saloon": "b" from 127.0.0.1 joined slot 1 (2 players)',
        'room "saloon": "b" left slot 1 (1 player): closed by the client: 1005',
        'room "saloon": "a" left slot 0 (0 players): closed by the client: 1005',
        'room "saloon": dropped',
      ]);
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('the log: who joined and left and why, connections that never said Hello, a full room, a flood', async () => {
    const host = await startHost();
    const people = [];
    try {
      const url = `${host.url}/net/busy?bots=1&skill=0.500000`;
      const where = '/net/busy?bots=1&skill=0.500000';
      // A name that tries to start a line of its own: the room keeps its first 15 printable
      // bytes, and the log quotes it.
      const ann = await joinRoom(url, 'Ann\r\n"x" joined slot 9 (12 players)');
      const silent = connect(url);
      await silent.opened;
      assert.strictEqual(await silent.closedWith, '1008 no hello');
      for (let i = 1; i < 12; i++) people.push(await joinRoom(url, `p${i}`));
      const thirteenth = connect(url);
      await thirteenth.opened;
      thirteenth.send(hello('late'));
      assert.strictEqual(await thirteenth.closedWith, '1008 the room is full');
      const flooder = people.pop();
      floodFrames(flooder, 0x9, 500);
      assert.strictEqual(await Promise.race([flooder.closedWith, after(20000, 'still open')]), '1008 too many messages');
      const logShows = async (pattern) => {
        for (let i = 0; i < 600 && !pattern.test(host.out()); i++) await sleep(50);
      };
      ann.close(1000, 'bye');
      await logShows(/^room "busy": "Ann.* left /m);
      people.pop().terminate();
      await logShows(/^room "busy": "p10" left /m);
      const lines = host.out().split('\n').filter((l) => l !== '' && !l.startsWith('limits: ') && !l.startsWith('listening on '));
      const expected = [
        /^room "busy": created with 1 bot, skill 0\.5$/,
        /^room "busy": "Ann\\"x\\" joined s" from 127\.0\.0\.1 joined slot \d+ \(1 player\)$/,
        new RegExp(`^closed 127\\.0\\.0\\.1 ${where.replace(/[?.]/g, '\\$&')}: 1008 no hello$`),
        ...Array.from({ length: 11 }, (_, i) => new RegExp(`^room "busy": "p${i + 1}" from 127\\.0\\.0\\.1 joined slot \\d+ \\(${i + 2} players\\)$`)),
        new RegExp(`^refused 127\\.0\\.0\\.1 ${where.replace(/[?.]/g, '\\$&')}: 1008 the room is full$`),
        /^room "busy": "p11" left slot \d+ \(11 players\): closed by the host: 1008 too many messages$/,
        /^room "busy": "Ann\\"x\\" joined s" left slot \d+ \(10 players\): closed by the client: 1000 bye$/,
        /^room "busy": "p10" left slot \d+ \(9 players\): the connection was lost$/,
      ];
      assert.strictEqual(lines.length, expected.length, lines.join('\n'));
      lines.forEach((line, i) => assert.match(line, expected[i]));
    } finally {
      for (const ws of people) ws.terminate();
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('the log: the host\'s own start line counts in words', async () => {
    const host = await startHost(['--workers', '1', '--max-rooms', '1']);
    try {
      assert.match(host.out(), /^limits: 1 worker, 1 room, 1024 connections, /m);
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('refused addresses get 400 with the reason', async () => {
    const host = await startHost();
    try {
      const cases = [
        ['/net/%20padded', 400, /a room name is 1 to 32 printable ASCII characters/],
        ['/net/' + 'a'.repeat(33), 400, /a room name is 1 to 32/],
        ['/net/x?bots=12', 400, /bots is a whole number from 0 to 11/],
        ['/net/x?bots=-1', 400, /bots is a whole number from 0 to 11/],
        ['/net/x?bots=2&skill=1.5', 400, /skill is a number from 0 to 1/],
        ['/net/x?bots=2&skill=nan', 400, /skill is a number from 0 to 1/],
        ['/elsewhere', 404, /rooms are at \/net\/<room>/],
      ];
      for (const [address, status, reason] of cases) {
        const ws = connect(host.url + address);
        await assert.rejects(ws.opened, (e) => e.status === status && reason.test(e.body), address);
      }
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('--max-rooms sets the room limit; refusals are logged with their reason', async () => {
    const bad = await Promise.all(['0', '4097', 'x'].map((n) => runHost(['--wasm', wasmPath, '--port', '0', '--max-rooms', n])));
    for (const run of bad) {
      assert.strictEqual(run.code, 2, run.stderr);
      assert.strictEqual(run.stderr.trim(), '--max-rooms: a number from 1 to 4096');
    }
    const host = await startHost(['--max-rooms', '1']);
    try {
      assert.match(host.out(), /^limits: \d+ workers?, 1 room, /m);
      const first = await joinRoom(`${host.url}/net/one`, 'a');
      const second = connect(`${host.url}/net/two`);
      await assert.rejects(second.opened, (e) => e.status === 503 && e.body === 'the host holds its most rooms (1)\n');
      // Another player of the room that exists is welcome.
      const guest = await joinRoom(`${host.url}/net/one`, 'b');
      const odd = connect(`${host.url}/net/x%07y`);
      await assert.rejects(odd.opened, (e) => e.status === 400);
      for (let i = 0; i < 200 && !/^refused 127\.0\.0\.1 \/net\/x%07y: 400 /m.test(host.out()); i++) await sleep(50);
      assert.match(host.out(), /^refused 127\.0\.0\.1 \/net\/two: 503 the host holds its most rooms \(1\)$/m);
      assert.match(host.out(), /^refused 127\.0\.0\.1 \/net\/x%07y: 400 a room name is 1 to 32 printable ASCII characters/m);
      first.terminate();
      guest.terminate();
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('SIGTERM and SIGINT close every connection with 1001 before the host ends', async () => {
    for (const signal of ['SIGTERM', 'SIGINT']) {
      const host = await startHost();
      const people = [];
      for (const room of ['one', 'two']) people.push(await joinRoom(`${host.url}/net/${room}?bots=1`, room));
      const silent = connect(`${host.url}/net/one`);
      await silent.opened;
      const ended = new Promise((resolve) => host.process.on('exit', (code) => resolve(code)));
      host.process.kill(signal);
      const closes = await Promise.all([...people, silent].map((ws) => ws.closedWith));
      for (const c of closes) assert.strictEqual(c, '1001 the host is shutting down', signal);
      assert.strictEqual(await ended, 0, signal);
      assert.match(host.out(), new RegExp(`^${signal}: closing 3 connections$`, 'm'));
    }
  }));

  await Promise.all(runs);
});
