'use strict';
// Each line the running host writes, on standard output and error alike, starts with the time
// it was written (ISO 8601, UTC, to the millisecond), so that an operator can tell when
// anything happened and line the log up with another's. What answers the command line itself
// (--help and an option's error) is no log and has none.
const fs = require('fs');
const tty = require('tty');
const util = require('util');
const { Writable } = require('stream');
const { LogWriter, stamped } = require('./log_writer');

// Called when a terminal the log goes to hangs up and the host gets no SIGHUP for it (it is not
// the host's controlling terminal); whether that happened before anyone asked.
let hangUp = null;
let hungUp = false;

// The host's standard output and error are open files it shares with whatever started it (a
// shell, its terminal, other programs writing there). Node's own streams for them change those
// files as they are first used (one for a terminal makes it blocking, one for a pipe
// non-blocking), and Node puts back at the exit what they were at the start, whatever another
// program has made of them meanwhile: the host has streams of its own instead, for whatever
// would write to process.stdout or process.stderr (the console, Node's warnings, a worker's
// console). Until the log starts they write plainly, waiting as any program does; then into the
// log.
let toLog = null;
const pause = new Int32Array(new SharedArrayBuffer(4));
function writePlain(fd, text) {
  const bytes = Buffer.from(text);
  for (let off = 0; off < bytes.length;) {
    try {
      off += fs.writeSync(fd, bytes, off);
    } catch (e) {
      // A file another program left non-blocking takes it a moment later.
      if (e.code === 'EAGAIN') Atomics.wait(pause, 0, 0, 10);
      else if (e.code !== 'EINTR') return;
    }
  }
}
let owned = false;
// Which of standard input, output and error were a terminal when the host started.
let terminals = [];
function ownStdio() {
  if (owned) return;
  owned = true;
  terminals = [0, 1, 2].map((fd) => tty.isatty(fd));
  for (const [name, fd] of [['stdout', 1], ['stderr', 2]]) {
    const stream = new Writable({
      write(chunk, encoding, done) {
        const text = typeof chunk === 'string' ? chunk : chunk.toString();
        if (toLog) toLog(fd, text.replace(/\n$/, ''));
        else writePlain(fd, text);
        done();
      },
    });
    stream.fd = fd;
    Object.defineProperty(process, name, { configurable: true, enumerable: true, get: () => stream });
  }
}

// From here on every console.log and console.error is stamped, and written by the log's own
// threads (log_writer.js): a stream whose reader went away (a pipe to tee, head or a logger
// that ended; a terminal that hung up) is written no more, and the host serves on. What is
// still queued as the host ends is given a moment to be written, and what is not is counted.
// Then the terminals among its standard streams are let go of (given /dev/null), so that Node
// puts nothing of them back as it found it at the start.
function stampConsole() {
  ownStdio();
  const writer = new LogWriter({
    hungUp: () => {
      hungUp = true;
      if (hangUp) hangUp();
    },
  });
  toLog = (fd, text) => writer.write(fd, stamped(text));
  console.log = (...args) => writer.write(1, stamped(util.format(...args)));
  console.error = (...args) => writer.write(2, stamped(util.format(...args)));
  console.info = console.log;
  console.warn = console.error;
  process.on('exit', () => {
    writer.close();
    letGoOfTerminals(writer.started(1000));
  });
  // A fault of the host's own code ends it as Node would, with exit code 1, its trace stamped.
  process.on('uncaughtException', (e) => {
    console.error(e instanceof Error && e.stack ? e.stack : `uncaught ${util.inspect(e)}`);
    process.exit(1);
  });
}

// `f` is called when a terminal the log goes to hangs up without a SIGHUP for the host (the host
// run with `su -c` or `setsid` in it), at once if one has.
function onLogTerminalHangUp(f) {
  hangUp = f;
  if (hungUp) f();
}

// Gives the terminals among standard input, output and error /dev/null as the host ends. Node
// would put a terminal back as it found it at the start (its settings, and whether it blocks),
// undoing what another program did to it meanwhile, and end with an abort on one that hung up.
// A number closed is free for a moment: a thread that is starting could take it for a
// descriptor of its own, and Node ends with an abort when it closes that. So a terminal that
// is still one is let go of only once no thread of the host's is starting (`settled`).
function letGoOfTerminals(settled) {
  for (let fd = 0; fd < 3; fd++) {
    if (!terminals[fd] || (!settled && tty.isatty(fd))) continue;
    try {
      fs.closeSync(fd);
    } catch {
      continue;
    }
    try {
      const again = fs.openSync('/dev/null', 'r+');
      if (again !== fd) fs.closeSync(again);
    } catch {
      // No /dev/null: the number stays free.
    }
  }
}

module.exports = { stamped, ownStdio, stampConsole, onLogTerminalHangUp };
