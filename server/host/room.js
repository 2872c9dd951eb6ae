'use strict';
// One live room: a module instance holding one sim::Room, its slots' connections, and the
// drain of its outboxes into WebSocket frames.

const crypto = require('crypto');

const SLOTS = 12;
const MSG_WELCOME = 10;

// Collects WebSocket frames per connection into one reused buffer; the I/O thread writes
// each record with one socket write.
// Record: u32 connection id, u32 byte count, that many bytes of server frames.
class FrameBatch {
  constructor() {
    this.buf = Buffer.allocUnsafe(1 << 16);
    this.pos = 0;
    this.recordAt = -1;
  }

  ensure(extra) {
    if (this.pos + extra <= this.buf.length) return;
    let size = this.buf.length * 2;
    while (size < this.pos + extra) size *= 2;
    const bigger = Buffer.allocUnsafe(size);
    this.buf.copy(bigger, 0, 0, this.pos);
    this.buf = bigger;
  }

  open(conn) {
    this.ensure(8);
    this.recordAt = this.pos;
    this.buf.writeUInt32LE(conn >>> 0, this.pos);
    this.pos += 8;
  }

  // One binary frame holding source[from, from + length).
  frame(source, from, length) {
    this.ensure(4 + length);
    const b = this.buf;
    b[this.pos] = 0x82;
    if (length < 126) {
      b[this.pos + 1] = length;
      this.pos += 2;
    } else {
      b[this.pos + 1] = 126;
      b.writeUInt16BE(length, this.pos + 2);
      this.pos += 4;
    }
    source.copy(b, this.pos, from, from + length);
    this.pos += length;
  }

  close() {
    const bytes = this.pos - this.recordAt - 8;
    if (bytes === 0) this.pos = this.recordAt;
    else this.buf.writeUInt32LE(bytes, this.recordAt + 4);
    this.recordAt = -1;
  }

  // The batch as a buffer of its own (for transfer), emptying this one.
  take() {
    if (this.pos === 0) return null;
    // A buffer of its own, not zeroed first: every byte is copied over.
    const out = Buffer.allocUnsafeSlow(this.pos);
    this.buf.copy(out, 0, 0, this.pos);
    this.pos = 0;
    return out.buffer;
  }
}

// Calls into the module are bracketed for the worker's watchdog; without one they cost nothing.
const NO_WATCH = { enterCall() {}, leaveCall() {} };

class Room {
  // events: { welcomed(conn), dead(room), log(text, isError) }; watch: { enterCall(id), leaveCall() }
  constructor(module, name, bots, skill, events, watch = NO_WATCH, id = 0) {
    this.id = id;
    this.name = name;
    this.events = events;
    this.watch = watch;
    this.conns = new Array(SLOTS).fill(-1); // slot -> connection id
    this.welcomed = new Array(SLOTS).fill(false);
    this.dead = false;
    this.ticksRun = 0; // set by the worker's clock
    this.mem = null;
    this.outboxAt = [];
    watch.enterCall(id);
    try {
      const ex = new WebAssembly.Instance(module, {}).exports;
      this.exports = ex;
      this.recvAt = ex.wp_recv_buffer();
      this.recvCap = ex.wp_recv_capacity();
      const seed = crypto.randomBytes(4).readUInt32LE(0) || 1;
      ex.wp_init(seed);
      ex.wp_set_bots(bots, Math.fround(skill));
      for (let s = 0; s < SLOTS; s++) this.outboxAt.push(ex.wp_outbox(s));
    } finally {
      watch.leaveCall();
    }
  }

  // A Buffer over the module's memory, made again only if the memory was replaced.
  memory() {
    const ab = this.exports.memory.buffer;
    if (!this.mem || this.mem.buffer !== ab) this.mem = Buffer.from(ab);
    return this.mem;
  }

  // A trap inside the module ends this room only, never the worker and its other rooms.
  fail(what, e) {
    this.watch.leaveCall();
    this.dead = true;
    this.events.log(`room ${JSON.stringify(this.name)}: ${what} failed (${e && e.message}); the room is closed`, true);
    this.events.dead(this, `${what} failed`);
  }

  join(conn) {
    if (this.dead) return -1;
    this.watch.enterCall(this.id);
    try {
      const slot = this.exports.wp_join();
      this.watch.leaveCall();
      if (slot < 0 || slot >= SLOTS) return -1;
      this.conns[slot] = conn;
      this.welcomed[slot] = false;
      return slot;
    } catch (e) {
      this.fail('join', e);
      return -1;
    }
  }

  leave(slot) {
    if (this.dead) return;
    this.conns[slot] = -1;
    this.watch.enterCall(this.id);
    try {
      this.exports.wp_leave(slot);
      this.watch.leaveCall();
    } catch (e) {
      this.fail('leave', e);
    }
  }

  // One client message from source[from, from + length).
  receive(slot, source, from, length) {
    if (this.dead || length > this.recvCap) return;
    this.watch.enterCall(this.id);
    try {
      source.copy(this.memory(), this.recvAt, from, from + length);
      this.exports.wp_receive(slot, length);
      this.watch.leaveCall();
    } catch (e) {
      this.fail('receive', e);
    }
  }

  tick() {
    if (this.dead) return;
    this.watch.enterCall(this.id);
    try {
      this.exports.wp_tick();
      this.watch.leaveCall();
    } catch (e) {
      this.fail('tick', e);
    }
  }

  people() {
    if (this.dead) return 0;
    this.watch.enterCall(this.id);
    try {
      const n = this.exports.wp_people_count();
      this.watch.leaveCall();
      return n;
    } catch (e) {
      this.fail('counting people', e);
      return 0;
    }
  }

  // Moves the framed messages of every slot with output into the batch, one record per
  // connection. A slot whose connection is gone is emptied all the same. A fault while
  // reading the output (a trap, an outbox claimed past the memory) closes the room; a
  // record left half written is taken back.
  flush(batch) {
    if (this.dead) return;
    const mark = batch.pos;
    this.watch.enterCall(this.id);
    try {
      this.drain(batch);
      this.watch.leaveCall();
    } catch (e) {
      batch.pos = mark;
      batch.recordAt = -1;
      this.fail('drain', e);
    }
  }

  drain(batch) {
    const ex = this.exports;
    let mask = ex.wp_outbox_mask();
    if (mask === 0) return;
    const mem = this.memory();
    for (let slot = 0; mask !== 0 && slot < SLOTS; slot++, mask >>>= 1) {
      if ((mask & 1) === 0) continue;
      const conn = this.conns[slot];
      const base = this.outboxAt[slot];
      const used = ex.wp_outbox_used(slot);
      if (used < 0 || base < 0 || base + used > mem.length) throw new RangeError(`outbox ${slot} lies outside the memory`);
      if (conn >= 0) {
        batch.open(conn);
        let off = 0;
        while (off + 1 < used) {
          const len = mem[base + off] | (mem[base + off + 1] << 8);
          if (off + 2 + len > used) break;
          if (len > 0 && mem[base + off + 2] === MSG_WELCOME && !this.welcomed[slot]) {
            this.welcomed[slot] = true;
            this.events.welcomed(conn);
          }
          batch.frame(mem, base + off + 2, len);
          off += 2 + len;
        }
        batch.close();
      }
      ex.wp_outbox_clear(slot);
    }
  }
}

module.exports = { Room, FrameBatch, SLOTS };
