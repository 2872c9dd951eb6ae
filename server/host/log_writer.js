'use strict';
// The host's log is written by a thread of its own, so that serving never waits on it: a
// terminal stopped with Ctrl-S, a reader that stops reading or a slow disk would otherwise
// hold the main thread in its write (Node writes files and terminals synchronously). Lines
// wait for that thread in a queue of fixed size; those that find it full are lost, counted,
// and said in a line of their own once the log takes lines again. A write that fails (a full
// disk, a file-size limit) loses its lines, counted and said when a write works again. Only a
// reader that went away (a pipe's reader ended, a terminal hung up) ends a stream's log.
//
// Terminals and pipes are opened again without blocking (a write the log does not take now
// is tried again shortly), so that the writer never waits in one and the host's exit never
// waits for it. A file cannot be written without blocking; there the writer may wait, and the
// host's exit with it, for as long as the disk takes.
const fs = require('fs');
const tty = require('tty');
const { Worker, isMainThread, workerData } = require('worker_threads');

// `text` with every line of it stamped with `date`: the time it was written (ISO 8601, UTC,
// to the millisecond).
function stamped(text, date = new Date()) {
  const at = `${date.toISOString()} `;
  return at + text.replace(/\n/g, `\n${at}`);
}

// The queue's bytes (a power of two; tests make it small), how long a write the log does not
// take waits before it is tried again, how often a count of failed writes is tried to be said
// while no line comes, and how long lines still queued are given to be written as the host ends.
const QUEUE_BYTES = Number(process.env.TULMO_HOST_LOG_QUEUE_BYTES) || 1 << 20;
const RETRY_MS = 25;
const SAY_LOST_EVERY_MS = 1000;
const EXIT_MS = 1000;
// At most this much is written at once.
const CHUNK_BYTES = 64 * 1024;

// The words the main thread and the writer share: how far each has come in the queue (free
// running, modulo 2^32), the writer told to end, and each stream found gone (by its fd).
const HEAD = 0;
const TAIL = 1;
const QUIT = 2;
const STATE = 3; // 0 before the writer starts, 1 once it has, 2 if the host wrote instead
const GONE = 4; // + fd (1 or 2)
const OWED = 7; // + fd: a count of lines lost to failed writes is still to be said

const STAMP = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z $/;
const counted = (n) => `${n} line${n === 1 ? '' : 's'}`;

// The lines in `bytes`: each ends with a line feed.
function lineCount(bytes, from = 0) {
  let n = 0;
  for (let i = bytes.indexOf(10, from); i !== -1; i = bytes.indexOf(10, i + 1)) n++;
  return n;
}

// Where the writer writes standard output or error (`fd`): a terminal or pipe opened again
// without blocking, through /proc (its own open file, so the shell's is left as it was); a
// socket (a service manager's log) made non-blocking as Node's stream for it does; a file as
// it is, with its append mode (so that a log emptied by logrotate's copytruncate goes on at its
// start). `direct`: a write to it never waits, so the host may write a line itself.
function openOutput(fd) {
  let stat;
  try {
    stat = fs.fstatSync(fd);
  } catch {
    return { stream: fd, fd, terminal: false, gone: true, direct: false };
  }
  const terminal = tty.isatty(fd);
  if (terminal || stat.isFIFO()) {
    const { O_WRONLY, O_NONBLOCK, O_NOCTTY } = fs.constants;
    try {
      return { stream: fd, fd: fs.openSync(`/proc/self/fd/${fd}`, O_WRONLY | O_NONBLOCK | O_NOCTTY), terminal, direct: true };
    } catch {
      // No /proc, or a pipe whose reader has gone already: written as it is.
    }
  }
  if (stat.isSocket() || stat.isFIFO()) {
    void (fd === 1 ? process.stdout : process.stderr);
    return { stream: fd, fd, terminal, direct: true };
  }
  return { stream: fd, fd, terminal, direct: false };
}

// The main thread's side: `write(fd, text)` queues a line (or lines) for standard output or
// error; `close()` gives what is queued a bounded time to be written, then ends the writer.
class LogWriter {
  constructor({ queueBytes = QUEUE_BYTES, fds = [1, 2] } = {}) {
    let size = 4096;
    while (size < queueBytes) size *= 2;
    this.control = new Int32Array(new SharedArrayBuffer(16 * 4));
    this.ring = new Uint8Array(new SharedArrayBuffer(size));
    this.head = 0;
    this.lost = [0, 0, 0]; // by fd: lines the full queue turned away, not yet said
    this.retry = null;
    this.outputs = {};
    for (const fd of fds) {
      this.outputs[fd] = openOutput(fd);
      if (this.outputs[fd].gone) Atomics.store(this.control, GONE + fd, 1);
    }
    this.own = null; // this thread's reader of the queue, once it writes the log itself
    this.worker = new Worker(__filename, { workerData: { logWriter: { control: this.control, ring: this.ring, outputs: this.outputs } } });
    this.worker.unref();
    // A writer that fails (it never should) leaves the log to this thread, written as far as
    // each write takes it at once.
    this.worker.on('error', (e) => {
      this.own = this.own || queueReader(this.control, this.ring, this.outputs, () => true);
      this.write(2, stamped(`log: the log's writer failed (${e && e.message}); the host writes its log itself`));
    });
  }

  write(fd, text) {
    if (Atomics.load(this.control, GONE + fd)) return;
    const bytes = Buffer.from(`${text}\n`);
    // The count said before a line takes that line's time, so that times never go back.
    if (this.lost[fd] > 0) this.sayLost(fd, text.slice(0, 25));
    if (this.lost[fd] === 0 && this.writeNow(fd, bytes)) return;
    if (this.lost[fd] > 0 || !this.push(fd, bytes)) {
      this.lost[fd] += lineCount(bytes);
      this.sayLostSoon();
    }
    if (this.own) while (this.own.tail !== this.head) this.own.step(this.head);
  }

  // A line to a terminal, pipe or socket is written at once, as it comes, while nothing waits
  // for the writer: it is out before anything the host does next (a player's welcome, say),
  // and the writer's thread is not woken for it. What such a write does not take (the terminal
  // stopped, the pipe full) and a write that fails are left to the writer, in order.
  writeNow(fd, bytes) {
    const out = this.outputs[fd];
    if (!out.direct || this.own || Atomics.load(this.control, TAIL) !== this.head || Atomics.load(this.control, OWED + fd)) return false;
    let done = 0;
    try {
      done = fs.writeSync(out.fd, bytes);
    } catch {
      // The writer tries it again, and says what became of it.
    }
    if (done === bytes.length) return true;
    return this.push(fd, bytes.subarray(done));
  }

  // Queues the count of lines the full queue turned away, if it has room for it now, with the
  // time `stamp` (now unless given).
  sayLost(fd, stamp = '') {
    if (!STAMP.test(stamp)) stamp = stamped('');
    const line = Buffer.from(`${stamp}log: ${counted(this.lost[fd])} lost while the log took none\n`);
    if (this.push(fd, line)) this.lost[fd] = 0;
  }

  // The count is said as soon as the log takes lines again, whether or not another line comes.
  sayLostSoon() {
    if (this.retry) return;
    this.retry = setTimeout(() => {
      this.retry = null;
      for (const fd of [1, 2]) if (this.lost[fd] > 0 && !Atomics.load(this.control, GONE + fd)) this.sayLost(fd);
      if (this.lost[1] > 0 || this.lost[2] > 0) this.sayLostSoon();
    }, 100);
    this.retry.unref();
  }

  // Puts a record (its fd, its length in three bytes, its bytes) in the queue, if it fits.
  push(fd, bytes) {
    const need = 4 + bytes.length;
    const used = (this.head - Atomics.load(this.control, TAIL)) | 0;
    if (bytes.length >= 1 << 24 || used + need > this.ring.length) return false;
    const len = bytes.length;
    this.put(this.head, Buffer.from([fd, len >> 16, (len >> 8) & 255, len & 255]));
    this.put(this.head + 4, bytes);
    this.head = (this.head + need) | 0;
    Atomics.store(this.control, HEAD, this.head);
    Atomics.notify(this.control, HEAD);
    return true;
  }

  put(pos, bytes) {
    const at = pos & (this.ring.length - 1);
    const first = Math.min(bytes.length, this.ring.length - at);
    this.ring.set(bytes.subarray(0, first), at);
    if (first < bytes.length) this.ring.set(bytes.subarray(first), 0);
  }

  // Gives what is queued (with the count of lines lost, if the queue has room for it) up to
  // `ms` to be written, then ends the writer. A writer that has not started yet (a loaded
  // machine can take a second to start a thread) is told not to, and this thread writes.
  close(ms = EXIT_MS) {
    if (this.retry) clearTimeout(this.retry);
    this.retry = null;
    for (const fd of [1, 2]) if (this.lost[fd] > 0 && !Atomics.load(this.control, GONE + fd)) this.sayLost(fd);
    const deadline = Date.now() + ms;
    if (!this.own && Atomics.compareExchange(this.control, STATE, 0, 2) === 0) {
      this.own = queueReader(this.control, this.ring, this.outputs, () => Date.now() >= deadline);
    }
    if (this.own) {
      while (this.own.tail !== this.head && Date.now() < deadline) this.own.step(this.head);
    } else {
      for (;;) {
        const tail = Atomics.load(this.control, TAIL);
        const left = deadline - Date.now();
        if (tail === this.head || left <= 0) break;
        Atomics.wait(this.control, TAIL, tail, left);
      }
    }
    Atomics.store(this.control, QUIT, 1);
    Atomics.notify(this.control, QUIT);
    Atomics.notify(this.control, HEAD);
  }
}

// Reads the queue from where it stands and writes what it holds, in order: `step(head)` writes
// the records of one stream that follow each other, up to CHUNK_BYTES, in one write. A write
// the log does not take now waits a moment and is tried again, until `giveUp()`.
function queueReader(control, ring, outputs, giveUp) {
  const mask = ring.length - 1;
  const streams = {};
  for (const fd of Object.keys(outputs)) streams[fd] = { ...outputs[fd], lost: 0, error: '', torn: false };
  const take = (pos, n) => {
    const at = pos & mask;
    const first = Math.min(n, ring.length - at);
    const out = Buffer.allocUnsafe(n);
    out.set(ring.subarray(at, at + first), 0);
    if (first < n) out.set(ring.subarray(0, n - first), first);
    return out;
  };

  // Writes `bytes` whole, or counts the lines it could not write (the one written in part
  // among them). True when all was written.
  function send(out, bytes, count = true) {
    let off = 0;
    while (off < bytes.length) {
      try {
        off += fs.writeSync(out.fd, bytes, off);
        out.torn = bytes[off - 1] !== 10;
        continue;
      } catch (e) {
        if (e.code === 'EINTR') continue;
        if (e.code === 'EAGAIN' && !giveUp()) {
          Atomics.wait(control, QUIT, 0, RETRY_MS);
          continue;
        }
        if (e.code === 'EPIPE' || e.code === 'ECONNRESET' || (e.code === 'EIO' && out.terminal)) {
          out.gone = true;
          Atomics.store(control, GONE + out.stream, 1);
        } else {
          out.error = e.code;
        }
        if (count) {
          out.lost += lineCount(bytes, off);
          Atomics.store(control, OWED + out.stream, out.lost > 0 ? 1 : 0);
        }
        return false;
      }
    }
    return true;
  }

  // Says how many lines failed writes lost, with the time `stamp`; true once it is said.
  function sayFailed(out, stamp) {
    if (!STAMP.test(stamp)) stamp = stamped('');
    const line = `${out.torn ? '\n' : ''}${stamp}log: ${counted(out.lost)} lost to failed writes (${reason(out.error)})\n`;
    if (!send(out, Buffer.from(line), false)) return false;
    out.lost = 0;
    Atomics.store(control, OWED + out.stream, 0);
    return true;
  }

  const reader = {
    tail: Atomics.load(control, TAIL),
    step(head) {
      let pos = reader.tail;
      let fd = 0;
      const parts = [];
      let size = 0;
      while (pos !== head && size < CHUNK_BYTES) {
        const h = take(pos, 4);
        if (fd !== 0 && h[0] !== fd) break;
        fd = h[0];
        const len = (h[1] << 16) | (h[2] << 8) | h[3];
        parts.push(take(pos + 4, len));
        size += len;
        pos = (pos + 4 + len) | 0;
      }
      const out = streams[fd];
      if (!out.gone) {
        const bytes = Buffer.concat(parts);
        // The count of lines lost to failed writes comes before the first line written again,
        // with that line's time.
        if (out.lost > 0 && !sayFailed(out, bytes.subarray(0, 25).toString('latin1'))) out.lost += lineCount(bytes);
        else send(out, bytes);
      }
      reader.tail = pos;
      Atomics.store(control, TAIL, pos);
      Atomics.notify(control, TAIL);
    },
    // Streams that owe a count of lines lost.
    owing: () => Object.values(streams).filter((o) => o.lost > 0 && !o.gone),
    sayOwed() {
      for (const out of reader.owing()) sayFailed(out, stamped(''));
    },
  };
  return reader;
}

// The writer's thread, unless the host ended before it started.
function runWriter({ control, ring, outputs }) {
  if (Atomics.compareExchange(control, STATE, 0, 1) !== 0) return;
  const reader = queueReader(control, ring, outputs, () => Atomics.load(control, QUIT) === 1);
  for (;;) {
    const head = Atomics.load(control, HEAD);
    if (head !== reader.tail) {
      reader.step(head);
      continue;
    }
    if (Atomics.load(control, QUIT)) return;
    // While it owes a count of lost lines, it tries to say it every so often, so that space
    // freed on a full disk is told without waiting for the next line.
    const owing = reader.owing().length > 0;
    if (Atomics.wait(control, HEAD, head, owing ? SAY_LOST_EVERY_MS : Infinity) === 'timed-out' && owing) reader.sayOwed();
  }
}

// A failed write's reason in words.
function reason(code) {
  const words = {
    ENOSPC: 'no space left on the disk',
    EFBIG: 'the file is at its size limit',
    EDQUOT: 'the disk quota is used up',
    EIO: 'an input/output error',
    EAGAIN: 'the log took none',
  };
  return words[code] || code || 'unknown';
}

if (!isMainThread && workerData && workerData.logWriter) runWriter(workerData.logWriter);

module.exports = { LogWriter, stamped, EXIT_MS };
