'use strict';
// The room host as an operator meets it: one-line errors at start, its log, refused
// addresses with a reason, and closing every connection on a signal.
const { describe, it } = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { execFileSync, spawn, spawnSync } = require('child_process');
const {
  startHost, runHost, sleep, after, connect, joinRoom, hello, floodFrames, frame, receivedUntil, rawSocket, closedWithin, recordAnswer, wasmPath,
  STAMP, unstamped, snapshotsAfter, hostDir,
} = require('./host_helpers');

function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tulmo-host-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// An error at start is a line of the host's log: it starts with its time.
function expectOneLineError(run, pattern, what) {
  assert.strictEqual(run.code, 1, `${what}: exit code ${run.code}\n${run.stderr}`);
  const lines = run.stderr.trim().split('\n');
  assert.strictEqual(lines.length, 1, `${what}: ${run.stderr}`);
  assert.match(lines[0], STAMP, what);
  assert.match(unstamped(lines[0]), pattern, what);
  assert.doesNotMatch(run.stderr, /^\s+at /m, what);
}

// The cases run side by side; each starts its own host.
describe('the host as an operator meets it', { concurrency: true }, () => {
  it('start errors are one line and exit code 1', async () => {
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
  });

  it('the log: start, rooms created and dropped, players joining and leaving', async () => {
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
  });

  it('the log: who joined and left and why, connections that never said Hello, a full room, a flood', async () => {
    // The Hello limit stays a minute: a shorter one would close the players of a busy
    // machine too, so the connection that says nothing waits that long for its close.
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
  });

  it('the log: the host\'s own start line counts in words', async () => {
    const host = await startHost(['--workers', '1', '--max-rooms', '1']);
    try {
      assert.match(host.out(), /^limits: 1 worker, 1 room, 1024 connections, /m);
    } finally {
      host.process.kill('SIGKILL');
    }
  });

  it('refused addresses get 400 with the reason', async () => {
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
  });

  it('--max-rooms sets the room limit; refusals are logged with their reason', async () => {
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
  });

  it('a signal closes every connection with 1001, and every player and room has its line before the host ends', async () => {
    // Each signal as soon as its players are in: one player alone, and three in two rooms with
    // a connection that never said Hello. SIGHUP is the terminal that started the host
    // closing. The rooms' workers say a room was dropped only long after the host has ended,
    // as a busy worker's word would come too late, so each room's line is the host's own.
    const cases = [];
    for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) for (const rooms of [['one'], ['one', 'two', 'two']]) cases.push([signal, rooms]);
    const results = await Promise.allSettled(cases.map(async ([signal, rooms]) => {
      const what = `${signal} with ${rooms.length} in`;
      const began = Date.now();
      const host = await startHost([], { TULMO_HOST_DROP_REPORT_MS: '600000' });
      const people = [];
      try {
        for (const [i, room] of rooms.entries()) people.push(await joinRoom(`${host.url}/net/${room}?bots=1`, `p${i}`));
        if (rooms.length > 1) {
          const silent = connect(`${host.url}/net/one`);
          people.push(silent);
          await silent.opened;
        }
        // Once its output is read to the end.
        const ended = new Promise((resolve) => host.process.on('close', (code, sig) => resolve(code ?? sig)));
        host.process.kill(signal);
        const closes = await Promise.all(people.map((ws) => ws.closedWith));
        for (const c of closes) assert.strictEqual(c, '1001 the host is shutting down', what);
        assert.strictEqual(await ended, 0, what);
        const out = host.out();
        assert.match(out, new RegExp(`^${signal}: closing ${people.length} connections?$`, 'm'), what);
        const lines = out.split('\n');
        const at = (pattern) => lines.findIndex((l) => pattern.test(l));
        for (const room of new Set(rooms)) {
          const dropped = at(new RegExp(`^room "${room}": dropped$`));
          assert.ok(dropped >= 0, `${what}: no line for ${room} dropped\n${out}`);
          rooms.forEach((r, i) => {
            if (r !== room) return;
            const left = at(new RegExp(`^room "${room}": "p${i}" left slot \\d+ \\(\\d+ players?\\): closed by the host: 1001 the host is shutting down$`));
            assert.ok(left >= 0 && left < dropped, `${what}: p${i}'s leave\n${out}`);
          });
        }
        // Every line, on standard output and error, starts with when it was written.
        const endedAt = Date.now();
        for (const text of [host.rawOut(), host.rawErr()]) {
          let last = began;
          for (const line of text.split('\n').slice(0, -1)) {
            assert.match(line, STAMP, what);
            const t = Date.parse(line.slice(0, 24));
            assert.ok(t >= last && t <= endedAt, `${what}: ${line} (after ${new Date(last).toISOString()})`);
            last = t;
          }
        }
      } finally {
        // A case that failed part way leaves no host behind to keep the test running.
        for (const ws of people) ws.terminate();
        host.process.kill('SIGKILL');
      }
    }));
    const failed = results.filter((r) => r.status === 'rejected').map((r) => r.reason.message);
    assert.deepStrictEqual(failed, []);
  });

  it('every numeric option has a range: a value outside it ends the host with one line and exit code 2', async () => {
    const seconds = (flag) => [flag, ['0', '0.09', '3600.5', '1e9', '-1', 'x', '', null], `${flag}: a number of seconds from 0.1 to 3600`];
    const cases = [
      ['--port', ['-1', '65536', '80.5', '0x50', 'x', '', null], '--port: a number from 0 to 65535'],
      ['--workers', ['0', '257', '1.5', '1e3', 'x', '', null], '--workers: a number from 1 to 256'],
      ['--max-rooms', ['0', '4097', '2.5', 'x', '', null], '--max-rooms: a number from 1 to 4096'],
      seconds('--hello-timeout'),
      seconds('--idle-timeout'),
      seconds('--upgrade-timeout'),
      seconds('--call-limit'),
      ['--host', ['', null], '--host: an address to listen on'],
      ['--wasm', ['', null], '--wasm: a file name'],
      ['--frob', [null], 'unknown option --frob (--help lists the options)'],
    ];
    const runs = [];
    for (const [flag, values, line] of cases) {
      for (const value of values) {
        // null: the option is the last argument, its value left out.
        const args = ['--wasm', wasmPath, '--port', '0', flag, ...(value === null ? [] : [value])];
        runs.push(runHost(args, 60000).then((run) => ({ what: `${flag} ${value === null ? '(no value)' : JSON.stringify(value)}`, run, line })));
      }
    }
    for (const { what, run, line } of await Promise.all(runs)) {
      assert.strictEqual(run.code, 2, `${what}: exit code ${run.code}, signal ${run.signal}\n${run.stdout}${run.stderr}`);
      assert.strictEqual(run.stderr, `${line}\n`, what);
      assert.strictEqual(run.stdout, '', what);
    }
    // An option in the place of a value: the value was left out.
    const taken = [
      [['--host', '--port', '9000'], '--host: an address to listen on'],
      [['--cert', '--key', 'k.pem'], '--cert: a file name'],
      [['--key', '--cert', 'c.pem'], '--key: a file name'],
      [['--wasm', '--help'], '--wasm: a file name'],
      [['--workers', '-h'], '--workers: a number from 1 to 256'],
      [['--hello-timeout', '--idle-timeout', '5'], '--hello-timeout: a number of seconds from 0.1 to 3600'],
    ];
    const takenRuns = await Promise.all(taken.map(([args]) => runHost(['--wasm', wasmPath, '--port', '0', ...args], 60000)));
    taken.forEach(([args, line], i) => {
      const run = takenRuns[i];
      assert.strictEqual(run.code, 2, `${args.join(' ')}: exit code ${run.code}, signal ${run.signal}\n${run.stdout}${run.stderr}`);
      assert.strictEqual(run.stderr, `${line}\n`, args.join(' '));
      assert.strictEqual(run.stdout, '', args.join(' '));
    });
    // The ends of each range are taken.
    for (const [value, shown] of [['0.1', '0.1'], ['3600', '3600']]) {
      const host = await startHost(['--workers', '1', '--max-rooms', '4096', '--hello-timeout', value, '--idle-timeout', value,
        '--upgrade-timeout', value, '--call-limit', value]);
      try {
        assert.match(host.out(), new RegExp(`^limits: 1 worker, 4096 rooms, .*Hello within ${shown} s, silence up to ${shown} s, ` +
          `upgrade within ${shown} s, room calls within ${shown} s$`, 'm'));
      } finally {
        host.process.kill('SIGKILL');
      }
    }
  });

  it('a log whose reader goes away: the host serves on, and a stop still ends it with 0 and 1001 to every player', async () => {
    // The host's standard output and error are pipes whose reader (tee, head, a logger) ends
    // once the host listens and its first player is in: every line after that finds no reader.
    const child = spawn(process.execPath, [hostDir, '--port', '0', '--wasm', wasmPath, '--hello-timeout', '60', '--call-limit', '60',
      '--upgrade-timeout', '60'], { stdio: ['ignore', 'pipe', 'pipe'] });
    const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
    const people = [];
    try {
      let out = '';
      const url = await new Promise((resolve, reject) => {
        child.stdout.on('data', (d) => {
          out += d;
          const m = /listening on (ws:\/\/127\.0\.0\.1:\d+)/.exec(out);
          if (m) resolve(m[1]);
        });
        ended.then((how) => reject(new Error(`the host ended with ${how} before it listened:\n${out}`)));
      });
      people.push(await joinRoom(`${url}/net/one?bots=1`, 'first'));
      child.stdout.destroy();
      child.stderr.destroy();
      // Players come, play and go, each with its lines: a room created and dropped, joins and
      // leaves.
      people.push(await joinRoom(`${url}/net/one?bots=1`, 'second'));
      people.push(await joinRoom(`${url}/net/two?bots=1`, 'third'));
      const passing = await joinRoom(`${url}/net/three?bots=1`, 'passing');
      passing.close(1000);
      assert.strictEqual(await passing.closedWith, '1000 ');
      // The ones that stay still play: each gets the room's snapshots and a room is made anew.
      await Promise.all(people.map((ws) => snapshotsAfter(ws, ws.received.length, 30)));
      people.push(await joinRoom(`${url}/net/three?bots=1`, 'again'));
      await Promise.all(people.map((ws) => snapshotsAfter(ws, ws.received.length, 10)));
      assert.strictEqual(child.exitCode, null, 'the host ended');
      child.kill('SIGTERM');
      const closes = await Promise.all(people.map((ws) => ws.closedWith));
      assert.deepStrictEqual(closes, people.map(() => '1001 the host is shutting down'));
      assert.strictEqual(await ended, 0);
    } finally {
      for (const ws of people) ws.terminate();
      child.kill('SIGKILL');
    }
  });

  it('a copy of the host without its npm packages says what to run, in one line, with exit code 2', async () => {
    const dir = tempDir();
    const copy = path.join(dir, 'host');
    fs.mkdirSync(copy);
    for (const f of fs.readdirSync(hostDir)) if (/\.(js|json)$/.test(f)) fs.copyFileSync(path.join(hostDir, f), path.join(copy, f));
    // Node looks for a package in every folder above the copy and in folders of its own, and
    // any of those may hold a ws on some machine (/tmp/node_modules, /node_modules): for the
    // copy, nothing outside it is found, as on a machine with no packages but the host's.
    const onlyTheCopy = path.join(dir, 'only_the_copy.js');
    fs.writeFileSync(onlyTheCopy, `const Module = require('module');
const inside = ${JSON.stringify(copy + path.sep)};
const resolve = Module._resolveFilename;
Module._resolveFilename = function (request, ...rest) {
  const found = resolve.call(this, request, ...rest);
  if (Module.isBuiltin(found) || found.startsWith(inside)) return found;
  throw Object.assign(new Error(\`Cannot find module '\${request}'\`), { code: 'MODULE_NOT_FOUND' });
};
`);
    const env = { ...process.env };
    delete env.NODE_PATH;
    delete env.NODE_OPTIONS;
    for (const args of [['--help'], [], ['--port', '0', '--wasm', wasmPath]]) {
      const run = spawnSync(process.execPath, ['--require', onlyTheCopy, copy, ...args], { env, encoding: 'utf8', timeout: 60000 });
      const what = `${JSON.stringify(args)}: ${run.stdout}${run.stderr}`;
      assert.strictEqual(run.status, 2, what);
      assert.strictEqual(run.stdout, '', what);
      assert.strictEqual(run.stderr, "the room host's npm packages are not installed: run `bash scripts/deps.sh` (or `make`), " +
        'or `npm ci` in server/host\n', what);
    }
  });

  it('--help lists each option with what it does, its range and its default', async () => {
    const run = await runHost(['--help']);
    assert.strictEqual(run.code, 0, run.stderr);
    assert.strictEqual(run.stderr, '');
    // An option's entry: its line and the indented lines after it.
    const entries = new Map();
    let current = null;
    for (const line of run.stdout.split('\n')) {
      const m = /^ {2}(--[a-z-]+)/.exec(line);
      if (m) entries.set((current = m[1]), line);
      else if (current && /^ {10,}\S/.test(line)) entries.set(current, `${entries.get(current)} ${line.trim()}`);
      else current = null;
    }
    const options = [
      ['--port', 'N', '0 to 65535', '0'], ['--host', 'ADDR', null, '127.0.0.1'], ['--wasm', 'PATH', null, 'server/src/sim.wasm'],
      ['--cert', 'FILE', null, 'none'], ['--key', 'FILE', null, 'none'], ['--workers', 'N', '1 to 256', 'one per core'],
      ['--max-rooms', 'N', '1 to 4096', '64'], ['--hello-timeout', 'S', '0.1 to 3600', '10'], ['--idle-timeout', 'S', '0.1 to 3600', '30'],
      ['--upgrade-timeout', 'S', '0.1 to 3600', '5'], ['--call-limit', 'S', '0.1 to 3600', '2'],
    ];
    for (const [flag, value, range, def] of options) {
      const entry = entries.get(flag);
      assert.ok(entry, `${flag} is not listed:\n${run.stdout}`);
      assert.match(entry, new RegExp(`^ {2}${flag} ${value} +\\S`), entry);
      if (range) assert.ok(entry.includes(`, ${range}`), `${flag}: no range: ${entry}`);
      assert.ok(entry.includes(`(default ${def}`), `${flag}: no default: ${entry}`);
    }
    assert.ok(entries.has('--help'), run.stdout);
  });

  it('closes that ws makes are logged with their code and reason, for players and for others', async () => {
    // Pongs are cut off at 8 here, so that 20 pings in one write reach it.
    const host = await startHost([], { TULMO_HOST_PENDING_PONGS: '8' });
    const url = `${host.url}/net/edges?bots=0&skill=0.500000`;
    const where = '/net/edges?bots=0&skill=0.500000';
    const people = [];
    try {
      // One player stays, so the room and its slots stay too.
      people.push(await joinRoom(url, 'stays'));
      const cases = [
        ['a message over the size limit', (ws) => ws.send(Buffer.alloc(5000, 3)), '1009 a message of more than 4592 bytes', true],
        ['a message in fragments', (ws) => ws._socket.write(Buffer.concat([frame(0x2, Buffer.from([3, 1]), false), frame(0x0, Buffer.from([2, 3]))])),
          '1008 a message in fragments', true],
        ['a frame of an unknown opcode', (ws) => ws._socket.write(frame(0x3, Buffer.from([1]))),
          '1002 a frame breaking the WebSocket protocol (invalid opcode 3)', true],
        ['pongs left unread', (ws) => floodFrames(ws, 0x9, 20), '1006 8 pongs unread', false],
      ];
      const logShows = async (line) => {
        for (let i = 0; i < 600 && !host.out().split('\n').includes(line); i++) await sleep(50);
        return host.out().split('\n').includes(line);
      };
      for (const [i, [what, send, close, toldWhy]] of cases.entries()) {
        // A player, then a connection that never said Hello.
        const player = await joinRoom(url, `p${i}`);
        const stranger = connect(url);
        await stranger.opened;
        for (const ws of [player, stranger]) {
          send(ws);
          // A cut-off sends no close frame: the client sees the connection end.
          assert.strictEqual(await Promise.race([ws.closedWith, after(30000, 'still open')]), toldWhy ? close : '1006 ', what);
        }
        const left = new RegExp(`^room "edges": "p${i}" left slot \\d+ \\(1 player\\): closed by the host: ${close.replace(/[().]/g, '\\$&')}$`, 'm');
        for (let n = 0; n < 600 && !left.test(host.out()); n++) await sleep(50);
        assert.match(host.out(), left, what);
        assert.ok(await logShows(`closed 127.0.0.1 ${where}: ${close}`), `${what}: no close line for the stranger\n${host.out()}`);
      }
    } finally {
      for (const ws of people) ws.terminate();
      host.process.kill('SIGKILL');
    }
  });

  it('one address cannot push the lines of others out of the log; joins and leaves are bounded too', async () => {
    // The log's second is made ten minutes long, so that everything below falls into one
    // however slowly it runs; what was held back is told when the host stops.
    // The players stay silent throughout: a long idle limit keeps them on a slow machine.
    const host = await startHost(['--idle-timeout', '600'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
    const people = [];
    const sockets = [];
    try {
      // 127.0.0.4 fills a room of 12 and has 4 more in another: 16 joins.
      for (let i = 0; i < 16; i++) people.push(await joinRoom(`${host.url}/net/${i < 12 ? 'full' : 'more'}`, `d${i}`, { localAddress: '127.0.0.4' }));
      // 127.0.0.2 holds its 16 connections and opens 14 more: 14 refusals.
      for (let i = 0; i < 16; i++) sockets.push(await rawSocket(host.port, '127.0.0.2'));
      for (let i = 0; i < 14; i++) {
        const s = recordAnswer(await rawSocket(host.port, '127.0.0.2'));
        assert.strictEqual(await closedWithin(s, 20000), 'closed');
      }
      // Then 127.0.0.3 is turned away from the full room, and 127.0.0.5 joins the other.
      const late = connect(`${host.url}/net/full`, { localAddress: '127.0.0.3' });
      await late.opened;
      late.send(hello('late'));
      assert.strictEqual(await late.closedWith, '1008 the room is full');
      const five = await joinRoom(`${host.url}/net/more`, 'five', { localAddress: '127.0.0.5' });
      // 127.0.0.4's 16 leave: its 24 lines are used up after the first 8 of them.
      for (const ws of people) {
        ws.close(1000);
        await ws.closedWith;
      }
      for (let i = 0; i < 600 && !/"five" from 127\.0\.0\.5 joined/.test(host.out()); i++) await sleep(50);
      const ended = new Promise((resolve) => host.process.on('exit', resolve));
      host.process.kill('SIGTERM');
      await ended;
      const out = host.out();
      const lines = (pattern) => out.split('\n').filter((l) => pattern.test(l));
      assert.strictEqual(lines(/^refused 127\.0\.0\.2 connection: 429 16 connections from one address$/).length, 10, out);
      assert.strictEqual(lines(/^\(4 more refusals from 127\.0\.0\.2 not shown\)$/).length, 1, out);
      assert.strictEqual(lines(/^refused 127\.0\.0\.3 \/net\/full: 1008 the room is full$/).length, 1, out);
      assert.strictEqual(lines(/^room "(full|more)": "d\d+" from 127\.0\.0\.4 joined slot /).length, 16, out);
      assert.strictEqual(lines(/^room "(full|more)": "d\d+" left slot /).length, 8, out);
      assert.strictEqual(lines(/^\(8 more leaves from 127\.0\.0\.4 not shown\)$/).length, 1, out);
      assert.strictEqual(lines(/^room "more": "five" from 127\.0\.0\.5 joined slot /).length, 1, out);
      assert.strictEqual(lines(/^room "more": "five" left slot \d+ \(0 players\): closed by the host: 1001 the host is shutting down$/).length, 1, out);
      assert.strictEqual(lines(/not shown\)$/).length, 2, out);
      five.terminate();
    } finally {
      for (const ws of people) ws.terminate();
      for (const s of sockets) s.destroy();
      host.process.kill('SIGKILL');
    }
  });

  it('a few addresses flooding the log with joins, leaves and renames cannot hide the joins of others', async () => {
    for (const flooders of [2, 8]) {
      // The log's second is made ten minutes long, so that everything below falls into one
      // however slowly it runs; what was held back is told when the host stops.
      const host = await startHost(['--idle-timeout', '600'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
      const people = [];
      try {
        // Each flooding address has two players renaming themselves 60 times each, and ten
        // more that join its room and leave again.
        const flood = async (a) => {
          const address = `127.0.0.${20 + a}`;
          const url = `${host.url}/net/flood${a}`;
          const renamers = [await joinRoom(url, `r${a}a`, { localAddress: address }), await joinRoom(url, `r${a}b`, { localAddress: address })];
          people.push(...renamers);
          for (const ws of renamers) for (let i = 0; i < 60; i++) ws.send(hello(`n${a}-${i}`));
          for (let i = 0; i < 10; i++) {
            const ws = await joinRoom(url, `c${a}-${i}`, { localAddress: address });
            ws.close(1000);
            await ws.closedWith;
          }
          // A Pong after the renames: the host has read them all.
          for (const ws of renamers) {
            const from = ws.received.length;
            ws.send(Buffer.from([3, 0, 0, 0, 0]));
            await receivedUntil(ws, () => ws.received.slice(from).some((m) => m[0] === 13), 30000, 'a Pong');
          }
        };
        await Promise.all(Array.from({ length: flooders }, (_, a) => flood(a)));
        // Then three players join from three other addresses.
        for (let i = 0; i < 3; i++) people.push(await joinRoom(`${host.url}/net/calm`, `calm${i}`, { localAddress: `127.0.0.${30 + i}` }));
        const ended = new Promise((resolve) => host.process.on('exit', resolve));
        host.process.kill('SIGTERM');
        await ended;
        const out = host.out();
        const what = `${flooders} flooding addresses`;
        const lines = (pattern) => out.split('\n').filter((l) => pattern.test(l));
        // What was held back of a kind, from one address or (with '.*') from any, merged counts too.
        const told = (kind, from) => lines(new RegExp(`^\\(\\d+ more ${kind} from ${from} not shown\\)$`))
          .reduce((n, l) => n + Number(/\d+/.exec(l)[0]), 0);
        for (let i = 0; i < 3; i++) {
          assert.strictEqual(lines(new RegExp(`^room "calm": "calm${i}" from 127\\.0\\.0\\.${30 + i} joined slot \\d+ \\(${i + 1} players?\\)$`)).length, 1,
            `${what}: calm${i}'s join\n${out}`);
        }
        // Each address's first 6, and 40 shared by all.
        assert.ok(lines(/^room "/).length <= 6 * (flooders + 3) + 40, `${what}\n${out}`);
        // Every join is shown or told: two renamers and ten more from each flooding address.
        assert.strictEqual(lines(/^room "[^"]*": "[^"]*" from 127\.0\.0\.\d+ joined slot /).length + told('joins', '.*'), 12 * flooders + 3,
          `${what}: joins shown and told\n${out}`);
        for (let a = 0; a < flooders; a++) {
          const address = `127\\.0\\.0\\.${20 + a}`;
          const room = (rest) => lines(new RegExp(`^room "flood${a}": ${rest}`));
          // Renames draw on the shared lines, first come, first served: a player has one line
          // at most, and every rename is shown or told by its address (its count, at least
          // 118, is among the ten largest held back, so it is never merged with others').
          const renames = room('"[^"]*" in slot \\d+ is now ');
          const slots = renames.map((l) => / in slot (\d+) is now /.exec(l)[1]);
          assert.strictEqual(new Set(slots).size, slots.length, `${what}: a player with two rename lines\n${out}`);
          assert.strictEqual(lines(new RegExp(`^\\(\\d+ more renames from ${address} not shown\\)$`)).length, 1, `${what}\n${out}`);
          assert.strictEqual(renames.length + told('renames', address), 120, `${what}: renames shown and told from 127.0.0.${20 + a}\n${out}`);
          assert.ok(room('').length <= 24 + 8, `${what}\n${out}`);
          if (flooders === 2) {
            // The shared lines suffice: each address's 25 lines before the host stopped (the
            // room, 12 joins, 10 leaves and a rename of each renamer) take its first 6 and 19
            // of the 40. So all of them are shown, whatever came first.
            assert.deepStrictEqual(renames.map((l) => /^room "[^"]*": "([^"]*)"/.exec(l)[1]).sort(), [`r${a}a`, `r${a}b`], `${what}\n${out}`);
            assert.strictEqual(room('"[^"]*" from 127\\.0\\.0\\.\\d+ joined slot ').length, 12, `${what}\n${out}`);
            assert.strictEqual(room('"c\\d+-\\d+" left slot ').length, 10, `${what}\n${out}`);
          }
        }
        if (flooders === 8) {
          // They want some 150 lines of the 40 shared: they get their first 6 each and all 40,
          // and nothing after them.
          assert.strictEqual(lines(/^room "flood\d+": /).length, 6 * flooders + 40, `${what}\n${out}`);
        }
      } finally {
        for (const ws of people) ws.terminate();
        host.process.kill('SIGKILL');
      }
    }
  });

  it('room lines count against the address that caused them', async () => {
    const host = await startHost([], { TULMO_HOST_LOG_SECOND_MS: '600000' });
    try {
      // One address creates its burst of 8 rooms, each dropped as its player leaves: 16 room
      // lines, 8 of them shown.
      for (let i = 0; i < 8; i++) {
        const ws = await joinRoom(`${host.url}/net/churn${i}`, 'c', { localAddress: '127.0.0.40' });
        ws.close(1000);
        await ws.closedWith;
      }
      const dropped = () => host.out().split('\n').filter((l) => /^room "churn\d": dropped$/.test(l)).length;
      for (let i = 0; i < 600 && dropped() < 4; i++) await sleep(50);
      const ended = new Promise((resolve) => host.process.on('exit', resolve));
      host.process.kill('SIGTERM');
      await ended;
      const out = host.out();
      const shown = (pattern) => out.split('\n').filter((l) => pattern.test(l)).length;
      const held = (kind) => Number(new RegExp(`^\\((\\d+) more ${kind} from 127\\.0\\.0\\.40 not shown\\)$`, 'm').exec(out)?.[1] ?? 0);
      const created = shown(/^room "churn\d": created with 0 bots, skill 0\.55$/);
      assert.strictEqual(created + dropped(), 8, out);
      assert.strictEqual(created + held('rooms created'), 8, out);
      // The last rooms may still have been on their way out when the host stopped.
      assert.ok(dropped() + held('rooms dropped') >= 4, out);
      assert.strictEqual(shown(/ from 127\.0\.0\.40 joined slot 0 \(1 player\)$/), 8, out);
    } finally {
      host.process.kill('SIGKILL');
    }
  });

  it('requests the host cannot read, or turns away before the room, are answered with why and logged', async () => {
    const host = await startHost();
    try {
      const upgrade = 'Host: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n' +
        'Sec-WebSocket-Version: 13\r\n\r\n';
      const path = 'a request path holds printable ASCII only: other bytes are percent-encoded';
      const cases = [
        ['a control byte in the path', `GET /net/a\x07b HTTP/1.1\r\n${upgrade}`, 400, path, 'request'],
        ['raw UTF-8 in the path', `GET /net/\xc3\xa9 HTTP/1.1\r\n${upgrade}`, 400, path, 'request'],
        ['a blank in the path', `GET /net/a b HTTP/1.1\r\n${upgrade}`, 400,
          'the request line is not a method, a path and HTTP/1.1 (a blank in a path is percent-encoded)', 'request'],
        ['a TLS handshake', '\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03', 400, 'a TLS handshake: this host serves ws://, not wss://', 'request'],
        ['a header too large', `GET /net/x HTTP/1.1\r\nX-Big: ${'a'.repeat(20000)}\r\n${upgrade}`, 431, 'the request\'s header is too large', 'request'],
        ['a request that is no upgrade', 'GET /net/x HTTP/1.1\r\nHost: h\r\n\r\n', 426, 'this address only speaks WebSocket', '/net/x'],
        ['an upgrade without its key', 'GET /net/y HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
          'Sec-WebSocket-Version: 13\r\n\r\n', 400, 'Missing or invalid Sec-WebSocket-Key header', '/net/y'],
      ];
      for (const [i, [what, request, status, reason, where]] of cases.entries()) {
        const address = `127.0.0.${50 + i}`;
        const s = recordAnswer(await rawSocket(host.port, address));
        s.write(Buffer.from(request, 'latin1'));
        const closed = await closedWithin(s, 20000);
        assert.match(s.answer(), new RegExp(`^HTTP/1\\.1 ${status} `), what);
        assert.ok(s.answer().endsWith(`\r\n\r\n${reason}\n`), `${what}: ${JSON.stringify(s.answer().slice(0, 300))}`);
        assert.strictEqual(closed, 'closed', what);
        s.destroy();
        const line = `refused ${address} ${where}: ${status} ${reason}`;
        for (let n = 0; n < 200 && !host.out().split('\n').includes(line); n++) await sleep(50);
        assert.ok(host.out().split('\n').includes(line), `${what}: no line ${JSON.stringify(line)}\n${host.out()}`);
      }
    } finally {
      host.process.kill('SIGKILL');
    }
  });

  it('room names are quoted in the log as player names are; a rename by a later Hello is logged', async () => {
    const host = await startHost();
    try {
      const name = 'x: "Ann" from 10.1.2.3 joined';
      const url = `${host.url}/net/${encodeURIComponent(name)}?bots=0&skill=0.500000`;
      const room = `room ${JSON.stringify(name)}: `;
      const logShows = async (line) => {
        for (let i = 0; i < 600 && !host.out().split('\n').includes(line); i++) await sleep(50);
      };
      const mal = await joinRoom(url, 'Mal');
      mal.send(hello('Eve'));
      mal.send(hello('Eve')); // the same name again: no line
      await logShows(`${room}"Mal" in slot 0 is now "Eve"`);
      // Two Hellos in one write: the room welcomes the first name, then takes the second.
      const bo = connect(url);
      await bo.opened;
      bo._socket.cork();
      bo.send(hello('Bo'));
      bo.send(hello('Cy'));
      bo._socket.uncork();
      await receivedUntil(bo, () => bo.received.some((m) => m[0] === 10), 30000, 'Welcome');
      await logShows(`${room}"Bo" in slot 1 is now "Cy"`);
      bo.close(1000);
      await bo.closedWith;
      mal.close(1000);
      await mal.closedWith;
      await logShows(`${room}dropped`);
      const lines = host.out().split('\n').filter((l) => l.startsWith('room '));
      assert.deepStrictEqual(lines, [
        `${room}created with 0 bots, skill 0.5`,
        `${room}"Mal" from 127.0.0.1 joined slot 0 (1 player)`,
        `${room}"Mal" in slot 0 is now "Eve"`,
        `${room}"Bo" from 127.0.0.1 joined slot 1 (2 players)`,
        `${room}"Bo" in slot 1 is now "Cy"`,
        `${room}"Cy" left slot 1 (1 player): closed by the client: 1000`,
        `${room}"Eve" left slot 0 (0 players): closed by the client: 1000`,
        `${room}dropped`,
      ]);
    } finally {
      host.process.kill('SIGKILL');
    }
  });

});
