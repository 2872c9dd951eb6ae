'use strict';
// The host's log never holds the host up, and a write that fails is not the end of it: a
// terminal stopped with Ctrl-S or a pipe nobody reads costs lines (counted, and said when the
// log takes lines again), never a player; a full disk or a file at its size limit loses the
// lines written meanwhile, said once a write works again.
const { describe, it } = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, spawnSync } = require('child_process');
const { connect, joinRoom, snapshotsAfter, sleep, after, hostDir, wasmPath, STAMP, unstamped, readWaiting } = require('./host_helpers');

// The log's queue is made small, so that a few dozen lines fill it, and its second short,
// so that the tests' bursts of refusals (30 at a time, each from its own address, a log second
// apart) are all shown.
const QUEUE_BYTES = 4096;
const LOG_SECOND_MS = 50;
const BATCH = 30;
const hostArgs = ['--port', '0', '--wasm', wasmPath, '--upgrade-timeout', '60', '--hello-timeout', '60', '--call-limit', '60',
  '--idle-timeout', '600'];
const hostEnv = { ...process.env, TULMO_HOST_LOG_QUEUE_BYTES: String(QUEUE_BYTES), TULMO_HOST_LOG_SECOND_MS: String(LOG_SECOND_MS) };

function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tulmo-log-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Waits for `ready()`, checking every 20 ms; the bound only ends a hang.
async function until(ready, what, ms = 60000, shown = () => '') {
  const end = Date.now() + ms;
  while (!ready()) {
    if (Date.now() > end) throw new Error(`no ${what} within ${ms / 1000} s\n${shown().slice(-6000)}`);
    await sleep(20);
  }
}

// Lines the host logs on demand: each a request for a path that is no room address, refused
// with 404 and logged with its number. `marks.sent` counts them.
const MARK = /^refused 127\.0\.0\.\d+ \/m\/(\d{5})-x{60}: 404 not a room address: rooms are at \/net\/<room>$/;
function marker(url) {
  const marks = { sent: 0 };
  marks.send = async (count) => {
    while (count > 0) {
      const n = Math.min(count, BATCH);
      const answers = [];
      for (let i = 0; i < n; i++) {
        const id = marks.sent++;
        const ws = connect(`${url}/m/${String(id).padStart(5, '0')}-${'x'.repeat(60)}`, { localAddress: `127.0.0.${100 + (id % 60)}` });
        answers.push(ws.opened.then(() => 'opened', (e) => e.status));
      }
      let timer;
      const held = new Promise((resolve) => (timer = setTimeout(() => resolve('none within 30 s: the host is held up'), 30000)));
      const got = await Promise.race([Promise.all(answers), held]);
      clearTimeout(timer);
      assert.deepStrictEqual(got, answers.map(() => 404), 'the answers to the requests');
      count -= n;
      // The next burst falls into the log's next second.
      await sleep(LOG_SECOND_MS + 10);
    }
  };
  return marks;
}

// What the log says: the numbers of the marker lines in it, in order, and the counts of lines
// lost it gives. Every line starts with its time, and times never go back.
function readLog(text, what) {
  const lines = text.replace(/\r/g, '').split('\n').filter((l) => l !== '');
  let last = '';
  const marks = [];
  const lost = { queue: 0, failed: 0, reasons: new Set(), at: [] };
  for (const line of lines) {
    if (!STAMP.test(line)) {
      // A terminal echoes the ^C that ends its host; a line cut off by a full disk ends where
      // the disk was full.
      if (/^\^C/.test(line) || /^[\dT:.Z -]{1,24}$/.test(line)) continue;
      assert.fail(`${what}: a line without its time: ${JSON.stringify(line)}\n${text}`);
    }
    const at = line.slice(0, 24);
    assert.ok(at >= last, `${what}: ${line} after ${last}`);
    last = at;
    const plain = unstamped(line);
    assert.doesNotMatch(plain, /not shown\)$/, `${what}: a burst of the test's lines was held back`);
    const m = MARK.exec(plain);
    if (m) marks.push(Number(m[1]));
    const q = /^log: (\d+) lines? lost while the log took none$/.exec(plain);
    if (q) {
      lost.queue += Number(q[1]);
      lost.at.push(at);
    }
    const f = /^log: (\d+) lines? lost to failed writes \((.*)\)$/.exec(plain);
    if (f) {
      lost.failed += Number(f[1]);
      lost.reasons.add(f[2]);
    }
  }
  for (let i = 1; i < marks.length; i++) assert.ok(marks[i] > marks[i - 1], `${what}: the lines out of order\n${text}`);
  return { marks, lost };
}

// The numbers of the marker lines in a terminal's text that other programs write too.
const marksIn = (text) => [...unstamped(text.replace(/\r/g, '')).matchAll(new RegExp(MARK.source, 'gm'))].map((m) => Number(m[1]));

// The host's process under `script` (the terminal's), from /proc.
function childOf(pid) {
  try {
    return Number(fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/)[0]) || null;
  } catch {
    return null;
  }
}

// The processes under `pid`, itself first, from /proc.
function processTree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${all[i]}/task`);
    } catch {
      continue;
    }
    for (const t of tasks) {
      try {
        all.push(...fs.readFileSync(`/proc/${all[i]}/task/${t}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number));
      } catch {
        // It ended.
      }
    }
  }
  return all;
}

// The host among the processes under `pid`, or null.
function hostUnder(pid) {
  return processTree(pid).find((p) => {
    try {
      return fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').split('\0').includes(hostDir);
    } catch {
      return false;
    }
  }) ?? null;
}

// What a process has open: for each of its standard streams where it goes, and whether it has
// anything else open that the test's own process has not (inherited from outside).
function openFiles(pid) {
  const files = {};
  for (const fd of fs.readdirSync(`/proc/${pid}/fd`)) {
    try {
      files[fd] = fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {
      // Closed meanwhile.
    }
  }
  return files;
}
// What a process beside the host does: its name, what its standard streams are, and what else
// it could write that the test's own process has not open (inherited from outside): a `cat` the
// host started for its terminal reads a pipe the host holds and writes the host's terminal alone.
function copying(pid, host) {
  const files = openFiles(pid);
  const ours = openFiles(process.pid);
  const hosts = Object.values(openFiles(host));
  const writable = (fd) => (parseInt(/^flags:\s*([0-7]+)/m.exec(fs.readFileSync(`/proc/${pid}/fdinfo/${fd}`, 'utf8'))[1], 8) & 3) !== 0;
  return {
    name: fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(),
    reads: fs.statSync(`/proc/${pid}/fd/0`).isFIFO() && hosts.includes(files[0]) ? "a pipe of the host's" : files[0],
    writes: files[1] === openFiles(host)[1] ? "the host's terminal" : files[1],
    errors: files[2],
    others: Object.keys(files).filter((fd) => fd > 2 && ours[fd] !== files[fd] && writable(fd)).map((fd) => files[fd]),
  };
}
const COPYING = { name: 'cat', reads: "a pipe of the host's", writes: "the host's terminal", errors: '/dev/null', others: [] };

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};
const killIfAlive = (pid) => {
  try {
    process.kill(pid, 'SIGKILL');
  } catch {
    // It has ended.
  }
};
const quoted = (args) => args.map((a) => `'${a.replace(/'/g, "'\\''")}'`).join(' ');

// Why the host cannot be run here as another account (nobody, as `sudo -u`, `su` or `runuser`
// would run it) in a terminal, or null if it can.
// Why a test in a terminal of script(1), the host perhaps another account, cannot run here, or null.
function terminalMissing(otherAccount) {
  if (spawnSync('script', ['--version']).status !== 0) return 'no script(1) to make a terminal';
  return otherAccount ? otherAccountMissing() : null;
}

function otherAccountMissing() {
  if (typeof process.getuid !== 'function' || process.getuid() !== 0) return 'not root: the host cannot be run as another account';
  const check = `const fs = require('fs'); for (const f of ${JSON.stringify([hostDir, wasmPath])}) fs.accessSync(f, fs.constants.R_OK)`;
  const r = spawnSync('setpriv', [...NOBODY, process.execPath, '-e', check], { encoding: 'utf8' });
  if (r.error) return `no setpriv(1) to run the host as another account (${r.error.message})`;
  if (r.status !== 0) return `the account nobody cannot read the host's files: ${r.stderr.trim().split('\n').pop()}`;
  return null;
}
const NOBODY = ['--reuid=65534', '--regid=65534', '--clear-groups'];

// terminal_user.py's answer to `state`: whether the open file is non-blocking and the terminal
// echoes.
function terminalState(answer) {
  const m = /^state ([0-7]+) (echo|noecho)$/.exec(answer);
  return m && { nonBlocking: (parseInt(m[1], 8) & fs.constants.O_NONBLOCK) !== 0, echo: m[2] === 'echo' };
}

function pythonMissing() {
  return spawnSync('python3', ['--version']).status !== 0 ? 'no python3 for another program in the terminal' : null;
}

// Another program in the host's terminal (terminal_user.py), run by `command` in the terminal's
// shell: `ask(what)` tells it what to do and resolves with its answer.
function terminalUser(dir) {
  const commands = path.join(dir, 'commands');
  const answers = path.join(dir, 'answers');
  spawnSync('mkfifo', [commands]);
  fs.writeFileSync(answers, '');
  const python = ['python3', path.join(__dirname, 'terminal_user.py')];
  const said = () => fs.readFileSync(answers, 'utf8').split('\n').filter((l) => l !== '');
  let fd = null;
  let asked = 0;
  return {
    python,
    command: quoted([...python, commands, answers]),
    async ask(what) {
      // Open for reading too, so that the opening does not wait for the program's.
      if (fd === null) fd = fs.openSync(commands, fs.constants.O_RDWR);
      fs.writeSync(fd, `${what}\n`);
      asked++;
      await until(() => said().length >= asked, `the program's answer to ${what}`, 120000);
      return said()[asked - 1];
    },
    close() {
      if (fd !== null) fs.closeSync(fd);
      fd = null;
    },
  };
}

describe('the host\'s log', { concurrency: true }, () => {
  // The host in a terminal (a pseudo-terminal of util-linux's `script`) stopped with Ctrl-S
  // and started again with Ctrl-Q, and the host writing to a pipe its reader stops reading.
  // Without a log that never waits, the host stopped in the terminal's write and its player
  // got nothing; the pipe took every line into the host's memory, for as long as it lasted.
  // The host run as another account than the terminal's cannot open the terminal again: a `cat`
  // of its own, and nothing else, writes the terminal for each of its streams, from a pipe of
  // the host's, and ends once it has written what it held after the host has ended; without it
  // the log's thread wrote the terminal blocking and the host's stop waited in its exit until
  // Ctrl-Q. Any row: the count of lines lost comes once the log takes lines again, never while
  // it is stopped.
  const cases = [
    // [what, lines sent while it takes none, the host another account, some are lost, `cat`s beside the host]
    ['a terminal stopped with Ctrl-S', 150, false, true, 0],
    ['a terminal stopped with Ctrl-S, the host another account', 600, true, true, 2],
    ['a pipe nobody reads', 600, false, true, 0],
  ];
  for (const [what, lines, otherAccount, loses, copies] of cases) {
    it(`${what} costs lines, counted and said when it takes them again, never a player`, async (t) => {
      const terminal = what.startsWith('a terminal');
      if (terminal && spawnSync('script', ['--version']).status !== 0) {
        t.skip('no script(1) to make a terminal');
        return;
      }
      const missing = otherAccount ? otherAccountMissing() : null;
      if (missing) {
        t.skip(missing);
        return;
      }
      const dir = tempDir();
      let child;
      let host = null;
      let text = '';
      let stop;
      let resume;
      let reading = null;
      let errors = '';
      if (terminal) {
        // After the host, the shell waits for a line, so that the terminal stays until the test
        // has read all of it.
        const command = `${quoted([...(otherAccount ? ['setpriv', ...NOBODY] : []), process.execPath, hostDir, ...hostArgs])}; read line`;
        child = spawn('script', ['-qfec', command, '/dev/null'], { stdio: ['pipe', 'pipe', 'pipe'], env: hostEnv });
        child.stdout.on('data', (d) => (text += d));
        stop = () => child.stdin.write('\x13');
        resume = () => child.stdin.write('\x11');
      } else {
        // A pipe as a shell makes it (`| tee`), read as a slow reader would: not at all for a while.
        const fifo = path.join(dir, 'log');
        spawnSync('mkfifo', [fifo]);
        const readEnd = fs.openSync(fifo, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
        const writeEnd = fs.openSync(fifo, 'w');
        child = spawn(process.execPath, [hostDir, ...hostArgs], { stdio: ['ignore', writeEnd, 'pipe'], env: hostEnv });
        fs.closeSync(writeEnd);
        child.stderr.on('data', (d) => (errors += d));
        const read = () => {
          text += readWaiting(readEnd);
        };
        stop = () => {
          read();
          clearInterval(reading);
          reading = null;
        };
        resume = () => {
          reading = setInterval(read, 10);
        };
        resume();
      }
      const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
      const people = [];
      try {
        await until(() => /listening on ws:\/\//.test(text) || child.exitCode !== null, 'listening line');
        const url = /listening on (ws:\/\/127\.0\.0\.1:\d+)/.exec(text)[1];
        host = terminal ? hostUnder(child.pid) : child.pid;
        const marks = marker(url);
        const player = await joinRoom(`${url}/net/steady?bots=1`, 'steady');
        people.push(player);
        await until(() => /"steady" from 127\.0\.0\.1 joined/.test(text), 'join line');

        // The log takes nothing: the host answers every request, and its player plays on.
        stop();
        const stoppedAt = new Date().toISOString();
        const from = player.received.length;
        await marks.send(lines);
        await snapshotsAfter(player, from, 30);
        assert.strictEqual(child.exitCode, null, 'the host ended');
        // Nothing runs beside the host to write its log but its `cat`s, and the open file it
        // shares with the shell is blocking, as the shell left it.
        const cats = processTree(host).slice(1);
        assert.strictEqual(cats.length, copies, `${what}: processes beside the host`);
        for (const cat of cats) assert.deepStrictEqual(copying(cat, host), COPYING, `${what}: what ${cat} beside the host does`);
        if (terminal) {
          const flags = /^flags:\s*([0-7]+)$/m.exec(fs.readFileSync(`/proc/${host}/fdinfo/1`, 'utf8'))[1];
          assert.strictEqual(parseInt(flags, 8) & fs.constants.O_NONBLOCK, 0, `${what}: the shared open file non-blocking (${flags})`);
        }
        const resumedAt = new Date().toISOString();

        // Once the log takes lines again, it says how many it lost, and goes on: every line is
        // written or counted, and a line logged once what waited is written is written. (A
        // machine that runs the log's thread late loses lines from the small queue even before
        // the log is stopped, and a line logged while what waited is still being written may be
        // lost too: counted all the same.)
        resume();
        const accounted = () => {
          const log = readLog(text, what);
          return log.marks.length + log.lost.queue;
        };
        const shown = () => `${text}${errors}(${marks.sent} sent)`;
        for (let tries = 0; ; tries++) {
          await until(() => accounted() === marks.sent, 'count of every line lost', 60000, shown);
          if (tries > 0 && readLog(text, what).marks.includes(marks.sent - 1)) break;
          assert.ok(tries < 10, `${what}: no line written once the log took lines again\n${shown()}`);
          await marks.send(1);
        }
        const log = readLog(text, what);
        if (loses) assert.ok(log.lost.queue > 0, `${what}: no line lost\n${text}`);
        assert.strictEqual(log.lost.failed, 0, text);
        const early = log.lost.at.filter((at) => at >= stoppedAt && at < resumedAt);
        assert.deepStrictEqual(early, [], `${what}: a count said while the log took none (${stoppedAt} to ${resumedAt})\n${text}`);

        // A host whose log takes nothing still ends when told to, within its bounds; its `cat`s
        // end once the terminal has taken what they held.
        stop();
        process.kill(host, 'SIGTERM');
        assert.strictEqual(await player.closedWith, '1001 the host is shutting down');
        if (terminal) {
          await until(() => !alive(host), 'end of the host', 30000);
          resume();
          await until(() => !cats.some(alive), `end of the cats ${cats.join(', ')}`, 30000);
          child.stdin.write('\n');
        }
        assert.strictEqual(await Promise.race([ended, after(30000, 'still running after 30 s')]), 0);
      } finally {
        for (const ws of people) ws.terminate();
        if (reading) clearInterval(reading);
        if (host) killIfAlive(host);
        child.kill('SIGKILL');
      }
    });
  }

  // Other programs writing the terminal the host logs to, beside it in its shell (one of the
  // terminal's account, terminal_user.py): the open file they share with the host is never
  // changed by it, not for a moment while it writes, nor put back as it found it when it ends
  // (blocking or not, and the terminal's settings), a program that writes the terminal as a
  // blocking file, as `cat` does, loses nothing, and the host's lines come out whole among the
  // program's. Rows: the host the terminal's account, and another, which cannot open the
  // terminal again. Without it the host another account made the file non-blocking for each of
  // its writes: the program's writes failed with "Resource temporarily unavailable", and one
  // that had made the file non-blocking found it blocking after the host's next line; and any
  // host, as it ended, had Node put back the file's blocking and the terminal's echo as they were
  // when it started. A `cat` given more than a pipe hands on whole wrote lines of the host's in
  // pieces, the program's between them.
  for (const otherAccount of [false, true]) {
    const as = otherAccount ? ', the host another account' : '';
    it(`other programs writing its terminal are left alone${as}`, async (t) => {
      const missing = terminalMissing(otherAccount) || pythonMissing();
      if (missing) {
        t.skip(missing);
        return;
      }
      const user = terminalUser(tempDir());
      const command = `${quoted([...(otherAccount ? ['setpriv', ...NOBODY] : []), process.execPath, hostDir, ...hostArgs])} & ` +
        `echo "host $!"; ${user.command}; read line`;
      // The log's queue as it comes, so that what waited goes out in large writes.
      const env = { ...hostEnv };
      delete env.TULMO_HOST_LOG_QUEUE_BYTES;
      const shell = spawn('script', ['-qfec', command, '/dev/null'], { stdio: ['pipe', 'pipe', 'pipe'], env });
      // The shell's last `read` fails at once on a terminal left non-blocking, and the terminal
      // may be gone by the time the test ends it.
      shell.stdin.on('error', () => {});
      let text = '';
      shell.stdout.on('data', (d) => (text += d));
      let host = null;
      try {
        await until(() => /listening on ws:\/\//.test(text) || shell.exitCode !== null, 'listening line', 60000, () => text);
        host = Number(/^host (\d+)/m.exec(text)[1]);
        const marks = marker(/listening on (ws:\/\/127\.0\.0\.1:\d+)/.exec(text)[1]);

        // 600 lines of the host's wait in a terminal stopped with Ctrl-S, and the program's 2 MB
        // with them; Ctrl-Q, and they all go out together. The open file is looked at all the
        // while.
        assert.strictEqual(await user.ask('watch'), 'watching');
        shell.stdin.write('\x13');
        await marks.send(1500);
        const wrote = user.ask('write 20000');
        await sleep(500);
        shell.stdin.write('\x11');
        await marks.send(300);
        assert.strictEqual(await wrote, 'wrote 20000 failed 0 {}');
        const looks = /^looks (\d+) non-blocking (\d+)$/.exec(await user.ask('unwatch'));
        assert.ok(looks && looks[1] > 0 && looks[2] === '0', `the open file found non-blocking: ${looks}`);
        const userLines = () => [...text.matchAll(/user line (\d{6}) x{83}\r?\n/g)].map((m) => Number(m[1]));
        await until(() => userLines().length >= 20000, "the program's lines", 60000, () => `${userLines().length} lines`);
        assert.deepStrictEqual(userLines(), Array.from({ length: 20000 }, (_, i) => i), "the program's lines as written");
        // Each of the host's lines and the program's is whole: none came out in pieces among the other's.
        // (A host of the terminal's own writes it without blocking, and a write the terminal takes
        // in part ends where it does.)
        const torn = text.replace(/\r/g, '').split('\n').filter((l) => (/user line/.test(l) && !/^user line \d{6} x{83}$/.test(l)) ||
          (/\/m\/\d/.test(l) && !(STAMP.test(l) && MARK.test(unstamped(l)))));
        if (otherAccount) assert.deepStrictEqual(torn.slice(0, 3), [], 'lines in pieces');

        // The program makes the file non-blocking: so it stays once the host has written lines.
        assert.strictEqual(await user.ask('nonblock'), 'nonblock');
        const from = marks.sent;
        for (let tries = 0; !marksIn(text).some((m) => m >= from); tries++) {
          assert.ok(tries < 120, `no line of the host's written\n${text.slice(-3000)}`);
          await marks.send(1);
          await sleep(500);
        }
        assert.deepStrictEqual(terminalState(await user.ask('state')), { nonBlocking: true, echo: true });

        // Its echo turned off, the host ends: the file and the terminal stay as the program made them.
        assert.strictEqual(await user.ask('noecho'), 'noecho');
        process.kill(host, 'SIGTERM');
        await until(() => !alive(host), 'end of the host', 30000);
        assert.deepStrictEqual(terminalState(await user.ask('state')), { nonBlocking: true, echo: false }, 'after the host');
        assert.strictEqual(await user.ask('quit'), 'quit');
        shell.stdin.write('\n');
      } finally {
        user.close();
        if (host) killIfAlive(host);
        shell.kill('SIGKILL');
      }
    });
  }

  // A terminal another program left non-blocking, before the host starts or while it runs, then
  // stopped with Ctrl-S, the host another account (which cannot open the terminal again): the
  // host answers every request, plays on and stops when told, and its log goes on once Ctrl-Q
  // starts the terminal again, saying that lines its `cat` held were lost (a `cat` fails on a
  // non-blocking terminal that takes nothing; the host says so once it sees it end, which may
  // come after lines written meanwhile); the one left non-blocking before it starts is then made
  // blocking again and stopped once more. Without it the host took a terminal non-blocking at its
  // start for one it could write itself, its start made it blocking, and the main thread waited
  // in its write until Ctrl-Q; a host that wrote it itself only while it stayed non-blocking
  // waited there once another program made it blocking.
  for (const [when, atStart] of [['before it starts', true], ['while it runs', false]]) {
    it(`a terminal made non-blocking ${when} and stopped with Ctrl-S never holds up the host another account`, async (t) => {
      const missing = terminalMissing(true) || pythonMissing();
      if (missing) {
        t.skip(missing);
        return;
      }
      const user = terminalUser(tempDir());
      const command = `${quoted([...(atStart ? [...user.python, '--nonblock'] : []), 'setpriv', ...NOBODY, process.execPath, hostDir, ...hostArgs])} & ` +
        `echo "host $!"; ${user.command}; read line`;
      const shell = spawn('script', ['-qfec', command, '/dev/null'], { stdio: ['pipe', 'pipe', 'pipe'], env: hostEnv });
      // The shell's last `read` fails at once on a terminal left non-blocking, and the terminal
      // may be gone by the time the test ends it.
      shell.stdin.on('error', () => {});
      let text = '';
      shell.stdout.on('data', (d) => (text += d));
      let host = null;
      const people = [];
      // Ctrl-S, and a line the program writes without blocking is not taken once the terminal
      // takes nothing.
      const stop = async () => {
        shell.stdin.write('\x13');
        for (let tries = 0; (await user.ask('probe')) !== 'probe untaken'; tries++) {
          assert.ok(tries < 600, 'the terminal not stopped after 60 s');
          await sleep(100);
        }
      };
      try {
        await until(() => /listening on ws:\/\//.test(text) || shell.exitCode !== null, 'listening line', 60000, () => text);
        host = Number(/^host (\d+)/m.exec(text)[1]);
        const url = /listening on (ws:\/\/127\.0\.0\.1:\d+)/.exec(text)[1];
        const marks = marker(url);
        const player = await joinRoom(`${url}/net/steady?bots=1`, 'steady');
        people.push(player);
        // The host's start left the file as it found it.
        if (atStart) assert.deepStrictEqual(terminalState(await user.ask('state')), { nonBlocking: true, echo: true }, 'once the host has started');
        else assert.strictEqual(await user.ask('nonblock'), 'nonblock');

        await stop();
        const from = player.received.length;
        await marks.send(300);
        await snapshotsAfter(player, from, 30);

        shell.stdin.write('\x11');
        const resumedFrom = marks.sent;
        for (let tries = 0; !marksIn(text).some((m) => m >= resumedFrom); tries++) {
          assert.ok(tries < 120, `no line of the host's after Ctrl-Q\n${text.slice(-3000)}`);
          await marks.send(1);
          await sleep(500);
        }
        const note = /^log: the cat that copies this log to its terminal ended \(its terminal, left non-blocking by another program, took nothing\): lines it held are lost$/m;
        await until(() => note.test(unstamped(text.replace(/\r/g, ''))), 'the note of lines lost', 60000, () => text);

        // The file left non-blocking at the start is made blocking again: the host, which found
        // it non-blocking, is not held by it either.
        if (atStart) assert.strictEqual(await user.ask('block'), 'block');
        await stop();
        const later = player.received.length;
        await marks.send(300);
        await snapshotsAfter(player, later, 30);
        process.kill(host, 'SIGTERM');
        assert.strictEqual(await Promise.race([player.closedWith, after(30000, 'not closed within 30 s')]), '1001 the host is shutting down');
        await until(() => !alive(host), 'end of the host', 30000);
        shell.stdin.write('\x11');
        assert.deepStrictEqual(terminalState(await user.ask('state')), { nonBlocking: !atStart, echo: true }, 'after the host');
        assert.strictEqual(await user.ask('quit'), 'quit');
        shell.stdin.write('\n');
      } finally {
        user.close();
        for (const ws of people) ws.terminate();
        if (host) killIfAlive(host);
        shell.kill('SIGKILL');
      }
    });
  }

  // Hosts that end as they start (a room module that is none), in terminals of their own, 192 of
  // them, 8 at a time: each ends with its exit code 1 and its one line. The host lets go of its
  // terminal as it ends, so that Node puts nothing of it back; without waiting for its log's
  // threads to have started, a thread that was starting took a descriptor number let go of for
  // a moment, and Node ended with an abort as it closed it (2 to 6 hosts in 192).
  it('a host that ends at once in a terminal ends with its exit code, not an abort', async (t) => {
    const missing = terminalMissing(false);
    if (missing) {
      t.skip(missing);
      return;
    }
    const garbage = path.join(tempDir(), 'garbage.wasm');
    fs.writeFileSync(garbage, 'not a module at all');
    const command = `${quoted([process.execPath, hostDir, '--wasm', garbage, '--port', '0'])}; echo "exit $?"`;
    const run = () => new Promise((resolve) => {
      const terminal = spawn('script', ['-qfec', command, '/dev/null'], { stdio: ['ignore', 'pipe', 'pipe'] });
      let text = '';
      terminal.stdout.on('data', (d) => (text += d));
      terminal.on('close', () => resolve(text.replace(/\r/g, '')));
    });
    const ends = [];
    for (let i = 0; i < 24; i++) ends.push(...await Promise.all(Array.from({ length: 8 }, run)));
    const odd = ends.filter((text) => !/^\S+ cannot load the room module .*: WebAssembly\.Module\(\): .*\nexit 1\n$/.test(text));
    assert.deepStrictEqual(odd.slice(0, 2), [], `${odd.length} of ${ends.length} ended otherwise`);
  });

  // Raw connections from the host's own address asking for a path that is no room, each
  // refused with a line of the log; resolves with what each received before it closed.
  async function rawRequests(port, count) {
    const net = require('net');
    const sockets = [];
    for (let i = 0; i < count; i++) {
      const socket = net.connect({ host: '127.0.0.1', port, localAddress: `127.0.0.${10 + (i % 40)}` });
      socket.got = '';
      socket.on('data', (d) => (socket.got += d));
      socket.on('error', () => {});
      socket.ended = new Promise((resolve) => socket.on('close', resolve));
      sockets.push(socket);
    }
    // All are open, each holding a descriptor of the host's, before any asks.
    await Promise.all(sockets.map((socket) => new Promise((resolve) => (socket.connecting ? socket.once('connect', resolve) : resolve()))));
    await sleep(200);
    for (const [i, socket] of sockets.entries()) socket.write(`GET /probe${i} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
    await Promise.race([Promise.all(sockets.map((socket) => socket.ended)), sleep(10000)]);
    for (const socket of sockets) socket.destroy();
    return sockets.map((socket) => socket.got);
  }

  // The host left running in the background of a terminal whose shell then ends (a typed
  // `exit`): the terminal hangs up, its log ends there, and the host serves on until stopped;
  // nothing of its log reaches a player. Rows: the host as the terminal's account, and as
  // another (which cannot open the terminal again). Without the writes through the shared open
  // file, the process that wrote the log for another account ended with the terminal, its
  // descriptor was closed and taken by a player's connection, and the log went to the player.
  for (const otherAccount of [false, true]) {
    const what = otherAccount ? ', the host another account' : '';
    it(`a terminal that hung up is written no more, and the host serves on${what}`, async (t) => {
      const missing = terminalMissing(otherAccount);
      if (missing) {
        t.skip(missing);
        return;
      }
      // Job control on, as in a terminal's shell: the host is a job of its own in the background.
      const command = `set -m; ${quoted([...(otherAccount ? ['setpriv', ...NOBODY] : []), process.execPath, hostDir, ...hostArgs])} & ` +
        'echo "host $!"; read line';
      const shell = spawn('script', ['-qfec', command, '/dev/null'], { stdio: ['pipe', 'pipe', 'pipe'], env: hostEnv });
      let text = '';
      shell.stdout.on('data', (d) => (text += d));
      let host = null;
      const people = [];
      try {
        await until(() => /listening on ws:\/\//.test(text) || shell.exitCode !== null, 'listening line', 60000, () => text);
        host = Number(/^host (\d+)/m.exec(text)[1]);
        const url = /listening on (ws:\/\/127\.0\.0\.1:(\d+))/.exec(text);
        people.push(await joinRoom(`${url[1]}/net/one?bots=1`, 'before'));
        const shellEnded = new Promise((resolve) => shell.on('exit', resolve));
        shell.stdin.write('\n');
        await shellEnded;
        // Every line from here on finds the terminal gone: joins, leaves, a room made anew,
        // refusals.
        const marks = marker(url[1]);
        await marks.send(3);
        people.push(await joinRoom(`${url[1]}/net/two?bots=1`, 'after'));
        const got = await rawRequests(Number(url[2]), 24);
        const logged = got.filter((g) => /\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z /.test(g));
        assert.strictEqual(logged.length, 0, `${logged.length} of ${got.length} players got log lines: ${JSON.stringify(logged[0])}`);
        assert.ok(got.every((g) => /^HTTP\/1\.1 4\d\d /.test(g)), `answers: ${JSON.stringify(got)}`);
        await Promise.all(people.map((ws) => snapshotsAfter(ws, ws.received.length, 10)));
        process.kill(host, 'SIGTERM');
        const closes = await Promise.all(people.map((ws) => ws.closedWith));
        assert.deepStrictEqual(closes, people.map(() => '1001 the host is shutting down'));
        await until(() => !alive(host), 'end of the host', 30000);
      } finally {
        for (const ws of people) ws.terminate();
        if (host) killIfAlive(host);
        shell.kill('SIGKILL');
      }
    });
  }

  // The host in a session of its own in a terminal, as `su -c` runs it (for another account)
  // and `setsid` does: the terminal's close (its window closed, its connection dropped) sends it
  // no SIGHUP. Once the terminal hangs up, the host stops as on SIGHUP: its player is told 1001
  // and it ends, and nothing it ran is left. Without it the host served on with its log gone.
  const sessions = [
    // [how, the host another account, the command that runs `command` so]
    ['su -c', true, (command) => ['su', '-s', '/bin/sh', '-c', command, 'nobody']],
    ['setsid', false, (command) => ['setsid', '-w', 'sh', '-c', command]],
  ];
  for (const [how, otherAccount, runs] of sessions) {
    it(`a terminal that closes stops a host it sends no SIGHUP (${how}), as SIGHUP does`, async (t) => {
      const missing = terminalMissing(otherAccount);
      if (missing) {
        t.skip(missing);
        return;
      }
      const inner = `exec ${quoted([process.execPath, hostDir, ...hostArgs])}`;
      if (spawnSync(runs('true')[0], ['--version']).status !== 0) {
        t.skip(`no ${runs('true')[0]}(1)`);
        return;
      }
      const terminal = spawn('script', ['-qfec', `exec ${quoted(runs(inner))}`, '/dev/null'], { stdio: ['pipe', 'pipe', 'pipe'], env: hostEnv });
      let text = '';
      terminal.stdout.on('data', (d) => (text += d));
      let host = null;
      let started = [];
      const people = [];
      try {
        await until(() => /listening on ws:\/\//.test(text) || terminal.exitCode !== null, 'listening line', 60000, () => text);
        host = hostUnder(terminal.pid);
        started = processTree(terminal.pid).slice(1);
        const url = /listening on (ws:\/\/127\.0\.0\.1:\d+)/.exec(text)[1];
        const player = await joinRoom(`${url}/net/closing?bots=1`, 'closing');
        people.push(player);
        // The terminal's window closes.
        terminal.kill('SIGKILL');
        assert.strictEqual(await Promise.race([player.closedWith, after(30000, 'not closed within 30 s')]), '1001 the host is shutting down');
        await until(() => !started.some(alive), `end of ${started.join(', ')}`, 30000);
      } finally {
        for (const ws of people) ws.terminate();
        if (host) killIfAlive(host);
        terminal.kill('SIGKILL');
      }
    });
  }

  // A log file on a disk that holds its writes (hold_writes.py: a write of its own that waits
  // on a page nobody fills holds the file's lock) from before the stop, long enough that the
  // small queue is full and lines are lost, then SIGTERM; the disk takes writes again 1.5 s
  // later. The host's exit waits for the write it is in all the same: once the disk takes
  // writes, what waited is written and the lines lost are counted in the log's last line.
  // Without it the host ended as soon as the disk came back, the stop's lines gone uncounted.
  it('a log file on a disk that holds its writes at the stop has what waited written once it takes writes, and the rest counted', async (t) => {
    const why = process.getuid?.() !== 0 ? 'not root: no write of the kernel can be held'
      : spawnSync('python3', ['--version']).status !== 0 ? 'no python3 to hold a disk\'s writes' : null;
    if (why) {
      t.skip(why);
      return;
    }
    const dir = tempDir();
    const file = path.join(dir, 'host.log');
    const out = fs.openSync(file, 'a');
    const child = spawn(process.execPath, [hostDir, ...hostArgs], { stdio: ['ignore', out, 'pipe'], env: hostEnv });
    fs.closeSync(out);
    let errors = '';
    child.stderr.on('data', (d) => (errors += d));
    const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
    const read = () => fs.readFileSync(file, 'utf8');
    let hold = null;
    const people = [];
    try {
      await until(() => /listening on ws:\/\//.test(read()) || child.exitCode !== null, 'listening line');
      const url = /listening on (ws:\/\/127\.0\.0\.1:\d+)/.exec(read())[1];
      const player = await joinRoom(`${url}/net/held?bots=1`, 'held');
      people.push(player);
      await until(() => /"held" from 127\.0\.0\.1 joined/.test(read()), 'join line');
      hold = spawn('python3', [path.join(__dirname, 'hold_writes.py'), file], { stdio: ['pipe', 'pipe', 'pipe'] });
      let said = '';
      hold.stdout.on('data', (d) => (said += d));
      hold.stderr.on('data', (d) => (said += d));
      const holdEnded = new Promise((resolve) => hold.on('exit', resolve));
      await Promise.race([until(() => /held/.test(said), 'held disk'), holdEnded]);
      if (!/held/.test(said)) {
        t.skip(`the disk's writes cannot be held here: ${said.trim()}`);
        return;
      }
      const marks = marker(url);
      await marks.send(BATCH * 2);
      process.kill(child.pid, 'SIGTERM');
      assert.strictEqual(await player.closedWith, '1001 the host is shutting down');
      await sleep(1500);
      hold.stdin.write('go\n');
      assert.strictEqual(await Promise.race([ended, after(30000, 'still running 30 s after the disk took writes again')]), 0, errors);
      const text = read();
      const log = readLog(text, 'a held disk');
      assert.ok(log.lost.queue > 0, `no line lost\n${text}`);
      assert.strictEqual(log.marks.length + log.lost.queue >= marks.sent, true, `lines written and counted\n${text}`);
      assert.match(unstamped(text.trim().split('\n').pop()), /^log: \d+ lines? lost while the log took none$/, text);
    } finally {
      for (const ws of people) ws.terminate();
      if (hold) hold.kill('SIGKILL');
      child.kill('SIGKILL');
    }
  });

  // A log file on a full disk (a small tmpfs, as root; skipped where mounting is not allowed)
  // that has space again once a file beside it is removed, and one at the process's file-size
  // limit emptied as logrotate's copytruncate does. The host opened it for appending, as
  // `>> host.log` does. Without the fix the first failed write ended the log for good.
  const failures = [
    ['a full disk', 'no space left on the disk'],
    ['a file at its size limit', 'the file is at its size limit'],
  ];
  for (const [what, reason] of failures) {
    it(`${what}: lines are lost, counted and said when a write works again`, async (t) => {
      const dir = tempDir();
      const full = what === 'a full disk';
      let disk = dir;
      if (full) {
        disk = path.join(dir, 'disk');
        fs.mkdirSync(disk);
        const mount = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', disk], { encoding: 'utf8' });
        if (mount.status !== 0) {
          t.skip(`cannot mount a small disk: ${(mount.stderr || mount.error?.message || '').trim()}`);
          return;
        }
      }
      const file = path.join(disk, 'host.log');
      const limit = 8192;
      const out = fs.openSync(file, 'a');
      const [command, args] = full ? [process.execPath, [hostDir, ...hostArgs]]
        : ['prlimit', [`--fsize=${limit}`, process.execPath, hostDir, ...hostArgs]];
      // The queue as it comes: the lines lost here are those the disk did not take.
      const env = { ...hostEnv };
      delete env.TULMO_HOST_LOG_QUEUE_BYTES;
      const child = spawn(command, args, { stdio: ['ignore', out, 'pipe'], env });
      fs.closeSync(out);
      let errors = '';
      child.stderr.on('data', (d) => (errors += d));
      const read = () => fs.readFileSync(file, 'utf8');
      try {
        await until(() => /listening on ws:\/\//.test(read()) || child.exitCode !== null, 'listening line');
        assert.strictEqual(child.exitCode, null, errors);
        const url = /listening on (ws:\/\/127\.0\.0\.1:\d+)/.exec(read())[1];
        const marks = marker(url);
        let end = limit;
        if (full) {
          // The disk is filled beside the log: the log has the rest of its last page.
          const filler = fs.openSync(path.join(disk, 'filler'), 'w');
          try {
            for (;;) fs.writeSync(filler, Buffer.alloc(4096));
          } catch (e) {
            assert.strictEqual(e.code, 'ENOSPC');
          }
          fs.closeSync(filler);
          end = Math.ceil(fs.statSync(file).size / 4096) * 4096;
        }
        // Lines until the log is as long as it can be, and a few more.
        for (let i = 0; fs.statSync(file).size < end; i++) {
          assert.ok(i < 100, `${what}: the log never reached ${end} bytes (${fs.statSync(file).size})`);
          await marks.send(10);
        }
        await marks.send(5);
        let copy = '';
        if (full) {
          fs.unlinkSync(path.join(disk, 'filler'));
        } else {
          copy = read();
          fs.writeFileSync(`${file}.1`, copy);
          fs.truncateSync(file, 0);
        }
        await marks.send(1);
        const last = new RegExp(`/m/${String(marks.sent - 1).padStart(5, '0')}-`);
        await until(() => last.test(read()), `line written after ${full ? 'space was freed' : 'the log was emptied'}`, 30000, read);
        const text = read();
        const log = readLog(copy + text, what);
        assert.deepStrictEqual([...log.lost.reasons], [reason], text);
        assert.ok(log.lost.failed > 0, `${what}: no line lost\n${text}`);
        assert.strictEqual(log.lost.queue, 0, text);
        assert.strictEqual(log.marks.length + log.lost.failed, marks.sent, `${what}: lines shown and lines said lost\n${copy}${text}`);
        assert.ok(text.indexOf('lost to failed writes') < text.search(last), text);
        assert.strictEqual(child.exitCode, null, errors);
      } finally {
        child.kill('SIGKILL');
        await new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.on('exit', resolve)));
        if (full) spawnSync('umount', ['-l', disk]);
      }
    });
  }
});
