#!/usr/bin/env node
// Room host: runs Tulmo rooms from the room's WebAssembly module and serves them over
// WebSockets at ws://HOST:PORT/net/<room>?bots=<n>&skill=<x>.
//
//   node server/host [options]        (node server/host --help lists them)
//
// --port 0 (the default) picks a free port; the address is printed as "listening on URL".
// With --cert and --key the host serves wss:// instead of ws://. It listens on 127.0.0.1
// unless --host says otherwise.
//
// This thread does the network only: it accepts connections, enforces the limits and passes
// each connection's messages to the worker thread that runs its room (--workers, one per core
// by default). A room lives on one worker, chosen when the room is created, so a busy room
// never holds up rooms on other workers nor the counting of what clients send. A worker whose
// room call runs past --call-limit is stopped and started afresh; its rooms are closed.
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const net = require('net');
const os = require('os');
const path = require('path');
const { Worker } = require('worker_threads');
const { WebSocketServer } = require('ws');
const { createRing, RingWriter } = require('./ring');
const { KIND } = require('./kinds');
const { WorkerQueue } = require('./dispatch');
const { joinRecord, isMapSwitch } = require('./runner');
const { PROTOCOL_VERSION, addressKey, CreationBuckets, retrySeconds, printable, helloName, counted, AddressLog } = require('./limits');

// The largest message the room reads whole: Inputs of 255 records. A client sends at most 32
// (578 bytes); a Hello with the longest name is 262 bytes, a chat line at most 257.
const MAX_MESSAGE_BYTES = 2 + 18 * 255;
// A client sends at most 61 messages a second however fast it draws (an Inputs on each frame
// that ran a tick, a Ping a second), some 1.2 kB; a Hello, a Look, a chat line or a SetMap
// now and then. Both budgets refill at about twice that and hold bursts: a long Hello, chat,
// and what piles up while its network stalls (400 messages are some 6.5 s of play, 32 kB
// some 25 s). They count every kind of frame, pings and pongs included.
const MESSAGES_PER_SECOND = 120;
const MESSAGE_BURST = 400;
const BYTES_PER_SECOND = 8192; // as payload
const BYTE_BURST = 32768;
const MAX_BUFFERED_BYTES = 1 << 20; // a client this far behind on reading is dropped
const MAX_ROOMS = 64; // each room holds a module instance of a few MB (--max-rooms)
const MAX_CONNECTIONS = 1024;
const MAX_CONNECTIONS_PER_ADDRESS = 16; // an IPv6 /64 counts as one address
const MAX_ROOMS_PER_ADDRESS = 4; // rooms created by one address that still exist
// Players one address may have in one room (--players-per-address): a third of a room's 12
// places, so it takes three addresses to fill one, while a household behind one NAT still
// plays together. Friends sharing one address raise it, up to the whole room.
const PLAYERS_PER_ADDRESS = 4;
const ROOM_PLACES = 12; // humans in a room
const CONNECT_BURST = 32; // connections one address may open in a row ...
const CONNECT_EVERY_MS = 250; // ... and one more each time this passes
const CREATION_BURST = 8; // rooms one address may create in a row ...
const CREATION_EVERY_SECONDS = 6; // ... and one more each time this passes
const UPGRADE_SECONDS = 5; // from the TCP connection to the WebSocket upgrade (--upgrade-timeout)
const CALL_LIMIT_SECONDS = 2; // one call into a room (--call-limit)
const SET_MAP_SECONDS = 3; // one SetMap per connection in this time; others are dropped
// The queue to each worker. Tests make it small to fill it.
const RING_BYTES = Number(process.env.TULMO_HOST_QUEUE_BYTES) || 4 << 20;
// What one connection's messages may fill of it while they wait for the worker: a client's
// own stay far below; only a connection that sends faster than its worker reads gets there.
const QUEUE_SHARE = Math.min(64 << 10, RING_BYTES >> 3);
// Pongs not yet written to a peer before it is cut off: one that never reads its pongs. The
// pongs to one read are written only after the whole read, so a ping flood in one write piles
// up as many as it holds pings: the message rate closes it, with its reason, by the burst's
// next ping, well before this. Tests make it small to reach it.
const MAX_PENDING_PONGS = Number(process.env.TULMO_HOST_PENDING_PONGS) || 2 * MESSAGE_BURST;
// Log lines anyone may cause as fast as they can connect, in each second: about one address
// and in all, of refusals and closes, and of joins, leaves and renames (a full room joining
// and leaving at once is 24) and of rooms created and dropped (a burst of creations is 8).
// Each address's first few joins, leaves and room lines are shown whatever other addresses
// do, up to a bound in all; a player's renames beyond one a second are only counted. Tests
// make the log's second longer (TULMO_HOST_LOG_SECOND_MS).
const REFUSAL_LINES_PER_ADDRESS = 10;
const REFUSAL_LINES = 40;
const PLAYER_LINES_PER_ADDRESS = 24;
const ROOM_LINES_PER_ADDRESS = 8;
const PLAYER_LINES = 40;
const FIRST_PLAYER_LINES = 6;
const MOST_PLAYER_LINES = 200;
const RENAME_LINES_PER_PLAYER = 1;
const LOG_SECOND_MS = Number(process.env.TULMO_HOST_LOG_SECOND_MS) || 1000;
// Tests make the network thread take this long over each frame it reads, as a busy machine
// would.
const FRAME_DELAY_MS = Number(process.env.TULMO_HOST_FRAME_DELAY_MS) || 0;
const frameDelayCell = new Int32Array(new SharedArrayBuffer(4));
const ROOMS_PER_WORKER = 16; // rooms a worker takes before the next one is used
const BUSY_SHARE = 0.25; // a worker busier than this takes no new room while another has time
const MSG_HELLO = 1;
const MSG_INPUTS = 2;
// The room's answer to a Hello of another protocol version: Reject, reason 2.
const REJECT_VERSION = Buffer.from([14, 2]);
// 1 to 32 printable ASCII characters, not starting or ending with a blank.
const ROOM_NAME = /^[\x21-\x7E](?:[\x20-\x7E]{0,30}[\x21-\x7E])?$/;

// Every option: its value, its range, its default and what it does. Each value is checked
// here, so that none reaches Node that it cannot hold (a timer of more than 2^31 - 1 ms fires
// at once).
const CORES = Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length);
const OPTIONS = [
  { flag: '--port', key: 'port', value: 'N', whole: [0, 65535], def: 0,
    what: 'the port to listen on, %r; 0 picks a free one, printed as "listening on URL"' },
  { flag: '--host', key: 'host', value: 'ADDR', def: '127.0.0.1',
    what: 'the address to listen on: 0.0.0.0 (or ::) for every interface' },
  { flag: '--wasm', key: 'wasm', value: 'PATH', def: path.join(__dirname, '..', 'src', 'sim.wasm'), shown: 'server/src/sim.wasm',
    what: "the room's WebAssembly module" },
  { flag: '--cert', key: 'cert', value: 'FILE', def: '', shown: 'none',
    what: 'a certificate (PEM); with --key the host serves wss:// instead of ws://' },
  { flag: '--key', key: 'key', value: 'FILE', def: '', shown: 'none', what: "the certificate's private key (PEM)" },
  { flag: '--workers', key: 'workers', value: 'N', whole: [1, 256], def: CORES, shown: `one per core, ${CORES} here`,
    what: 'threads that run the rooms, %r; a room stays on the one it was created on' },
  { flag: '--max-rooms', key: 'maxRooms', value: 'N', whole: [1, 4096], def: MAX_ROOMS,
    what: 'rooms at once, %r; each holds a module instance of about 4 MB' },
  { flag: '--players-per-address', key: 'playersPerAddress', value: 'N', whole: [1, ROOM_PLACES], def: PLAYERS_PER_ADDRESS,
    what: 'players one address (an IPv6 /64 as one) may have in one room, %r; friends behind one NAT share ' +
      'an address: raise it for them (12 lets one address fill a room)' },
  { flag: '--hello-timeout', key: 'helloSeconds', value: 'S', seconds: [0.1, 3600], def: 10,
    what: 'from connecting to being welcomed after a Hello, %r; a room waiting for its build gives the time again from its start' },
  { flag: '--idle-timeout', key: 'idleSeconds', value: 'S', seconds: [0.1, 3600], def: 30,
    what: 'the longest a connection may send nothing, %r' },
  { flag: '--upgrade-timeout', key: 'upgradeSeconds', value: 'S', seconds: [0.1, 3600], def: UPGRADE_SECONDS,
    what: 'from the TCP connection to the WebSocket upgrade, a TLS handshake included, %r; a request not complete by then is answered 408' },
  { flag: '--call-limit', key: 'callSeconds', value: 'S', seconds: [0.1, 3600], def: CALL_LIMIT_SECONDS,
    what: "the longest call into a room, %r; past it the room's worker is started again and its rooms closed" },
];

// The options one a line, as the client lists its own.
function help() {
  const lines = [
    'usage: node server/host [options]',
    '',
    "Runs Tulmo rooms from the room's WebAssembly module and serves each at",
    'ws://HOST:PORT/net/<room>?bots=<n>&skill=<x> (wss:// with --cert and --key).',
    '',
    'Options (a value is the next argument; N is a whole number, S a number of seconds; a',
    'missing, malformed or out-of-range value ends the host with one line and exit code 2):',
  ];
  const entry = (head, text) => {
    const words = text.split(' ');
    let line = `  ${head}`.padEnd(26);
    if (line.length > 26) {
      lines.push(line.trimEnd());
      line = ' '.repeat(26);
    }
    let first = true;
    for (const w of words) {
      if (!first && line.length + 1 + w.length > 96) {
        lines.push(line);
        line = ' '.repeat(26) + w;
      } else {
        line += (first ? '' : ' ') + w;
      }
      first = false;
    }
    lines.push(line);
  };
  for (const o of OPTIONS) {
    const range = o.whole || o.seconds;
    const what = range ? o.what.replace('%r', `${range[0]} to ${range[1]}`) : o.what;
    entry(`${o.flag} ${o.value}`, `${what} (default ${o.shown ?? o.def})`);
  }
  entry('--help, -h', 'this text');
  return lines.join('\n');
}

// Ends the host with one line on stderr.
function quit(text, code = 1) {
  console.error(text);
  process.exit(code);
}

// The value of option `o`, checked against its form and range; else the one-line error.
function readValue(o, text) {
  if (o.whole) {
    const [lo, hi] = o.whole;
    const v = /^\d{1,10}$/.test(text) ? Number(text) : NaN;
    if (!(v >= lo && v <= hi)) quit(`${o.flag}: a number from ${lo} to ${hi}`, 2);
    return v;
  }
  if (o.seconds) {
    const [lo, hi] = o.seconds;
    const v = /^[0-9.eE+-]{1,32}$/.test(text) ? Number(text) : NaN;
    if (!(v >= lo && v <= hi)) quit(`${o.flag}: a number of seconds from ${lo} to ${hi}`, 2);
    return v;
  }
  if (text === '') quit(`${o.flag}: ${o.value === 'ADDR' ? 'an address to listen on' : 'a file name'}`, 2);
  return text;
}

function parseArgs(argv) {
  const opts = {};
  for (const o of OPTIONS) opts[o.key] = o.def;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--help' || a === '-h') {
      console.log(help());
      process.exit(0);
    }
    const o = OPTIONS.find((x) => x.flag === a);
    if (!o) quit(`unknown option ${printable(a, 60)} (--help lists the options)`, 2);
    // An option where the value should be means the value was left out.
    const next = i + 1 < argv.length ? argv[i + 1] : '';
    if (next.startsWith('--') || next === '-h') opts[o.key] = readValue(o, '');
    else opts[o.key] = readValue(o, argv[++i] ?? '');
  }
  if (Boolean(opts.cert) !== Boolean(opts.key)) quit('--cert and --key go together', 2);
  return opts;
}

// Reads the room settings from the request address: { room } or { status, reason }.
function readRoomAddress(url) {
  let u;
  try {
    u = new URL(url, 'http://host');
  } catch {
    return { status: 404, reason: 'not a room address' };
  }
  const m = /^\/net\/([^/]+)$/.exec(u.pathname);
  if (!m) return { status: 404, reason: 'not a room address: rooms are at /net/<room>' };
  let name;
  try {
    name = decodeURIComponent(m[1]);
  } catch {
    return { status: 400, reason: 'the room name is not valid percent-encoding' };
  }
  if (!ROOM_NAME.test(name)) {
    return { status: 400, reason: 'a room name is 1 to 32 printable ASCII characters, not starting or ending with a blank' };
  }
  const botsText = u.searchParams.get('bots') ?? '0';
  const skillText = u.searchParams.get('skill') ?? '0.55';
  if (!/^\d{1,2}$/.test(botsText) || Number(botsText) > 11) return { status: 400, reason: 'bots is a whole number from 0 to 11' };
  const skill = Number(skillText);
  if (!/^[0-9.eE+-]+$/.test(skillText) || !Number.isFinite(skill) || skill < 0 || skill > 1) {
    return { status: 400, reason: 'skill is a number from 0 to 1' };
  }
  return { room: { name, bots: Number(botsText), skill } };
}

function parseRoomAddress(url) {
  const r = readRoomAddress(url);
  return r.room || null;
}

// An HTTP answer turning a connection away, the reason as its plain-text body. A 429 always
// says when to try again, at least 1 s on.
function refusal(status, text, reason, retryAfterSeconds = 0, headers = '') {
  const body = `${printable(reason, 200)}\n`;
  const retryAfter = status === 429 ? Math.max(1, retryAfterSeconds) : retryAfterSeconds;
  const retry = retryAfter > 0 ? `Retry-After: ${retryAfter}\r\n` : '';
  return `HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Type: text/plain\r\n${retry}${headers}` +
    `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
}

// Answers a join request the host turns away and closes the socket once the answer is
// written; the upgrade deadline still runs, so a peer that does not read is cut off too.
function refuse(socket, status, text, reason, retryAfterSeconds = 0, headers = '') {
  socket.once('finish', () => socket.destroy());
  socket.end(refusal(status, text, reason, retryAfterSeconds, headers));
}

// The answer to a request Node's HTTP parser will not read, by its error: [status, text,
// reason]. The parser stops at the first fault, so the reason names what it met there.
function unreadable(err, raw) {
  switch (err.code) {
    case 'HPE_INVALID_URL':
      return [400, 'Bad Request', 'a request path holds printable ASCII only: other bytes are percent-encoded'];
    case 'HPE_INVALID_CONSTANT':
    case 'HPE_INVALID_VERSION':
      return [400, 'Bad Request', 'the request line is not a method, a path and HTTP/1.1 (a blank in a path is percent-encoded)'];
    case 'HPE_INVALID_METHOD':
      // A TLS handshake begins with a handshake record of version 3.x.
      if (raw && raw.length >= 2 && raw[0] === 0x16 && raw[1] === 0x03) {
        return [400, 'Bad Request', 'a TLS handshake: this host serves ws://, not wss://'];
      }
      return [400, 'Bad Request', 'not an HTTP request'];
    case 'HPE_HEADER_OVERFLOW':
      return [431, 'Request Header Fields Too Large', 'the request\'s header is too large'];
    default:
      return [400, 'Bad Request', `a request the host cannot read (${printable(err.reason || err.code || err.message, 60)})`];
  }
}

// Why a TLS handshake failed, in words, by OpenSSL's error; `client` when the client ended
// it (with an alert, or by hanging up), else the host did.
function tlsFailure(err) {
  const reason = printable(String(err.reason || err.code || err.message).toLowerCase(), 60);
  switch (err.code) {
    case 'ECONNRESET':
    case 'EPIPE':
      return { client: true, hungUp: true, reason: 'the client hung up' };
    case 'ERR_SSL_HTTP_REQUEST':
    case 'ERR_SSL_HTTPS_PROXY_REQUEST':
      return { what: 'request', reason: 'a plain HTTP request: this host serves wss://, not ws://' };
    case 'ERR_SSL_WRONG_VERSION_NUMBER':
    case 'ERR_SSL_UNKNOWN_PROTOCOL':
    case 'ERR_SSL_PACKET_LENGTH_TOO_LONG':
    case 'ERR_SSL_RECORD_LAYER_FAILURE':
      return { what: 'request', reason: 'not a TLS handshake: this host serves wss://' };
    case 'ERR_SSL_UNSUPPORTED_PROTOCOL':
    case 'ERR_SSL_VERSION_TOO_LOW':
      return { reason: `the TLS handshake failed: the client offers only TLS versions the host does not take (${reason})` };
    case 'ERR_SSL_NO_SHARED_CIPHER':
      return { reason: `the TLS handshake failed: the client offers no cipher the host takes (${reason})` };
    default:
      break;
  }
  // An alert the client sent: "tlsv1 alert unknown ca", "sslv3 alert bad certificate".
  const alert = /^(?:sslv3|tlsv1|tlsv13) alert (.+)$/.exec(reason);
  if (alert) {
    const name = alert[1];
    const told = `(TLS alert ${JSON.stringify(name)})`;
    if (name === 'unknown ca') return { client: true, reason: `the client does not trust the host's certificate ${told}` };
    if (name === 'certificate expired') return { client: true, reason: `the client finds the host's certificate out of date ${told}` };
    if (/certificate/.test(name)) return { client: true, reason: `the client does not accept the host's certificate ${told}` };
    return { client: true, reason: `the client ended it ${told}` };
  }
  return { reason: `the TLS handshake failed (${reason})` };
}

// The close code and reason for a frame ws will not take, by its error's code.
function frameFault(err) {
  switch (err.code) {
    case 'WS_ERR_UNSUPPORTED_MESSAGE_LENGTH':
    case 'WS_ERR_UNSUPPORTED_DATA_PAYLOAD_LENGTH':
      return [1009, `a message of more than ${MAX_MESSAGE_BYTES} bytes`];
    case 'WS_ERR_TOO_MANY_BUFFERED_PARTS':
      return [1008, 'a message in fragments'];
    case 'WS_ERR_INVALID_UTF8':
      return [1007, 'text that is not UTF-8'];
    default:
      return [1002, `a frame breaking the WebSocket protocol (${printable(String(err.message).replace(/^Invalid WebSocket frame: /, ''), 50)})`];
  }
}

// Compiles the module and checks it can run a room, so a bad file is found at start.
function loadModule(file) {
  let module;
  try {
    module = new WebAssembly.Module(fs.readFileSync(file));
  } catch (e) {
    quit(`cannot load the room module ${file}: ${e.code === 'ENOENT' ? 'no such file' : e.message}`);
  }
  if (WebAssembly.Module.imports(module).length !== 0) quit(`cannot load the room module ${file}: it asks for imports; a room module has none`);
  const needed = ['memory', 'wp_init', 'wp_set_bots', 'wp_join', 'wp_leave', 'wp_people_count', 'wp_recv_buffer',
    'wp_recv_capacity', 'wp_receive', 'wp_tick', 'wp_outbox', 'wp_outbox_used', 'wp_outbox_clear', 'wp_outbox_mask'];
  const have = new Set(WebAssembly.Module.exports(module).map((e) => e.name));
  const missing = needed.filter((n) => !have.has(n));
  if (missing.length > 0) quit(`cannot load the room module ${file}: it lacks ${missing.join(', ')}`);
  try {
    const ex = new WebAssembly.Instance(module, {}).exports;
    ex.wp_init(1);
    ex.wp_tick();
  } catch (e) {
    quit(`cannot load the room module ${file}: it does not run a room (${e.message})`);
  }
  return module;
}

function readFileOrQuit(file, what) {
  try {
    return fs.readFileSync(file);
  } catch (e) {
    return quit(`cannot read the ${what} ${file}: ${e.code === 'ENOENT' ? 'no such file' : e.message}`);
  }
}

function main() {
  const opts = parseArgs(process.argv.slice(2));
  const module = loadModule(opts.wasm);
  const secure = Boolean(opts.cert);
  // Node's own limits on a request's header and on the whole request follow the upgrade
  // deadline, which starts sooner (at the TCP connection): the host's answer is the one given.
  const upgradeMs = opts.upgradeSeconds * 1000;
  const requestLimits = { headersTimeout: upgradeMs, requestTimeout: upgradeMs };
  let server;
  if (secure) {
    const cert = readFileOrQuit(opts.cert, 'certificate');
    const key = readFileOrQuit(opts.key, 'key');
    try {
      server = https.createServer({ cert, key, handshakeTimeout: upgradeMs, ...requestLimits });
    } catch (e) {
      quit(`cannot use the certificate ${opts.cert} with the key ${opts.key}: ${e.message}`);
    }
  } else {
    server = http.createServer(requestLimits);
  }

  // ---- Workers ----
  const workers = [];
  for (let i = 0; i < opts.workers; i++) {
    const slot = { index: i, worker: null, ring: null, writer: null, queue: null, rooms: 0, creating: 0, watchRoom: 0, watchCount: -1, watchSince: 0 };
    startWorker(slot);
    workers.push(slot);
  }

  // A fresh worker with an empty queue in this slot. Records of an older worker of the slot
  // are ignored from here on.
  function startWorker(slot) {
    if (slot.queue) slot.queue.stop();
    const ring = createRing(RING_BYTES);
    const w = new Worker(path.join(__dirname, 'worker.js'), { workerData: { module, ring } });
    slot.worker = w;
    slot.ring = ring;
    slot.writer = new RingWriter(ring);
    slot.queue = new WorkerQueue(slot.writer, () => slot.writer.wake(), QUEUE_SHARE);
    slot.rooms = 0;
    slot.creating = 0;
    slot.watchRoom = 0;
    slot.watchCount = -1;
    w.on('message', (m) => {
      if (slot.worker === w) onWorkerMessage(m);
    });
    // A fault outside every room's guard (a fault of the host's own code) costs this worker's
    // rooms, never the host.
    w.on('error', (e) => {
      if (slot.worker !== w) return;
      console.error(`room worker ${slot.index} failed (${e && e.message}); it is started again`);
      restartWorker(slot, 'the room stopped: its worker failed');
    });
    w.on('exit', () => {
      if (slot.worker !== w || stopping) return;
      console.error(`room worker ${slot.index} ended; it is started again`);
      restartWorker(slot, 'the room stopped: its worker failed');
    });
    w.unref();
  }

  // Closes every room of the slot's worker and starts a new one. A room's state lives in its
  // worker's memory, so the rooms cannot move elsewhere; their players are told why.
  function restartWorker(slot, reason) {
    const old = slot.worker;
    slot.worker = null;
    old.terminate().catch(() => {});
    for (const room of [...roomsById.values()]) {
      if (room.worker !== slot) continue;
      if (room.conns.size > 0) console.log(`room ${JSON.stringify(room.name)}: closed (${reason})`);
      endRoomConnections(room, reason);
      forgetRoom(room);
    }
    startWorker(slot);
  }

  // The watchdog: a worker whose room call has not returned within --call-limit is stuck (a
  // loop in the module); only stopping the thread ends it.
  let watchdog = null;
  function watchWorkers() {
    const now = performance.now();
    let any = false;
    for (const slot of workers) {
      if (slot.rooms === 0 && slot.creating === 0) continue;
      any = true;
      const { room, count } = slot.writer.call();
      if (room === 0 || room !== slot.watchRoom || count !== slot.watchCount) {
        slot.watchRoom = room;
        slot.watchCount = count;
        slot.watchSince = now;
        continue;
      }
      if (now - slot.watchSince < opts.callSeconds * 1000) continue;
      const stuck = roomsById.get(room);
      console.error(`room ${stuck ? JSON.stringify(stuck.name) : room}: a call ran longer than ${opts.callSeconds} s; ` +
        `the room is closed and its worker ${slot.index} started again`);
      restartWorker(slot, 'the room stopped: its worker was stuck');
    }
    if (!any && watchdog) {
      clearInterval(watchdog);
      watchdog = null;
    }
  }
  function startWatchdog() {
    if (!watchdog) watchdog = setInterval(watchWorkers, Math.min(250, opts.callSeconds * 250));
  }

  // ---- Rooms and connections as this thread sees them ----
  // A room is live while it has connections, then closing until its worker says it is gone;
  // it counts against the host's and its creator's limits until then.
  const rooms = new Map(); // name -> live room { id, name, worker, conns: Set, creator, started }
  const roomsById = new Map(); // id -> room, live or closing
  const conns = new Map(); // id -> Conn
  const perAddress = new Map(); // address key -> { sockets, rooms }
  const creations = new CreationBuckets(CREATION_BURST, CREATION_EVERY_SECONDS * 1000);
  // Connections of one address that wait for their Hello to a room that does not exist, by
  // address and room name: { n, paid }, `paid` while the creation their first request took
  // is unused. They all count as one creation, used by the first of them to create the room.
  const awaiting = new Map();
  const awaitingId = (key, name) => `${key}\n${name}`;
  const connects = new CreationBuckets(CONNECT_BURST, CONNECT_EVERY_MS);
  // What the host turns away or closes, players joining, leaving and renaming, and rooms
  // created and dropped: anyone may cause them as fast as they can connect, so each address
  // has its own share of the lines.
  const refusals = new AddressLog(REFUSAL_LINES_PER_ADDRESS, REFUSAL_LINES, { secondMs: LOG_SECOND_MS });
  const players = new AddressLog(PLAYER_LINES_PER_ADDRESS, PLAYER_LINES, {
    first: FIRST_PLAYER_LINES,
    most: MOST_PLAYER_LINES,
    kinds: {
      renames: { first: false, perPlayer: RENAME_LINES_PER_PLAYER },
      'rooms created': { group: 'rooms', perAddress: ROOM_LINES_PER_ADDRESS },
      'rooms dropped': { group: 'rooms', perAddress: ROOM_LINES_PER_ADDRESS },
    },
    secondMs: LOG_SECOND_MS,
  });
  // The buckets of addresses that have been quiet long enough are forgotten.
  let pruneTimer = null;
  function startPrune() {
    if (pruneTimer) return;
    pruneTimer = setInterval(() => {
      if (creations.prune() + connects.prune() === 0) {
        clearInterval(pruneTimer);
        pruneTimer = null;
      }
    }, CREATION_EVERY_SECONDS * 1000);
    pruneTimer.unref();
  }
  let nextRoomId = 1;
  let nextConnId = 1;
  let socketCount = 0;
  let stopping = false;

  function addressEntry(key) {
    let e = perAddress.get(key);
    if (!e) {
      e = { sockets: 0, rooms: 0 };
      perAddress.set(key, e);
    }
    return e;
  }

  function releaseAddress(key, field) {
    const e = perAddress.get(key);
    if (!e) return;
    e[field]--;
    if (e.sockets <= 0 && e.rooms <= 0) perAddress.delete(key);
  }

  function logRefusal(address, what, status, reason) {
    const key = addressKey(address);
    if (refusals.admit(key, 'refusals', printable(key, 60))) console.log(`refused ${printable(address, 60)} ${printable(what)}: ${status} ${reason}`);
  }

  // A line about a player of a room, within its address's share.
  function logPlayer(c, kind, text) {
    if (players.admit(c.key, kind, printable(c.key, 60), c.id)) console.log(`room ${JSON.stringify(c.room.name)}: ${text()}`);
  }

  // A room created or dropped, counted against the address that caused it: its creator, or
  // the player whose leave emptied it.
  function logRoom(room, key, kind, text) {
    if (players.admit(key, kind, printable(key, 60))) console.log(`room ${JSON.stringify(room.name)}: ${text}`);
  }

  // A Hello the room is given: its name is the player's from the Welcome it brings, or from
  // now on once welcomed. Names come from the client: the room's own rule keeps them short
  // and printable, and they are quoted. A rename line starts from the name the log last
  // showed, so that renames held back leave no gap in the story.
  function named(c, name) {
    if (!c.welcomed) {
      if (c.firstName === null) c.firstName = name;
      c.lastName = name;
    } else if (name !== c.name) {
      c.name = name;
      logPlayer(c, 'renames', () => {
        const was = c.shownName;
        c.shownName = name;
        return `${JSON.stringify(was)} in slot ${c.slot} is now ${JSON.stringify(name)}`;
      });
    }
  }

  // The host ends a connection: a close frame with `code` and `reason`, or with `cut` none (a
  // peer too far behind to read one). The room has its slot back at once.
  function hostClose(c, code, reason, { cut = false, gone = false } = {}) {
    if (c.dropped) return;
    c.dropped = true;
    if (gone) c.gone = true; // its worker knows
    c.closedBy = { host: true, code, reason };
    detach(c);
    // The close handshake may take its time (ws cuts the socket after 30 s).
    if (cut) c.ws.terminate();
    else c.ws.close(code, reason);
  }

  // One line for a connection that ends: a player's leave, with why; the host's close of a
  // connection that never became a player; or the end of one the host did not close before
  // its welcome. One that was refused had its line then.
  function logEnd(c) {
    const how = c.closedBy;
    const why = () => {
      if (how.host) return `closed by the host: ${how.code} ${how.reason}`;
      if (how.code === 1006) return 'the connection was lost';
      return `closed by the client: ${how.code}${how.reason ? ` ${printable(how.reason, 60)}` : ''}`;
    };
    if (c.welcomed) {
      const room = c.room;
      room.players--;
      const left = room.players;
      logPlayer(c, 'leaves', () => `${JSON.stringify(c.name)} left slot ${c.slot} (${counted(left, 'player')}): ${why()}`);
    } else if (c.refused) {
      // Its refusal was logged.
    } else if (how.host) {
      if (refusals.admit(c.key, 'closes', printable(c.key, 60))) {
        console.log(`closed ${printable(c.address, 60)} ${c.where}: ${how.code} ${how.reason}`);
      }
    } else if (refusals.admit(c.key, 'ends without a welcome', printable(c.key, 60))) {
      console.log(`ended ${printable(c.address, 60)} ${c.where} without a welcome: ${why()}`);
    }
  }

  // The last connection left: the room closes, and its name is free for a new room.
  function closeRoom(room) {
    if (rooms.get(room.name) === room) rooms.delete(room.name);
  }

  function forgetRoom(room) {
    if (room.forgotten) return;
    room.forgotten = true;
    closeRoom(room);
    roomsById.delete(room.id);
    room.worker.rooms--;
    if (!room.started) room.worker.creating--;
    releaseAddress(room.creator, 'rooms');
  }

  function endRoomConnections(room, reason) {
    for (const id of [...room.conns]) {
      const c = conns.get(id);
      if (c) hostClose(c, 1011, reason, { gone: true });
    }
  }

  function onWorkerMessage(m) {
    if (m instanceof ArrayBuffer) {
      writeFrames(Buffer.from(m));
      return;
    }
    if (m.ev) for (const e of m.ev) onWorkerEvent(e);
    if (m.out) writeFrames(Buffer.from(m.out));
  }

  function onWorkerEvent(e) {
    if (e.t === 'log') {
      if (e.error) console.error(e.text);
      else console.log(e.text);
      return;
    }
    if (e.t === 'started' || e.t === 'gone') {
      const room = roomsById.get(e.room);
      if (!room) return;
      if (e.t === 'started') {
        logRoom(room, room.creator, 'rooms created', `created with ${counted(room.bots, 'bot')}, skill ${room.skill}`);
      } else if (e.dropped) {
        logRoom(room, room.emptiedBy ?? room.creator, 'rooms dropped', 'dropped');
      }
      if (!room.started) {
        room.started = true;
        room.worker.creating--;
        for (const id of room.conns) {
          const c = conns.get(id);
          if (c && c.helloLate) {
            c.helloLate = false;
            c.awaitHello();
          }
        }
      }
      if (e.t === 'gone') {
        endRoomConnections(room, 'the room stopped');
        forgetRoom(room);
      }
      return;
    }
    const c = conns.get(e.conn);
    if (!c) return;
    if (e.t === 'welcomed') {
      c.welcomed = true;
      if (c.helloTimer) clearTimeout(c.helloTimer);
      c.helloTimer = null;
      const count = ++c.room.players;
      c.name = c.firstName ?? 'Stranger';
      c.shownName = c.name;
      logPlayer(c, 'joins', () => `${JSON.stringify(c.name)} from ${printable(c.address, 60)} joined slot ${c.slot} ` +
        `(${counted(count, 'player')})`);
      // A later Hello the host has passed on since.
      if (c.lastName !== null) named(c, c.lastName);
    } else if (e.t === 'joined') {
      c.slot = e.slot;
    } else if (e.t === 'refused') {
      c.refused = true;
      c.dropped = true; // nothing more from it counts
      unplace(c);
      logRefusal(c.address, c.where, e.code, e.reason);
      if (e.full) c.ws.send(Buffer.from([14, 1]), { binary: true }, () => c.ws.close(e.code, e.reason));
      else c.ws.close(e.code, e.reason);
    }
  }

  // Each record holds one connection's frames of one pass: one write.
  function writeFrames(buf) {
    let off = 0;
    while (off + 8 <= buf.length) {
      const id = buf.readUInt32LE(off);
      const len = buf.readUInt32LE(off + 4);
      off += 8;
      const c = conns.get(id);
      if (c && !c.dropped && c.ws.readyState === 1) {
        const socket = c.ws._socket;
        if (socket.writableLength > MAX_BUFFERED_BYTES) {
          hostClose(c, 1006, `more than ${MAX_BUFFERED_BYTES >> 10} kB of the room's messages unread`, { cut: true });
        } else {
          socket.write(buf.subarray(off, off + len));
        }
      }
      off += len;
    }
  }

  // ---- Accepting connections ----
  // Every connection is counted here before the HTTP server (or TLS) sees it, so one turned
  // away costs neither a parse nor a handshake.
  const front = net.createServer({ allowHalfOpen: !secure, noDelay: true }, (socket) => {
    const address = socket.remoteAddress || '?';
    if (stopping) {
      socket.destroy();
      return;
    }
    const key = addressKey(address);
    const entry = addressEntry(key);
    // Reconnecting at once after each cut-off costs the host a whole upgrade each time.
    // The wait comes from the same reading of the clock as the refusal.
    const wait = socketCount < MAX_CONNECTIONS && entry.sockets < MAX_CONNECTIONS_PER_ADDRESS ? connects.claim(key) : 0;
    const tooFast = wait > 0;
    startPrune();
    if (tooFast || socketCount >= MAX_CONNECTIONS || entry.sockets >= MAX_CONNECTIONS_PER_ADDRESS) {
      if (entry.sockets <= 0 && entry.rooms <= 0) perAddress.delete(key);
      if (socketCount >= MAX_CONNECTIONS) {
        turnAwayAtOnce(socket, address, 503, 'Service Unavailable', `the host holds its most connections (${MAX_CONNECTIONS})`);
      } else if (tooFast) {
        turnAwayAtOnce(socket, address, 429, 'Too Many Requests',
          `one address may open ${CONNECT_BURST} connections at once, then ${1000 / CONNECT_EVERY_MS} a second`,
          retrySeconds(wait));
      } else {
        turnAwayAtOnce(socket, address, 429, 'Too Many Requests', `${MAX_CONNECTIONS_PER_ADDRESS} connections from one address`);
      }
      return;
    }
    socketCount++;
    entry.sockets++;
    socket.on('error', () => {});
    socket.once('close', () => {
      socketCount--;
      releaseAddress(key, 'sockets');
    });
    // The upgrade must be complete in time, however slowly the request trickles in; a refused
    // one keeps this deadline until its socket is gone.
    const deadline = setTimeout(() => upgradeLate(socket), upgradeMs);
    socket.once('close', () => clearTimeout(deadline));
    socket.tulmoDeadline = deadline;
    socket.tulmoAddress = address;
    // A TLS client that hangs up in the handshake may leave no error behind.
    if (secure) {
      socket.once('close', () => {
        if (!socket.tulmoTls && !socket.tulmoTold && socket.bytesRead > 0) tlsFailed(socket, { client: true, reason: 'the client hung up' });
      });
    }
    server.emit('connection', socket);
  });

  // The upgrade deadline: a request not complete by then is answered 408, over TLS once the
  // handshake is done, and a handshake not done is closed. A socket whose answer is on its way
  // is closed without another. Each has its line.
  function upgradeLate(raw) {
    if (raw.tulmoLate) return; // Node's own limit may come too
    raw.tulmoLate = true;
    const socket = secure ? raw.tulmoTls : raw;
    const address = raw.tulmoAddress;
    if (raw.tulmoTold || (socket && (socket.destroyed || socket.writableEnded || socket._httpMessage))) {
      raw.destroy();
      return;
    }
    raw.tulmoTold = true;
    const limit = `${opts.upgradeSeconds} s`;
    if (!socket) {
      const reason = raw.bytesRead > 0 ? `the TLS handshake was not complete within ${limit}` : `no TLS handshake within ${limit}`;
      logRefusal(address, 'connection', 'closed', reason);
      raw.destroy();
      return;
    }
    const heard = socket.bytesRead > 0;
    const reason = heard ? `the request was not complete within ${limit}` : `no request within ${limit}`;
    logRefusal(address, heard ? 'request' : 'connection', 408, reason);
    // The answer is one small write: a peer that does not take it loses it a second on.
    const cut = () => {
      clearTimeout(grace);
      socket.destroy();
      raw.destroy();
    };
    const grace = setTimeout(cut, 1000);
    socket.once('finish', cut);
    socket.once('close', cut);
    socket.end(refusal(408, 'Request Timeout', reason));
  }

  // A TLS handshake that failed: the line says why, in the host's words.
  function tlsFailed(raw, { client = false, what = 'connection', reason }) {
    if (raw.tulmoTold) return;
    raw.tulmoTold = true;
    if (client) {
      if (refusals.admit(addressKey(raw.tulmoAddress), 'ends without a welcome', printable(addressKey(raw.tulmoAddress), 60))) {
        console.log(`ended ${printable(raw.tulmoAddress, 60)} connection in the TLS handshake: ${reason}`);
      }
    } else {
      logRefusal(raw.tulmoAddress, what, 'closed', reason);
    }
  }

  // A connection refused before its request is read. Over plain TCP it gets the answer in
  // one write and is closed at once, which costs about what closing it alone does: the answer
  // leaves before the close, and a client reads it even when the close resets the connection
  // (its request unread here). Over TLS it is closed without a word, as an answer would cost
  // a handshake.
  const answers = new Map(); // the few answers given here, each made once
  function turnAwayAtOnce(socket, address, status, text, reason, retryAfterSeconds = 0) {
    logRefusal(address, 'connection', secure ? 'closed' : status, reason);
    if (!secure) {
      const key = `${status} ${retryAfterSeconds} ${reason}`;
      let answer = answers.get(key);
      if (!answer) {
        answer = Buffer.from(refusal(status, text, reason, retryAfterSeconds), 'latin1');
        answers.set(key, answer);
      }
      socket.on('error', () => {});
      socket.write(answer);
    }
    socket.destroy();
  }
  if (secure) {
    server.on('secureConnection', (tls) => {
      tls.tulmoRaw = tls._parent || null;
      if (tls.tulmoRaw) tls.tulmoRaw.tulmoTls = tls;
    });
  }

  // The TCP connection of a socket the HTTP server hands over, and its address.
  const rawOf = (socket) => (socket.tulmoAddress ? socket : socket.tulmoRaw || socket._parent || socket);
  const peerAddress = (socket) => rawOf(socket).tulmoAddress || socket.remoteAddress || '?';
  server.on('request', (req, res) => {
    if (rawOf(req.socket).tulmoLate) {
      req.socket.destroy();
      return;
    }
    const reason = 'this address only speaks WebSocket';
    logRefusal(peerAddress(req.socket), req.url, 426, reason);
    res.writeHead(426, { Connection: 'close', 'Content-Type': 'text/plain', 'Content-Length': reason.length + 1 });
    res.end(`${reason}\n`);
  });
  // A request Node's parser will not read (a control byte or a blank in its path, say) is
  // answered with why, where nothing of an earlier answer on the socket is on its way, and
  // has its line like any refused request. A peer that reset the connection gets neither.
  server.on('clientError', (err, socket) => {
    const raw = rawOf(socket);
    if (err.code === 'ERR_HTTP_REQUEST_TIMEOUT' || err.code === 'ERR_TLS_HANDSHAKE_TIMEOUT') {
      upgradeLate(raw);
      return;
    }
    // A TLS handshake that failed: nothing can be answered without one. A client that hangs
    // up before sending a byte is as silent as over plain TCP.
    if (secure && !raw.tulmoTls) {
      const failure = tlsFailure(err);
      if (!raw.tulmoLate && !(failure.hungUp && raw.bytesRead === 0)) tlsFailed(raw, failure);
      socket.destroy();
      return;
    }
    if (err.code === 'ECONNRESET' || socket.destroyed || raw.tulmoLate) {
      socket.destroy();
      return;
    }
    const [status, text, reason] = unreadable(err, err.rawPacket);
    logRefusal(peerAddress(socket), 'request', status, reason);
    if (socket.writable && !(socket._httpMessage && socket._httpMessage.headersSent)) refuse(socket, status, text, reason);
    else socket.destroy();
  });
  // A CONNECT asks the host to be a proxy, which it is not.
  server.on('connect', (req, socket) => {
    socket.on('error', () => {});
    if (rawOf(socket).tulmoLate) {
      socket.destroy();
      return;
    }
    const reason = 'CONNECT asks for a proxy: this host only opens WebSockets to its rooms';
    logRefusal(peerAddress(socket), `CONNECT ${printable(req.url)}`, 405, reason);
    refuse(socket, 405, 'Method Not Allowed', reason, 0, 'Allow: GET\r\n');
  });
  server.on('error', (e) => console.error(`the HTTP server failed: ${e.message}`));
  // A room message is one frame: the protocol never needs fragments, and counting messages
  // while one message may be thousands of frames would count the wrong thing. The host
  // writes the pongs itself (see onConnection).
  const wss = new WebSocketServer({
    noServer: true, maxPayload: MAX_MESSAGE_BYTES, maxFragments: 1, perMessageDeflate: false, autoPong: false,
    // The host speaks no subprotocol: the answer names none, whatever the client offers.
    handleProtocols: () => false,
  });
  // An upgrade request ws turns away (no WebSocket key, another version, another method) is
  // answered as ws would and logged as any refused request.
  wss.on('wsClientError', (err, socket, req) => {
    const reason = printable(err.message, 100);
    const [status, text] = req.method !== 'GET' ? [405, 'Method Not Allowed'] : [400, 'Bad Request'];
    logRefusal(peerAddress(socket), req.url, status, reason);
    const headers = status === 405 ? 'Allow: GET\r\n' : /version/i.test(reason) ? 'Sec-WebSocket-Version: 13, 8\r\n' : '';
    refuse(socket, status, text, reason, 0, headers);
  });

  server.on('upgrade', (req, socket, head) => {
    socket.on('error', () => {});
    const raw = rawOf(socket);
    if (raw.tulmoLate) {
      socket.destroy();
      return;
    }
    const address = raw.tulmoAddress || socket.remoteAddress || '?';
    const key = addressKey(address);
    const read = readRoomAddress(req.url);
    const turnAway = (status, text, reason, retryAfterSeconds = 0) => {
      logRefusal(address, req.url, status, reason);
      refuse(socket, status, text, reason, retryAfterSeconds);
    };
    if (!read.room) {
      turnAway(read.status, read.status === 404 ? 'Not Found' : 'Bad Request', read.reason);
      return;
    }
    const settings = read.room;
    if (stopping) {
      refuse(socket, 503, 'Service Unavailable', 'the host is stopping');
      return;
    }
    if (!rooms.has(settings.name)) {
      if (roomsById.size >= opts.maxRooms) {
        turnAway(503, 'Service Unavailable', `the host holds its most rooms (${opts.maxRooms})`);
        return;
      }
      if (addressEntry(key).rooms >= MAX_ROOMS_PER_ADDRESS) {
        turnAway(429, 'Too Many Requests', `one address may create at most ${MAX_ROOMS_PER_ADDRESS} rooms`);
        return;
      }
      const wait = creations.wait(key);
      if (wait > 0 && !awaiting.has(awaitingId(key, settings.name))) {
        turnAway(429, 'Too Many Requests', `one address may create ${CREATION_BURST} rooms at once, then one every ${CREATION_EVERY_SECONDS} s`,
          retrySeconds(wait));
        return;
      }
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      clearTimeout(raw.tulmoDeadline);
      onConnection(ws, settings, key, address, req.url);
    });
  });

  // Rooms share a worker while it has time to spare: every worker's clock costs a wake-up a
  // tick, so spreading a few light rooms over every core would only multiply that cost. Rooms
  // created together wait for their builds on one worker, one a tick, rather than spread. A
  // worker past a quarter of its time, or holding ROOMS_PER_WORKER rooms (built or waiting),
  // takes no more while another has room; then the one with the fewest queued builds and
  // rooms takes it.
  function placeRoom(settings, key) {
    const free = (w) => w.rooms < ROOMS_PER_WORKER && w.writer.busy() < BUSY_SHARE;
    let wk = workers.find(free);
    if (!wk) {
      const load = (w) => w.creating * ROOMS_PER_WORKER + w.rooms + w.writer.busy();
      wk = workers[0];
      for (const w of workers) if (load(w) < load(wk)) wk = w;
    }
    const room = {
      id: nextRoomId++, name: settings.name, bots: settings.bots, skill: settings.skill, worker: wk, conns: new Set(), players: 0,
      creator: key, emptiedBy: null, lastSetMap: -Infinity, started: false, forgotten: false,
      addresses: new Map(), // address key -> its connections placed here
    };
    if (nextRoomId > 0xfffffff0) nextRoomId = 1;
    wk.rooms++;
    wk.creating++;
    addressEntry(key).rooms++;
    rooms.set(room.name, room);
    roomsById.set(room.id, room);
    startWatchdog();
    return room;
  }

  // Leaves the room at once, whatever the socket's close handshake still takes.
  function detach(c) {
    if (c.left) return;
    c.left = true;
    logEnd(c);
    if (c.helloTimer) clearTimeout(c.helloTimer);
    c.helloTimer = null;
    stopAwaiting(c);
    conns.delete(c.id);
    const room = c.room;
    if (room) {
      unplace(c);
      room.conns.delete(c.id);
      if (!c.gone && !room.forgotten) {
        room.worker.queue.control(c.id, KIND.LEAVE);
        room.worker.writer.wake();
      }
      if (room.conns.size === 0) {
        room.emptiedBy = c.key;
        closeRoom(room);
      }
    }
    if (conns.size === 0) stopSweep();
  }

  // A connection that no longer holds a place in its room no longer counts against its
  // address's players there.
  function unplace(c) {
    if (!c.placed) return;
    c.placed = false;
    const counts = c.room.addresses;
    const n = counts.get(c.key) - 1;
    if (n > 0) counts.set(c.key, n);
    else counts.delete(c.key);
  }

  // Turns away a connection at its Hello, before it has a place in a room.
  function refuseAtHello(c, reason) {
    c.refused = true;
    c.dropped = true; // nothing more from it counts
    logRefusal(c.address, c.where, 1008, reason);
    c.ws.close(1008, reason);
  }

  function stopAwaiting(c) {
    if (!c.awaiting) return;
    const waiting = awaiting.get(c.awaiting);
    if (waiting && --waiting.n <= 0) awaiting.delete(c.awaiting);
    c.awaiting = null;
  }

  // A connection's Hello gives it its place: it joins the room of its address's name, and
  // creates that room when there is none. Until then it holds no slot, is no player and keeps
  // no room alive. A room created since its request may have used up the limits it met then,
  // so they are asked again; the creation its address's requests for the room took is not
  // taken twice. False when it was turned away.
  function enterRoom(c) {
    let room = rooms.get(c.settings.name);
    const creates = !room;
    // An address at the whole room's count is told the room is full, by the room.
    const mine = creates ? 0 : room.addresses.get(c.key) || 0;
    if (mine >= opts.playersPerAddress && opts.playersPerAddress < ROOM_PLACES) {
      refuseAtHello(c, `one address may have at most ${counted(opts.playersPerAddress, 'player')} in a room`);
      return false;
    }
    if (creates) {
      if (roomsById.size >= opts.maxRooms) {
        refuseAtHello(c, `the host holds its most rooms (${opts.maxRooms})`);
        return false;
      }
      if (addressEntry(c.key).rooms >= MAX_ROOMS_PER_ADDRESS) {
        refuseAtHello(c, `one address may create at most ${MAX_ROOMS_PER_ADDRESS} rooms`);
        return false;
      }
      startPrune();
      const waiting = c.awaiting ? awaiting.get(c.awaiting) : null;
      if (waiting && waiting.paid) {
        waiting.paid = false;
      } else if (!creations.take(c.key)) {
        refuseAtHello(c, `one address may create ${CREATION_BURST} rooms at once, then one every ${CREATION_EVERY_SECONDS} s`);
        return false;
      }
      room = placeRoom(c.settings, c.key);
    }
    stopAwaiting(c);
    c.room = room;
    c.placed = true;
    room.addresses.set(c.key, (room.addresses.get(c.key) || 0) + 1);
    room.conns.add(c.id);
    room.worker.queue.control(c.id, KIND.JOIN, joinRecord(room.id, c.settings.bots, c.settings.skill, creates, room.name));
    return true;
  }

  function onConnection(ws, settings, key, address, where) {
    const now = performance.now();
    const c = {
      id: nextConnId++, ws, room: null, settings, awaiting: null, slot: -1, welcomed: false, refused: false, dropped: false,
      placed: false, left: false, gone: false, messageBudget: MESSAGE_BURST, byteBudget: BYTE_BURST, budgetAt: now,
      held: 0, queued: 0, queued1: 0, queued2: 0, queuedAt: 0, lastSetMap: -Infinity, lastHeard: now, readAt: now,
      helloTimer: null, key, address, where: printable(where), name: 'Stranger', shownName: 'Stranger', firstName: null,
      lastName: null, closedBy: null, pongsPending: 0,
    };
    if (nextConnId > 0xfffffff0) nextConnId = 1;
    // A request for a room that does not exist counts as a creation, Hello or not, so that
    // requests for new rooms keep to the rate however their connections go on; an address's
    // requests for one such room count once.
    if (!rooms.has(settings.name)) {
      c.awaiting = awaitingId(key, settings.name);
      let waiting = awaiting.get(c.awaiting);
      if (!waiting) {
        waiting = { n: 0, paid: creations.take(key) };
        awaiting.set(c.awaiting, waiting);
        startPrune();
      }
      waiting.n++;
    }
    conns.set(c.id, c);
    startSweep();

    const drop = (reason, code = 1008) => hostClose(c, code, reason);
    c.drop = drop;
    // Only a Hello the room accepted counts: a stray byte 1 or a refused version does not.
    // A room still waiting for its build cannot welcome anyone yet: then the time runs again
    // from its start.
    c.awaitHello = () => {
      c.helloTimer = setTimeout(() => {
        c.helloTimer = null;
        if (c.welcomed) return;
        if (c.room && !c.room.started) c.helloLate = true;
        else drop('no hello');
      }, opts.helloSeconds * 1000);
    };
    c.awaitHello();

    // Every frame counts towards the rates when it arrives, pings, pongs and text too: one
    // message from a budget that refills at MESSAGES_PER_SECOND, and its payload's bytes from
    // one that refills at BYTES_PER_SECOND. All frames of one read are charged at the time
    // the read arrived, however long handling it takes: a burst in one write is held to the
    // burst on a busy machine too.
    ws._socket.prependListener('data', () => {
      c.readAt = performance.now();
    });
    const arrived = (bytes) => {
      if (c.dropped) return false;
      if (FRAME_DELAY_MS > 0) Atomics.wait(frameDelayCell, 0, 0, FRAME_DELAY_MS);
      const now = c.readAt;
      const since = now - c.budgetAt;
      c.budgetAt = now;
      c.lastHeard = now;
      const messages = Math.min(MESSAGE_BURST, c.messageBudget + since * (MESSAGES_PER_SECOND / 1000)) - 1;
      c.messageBudget = messages;
      if (messages < 0) {
        drop('too many messages');
        return false;
      }
      const budget = Math.min(BYTE_BURST, c.byteBudget + since * (BYTES_PER_SECOND / 1000)) - bytes;
      c.byteBudget = budget;
      if (budget < 0) {
        drop('too many bytes');
        return false;
      }
      return true;
    };
    // The host answers pings itself, so that a peer that leaves its pongs unread is cut off
    // with a reason of the host's.
    const pongWritten = () => c.pongsPending--;
    ws.on('ping', (data) => {
      if (!arrived(data.length)) return;
      if (c.pongsPending >= MAX_PENDING_PONGS) {
        hostClose(c, 1006, `${MAX_PENDING_PONGS} pongs unread`, { cut: true });
        return;
      }
      c.pongsPending++;
      ws.pong(data, false, pongWritten);
    });
    ws.on('pong', (data) => arrived(data.length));
    ws.on('message', (bytes, isBinary) => {
      if (!arrived(bytes.length) || !isBinary || c.refused || bytes.length === 0) return;
      const type = bytes[0];
      if (!c.room) {
        // Before its Hello a connection has no slot for the room to read anything else into.
        // A Hello of another version gets the room's own answer, from here.
        if (type !== MSG_HELLO) return;
        if (helloName(bytes) === null) {
          // The room ignores a Hello shorter than 4 bytes; one of another version gets its
          // Reject, and the connection is closed, as it can never join.
          if (bytes.length >= 4) {
            ws.send(REJECT_VERSION, { binary: true });
            refuseAtHello(c, `a Hello of protocol version ${bytes[1] | (bytes[2] << 8)}; the rooms here speak ${PROTOCOL_VERSION}`);
          }
          return;
        }
        if (!enterRoom(c)) return;
      }
      const room = c.room;
      // A map build takes milliseconds of the worker that rooms share: one per connection
      // and one per room every 3 s, so a room's players together cannot keep it busy. Only a
      // player the room has welcomed may switch maps: anyone else's SetMap is dropped here,
      // so it cannot use up the room's turn.
      if (isMapSwitch(bytes, 0, bytes.length)) {
        if (!c.welcomed) return;
        const now = c.readAt;
        if (now - c.lastSetMap < SET_MAP_SECONDS * 1000 || now - room.lastSetMap < SET_MAP_SECONDS * 1000) return;
        c.lastSetMap = now;
        room.lastSetMap = now;
      }
      if (!room.worker.queue.message(c, bytes)) {
        // Its worker is behind, and this connection's messages already fill its share.
        drop('sending faster than its room can read');
        return;
      }
      if (type === MSG_HELLO) {
        const name = helloName(bytes);
        if (name !== null) named(c, name);
      }
      // Inputs wait for the room's next tick; anything else may want an answer now.
      if (type !== MSG_INPUTS) room.worker.writer.wake();
    });
    // A client's close frame ends its stay when it arrives: ws answers it and then waits for
    // the client to end the TCP connection (30 s at most), which a client may never do.
    const closedByPeer = (code, reason) => {
      if (!c.closedBy) c.closedBy = { host: false, code, reason: reason.toString('latin1') };
      c.dropped = true;
      detach(c);
    };
    if (ws._receiver) ws._receiver.on('conclude', closedByPeer);
    ws.on('close', closedByPeer);
    // A frame ws will not take (a message over the size limit, one in fragments, a frame
    // breaking the protocol) ends the connection as the host's own close, with its reason:
    // the host's listener goes before ws's own, which would close without one.
    const badFrame = (err) => {
      if (typeof err.code !== 'string' || !err.code.startsWith('WS_ERR_')) return;
      const [code, reason] = frameFault(err);
      hostClose(c, code, reason);
    };
    if (ws._receiver) ws._receiver.prependListener('error', badFrame);
    ws.on('error', badFrame);
  }

  // Once a second while connections exist: drop those silent for too long.
  let sweep = null;
  function startSweep() {
    if (sweep) return;
    sweep = setInterval(() => {
      const limit = performance.now() - opts.idleSeconds * 1000;
      for (const c of [...conns.values()]) if (c.lastHeard < limit) c.drop('nothing received for too long');
    }, Math.min(1000, opts.idleSeconds * 250));
  }
  function stopSweep() {
    if (sweep) clearInterval(sweep);
    sweep = null;
  }

  // ---- Start and stop ----
  // Before it listens, an error ends the host; after, an accept that fails (out of file
  // descriptors, say) costs that one connection only.
  let listening = false;
  front.on('error', (e) => {
    if (listening) {
      console.error(`accepting a connection failed: ${e.message}`);
      return;
    }
    if (e.code === 'EADDRINUSE') quit(`cannot listen on ${opts.host} port ${opts.port}: the port is in use`);
    if (e.code === 'ENOTFOUND' || e.code === 'EAI_AGAIN') quit(`cannot listen on ${opts.host}: no such host`);
    if (e.code === 'EADDRNOTAVAIL') quit(`cannot listen on ${opts.host}: not an address of this machine`);
    if (e.code === 'EACCES') quit(`cannot listen on ${opts.host} port ${opts.port}: permission denied`);
    quit(`cannot listen on ${opts.host} port ${opts.port}: ${e.message}`);
  });
  front.listen(opts.port, opts.host, () => {
    listening = true;
    // The HTTP server keeps its own watch over requests from here, as if it listened itself.
    server.emit('listening');
    const addr = front.address();
    const host = addr.family === 'IPv6' ? `[${addr.address}]` : addr.address;
    console.log(`limits: ${counted(opts.workers, 'worker')}, ${counted(opts.maxRooms, 'room')}, ${MAX_CONNECTIONS} connections, ` +
      `${MAX_CONNECTIONS_PER_ADDRESS} connections and ${MAX_ROOMS_PER_ADDRESS} new rooms per address, ` +
      `${counted(opts.playersPerAddress, 'player')} per address in a room, ` +
      `${CONNECT_BURST} connections per address then ${1000 / CONNECT_EVERY_MS} a second, ` +
      `${CREATION_BURST} room creations per address then one every ${CREATION_EVERY_SECONDS} s, ` +
      `${MESSAGES_PER_SECOND} messages/s in bursts of ${MESSAGE_BURST}, each of at most ${MAX_MESSAGE_BYTES} bytes, ` +
      `${BYTES_PER_SECOND / 1024} kB/s in bursts of ${BYTE_BURST / 1024} kB, ${QUEUE_SHARE >> 10} kB waiting per connection, ` +
      `one SetMap per connection and per room every ${SET_MAP_SECONDS} s, Hello within ${opts.helloSeconds} s, ` +
      `silence up to ${opts.idleSeconds} s, upgrade within ${opts.upgradeSeconds} s, room calls within ${opts.callSeconds} s`);
    console.log(`listening on ${secure ? 'wss' : 'ws'}://${host}:${addr.port}`);
  });

  let finished = false;
  function finish() {
    if (finished) return;
    finished = true;
    // A client that has not finished its close by now leaves all the same, with its line.
    for (const c of [...conns.values()]) detach(c);
    // What the logs held back is told before the host ends.
    refusals.report();
    players.report();
    for (const w of workers) if (w.worker) w.worker.terminate();
    front.close();
    server.close();
    process.exit(0);
  }
  const stop = (signal) => {
    if (stopping) return;
    stopping = true;
    console.log(`${signal}: closing ${counted(conns.size, 'connection')}`);
    stopSweep();
    front.close();
    server.close();
    if (conns.size === 0) finish();
    // Each leaves when its client's close frame comes back; the host ends once every socket
    // has closed, so that every close frame has gone out, or after a second.
    let open = conns.size;
    for (const c of conns.values()) {
      c.dropped = true;
      c.closedBy = { host: true, code: 1001, reason: 'the host is shutting down' };
      c.ws.once('close', () => {
        if (--open === 0) finish();
      });
      c.ws.close(1001, 'the host is shutting down');
    }
    setTimeout(finish, 1000).unref();
  };
  process.on('SIGINT', () => stop('SIGINT'));
  process.on('SIGTERM', () => stop('SIGTERM'));
}

module.exports = { parseRoomAddress, readRoomAddress, addressKey };
if (require.main === module) main();
