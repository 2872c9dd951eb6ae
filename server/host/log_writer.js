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
// for it. A terminal or pipe the host cannot open again as its own (its terminal when it runs
// as another account than the terminal's) is an open file it shares with others, which the
// host never changes: a `cat` of its own copies a pipe the writer writes without blocking to it
// (log_copy.js). A socket (a service manager's log) is the host's alone, and is made
// non-blocking as Node makes it for any program. A file cannot be written without blocking;
// there the writer may wait, and the host's stop with it, for as long as the disk takes, and
// what waited is written once the disk takes writes again.
//
// A terminal the log goes to that is not the host's controlling terminal (the host run with
// `su -c` or `setsid`) sends the host no SIGHUP when it closes: the writer looks every so often
// whether it hung up (a terminal that did refuses the terminal request isatty makes), and the
// host is told, to stop as on SIGHUP.
const fs = require('fs');
const tty = require('tty');
const { Worker, isMainThread, workerData, parentPort } = require('worker_threads');
const { ownPipe, Copier } = require('./log_copy');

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
// At most this much is written at once; to a `cat`'s pipe, whole lines of at most PIPE_BYTES,
// which a pipe takes whole or not at all and hands on whole, so that the host's lines reach
// the terminal whole among other programs' output.
const CHUNK_BYTES = 64 * 1024;
const PIPE_BYTES = 4096;

// The words the main thread and a stream's writer share.
const HEAD = 0; // how far the main thread has queued (free running, modulo 2^32)
const TAIL = 1; // how far the writer has written, or counted what it could not
const QUIT = 2; // the host ends
const STATE = 3; // 0 before the writer starts, 1 once it has, 2 if the host wrote instead
const GONE = 4; // the stream's reader went away
const OWED = 5; // a count of lines lost to failed writes is still to be said
const WAKE = 6; // moved on every line queued and at the end, for the writer to wait on
const LOST = 7; // lines the full queue turned away, handed to the writer at the end
const ENDED = 8; // the stream's log has done all it will
const UNSAID = 9; // lines it could neither write nor count in a line of its own, at the end
const UNSAID_FAILED = 10; // of lines lost to failed writes, likewise
const WHY = 11; // the reason of failed writes (an index in REASONS)
// Who may act on the stream: FREE, the writer while it writes or counts (WRITING), the host
// looking whether the writer's time is up (LOOKING), or the host for good once it was (TAKEN).
// What the writer has done is posted below before it lets go, so that the host can finish
// from there exactly.
const PEN = 12;
const DONE = 13; // bytes of the records from TAIL on the stream already took
const UNTAKEN = 14; // lines the stream did not take, not yet said
const FAILED = 15; // lines failed writes lost, not yet said
const TORN = 16; // the stream's last byte written ends no line
const READY = 17; // the writer's thread runs (its own descriptors all made)
const [FREE, WRITING, TAKEN, LOOKING] = [0, 1, 2, 3];
// Thrown in the writer once the host has taken its stream over.
const OVER = Symbol('the host took the stream over');

const STAMP = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z $/;
const counted = (n) => `${n} line${n === 1 ? '' : 's'}`;
const NAMES = { 1: 'standard output', 2: 'standard error' };
const streamName = (fd) => NAMES[fd] || `file descriptor ${fd}`;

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

// Node's own streams for standard output and error, as Node gives them, before the host has
// its own (stamp.js).
const nodeStreams = isMainThread ? { 1: Object.getOwnPropertyDescriptor(process, 'stdout'), 2: Object.getOwnPropertyDescriptor(process, 'stderr') } : {};
const nodeStream = (fd) => nodeStreams[fd] && nodeStreams[fd].get.call(process);

// Where the writer writes standard output or error (`fd`): a terminal or pipe opened again
// without blocking, through /proc (its own open file, so the one it shares is left as it was);
// a terminal or pipe it cannot open again (another account's), through a pipe of its own to a
// `cat` that writes the shared open file (`copied`: the pipe's ends); a socket (a service
// manager's log, the host's alone) made non-blocking as Node's stream for it does; a file as
// it is, with its append mode (so that a log emptied by logrotate's copytruncate goes on at its
// start). `direct`: a write to it never waits, so the host may write a line itself. `watch`: a
// terminal that is not the host's controlling terminal, whose hang-up sends the host no SIGHUP.
// `gone` with `why`: a stream that cannot be written.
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
      // No /proc, another account's terminal or pipe, or a pipe whose reader has gone already.
    }
  }
  if (stat.isSocket()) {
    nodeStream(fd);
    return { stream: fd, fd, terminal, direct: true, blocking: false };
  }
  if (terminal || stat.isFIFO()) {
    const kind = terminal ? 'terminal' : 'pipe';
    try {
      const pipe = ownPipe();
      return { stream: fd, fd: pipe.write, copied: pipe, kind, terminal, watch, direct: true, blocking: false };
    } catch (e) {
      return { stream: fd, fd, terminal, gone: true, why: `no pipe to its ${kind} could be made (${e.code || e.message})` };
    }
  }
  return { stream: fd, fd, terminal, direct: false, blocking: true };
}

// The main thread's side of one stream: `write(text)` queues a line (or lines); `quit(deadline)`
// tells the writer the host ends.
class StreamLog {
  constructor(fd, size, { failed, hungUp, notWritten }) {
    this.fd = fd;
    this.control = new Int32Array(new SharedArrayBuffer(32 * 4));
    // The time the writers give up on writing at the end (milliseconds since 1970), set before
    // QUIT is, and a writer's own, later, where a write to a file the disk held past it gave
    // the writer more.
    this.deadline = new Float64Array(new SharedArrayBuffer(16));
    this.ring = new Uint8Array(new SharedArrayBuffer(size));
    this.head = 0;
    this.lost = 0; // lines the full queue turned away, not yet said
    this.retry = null;
    this.out = openOutput(fd);
    if (this.out.gone) Atomics.store(this.control, GONE, 1);
    this.own = null; // this thread's reader of the queue, once it writes the log itself
    this.copier = null;
    if (this.out.copied) {
      this.copier = new Copier(this.out, {
        gone: (why) => {
          Atomics.store(this.control, GONE, 1);
          this.wake();
          if (why) notWritten(why);
          else if (this.out.watch) hungUp(fd);
        },
        said: (text) => this.write(stamped(`log: ${text}`)),
      });
    }
    this.hooks = { failed, hungUp };
    this.worker = null;
  }

  // Starts the stream's writer thread.
  start() {
    const { failed, hungUp } = this.hooks;
    const shared = { control: this.control, deadline: this.deadline, ring: this.ring, out: this.out };
    // Its standard streams are its own: Node's would be the host's, made for its stream.
    this.worker = new Worker(__filename, { workerData: { logWriter: shared }, stdout: true, stderr: true });
    this.worker.unref();
    this.worker.on('message', (m) => {
      if (m === 'hung up') hungUp(this.fd);
    });
    // A writer that fails (it never should) leaves the log to this thread, from where the
    // writer got, written as far as each write takes it at once until the end, then within
    // the end's budget.
    this.worker.on('error', (e) => {
      this.own = this.own || this.ownReader();
      failed(e);
    });
  }

  ownReader() {
    return queueReader(this.control, this.ring, this.out, {
      giveUp: () => !Atomics.load(this.control, QUIT) || Date.now() >= this.deadline[0],
      from: true,
    });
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
      return fs.writeSync(out.fd, bytes);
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
    // The bytes lost are those not written, less the last line feed.
    let text;
    if (!torn) {
      text = `${counted(lines - whole)} of ${bytes.length - start - 1} bytes lost`;
    } else if (lines - whole === 1) {
      text = `the line above cut short after ${done - start} of its ${bytes.indexOf(10, done) - start} bytes`;
    } else {
      text = `${counted(lines - whole)} of ${bytes.length - done - 1} bytes lost, the first of them (the line above) cut short after ` +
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
    if (this.copier) this.copier.stop();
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

  // The host ends and the writer has not finished by its time (a loaded machine runs it late,
  // or it is stopped): once it is between writes, this thread takes the stream over for good
  // and finishes it from where the writer got, as the writer would have. It never waits for
  // the writer but in a write (where a file's disk holds it, the writer has its time after).
  takeOver() {
    const c = this.control;
    if (Date.now() < this.deadline[0] || Atomics.compareExchange(c, PEN, FREE, LOOKING) !== FREE) return;
    if (this.ended() || Date.now() < Math.max(this.deadline[0], this.deadline[1])) {
      Atomics.store(c, PEN, FREE);
      Atomics.notify(c, PEN);
      return;
    }
    Atomics.store(c, PEN, TAKEN);
    queueReader(c, this.ring, this.out, { giveUp: () => true, from: true }).finish(this.head);
  }

  // The lines the stream neither wrote nor said, and those of them failed writes lost, once it
  // ended.
  unsaid() {
    const c = this.control;
    return { none: Atomics.load(c, UNSAID), failed: Atomics.load(c, UNSAID_FAILED), why: Atomics.load(c, WHY) };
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
    // A stream that cannot be written is said on the others.
    const notWritten = (fd, why) => {
      for (const o of Object.values(this.streams).filter((x) => x.fd !== fd && !x.gone())) {
        o.write(stamped(`log: ${streamName(fd)} is not written: ${why}`));
      }
    };
    for (const fd of fds) {
      this.streams[fd] = new StreamLog(fd, size, {
        failed: (e) => this.write(2, stamped(`log: the log's writer failed (${e && e.message}); the host writes its log itself`)),
        hungUp,
        notWritten: (why) => notWritten(fd, why),
      });
    }
    for (const s of Object.values(this.streams)) if (s.out.why) notWritten(s.fd, s.out.why);
    // The writers' threads start once every `cat` has: a thread that is starting may hold
    // descriptors of its own for a moment that a `cat` started meanwhile would be given too.
    for (const s of Object.values(this.streams)) s.start();
  }

  write(fd, text) {
    this.streams[fd].write(text);
  }

  // Whether every writer's thread runs, waiting up to `ms` for it: one that is starting still
  // makes descriptors of its own.
  started(ms) {
    const end = Date.now() + ms;
    for (const s of Object.values(this.streams)) {
      while (Atomics.load(s.control, READY) === 0 && Date.now() < end) Atomics.wait(s.control, READY, 0, end - Date.now());
    }
    return Object.values(this.streams).every((s) => Atomics.load(s.control, READY) === 1);
  }

  // The streams have `ms` in all, from now, for what waits (a writer held in a write to a file
  // has it from when the disk takes that write: the host's exit would wait for that write all
  // the same). A writer not done by then is not waited for: the host finishes its stream from
  // where it got. What a stream could neither write nor say is said on another that took its
  // last lines.
  close(ms = EXIT_MS) {
    const streams = Object.values(this.streams);
    const deadline = Date.now() + ms;
    for (const s of streams) s.quit(deadline);
    for (const s of streams) s.finishOwn();
    for (;;) {
      const left = streams.filter((s) => !s.ended());
      if (left.length === 0) break;
      for (const s of left) s.takeOver();
      if (left.every((s) => s.ended())) break;
      Atomics.wait(left[0].control, ENDED, 0, 10);
    }
    for (const s of streams) {
      const { none, failed, why } = s.unsaid();
      if (none === 0 && failed === 0) continue;
      const to = streams.find((o) => o !== s && !o.gone() && !Atomics.load(o.control, UNSAID) && !Atomics.load(o.control, UNSAID_FAILED));
      if (!to) continue;
      let text = '';
      if (none > 0) text += `${stamped(`log: ${counted(none)} of ${streamName(s.fd)} lost while it took none`)}\n`;
      if (failed > 0) text += `${stamped(`log: ${counted(failed)} of ${streamName(s.fd)} lost to failed writes (${reason(REASONS[why])})`)}\n`;
      const bytes = Buffer.from(text);
      for (let off = 0, tries = 0; off < bytes.length && tries < 3; tries++) {
        try {
          off += fs.writeSync(to.out.fd, bytes, off);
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
// a write to a file returns that took past the point of giving up. `writer`: the reader is the
// stream's writer thread, which acts only while it holds the stream's pen, and posts what it has
// done before it lets go. `from`: the reader goes on from what the writer posted.
function queueReader(control, ring, output, { giveUp, heldLong = () => {}, writer = false, from = false }) {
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
  // The reader's place: the first record not yet written or counted, and how many of its bytes
  // (and those of the records after it, written in one write) the stream took.
  const reader = { tail: Atomics.load(control, TAIL), done: 0 };
  if (from) {
    reader.done = Atomics.load(control, DONE);
    out.untaken = Atomics.load(control, UNTAKEN);
    out.lost = Atomics.load(control, FAILED);
    out.error = REASONS[Atomics.load(control, WHY)];
    out.torn = Atomics.load(control, TORN) === 1;
  }
  // What the reader has done, where the host can finish from it.
  const post = () => {
    Atomics.store(control, DONE, reader.done);
    Atomics.store(control, UNTAKEN, out.untaken);
    Atomics.store(control, FAILED, out.lost);
    Atomics.store(control, WHY, Math.max(0, REASONS.indexOf(out.error)));
    Atomics.store(control, TORN, out.torn ? 1 : 0);
    Atomics.store(control, TAIL, reader.tail);
  };
  // The writer's hold on its stream: it waits while the host looks, and ends once the host
  // has taken the stream over.
  let holding = false;
  const hold = () => {
    if (!writer) return;
    for (;;) {
      const was = Atomics.compareExchange(control, PEN, FREE, WRITING);
      if (was === FREE) break;
      if (was === TAKEN) throw OVER;
      Atomics.wait(control, PEN, was, 10);
    }
    holding = true;
  };
  const letGo = () => {
    if (!holding) return;
    post();
    holding = false;
    Atomics.store(control, PEN, FREE);
    Atomics.notify(control, PEN);
  };
  const holdingWhile = (f) => (...args) => {
    hold();
    try {
      return f(...args);
    } finally {
      letGo();
    }
  };
  // Between tries of a write the stream does not take now, the writer lets go.
  const pause = (ms) => {
    letGo();
    Atomics.wait(control, QUIT, Atomics.load(control, QUIT), ms);
    hold();
  };

  // Whether the stream's reader went away, as the writer found or the host did.
  const gone = () => {
    if (Atomics.load(control, GONE)) out.gone = true;
    return out.gone;
  };

  // The stream's reader went away. A terminal that sends the host no SIGHUP tells the host.
  function goneAway() {
    out.gone = true;
    Atomics.store(control, GONE, 1);
    if (out.watch && out.terminal && !isMainThread) parentPort.postMessage('hung up');
  }

  // Writes `bytes` whole, or counts the lines it could not write (the one written in part
  // among them): as not taken if the log took none until the end, else as failed. True when
  // all was written. `count`: the bytes are the queue's, at the reader's place.
  function send(bytes, count = true) {
    let off = 0;
    while (off < bytes.length) {
      if (gone()) return false;
      try {
        off += fs.writeSync(out.fd, bytes, off);
        out.torn = bytes[off - 1] !== 10;
        if (count) reader.done = off;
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
        return false;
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
    return true;
  }

  // Says how many lines the log did not take (a line of its own, written by the host, says
  // those the queue turned away), with the time `stamp`; true once it is said.
  function sayUntaken(n, stamp) {
    if (!STAMP.test(stamp)) stamp = stamped('');
    return send(Buffer.from(`${out.torn ? '\n' : ''}${stamp}log: ${counted(n)} lost while the log took none\n`), false);
  }

  Object.assign(reader, {
    step: holdingWhile((head) => {
      let pos = reader.tail;
      const parts = [];
      let size = 0;
      while (pos !== head && size < CHUNK_BYTES) {
        const len = lengthAt(pos);
        if (out.copied && parts.length > 0 && size + len > PIPE_BYTES) break;
        parts.push(take(pos + 4, len));
        size += len;
        pos = (pos + 4 + len) | 0;
      }
      if (!gone()) {
        const bytes = Buffer.concat(parts);
        const stamp = bytes.subarray(0, 25).toString('latin1');
        // Counts owed come before the first line written again, with that line's time.
        if (out.untaken > 0 && sayUntaken(out.untaken, stamp)) out.untaken = 0;
        if (out.untaken > 0 || (out.lost > 0 && !sayFailed(stamp))) out.lost += lineCount(bytes);
        else send(bytes);
      }
      reader.tail = pos;
      reader.done = 0;
    }),
    owing: () => out.lost > 0 && !gone(),
    sayOwed: holdingWhile(() => {
      if (reader.owing()) sayFailed(stamped(''));
    }),
    // A terminal that hung up refuses the terminal request isatty makes: no write is needed
    // to tell.
    look: holdingWhile(() => {
      if (!gone() && !tty.isatty(out.stream)) goneAway();
    }),
    // At the end: what is still queued and what the queue turned away is counted with what
    // writes did not take, and said if the stream takes it; what is not said is left for the
    // host to say elsewhere.
    finish: holdingWhile((head) => {
      let untaken = out.untaken + Atomics.exchange(control, LOST, 0);
      for (let pos = reader.tail, skip = reader.done; pos !== head;) {
        const len = lengthAt(pos);
        const from = Math.min(skip, len);
        skip -= from;
        untaken += lineCount(take(pos + 4, len), from);
        pos = (pos + 4 + len) | 0;
      }
      reader.tail = head;
      reader.done = 0;
      out.untaken = 0;
      if (gone()) {
        untaken = 0;
        out.lost = 0;
      }
      if (out.lost > 0) sayFailed(stamped(''));
      if (untaken > 0 && sayUntaken(untaken, stamped(''))) untaken = 0;
      Atomics.store(control, UNSAID, untaken);
      Atomics.store(control, UNSAID_FAILED, out.lost);
      Atomics.store(control, ENDED, 1);
      Atomics.notify(control, ENDED);
    }),
  });
  return reader;
}

// A stream's writer thread, unless the host ended before it started. Once told the host ends,
// it has until the end's deadline for what waits; a write to a file the disk held past it
// gives it EXIT_MS more from when that write returns, once. A writer not done by its time is
// taken over by the host, and does nothing more.
function runWriter({ control, deadline, ring, out }) {
  Atomics.store(control, READY, 1);
  Atomics.notify(control, READY);
  if (Atomics.compareExchange(control, STATE, 0, 1) !== 0) return;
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
    deadline[1] = until;
  };
  const reader = queueReader(control, ring, out, { giveUp, heldLong, writer: true });
  try {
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
      const every = Math.min(owing ? SAY_LOST_EVERY_MS : Infinity, out.watch && !Atomics.load(control, GONE) ? WATCH_MS : Infinity);
      if (Atomics.wait(control, WAKE, wake, every) === 'timed-out') {
        if (owing) reader.sayOwed();
        if (out.watch) reader.look();
      }
    }
  } catch (e) {
    if (e !== OVER) throw e;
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
