'use strict';
// Each line the running host writes, on standard output and error alike, starts with the time
// it was written (ISO 8601, UTC, to the millisecond), so that an operator can tell when
// anything happened and line the log up with another's. What answers the command line itself
// (--help and an option's error) is no log and has none.
const util = require('util');

// `text` with every line of it stamped with `date`.
function stamped(text, date = new Date()) {
  const at = `${date.toISOString()} `;
  return at + text.replace(/\n/g, `\n${at}`);
}

// From here on every console.log and console.error is stamped. Node's console still swallows
// an error of a stream no longer there (the terminal that started the host closed), so the
// host goes on without its log rather than falling over it.
function stampConsole() {
  const log = console.log.bind(console);
  const error = console.error.bind(console);
  console.log = (...args) => log(stamped(util.format(...args)));
  console.error = (...args) => error(stamped(util.format(...args)));
  console.info = console.log;
  console.warn = console.error;
}

module.exports = { stamped, stampConsole };
