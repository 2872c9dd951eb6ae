'use strict';
// The network thread's side of one worker's queue. Nothing put in is lost: what does not fit
// waits here, in order, and goes in as soon as the worker has read enough. A full queue
// closes nobody; instead each connection may have at most `share` bytes of its messages
// waiting, in the queue or here, so the senders that fill it are the ones closed.

const { KIND } = require('./kinds');

const RETRY_MS = 5;
const RECORD_HEAD = 8;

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

  // A client message of `from` ({ id, queued, queuedAt, holding }, kept up to date here):
  // false, and nothing queued, when it would take the connection past its share.
  message(from, bytes) {
    const drains = this.writer.drains();
    // Its earlier messages have all been read: none of its bytes wait any more.
    if (((drains - from.queuedAt) | 0) >= 3 && from.holding === 0) from.queued = 0;
    const size = RECORD_HEAD + bytes.length;
    if (from.queued > 0 && from.queued + size > this.share) return false;
    from.queued += size;
    from.queuedAt = drains;
    if (this.held.length === 0 && this.writer.push(from.id, KIND.MESSAGE, bytes)) return true;
    from.holding++;
    this.hold({ conn: from.id, kind: KIND.MESSAGE, payload: Buffer.from(bytes), from });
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
      if (r.from) r.from.queuedAt = this.writer.drains();
      if (!this.writer.push(r.conn, r.kind, r.payload)) break;
      if (r.from) r.from.holding--;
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
