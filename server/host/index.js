#!/usr/bin/env node
// Room host: runs Tulmo rooms from the room's WebAssembly module and serves them over
// WebSockets at ws://HOST:PORT/net/<room>?bots=<n>&skill=<x>.
//
//   node server/host [--port PORT] [--host ADDR] [--wasm PATH] [--cert FILE --key FILE]
//                    [--hello-timeout SECONDS]
//
// --port 0 (the default) picks a free port; the address is printed as "listening on URL".
// With --cert and --key the host serves wss:// instead of ws://. It listens on 127.0.0.1
// unless --host says otherwise. A connection that sends no Hello within --hello-timeout
// seconds (10 by default) is dropped.
//
// One module instance per room: the module holds one live room, created on the first
// join and dropped when its last player leaves. Every slot's outbox is drained after
// every call into the room, one WebSocket message per room message.
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');
const crypto = require('crypto');
const { WebSocketServer } = require('ws');

const TICK_SECONDS = 1 / 60;
const MAX_CATCH_UP = 6;          // ticks per timer call; further lag is given up
const MAX_MESSAGE_BYTES = 8192;  // the largest client message (Inputs of 255) is 4592
const MAX_MESSAGES_PER_SECOND = 400;
const MAX_BUFFERED_BYTES = 1 << 20; // a client this far behind on reading is dropped
const MAX_ROOMS = 64;              // each room holds a module instance of a few MB
// 1 to 32 printable ASCII characters, not starting or ending with a blank.
const ROOM_NAME = /^[\x21-\x7E](?:[\x20-\x7E]{0,30}[\x21-\x7E])?$/;
const SLOTS = 12;

function parseArgs(argv) {
  const opts = {
    port: 0, host: '127.0.0.1', wasm: path.join(__dirname, '..', 'src', 'sim.wasm'), cert: '', key: '', helloSeconds: 10,
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => (i + 1 < argv.length ? argv[++i] : '');
    if (a === '--port') opts.port = Number(next());
    else if (a === '--host') opts.host = next();
    else if (a === '--wasm') opts.wasm = next();
    else if (a === '--cert') opts.cert = next();
    else if (a === '--key') opts.key = next();
    else if (a === '--hello-timeout') opts.helloSeconds = Number(next());
    else if (a === '--help' || a === '-h') {
      console.log('usage: node server/host [--port PORT] [--host ADDR] [--wasm PATH] [--cert FILE --key FILE] ' +
        '[--hello-timeout SECONDS]');
      process.exit(0);
    } else {
      console.error(`unknown option ${a}`);
      process.exit(2);
    }
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) {
    console.error('--port: a number from 0 to 65535');
    process.exit(2);
  }
  if (!Number.isFinite(opts.helloSeconds) || opts.helloSeconds <= 0) {
    console.error('--hello-timeout: a number of seconds above 0');
    process.exit(2);
  }
  if (Boolean(opts.cert) !== Boolean(opts.key)) {
    console.error('--cert and --key go together');
    process.exit(2);
  }
  return opts;
}

// Reads the room settings from the request address; null when anything is off.
function parseRoomAddress(url) {
  let u;
  try {
    u = new URL(url, 'http://host');
  } catch {
    return null;
  }
  const m = /^\/net\/([^/]+)$/.exec(u.pathname);
  if (!m) return null;
  let name;
  try {
    name = decodeURIComponent(m[1]);
  } catch {
    return null;
  }
  if (!ROOM_NAME.test(name)) return null;
  const botsText = u.searchParams.get('bots') ?? '0';
  const skillText = u.searchParams.get('skill') ?? '0.55';
  if (!/^\d{1,2}$/.test(botsText)) return null;
  const bots = Number(botsText);
  const skill = Number(skillText);
  if (bots > 11 || !/^[0-9.eE+-]+$/.test(skillText) || !Number.isFinite(skill) || skill < 0 || skill > 1) return null;
  return { name, bots, skill };
}

class Room {
  constructor(module, name, bots, skill) {
    this.name = name;
    this.exports = new WebAssembly.Instance(module, {}).exports;
    this.conns = new Map(); // slot -> WebSocket
    this.welcomed = new Set(); // slots the room has answered with a Welcome
    const seed = crypto.randomBytes(4).readUInt32LE(0) || 1;
    this.exports.wp_init(seed);
    this.exports.wp_set_bots(bots, Math.fround(skill));
    this.start = process.hrtime.bigint();
    this.ticksRun = 0;
    this.flush();
  }

  // A trap inside the module ends this room only, never the host and its other rooms.
  guard(what, fn, fallback) {
    if (this.dead) return fallback;
    try {
      return fn();
    } catch (e) {
      this.dead = true;
      console.error(`room ${this.name}: ${what} failed (${e.message}); the room is closed`);
      for (const ws of this.conns.values()) ws.close(1011, 'the room stopped');
      this.conns.clear();
      if (this.onDead) this.onDead(this);
      return fallback;
    }
  }

  join(ws) {
    return this.guard('join', () => {
      const slot = this.exports.wp_join();
      if (slot < 0) return -1;
      this.conns.set(slot, ws);
      this.flush();
      return slot;
    }, -1);
  }

  leave(slot) {
    this.guard('leave', () => {
      this.conns.delete(slot);
      this.welcomed.delete(slot);
      this.exports.wp_leave(slot);
      this.flush();
    });
  }

  receive(slot, data) {
    this.guard('receive', () => {
      const ex = this.exports;
      const ptr = ex.wp_recv_buffer();
      const cap = ex.wp_recv_capacity();
      if (data.length > cap) return;
      new Uint8Array(ex.memory.buffer, ptr, data.length).set(data);
      ex.wp_receive(slot, data.length);
      this.flush();
    });
  }

  // Runs the ticks due by wall time, at most six per call; a room that falls further
  // behind gives those ticks up rather than catching up later.
  tickDue() {
    this.guard('tick', () => {
      const elapsed = Number(process.hrtime.bigint() - this.start) / 1e9;
      const target = Math.floor(elapsed / TICK_SECONDS);
      let ran = 0;
      while (this.ticksRun < target && ran < MAX_CATCH_UP) {
        this.exports.wp_tick();
        this.ticksRun++;
        ran++;
        this.flush();
      }
      if (this.ticksRun + MAX_CATCH_UP < target) this.ticksRun = target;
    });
  }

  // Delivers every framed message of every slot's outbox to its connection.
  flush() {
    const ex = this.exports;
    for (let slot = 0; slot < SLOTS; slot++) {
      const used = ex.wp_outbox_used(slot);
      if (used <= 0) continue;
      const ws = this.conns.get(slot);
      if (ws && ws.readyState === ws.OPEN && ws.bufferedAmount > MAX_BUFFERED_BYTES) {
        ws.terminate();
      } else if (ws && ws.readyState === ws.OPEN) {
        const bytes = new Uint8Array(ex.memory.buffer, ex.wp_outbox(slot), used);
        let off = 0;
        while (off + 1 < used) {
          const len = bytes[off] | (bytes[off + 1] << 8);
          if (off + 2 + len > used) break;
          if (len > 0 && bytes[off + 2] === 10) this.welcomed.add(slot);
          ws.send(Buffer.from(bytes.slice(off + 2, off + 2 + len)), { binary: true });
          off += 2 + len;
        }
      }
      ex.wp_outbox_clear(slot);
    }
  }

  people() {
    return this.guard('counting people', () => this.exports.wp_people_count(), 0);
  }
}

function main() {
  const opts = parseArgs(process.argv.slice(2));
  let module;
  try {
    module = new WebAssembly.Module(fs.readFileSync(opts.wasm));
  } catch (e) {
    console.error(`cannot load ${opts.wasm}: ${e.message}`);
    process.exit(1);
  }
  if (WebAssembly.Module.imports(module).length !== 0) {
    console.error(`${opts.wasm} asks for imports; a room module must have none`);
    process.exit(1);
  }

  const rooms = new Map(); // name -> Room
  const secure = Boolean(opts.cert);
  const server = secure
    ? https.createServer({ cert: fs.readFileSync(opts.cert), key: fs.readFileSync(opts.key) })
    : http.createServer();
  server.on('request', (req, res) => {
    res.writeHead(426, { 'Content-Type': 'text/plain' });
    res.end('this address only speaks WebSocket\n');
  });
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES, perMessageDeflate: false });

  server.on('upgrade', (req, socket, head) => {
    socket.on('error', () => {});
    const settings = parseRoomAddress(req.url);
    if (!settings) {
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    if (!rooms.has(settings.name) && rooms.size >= MAX_ROOMS) {
      socket.end('HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => onConnection(ws, settings));
  });

  // Only the room that is registered under its name may remove it: a closed room's
  // late events must not drop a newer room of the same name.
  function forget(room) {
    if (rooms.get(room.name) === room) rooms.delete(room.name);
  }

  function onConnection(ws, settings) {
    let room = rooms.get(settings.name);
    if (!room) {
      try {
        room = new Room(module, settings.name, settings.bots, settings.skill);
      } catch (e) {
        console.error(`room ${settings.name}: cannot start (${e.message})`);
        ws.close(1011, 'the room could not start');
        return;
      }
      room.onDead = forget;
      rooms.set(settings.name, room);
    }
    const slot = room.join(ws);
    if (slot < 0) {
      ws.send(Buffer.from([14, 1]), { binary: true }, () => ws.close(1008, 'the room is full'));
      if (room.people() === 0) forget(room);
      return;
    }
    let dropped = false;
    const drop = (reason) => {
      dropped = true;
      ws.close(1008, reason);
    };
    let windowStart = Date.now();
    let windowCount = 0;
    // Only a Hello the room accepted counts: a stray byte 1 or a refused version does not.
    const helloTimer = setTimeout(() => {
      if (!room.welcomed.has(slot)) drop('no hello');
    }, opts.helloSeconds * 1000);
    // Every frame counts towards the rate, text and pings too: ws answers each ping, so
    // unlimited pings would pile up replies for a client that does not read them.
    const overRate = () => {
      const now = Date.now();
      if (now - windowStart >= 1000) {
        windowStart = now;
        windowCount = 0;
      }
      if (++windowCount > MAX_MESSAGES_PER_SECOND) {
        drop('too many messages');
        return true;
      }
      return false;
    };

    ws.on('ping', () => {
      if (!dropped) overRate();
    });
    ws.on('message', (data, isBinary) => {
      if (dropped || overRate() || !isBinary) return;
      const bytes = data instanceof Buffer ? data : Buffer.concat(data);
      room.receive(slot, bytes);
    });
    ws.on('close', () => {
      clearTimeout(helloTimer);
      room.leave(slot);
      if (room.people() === 0) forget(room);
    });
    ws.on('error', () => {});
  }

  const timer = setInterval(() => {
    for (const room of rooms.values()) room.tickDue();
  }, 1000 / 120);

  server.listen(opts.port, opts.host, () => {
    const addr = server.address();
    const host = addr.family === 'IPv6' ? `[${addr.address}]` : addr.address;
    console.log(`listening on ${secure ? 'wss' : 'ws'}://${host}:${addr.port}`);
  });

  const stop = () => {
    clearInterval(timer);
    for (const client of wss.clients) client.terminate();
    server.close(() => process.exit(0));
    setTimeout(() => process.exit(0), 500).unref();
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

module.exports = { parseRoomAddress, Room };
if (require.main === module) main();
