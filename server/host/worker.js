'use strict';
// A room worker: runs the rooms placed on it (see runner.js), all on one clock of 60 ticks a
// second. It sleeps on its shared queue's wake word (a futex, no event loop in between) until
// the next tick is due or the network thread wakes it for something that wants an answer
// now, and with nothing to run it sleeps until woken. It reads what the connections sent from
// its shared queue and hands back each pass's frames and events in one message.

const fs = require('fs');
const { parentPort, workerData } = require('worker_threads');
const { Room, FrameBatch } = require('./room');
const { RingReader } = require('./ring');
const { RoomRunner } = require('./runner');

const module_ = workerData.module;
const reader = new RingReader(workerData.ring);
// The watchdog reads this thread's processor time by its id ("PID/task/TID" here on Linux).
try {
  reader.reportThread(Number(fs.readlinkSync('/proc/thread-self').split('/').pop()) || 0);
} catch {
  // Elsewhere the watchdog times calls on the host's running time.
}
const batch = new FrameBatch();
let events = [];

// Tests make each map switch hold the worker this long, as a slow build would, and its word
// that a room was dropped come this late, as a busy worker's would.
const MAP_SWITCH_MS = Number(process.env.TULMO_HOST_MAP_SWITCH_MS) || 0;
const DROP_REPORT_MS = Number(process.env.TULMO_HOST_DROP_REPORT_MS) || 0;
const holdCell = new Int32Array(new SharedArrayBuffer(4));
function holdWorker(ms) {
  const until = performance.now() + ms;
  for (let left = ms; left > 0; left = until - performance.now()) Atomics.wait(holdCell, 0, 0, left);
}

const runner = new RoomRunner({
  createRoom: (id, name, bots, skill, roomEvents) => new Room(module_, name, bots, skill, roomEvents, reader, id),
  now: () => performance.now(),
  emit: (e) => events.push(e),
  afterMapSwitch: MAP_SWITCH_MS > 0 ? () => holdWorker(MAP_SWITCH_MS) : undefined,
});
const visit = (conn, kind, buf, at, length) => runner.visit(conn, kind, buf, at, length);

// The worker's life: sleep until the next tick or a wake-up, then one pass. Once a second
// the loop returns to the event loop for a turn, so V8's own tasks for this thread (finishing
// a GC, freeing memory) still run; with nothing to run it sleeps until woken.
const YIELD_MS = 1000;

function run() {
  const until = performance.now() + YIELD_MS;
  for (;;) {
    const ms = runner.untilNextTick();
    if (ms > 0) reader.sleep(ms);
    pass();
    if (runner.clockOn && performance.now() >= until) break;
  }
  setImmediate(run);
}

// The busy share tells the network thread how loaded this worker is.
let busyMs = 0;
let busySince = performance.now();

function pass() {
  const began = performance.now();
  reader.drain(visit);
  runner.pass(batch);
  const out = batch.take();
  if (out || events.length > 0) {
    const ev = events.length > 0 ? events : null;
    events = [];
    if (DROP_REPORT_MS > 0 && ev && ev.some((e) => e.dropped)) holdWorker(DROP_REPORT_MS);
    // The common case, frames and no events, goes as the bare buffer.
    if (!ev) parentPort.postMessage(out, [out]);
    else parentPort.postMessage({ out, ev }, out ? [out] : []);
  }
  const ended = performance.now();
  busyMs += ended - began;
  if (!runner.clockOn) {
    reader.reportBusy(0);
    busyMs = 0;
    busySince = ended;
  } else if (ended - busySince >= 1000) {
    reader.reportBusy(busyMs / (ended - busySince));
    busyMs = 0;
    busySince = ended;
  }
}

run();
