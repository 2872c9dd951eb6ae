'use strict';
// The host's log is written by threads of their own, one for standard output and one for
// standard error, so that serving never waits on it: a terminal stopped with Ctrl-S, a reader
// that stops reading or a slow disk would otherwise hold the main thread in its write (Node
// writes files and terminals synchronously), and a stream that takes nothing costs only its own
// lines. Lines wait for their stream's thread in a queue of fixed size; those that find it full
// are lost, counted, and said in one line once the log has written what waited. A write that
// fails (a full disk, a file-size limit) loses its lines, counted and said when a write works
// again. Only a reader that went away (a pipe's reader ended, a terminal hung up) ends a
// stream's log.
//
// Terminals and pipes are opened again without blocking (a write the log does not take now is
// tried again shortly), so that the writer never waits in one and the host's stop never waits
// for it. A terminal the host's account cannot open again (the host run with `su`, `runuser`,
// `setpriv` or `sudo -u` in its operator's terminal) is written through the open file the host
// was given, which its shell shares: each write makes that file non-blocking, writes what the
// terminal takes now and makes it blocking again, under a lock the host's threads share, so
// that no write waits on a stopped terminal and the shell finds the file as it left it. A file
// cannot be written without blocking; there the writer may wait, and the host's stop with it,
// for as long as the disk takes, and what waited is written once the disk takes writes again.
//
// A terminal the log goes to that is not the host's controlling terminal (the host run with
// `su -c` or `setsid`) sends the host no SIGHUP when it closes: the writer looks every so often
// whether it hung up, and the host is told, to stop as on SIGHUP.
const fs = require('fs');
const tty = require('tty');
const { Worker, isMainThread, workerData, parentPort } = require('worker_threads');

// `text` with every line of it stamped with `date`: the time it was written (ISO 8601, UTC,
// to the millisecond).
function stamped(text, date = new Date()) {
  const at = `${date.toISOString()} `;
  return at + text.replace(/\n/g, `\n${at}`);
}

// A stream's queue's bytes (a power of two; tests make it small), how long a write the log does
// not take waits before it is tried again, how often a count of failed writes is tried to be
// said while no line comes, how often a terminal that sends the host no SIGHUP is looked at,
// and how long lines still queued are given to be written once the host ends (the stop's whole
// budget, for both streams together).
const QUEUE_BYTES = Number(process.env.TULMO_HOST_LOG_QUEUE_BYTES) || 1 << 20;
const RETRY_MS = 25;
const SAY_LOST_EVERY_MS = 1000;
const WATCH_MS = 250;
const EXIT_MS = 1000;
// How long the end waits past its budget for a writer that has not finished counting (a
// loaded machine runs it late); only a writer that failed takes that long.
const LATE_MS = 5000;
// At most this much is written at once.
const CHUNK_BYTES = 64 * 1024;

// The words the main thread and a stream's writer share.
const HEAD = 0; // how far the main thread has queued (free running, modulo 2^32)
const TAIL = 1; // how far the writer has written
const QUIT = 2; // the host ends
const STATE = 3; // 0 before the writer starts, 1 once it has, 2 if the host wrote instead
const GONE = 4; // the stream's reader went away
const OWED = 5; // a count of lines lost to failed writes is still to be said
const WAKE = 6; // moved on every line queued and at the end, for the writer to wait on
const LOST = 7; // lines the full queue turned away, handed to the writer at the end
const ENDED = 8; // the writer has done all it will
const UNSAID = 9; // lines it could neither write nor count in a line of its own, at the end
const UNSAID_FAILED = 10; // of lines lost to failed writes, likewise
const WHY = 11; // the reason of those failed writes (an index in REASONS)
const HELD = 12; // the writer is in a write to a file
const UNTAKEN_NOW = 13; // lines the stream did not take, not yet said, as the writer goes
const FAILED_NOW = 14; // lines failed writes lost, not yet said, as the writer goes

const STAMP = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z $/;
const counted = (n) => `${n} line${n === 1 ? '' : 's'}`;
const NAMES = { 1: 'standard output', 2: 'standard error' };
const NOTHING = Buffer.alloc(0);

// The lines in `bytes`: each ends with a line feed.
function lineCount(bytes, from = 0) {
  let n = 0;
  for (let i = bytes.indexOf(10, from); i !== -1; i = bytes.indexOf(10, i + 1)) n++;
  return n;
}

// The device of the host's controlling terminal (0 for none), or null if it cannot be told.
function controllingTerminal() {
  try {
    const stat = fs.readFileSync('/proc/self/stat', 'latin1');
    // After the name: state, parent, process group, session, terminal.
    const n = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[4]);
    return Number.isInteger(n) ? n : null;
  } catch {
    return null;
  }
}

// Whether the open file of `fd` is non-blocking already, or null if it cannot be told.
function nonBlocking(fd) {
  try {
    const m = /^flags:\s*([0-7]+)/m.exec(fs.readFileSync(`/proc/self/fdinfo/${fd}`, 'latin1'));
    return m ? (parseInt(m[1], 8) & fs.constants.O_NONBLOCK) !== 0 : null;
  } catch {
    return null;
  }
}

// A shared terminal is made non-blocking and blocking again through a terminal stream of this
// thread's own on its descriptor (kept, so that it is never collected; it never closes a
// standard stream). One lock for all, held only for one write that never waits.
const terminalLock = isMainThread ? new Int32Array(new SharedArrayBuffer(4)) : null;
const terminalHandles = new Map();
function terminalHandle(fd) {
  let handle = terminalHandles.get(fd);
  if (handle === undefined) {
    handle = null;
    try {
      const stream = new tty.WriteStream(fd);
      // libuv writes through the descriptor itself where it cannot open the terminal again.
      if (stream._handle && stream._handle.fd === fd && typeof stream._handle.setBlocking === 'function') handle = stream._handle;
      terminalHandles.set(`${fd} stream`, stream);
    } catch {
      // No terminal stream: the terminal is written as a file is.
    }
    terminalHandles.set(fd, handle);
  }
  return handle;
}
const untaken = () => Object.assign(new Error('the terminal takes nothing now'), { code: 'EAGAIN' });

// One write to a terminal shared with the shell, as far as the terminal takes it now.
function sharedWrite(out, bytes, off) {
  if (Atomics.compareExchange(out.lock, 0, 0, 1) !== 0) throw untaken();
  try {
    const handle = terminalHandle(out.fd);
    // A terminal that hung up is a terminal no more, and fails a write at once.
    if (!handle && !tty.isatty(out.fd)) return fs.writeSync(out.fd, bytes, off);
    if (!handle || handle.setBlocking(false) !== 0) throw untaken();
    try {
      return fs.writeSync(out.fd, bytes, off);
    } finally {
      handle.setBlocking(true);
    }
  } finally {
    Atomics.store(out.lock, 0, 0);
  }
}

// Writes `bytes` from `off` to `out` as far as it takes them; the count written.
function writeTo(out, bytes, off = 0) {
  return out.shared ? sharedWrite(out, bytes, off) : fs.writeSync(out.fd, bytes, off);
}

// Where the writer writes standard output or error (`fd`): a terminal or pipe opened again
// without blocking, through /proc (its own open file, so the shell's is left as it was); a
// terminal this account cannot open again through the shared open file, non-blocking for each
// write; a socket (a service manager's log) made non-blocking as Node's stream for it does; a
// file as it is, with its append mode (so that a log emptied by logrotate's copytruncate goes on
// at its start). `direct`: a write to it never waits, so the host may write a line itself.
// `watch`: a terminal that is not the host's controlling terminal, whose hang-up sends the host
// no SIGHUP.
function openOutput(fd) {
  let stat;
  try {
    stat = fs.fstatSync(fd);
  } catch {
    return { stream: fd, fd, terminal: false, gone: true, direct: false, blocking: false };
  }
  const terminal = tty.isatty(fd);
  const watch = terminal && stat.rdev !== controllingTerminal();
  if (terminal || stat.isFIFO()) {
    const { O_WRONLY, O_NONBLOCK, O_NOCTTY } = fs.constants;
    try {
      return { stream: fd, fd: fs.openSync(`/proc/self/fd/${fd}`, O_WRONLY | O_NONBLOCK | O_NOCTTY), terminal, watch, direct: true, blocking: false };
    } catch {
      // No /proc, another account's terminal, or a pipe whose reader has gone already.
    }
  }
  if (terminal) {
    if (nonBlocking(fd)) return { stream: fd, fd, terminal, watch, direct: true, blocking: false };
    if (isMainThread && terminalHandle(fd)) {
      return { stream: fd, fd, terminal, watch, shared: true, lock: terminalLock, direct: true, blocking: false };
    }
    // Written as a file is: the writer may wait in it.
    return { stream: fd, fd, terminal, watch, direct: false, blocking: true };
  }
  if (stat.isSocket() || stat.isFIFO()) {
    void (fd === 1 ? process.stdout : process.stderr);
    return { stream: fd, fd, terminal, direct: true, blocking: false };
  }
  return { stream: fd, fd, terminal, direct: false, blocking: true };
}

// The main thread's side of one stream: `write(text)` queues a line (or lines); `quit(deadline)`
// tells the writer the host ends.
class StreamLog {
  constructor(fd, size, failed, hungUp) {
    this.fd = fd;
    this.control = new Int32Array(new SharedArrayBuffer(16 * 4));
    // The time the writers give up on writing at the end (milliseconds since 1970), set before
    // QUIT is.
    this.deadline = new Float64Array(new SharedArrayBuffer(8));
    this.ring = new Uint8Array(new SharedArrayBuffer(size));
    this.head = 0;
    this.lost = 0; // lines the full queue turned away, not yet said
    this.retry = null;
    this.out = openOutput(fd);
    if (this.out.gone) Atomics.store(this.control, GONE, 1);
    this.own = null; // this thread's reader of the queue, once it writes the log itself
    const shared = { control: this.control, deadline: this.deadline, ring: this.ring, out: this.out };
    this.worker = new Worker(__filename, { workerData: { logWriter: shared } });
    this.worker.unref();
    this.worker.on('message', (m) => {
      if (m === 'hung up') hungUp(fd);
    });
    // A writer that fails (it never should) leaves the log to this thread, written as far as
    // each write takes it at once until the end, then within the end's budget.
    this.worker.on('error', (e) => {
      this.own = this.own || this.ownReader();
      failed(e);
    });
  }

  ownReader() {
    return queueReader(this.control, this.ring, this.out, () => !Atomics.load(this.control, QUIT) || Date.now() >= this.deadline[0]);
  }

  gone() {
    return Atomics.load(this.control, GONE) === 1;
  }

  // Nothing waits for the writer.
  empty() {
    return Atomics.load(this.control, TAIL) === this.head;
  }

  write(text) {
    if (this.gone()) return;
    const bytes = Buffer.from(`${text}\n`);
    // The count is said once the log has written what waited, before the line that finds it so,
    // with that line's time, so that times never go back; until then lines are counted with it.
    if (this.lost > 0 && !this.sayLost(text.slice(0, 25))) {
      this.lost += lineCount(bytes);
    } else if (4 + bytes.length > this.ring.length) {
      this.tooLong(bytes);
    } else if (!this.writeNow(bytes) && !this.push(bytes)) {
      this.lost += lineCount(bytes);
    }
    if (this.lost > 0) this.sayLostSoon();
    if (this.own) while (this.own.tail !== this.head) this.own.step(this.head);
  }

  // A line to a terminal, pipe or socket is written at once, as it comes, while nothing waits
  // for the writer: it is out before anything the host does next (a player's welcome, say),
  // and the writer's thread is not woken for it. What such a write does not take (the terminal
  // stopped, the pipe full) and a write that fails are left to the writer, in order.
  writeNow(bytes) {
    const done = this.writeSome(bytes);
    if (done === bytes.length) return true;
    return this.push(bytes.subarray(done));
  }

  // What of `bytes` is written at once, where it may be.
  writeSome(bytes) {
    const out = this.out;
    if (!out.direct || this.own || !this.empty() || Atomics.load(this.control, OWED)) return 0;
    try {
      return writeTo(out, bytes);
    } catch {
      // The writer tries it again, and says what became of it.
      return 0;
    }
  }

  // Says the count of lines the full queue turned away, with the time `stamp` (now unless
  // given), once the writer has written all that waited; true once said.
  sayLost(stamp = '') {
    if (!this.empty()) return false;
    if (!STAMP.test(stamp)) stamp = stamped('');
    const line = Buffer.from(`${stamp}log: ${counted(this.lost)} lost while the log took none\n`);
    if (!this.writeNow(line) && !this.push(line)) return false;
    this.lost = 0;
    return true;
  }

  // The count is said as soon as the log has taken what waited, whether or not another line
  // comes.
  sayLostSoon() {
    if (this.retry) return;
    this.retry = setTimeout(() => {
      this.retry = null;
      if (this.lost > 0 && !this.gone() && !this.sayLost()) this.sayLostSoon();
    }, 100);
    this.retry.unref();
  }

  // A line longer than the whole queue could never be queued: what the stream takes of it at
  // once is written, and the rest is lost, said in a line of its own (after a line feed, where
  // the stream took a line in part).
  tooLong(bytes) {
    const done = this.writeSome(bytes);
    if (done === bytes.length) return;
    const lines = lineCount(bytes);
    const whole = lineCount(bytes.subarray(0, done));
    const torn = done > 0 && bytes[done - 1] !== 10;
    const start = whole > 0 ? bytes.lastIndexOf(10, done - 1) + 1 : 0;
    const why = `longer than the log's queue (${this.ring.length} bytes)`;
    let text;
    if (!torn) {
      text = `${counted(lines - whole)} of ${bytes.length - start - 1} bytes lost`;
    } else if (lines - whole === 1) {
      text = `the line above cut short after ${done - start} of its ${bytes.indexOf(10, done) - start} bytes`;
    } else {
      text = `${counted(lines - whole)} of ${bytes.length - start - 1} bytes lost, the first of them (the line above) cut short after ` +
        `${done - start} bytes`;
    }
    const line = Buffer.from(`${torn ? '\n' : ''}${stamped('')}log: ${text}: ${why}\n`);
    if (!this.writeNow(line) && !this.push(line)) this.lost += lines - whole;
  }

  // Puts a record (its length in four bytes, then its bytes) in the queue, if it fits.
  push(bytes) {
    const need = 4 + bytes.length;
    const used = (this.head - Atomics.load(this.control, TAIL)) | 0;
    if (used + need > this.ring.length) return false;
    const len = bytes.length;
    this.put(this.head, Buffer.from([len >>> 24, (len >> 16) & 255, (len >> 8) & 255, len & 255]));
    this.put(this.head + 4, bytes);
    this.head = (this.head + need) | 0;
    Atomics.store(this.control, HEAD, this.head);
    this.wake();
    return true;
  }

  wake() {
    Atomics.add(this.control, WAKE, 1);
    Atomics.notify(this.control, WAKE);
  }

  put(pos, bytes) {
    const at = pos & (this.ring.length - 1);
    const first = Math.min(bytes.length, this.ring.length - at);
    this.ring.set(bytes.subarray(0, first), at);
    if (first < bytes.length) this.ring.set(bytes.subarray(first), 0);
  }

  // The host ends: the count of lines turned away goes to the writer, which writes what waits
  // until `deadline` and counts what it cannot. A writer that has not started yet (a loaded
  // machine can take a second to start a thread) is told not to, and this thread writes
  // instead (`finishOwn`).
  quit(deadline) {
    if (this.retry) clearTimeout(this.retry);
    this.retry = null;
    if (this.lost > 0 && !this.gone()) this.sayLost();
    Atomics.add(this.control, LOST, this.lost);
    this.lost = 0;
    if (!this.own && Atomics.compareExchange(this.control, STATE, 0, 2) === 0) this.own = this.ownReader();
    this.deadline[0] = deadline;
    Atomics.store(this.control, QUIT, 1);
    Atomics.notify(this.control, QUIT);
    this.wake();
  }

  // Where this thread writes the stream: what waits, within the end's budget, and the count.
  finishOwn() {
    if (!this.own) return;
    while (this.own.tail !== this.head) this.own.step(this.head);
    this.own.finish(this.head);
  }

  ended() {
    return Atomics.load(this.control, ENDED) === 1;
  }

  // The lines the stream neither wrote nor said, and those of them failed writes lost: as its
  // writer left them, or, for one that never finished, as far as it had gone.
  unsaid() {
    const c = this.control;
    if (this.ended()) return { none: Atomics.load(c, UNSAID), failed: Atomics.load(c, UNSAID_FAILED), why: Atomics.load(c, WHY) };
    if (this.gone()) return { none: 0, failed: 0, why: 0 };
    let none = Atomics.load(c, UNTAKEN_NOW) + Atomics.load(c, LOST);
    const mask = this.ring.length - 1;
    const byte = (pos) => this.ring[pos & mask];
    for (let pos = Atomics.load(c, TAIL); pos !== this.head;) {
      const len = (byte(pos) << 24 | byte(pos + 1) << 16 | byte(pos + 2) << 8 | byte(pos + 3)) >>> 0;
      for (let i = 0; i < len; i++) if (byte(pos + 4 + i) === 10) none++;
      pos = (pos + 4 + len) | 0;
    }
    return { none, failed: Atomics.load(c, FAILED_NOW), why: Atomics.load(c, WHY) };
  }
}

// The host's log: `write(fd, text)` queues a line for standard output (1) or error (2);
// `close()` gives what is queued a bounded time to be written, then ends the writers.
// `hungUp(fd)` is called when a terminal it writes that sends the host no SIGHUP hangs up.
class LogWriter {
  constructor({ queueBytes = QUEUE_BYTES, fds = [1, 2], hungUp = () => {} } = {}) {
    let size = 4096;
    while (size < queueBytes) size *= 2;
    this.streams = {};
    for (const fd of fds) {
      this.streams[fd] = new StreamLog(fd, size, (e) => {
        this.write(2, stamped(`log: the log's writer failed (${e && e.message}); the host writes its log itself`));
      }, hungUp);
    }
  }

  write(fd, text) {
    this.streams[fd].write(text);
  }

  // The streams have `ms` in all, from now, for what waits (a writer held in a write to a file
  // has it from when the disk takes that write: the host's exit would wait for that write all
  // the same). What a stream could neither write nor say is said on another that took its last
  // lines.
  close(ms = EXIT_MS) {
    const streams = Object.values(this.streams);
    const deadline = Date.now() + ms;
    for (const s of streams) s.quit(deadline);
    for (const s of streams) s.finishOwn();
    let until = deadline + LATE_MS;
    for (;;) {
      const left = streams.filter((s) => !s.ended());
      if (left.length === 0) break;
      const now = Date.now();
      if (left.some((s) => Atomics.load(s.control, HELD))) until = Math.max(until, now + ms + LATE_MS);
      if (now >= until) break;
      Atomics.wait(left[0].control, ENDED, 0, 20);
    }
    for (const s of streams) {
      const { none, failed, why } = s.unsaid();
      if (none === 0 && failed === 0) continue;
      const to = streams.find((o) => o !== s && o.ended() && !o.gone() && !Atomics.load(o.control, UNSAID) &&
        !Atomics.load(o.control, UNSAID_FAILED));
      if (!to) continue;
      const name = NAMES[s.fd] || `file descriptor ${s.fd}`;
      let text = '';
      if (none > 0) text += `${stamped(`log: ${counted(none)} of ${name} lost while it took none`)}\n`;
      if (failed > 0) text += `${stamped(`log: ${counted(failed)} of ${name} lost to failed writes (${reason(REASONS[why])})`)}\n`;
      const bytes = Buffer.from(text);
      for (let off = 0, tries = 0; off < bytes.length && tries < 3; tries++) {
        try {
          off += writeTo(to.out, bytes, off);
        } catch {
          // Nowhere takes it.
        }
      }
    }
  }
}

// Reads a stream's queue from where it stands and writes what it holds, in order: `step(head)`
// writes the records that follow each other, up to CHUNK_BYTES, in one write. A write the log
// does not take now waits a moment and is tried again, until `giveUp()`; `finish(head)` then
// counts what is left, and says it if the stream takes the line. `heldLong()` is called when
// a write to a file returns that took past the point of giving up.
function queueReader(control, ring, output, giveUp, heldLong = () => {}) {
  const mask = ring.length - 1;
  const out = { ...output, lost: 0, error: '', torn: false, untaken: 0 };
  const take = (pos, n) => {
    const at = pos & mask;
    const first = Math.min(n, ring.length - at);
    const bytes = Buffer.allocUnsafe(n);
    bytes.set(ring.subarray(at, at + first), 0);
    if (first < n) bytes.set(ring.subarray(0, n - first), first);
    return bytes;
  };
  const lengthAt = (pos) => take(pos, 4).readUInt32BE(0);
  const pause = (ms) => Atomics.wait(control, QUIT, Atomics.load(control, QUIT), ms);
  // The counts not yet said, where the host can read them if this writer never finishes.
  const publish = () => {
    Atomics.store(control, UNTAKEN_NOW, out.untaken);
    Atomics.store(control, FAILED_NOW, out.lost);
    Atomics.store(control, WHY, Math.max(0, REASONS.indexOf(out.error)));
  };

  // The stream's reader went away. A terminal that sends the host no SIGHUP tells the host.
  function goneAway() {
    out.gone = true;
    Atomics.store(control, GONE, 1);
    if (out.watch && out.terminal && !isMainThread) parentPort.postMessage('hung up');
  }

  // Writes `bytes` whole, or counts the lines it could not write (the one written in part
  // among them): as not taken if the log took none until the end, else as failed. True when
  // all was written.
  function send(bytes, count = true) {
    let off = 0;
    while (off < bytes.length) {
      if (out.gone || Atomics.load(control, GONE)) return false;
      try {
        if (out.blocking) Atomics.store(control, HELD, 1);
        off += writeTo(out, bytes, off);
        out.torn = bytes[off - 1] !== 10;
        if (out.blocking && giveUp()) heldLong();
        continue;
      } catch (e) {
        if (e.code === 'EINTR') continue;
        if (e.code === 'EAGAIN') {
          if (!giveUp()) {
            pause(RETRY_MS);
            continue;
          }
          if (count) out.untaken += lineCount(bytes, off);
          publish();
          return false;
        }
        if (e.code === 'EPIPE' || e.code === 'ECONNRESET' || (e.code === 'EIO' && out.terminal)) {
          goneAway();
        } else {
          out.error = e.code;
        }
        if (count) {
          out.lost += lineCount(bytes, off);
          Atomics.store(control, OWED, out.lost > 0 ? 1 : 0);
        }
        publish();
        return false;
      } finally {
        if (out.blocking) Atomics.store(control, HELD, 0);
      }
    }
    return true;
  }

  // Says how many lines failed writes lost, with the time `stamp`; true once it is said.
  function sayFailed(stamp) {
    if (!STAMP.test(stamp)) stamp = stamped('');
    const line = `${out.torn ? '\n' : ''}${stamp}log: ${counted(out.lost)} lost to failed writes (${reason(out.error)})\n`;
    if (!send(Buffer.from(line), false)) return false;
    out.lost = 0;
    Atomics.store(control, OWED, 0);
    publish();
    return true;
  }

  // Says how many lines the log did not take (a line of its own, written by the host, says
  // those the queue turned away), with the time `stamp`; true once it is said.
  function sayUntaken(n, stamp) {
    if (!STAMP.test(stamp)) stamp = stamped('');
    return send(Buffer.from(`${out.torn ? '\n' : ''}${stamp}log: ${counted(n)} lost while the log took none\n`), false);
  }

  const reader = {
    tail: Atomics.load(control, TAIL),
    step(head) {
      let pos = reader.tail;
      const parts = [];
      let size = 0;
      while (pos !== head && size < CHUNK_BYTES) {
        const len = lengthAt(pos);
        parts.push(take(pos + 4, len));
        size += len;
        pos = (pos + 4 + len) | 0;
      }
      if (!out.gone) {
        const bytes = Buffer.concat(parts);
        const stamp = bytes.subarray(0, 25).toString('latin1');
        // Counts owed come before the first line written again, with that line's time.
        if (out.untaken > 0 && sayUntaken(out.untaken, stamp)) out.untaken = 0;
        if (out.untaken > 0 || (out.lost > 0 && !sayFailed(stamp))) out.lost += lineCount(bytes);
        else send(bytes);
        publish();
      }
      reader.tail = pos;
      Atomics.store(control, TAIL, pos);
    },
    owing: () => out.lost > 0 && !out.gone,
    sayOwed() {
      if (reader.owing()) sayFailed(stamped(''));
    },
    // A terminal's hang-up is seen without a line to write: a write of nothing fails on a
    // terminal that hung up.
    look() {
      if (out.gone) return;
      try {
        writeTo(out, NOTHING);
      } catch (e) {
        if (e.code === 'EIO') goneAway();
      }
    },
    // At the end: what is still queued and what the queue turned away is counted with what
    // writes did not take, and said if the stream takes it; what is not said is left for the
    // host to say elsewhere.
    finish(head) {
      let untaken = out.untaken + Atomics.exchange(control, LOST, 0);
      for (let pos = reader.tail; pos !== head;) {
        const len = lengthAt(pos);
        untaken += lineCount(take(pos + 4, len));
        pos = (pos + 4 + len) | 0;
      }
      reader.tail = head;
      Atomics.store(control, TAIL, head);
      if (out.gone) {
        untaken = 0;
        out.lost = 0;
      }
      if (out.lost > 0) sayFailed(stamped(''));
      if (untaken > 0 && sayUntaken(untaken, stamped(''))) untaken = 0;
      Atomics.store(control, UNSAID, untaken);
      Atomics.store(control, UNSAID_FAILED, out.lost);
      Atomics.store(control, WHY, Math.max(0, REASONS.indexOf(out.error)));
      Atomics.store(control, ENDED, 1);
      Atomics.notify(control, ENDED);
    },
  };
  return reader;
}

// A stream's writer thread, unless the host ended before it started. Once told the host ends,
// it has until the end's deadline for what waits; a write to a file the disk held past it
// gives it EXIT_MS more from when that write returns, once.
function runWriter({ control, deadline, ring, out }) {
  if (Atomics.compareExchange(control, STATE, 0, 1) !== 0) return;
  // Its own stream for a shared terminal, made while the terminal is one.
  if (out.shared) {
    while (Atomics.compareExchange(out.lock, 0, 0, 1) !== 0) Atomics.wait(out.lock, 0, 1, 1);
    terminalHandle(out.fd);
    Atomics.store(out.lock, 0, 0);
  }
  let until = Infinity;
  let extended = false;
  const giveUp = () => {
    if (until === Infinity && Atomics.load(control, QUIT)) until = deadline[0];
    return Date.now() >= until;
  };
  const heldLong = () => {
    if (extended) return;
    extended = true;
    until = Date.now() + EXIT_MS;
  };
  const reader = queueReader(control, ring, out, giveUp, heldLong);
  for (;;) {
    const wake = Atomics.load(control, WAKE);
    const head = Atomics.load(control, HEAD);
    if (head !== reader.tail && !giveUp()) {
      reader.step(head);
      continue;
    }
    if (Atomics.load(control, QUIT)) {
      reader.finish(head);
      return;
    }
    // While it owes a count of lost lines, it tries to say it every so often, so that space
    // freed on a full disk is told without waiting for the next line; a terminal that sends
    // the host no SIGHUP is looked at for its hang-up.
    const owing = reader.owing();
    const every = Math.min(owing ? SAY_LOST_EVERY_MS : Infinity, out.watch && !out.gone ? WATCH_MS : Infinity);
    if (Atomics.wait(control, WAKE, wake, every) === 'timed-out') {
      if (owing) reader.sayOwed();
      if (out.watch) reader.look();
    }
  }
}

// A failed write's reason in words.
const REASONS = ['', 'ENOSPC', 'EFBIG', 'EDQUOT', 'EIO'];
function reason(code) {
  const words = {
    ENOSPC: 'no space left on the disk',
    EFBIG: 'the file is at its size limit',
    EDQUOT: 'the disk quota is used up',
    EIO: 'an input/output error',
  };
  return words[code] || code || 'unknown';
}

if (!isMainThread && workerData && workerData.logWriter) runWriter(workerData.logWriter);

module.exports = { LogWriter, stamped, EXIT_MS };
