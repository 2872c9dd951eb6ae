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
    const out = new ArrayBuffer(this.pos);
    this.buf.copy(Buffer.from(out), 0, 0, this.pos);
    this.pos = 0;
    return out;
  }
}

class Room {
  // events: { welcomed(conn), dead(room), log(text) }
  constructor(module, name, bots, skill, events) {
    this.name = name;
    this.events = events;
    this.exports = new WebAssembly.Instance(module, {}).exports;
    this.conns = new Array(SLOTS).fill(-1); // slot -> connection id
    this.welcomed = new Array(SLOTS).fill(false);
    this.dead = false;
    this.ticksRun = 0; // set by the worker's clock
    const ex = this.exports;
    this.mem = null;
    this.outboxAt = [];
    this.recvAt = ex.wp_recv_buffer();
    this.recvCap = ex.wp_recv_capacity();
    const seed = crypto.randomBytes(4).readUInt32LE(0) || 1;
    ex.wp_init(seed);
    ex.wp_set_bots(bots, Math.fround(skill));
    for (let s = 0; s < SLOTS; s++) this.outboxAt.push(ex.wp_outbox(s));
  }

  // A Buffer over the module's memory, made again only if the memory was replaced.
  memory() {
    const ab = this.exports.memory.buffer;
    if (!this.mem || this.mem.buffer !== ab) this.mem = Buffer.from(ab);
    return this.mem;
  }

  // A trap inside the module ends this room only, never the worker and its other rooms.
  fail(what, e) {
    this.dead = true;
    this.events.log(`room ${this.name}: ${what} failed (${e.message}); the room is closed`, true);
    this.events.dead(this);
  }

  join(conn) {
    if (this.dead) return -1;
    try {
      const slot = this.exports.wp_join();
      if (slot < 0) return -1;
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
    try {
      this.conns[slot] = -1;
      this.exports.wp_leave(slot);
    } catch (e) {
      this.fail('leave', e);
    }
  }

  // One client message from source[from, from + length).
  receive(slot, source, from, length) {
    if (this.dead || length > this.recvCap) return;
    try {
      source.copy(this.memory(), this.recvAt, from, from + length);
      this.exports.wp_receive(slot, length);
    } catch (e) {
      this.fail('receive', e);
    }
  }

  tick() {
    if (this.dead) return;
    try {
      this.exports.wp_tick();
    } catch (e) {
      this.fail('tick', e);
    }
  }

  people() {
    if (this.dead) return 0;
    try {
      return this.exports.wp_people_count();
    } catch (e) {
      this.fail('counting people', e);
      return 0;
    }
  }

  // Moves the framed messages of every slot with output into the batch, one record per
  // connection. A slot whose connection is gone is emptied all the same.
  flush(batch) {
    if (this.dead) return;
    let mask;
    try {
      mask = this.exports.wp_outbox_mask();
    } catch (e) {
      this.fail('drain', e);
      return;
    }
    if (mask === 0) return;
    const ex = this.exports;
    const mem = this.memory();
    for (let slot = 0; mask !== 0; slot++, mask >>>= 1) {
      if ((mask & 1) === 0) continue;
      const conn = this.conns[slot];
      const base = this.outboxAt[slot];
      const used = ex.wp_outbox_used(slot);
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
