'use strict';
// Each line the running host writes, on standard output and error alike, starts with the time
// it was written (ISO 8601, UTC, to the millisecond), so that an operator can tell when
// anything happened and line the log up with another's. What answers the command line itself
// (--help and an option's error) is no log and has none.
const fs = require('fs');
const tty = require('tty');
const util = require('util');
const { LogWriter, stamped } = require('./log_writer');

// Which of standard input, output and error were a terminal when the host started.
const terminals = [0, 1, 2].map((fd) => tty.isatty(fd));

// Called when a terminal the log goes to hangs up and the host gets no SIGHUP for it (it is not
// the host's controlling terminal); whether that happened before anyone asked.
let hangUp = null;
let hungUp = false;

// From here on every console.log and console.error is stamped, and written by the log's own
// threads (log_writer.js): a stream whose reader went away (a pipe to tee, head or a logger
// that ended; a terminal that hung up) is written no more, and the host serves on. What is
// still queued as the host ends is given a moment to be written, and what is not is counted.
function stampConsole() {
  const writer = new LogWriter({
    hungUp: () => {
      hungUp = true;
      if (hangUp) hangUp();
    },
  });
  console.log = (...args) => writer.write(1, stamped(util.format(...args)));
  console.error = (...args) => writer.write(2, stamped(util.format(...args)));
  console.info = console.log;
  console.warn = console.error;
  process.on('exit', () => writer.close());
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

// Lets go of a terminal that hung up (the one that started the host closed), as the host
// ends: Node would fail putting it back as it found it, and end with an abort instead. Its
// number is given /dev/null, so that a late write of the log's goes nowhere rather than to
// whatever would be opened next.
function letGoOfHungUpTerminals() {
  for (let fd = 0; fd < 3; fd++) {
    if (!terminals[fd] || tty.isatty(fd)) continue;
    fs.closeSync(fd);
    try {
      const again = fs.openSync('/dev/null', 'r+');
      if (again !== fd) fs.closeSync(again);
    } catch {
      // No /dev/null: the number stays free.
    }
  }
}

module.exports = { stamped, stampConsole, onLogTerminalHangUp, letGoOfHungUpTerminals };
