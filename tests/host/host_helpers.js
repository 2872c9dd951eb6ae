'use strict';
// Starting the room host on loopback and talking to it as raw clients.
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');

// TULMO_HOST_DIR runs the tests against another copy of the host (an older one, say).
const hostDir = process.env.TULMO_HOST_DIR || path.join(__dirname, '..', '..', 'server', 'host');
const WebSocket = require(require.resolve('ws', { paths: [hostDir] }));
const wasmPath = process.env.TULMO_WASM;
// An older host has no limit on the players of one address in a room.
const limitsPlayers = fs.readdirSync(hostDir).filter((f) => f.endsWith('.js'))
  .some((f) => fs.readFileSync(path.join(hostDir, f), 'utf8').includes("'--players-per-address'"));

// The time the host's every log line starts with ("2026-12-16T21:04:05.123Z "), and the
// log's text without it, as the tests read the lines.
const STAMP = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z /;
const unstamped = (text) => text.replace(new RegExp(STAMP.source, 'gm'), '');

// Text read as it grows, with its stamps taken off once for each new piece.
function unstampedView() {
  let raw = '';
  let plain = '';
  let plainOf = 0;
  return {
    add: (d) => (raw += d),
    raw: () => raw,
    plain: () => {
      if (plainOf !== raw.length) {
        plain = unstamped(raw);
        plainOf = raw.length;
      }
      return plain;
    },
  };
}

// Starts a host; resolves with { process, url, port, out(), err() } once it listens: its
// standard output and error so far without their stamps (rawOut() and rawErr() with them). Its
// upgrade, Hello and room call limits are a minute, and its silence limit ten, unless `args`
// give others: a machine that holds the test's process up for seconds between connecting and
// sending the request would have its joins cut off, one that holds the host up for seconds
// between a Hello and its welcome would have its players closed with "no hello", one that
// gives no thread's processor time (the room calls then timed on the host's running time) and
// keeps a worker waiting for a core in a room's build would have the room closed as stuck, and a case
// that keeps a player silent while a busy machine runs the rest of it for minutes would have it
// closed for silence. The tests' players come from a few loopback addresses, so one address may
// fill a room unless `args` say otherwise, or `ownPlayerLimit` leaves the host's default.
function startHost(args = [], env = {}, { ownPlayerLimit = false } = {}) {
  const testLimits = ['--upgrade-timeout', '60', '--hello-timeout', '60', '--call-limit', '60', '--idle-timeout', '600',
    ...(limitsPlayers && !ownPlayerLimit ? ['--players-per-address', '12'] : [])];
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [hostDir, '--port', '0', '--wasm', wasmPath, ...testLimits, ...args], {
      stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env },
    });
    const out = unstampedView();
    const err = unstampedView();
    child.stdout.on('data', (d) => {
      out.add(d);
      const m = /listening on (wss?:\/\/(?:127\.0\.0\.1|\[::1?\]):(\d+))/.exec(out.raw());
      if (m && !child.started) {
        child.started = true;
        resolve({ process: child, url: m[1], port: Number(m[2]), out: out.plain, err: err.plain, rawOut: out.raw, rawErr: err.raw });
      }
    });
    child.stderr.on('data', (d) => err.add(d));
    child.on('exit', (code) => { if (!child.started) reject(new Error(`the host ended with ${code}: ${err.raw()}`)); });
  });
}

// Runs the host to its end; resolves with { code, stdout, stderr } as written. The limit only
// stops a host that hangs: a busy machine can take seconds to load the module.
function runHost(args, timeoutMs = 120000) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [hostDir, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

// A game's identity for a host as the game sends it (64 hex digits), made from `label`, so
// that each label is one game.
const identityOf = (label) => require('crypto').createHash('sha256').update(`test game ${label}`).digest('hex');

function hello(name) {
  const n = Buffer.from(name, 'latin1');
  return Buffer.concat([Buffer.from([1, 116, 0, n.length]), n, Buffer.from([255, 0, 0])]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Resolves with `value` after ms, without keeping the process alive for it: for the losing
// side of a race with an event.
const after = (ms, value) => new Promise((r) => setTimeout(() => r(value), ms).unref());

// A room connection from the given loopback address, with what it receives recorded. With
// `identity` it sends that Tulmo-Identity header, as a game does (a list sends it once for
// each).
function connect(url, options = {}) {
  const headers = options.identity !== undefined && options.identity !== null ? { 'Tulmo-Identity': options.identity } : undefined;
  const ws = new WebSocket(url, { perMessageDeflate: false, localAddress: options.localAddress, headers });
  ws.received = [];
  ws.closedWith = new Promise((resolve) => ws.on('close', (code, reason) => resolve(`${code} ${reason}`)));
  ws.opened = new Promise((resolve, reject) => {
    ws.on('open', resolve);
    ws.on('error', reject);
    ws.on('unexpected-response', (req, res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => reject(Object.assign(new Error(`answered ${res.statusCode}: ${body.trim()}`),
        { status: res.statusCode, body, headers: res.headers })));
    });
  });
  // A connection closed while it still opens (a probe stopped before a loaded host answered)
  // fails only a test that waits for it to open.
  ws.opened.catch(() => {});
  ws.on('message', (data) => ws.received.push(data));
  ws.on('error', () => {});
  return ws;
}

// A WebSocket to `url` that never says Hello; resolves with how it was closed once it was
// open. One whose upgrade the host's upgrade deadline cut off (a machine that held the host
// up that long) is opened again, a few times. `options` go to ws (localAddress, say).
async function helloLess(url, options = {}) {
  for (let attempt = 0; ; attempt++) {
    const ws = new WebSocket(url, { perMessageDeflate: false, ...options });
    ws.on('error', () => {});
    const closed = new Promise((resolve) => ws.on('close', (code, reason) => resolve(`${code} ${reason}`)));
    const opened = await Promise.race([new Promise((resolve) => ws.once('open', () => resolve(true))), closed.then(() => false)]);
    if (opened || attempt >= 5) return closed;
    runAgain(`a WebSocket without Hello to ${url}`, attempt, 6, `closed before it opened (${await closed})`);
  }
}

// One line in the test's output for a round run again, with why: a fault that shows only as
// rounds run again is seen. `round` counts from 0, of `rounds` at most.
function runAgain(what, round, rounds, why) {
  console.log(`${what}: round ${round + 1} of ${rounds} run again: ${why}`);
}

// Resolves once `ready()` holds, checked on each message `ws` receives; rejects after `ms`
// or when the connection closes first. Waits on the host's answers, never on a fixed time,
// so a loaded machine only makes it slower.
function receivedUntil(ws, ready, ms, what) {
  return new Promise((resolve, reject) => {
    if (ready()) return resolve();
    const done = (err) => {
      clearTimeout(timer);
      ws.off('message', check);
      ws.off('close', closed);
      if (err) reject(err);
      else resolve();
    };
    const check = () => { if (ready()) done(); };
    const closed = (code, reason) => done(new Error(`closed before ${what}: ${code} ${reason}`));
    const timer = setTimeout(() => done(new Error(`no ${what} within ${ms / 1000} s`)), ms);
    ws.on('message', check);
    ws.on('close', closed);
  });
}

// Resolves once at least `count` snapshots (type 11) arrived after the first `from` messages.
function snapshotsAfter(ws, from, count, ms = 30000) {
  const seen = () => ws.received.slice(from).filter((m) => m[0] === 11).length >= count;
  return receivedUntil(ws, seen, ms, `${count} snapshots`);
}

// Opens, says Hello and resolves once welcomed. A room's first Welcome waits for the room's
// worker to load the module and build the map: seconds on a busy machine.
async function joinRoom(url, name, options = {}) {
  const ws = connect(url, options);
  await ws.opened;
  ws.send(hello(name));
  try {
    await receivedUntil(ws, () => ws.received.some((m) => m[0] === 10), 30000, 'Welcome');
  } catch (e) {
    ws.terminate();
    throw e;
  }
  return ws;
}

// Resolves with 'closed' when the TCP socket closes within ms, else 'open'.
function closedWithin(socket, ms) {
  if (socket.destroyed) return Promise.resolve('closed');
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve('open'), ms);
    socket.once('close', () => {
      clearTimeout(timer);
      resolve('closed');
    });
  });
}

// Collects what the host writes on a raw socket; `socket.answer()` is the text so far.
function recordAnswer(socket) {
  let text = '';
  socket.on('data', (d) => (text += d));
  socket.answer = () => text;
  return socket;
}

// One client frame of `opcode` (final, masked with a zero mask, which leaves the payload as
// it is), for writing on the socket as it is.
function frame(opcode, payload = Buffer.alloc(0), fin = true) {
  const f = Buffer.alloc(6 + payload.length);
  f[0] = (fin ? 0x80 : 0) | opcode;
  f[1] = 0x80 | payload.length;
  payload.copy(f, 6);
  return f;
}

// A Ping message of the room protocol as a frame: the room answers it with a Pong message.
const PING_MESSAGE = frame(0x2, Buffer.from([3, 0, 0, 0, 0]));

// `count` frames of one kind (0x1 text "x", 0x9 ping, 0xA pong) on the socket of `ws` in one
// write, so that the host reads them at once, then the frames of `after`.
function floodFrames(ws, opcode, count, after = []) {
  const one = frame(opcode, opcode === 0x1 ? Buffer.from('x') : Buffer.alloc(0));
  ws._socket.write(Buffer.concat([...Array(count).fill(one), ...after]));
}

// Resolves with how a flood that ends with PING_MESSAGE went: the close's code and reason,
// or 'answered past the flood' when the room answered that Ping: the host read on.
function floodOutcome(ws) {
  const answered = new Promise((resolve) => {
    const from = ws.received.length;
    const check = () => {
      if (ws.received.slice(from).some((m) => m[0] === 13)) resolve('answered past the flood');
    };
    ws.on('message', check);
  });
  return Promise.race([ws.closedWith, answered]);
}

// Keeps the given connections talking every `everyMs` until stop(): a Ping message of the
// room protocol, or with `how` a WebSocket 'ping' or an unasked 'pong'. The host drops a
// connection silent for its idle limit; a machine that holds this process up longer than that
// makes one look silent. lateMs() is the longest this process went without sending, from the
// clock.
function keepTalking(sockets, everyMs = 300, how = 'messages') {
  let last = performance.now();
  let late = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    late = Math.max(late, now - last);
    last = now;
    for (const ws of sockets) {
      if (ws.readyState !== ws.OPEN) continue;
      if (how === 'messages') ws.send(Buffer.from([3, 0, 0, 0, 0]));
      else if (how === 'pings') ws.ping();
      else ws.pong();
    }
  }, everyMs);
  timer.unref();
  return {
    sockets,
    lateMs: () => Math.max(late, performance.now() - last),
    stop: () => clearInterval(timer),
  };
}

function rawSocket(port, localAddress = '127.0.0.1', options = {}) {
  return new Promise((resolve, reject) => {
    const host = localAddress.includes(':') ? '::1' : '127.0.0.1';
    const s = net.connect({ port, host, localAddress, ...options }, () => resolve(s));
    s.on('error', (e) => (s.connected ? null : reject(e)));
    s.once('connect', () => (s.connected = true));
  });
}

// Two players of the room at `url`, one to fall silent and one that keeps talking: both talk
// until welcomed (a busy machine may take longer than the idle limit to build the room), then
// the talker alone. Resolves with { quiet, talker, talking, unheardMs }, or with null when
// one of them was closed while this process had been held up for half of `idleMs` or more,
// or closed for silence before its Welcome although both talked all along: a host held up
// past its idle limit judges silence before it reads what waits. Then the caller tries
// again. unheardMs() is the longest the talker went without a message from the host, up to
// now or its close: a host (or room) held up that long may have missed its Pings.
async function quietAndTalker(url, idleMs) {
  const quiet = connect(url);
  const talker = connect(url);
  await Promise.all([quiet.opened, talker.opened]);
  const talking = keepTalking([quiet, talker]);
  quiet.send(hello('quiet'));
  talker.send(hello('talker'));
  const welcomed = (ws) => receivedUntil(ws, () => ws.received.some((m) => m[0] === 10), 30000, 'Welcome');
  try {
    await Promise.all([welcomed(quiet), welcomed(talker)]);
  } catch (e) {
    talking.stop();
    quiet.terminate();
    talker.terminate();
    if (talking.lateMs() >= idleMs / 2 || /nothing received for too long/.test(e.message)) {
      console.log(`${url}: no pair of players, this process ${Math.round(talking.lateMs())} ms late (${e.message}); the caller tries again`);
      return null;
    }
    throw e;
  }
  talking.sockets.splice(0, 1);
  let last = performance.now();
  let longest = 0;
  let closedAt = null;
  talker.on('message', () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  });
  talker.once('close', () => (closedAt = performance.now()));
  const unheardMs = () => Math.max(longest, (closedAt ?? performance.now()) - last);
  return { quiet, talker, talking, unheardMs };
}

// 'welcomed' once `ws` has its Welcome, else how it was closed.
function outcome(ws) {
  return new Promise((resolve) => {
    const check = () => {
      if (ws.received.some((m) => m[0] === 10)) resolve('welcomed');
    };
    check();
    ws.on('message', check);
    ws.closedWith.then(resolve);
  });
}

// A connection of its own, which never says Hello, pinging the host every 200 ms. unheardMs()
// is the longest the host's network thread went without answering (or this process without
// hearing it): a host held up that long reads at once what waited meanwhile, and may judge a
// live player silent before it reads the frames waiting for it. heldMs() adds up the gaps over
// half a second: the host's own hold-ups, which its running time leaves out, so a silent
// player may not yet count as silent when the test thinks it does.
function probe(host) {
  const ws = connect(`${host.url}/net/probe?bots=0&skill=0.500000`, { localAddress: '127.0.0.99' });
  let pongAt = null;
  let unheard = 0;
  let held = 0;
  ws.on('pong', () => {
    const now = performance.now();
    if (pongAt !== null) {
      unheard = Math.max(unheard, now - pongAt);
      if (now - pongAt > 500) held += now - pongAt - 200;
    }
    pongAt = now;
  });
  const timer = setInterval(() => {
    if (ws.readyState === ws.OPEN) ws.ping();
  }, 200);
  return {
    unheardMs: () => Math.max(unheard, pongAt === null ? 0 : performance.now() - pongAt),
    heldMs: () => held,
    stop: () => {
      clearInterval(timer);
      ws.terminate();
    },
  };
}

// All that a non-blocking descriptor `fd` (a fifo's read end) holds now, as text.
function readWaiting(fd) {
  const buffer = Buffer.alloc(65536);
  let text = '';
  for (;;) {
    let n = 0;
    try {
      n = fs.readSync(fd, buffer);
    } catch (e) {
      if (e.code !== 'EAGAIN') throw e;
    }
    if (n <= 0) return text;
    text += buffer.toString('utf8', 0, n);
  }
}

module.exports = {
  startHost, runHost, hello, identityOf, sleep, after, connect, joinRoom, receivedUntil, snapshotsAfter, closedWithin, rawSocket, recordAnswer,
  frame, PING_MESSAGE, floodFrames, floodOutcome, keepTalking, quietAndTalker, helloLess, WebSocket, wasmPath, hostDir, STAMP, unstamped,
  outcome, probe, runAgain, readWaiting,
};
