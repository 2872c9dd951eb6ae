'use strict';
// A trap inside one room's module closes that room and nothing else; a call that never returns
// ends its worker's rooms, a hold-up of the whole host inside a call does not.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, spawnSync, execFileSync } = require('child_process');
const { Room, FrameBatch } = require('../../server/host/room');
const { WorkerPool } = require('../../server/host/workers');

const wasmModule = new WebAssembly.Module(fs.readFileSync(process.env.TULMO_WASM));

function recorder() {
  return { logs: [], deadRooms: [], welcomedConns: [],
    log(text) { this.logs.push(text); },
    dead(room) { this.deadRooms.push(room); },
    welcomed(conn) { this.welcomedConns.push(conn); } };
}

test('a trap closes the room and later calls do nothing', () => {
  const events = recorder();
  const room = new Room(wasmModule, 'trap', 0, 0.5, events);
  assert.strictEqual(room.join(7), 0);
  assert.strictEqual(room.people(), 1);
  room.exports = { ...room.exports, wp_tick() { throw new WebAssembly.RuntimeError('unreachable'); } };
  room.tick();
  assert.strictEqual(room.dead, true);
  assert.deepStrictEqual(events.deadRooms, [room]);
  assert.match(events.logs[0], /room "trap": tick failed/);
  assert.strictEqual(room.people(), 0);
  assert.strictEqual(room.join(8), -1);
  const batch = new FrameBatch();
  room.receive(0, Buffer.from([3, 1, 2, 3, 4]), 0, 5);
  room.flush(batch);
  room.leave(0);
  assert.strictEqual(batch.take(), null);
  assert.strictEqual(events.deadRooms.length, 1);
});

test('another room keeps running', () => {
  const a = new Room(wasmModule, 'a', 0, 0.5, recorder());
  const b = new Room(wasmModule, 'b', 0, 0.5, recorder());
  a.exports = { ...a.exports, wp_tick() { throw new Error('boom'); } };
  a.tick();
  b.tick();
  assert.strictEqual(a.dead, true);
  assert.ok(!b.dead);
  assert.strictEqual(b.people(), 0);
  assert.strictEqual(b.join(1), 0);
});

test('the drain turns each slot with output into one record of WebSocket frames', () => {
  const events = recorder();
  const room = new Room(wasmModule, 'frames', 5, 0.5, events);
  const batch = new FrameBatch();
  assert.strictEqual(room.join(41), 0);
  assert.strictEqual(room.join(42), 1);
  room.flush(batch);
  assert.strictEqual(batch.take(), null); // nothing written yet
  const hello = Buffer.from([1, 116, 0, 1, 65, 255, 0, 0]);
  room.receive(1, hello, 0, hello.length);
  const ping = Buffer.from([3, 9, 8, 7, 6]);
  room.receive(1, ping, 0, ping.length);
  room.flush(batch);
  const out = Buffer.from(batch.take());
  assert.strictEqual(out.readUInt32LE(0), 42);
  const len = out.readUInt32LE(4);
  assert.strictEqual(out.length, 8 + len);
  // Welcome (10 bytes) and Pong (9 bytes), each behind a two-byte unmasked binary header.
  assert.deepStrictEqual(Array.from(out.subarray(8, 12)), [0x82, 10, 10, 116]);
  assert.deepStrictEqual(Array.from(out.subarray(20, 31)), [0x82, 9, 13, 9, 8, 7, 6, 0, 0, 0, 0]);
  assert.strictEqual(len, 12 + 11);
  assert.deepStrictEqual(events.welcomedConns, [42]);
  // A snapshot above 125 bytes takes the 16-bit length form.
  for (let i = 0; i < 30; i++) room.tick();
  room.flush(batch);
  const later = Buffer.from(batch.take());
  let off = 8;
  let sawLong = false;
  while (off < later.length) {
    assert.strictEqual(later[off], 0x82);
    let n = later[off + 1];
    off += 2;
    if (n === 126) {
      n = later.readUInt16BE(off);
      off += 2;
      sawLong = true;
    }
    off += n;
  }
  assert.strictEqual(off, later.length);
  assert.ok(sawLong);
});

test('a trap or a bad outbox while the output is read closes the room, not the worker', () => {
  const faults = [
    ['a trap', { wp_outbox_used() { throw new WebAssembly.RuntimeError('unreachable'); } }],
    ['an outbox past the memory', { wp_outbox_used() { return 0x7fffffff; } }],
    ['a trap in the mask', { wp_outbox_mask() { throw new WebAssembly.RuntimeError('unreachable'); } }],
  ];
  for (const [what, fault] of faults) {
    const events = recorder();
    const room = new Room(wasmModule, 'out', 0, 0.5, events);
    assert.strictEqual(room.join(7), 0);
    const hello = Buffer.from([1, 116, 0, 1, 65, 255, 0, 0]);
    room.receive(0, hello, 0, hello.length);
    room.exports = { ...room.exports, ...fault };
    const batch = new FrameBatch();
    batch.open(3); // another room's record, already in the batch
    batch.frame(Buffer.from([9]), 0, 1);
    batch.close();
    assert.doesNotThrow(() => room.flush(batch), what);
    assert.strictEqual(room.dead, true, what);
    assert.match(events.logs[0], /room "out": drain failed/, what);
    // The other record is whole; nothing of the failed room's is left in the batch.
    assert.deepStrictEqual(Array.from(Buffer.from(batch.take())), [3, 0, 0, 0, 3, 0, 0, 0, 0x82, 1, 9], what);
  }
});

test('each call into the module is bracketed for the watchdog', () => {
  const calls = [];
  const watch = { enterCall(id) { calls.push(`in ${id}`); }, leaveCall() { calls.push('out'); } };
  const room = new Room(wasmModule, 'watched', 0, 0.5, recorder(), watch, 42);
  room.join(1);
  room.tick();
  room.exports = { ...room.exports, wp_tick() { throw new Error('boom'); } };
  room.tick();
  assert.deepStrictEqual(calls, ['in 42', 'out', 'in 42', 'out', 'in 42', 'out', 'in 42', 'out']);
});

// The watchdog's looks at a worker, each [real time in ms, the room whose call runs (0 between
// calls), the worker's count of calls], the processor time its thread has had by then (null
// where the system does not say), and whether they find the worker stuck at --call-limit 2 s.
// Without processor times a call is timed on the host's running time, in which a gap between
// looks counts up to half a second: a longer one is a hold-up of the host, and a busy machine's
// late looks still add up to the limit in about its time; and never on more than the processor
// time of the whole host (a core's every millisecond unless a row gives it).
test('the watchdog cuts off a call that used 2 s of processor time, never a call held up', () => {
  const every = (from, to, room = 5, count = 1, step = 250) => {
    const looks = [];
    for (let at = from; at <= to; at += step) looks.push([at, room, count]);
    return looks;
  };
  const busy = (at) => at; // a core's every millisecond
  const stoppedFrom250To3250 = (at) => Math.min(at, 250) + Math.max(0, at - 3250);
  const rows = [
    ['a call that used 2 s', every(0, 2000), busy, true],
    ['a call that used 1.75 s', every(0, 1750), busy, false],
    ['a call kept 4 s waiting for a core, using a tenth of one', every(0, 4000), (at) => at / 10, false],
    ['a call the host was stopped in for 3 s', [...every(0, 250), ...every(3250, 4750)], stoppedFrom250To3250, false],
    ['a call that used 1 s before a hold-up and 1 s after', [...every(0, 1000), ...every(4000, 5000)],
      (at) => Math.min(at, 1000) + Math.max(0, at - 4000), true],
    ['a new call at each look', every(0, 3000).map(([at], i) => [at, 5, i]), busy, false],
    ['no call running', every(0, 3000, 0), busy, false],
    ['untold: a call still running after 2 s of looks', every(0, 2000), null, true],
    ['untold: a call still running after 1.75 s of looks', every(0, 1750), null, false],
    ['untold: a call the host was stopped in for 3 s', [...every(0, 250), ...every(3250, 4250)], null, false],
    ['untold: a call the host was stopped in for 3 s, then another one',
      [...every(0, 250), ...every(3250, 3750), ...every(4000, 5000, 5, 2)], null, false],
    ['untold: a call that ran 1 s before a hold-up and 1 s after', [...every(0, 1000), ...every(4000, 5000)], null, true],
    ['untold: a call still running after 2.08 s of looks 520 ms apart', every(0, 2080, 5, 1, 520), null, true],
    ['untold: a call still running after 1.56 s of looks 520 ms apart', every(0, 1560, 5, 1, 520), null, false],
    ['untold: a call 4 s on a machine that gives the host a tenth of a core', every(0, 4000), null, false, (at) => at / 10],
    ['untold: a call 20 s on a machine that gives the host a tenth of a core', every(0, 20000), null, true, (at) => at / 10],
  ];
  const logged = console.error;
  try {
    for (const [what, looks, threadMs, stuck, processMs = busy] of rows) {
      const pool = new WorkerPool(null, { workers: 1, callSeconds: 2 });
      let call = { room: 0, count: 0 };
      let at = 0;
      pool.slots = [{ index: 0, rooms: 1, creating: 0, watchRoom: 0, watchCount: -1, watchSince: 0, watchMs: null, writer: { call: () => call } }];
      pool.threadMs = () => (threadMs ? threadMs(at) : null);
      pool.processMs = () => processMs(at);
      pool.rooms = { byId: () => ({ name: 'r' }) };
      const restarted = [];
      // Its rooms are closed with it: the worker is not looked at again.
      pool.restartWorker = (slot, reason) => {
        restarted.push(reason);
        slot.rooms = 0;
      };
      const lines = [];
      console.error = (line) => lines.push(line);
      for (const [lookAt, room, count] of looks) {
        call = { room, count };
        at = lookAt;
        pool.watchWorkers(at);
      }
      assert.deepStrictEqual(restarted, stuck ? ['the room stopped: its worker was stuck'] : [], what);
      assert.deepStrictEqual(lines, stuck ? ['room "r": a call ran longer than 2 s; the room is closed and its worker 0 started again'] : [], what);
    }
  } finally {
    console.error = logged;
  }
});

// The stand-in module's slow call: the room's next tick counts to n first. n for about `ms` of
// a core, measured here on a room of its own once its code has warmed up.
const stuckWasm = process.env.TULMO_STUCK_WASM;
const slowTick = (n) => Buffer.from([0xec, n & 0xff, (n >>> 8) & 0xff, (n >>> 16) & 0xff, n >>> 24]);
function countFor(ms) {
  const room = new Room(new WebAssembly.Module(fs.readFileSync(stuckWasm)), 'measure', 0, 0.5, recorder());
  assert.strictEqual(room.join(1), 0); // the module reads only a joined slot's messages
  const n = 20_000_000;
  let best = Infinity;
  for (let i = 0; i < 10; i++) {
    room.receive(0, slowTick(n), 0, 5);
    const t = performance.now();
    room.tick();
    best = Math.min(best, performance.now() - t);
  }
  return Math.min(0xffffffff, Math.round((n * ms) / Math.max(best, 0.01)));
}

// The same against a real worker, once with its processor time read and once with it unreadable
// (the watchdog then times calls on the host's running time, and says so once).
test('a host stopped for 3 s inside room calls, again and again, ends no room; a room that loops is still ended',
  { skip: !stuckWasm && 'no stand-in module', concurrency: true }, async (t) => {
    const rows = [
      { what: 'its processor time read', env: {} },
      { what: 'its processor time unreadable', env: { TULMO_HOST_TASK_DIR: path.join(os.tmpdir(), `tulmo-no-tasks-${process.pid}`) } },
    ];
    await Promise.all(rows.map((row) => t.test(row.what, () => stopsAndLoop(row.env))));
  });

const untold = /^room workers' processor time cannot be read \(ENOENT\); room calls are timed on the host's running time$/m;

async function stopsAndLoop(env) {
  const { startHost, joinRoom, sleep, after, snapshotsAfter } = require('./host_helpers');
  const host = await startHost(['--workers', '1', '--call-limit', '2', '--wasm', stuckWasm], env);
  let stopped = false;
  let slowing = null;
  const holdUp = async () => {
    host.process.kill('SIGSTOP');
    stopped = true;
    await sleep(3000);
    host.process.kill('SIGCONT');
    stopped = false;
  };
  try {
    // One worker, mostly inside slow calls of one room (about 0.3 s of a core each, longer
    // than the watchdog's time between looks), and three rooms beside it that would go with
    // it. The slow room's code warms up first, so that no call takes longer.
    const names = ['slow', 'b1', 'b2', 'b3'];
    const players = await Promise.all(names.map((name) => joinRoom(`${host.url}/net/${name}?bots=0&skill=0.500000`, name)));
    const [slow, loop] = players;
    const n = countFor(300);
    for (let i = 0; i < 5; i++) {
      const from = slow.received.length;
      slow.send(slowTick(Math.round(n / 20)));
      await snapshotsAfter(slow, from, 2, 60000);
    }
    slowing = setInterval(() => slow.send(slowTick(n)), 400);
    const ended = [];
    players.forEach((ws, i) => ws.closedWith.then((why) => ended.push(`${names[i]}: ${why}`)));
    const STOPS = 10;
    let stops = 0;
    while (stops < STOPS && ended.length === 0) {
      await holdUp();
      stops++;
      await sleep(300 + Math.random() * 1000);
    }
    clearInterval(slowing);
    // Every room plays on.
    const counts = players.map((ws) => ws.received.length);
    await Promise.race([Promise.all(players.map((ws, i) => snapshotsAfter(ws, counts[i], 1, 60000))), ...players.map((ws) => ws.closedWith)]);
    // The host's own output names a signal that stopped it from outside the test.
    assert.deepStrictEqual(ended, [], `rooms ended by stop ${stops} of ${STOPS}:\n${host.out()}\n${host.err()}`);
    // A call that never returns is still cut off, stopped with the host a few times on the way
    // (on a busy machine its 2 s of a core may take many more).
    loop.send(Buffer.from([0xee]));
    const reason = Promise.race([loop.closedWith, after(120000, 'still open')]);
    for (let i = 0; i < 3 && ended.length === 0; i++) {
      await holdUp();
      await Promise.race([loop.closedWith, sleep(1000)]);
    }
    assert.strictEqual(await reason, '1011 the room stopped: its worker was stuck');
    assert.match(host.err(), /^room "b1": a call ran longer than 2 s; the room is closed and its worker 0 started again$/m);
    if (env.TULMO_HOST_TASK_DIR) assert.match(host.err(), untold);
    else assert.doesNotMatch(host.err(), untold);
  } finally {
    clearInterval(slowing);
    if (stopped) host.process.kill('SIGCONT');
    host.process.kill('SIGKILL');
  }
}

// Each thread of process `pid`: tid -> { ranMs, waitedMs }, its processor time and its time
// spent waiting for a core.
function threadTimes(pid) {
  const times = new Map();
  for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      const [ran, waited] = fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'latin1').split(' ').map(Number);
      times.set(tid, { ranMs: ran / 1e6, waitedMs: waited / 1e6 });
    } catch {
      // The thread ended meanwhile.
    }
  }
  return times;
}

const hasTools = ['taskset', 'renice'].every((tool) => !spawnSync(tool, ['--version']).error);
const onLinux = fs.existsSync('/proc/thread-self');

// A worker kept waiting for a core (pinned, at the lowest priority, to a core a busy loop of
// this test holds) while the rest of the host runs freely, another worker busy in slow calls:
// its call takes many times --call-limit, and the host uses more than that meanwhile, yet the
// call uses a fraction of it and is not ended. On the host's running time it would be.
test('a call whose worker is kept waiting for a core is not ended',
  { skip: (!stuckWasm && 'no stand-in module') || (!onLinux && 'not Linux') || (!hasTools && 'no taskset or renice') }, async () => {
    const { startHost, joinRoom, receivedUntil, sleep } = require('./host_helpers');
    const LIMIT_S = 1;
    const host = await startHost(['--workers', '2', '--call-limit', String(LIMIT_S), '--wasm', stuckWasm]);
    const pid = host.process.pid;
    let loop = null;
    let burning = null;
    try {
      // A worker takes 16 rooms before the next one is used: the 17th room is the second
      // worker's. One address a room, within the rooms an address may create.
      const url = (name) => `${host.url}/net/${name}?bots=0&skill=0.500000`;
      const players = [];
      for (let i = 0; i < 17; i++) players.push(await joinRoom(url(`r${i}`), `p${i}`, { localAddress: `127.0.1.${i + 1}` }));
      const busy = players[0];
      const ws = players[16];
      // A Ping sent behind a slow tick is answered as the tick's request is read: the next
      // tick is the slow one, and a snapshot after the Pong says it has returned.
      let tag = 0;
      const slowCall = (n) => {
        const mine = ++tag;
        ws.send(slowTick(n));
        ws.send(Buffer.from([3, mine, 0, 0, 0]));
        let pong = -1;
        const back = () => {
          if (pong < 0) pong = ws.received.findIndex((m) => m[0] === 13 && m[1] === mine);
          return pong >= 0 && ws.received.slice(pong).some((m) => m[0] === 11);
        };
        return receivedUntil(ws, back, 300000, `the end of slow call ${mine}`);
      };
      const n = countFor(100);
      for (let i = 0; i < 3; i++) await slowCall(n);
      // The second worker is the thread that ran a slow call of about 0.3 s, not the network thread
      // (the process's own id), which a loaded machine may keep as long at the rooms' traffic.
      const before = threadTimes(pid);
      await slowCall(n * 3);
      const ran = [...threadTimes(pid)].filter(([tid]) => tid !== String(pid))
        .map(([tid, { ranMs }]) => [tid, ranMs - (before.get(tid)?.ranMs ?? 0)]);
      ran.sort((a, b) => b[1] - a[1]);
      const [worker, workerMs] = ran[0];
      assert.ok(workerMs > 2 * ran[1][1], `no one thread ran the slow call: ${JSON.stringify(ran)}`);
      // Counts for a millisecond of that worker's own processor time (this process's measure
      // is off on a busy machine).
      const perMs = (n * 3) / workerMs;
      const cpu = fs.readFileSync('/proc/self/status', 'latin1').match(/^Cpus_allowed_list:\s*(\d+)/m)[1];
      execFileSync('taskset', ['-p', '-c', cpu, worker], { stdio: 'ignore' });
      execFileSync('renice', ['-n', '19', '-p', worker], { stdio: 'ignore' });
      // It ends by itself should this test go first.
      const spin = 'const p = process.ppid, until = Date.now() + 600000; while (process.ppid === p && Date.now() < until);';
      loop = spawn('taskset', ['-c', cpu, process.execPath, '-e', spin], { stdio: 'ignore' });
      while (!(threadTimes(loop.pid).get(String(loop.pid))?.ranMs > 100)) await sleep(50);
      // The first worker busy meanwhile, in calls of a fifth of the limit.
      const burn = slowTick(Math.round(perMs * 200 * LIMIT_S));
      burning = setInterval(() => busy.send(burn), 250);
      const hostMs = () => [...threadTimes(pid).values()].reduce((sum, t) => sum + t.ranMs, 0);
      const hostBefore = hostMs();
      const waitedBefore = threadTimes(pid).get(worker).waitedMs;
      // 50 ms of a core, which takes seconds at a few hundredths of one.
      await slowCall(Math.round(perMs * 50)).catch((e) => assert.fail(`${e.message}\n${host.err()}`));
      const waited = threadTimes(pid).get(worker).waitedMs - waitedBefore;
      const used = hostMs() - hostBefore;
      assert.doesNotMatch(host.err(), /a call ran longer than/, host.err());
      // Else the call was not held up long enough, nor the host busy enough, to tell anything.
      assert.ok(waited > 2 * LIMIT_S * 1000, `the worker waited only ${Math.round(waited)} ms for a core`);
      assert.ok(used > 1.5 * LIMIT_S * 1000, `the host used only ${Math.round(used)} ms of processor time meanwhile`);
    } finally {
      clearInterval(burning);
      loop?.kill('SIGKILL');
      host.process.kill('SIGKILL');
    }
  });
