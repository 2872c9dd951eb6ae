'use strict';
// Each line the running host writes, on standard output and error alike, starts with the time
// it was written (ISO 8601, UTC, to the millisecond), so that an operator can tell when
// anything happened and line the log up with another's. What answers the command line itself
// (--help and an option's error) is no log and has none.
const fs = require('fs');
const tty = require('tty');
const util = require('util');

// Which of standard input, output and error were a terminal when the host started.
const terminals = [0, 1, 2].map((fd) => tty.isatty(fd));

// `text` with every line of it stamped with `date`.
function stamped(text, date = new Date()) {
  const at = `${date.toISOString()} `;
  return at + text.replace(/\n/g, `\n${at}`);
}

// Standard output (fd 1) and error (2) whose reader has gone: a pipe whose reader ended (tee,
// head, a logger that stopped) fails the next write, which Node reports as an error of the
// stream; the stream is then written no more, and the host serves on.
const gone = [false, false, false];

// Writes to standard output (fd 1) or error (2) with `write`, while there is somewhere to
// write: a stream whose reader went away is written no more, nor a terminal that hung up (the
// one that started the host closed), as Node falls over a second write to one.
function whileThere(fd, write) {
  const stream = fd === 1 ? process.stdout : process.stderr;
  stream.on('error', () => {
    gone[fd] = true;
  });
  return (text) => {
    if (gone[fd] || stream.destroyed || (terminals[fd] && !tty.isatty(fd))) return;
    write(text);
  };
}

// From here on every console.log and console.error is stamped.
function stampConsole() {
  const log = whileThere(1, console.log.bind(console));
  const error = whileThere(2, console.error.bind(console));
  console.log = (...args) => log(stamped(util.format(...args)));
  console.error = (...args) => error(stamped(util.format(...args)));
  console.info = console.log;
  console.warn = console.error;
  // A fault of the host's own code ends it as Node would, with exit code 1, its trace stamped.
  process.on('uncaughtException', (e) => {
    console.error(e instanceof Error && e.stack ? e.stack : `uncaught ${util.inspect(e)}`);
    process.exit(1);
  });
}

// Lets go of a terminal that hung up (the one that started the host closed), as the host
// ends: Node would fail putting it back as it found it, and end with an abort instead.
function letGoOfHungUpTerminals() {
  for (let fd = 0; fd < 3; fd++) if (terminals[fd] && !tty.isatty(fd)) fs.closeSync(fd);
}

module.exports = { stamped, stampConsole, letGoOfHungUpTerminals };
