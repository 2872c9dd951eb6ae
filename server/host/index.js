#!/usr/bin/env node
// Room host: runs Tulmo rooms from the room's WebAssembly module and serves them over
// WebSockets at ws://HOST:PORT/net/<room>?bots=<n>&skill=<x>.
//
//   node server/host [--port PORT] [--host ADDR] [--wasm PATH] [--cert FILE --key FILE]
//                    [--workers N] [--hello-timeout SECONDS] [--idle-timeout SECONDS]
//                    [--upgrade-timeout SECONDS]
//
// --port 0 (the default) picks a free port; the address is printed as "listening on URL".
// With --cert and --key the host serves wss:// instead of ws://. It listens on 127.0.0.1
// unless --host says otherwise.
//
// This thread does the network only: it accepts connections, enforces the limits and passes
// each connection's messages to the worker thread that runs its room (--workers, one per core
// by default). A room lives on one worker, chosen when the room is created, so a busy room
// never holds up rooms on other workers nor the counting of what clients send.
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const os = require('os');
const path = require('path');
const { Worker } = require('worker_threads');
const { WebSocketServer } = require('ws');
const { createRing, RingWriter } = require('./ring');
const { KIND } = require('./kinds');

const MAX_MESSAGE_BYTES = 8192; // the largest client message (Inputs of 255) is 4592
const MAX_MESSAGES_PER_SECOND = 400; // of every kind, pings and pongs included
const MAX_BUFFERED_BYTES = 1 << 20; // a client this far behind on reading is dropped
const MAX_ROOMS = 64; // each room holds a module instance of a few MB
const MAX_CONNECTIONS = 1024;
const MAX_CONNECTIONS_PER_ADDRESS = 16;
const MAX_ROOMS_PER_ADDRESS = 4; // rooms created by one address that still exist
const UPGRADE_SECONDS = 5; // from the TCP connection to the WebSocket upgrade (--upgrade-timeout)
const SET_MAP_SECONDS = 3; // one SetMap per connection in this time; others are dropped
const RING_BYTES = 4 << 20;
const ROOMS_PER_WORKER = 16; // rooms a worker takes before the next one is used
const BUSY_SHARE = 0.25; // a worker busier than this takes no new room while another has time
const MSG_INPUTS = 2;
const MSG_SET_MAP = 5;
// 1 to 32 printable ASCII characters, not starting or ending with a blank.
const ROOM_NAME = /^[\x21-\x7E](?:[\x20-\x7E]{0,30}[\x21-\x7E])?$/;

function usage() {
  return 'usage: node server/host [--port PORT] [--host ADDR] [--wasm PATH] [--cert FILE --key FILE] ' +
    '[--workers N] [--hello-timeout SECONDS] [--idle-timeout SECONDS] [--upgrade-timeout SECONDS]';
}

// Ends the host with one line on stderr.
function quit(text, code = 1) {
  console.error(text);
  process.exit(code);
}

function parseArgs(argv) {
  const opts = {
    port: 0, host: '127.0.0.1', wasm: path.join(__dirname, '..', 'src', 'sim.wasm'), cert: '', key: '',
    helloSeconds: 10, idleSeconds: 30, upgradeSeconds: UPGRADE_SECONDS, workers: Math.max(1, (os.availableParallelism ? os.availableParallelism() : os.cpus().length)),
  };
  const seconds = (name, text) => {
    const v = Number(text);
    if (text === '' || !Number.isFinite(v) || v <= 0) quit(`${name}: a number of seconds above 0`, 2);
    return v;
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => (i + 1 < argv.length ? argv[++i] : '');
    if (a === '--port') opts.port = next() === '' ? NaN : Number(argv[i]);
    else if (a === '--host') opts.host = next();
    else if (a === '--wasm') opts.wasm = next();
    else if (a === '--cert') opts.cert = next();
    else if (a === '--key') opts.key = next();
    else if (a === '--hello-timeout') opts.helloSeconds = seconds(a, next());
    else if (a === '--idle-timeout') opts.idleSeconds = seconds(a, next());
    else if (a === '--upgrade-timeout') opts.upgradeSeconds = seconds(a, next());
    else if (a === '--workers') {
      opts.workers = Number(next());
      if (!Number.isInteger(opts.workers) || opts.workers < 1 || opts.workers > 256) quit('--workers: a number from 1 to 256', 2);
    } else if (a === '--help' || a === '-h') {
      console.log(usage());
      process.exit(0);
    } else {
      quit(`unknown option ${a}\n${usage()}`, 2);
    }
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) quit('--port: a number from 0 to 65535', 2);
  if (opts.host === '') quit('--host: an address to listen on', 2);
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

function refuse(socket, status, text, reason) {
  const body = `${reason}\n`;
  socket.end(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Type: text/plain\r\n` +
    `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);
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
  let server;
  if (secure) {
    const cert = readFileOrQuit(opts.cert, 'certificate');
    const key = readFileOrQuit(opts.key, 'key');
    try {
      server = https.createServer({ cert, key, handshakeTimeout: opts.upgradeSeconds * 1000 });
    } catch (e) {
      quit(`cannot use the certificate ${opts.cert} with the key ${opts.key}: ${e.message}`);
    }
  } else {
    server = http.createServer();
  }

  // ---- Workers ----
  const workers = [];
  for (let i = 0; i < opts.workers; i++) {
    const ring = createRing(RING_BYTES);
    const w = new Worker(path.join(__dirname, 'worker.js'), { workerData: { module, ring } });
    const slot = { worker: w, queue: new RingWriter(ring), rooms: 0 };
    w.on('message', (m) => onWorkerMessage(m));
    w.on('error', (e) => quit(`a room worker failed: ${e.message}`));
    w.unref();
    workers.push(slot);
  }

  function wake(wk) {
    wk.queue.wake();
  }

  // ---- Rooms and connections as this thread sees them ----
  const rooms = new Map(); // name -> { id, name, worker, conns: Set, creator }
  const roomsById = new Map();
  const conns = new Map(); // id -> Conn
  const perAddress = new Map(); // address -> { sockets, rooms }
  let nextRoomId = 1;
  let nextConnId = 1;
  let socketCount = 0;
  let stopping = false;

  function addressEntry(address) {
    let e = perAddress.get(address);
    if (!e) {
      e = { sockets: 0, rooms: 0 };
      perAddress.set(address, e);
    }
    return e;
  }

  function releaseAddress(address, field) {
    const e = perAddress.get(address);
    if (!e) return;
    e[field]--;
    if (e.sockets <= 0 && e.rooms <= 0) perAddress.delete(address);
  }

  function forgetRoom(room) {
    if (rooms.get(room.name) !== room) return;
    rooms.delete(room.name);
    roomsById.delete(room.id);
    room.worker.rooms--;
    releaseAddress(room.creator, 'rooms');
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
    if (e.t === 'dead') {
      const room = roomsById.get(e.room);
      if (!room) return;
      for (const id of room.conns) {
        const c = conns.get(id);
        if (c) c.ws.close(1011, 'the room stopped');
      }
      forgetRoom(room);
      return;
    }
    const c = conns.get(e.conn);
    if (!c) return;
    if (e.t === 'welcomed') {
      c.welcomed = true;
      if (c.helloTimer) clearTimeout(c.helloTimer);
      c.helloTimer = null;
    } else if (e.t === 'joined') {
      c.slot = e.slot;
    } else if (e.t === 'refused') {
      c.refused = true;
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
          c.dropped = true;
          c.ws.terminate();
        } else {
          socket.write(buf.subarray(off, off + len));
        }
      }
      off += len;
    }
  }

  // ---- Accepting connections ----
  server.on('connection', (socket) => {
    const address = socket.remoteAddress || '?';
    const entry = addressEntry(address);
    if (stopping || socketCount >= MAX_CONNECTIONS || entry.sockets >= MAX_CONNECTIONS_PER_ADDRESS) {
      if (entry.sockets <= 0 && entry.rooms <= 0) perAddress.delete(address);
      socket.destroy();
      return;
    }
    socketCount++;
    entry.sockets++;
    socket.on('error', () => {});
    socket.once('close', () => {
      socketCount--;
      releaseAddress(address, 'sockets');
    });
    // The upgrade must be complete in time, however slowly the request trickles in.
    const deadline = setTimeout(() => socket.destroy(), opts.upgradeSeconds * 1000);
    socket.once('close', () => clearTimeout(deadline));
    socket.tulmoDeadline = deadline;
    socket.tulmoAddress = address;
  });
  if (secure) {
    server.on('secureConnection', (tls) => {
      tls.tulmoRaw = tls._parent || null;
    });
    server.on('tlsClientError', () => {});
  }

  server.on('request', (req, res) => {
    res.writeHead(426, { 'Content-Type': 'text/plain' });
    res.end('this address only speaks WebSocket\n');
  });
  server.on('clientError', (err, socket) => socket.destroy());
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES, perMessageDeflate: false });

  server.on('upgrade', (req, socket, head) => {
    socket.on('error', () => {});
    const raw = socket.tulmoRaw || socket;
    clearTimeout(raw.tulmoDeadline);
    const address = raw.tulmoAddress || socket.remoteAddress || '?';
    const read = readRoomAddress(req.url);
    if (!read.room) {
      refuse(socket, read.status, read.status === 404 ? 'Not Found' : 'Bad Request', read.reason);
      return;
    }
    const settings = read.room;
    if (stopping) {
      refuse(socket, 503, 'Service Unavailable', 'the host is stopping');
      return;
    }
    if (!rooms.has(settings.name)) {
      if (rooms.size >= MAX_ROOMS) {
        refuse(socket, 503, 'Service Unavailable', `the host holds its most rooms (${MAX_ROOMS})`);
        return;
      }
      if (addressEntry(address).rooms >= MAX_ROOMS_PER_ADDRESS) {
        refuse(socket, 429, 'Too Many Requests', `one address may create at most ${MAX_ROOMS_PER_ADDRESS} rooms`);
        return;
      }
    }
    wss.handleUpgrade(req, socket, head, (ws) => onConnection(ws, settings, address));
  });

  // Rooms share a worker while it has time to spare: every worker's clock costs a wake-up a
  // tick, so spreading a few light rooms over every core would only multiply that cost. A
  // worker past a quarter of its time, or holding ROOMS_PER_WORKER rooms, takes no more
  // while another has room; then the least busy one takes it.
  function placeRoom(settings, address) {
    let wk = workers.find((w) => w.rooms < ROOMS_PER_WORKER && w.queue.busy() < BUSY_SHARE);
    if (!wk) {
      wk = workers[0];
      for (const w of workers) {
        if (w.rooms < wk.rooms || (w.rooms === wk.rooms && w.queue.busy() < wk.queue.busy())) wk = w;
      }
    }
    const room = { id: nextRoomId++, name: settings.name, worker: wk, conns: new Set(), creator: address, lastSetMap: -Infinity };
    wk.rooms++;
    addressEntry(address).rooms++;
    rooms.set(room.name, room);
    roomsById.set(room.id, room);
    return room;
  }

  function joinRecord(room, settings) {
    const name = Buffer.from(room.name, 'latin1');
    const b = Buffer.alloc(13 + name.length);
    b.writeUInt32LE(room.id, 0);
    b[4] = settings.bots;
    b.writeDoubleLE(settings.skill, 5);
    name.copy(b, 13);
    return b;
  }

  function onConnection(ws, settings, address) {
    let room = rooms.get(settings.name);
    if (!room) room = placeRoom(settings, address);
    const wk = room.worker;
    const c = {
      id: nextConnId++, ws, room, slot: -1, welcomed: false, refused: false, dropped: false,
      windowStart: performance.now(), windowCount: 0, lastSetMap: -Infinity, lastHeard: performance.now(),
      helloTimer: null,
    };
    if (nextConnId > 0xfffffff0) nextConnId = 1;
    conns.set(c.id, c);
    room.conns.add(c.id);
    wk.queue.push(c.id, KIND.JOIN, joinRecord(room, settings));
    wake(wk);
    startSweep();

    const drop = (reason) => {
      if (c.dropped) return;
      c.dropped = true;
      ws.close(1008, reason);
    };
    c.drop = drop;
    // Only a Hello the room accepted counts: a stray byte 1 or a refused version does not.
    c.helloTimer = setTimeout(() => {
      c.helloTimer = null;
      if (!c.welcomed) drop('no hello');
    }, opts.helloSeconds * 1000);

    // Every frame counts towards the rate when it arrives, pings, pongs and text too.
    const arrived = () => {
      if (c.dropped) return false;
      const now = performance.now();
      c.lastHeard = now;
      if (now - c.windowStart >= 1000) {
        c.windowStart = now;
        c.windowCount = 0;
      }
      if (++c.windowCount > MAX_MESSAGES_PER_SECOND) {
        drop('too many messages');
        return false;
      }
      return true;
    };
    ws.on('ping', arrived);
    ws.on('pong', arrived);
    ws.on('message', (data, isBinary) => {
      if (!arrived() || !isBinary || c.refused) return;
      const bytes = data instanceof Buffer ? data : Buffer.concat(data);
      if (bytes.length === 0) return;
      const type = bytes[0];
      if (type === MSG_SET_MAP) {
        // A map build takes milliseconds of the worker that rooms share: one per connection
        // and one per room every 3 s, so a room's players together cannot keep it busy.
        const now = performance.now();
        if (now - c.lastSetMap < SET_MAP_SECONDS * 1000 || now - room.lastSetMap < SET_MAP_SECONDS * 1000) return;
        c.lastSetMap = now;
        room.lastSetMap = now;
      }
      wk.queue.push(c.id, KIND.MESSAGE, bytes);
      // Inputs wait for the room's next tick; anything else may want an answer now.
      if (type !== MSG_INPUTS) wake(wk);
    });
    ws.on('close', () => {
      if (c.helloTimer) clearTimeout(c.helloTimer);
      conns.delete(c.id);
      room.conns.delete(c.id);
      wk.queue.push(c.id, KIND.LEAVE, null);
      wake(wk);
      if (room.conns.size === 0) forgetRoom(room);
      if (conns.size === 0) stopSweep();
      if (stopping && conns.size === 0) finish();
    });
    ws.on('error', () => {});
  }

  // Once a second while connections exist: drop those silent for too long.
  let sweep = null;
  function startSweep() {
    if (sweep) return;
    sweep = setInterval(() => {
      const limit = performance.now() - opts.idleSeconds * 1000;
      for (const c of conns.values()) if (c.lastHeard < limit) c.drop('nothing received for too long');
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
  server.on('error', (e) => {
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
  server.listen(opts.port, opts.host, () => {
    listening = true;
    const addr = server.address();
    const host = addr.family === 'IPv6' ? `[${addr.address}]` : addr.address;
    console.log(`limits: ${opts.workers} workers, ${MAX_ROOMS} rooms, ${MAX_CONNECTIONS} connections, ` +
      `${MAX_CONNECTIONS_PER_ADDRESS} connections and ${MAX_ROOMS_PER_ADDRESS} new rooms per address, ` +
      `${MAX_MESSAGES_PER_SECOND} messages/s, one SetMap per connection and per room every ${SET_MAP_SECONDS} s, Hello within ${opts.helloSeconds} s, ` +
      `silence up to ${opts.idleSeconds} s, upgrade within ${opts.upgradeSeconds} s`);
    console.log(`listening on ${secure ? 'wss' : 'ws'}://${host}:${addr.port}`);
  });

  let finished = false;
  function finish() {
    if (finished) return;
    finished = true;
    for (const w of workers) w.worker.terminate();
    server.close();
    process.exit(0);
  }
  const stop = (signal) => {
    if (stopping) return;
    stopping = true;
    console.log(`${signal}: closing ${conns.size} connections`);
    stopSweep();
    server.close();
    if (conns.size === 0) finish();
    for (const c of conns.values()) c.ws.close(1001, 'the host is shutting down');
    setTimeout(finish, 1000).unref();
  };
  process.on('SIGINT', () => stop('SIGINT'));
  process.on('SIGTERM', () => stop('SIGTERM'));
}

module.exports = { parseRoomAddress, readRoomAddress };
if (require.main === module) main();
