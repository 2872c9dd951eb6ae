'use strict';
// A player's place in a room against the real host: how many one address may hold, that a
// client's close frame gives it back at once whatever the client does with its socket, that
// every player has its leave line at a shutdown, and that a Hello of another version is
// turned away with a word.
const test = require('node:test');
const assert = require('node:assert');
const {
  startHost, runHost, hello, sleep, connect, joinRoom, receivedUntil, keepTalking, rawSocket, frame, outcome,
} = require('./host_helpers');

const roomUrl = (host, name) => `${host.url}/net/${name}?bots=0&skill=0.500000`;
const lines = (host, pattern) => host.out().split('\n').filter((l) => pattern.test(l));

// Resolves once the host's log holds a line matching `pattern`; rejects after `ms`.
async function logged(host, pattern, ms = 30000) {
  for (let waited = 0; !pattern.test(host.out()); waited += 50) {
    if (waited >= ms) throw new Error(`no line ${pattern} within ${ms / 1000} s:\n${host.out()}`);
    await sleep(50);
  }
}

// Sends each open connection a WebSocket ping every `everyMs` (a busy game's connection
// sends only those) until stop(); lateMs() is the longest this process went without sending,
// unheardMs() the longest between two pongs from the host (which its network thread sends
// as it reads the pings): a host held up that long may have judged its players silent before
// reading their pings.
function keepPinging(sockets, everyMs = 300) {
  let last = performance.now();
  let late = 0;
  let pongAt = null;
  let unheard = 0;
  const watched = new WeakSet();
  const pong = () => {
    const now = performance.now();
    if (pongAt !== null) unheard = Math.max(unheard, now - pongAt);
    pongAt = now;
  };
  const timer = setInterval(() => {
    const now = performance.now();
    late = Math.max(late, now - last);
    last = now;
    for (const ws of sockets) {
      if (!watched.has(ws)) {
        watched.add(ws);
        ws.on('pong', pong);
      }
      if (ws.readyState === ws.OPEN) ws.ping();
    }
  }, everyMs);
  return {
    lateMs: () => Math.max(late, performance.now() - last),
    unheardMs: () => unheard,
    stop: () => clearInterval(timer),
  };
}

// A client on a raw socket that keeps its TCP connection open whatever the host does, as a
// client that sends its close frame and never ends the connection: it upgrades, writes the
// frames it is given as they are and reads the host's frames into `frames` ({ opcode,
// payload }).
async function rawClient(port, path, localAddress = '127.0.0.1') {
  const s = await rawSocket(port, localAddress, { allowHalfOpen: true });
  s.frames = [];
  let buf = Buffer.alloc(0);
  let head = null;
  s.on('data', (d) => {
    buf = Buffer.concat([buf, d]);
    if (head === null) {
      const end = buf.indexOf('\r\n\r\n');
      if (end < 0) return;
      head = buf.toString('latin1', 0, end);
      buf = buf.subarray(end + 4);
      s.emit('head', head);
    }
    for (;;) {
      if (buf.length < 2) return;
      let len = buf[1] & 0x7f;
      let at = 2;
      if (len === 126) {
        if (buf.length < 4) return;
        len = buf.readUInt16BE(2);
        at = 4;
      } else if (len === 127) {
        if (buf.length < 10) return;
        len = Number(buf.readBigUInt64BE(2));
        at = 10;
      }
      if (buf.length < at + len) return;
      s.frames.push({ opcode: buf[0] & 0x0f, payload: Buffer.from(buf.subarray(at, at + len)) });
      buf = buf.subarray(at + len);
      s.emit('frame');
    }
  });
  s.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
    'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n');
  const answer = await new Promise((resolve) => s.once('head', resolve));
  assert.match(answer, /^HTTP\/1\.1 101 /, answer);
  return s;
}

// Resolves once the raw client has a frame `ready` takes; rejects after `ms`.
function rawFrame(s, ready, ms, what) {
  return new Promise((resolve, reject) => {
    const check = () => {
      const f = s.frames.find(ready);
      if (!f) return;
      clearTimeout(timer);
      s.off('frame', check);
      resolve(f);
    };
    const timer = setTimeout(() => {
      s.off('frame', check);
      reject(new Error(`no ${what} within ${ms / 1000} s`));
    }, ms);
    s.on('frame', check);
    check();
  });
}

// A raw client welcomed into the room at `path`.
async function rawPlayer(host, path, name) {
  const s = await rawClient(host.port, path);
  s.write(frame(0x2, hello(name)));
  await rawFrame(s, (f) => f.opcode === 0x2 && f.payload[0] === 10, 30000, `Welcome for ${name}`);
  return s;
}

const closeFrame = (code, reason = '') => frame(0x8, code === null ? Buffer.alloc(0) :
  Buffer.concat([Buffer.from([code >> 8, code & 0xff]), Buffer.from(reason)]));

test('players and their places', { concurrency: true }, async (t) => {
  const runs = [];

  runs.push(t.test('one address has at most 4 players in a room: twelve that say Hello and then only ping leave room for others', async () => {
    const refusal = '1008 one address may have at most 4 players in a room';
    for (let round = 0; ; round++) {
      // The log's second is made long, so that no line below is held back however slowly
      // this runs.
      const host = await startHost(['--idle-timeout', '4'], { TULMO_HOST_LOG_SECOND_MS: '600000' }, { ownPlayerLimit: true });
      const url = roomUrl(host, 'crowd');
      const crowd = [];
      const others = [];
      const quiet = [];
      const pinging = keepPinging(crowd);
      const talking = keepTalking(others);
      try {
        for (let i = 0; i < 12; i++) crowd.push(connect(url, { localAddress: '127.0.0.2' }));
        await Promise.all(crowd.map((ws) => ws.opened));
        for (const [i, ws] of crowd.entries()) ws.send(hello(`c${i}`));
        const outcomes = await Promise.all(crowd.map(outcome));
        assert.deepStrictEqual(outcomes.slice().sort(), [...Array(8).fill(refusal), ...Array(4).fill('welcomed')], host.out());

        // Another address joins 3 of 3.
        for (let i = 0; i < 3; i++) others.push(await joinRoom(url, `other${i}`, { localAddress: '127.0.0.3' }));

        // A player of the crowd leaving by its close frame makes room for one more of its
        // address, and only one.
        const welcomed = crowd.filter((ws, i) => outcomes[i] === 'welcomed');
        welcomed[0].close(1000);
        await welcomed[0].closedWith;
        const again = connect(url, { localAddress: '127.0.0.2' });
        const beyond = connect(url, { localAddress: '127.0.0.2' });
        crowd.push(again, beyond);
        await Promise.all([again.opened, beyond.opened]);
        again.send(hello('again'));
        assert.strictEqual(await outcome(again), 'welcomed');
        beyond.send(hello('beyond'));
        assert.strictEqual(await outcome(beyond), refusal);

        // Pings keep the crowd's players in: one of another address that says Hello after the
        // crowd's last message and nothing more is closed for silence first, and each of the
        // crowd answers a ping sent after that.
        quiet.push(await joinRoom(url, 'silent', { localAddress: '127.0.0.4' }));
        await logged(host, /^room "crowd": "silent" left slot \d+ \(\d+ players\): closed by the host: 1008 nothing received for too long$/m, 120000);
        const answers = await Promise.all([...welcomed.slice(1), again].map((ws) => new Promise((resolve) => {
          if (ws.readyState !== ws.OPEN) return resolve('closed');
          ws.on('pong', (data) => data.toString() === 'after' && resolve('pong'));
          ws.once('close', () => resolve('closed'));
          ws.ping('after');
        })));
        assert.deepStrictEqual(answers, Array(4).fill('pong'), host.out());

        await logged(host, /"again" from 127\.0\.0\.2 joined/);
        const refused = lines(host, /^refused 127\.0\.0\.2 \/net\/crowd\?bots=0&skill=0\.500000: 1008 one address may have at most 4 players in a room$/);
        assert.strictEqual(refused.length, 9, host.out());
        assert.strictEqual(lines(host, /^room "crowd": "other\d" from 127\.0\.0\.3 joined slot \d+ /).length, 3, host.out());
        assert.match(host.out(), /^limits: .*, 4 players per address in a room, /m);
        return;
      } catch (e) {
        // A machine that held this process or the host up for half the idle limit may have
        // made one of its players look silent: then the round is run again.
        if (Math.max(pinging.lateMs(), talking.lateMs(), pinging.unheardMs()) < 2000 || round >= 4) throw e;
      } finally {
        pinging.stop();
        talking.stop();
        for (const ws of [...crowd, ...others, ...quiet]) ws.terminate();
        host.process.kill('SIGKILL');
      }
    }
  }));

  runs.push(t.test('--players-per-address takes 1 to 12, and 12 lets one address fill a room', async () => {
    for (const bad of ['0', '13', 'x']) {
      const run = await runHost(['--players-per-address', bad]);
      assert.strictEqual(run.code, 2, bad);
      assert.strictEqual(run.stderr, '--players-per-address: a number from 1 to 12\n', bad);
    }
    // The players stay silent throughout: a long idle limit keeps them on a slow machine.
    const host = await startHost(['--players-per-address', '12', '--idle-timeout', '600']);
    const people = [];
    try {
      for (let i = 0; i < 12; i++) people.push(await joinRoom(roomUrl(host, 'ours'), `p${i}`));
      const thirteenth = connect(roomUrl(host, 'ours'));
      await thirteenth.opened;
      thirteenth.send(hello('late'));
      assert.strictEqual(await thirteenth.closedWith, '1008 the room is full');
    } finally {
      for (const ws of people) ws.terminate();
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test("a client's close frame frees its place and logs its leave with its code, while its client keeps the TCP connection", async () => {
    const cases = [
      [1001, 'the game sent nothing for 120 s', 'closed by the client: 1001 the game sent nothing for 120 s'],
      [null, '', 'closed by the client: 1005'],
    ];
    for (const [code, reason, why] of cases) {
      const host = await startHost(['--idle-timeout', '600']);
      const url = roomUrl(host, 'held');
      const people = [];
      let holder = null;
      try {
        for (let i = 0; i < 11; i++) people.push(await joinRoom(url, `p${i}`));
        holder = await rawPlayer(host, '/net/held?bots=0&skill=0.500000', 'holder');
        holder.write(closeFrame(code, reason));
        // The host answers the close frame; from then on the place is free, though the
        // holder's TCP connection stays open.
        await rawFrame(holder, (f) => f.opcode === 0x8, 30000, 'close frame back');
        const twelfth = connect(url);
        people.push(twelfth);
        await twelfth.opened;
        twelfth.send(hello('twelfth'));
        assert.strictEqual(await outcome(twelfth), 'welcomed', `${why}\n${host.out()}`);
        assert.strictEqual(holder.destroyed, false);
        // The leave is in the log before the twelfth's join.
        await logged(host, /"twelfth" from 127\.0\.0\.1 joined/);
        const story = lines(host, /"(holder|twelfth)"/);
        assert.deepStrictEqual(story.slice(1), [
          `room "held": "holder" left slot ${/slot (\d+)/.exec(story[0])[1]} (11 players): ${why}`,
          `room "held": "twelfth" from 127.0.0.1 joined slot ${/slot (\d+)/.exec(story[0])[1]} (12 players)`,
        ], host.out());
      } finally {
        for (const ws of people) ws.terminate();
        if (holder) holder.destroy();
        host.process.kill('SIGKILL');
      }
    }
  }));

  runs.push(t.test('at a shutdown every player has its leave line, whether or not its client finishes the close', async () => {
    const host = await startHost(['--idle-timeout', '600']);
    const url = roomUrl(host, 'last');
    const path = '/net/last?bots=0&skill=0.500000';
    const calm = await joinRoom(url, 'calm');
    // Two that never answer the host's close frame nor end their connections, and one that
    // said goodbye with its close frame and keeps its connection.
    const mute = [await rawPlayer(host, path, 'mute0'), await rawPlayer(host, path, 'mute1')];
    const gone = await rawPlayer(host, path, 'gone');
    try {
      gone.write(closeFrame(1000));
      // The host has let it go when it answers.
      await rawFrame(gone, (f) => f.opcode === 0x8, 30000, 'close frame back');
      const ended = new Promise((resolve) => host.process.on('exit', resolve));
      host.process.kill('SIGTERM');
      assert.strictEqual(await calm.closedWith, '1001 the host is shutting down');
      assert.strictEqual(await ended, 0);
      for (const s of mute) {
        const f = await rawFrame(s, (x) => x.opcode === 0x8, 30000, 'close frame');
        assert.strictEqual(f.payload.toString('latin1', 2), 'the host is shutting down');
      }
      const left = lines(host, /^room "last": "\w+" left slot /).map((l) => l.replace(/ slot \d+ \(\d players?\)/, ''));
      assert.deepStrictEqual(left.slice().sort(), [
        'room "last": "calm" left: closed by the host: 1001 the host is shutting down',
        'room "last": "gone" left: closed by the client: 1000',
        'room "last": "mute0" left: closed by the host: 1001 the host is shutting down',
        'room "last": "mute1" left: closed by the host: 1001 the host is shutting down',
      ], host.out());
      assert.match(host.out(), /^SIGTERM: closing 3 connections$/m);
    } finally {
      calm.terminate();
      for (const s of [...mute, gone]) s.destroy();
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('a Hello of another version gets the Reject and a close naming both versions, and its line', async () => {
    const host = await startHost([], { TULMO_HOST_LOG_SECOND_MS: '600000' });
    try {
      for (const version of [115, 65535]) {
        const ws = connect(roomUrl(host, `v${version}`));
        await ws.opened;
        ws.send(Buffer.from([1, version & 0xff, version >> 8, 1, 65, 255, 0, 0]));
        const reason = `a Hello of protocol version ${version}; the rooms here speak 116`;
        assert.strictEqual(await ws.closedWith, `1008 ${reason}`);
        assert.deepStrictEqual(ws.received.map((m) => [...m]), [[14, 2]]);
        await logged(host, new RegExp(`^refused 127\\.0\\.0\\.1 /net/v${version}\\?bots=0&skill=0\\.500000: 1008 ${reason}$`, 'm'));
      }
      // Neither made a room.
      assert.doesNotMatch(host.out(), /created/);
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  await Promise.all(runs);
});
