'use strict';
// A one-writer, one-reader queue of records in shared memory: the I/O thread writes what its
// connections send, a room worker reads it when it wakes. No message crosses threads on its own.
//
// Record: u32 connection id, u16 kind, u16 payload length, payload, padded to 4 bytes.
// A kind of 0xFFFF marks the rest of the buffer as unused; the reader goes back to 0.

// Control words, in 64-byte lines by who writes them, so the reader's bracketing of every room
// call does not share a cache line with the writer's every record.
const HEAD = 0; // next byte the writer fills
const WAKE = 1; // 1 while a wake-up is on its way to the reader
const TAIL = 16; // next byte the reader reads
const DRAINS = 17; // drains the reader has finished, each reading the ring empty
const BUSY = 32; // the reader's busy time over its last second, in thousandths
const CALL_COUNT = 33; // room calls the reader has begun
const CALL_ROOM = 34; // the room whose call runs now, 0 between calls
const THREAD = 35; // the reader's thread id in the system, 0 where it cannot tell
const CONTROL_BYTES = 192;
const WRAP = 0xffff;

function createRing(bytes) {
  return { control: new SharedArrayBuffer(CONTROL_BYTES), data: new SharedArrayBuffer(bytes) };
}

class RingWriter {
  constructor(ring) {
    this.ctl = new Int32Array(ring.control);
    this.buf = Buffer.from(ring.data);
    this.size = this.buf.length;
  }

  // Copies one record in; false when the reader is too far behind for it to fit.
  push(conn, kind, payload, length = payload ? payload.length : 0) {
    const need = (8 + length + 3) & ~3;
    const size = this.size;
    let head = Atomics.load(this.ctl, HEAD);
    const tail = Atomics.load(this.ctl, TAIL);
    if (head >= tail) {
      if (head + need > size) {
        // Wrap only when the start has room, and never onto the reader's position.
        if (need >= tail) return false;
        if (head + 8 <= size) this.buf.writeUInt16LE(WRAP, head + 4);
        head = 0;
      }
    } else if (head + need >= tail) {
      return false;
    }
    if (head + need === size && tail === 0) return false; // a full ring would read as empty
    const b = this.buf;
    b.writeUInt32LE(conn >>> 0, head);
    b.writeUInt16LE(kind, head + 4);
    b.writeUInt16LE(length, head + 6);
    if (length > 0) payload.copy(b, head + 8, 0, length);
    let next = head + need;
    if (next === size) next = 0;
    Atomics.store(this.ctl, HEAD, next);
    return true;
  }

  // Drains the reader has finished. Every record pushed before this was read is consumed
  // once the count has grown by 3: a drain that began before the push may finish after it.
  drains() {
    return Atomics.load(this.ctl, DRAINS);
  }

  // The reader's busy share over its last second, 0 to 1.
  busy() {
    return Atomics.load(this.ctl, BUSY) / 1000;
  }

  // The reader's room call in progress: { room, count }, room 0 between calls. The same
  // count seen twice means the same call is still running.
  call() {
    return { room: Atomics.load(this.ctl, CALL_ROOM), count: Atomics.load(this.ctl, CALL_COUNT) };
  }

  // The reader's thread id in the system (0: unknown).
  thread() {
    return Atomics.load(this.ctl, THREAD);
  }

  // True when the reader should be woken: no wake-up is already on its way.
  claimWake() {
    return Atomics.compareExchange(this.ctl, WAKE, 0, 1) === 0;
  }

  // Wakes the reader from sleep() unless a wake-up is already on its way.
  wake() {
    if (this.claimWake()) Atomics.notify(this.ctl, WAKE);
  }
}

class RingReader {
  constructor(ring) {
    this.ctl = new Int32Array(ring.control);
    this.buf = Buffer.from(ring.data);
    this.size = this.buf.length;
  }

  // Blocks until woken or ms have passed (Infinity: until woken). Returns at once when a
  // wake-up came since the last drain, so none is lost between a drain and the sleep.
  sleep(ms) {
    Atomics.wait(this.ctl, WAKE, 0, ms);
  }

  // Marks the start and end of a call into a room, for the writer's watchdog.
  enterCall(room) {
    Atomics.add(this.ctl, CALL_COUNT, 1);
    Atomics.store(this.ctl, CALL_ROOM, room);
  }

  leaveCall() {
    Atomics.store(this.ctl, CALL_ROOM, 0);
  }

  reportThread(id) {
    Atomics.store(this.ctl, THREAD, id);
  }

  reportBusy(share) {
    Atomics.store(this.ctl, BUSY, Math.round(Math.min(1, Math.max(0, share)) * 1000));
  }

  // Calls visit(conn, kind, buffer, offset, length) for every waiting record.
  drain(visit) {
    Atomics.store(this.ctl, WAKE, 0);
    const b = this.buf;
    const size = this.size;
    let tail = Atomics.load(this.ctl, TAIL);
    for (;;) {
      const head = Atomics.load(this.ctl, HEAD);
      if (tail === head) break;
      if (tail + 8 > size || b.readUInt16LE(tail + 4) === WRAP) {
        tail = 0;
        continue;
      }
      const conn = b.readUInt32LE(tail);
      const kind = b.readUInt16LE(tail + 4);
      const length = b.readUInt16LE(tail + 6);
      visit(conn, kind, b, tail + 8, length);
      tail += (8 + length + 3) & ~3;
      if (tail === size) tail = 0;
      Atomics.store(this.ctl, TAIL, tail);
    }
    Atomics.add(this.ctl, DRAINS, 1);
  }
}

module.exports = { createRing, RingWriter, RingReader };
