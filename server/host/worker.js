'use strict';
// A room worker: runs the rooms placed on it, all on one clock of 60 ticks a second. It sleeps
// on its shared queue's wake word (a futex, no event loop in between) until the next tick is
// due or the network thread wakes it for something that wants an answer now, and without
// rooms it sleeps until woken. It reads what the connections sent from its shared queue and
// hands back each pass's frames in one message.

const { parentPort, workerData } = require('worker_threads');
const { Room, FrameBatch } = require('./room');
const { RingReader } = require('./ring');
const { KIND } = require('./kinds');

const TICK_MS = 1000 / 60;
const MAX_CATCH_UP = 6; // ticks per wake; further lag is given up

const module_ = workerData.module;
const reader = new RingReader(workerData.ring);
const batch = new FrameBatch();
const rooms = new Map(); // room id -> Room
const conns = new Map(); // connection id -> { room, slot }
let events = [];
let epoch = 0; // clock origin of the current run of rooms
let clockOn = false;

const roomEvents = {
  welcomed(conn) {
    events.push({ t: 'welcomed', conn });
  },
  dead(room) {
    rooms.delete(room.id);
    events.push({ t: 'dead', room: room.id });
  },
  log(text, isError) {
    events.push({ t: 'log', text, error: Boolean(isError) });
  },
};

function nowTicks() {
  return Math.floor((performance.now() - epoch) / TICK_MS);
}

function startClock() {
  if (clockOn) return;
  clockOn = true;
  epoch = performance.now();
}

// The worker's life: sleep until the next tick or a wake-up, then one pass. A pass when no
// tick is due only reads the queue and drains the outboxes. Once a second the loop returns
// to the event loop for a turn, so V8's own tasks for this thread (finishing a GC, freeing
// memory) still run; without rooms it sleeps until woken.
const YIELD_MS = 1000;

function run() {
  const until = performance.now() + YIELD_MS;
  for (;;) {
    let ms = Infinity;
    if (clockOn) ms = (nowTicks() + 1) * TICK_MS + epoch - performance.now() + 0.01;
    if (ms > 0) reader.sleep(ms);
    pass(clockOn);
    if (clockOn && performance.now() >= until) break;
  }
  setImmediate(run);
}

function join(conn, payload, at, length) {
  const roomId = payload.readUInt32LE(at);
  const bots = payload[at + 4];
  const skill = payload.readDoubleLE(at + 5);
  const name = payload.toString('latin1', at + 13, at + length);
  let room = rooms.get(roomId);
  if (!room) {
    try {
      room = new Room(module_, name, bots, skill, roomEvents);
    } catch (e) {
      events.push({ t: 'log', text: `room ${name}: cannot start (${e.message})`, error: true });
      events.push({ t: 'refused', conn, code: 1011, reason: 'the room could not start' });
      return;
    }
    room.id = roomId;
    startClock();
    room.ticksRun = nowTicks();
    rooms.set(roomId, room);
    events.push({ t: 'log', text: `room ${name}: created with ${bots} bots, skill ${skill}` });
  }
  const slot = room.join(conn);
  if (slot < 0) {
    events.push({ t: 'refused', conn, code: 1008, reason: 'the room is full', full: true });
    if (room.people() === 0) dropRoom(room);
    return;
  }
  conns.set(conn, { room, slot });
  events.push({ t: 'joined', conn, slot });
  events.push({ t: 'log', text: `room ${name}: player joined slot ${slot} (${room.people()} players)` });
  startClock();
}

function dropRoom(room) {
  rooms.delete(room.id);
  events.push({ t: 'log', text: `room ${room.name}: dropped` });
}

function leave(conn) {
  const c = conns.get(conn);
  if (!c) return;
  conns.delete(conn);
  const { room, slot } = c;
  if (room.dead) return;
  room.leave(slot);
  const people = room.people();
  events.push({ t: 'log', text: `room ${room.name}: player left slot ${slot} (${people} players)` });
  if (people === 0 && rooms.get(room.id) === room) dropRoom(room);
}

function visit(conn, kind, buf, at, length) {
  if (kind === KIND.MESSAGE) {
    const c = conns.get(conn);
    if (c) c.room.receive(c.slot, buf, at, length);
  } else if (kind === KIND.JOIN) {
    join(conn, buf, at, length);
  } else if (kind === KIND.LEAVE) {
    leave(conn);
  }
}

// Reads the queue, runs the ticks that are due when the clock woke us, and hands the frames
// over. Outboxes are drained after the messages and after every tick, as each tick can
// fill one with a large snapshot.
let busyMs = 0;
let busySince = performance.now();

function pass(ticking) {
  const began = performance.now();
  passWork(ticking);
  const ended = performance.now();
  busyMs += ended - began;
  if (ended - busySince >= 1000) {
    reader.reportBusy(busyMs / (ended - busySince));
    busyMs = 0;
    busySince = ended;
  }
}

function passWork(ticking) {
  reader.drain(visit);
  for (const room of rooms.values()) room.flush(batch);
  if (ticking && rooms.size > 0) {
    const target = nowTicks();
    let behind = 0;
    for (const room of rooms.values()) behind = Math.max(behind, target - room.ticksRun);
    const steps = Math.min(behind, MAX_CATCH_UP);
    for (let i = 0; i < steps; i++) {
      for (const room of rooms.values()) {
        if (room.ticksRun >= target) continue;
        room.tick();
        room.ticksRun++;
        room.flush(batch);
      }
    }
    for (const room of rooms.values()) {
      if (room.ticksRun + MAX_CATCH_UP < target) room.ticksRun = target;
    }
  }
  const out = batch.take();
  if (out || events.length > 0) {
    const ev = events.length > 0 ? events : null;
    events = [];
    // The common case, frames and no events, goes as the bare buffer.
    if (!ev) parentPort.postMessage(out, [out]);
    else parentPort.postMessage({ out, ev }, out ? [out] : []);
  }
  if (rooms.size === 0 && clockOn) {
    clockOn = false;
    reader.reportBusy(0);
  }
}

run();
