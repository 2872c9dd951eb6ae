'use strict';
// The room host's own cost: starts the host on loopback with N rooms of eleven bots and one
// client each, measures the host process's CPU (all threads) per room-tick, and prints it
// next to the module's own tick for the same room (the hall, where rooms start, eleven bots
// and one human) measured in this process. Also the host's CPU with no rooms at all.
//
//   node bench/host_bench.js [--wasm PATH] [--rooms 1,8,32] [--workers 1,0] [--seconds S]
//                            [--host-dir DIR] [--compare DIR] [--warm S] [--threads] [--no-floor]
//                            [--node-args "FLAGS"] [--host-log FILE] [--repeat N]
//   node bench/host_bench.js --attack [--seconds S] [--host-dir DIR] [--compare DIR] [--workers N]
//                            [--phases none,churn,fragments,both,flood,griefers,small] [--small-rate N]
//
// CPU is the scheduler's own count for every thread of the process (/proc/PID/task/*/schedstat).
// "floor" is a process that only ticks the same N rooms at 60 Hz on one timer, no network: what
// the module costs when paced as a host paces it, before any host work. --threads splits the
// host's CPU by thread in the order they started (main = the network thread; then Node's and
// V8's helper threads; the room workers last), with wake-ups per tick. --warm is the time
// given to joining and optimising (2 s); --idle-warm the time an idle host is left before its
// CPU is read (30 s: for about 20 s after start V8 still collects and shrinks its fresh heaps,
// some 0.2-2 % of a core).
//
// --attack measures an honest player in a room of its own (3 bots, an Inputs a tick and a Ping
// every 50 ms) instead: its snapshots a second (the worst second), worst snapshot gap and Ping
// round trip (median, 95th percentile, worst), and whether it was closed, with no attack,
// while one address runs room churn at full speed (new room, Hello, close, 8 at a time),
// while another sends fragmented messages, 400 frames a second, from 16 connections
// (reconnecting when cut off), both at once, under a flood of large messages from 8
// addresses (10 rooms of 12 connections, 39 messages of 8,000 bytes every 100 ms each, then
// of 4,592 bytes, each room's first player switching between castle peak and the hall every
// 3.1 s), with the network thread's CPU, and beside 8 connections that never join and send
// SetMaps while the player changes the map 6 times in 20 s, and under a flood of small legal
// messages (62 rooms of 12 connections from 47 addresses, each connection sending Pings at
// --small-rate a second, 390 by default, and joining again when closed); then how long until
// the host has no rooms once every attacker is gone, and its CPU over the 5 s after that.
// --phases runs only the named ones. Each line gives the attackers' own CPU (they run in
// processes of their own) and ends with the machine's load average.
//
// --workers 0 means the host's default (one per core). --host-dir runs another copy of the
// host (e.g. an older one) for a before/after comparison; it is started without --workers
// when the list holds only 0. --compare DIR measures that host right after each figure of the
// first, in the same run, for a before/after table; it gets the same --workers unless
// --compare-plain is given (for a host that has no --workers option). --repeat N measures each
// host N times, taking turns, and gives the median of each: on a shared machine one figure
// swings by a fifth either way.
const fs = require('fs');
const os = require('os');
const path = require('path');
const crypto = require('crypto');
const net = require('net');
const { spawn } = require('child_process');

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const root = path.join(__dirname, '..');
const wasmPath = opt('--wasm', path.join(root, 'server', 'src', 'sim.wasm'));
const roomCounts = opt('--rooms', '1,8,32').split(',').map(Number);
const workerCounts = opt('--workers', '1,0').split(',').map(Number);
const seconds = Number(opt('--seconds', '10'));
const hostDirs = [path.resolve(opt('--host-dir', path.join(root, 'server', 'host')))];
if (opt('--compare', '')) hostDirs.push(path.resolve(opt('--compare', '')));
const WebSocket = require(require.resolve('ws', { paths: [path.join(root, 'server', 'host')] }));
const nodeArgs = opt('--node-args', '').split(' ').filter(Boolean);
const warmMs = Number(opt('--warm', '2')) * 1000;
const comparePlain = args.includes('--compare-plain');
const idleWarmMs = Number(opt('--idle-warm', '30')) * 1000;
const withFloor = !args.includes('--no-floor');
const hostLog = opt('--host-log', '');
const showThreads = args.includes('--threads');
const repeat = Math.max(1, Number(opt('--repeat', '1')));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// CPU seconds of each thread of a process so far, by thread id (the scheduler's nanoseconds,
// finer than the clock ticks of /proc/PID/stat).
function threadSeconds(pid) {
  const out = new Map();
  for (const t of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      const ns = Number(fs.readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]);
      out.set(Number(t), ns / 1e9);
    } catch {}
  }
  return out;
}

// Times each thread of a process went to sleep and was woken again, by thread id.
function threadWakes(pid) {
  const out = new Map();
  for (const t of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      const m = /voluntary_ctxt_switches:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/task/${t}/status`, 'utf8'));
      out.set(Number(t), Number(m[1]));
    } catch {}
  }
  return out;
}

// CPU seconds (user + system, every thread) of a process so far.
function cpuSeconds(pid) {
  let sum = 0;
  for (const s of threadSeconds(pid).values()) sum += s;
  return sum;
}

// The attackers fill rooms of 12 from a few addresses: a host that limits the players of one
// address in a room lets them, so that they load it as much as before that limit.
const fillsRooms = (hostDir) => args.includes('--attack') &&
  fs.readdirSync(hostDir).filter((f) => f.endsWith('.js'))
    .some((f) => fs.readFileSync(path.join(hostDir, f), 'utf8').includes("'--players-per-address'"));

function startHost(hostDir, workers) {
  return new Promise((resolve, reject) => {
    const extra = workers > 0 ? ['--workers', String(workers)] : [];
    if (fillsRooms(hostDir)) extra.push('--players-per-address', '12');
    const host = spawn(process.execPath, [...nodeArgs, hostDir, '--port', '0', '--wasm', wasmPath, ...extra], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    host.stdout.on('data', (d) => {
      if (hostLog) fs.appendFileSync(hostLog, d);
      out += d;
      const m = /listening on (ws:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) resolve({ host, url: m[1] });
    });
    host.on('exit', (code) => reject(new Error(`host ended with ${code}`)));
  });
}

function hello(name) {
  const n = Buffer.from(name);
  return Buffer.concat([Buffer.from([1, 116, 0, n.length]), n, Buffer.from([255, 0, 0])]);
}

// A client that sends one input a tick and a ping a second, and counts snapshots.
// Clients come from several loopback addresses, as one address may create only 4 rooms.
function client(url, room, index) {
  const ws = new WebSocket(`${url}/net/${room}?bots=11&skill=0.800000`,
    { perMessageDeflate: false, localAddress: `127.0.0.${10 + Math.floor(index / 4)}` });
  const c = { ws, snaps: 0, seq: 0, welcomed: false };
  ws.on('open', () => ws.send(hello('bench')));
  ws.on('message', (d) => {
    if (d[0] === 10) c.welcomed = true;
    if (d[0] === 11) c.snaps++;
  });
  ws.on('error', () => {});
  const input = Buffer.alloc(20);
  c.sendInput = () => {
    if (!c.welcomed || ws.readyState !== ws.OPEN) return;
    input[0] = 2;
    input[1] = 1;
    input.writeUInt32LE(++c.seq, 2);
    input.writeFloatLE((c.seq % 628) / 100, 6);
    input.writeFloatLE(0, 10);
    input.writeUInt16LE(1, 14); // forward
    input.writeUInt32LE(0, 16);
    ws.send(input);
    if (c.seq % 60 === 0) ws.send(Buffer.from([3, 0, 0, 0, 0]));
  };
  return c;
}

async function measureHost(hostDir, workers, rooms) {
  const { host, url } = await startHost(hostDir, workers);
  const clients = [];
  for (let i = 0; i < rooms; i++) clients.push(client(url, `bench${i}`, i));
  const start = performance.now();
  let due = 0;
  const pace = setInterval(() => {
    const ticks = Math.floor((performance.now() - start) / (1000 / 60));
    for (; due < ticks; due++) for (const c of clients) c.sendInput();
  }, 4);
  await sleep(warmMs); // joined, bots filled in, the module's code optimised
  const cpu0 = cpuSeconds(host.pid);
  const threads0 = threadSeconds(host.pid);
  const wakes0 = threadWakes(host.pid);
  const snaps0 = clients.reduce((s, c) => s + c.snaps, 0);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const cpu1 = cpuSeconds(host.pid);
  const threads1 = threadSeconds(host.pid);
  const wakes1 = threadWakes(host.pid);
  const snaps1 = clients.reduce((s, c) => s + c.snaps, 0);
  const elapsed = (performance.now() - t0) / 1000;
  clearInterval(pace);
  for (const c of clients) c.ws.terminate();
  host.kill('SIGKILL');
  const roomTicks = rooms * 60 * elapsed;
  if (showThreads) {
    const parts = [];
    // Threads numbered in the order they started (thread ids wrap, so not by id): Node's and
    // V8's helpers first, the room workers last.
    const started = (tid) => {
      try {
        const stat = fs.readFileSync(`/proc/${host.pid}/task/${tid}/stat`, 'utf8');
        return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
      } catch {
        return Infinity;
      }
    };
    const order = [...threads1.keys()].sort((a, b) => started(a) - started(b) || a - b);
    for (const tid of order) {
      const s1 = threads1.get(tid);
      const label = tid === host.pid ? 'main' : String(order.indexOf(tid));
      const us = ((s1 - (threads0.get(tid) || 0)) * 1e6) / roomTicks;
      const wakes = (wakes1.get(tid) - (wakes0.get(tid) || 0)) / (60 * elapsed);
      if (us >= 0.5) parts.push(`${label}: ${us.toFixed(1)} (${wakes.toFixed(1)} wakes/tick)`);
    }
    console.log(`  per thread, us per room-tick: ${parts.join(', ')}`);
  }
  return {
    cpuPerRoomTickUs: ((cpu1 - cpu0) * 1e6) / roomTicks,
    ticksPerSecond: ((snaps1 - snaps0) * 2) / rooms / elapsed,
    cpuShare: (cpu1 - cpu0) / elapsed,
  };
}

async function measureIdle(hostDir, workers) {
  const { host } = await startHost(hostDir, workers);
  await sleep(idleWarmMs); // past start-up work: V8 collects a fresh heap for ~20 s
  const cpu0 = cpuSeconds(host.pid);
  await sleep(seconds * 1000);
  const cpu1 = cpuSeconds(host.pid);
  host.kill('SIGKILL');
  return (cpu1 - cpu0) / seconds;
}

// The floor under any host on this machine: a process that does nothing but tick N such rooms
// at 60 Hz on one timer and empty their outboxes, no network at all. Its CPU per room-tick is
// the module's tick as a paced host meets it (caches cold between ticks) plus one wake a tick.
const FLOOR_SOURCE = `
const fs = require('fs');
const [wasmPath, n] = [process.argv[1], Number(process.argv[2])];
const module = new WebAssembly.Module(fs.readFileSync(wasmPath));
const rooms = [];
for (let i = 0; i < n; i++) {
  const ex = new WebAssembly.Instance(module, {}).exports;
  ex.wp_init(2024 + i);
  ex.wp_set_bots(11, Math.fround(0.8));
  const human = ex.wp_join();
  const h = Buffer.from([1, 116, 0, 5, 98, 101, 110, 99, 104, 255, 0, 0]);
  new Uint8Array(ex.memory.buffer, ex.wp_recv_buffer(), h.length).set(h);
  ex.wp_receive(human, h.length);
  rooms.push(ex);
}
const start = performance.now();
let done = 0;
function onTimer() {
  const due = Math.floor((performance.now() - start) / (1000 / 60));
  for (; done < due; done++) {
    for (const ex of rooms) {
      ex.wp_tick();
      for (let mask = ex.wp_outbox_mask(), s = 0; mask !== 0; s++, mask >>>= 1) if (mask & 1) ex.wp_outbox_clear(s);
    }
  }
  setTimeout(onTimer, Math.max(1, Math.ceil(start + (done + 1) * (1000 / 60) - performance.now())));
}
onTimer();
console.log('ready');
`;

async function measureFloor(rooms) {
  const child = spawn(process.execPath, ['-e', FLOOR_SOURCE, wasmPath, String(rooms)], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve) => child.stdout.once('data', resolve));
  await sleep(warmMs);
  const cpu0 = cpuSeconds(child.pid);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const cpu1 = cpuSeconds(child.pid);
  const elapsed = (performance.now() - t0) / 1000;
  child.kill('SIGKILL');
  return ((cpu1 - cpu0) * 1e6) / (rooms * 60 * elapsed);
}

// The module's own tick for the same room: the hall, eleven bots, one human who sent Hello,
// outboxes drained after each tick.
function moduleTickUs() {
  const module = new WebAssembly.Module(fs.readFileSync(wasmPath));
  const ex = new WebAssembly.Instance(module, {}).exports;
  ex.wp_init(2024);
  ex.wp_set_bots(11, Math.fround(0.8));
  const human = ex.wp_join();
  const h = hello('bench');
  new Uint8Array(ex.memory.buffer, ex.wp_recv_buffer(), h.length).set(h);
  ex.wp_receive(human, h.length);
  const run = (n) => {
    for (let i = 0; i < n; i++) {
      ex.wp_tick();
      for (let s = 0; s < 12; s++) ex.wp_outbox_clear(s);
    }
  };
  run(600);
  const ticks = 6000;
  const t0 = process.hrtime.bigint();
  run(ticks);
  return Number(process.hrtime.bigint() - t0) / 1000 / ticks;
}


// ---- --attack ----
// An honest player in a room of its own: an Inputs a tick and a Ping every 50 ms, as a client
// sends them; it counts snapshots a second and their gaps, and times each Ping's Pong.
function honestPlayer(url) {
  const ws = new WebSocket(`${url}/net/honest?bots=3&skill=0.500000`, { perMessageDeflate: false });
  const p = { ws, welcomed: false, perSecond: [], current: 0, rtts: [], gaps: [], lastSnap: 0, seq: 0, sent: new Map(),
    closed: null, map: -1, maps: [] };
  ws.on('open', () => ws.send(hello('honest')));
  ws.on('message', (d) => {
    const now = performance.now();
    if (d[0] === 10) p.welcomed = true;
    if (d[0] === 11) {
      p.current++;
      if (p.lastSnap > 0) p.gaps.push(now - p.lastSnap);
      p.lastSnap = now;
      if (d.length > 68 && d[68] !== p.map) {
        p.map = d[68];
        p.maps.push(p.map);
      }
    }
    if (d[0] === 13) {
      const at = p.sent.get(d.readUInt32LE(1));
      if (at !== undefined) p.rtts.push(now - at);
    }
  });
  ws.on('close', (code, reason) => (p.closed = `${code} ${reason}`));
  ws.on('error', () => {});
  p.timer = setInterval(() => {
    if (!p.welcomed || ws.readyState !== ws.OPEN) return;
    const b = Buffer.from([3, 0, 0, 0, 0]);
    b.writeUInt32LE(++p.seq, 1);
    p.sent.set(p.seq, performance.now());
    ws.send(b);
  }, 50);
  const input = Buffer.alloc(20);
  let inputSeq = 0;
  const start = performance.now();
  let ticks = 0;
  p.inputs = setInterval(() => {
    const due = Math.floor((performance.now() - start) / (1000 / 60));
    if (due <= ticks) return;
    ticks = due;
    if (!p.welcomed || ws.readyState !== ws.OPEN) return;
    input[0] = 2;
    input[1] = 1;
    input.writeUInt32LE(++inputSeq, 2);
    ws.send(input);
  }, 4);
  const count = () => {
    p.perSecond.push(p.current);
    p.current = 0;
  };
  p.reset = () => {
    clearInterval(p.second);
    p.second = setInterval(count, 1000);
    p.perSecond = [];
    p.current = 0;
    p.rtts = [];
    p.gaps = [];
  };
  p.reset();
  p.figures = () => {
    const r = [...p.rtts].sort((a, b) => a - b);
    const trips = r.length === 0 ? 'no Ping answered'
      : `round trip median ${r[Math.floor(r.length / 2)].toFixed(1)} ms, 95th percentile ${r[Math.floor(r.length * 0.95)].toFixed(1)} ms, ` +
        `worst ${r[r.length - 1].toFixed(1)} ms (${r.length} Pings)`;
    const mean = p.perSecond.reduce((a, b) => a + b, 0) / Math.max(1, p.perSecond.length);
    return `snapshots/s worst ${Math.min(...p.perSecond)} mean ${mean.toFixed(1)}, worst gap ${Math.max(0, ...p.gaps).toFixed(0)} ms, ` +
      `${trips}${p.closed ? `; CLOSED: ${p.closed}` : ''}`;
  };
  p.stop = () => {
    clearInterval(p.timer);
    clearInterval(p.inputs);
    clearInterval(p.second);
    ws.terminate();
  };
  return p;
}

// The flood: 10 rooms of 12 connections from 8 addresses, each connection sending 39 messages
// of `size` bytes every 100 ms (390 a second, just under what the host once let through) and
// joining again when closed; each room's first connection switches its room between castle
// peak and the hall every 3.1 s. Connections are dealt to `parts` processes; this one runs part `part`.
const FLOOD_ROOMS = 10;
const FLOOD_PER_ROOM = 12;

// Griefers: 8 connections from one address into the honest player's room that send a lone
// byte 1 (a Hello the room ignores) and SetMaps, joining again after their close.
const GRIEFERS = 8;

function attacker(url, kind, stop, part = 0, parts = 1, size = 8000, warm = 0) {
  if (kind === 'small') return smallFlood(url, stop, part, parts, size, warm);
  const sockets = new Set();
  let n = 0;
  let frames = 0;
  const closes = new Map();
  const noteClose = (code, reason) => {
    const why = `${code} ${reason}`.trim();
    closes.set(why, (closes.get(why) || 0) + 1);
  };
  // Settles once the host has closed `ws` or refused its upgrade, noting why.
  const noteEnd = (ws, resolve) => {
    ws.on('close', (code, reason) => {
      if (code !== 1006 || String(reason)) noteClose(code, reason);
      resolve();
    });
    ws.on('unexpected-response', (req, res) => {
      noteClose(`answered ${res.statusCode}`, '');
      req.destroy();
      resolve();
    });
  };
  const loop = async (i) => {
    while (!stop.now) {
      const room = kind === 'churn' ? `churn${n++}` : 'frag';
      const ws = new WebSocket(`${url}/net/${room}?bots=11&skill=0.5`,
        { perMessageDeflate: false, localAddress: kind === 'churn' ? '127.0.0.2' : '127.0.0.3' });
      sockets.add(ws);
      ws.on('error', () => {});
      await new Promise((resolve) => {
        ws.on('close', resolve);
        ws.on('open', async () => {
          ws.send(hello(kind));
          if (kind === 'churn') {
            ws.terminate();
            return;
          }
          // 400 frames a second, every message in two fragments.
          while (ws.readyState === ws.OPEN && !stop.now) {
            for (let k = 0; k < 4; k++) {
              ws.send(Buffer.alloc(1000, 3), { fin: false });
              ws.send(Buffer.alloc(1000, 3), { fin: true });
              frames += 2;
            }
            await sleep(20);
          }
          ws.terminate();
        });
      });
      sockets.delete(ws);
      if (kind !== 'churn') await sleep(i === 0 ? 0 : 1);
    }
  };
  // One connection of the flood, joining again whenever it is closed.
  const flooder = async (index) => {
    const room = Math.floor(index / FLOOD_PER_ROOM);
    const switcher = index % FLOOD_PER_ROOM === 0;
    const big = Buffer.alloc(size, 0);
    big[0] = 2;
    big[1] = 255;
    for (let r = 0; r < 255 && 2 + 18 * r + 18 <= size; r++) big.writeUInt32LE(r + 1, 2 + 18 * r);
    let seq = 1000;
    while (!stop.now) {
      const ws = new WebSocket(`${url}/net/flood${room}?bots=0&skill=0.5`,
        { perMessageDeflate: false, localAddress: `127.0.0.${20 + (index % 8)}` });
      ws.on('error', () => {});
      const timers = [];
      await new Promise((resolve) => {
        noteEnd(ws, resolve);
        ws.on('open', () => {
          ws.send(hello('flood'));
          timers.push(setInterval(() => {
            if (ws.readyState !== ws.OPEN || ws.bufferedAmount > 1 << 20) return;
            for (let k = 0; k < 39; k++) {
              // Fresh sequence numbers, so the room queues every record it reads.
              for (let r = 0; r < 255 && 2 + 18 * r + 18 <= size; r++) big.writeUInt32LE(++seq, 2 + 18 * r);
              ws.send(big);
              frames++;
            }
          }, 100));
          if (switcher) {
            let castle = true;
            timers.push(setInterval(() => {
              if (ws.readyState === ws.OPEN) ws.send(Buffer.from([5, castle ? 13 : 0]));
              castle = !castle;
            }, 3100));
          }
        });
        const closing = setInterval(() => {
          if (!stop.now) return;
          clearInterval(closing);
          ws.terminate();
          resolve();
        }, 50);
        timers.push(closing);
      });
      for (const t of timers) clearInterval(t);
      if (!stop.now) await sleep(100);
    }
  };
  const griefer = async () => {
    while (!stop.now) {
      const ws = new WebSocket(`${url}/net/honest?bots=3&skill=0.500000`, { perMessageDeflate: false, localAddress: '127.0.0.30' });
      ws.on('error', () => {});
      let timer = null;
      await new Promise((resolve) => {
        noteEnd(ws, resolve);
        ws.on('open', () => {
          ws.send(Buffer.from([1]));
          let castle = true;
          timer = setInterval(() => {
            if (stop.now) ws.terminate();
            else if (ws.readyState === ws.OPEN) ws.send(Buffer.from([5, castle ? 13 : 12]));
            castle = !castle;
            frames++;
          }, 100);
        });
      });
      clearInterval(timer);
      if (!stop.now) await sleep(100);
    }
  };
  const summary = () => [...closes].map(([why, k]) => `${k} x ${why}`).join(', ') || 'none closed';
  if (kind === 'flood') {
    const mine = [];
    for (let i = part; i < FLOOD_ROOMS * FLOOD_PER_ROOM; i += parts) mine.push(flooder(i));
    return { done: Promise.all(mine), count: () => `${frames} messages of ${size} bytes; closes: ${summary()}` };
  }
  if (kind === 'grief') {
    return { done: Promise.all(Array.from({ length: GRIEFERS }, griefer)), count: () => `${frames} SetMaps; closes: ${summary()}` };
  }
  // One quiet connection keeps the fragment room open, so the others join rather than create it.
  if (kind !== 'churn') {
    const holder = new WebSocket(`${url}/net/frag?bots=11&skill=0.5`, { perMessageDeflate: false, localAddress: '127.0.0.3' });
    holder.on('error', () => {});
    holder.on('open', () => holder.send(hello('holder')));
    const keep = setInterval(() => holder.readyState === holder.OPEN && holder.send(Buffer.from([3, 0, 0, 0, 0])), 1000);
    const closing = setInterval(() => {
      if (!stop.now) return;
      clearInterval(keep);
      clearInterval(closing);
      holder.terminate();
    }, 50);
  }
  const loops = Array.from({ length: kind === 'churn' ? 8 : 15 }, (_, i) => loop(i));
  return { done: Promise.all(loops), count: () => (kind === 'churn' ? `${n} room requests` : `${frames} frames`) };
}

// The small flood: 62 rooms of 12 connections (744) from 47 loopback addresses, each
// connection saying Hello and then sending Pings (5 bytes, each answered with a Pong) at
// `rate` a second in ten batches, joining again 100 ms after a close. Built as a frugal
// attacker builds it, so the attackers' own CPU stays small beside the host's: raw sockets,
// each batch one write of frames made once, and what comes back only walked frame by frame
// for the Welcome and a close.
const SMALL_ROOMS = 62;
const SMALL_PER_ROOM = 12;
const SMALL_ADDRESSES = 47;

// A client's frame of one binary message under 126 bytes, masked with a zero key (so its
// payload goes as it is).
function clientFrame(payload) {
  return Buffer.concat([Buffer.from([0x82, 0x80 | payload.length, 0, 0, 0, 0]), payload]);
}

// Walks the frames a host sends: onFrame(opcode, payload) for each frame `wanted(opcode)`
// asks for whole; the payloads of the others are skipped unread.
function frameWalker(wanted, onFrame) {
  let rest = null; // the start of a frame whose header or wanted payload has not all come
  let skip = 0; // bytes of a skipped payload still to come
  return (chunk) => {
    let off = 0;
    if (skip > 0) {
      off = Math.min(skip, chunk.length);
      skip -= off;
      if (off === chunk.length) return;
    }
    let buf = chunk;
    if (rest) {
      buf = Buffer.concat([rest, chunk.subarray(off)]);
      off = 0;
      rest = null;
    }
    while (off < buf.length) {
      const left = buf.length - off;
      if (left < 2) break;
      let len = buf[off + 1] & 127;
      let head = 2;
      if (len === 126) {
        if (left < 4) break;
        len = buf.readUInt16BE(off + 2);
        head = 4;
      } else if (len === 127) {
        if (left < 10) break;
        len = Number(buf.readBigUInt64BE(off + 2));
        head = 10;
      }
      const op = buf[off] & 15;
      if (wanted(op)) {
        if (left < head + len) break;
        onFrame(op, buf.subarray(off + head, off + head + len));
      } else if (left < head + len) {
        skip = head + len - left;
        off = buf.length;
        break;
      }
      off += head + len;
    }
    if (off < buf.length) rest = Buffer.from(buf.subarray(off));
  };
}

function smallFlood(url, stop, part, parts, rate, warm) {
  const { hostname, port } = new URL(url);
  const closes = new Map();
  const noteClose = (why) => closes.set(why, (closes.get(why) || 0) + 1);
  const sockets = new Set();
  let frames = 0;
  let upgrades = 0;
  let joined = 0;
  const joinedSamples = [];
  const helloFrame = clientFrame(hello('small'));
  const pingFrame = clientFrame(Buffer.from([3, 1, 2, 3, 4]));
  const perBatch = rate / 10;
  const batch = Buffer.concat(Array.from({ length: Math.ceil(perBatch) }, () => pingFrame));
  const one = async (index) => {
    const room = Math.floor(index / SMALL_PER_ROOM);
    const localAddress = `127.0.0.${40 + (index % SMALL_ADDRESSES)}`;
    // Each room's first connection goes first, so a room is created by one address of few.
    if (index % SMALL_PER_ROOM !== 0) await sleep(1000);
    while (!stop.now) {
      await new Promise((resolve) => {
        const s = net.connect({ host: hostname, port: Number(port), localAddress, noDelay: true });
        sockets.add(s);
        let answer = '';
        let upgraded = false;
        let welcomed = false;
        let told = false;
        let timer = null;
        let owed = 0;
        const send = () => {
          owed += perBatch;
          const n = Math.floor(owed);
          owed -= n;
          if (n === 0 || s.writableLength > 65536) return;
          s.write(batch.subarray(0, n * pingFrame.length));
          frames += n;
        };
        const walk = frameWalker((op) => op === 8 || (op === 2 && !welcomed), (op, payload) => {
          if (op === 8) {
            told = true;
            noteClose(`${payload.length >= 2 ? payload.readUInt16BE(0) : 1005} ${payload.toString('latin1', 2)}`.trim());
            s.destroy();
          } else if (payload[0] === 10) {
            welcomed = true;
            joined++;
            // Each connection's batches at its own phase of the 100 ms.
            setTimeout(() => {
              if (!s.destroyed) timer = setInterval(send, 100);
            }, Math.random() * 100);
          }
        });
        s.on('data', (d) => {
          if (upgraded) {
            walk(d);
            return;
          }
          answer += d.toString('latin1');
          const end = answer.indexOf('\r\n\r\n');
          if (end < 0) return;
          if (!answer.startsWith('HTTP/1.1 101')) {
            told = true;
            noteClose(`answered ${answer.slice(9, 12)}`);
            s.destroy();
            return;
          }
          upgraded = true;
          upgrades++;
          s.write(helloFrame);
          if (answer.length > end + 4) walk(Buffer.from(answer.slice(end + 4), 'latin1'));
        });
        s.on('connect', () => {
          s.write(`GET /net/small${room}?bots=0&skill=0.5 HTTP/1.1\r\nHost: ${hostname}:${port}\r\n` +
            'Upgrade: websocket\r\nConnection: Upgrade\r\n' +
            `Sec-WebSocket-Key: ${crypto.randomBytes(16).toString('base64')}\r\nSec-WebSocket-Version: 13\r\n\r\n`);
        });
        s.on('error', () => {});
        s.on('close', () => {
          clearInterval(timer);
          sockets.delete(s);
          if (welcomed) joined--;
          if (!told && !stop.now) noteClose(upgraded ? 'cut off' : 'refused without an answer');
          resolve();
        });
      });
      if (!stop.now) await sleep(100);
    }
  };
  const started = performance.now();
  const watch = setInterval(() => {
    if (stop.now) {
      clearInterval(watch);
      for (const s of sockets) s.destroy();
    } else if (performance.now() - started >= warm) {
      joinedSamples.push(joined);
    }
  }, 250);
  const mine = [];
  for (let i = part; i < SMALL_ROOMS * SMALL_PER_ROOM; i += parts) mine.push(one(i));
  const summary = () => [...closes].map(([why, k]) => `${k} x ${why}`).join(', ') || 'none closed';
  const meanJoined = () => Math.round(joinedSamples.reduce((a, b) => a + b, 0) / Math.max(1, joinedSamples.length));
  return {
    done: Promise.all(mine),
    count: () => `${frames} Pings, ${upgrades} upgrades, ${meanJoined()} of ${mine.length} joined on average; closes: ${summary()}`,
  };
}

// Starts attackers, each in a process of its own so the honest player's clock is not theirs:
// { said: a promise per process of what it says at its end, cpu(): their CPU seconds so far }.
function runAttackers(url, kinds, forSeconds, warmMs = 0) {
  const children = [];
  const said = kinds.map(([kind, part = 0, parts = 1, size = 8000]) => {
    const child = spawn(process.execPath,
      [__filename, '--attacker', kind, url, String(forSeconds), String(part), String(parts), String(size), String(warmMs)],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    children.push(child);
    let text = '';
    child.stdout.on('data', (d) => (text += d));
    return new Promise((resolve) => child.on('close', () => resolve(text.trim())));
  });
  const cpu = () => children.reduce((sum, c) => {
    try {
      return sum + cpuSeconds(c.pid);
    } catch {
      return sum; // ended
    }
  }, 0);
  return { said, cpu };
}

const FLOOD_PROCESSES = 4;
const floodOf = (size) => Array.from({ length: FLOOD_PROCESSES }, (_, i) => ['flood', i, FLOOD_PROCESSES, size]);
const smallRate = Number(opt('--small-rate', '390'));
const smallOf = (rate) => Array.from({ length: FLOOD_PROCESSES }, (_, i) => ['small', i, FLOOD_PROCESSES, rate]);
// Name, label, attackers, and the time they get to connect before the figures are taken.
const ATTACK_PHASES = [
  ['none', 'no attack', [], 500],
  ['churn', 'room churn', [['churn']], 500],
  ['fragments', 'fragments', [['frag']], 500],
  ['both', 'churn and fragments', [['churn'], ['frag']], 500],
  ['flood', 'flood of 8,000 B', floodOf(8000), 500],
  ['flood', 'flood of 4,592 B', floodOf(4592), 500],
  ['griefers', 'griefers', [['grief']], 500],
  ['small', `Pings, 744 x ${smallRate}/s`, smallOf(smallRate), 3000],
];

// The griefer phase: the honest player asks for 6 maps, 3.4 s apart, while griefers run.
async function griefPhase(p, url) {
  const running = runAttackers(url, [['grief']], 21).said;
  await sleep(500);
  p.reset();
  // Each time a map the room is not on (a round's end may have switched it meanwhile).
  const wanted = [1, 2, 3, 4, 5, 6];
  let through = 0;
  for (let i = 0; i < wanted.length; i++) {
    const map = wanted[i] === p.map ? 7 + i : wanted[i];
    const from = p.maps.length;
    p.ws.send(Buffer.from([5, map]));
    const until = performance.now() + 3400;
    while (performance.now() < until && !p.maps.slice(from).includes(map)) await sleep(20);
    if (p.maps.slice(from).includes(map)) through++;
    await sleep(Math.max(0, until - performance.now()));
  }
  const counts = await Promise.all(running);
  return `${through} of ${wanted.length} map changes went through in ${(wanted.length * 3.4).toFixed(1)} s; ` +
    `${p.figures()} (${counts.join(', ')})`;
}

async function measureAttack(hostDir, workers, only) {
  let log = '';
  const { host, url } = await startHost(hostDir, workers);
  host.stdout.on('data', (d) => (log += d));
  const p = honestPlayer(url);
  await sleep(warmMs + 1000);
  for (const [key, name, kinds, warm] of ATTACK_PHASES) {
    if (only && !only.includes(key)) continue;
    if (p.closed) {
      console.log(`${name.padEnd(20)}: not run, the honest player was closed`);
      continue;
    }
    const load = os.loadavg()[0].toFixed(1);
    if (key === 'griefers') {
      console.log(`${name.padEnd(20)}: ${await griefPhase(p, url)} [load ${load}]`);
      await sleep(1000);
      continue;
    }
    const running = runAttackers(url, kinds, seconds + (warm + 500) / 1000, warm);
    await sleep(warm);
    p.reset();
    const main0 = threadSeconds(host.pid).get(host.pid);
    const attackers0 = running.cpu();
    const t0 = performance.now();
    await sleep(seconds * 1000);
    const elapsed = (performance.now() - t0) / 1000;
    const network = (threadSeconds(host.pid).get(host.pid) - main0) / elapsed;
    const attackers = (running.cpu() - attackers0) / elapsed;
    const figures = p.figures();
    const counts = await Promise.all(running.said);
    const theirs = kinds.length ? `; attackers ${(attackers * 100).toFixed(0)} % of a core in ${kinds.length} processes` : '';
    console.log(`${name.padEnd(20)}: ${figures}; network thread ${(network * 100).toFixed(0)} % of a core${theirs}` +
      `${counts.length ? ` (${counts.join('; ')})` : ''} [load ${load}]`);
    await sleep(1000);
  }
  p.stop();
  const t0 = performance.now();
  // The lines without the time each starts with (an older host writes none).
  const lines = () => log.replace(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z /gm, '');
  const count = (re) => (lines().match(re) || []).length;
  // Room lines the log held back are told as counts by the end of their second.
  const held = (kind) => [...lines().matchAll(new RegExp(`^\\((\\d+) more ${kind} from .* not shown\\)$`, 'gm'))]
    .reduce((n, m) => n + Number(m[1]), 0);
  const roomsLeft = () => count(/^room .*: created with /gm) + held('rooms created') - count(/^room .*: dropped$/gm) - held('rooms dropped');
  while (roomsLeft() > 0 && performance.now() - t0 < 60000) await sleep(20);
  const settled = performance.now() - t0;
  const cpu0 = cpuSeconds(host.pid);
  await sleep(5000);
  const cpu = (cpuSeconds(host.pid) - cpu0) / 5;
  console.log(`after the attacks: ${roomsLeft()} rooms left after ${(settled / 1000).toFixed(2)} s; ` +
    `then ${(cpu * 100).toFixed(2)} % of a core over 5 s`);
  host.kill('SIGKILL');
}

(async () => {
  if (args[0] === '--attacker') {
    const stop = { now: false };
    const a = attacker(args[2], args[1], stop, Number(args[4] || 0), Number(args[5] || 1), Number(args[6] || 8000), Number(args[7] || 0));
    setTimeout(() => (stop.now = true), Number(args[3]) * 1000);
    await a.done;
    console.log(a.count());
    process.exit(0);
  }
  if (args.includes('--attack')) {
    for (const d of hostDirs) {
      console.log(`host: ${d}, ${seconds} s per phase`);
      await measureAttack(d, workerCounts[0], opt('--phases', '') ? opt('--phases', '').split(',') : null);
    }
    process.exit(0);
  }
  const tick = moduleTickUs();
  console.log(`module tick (hall, 11 bots, 1 human): ${tick.toFixed(1)} us; ${seconds} s per figure`);
  hostDirs.forEach((d, i) => console.log(`host ${String.fromCharCode(65 + i)}: ${d}`));
  for (const w of workerCounts) {
    const label = w > 0 ? `--workers ${w}` : 'default workers';
    for (let h = 0; h < hostDirs.length; h++) {
      const idle = await measureIdle(hostDirs[h], h === 0 || !comparePlain ? w : 0);
      console.log(`${String.fromCharCode(65 + h)} ${label}: no rooms: ${(idle * 100).toFixed(3)} % of a core`);
    }
    for (const n of roomCounts) {
      if (withFloor && w === workerCounts[0]) {
        const f = await measureFloor(n);
        console.log(`floor: ${String(n).padStart(2)} rooms ticked at 60 Hz on one timer, no network: ` +
          `${f.toFixed(1)} us per room-tick (${(f / tick).toFixed(2)} x the module's tick)`);
      }
      const figures = hostDirs.map(() => []);
      for (let round = 0; round < repeat; round++) {
        for (let h = 0; h < hostDirs.length; h++) {
          const load = os.loadavg()[0].toFixed(1);
          const r = await measureHost(hostDirs[h], h === 0 || !comparePlain ? w : 0, n);
          figures[h].push(r.cpuPerRoomTickUs);
          console.log(`${String.fromCharCode(65 + h)} ${label}: ${String(n).padStart(2)} rooms: host CPU ` +
            `${r.cpuPerRoomTickUs.toFixed(1)} us per room-tick (${(r.cpuPerRoomTickUs / tick).toFixed(2)} x the module's tick), ` +
            `${r.ticksPerSecond.toFixed(1)} ticks/s per room, ${(r.cpuShare * 100).toFixed(0)} % of a core [load ${load}]`);
        }
      }
      if (repeat > 1) {
        const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
        console.log(`${label}: ${String(n).padStart(2)} rooms: median of ${repeat}: ` +
          figures.map((f, h) => `${String.fromCharCode(65 + h)} ${median(f).toFixed(1)}`).join(', ') + ' us per room-tick');
      }
    }
  }
  process.exit(0);
})().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
