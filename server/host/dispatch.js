'use strict';
// The network thread's side of one worker's queue. A join or a leave is never lost: what does
// not fit waits here, in order, and goes in as soon as the worker has read enough. A client
// message that does not fit is refused, and the caller closes its connection, so nothing is
// lost without a word.

const { KIND } = require('./kinds');

const RETRY_MS = 5;

class WorkerQueue {
  // writer: a RingWriter; onFlushed() runs when held records went in (to wake the worker).
  constructor(writer, onFlushed = () => {}) {
    this.writer = writer;
    this.onFlushed = onFlushed;
    this.held = [];
    this.timer = null;
  }

  // A join or a leave.
  control(conn, kind, payload = null) {
    if (this.held.length === 0 && this.writer.push(conn, kind, payload)) return;
    this.held.push({ conn, kind, payload: payload ? Buffer.from(payload) : null });
    if (!this.timer) this.timer = setInterval(() => this.flush(), RETRY_MS);
  }

  // A client message: false when it does not fit, or joins and leaves wait ahead of it.
  message(conn, bytes) {
    return this.held.length === 0 && this.writer.push(conn, KIND.MESSAGE, bytes);
  }

  // Records still waiting for room in the queue.
  waiting() {
    return this.held.length;
  }

  flush() {
    let moved = 0;
    while (moved < this.held.length) {
      const r = this.held[moved];
      if (!this.writer.push(r.conn, r.kind, r.payload)) break;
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

module.exports = { WorkerQueue };
