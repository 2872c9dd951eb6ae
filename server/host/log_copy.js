'use strict';
// A terminal or pipe the host cannot open again as its own (its terminal when it runs as
// another account than the terminal's, with `su`, `runuser` or `setpriv`; a pipe another
// account's shell made) is one open file the host shares with its shell and whatever else
// writes there. The host never changes that file: made non-blocking for a moment,
// every other program's writes to it could fail meanwhile, and one that had made it
// non-blocking itself would find it blocking again. Nor does it write it: a write there may
// wait (a terminal stopped with Ctrl-S), and the host's stop would wait for it. The log's
// writer writes a pipe of the host's own without blocking, and a `cat` started for the stream
// copies that pipe to it; only the `cat` waits. It writes nothing anywhere else; it ends once it
// has written what the pipe held and the host has ended, when its terminal hangs up or its
// reader goes away, and it ignores the signals that stop the host's job or service, so that it
// copies the host's last lines. The host keeps the pipe's reading end too, so that a `cat` that
// ends while the stream goes on (killed, or failing on a terminal another program left
// non-blocking) leaves what it had not read to the next.
const fs = require('fs');
const os = require('os');
const path = require('path');
const tty = require('tty');
const { spawn, spawnSync } = require('child_process');

// How long after a `cat` ended while its stream goes on another is started.
const AGAIN_MS = 1000;

// A pipe of the host's own, { read, write }, its writing end non-blocking and its reading end
// blocking (as `cat` reads it). Made as a named pipe in a folder only this account may enter,
// removed once open.
function ownPipe() {
  const { O_RDONLY, O_WRONLY, O_RDWR, O_NONBLOCK } = fs.constants;
  let failure = null;
  for (const dir of new Set([os.tmpdir(), '/dev/shm', '/tmp'])) {
    let folder = null;
    try {
      folder = fs.mkdtempSync(path.join(dir, 'tulmo-host-log-'));
      const name = path.join(folder, 'pipe');
      const made = spawnSync('mkfifo', ['-m', '600', name], { stdio: 'ignore' });
      if (made.status !== 0) throw Object.assign(new Error(`mkfifo ${made.error ? made.error.message : 'failed'}`), { code: 'ENOFIFO' });
      // Opened for both first, so that neither end's opening waits for the other.
      const both = fs.openSync(name, O_RDWR);
      try {
        const read = fs.openSync(name, O_RDONLY);
        return { read, write: fs.openSync(name, O_WRONLY | O_NONBLOCK) };
      } finally {
        fs.closeSync(both);
      }
    } catch (e) {
      failure = e;
    } finally {
      if (folder) fs.rmSync(folder, { recursive: true, force: true });
    }
  }
  throw failure;
}

// The `cat` of one stream: `out` is the stream's output (openOutput's: `stream`, its `kind`,
// `terminal`, and `copied`, the pipe). `gone(why)` is called once the stream's reader went away
// (`why` null) or no `cat` can copy it (`why` says so); `said(text)` with a line for the stream's
// log when a `cat` ended while the stream goes on.
// `stop()`: the host ends, and no other is started.
class Copier {
  constructor(out, { gone, said }) {
    this.out = out;
    this.gone = gone;
    this.said = said;
    this.stopped = false;
    this.again = null;
    this.start();
  }

  start() {
    this.again = null;
    if (this.stopped) return;
    // The stream goes to `cat` as descriptor 3, for the shell to make its output: Node makes a
    // child's standard streams blocking, which would change the open file.
    const child = spawn('/bin/sh', ['-c', 'trap "" HUP INT QUIT TERM; exec cat >&3 3>&-'], {
      stdio: [this.out.copied.read, 'ignore', 'ignore', this.out.stream],
      env: { PATH: `/usr/bin:/bin:${process.env.PATH || ''}` },
    });
    child.unref();
    let ended = false;
    const end = (code, signal, error) => {
      if (ended) return;
      ended = true;
      this.ended(code, signal, error);
    };
    child.on('error', (e) => end(null, null, e));
    child.on('exit', (code, signal) => end(code, signal, null));
  }

  ended(code, signal, error) {
    if (this.stopped) return;
    const { terminal, stream, kind } = this.out;
    if (error || code === 126 || code === 127) {
      this.stopped = true;
      this.gone(`no cat can copy it to its ${kind} (${error ? error.message : `exit code ${code}`})`);
      return;
    }
    if (terminal ? !tty.isatty(stream) : signal === 'SIGPIPE') {
      this.stopped = true;
      this.gone(null);
      return;
    }
    const how = terminal && nonBlocking(stream) ? `its ${kind}, left non-blocking by another program, took nothing`
      : signal ? `killed by ${signal}` : `exit code ${code}`;
    this.said(`the cat that copies this log to its ${kind} ended (${how}): lines it held are lost`);
    this.again = setTimeout(() => this.start(), AGAIN_MS);
    this.again.unref();
  }

  stop() {
    this.stopped = true;
    if (this.again) clearTimeout(this.again);
  }
}

// Whether the open file of `fd` is non-blocking, read from /proc (never changed).
function nonBlocking(fd) {
  try {
    const m = /^flags:\s*([0-7]+)/m.exec(fs.readFileSync(`/proc/self/fdinfo/${fd}`, 'latin1'));
    return m !== null && (parseInt(m[1], 8) & fs.constants.O_NONBLOCK) !== 0;
  } catch {
    return false;
  }
}

module.exports = { ownPipe, Copier };
