'use strict';
// The worker threads that run the rooms: one slot each, with its thread, its queue and the
// counts of its rooms; which worker takes a new room; the watchdog that finds a worker stuck
// in a room call, by the processor time the call used; and a worker started again, afresh,
// when it fails or is stuck. What its rooms had is lost with it: the rooms part closes them
// (`rooms.closeWorker`).
const fs = require('fs');
const path = require('path');
const { Worker } = require('worker_threads');
const { createRing, RingWriter } = require('./ring');
const { WorkerQueue } = require('./dispatch');
const { KIND } = require('./kinds');
const { RunningClock } = require('./clock');
const { RING_BYTES, QUEUE_SHARE } = require('./limits');

const ROOMS_PER_WORKER = 16; // rooms a worker takes before the next one is used
const BUSY_SHARE = 0.25; // a worker busier than this takes no new room while another has time

// Where the system keeps each thread's processor time. Tests point it elsewhere to run the
// watchdog as on a system that does not tell it.
const TASK_DIR = process.env.TULMO_HOST_TASK_DIR || '/proc/self/task';

// Milliseconds of processor time the thread `id` of this process has had; else why not (an
// Error).
function threadMs(id) {
  if (!id) return new Error('the worker gave no thread id');
  try {
    const ms = Number(fs.readFileSync(`${TASK_DIR}/${id}/schedstat`, 'latin1').split(' ')[0]) / 1e6;
    return Number.isFinite(ms) ? ms : new Error('unreadable schedstat');
  } catch (e) {
    return e;
  }
}

class WorkerPool {
  constructor(module, opts) {
    this.module = module;
    this.opts = opts;
    this.slots = [];
    this.rooms = null; // the rooms part, given at start
    this.watchdog = null;
    // Where a worker's processor time cannot be read, its calls are timed on the watchdog's
    // own running time, which leaves out hold-ups of the whole host: a gap between two looks
    // counts in full up to two looks' time (a busy machine delays them), a longer one as that
    // much. A call that loops is then ended within --call-limit and two looks' time while the
    // host runs, and a hold-up of the host counts at most that much. No call uses more than
    // the whole process's processor time meanwhile, which a starved machine keeps low.
    this.lookMs = Math.min(250, opts.callSeconds * 250);
    this.clock = new RunningClock(2 * this.lookMs, 2 * this.lookMs);
    this.untold = false; // said once: the processor time cannot be read
    this.stopping = false; // a worker that ends now is not started again
  }

  // Starts the workers; `rooms` hears what they send and closes the rooms of one that fails.
  start(rooms) {
    this.rooms = rooms;
    for (let i = 0; i < this.opts.workers; i++) {
      const slot = { index: i, worker: null, ring: null, writer: null, queue: null, rooms: 0, creating: 0, watchRoom: 0, watchCount: -1, watchSince: 0, watchMs: null, watchCpu: 0 };
      this.startWorker(slot);
      this.slots.push(slot);
    }
  }

  // A fresh worker with an empty queue in this slot. Records of an older worker of the slot
  // are ignored from here on.
  startWorker(slot) {
    if (slot.queue) slot.queue.stop();
    const ring = createRing(RING_BYTES);
    const w = new Worker(path.join(__dirname, 'worker.js'), { workerData: { module: this.module, ring } });
    slot.worker = w;
    slot.ring = ring;
    slot.writer = new RingWriter(ring);
    slot.queue = new WorkerQueue(slot.writer, () => slot.writer.wake(), QUEUE_SHARE);
    slot.rooms = 0;
    slot.creating = 0;
    slot.watchRoom = 0;
    slot.watchCount = -1;
    w.on('message', (m) => {
      if (slot.worker === w) this.rooms.onWorkerMessage(m);
    });
    // A fault outside every room's guard (a fault of the host's own code) costs this worker's
    // rooms, never the host.
    w.on('error', (e) => {
      if (slot.worker !== w) return;
      console.error(`room worker ${slot.index} failed (${e && e.message}); it is started again`);
      this.restartWorker(slot, 'the room stopped: its worker failed');
    });
    w.on('exit', () => {
      if (slot.worker !== w || this.stopping) return;
      console.error(`room worker ${slot.index} ended; it is started again`);
      this.restartWorker(slot, 'the room stopped: its worker failed');
    });
    w.unref();
  }

  // Closes every room of the slot's worker and starts a new one. A room's state lives in its
  // worker's memory, so the rooms cannot move elsewhere; their players are told why.
  restartWorker(slot, reason) {
    const old = slot.worker;
    slot.worker = null;
    old.terminate().catch(() => {});
    this.rooms.closeWorker(slot, reason);
    this.startWorker(slot);
  }

  // The processor time the slot's worker thread has had, in ms, or null (said once).
  threadMs(slot) {
    const ms = threadMs(slot.writer.thread());
    if (typeof ms === 'number') return ms;
    if (!this.untold) {
      this.untold = true;
      console.error(`room workers' processor time cannot be read (${ms.code || ms.message}); ` +
        'room calls are timed on the host\'s running time');
    }
    return null;
  }

  // The processor time this whole process has had, in ms.
  processMs() {
    const { user, system } = process.cpuUsage();
    return (user + system) / 1000;
  }

  // The watchdog: a worker whose room call has used --call-limit of processor time without
  // returning is stuck (a loop in the module); only stopping the thread ends it. A call held
  // up, with the whole host (a stopped process, a starved machine) or on its own (a worker
  // kept waiting for a core), uses none. Each look is a beat of the running clock.
  watchWorkers(at = performance.now()) {
    this.clock.beat(at);
    const now = this.clock.at(at);
    const processMs = this.processMs();
    const callSeconds = this.opts.callSeconds;
    let any = false;
    for (const slot of this.slots) {
      if (slot.rooms === 0 && slot.creating === 0) continue;
      any = true;
      const { room, count } = slot.writer.call();
      const used = room === 0 ? null : this.threadMs(slot);
      if (room === 0 || room !== slot.watchRoom || count !== slot.watchCount) {
        slot.watchRoom = room;
        slot.watchCount = count;
        slot.watchSince = now;
        slot.watchMs = used;
        slot.watchCpu = processMs;
        continue;
      }
      const ran = used !== null && slot.watchMs !== null ? used - slot.watchMs
        : Math.min(now - slot.watchSince, processMs - slot.watchCpu);
      if (ran < callSeconds * 1000) continue;
      const stuck = this.rooms.byId(room);
      console.error(`room ${stuck ? JSON.stringify(stuck.name) : room}: a call ran longer than ${callSeconds} s; ` +
        `the room is closed and its worker ${slot.index} started again`);
      this.restartWorker(slot, 'the room stopped: its worker was stuck');
    }
    if (!any && this.watchdog) {
      clearInterval(this.watchdog);
      this.watchdog = null;
    }
  }

  startWatchdog(at = performance.now()) {
    if (this.watchdog) return;
    this.clock.start(at);
    this.watchdog = setInterval(() => this.watchWorkers(), this.lookMs);
  }

  // The worker a new room goes to, counted as building it until `built`, and watched.
  //
  // Rooms share a worker while it has time to spare: every worker's clock costs a wake-up a
  // tick, so spreading a few light rooms over every core would only multiply that cost. Rooms
  // created together wait for their builds on one worker, one a tick, rather than spread. A
  // worker past a quarter of its time, or holding ROOMS_PER_WORKER rooms (built or waiting),
  // takes no more while another has room; then the one with the fewest queued builds and
  // rooms takes it.
  take() {
    const free = (w) => w.rooms < ROOMS_PER_WORKER && w.writer.busy() < BUSY_SHARE;
    let wk = this.slots.find(free);
    if (!wk) {
      const load = (w) => w.creating * ROOMS_PER_WORKER + w.rooms + w.writer.busy();
      wk = this.slots[0];
      for (const w of this.slots) if (load(w) < load(wk)) wk = w;
    }
    wk.rooms++;
    wk.creating++;
    return wk;
  }

  // A room of the slot has been built.
  built(slot) {
    slot.creating--;
  }

  // A room of the slot is gone: `started` says whether it had been built.
  gone(slot, started) {
    slot.rooms--;
    if (!started) slot.creating--;
  }

  // A connection's join to a room of the slot's worker, its messages and its leave go through
  // the slot's queue, in order.
  join(slot, conn, record) {
    slot.queue.control(conn, KIND.JOIN, record);
  }

  // False, and nothing queued, when the message would take `from` past its share.
  message(slot, from, bytes) {
    return slot.queue.message(from, bytes);
  }

  leave(slot, conn) {
    slot.queue.control(conn, KIND.LEAVE);
    slot.writer.wake();
  }

  // The slot's worker reads what waits for it now rather than at its rooms' next tick.
  wake(slot) {
    slot.writer.wake();
  }

  // The host is stopping: a worker that ends from now on is not started again.
  stopRestarting() {
    this.stopping = true;
  }

  // Ends every worker, as the host ends.
  terminate() {
    for (const w of this.slots) if (w.worker) w.worker.terminate();
  }
}

module.exports = { WorkerPool };
