'use strict';
// What a room worker does with the records the network thread queues for it, on one clock of
// 60 ticks a second. Kept apart from the thread's loop so it runs under a test's own clock.
//
// Building a map (a new room builds its first one, a SetMap another) takes milliseconds of
// the worker that its rooms share, so builds wait their turn: at most one per tick period,
// after that period's tick. A new room waits in `pending`, with what its connections sent
// meanwhile, until its turn; one whose players all left by then is never built.

const { KIND } = require('./kinds');

const TICK_MS = 1000 / 60;
const MAX_CATCH_UP = 6; // ticks per pass; further lag is given up
const PENDING_MESSAGES = 64; // what a room's players may send before it starts
const MSG_SET_MAP = 5;
const MAP_RANGE = 200;

// A SetMap the room acts on (it ignores other ids): a map build.
function isMapSwitch(buf, at, length) {
  return length >= 2 && buf[at] === MSG_SET_MAP && (buf[at + 1] <= 14 || buf[at + 1] === MAP_RANGE);
}

// The join record: u32 room id, u8 bots, f64 skill, u8 1 when this join creates the room, name.
function joinRecord(roomId, bots, skill, creates, name) {
  const n = Buffer.from(name, 'latin1');
  const b = Buffer.alloc(14 + n.length);
  b.writeUInt32LE(roomId, 0);
  b[4] = bots;
  b.writeDoubleLE(skill, 5);
  b[13] = creates ? 1 : 0;
  n.copy(b, 14);
  return b;
}

class RoomRunner {
  // createRoom(id, name, bots, skill, events) -> Room; now() -> ms; emit(event) to the network
  // thread: welcomed, joined, refused, started, gone, log.
  // afterMapSwitch() runs after each SetMap the room acted on.
  constructor({ createRoom, now, emit, afterMapSwitch = () => {} }) {
    this.createRoom = createRoom;
    this.now = now;
    this.emit = emit;
    this.afterMapSwitch = afterMapSwitch;
    this.rooms = new Map(); // room id -> Room
    this.pending = new Map(); // room id -> a room waiting for its build, in arrival order
    this.conns = new Map(); // connection id -> { room, slot } or { pending }
    this.mapSwitches = new Map(); // room id -> { conn, bytes }: SetMaps waiting for their turn
    this.clockOn = false;
    this.epoch = 0;
    this.lastBuild = -Infinity; // tick of the last build
    this.roomEvents = {
      welcomed: (conn) => this.emit({ t: 'welcomed', conn }),
      dead: (room, why) => this.endRoom(room, why),
      log: (text, isError) => this.emit({ t: 'log', text, error: Boolean(isError) }),
    };
  }

  nowTicks() {
    return Math.floor((this.now() - this.epoch) / TICK_MS);
  }

  // Milliseconds until the next tick is due; Infinity with nothing to run.
  untilNextTick() {
    if (!this.clockOn) return Infinity;
    return Math.max(0, (this.nowTicks() + 1) * TICK_MS + this.epoch - this.now() + 0.01);
  }

  busy() {
    return this.rooms.size > 0 || this.pending.size > 0 || this.mapSwitches.size > 0;
  }

  startClock() {
    if (this.clockOn) return;
    this.clockOn = true;
    this.epoch = this.now();
    this.lastBuild = -Infinity;
  }

  mayBuild() {
    return !this.clockOn || this.nowTicks() > this.lastBuild;
  }

  built() {
    this.startClock();
    this.lastBuild = this.nowTicks();
  }

  // One record from the network thread.
  visit(conn, kind, buf, at, length) {
    if (kind === KIND.MESSAGE) this.message(conn, buf, at, length);
    else if (kind === KIND.JOIN) this.join(conn, buf, at, length);
    else if (kind === KIND.LEAVE) this.leave(conn);
  }

  join(conn, buf, at, length) {
    const roomId = buf.readUInt32LE(at);
    if (buf[at + 13] === 1 && !this.rooms.has(roomId) && !this.pending.has(roomId)) {
      this.pending.set(roomId, {
        id: roomId, name: buf.toString('latin1', at + 14, at + length), bots: buf[at + 4],
        skill: buf.readDoubleLE(at + 5), records: [], people: 0, messages: 0, refused: new Set(),
      });
      this.startClock();
    }
    const p = this.pending.get(roomId);
    if (p) {
      p.records.push({ conn, kind: KIND.JOIN });
      p.people++;
      this.conns.set(conn, { pending: p });
      return;
    }
    const room = this.rooms.get(roomId);
    if (!room) {
      this.emit({ t: 'refused', conn, code: 1011, reason: 'the room stopped' });
      return;
    }
    this.joinLive(room, conn);
  }

  joinLive(room, conn) {
    const slot = room.join(conn);
    if (slot < 0) {
      if (room.dead) this.emit({ t: 'refused', conn, code: 1011, reason: 'the room stopped' });
      else this.emit({ t: 'refused', conn, code: 1008, reason: 'the room is full', full: true });
      return;
    }
    this.conns.set(conn, { room, slot });
    this.emit({ t: 'joined', conn, slot });
  }

  leave(conn) {
    const c = this.conns.get(conn);
    if (!c) return;
    this.conns.delete(conn);
    if (c.pending) {
      c.pending.records.push({ conn, kind: KIND.LEAVE });
      c.pending.people--;
      return;
    }
    const { room, slot } = c;
    if (room.dead) return;
    room.leave(slot);
    if (room.people() === 0 && this.rooms.get(room.id) === room) this.dropRoom(room);
  }

  message(conn, buf, at, length) {
    const c = this.conns.get(conn);
    if (!c) return;
    if (c.pending) {
      const p = c.pending;
      if (p.messages >= PENDING_MESSAGES) {
        if (!p.refused.has(conn)) {
          p.refused.add(conn);
          this.emit({ t: 'refused', conn, code: 1008, reason: 'too many messages before the room started' });
        }
        return;
      }
      p.messages++;
      p.records.push({ conn, kind: KIND.MESSAGE, bytes: Buffer.from(buf.subarray(at, at + length)) });
      return;
    }
    if (isMapSwitch(buf, at, length)) {
      if (this.mapSwitches.size > 0 || !this.mayBuild()) {
        // Its turn comes at a later tick; a newer one from the same room replaces it.
        this.mapSwitches.set(c.room.id, { conn, bytes: Buffer.from(buf.subarray(at, at + length)) });
        return;
      }
      this.built();
      c.room.receive(c.slot, buf, at, length);
      this.afterMapSwitch();
      return;
    }
    c.room.receive(c.slot, buf, at, length);
  }

  // After the queue is read: the ticks that are due, then at most one build.
  pass(batch) {
    for (const room of this.rooms.values()) room.flush(batch);
    if (this.clockOn && this.rooms.size > 0) {
      const target = this.nowTicks();
      let behind = 0;
      for (const room of this.rooms.values()) behind = Math.max(behind, target - room.ticksRun);
      const steps = Math.min(behind, MAX_CATCH_UP);
      for (let i = 0; i < steps; i++) {
        for (const room of this.rooms.values()) {
          if (room.ticksRun >= target) continue;
          room.tick();
          room.ticksRun++;
          room.flush(batch);
        }
      }
      for (const room of this.rooms.values()) {
        if (room.ticksRun + MAX_CATCH_UP < target) room.ticksRun = target;
      }
    }
    this.buildOne(batch);
    if (!this.busy() && this.clockOn) this.clockOn = false;
  }

  // Starts the oldest waiting room, or runs the oldest waiting SetMap, if no build ran this
  // tick period. Rooms nobody waits for any more are let go on the way.
  buildOne(batch) {
    if ((this.pending.size === 0 && this.mapSwitches.size === 0) || !this.mayBuild()) return;
    for (const p of this.pending.values()) {
      this.pending.delete(p.id);
      if (p.people <= 0) {
        this.emit({ t: 'gone', room: p.id, reason: 'left before it started' });
        continue;
      }
      this.built();
      this.startRoom(p);
      this.flushRoom(p.id, batch);
      return;
    }
    for (const [roomId, sw] of this.mapSwitches) {
      this.mapSwitches.delete(roomId);
      const c = this.conns.get(sw.conn);
      if (!c || !c.room || c.room.id !== roomId) continue;
      this.built();
      c.room.receive(c.slot, sw.bytes, 0, sw.bytes.length);
      this.afterMapSwitch();
      this.flushRoom(roomId, batch);
      return;
    }
  }

  flushRoom(roomId, batch) {
    const room = this.rooms.get(roomId);
    if (room) room.flush(batch);
  }

  startRoom(p) {
    let room;
    try {
      room = this.createRoom(p.id, p.name, p.bots, p.skill, this.roomEvents);
    } catch (e) {
      this.emit({ t: 'log', text: `room ${JSON.stringify(p.name)}: cannot start (${e.message})`, error: true });
      for (const r of p.records) {
        if (r.kind !== KIND.JOIN || !this.conns.has(r.conn)) continue;
        this.conns.delete(r.conn);
        this.emit({ t: 'refused', conn: r.conn, code: 1011, reason: 'the room could not start' });
      }
      this.emit({ t: 'gone', room: p.id, reason: 'could not start' });
      return;
    }
    room.id = p.id;
    room.ticksRun = this.nowTicks();
    this.rooms.set(p.id, room);
    // The network thread logs it, against the address that created it.
    this.emit({ t: 'started', room: p.id });
    // What arrived while it waited, in order. A connection that left has its leave here too.
    for (const r of p.records) {
      if (room.dead || this.rooms.get(room.id) !== room) break;
      if (r.kind === KIND.JOIN) {
        this.joinLive(room, r.conn);
      } else {
        const c = this.conns.get(r.conn);
        if (!c || c.room !== room) continue; // its join was refused
        if (r.kind === KIND.LEAVE) this.leave(r.conn);
        else this.message(r.conn, r.bytes, 0, r.bytes.length);
      }
    }
    // Joins still pointing at the waiting record (their slot was refused) are forgotten.
    for (const r of p.records) {
      const c = this.conns.get(r.conn);
      if (c && c.pending === p) this.conns.delete(r.conn);
    }
    if (!room.dead && this.rooms.get(room.id) === room && room.people() === 0) this.dropRoom(room);
  }

  dropRoom(room) {
    this.rooms.delete(room.id);
    this.mapSwitches.delete(room.id);
    this.emit({ t: 'gone', room: room.id, dropped: true });
  }

  // A room that failed: its connections are closed by the network thread.
  endRoom(room, why) {
    if (this.rooms.get(room.id) !== room) return;
    this.rooms.delete(room.id);
    this.mapSwitches.delete(room.id);
    for (const [conn, c] of this.conns) if (c.room === room) this.conns.delete(conn);
    this.emit({ t: 'gone', room: room.id, reason: why, failed: true });
  }
}

module.exports = { RoomRunner, joinRecord, isMapSwitch, TICK_MS };
