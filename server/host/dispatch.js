'use strict';
// The network thread's side of one worker's queue. Nothing put in is lost: what does not fit
// waits here, in order, and goes in as soon as the worker has read enough. A full queue
// closes nobody; instead each connection may have at most `share` bytes of its messages
// waiting, in the queue or here, so the senders that fill it are the ones closed.

const { KIND } = require('./kinds');

const RETRY_MS = 5;
const RECORD_HEAD = 8;

// What a connection has waiting: `held` bytes here, and in the queue the bytes it pushed
// while the reader had finished `queuedAt` drains (`queued`), one drain fewer (`queued1`) and
// two fewer (`queued2`). A record pushed then is surely read once three more drains have
// finished (one may have begun before the push), so older counts are let go.
function waitingBytes(c) {
  return c.held + c.queued + c.queued1 + c.queued2;
}

// Moves a connection's counts on to `drains` finished drains.
function age(c, drains) {
  const by = (drains - c.queuedAt) | 0;
  if (by === 0) return;
  if (by === 1) {
    c.queued2 = c.queued1;
    c.queued1 = c.queued;
  } else if (by === 2) {
    c.queued2 = c.queued;
    c.queued1 = 0;
  } else {
    c.queued2 = 0;
    c.queued1 = 0;
  }
  c.queued = 0;
  c.queuedAt = drains;
}

// A connection's counts, all zero.
function queueCounts(id) {
  return { id, held: 0, queued: 0, queued1: 0, queued2: 0, queuedAt: 0 };
}

class WorkerQueue {
  // writer: a RingWriter; onFlushed() runs when held records went in (to wake the worker);
  // share: the bytes of one connection's messages that may wait.
  constructor(writer, onFlushed = () => {}, share = Infinity) {
    this.writer = writer;
    this.onFlushed = onFlushed;
    this.share = share;
    this.held = [];
    this.timer = null;
  }

  // A join or a leave.
  control(conn, kind, payload = null) {
    if (this.held.length === 0 && this.writer.push(conn, kind, payload)) return;
    this.hold({ conn, kind, payload: payload ? Buffer.from(payload) : null, from: null });
  }

  // A client message of `from` (a connection's counts, made by queueCounts; see
  // waitingBytes): false, and nothing queued, when it would take the connection past its
  // share.
  message(from, bytes) {
    const drains = this.writer.drains();
    age(from, drains);
    const size = RECORD_HEAD + bytes.length;
    const waiting = waitingBytes(from);
    if (waiting > 0 && waiting + size > this.share) return false;
    if (this.held.length === 0 && this.writer.push(from.id, KIND.MESSAGE, bytes)) {
      from.queued += size;
      return true;
    }
    from.held += size;
    this.hold({ conn: from.id, kind: KIND.MESSAGE, payload: Buffer.from(bytes), from, size });
    return true;
  }

  hold(record) {
    this.held.push(record);
    if (!this.timer) this.timer = setInterval(() => this.flush(), RETRY_MS);
  }

  // Records still waiting for room in the queue.
  waiting() {
    return this.held.length;
  }

  flush() {
    let moved = 0;
    while (moved < this.held.length) {
      const r = this.held[moved];
      // Read before the push: its bytes count as waiting until three more drains.
      const drains = this.writer.drains();
      if (!this.writer.push(r.conn, r.kind, r.payload)) break;
      if (r.from) {
        age(r.from, drains);
        r.from.held -= r.size;
        r.from.queued += r.size;
      }
      moved++;
    }
    if (moved > 0) {
      this.held.splice(0, moved);
      this.onFlushed();
    }
    if (this.held.length === 0) this.stop();
  }

  stop() {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }
}

module.exports = { WorkerQueue, queueCounts, waitingBytes };
