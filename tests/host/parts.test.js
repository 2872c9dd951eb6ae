'use strict';
// Parts of the host reached without starting one: the operator's lines and their budgets,
// a connection's message and byte budgets, the host's running time, each on a clock of its
// own, and an address's count of connections as the front and the connections keep it.
const test = require('node:test');
const assert = require('node:assert');
const { HostLog } = require('../../server/host/log');
const { charge, budgets } = require('../../server/host/connections');
const { MESSAGE_BURST, MESSAGES_PER_SECOND, BYTE_BURST, BYTES_PER_SECOND } = require('../../server/host/limits');
const { RunningClock } = require('../../server/host/clock');
const { readWaiting, sleep } = require('./host_helpers');

// A log writing into an array, on a clock the test moves. Its second is long, so that what
// it holds back is told only when the test asks.
function testLog() {
  const clock = { t: 0 };
  const lines = [];
  const log = new HostLog({ write: (line) => lines.push(line), now: () => clock.t, secondMs: 1e6 });
  return { log, lines, clock };
}

function player(fields = {}) {
  return {
    id: 7, key: '10.0.0.9', address: '10.0.0.9', where: '/net/hall?bots=2', room: { name: 'hall', players: 3 }, slot: 4,
    name: 'Ann', shownName: 'Ann', welcomed: true, refused: false, closedBy: null, ...fields,
  };
}

test('the log: how each connection ends is one line, in the same words', () => {
  const cases = [
    [{ closedBy: { host: true, code: 1008, reason: 'too many messages' } },
      'room "hall": "Ann" left slot 4 (3 players): closed by the host: 1008 too many messages'],
    [{ closedBy: { host: false, code: 1006, reason: '' }, room: { name: 'hall', players: 1 } },
      'room "hall": "Ann" left slot 4 (1 player): the connection was lost'],
    [{ closedBy: { host: false, code: 1000, reason: 'bye\x07' } },
      'room "hall": "Ann" left slot 4 (3 players): closed by the client: 1000 bye?'],
    [{ closedBy: { host: false, code: 1005, reason: '' } },
      'room "hall": "Ann" left slot 4 (3 players): closed by the client: 1005'],
    [{ welcomed: false, room: null, closedBy: { host: true, code: 1008, reason: 'no hello' } },
      'closed 10.0.0.9 /net/hall?bots=2: 1008 no hello'],
    [{ welcomed: false, room: null, closedBy: { host: false, code: 1001, reason: 'going' } },
      'ended 10.0.0.9 /net/hall?bots=2 without a welcome: closed by the client: 1001 going'],
    [{ welcomed: false, refused: true, closedBy: { host: true, code: 1008, reason: 'refused' } }, null],
  ];
  for (const [fields, line] of cases) {
    const { log, lines } = testLog();
    log.end(player(fields));
    assert.deepStrictEqual(lines, line === null ? [] : [line], JSON.stringify(fields));
  }
});

test("the log: a player's story, refusals and TLS ends, each address within its share", () => {
  const { log, lines, clock } = testLog();
  const c = player({ name: 'Ann', shownName: 'Ann' });
  log.joined(c, 2);
  // One rename a second is shown; the next in that second is held back, and the line after
  // the second starts from the name the log last showed.
  c.name = 'Bo';
  log.renamed(c, 'Bo');
  c.name = 'Cy';
  log.renamed(c, 'Cy');
  clock.t = 1e6;
  c.name = 'Di';
  log.renamed(c, 'Di');
  log.room(c.room, c.key, 'rooms dropped', 'dropped');
  log.refusal('10.0.0.9', '/net/x\x01', 429, 'too fast');
  log.tlsEnded('::ffff:10.0.0.8', 'the client hung up');
  assert.deepStrictEqual(lines, [
    'room "hall": "Ann" from 10.0.0.9 joined slot 4 (2 players)',
    'room "hall": "Ann" in slot 4 is now "Bo"',
    '(1 more renames from 10.0.0.9 not shown)',
    'room "hall": "Bo" in slot 4 is now "Di"',
    'room "hall": dropped',
    'refused 10.0.0.9 /net/x?: 429 too fast',
    'ended 10.0.0.8 connection in the TLS handshake: the client hung up',
  ]);

  // An address's refusals beyond its ten a second are counted, and told when the host asks.
  lines.length = 0;
  clock.t = 2e6;
  for (let i = 0; i < 12; i++) log.refusal('10.0.0.7', 'connection', 503, `full ${i}`);
  log.refusal('10.0.0.6', 'connection', 503, 'full');
  log.report();
  assert.deepStrictEqual(lines, [
    ...Array.from({ length: 10 }, (_, i) => `refused 10.0.0.7 connection: 503 full ${i}`),
    'refused 10.0.0.6 connection: 503 full',
    '(2 more refusals from 10.0.0.7 not shown)',
  ]);
});

test('the log: players through NAT64 are named, and given their shares, by their own IPv4 addresses', () => {
  const { log, lines } = testLog();
  for (let i = 0; i < 12; i++) log.refusal('64:ff9b::a00:7', 'connection', 503, `full ${i}`);
  log.refusal('64:ff9b::a00:6', '/net/x', 1008, 'the room is full');
  log.tlsEnded('64:ff9b::a00:6', 'the client hung up');
  const nat64 = { key: '10.0.0.5', address: '64:ff9b::a00:5' };
  log.joined(player(nat64), 1);
  log.end(player({ ...nat64, welcomed: false, room: null, closedBy: { host: true, code: 1008, reason: 'no hello' } }));
  log.end(player({ ...nat64, welcomed: false, room: null, closedBy: { host: false, code: 1000, reason: '' } }));
  log.report();
  assert.deepStrictEqual(lines, [
    ...Array.from({ length: 10 }, (_, i) => `refused 10.0.0.7 connection: 503 full ${i}`),
    'refused 10.0.0.6 /net/x: 1008 the room is full',
    'ended 10.0.0.6 connection in the TLS handshake: the client hung up',
    'room "hall": "Ann" from 10.0.0.5 joined slot 4 (1 player)',
    'closed 10.0.0.5 /net/hall?bots=2: 1008 no hello',
    'ended 10.0.0.5 /net/hall?bots=2 without a welcome: closed by the client: 1000',
    '(2 more refusals from 10.0.0.7 not shown)',
  ]);
});

// Refusals from 30 addresses, twelve each, in one second, then a TLS client's end from another:
// each address's first two lines are shown whatever the others do, so no flood keeps an
// address out of the log nor hides an honest client's line; the lines beyond them share 40,
// ten at most about one address, and what is held back is counted, the ten largest by name.
test('the log: a flood of refusals from many addresses keeps no address out of the log', () => {
  const { log, lines } = testLog();
  const flood = Array.from({ length: 30 }, (_, a) => `10.1.0.${a}`);
  for (const address of flood) for (let i = 0; i < 12; i++) log.refusal(address, 'request', 'closed', 'not a TLS handshake');
  const honest = 'ended 10.0.0.5 connection in the TLS handshake: the client does not trust the host\'s certificate';
  log.tlsEnded('10.0.0.5', 'the client does not trust the host\'s certificate');
  log.report();
  const shownOf = (address) => lines.filter((l) => l === `refused ${address} request: closed not a TLS handshake`).length;
  assert.deepStrictEqual(flood.map(shownOf), flood.map((_, a) => (a < 5 ? 10 : 2)), lines.join('\n'));
  assert.ok(lines.includes(honest), lines.join('\n'));
  assert.deepStrictEqual(lines.filter((l) => l.startsWith('(')), [
    ...flood.slice(5, 15).map((address) => `(10 more refusals from ${address} not shown)`),
    '(160 more refusals from 20 other addresses not shown)',
  ]);
});

// Players of one address joining within a second, a room of theirs and another's: the lines
// beyond the address's share are held back, and the last one shown carries a count that is old
// by the end of the second. As the second ends, a line gives each such room's count as it is
// then; a room whose lines were all shown has none. Without it the last count read was 24
// while 30 were in.
test('the log: where joins and leaves are held back, each room\'s count of players as the second ends', () => {
  const { log, lines } = testLog();
  const hall = { name: 'hall', players: 0 };
  const yard = { name: 'yard', players: 0 };
  log.joined(player({ id: 100, key: '10.0.0.8', address: '10.0.0.8', room: yard, slot: 0 }), ++yard.players);
  for (let i = 0; i < 30; i++) log.joined(player({ id: 200 + i, slot: i, room: hall }), ++hall.players);
  log.report();
  assert.deepStrictEqual(lines.slice(-3), [
    'room "hall": "Ann" from 10.0.0.9 joined slot 23 (24 players)',
    '(6 more joins from 10.0.0.9 not shown)',
    '(room "hall" has 30 players)',
  ], lines.join('\n'));
});

test("a connection's budgets: bursts of messages and bytes, refilled with time", () => {
  const cases = [
    // [what, frames as [ms after the start, payload bytes], the first frame turned away, why]
    ['a burst of messages', Array(MESSAGE_BURST + 1).fill([0, 0]), MESSAGE_BURST, 'too many messages'],
    ['a burst of bytes', [[0, BYTE_BURST / 2], [0, BYTE_BURST / 2], [0, 1]], 2, 'too many bytes'],
    ['one second refills its share', [...Array(MESSAGE_BURST).fill([0, 0]), ...Array(MESSAGES_PER_SECOND).fill([1000, 0]), [1000, 0]],
      MESSAGE_BURST + MESSAGES_PER_SECOND, 'too many messages'],
    ['bytes refill too', [[0, BYTE_BURST], [1000, BYTES_PER_SECOND], [1000, 1]], 2, 'too many bytes'],
    ['a long silence refills no more than the burst', [[0, 0], [3.6e6, BYTE_BURST], [3.6e6, 1]], 2, 'too many bytes'],
    ['frames within the rates', Array.from({ length: 1000 }, (_, i) => [i * 10, 64]), -1, null],
  ];
  for (const [what, frames, turnedAway, why] of cases) {
    const c = budgets(500);
    let first = -1;
    let reason = null;
    frames.forEach(([ms, bytes], i) => {
      c.readAt = 500 + ms;
      const over = charge(c, bytes);
      if (over !== null && first < 0) {
        first = i;
        reason = over;
      }
    });
    assert.strictEqual(first, turnedAway, what);
    assert.strictEqual(reason, why, what);
    assert.strictEqual(c.lastHeard, 500 + frames[frames.length - 1][0], what);
  }
});

// The host's stamped console, in a process of its own: a stream whose reader went away (a
// pipe to tee, head or a logger that ended) is written no more, and the process goes on.
test('a stamped stream whose reader has gone is written no more, and the process goes on', async () => {
  const { spawn } = require('child_process');
  const path = require('path');
  const stamp = path.join(__dirname, '..', '..', 'server', 'host', 'stamp.js');
  // Says it is ready, and once told to, writes on both streams, a line of each at a time as
  // the host does (Node reports the failed write's error a moment later), then ends with exit
  // code 0.
  const script = `require(${JSON.stringify(stamp)}).stampConsole();
    console.log('ready');
    process.stdin.once('data', () => {
      let i = 0;
      const timer = setInterval(() => {
        console.log('out', i);
        console.error('error', i);
        console.warn('warning', i);
        if (++i === 20) {
          clearInterval(timer);
          process.exit(0);
        }
      }, 5);
    });`;
  for (const closed of [['stdout'], ['stderr'], ['stdout', 'stderr']]) {
    const child = spawn(process.execPath, ['-e', script], { stdio: ['pipe', 'pipe', 'pipe'] });
    const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
    let text = { stdout: '', stderr: '' };
    for (const s of ['stdout', 'stderr']) child[s].on('data', (d) => (text[s] += d));
    await new Promise((resolve) => child.stdout.on('data', () => /ready/.test(text.stdout) && resolve()));
    for (const s of closed) child[s].destroy();
    child.stdin.write('go\n');
    const code = await ended;
    assert.strictEqual(code, 0, `${closed}: ${text.stdout}${text.stderr}`);
    // The stream still read has every line.
    for (const s of ['stdout', 'stderr'].filter((x) => !closed.includes(x))) {
      await new Promise((resolve) => (child[s].readableEnded ? resolve() : child[s].on('end', resolve)));
      assert.strictEqual(text[s].split('\n').filter((l) => l !== '').length, s === 'stdout' ? 21 : 40, `${closed}: ${text[s]}`);
    }
    text = null;
  }
});

// The stamped console with a small queue, its standard output a pipe that is not read (as a
// `| tee` that stopped reading) and its standard error a file. Lines of a thousand bytes, so
// that the full queue has room for a count, shorter than they are, after the line it turned
// away. Rows: the pipe read again while the process goes on (the count said once, once what
// waited is written, and the error stream's lines all there), the process ending with the pipe
// still unread (the stalled stream's count said in the error stream's last line), a line
// longer than the queue to a file, one longer than the queue and the pipe, which the pipe
// takes in part, and two such lines, the first taken in part. Without separate queues the
// stalled output took the error stream's lines with it; the count came as soon as the queue had
// room for it, before the log took lines again; at the end what waited went without a word;
// the long line was said lost "while the log took none"; the line said wholly lost the line the
// pipe took in part, glued onto it; and the bytes said lost of two lines counted those the
// pipe took.
test('a stalled stream costs its own lines alone, said once when it takes lines again or at the end elsewhere', async () => {
  const { spawn, spawnSync } = require('child_process');
  const fs = require('fs');
  const os = require('os');
  const path = require('path');
  const stamp = path.join(__dirname, '..', '..', 'server', 'host', 'stamp.js');
  const LINE = 1024;
  const STALLED = 100;
  const ERRORS = 20;
  const AFTER = 50;
  // Writes STALLED lines of output with ERRORS lines of error among them, then, if told to go on
  // (a line on its input), a short line of output every 10 ms for half a second; then ends
  // with exit code 0.
  const script = `require(${JSON.stringify(stamp)}).stampConsole();
    const [mode, long] = JSON.parse(process.argv[1]);
    const pad = (s) => s + ' ' + 'x'.repeat(${LINE} - 26 - s.length - 1);
    if (long) console.log([].concat(long).map((n, i) => 'yz'[i].repeat(n)).join('\\n'));
    for (let i = 0; i < ${STALLED}; i++) {
      console.log(pad('out ' + i));
      if (i % 5 === 0) console.error('error', i / 5);
    }
    if (mode === 'resume') {
      process.stdin.once('data', () => {
        let i = 0;
        const timer = setInterval(() => {
          console.log('after', i);
          if (++i === ${AFTER}) {
            clearInterval(timer);
            process.exit(0);
          }
        }, 10);
      });
    } else {
      setTimeout(() => process.exit(0), 100);
    }`;
  const rows = [
    // [what, mode, a line this long first, output to a pipe]
    ['read again', 'resume', 0, true],
    ['still stalled at the end', 'end', 0, true],
    ['a line longer than the queue, to a file', 'end', 5000, false],
    ['a line longer than the queue and the pipe, taken in part', 'resume', 100000, true],
    ['two lines longer than the queue and the pipe, the first taken in part', 'resume', [100000, 100], true],
  ];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tulmo-parts-'));
  try {
    for (const [what, mode, long, piped] of rows) {
      const fifo = path.join(dir, `${mode}-${long}`);
      let readEnd = null;
      let writeEnd;
      if (piped) {
        spawnSync('mkfifo', [fifo]);
        readEnd = fs.openSync(fifo, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
        writeEnd = fs.openSync(fifo, 'w');
      } else {
        writeEnd = fs.openSync(fifo, 'a');
      }
      const errFile = path.join(dir, `err-${mode}-${long}`);
      const errEnd = fs.openSync(errFile, 'a');
      const child = spawn(process.execPath, ['-e', script, JSON.stringify([mode, long])], {
        stdio: ['pipe', writeEnd, errEnd], env: { ...process.env, TULMO_HOST_LOG_QUEUE_BYTES: '4096' },
      });
      fs.closeSync(writeEnd);
      fs.closeSync(errEnd);
      const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
      let out = '';
      const read = () => {
        out += readWaiting(readEnd);
      };
      let reading = null;
      const errors = () => fs.readFileSync(errFile, 'utf8');
      try {
        // Every error line is written while the output takes none.
        const deadline = Date.now() + 60000;
        while ((errors().match(/ error \d+$/gm) || []).length < ERRORS && child.exitCode === null) {
          assert.ok(Date.now() < deadline, `${what}: the error lines within 60 s\n${errors()}`);
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
        if (mode === 'resume') {
          reading = setInterval(read, 5);
          child.stdin.write('go\n');
        }
        let timer;
        const code = await Promise.race([ended, new Promise((resolve) => (timer = setTimeout(() => resolve('running after 30 s'), 30000)))]);
        clearTimeout(timer);
        assert.strictEqual(code, 0, `${what}: ${errors()}`);
        if (piped) read();
        else out = fs.readFileSync(fifo, 'utf8');
      } finally {
        if (reading) clearInterval(reading);
        if (readEnd !== null) fs.closeSync(readEnd);
        child.kill('SIGKILL');
      }
      // The log's text in a message, its long lines cut short.
      const shown = (text) => text.replace(/x{20,}/g, 'x...');
      if (long && piped) {
        // The pipe took the long line's start; the next line, a line of its own, says so, and
        // counts the bytes lost: those the pipe did not take, less the last line feed.
        const [torn, said] = out.split('\n');
        assert.ok(/^\S+ y+$/.test(torn), `${what}: ${shown(out.slice(0, 200))}`);
        if (typeof long === 'number') {
          const m = /^\S+ log: the line above cut short after (\d+) of its (\d+) bytes: longer than the log's queue \(4096 bytes\)$/.exec(said);
          assert.ok(m, `${what}: ${shown(out.slice(0, 200))}`);
          assert.deepStrictEqual([Number(m[1]), Number(m[2])], [torn.length, long + 25], what);
        } else {
          const m = /^\S+ log: 2 lines of (\d+) bytes lost, the first of them \(the line above\) cut short after (\d+) bytes: longer than the log's queue \(4096 bytes\)$/.exec(said);
          assert.ok(m, `${what}: ${shown(out.slice(0, 200))}`);
          assert.deepStrictEqual([Number(m[1]), Number(m[2])], [25 + long[0] - torn.length + 1 + 25 + long[1], torn.length], what);
        }
        out = out.slice(torn.length + said.length + 2);
      }
      out = shown(out);
      const outLines = out.split('\n').filter((l) => l !== '').map((l) => l.slice(25));
      const errLines = errors().split('\n').filter((l) => l !== '').map((l) => l.slice(25));
      assert.deepStrictEqual(errLines.filter((l) => /^error /.test(l)), Array.from({ length: ERRORS }, (_, i) => `error ${i}`), what);
      const written = outLines.filter((l) => /^out \d+ x\.\.\.$/.test(l)).length;
      const counts = outLines.map((l) => /^log: (\d+) lines? lost while the log took none$/.exec(l)).filter(Boolean);
      const said = counts.reduce((n, m) => n + Number(m[1]), 0);
      if (mode === 'resume') {
        // One count, after every line written before the stall and before any line after it.
        assert.strictEqual(counts.length, 1, `${what}: ${out}`);
        const after = outLines.filter((l) => /^after \d+$/.test(l)).length;
        assert.strictEqual(written + after + said, STALLED + AFTER, `${what}: ${out}`);
        const at = outLines.indexOf(counts[0][0]);
        assert.ok(outLines.slice(0, at).every((l) => /^out /.test(l)) && outLines.slice(at + 1).every((l) => /^after /.test(l)), `${what}: ${out}`);
        assert.ok(outLines.length > at + 1, `${what}: no line after the count\n${out}`);
      } else if (piped) {
        // The last count goes in the pipe if it has room for it (not a 64 KiB pipe filled with
        // lines of 1 KiB), else in the error stream.
        const last = /^log: (\d+) lines of standard output lost while it took none$/.exec(errLines[errLines.length - 1]);
        assert.ok(last || /^log: /.test(outLines[outLines.length - 1]), `${what}: ${out}${errors()}`);
        assert.strictEqual(written + said + (last ? Number(last[1]) : 0), STALLED, `${what}: ${out}${errors()}`);
      } else {
        assert.strictEqual(outLines[0], "log: 1 line of 5025 bytes lost: longer than the log's queue (4096 bytes)", what);
        assert.strictEqual(written, STALLED - said, what);
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The stamped console, its standard output a pipe nobody reads and its standard error a file,
// with the output's writer thread held between its writes (hold_thread.py stops it where it
// waits, as a loaded machine or a debugger may) from before the end until the end has said its
// count, or at most 4 s after the end began (its second, and a margin for a loaded machine).
// The end does not wait for a writer not done by its time (but one held in the middle of a
// write, whose outcome it cannot know): it counts the lines the writer left from where it got,
// in the error stream, which takes lines, and the count is exact. Rows: the writer held between tries of a
// write the pipe does not take, and held once the pipe took part of a write (read by 16 kB
// once full; each line 1 kB, 64 of them fill it). Without it the end waited 5 s past its
// second for the writer, and once it gave up counted the lines of a write taken in part as
// lost, though the pipe had them.
test('a writer not done at the end is not waited for, and its lost lines are counted where lines go', async (t) => {
  const { spawn, spawnSync } = require('child_process');
  const fs = require('fs');
  const os = require('os');
  const path = require('path');
  const why = process.getuid?.() !== 0 ? 'not root: no thread of another process can be held'
    : spawnSync('python3', ['--version']).status !== 0 ? 'no python3 to hold a thread' : null;
  if (why) {
    t.skip(why);
    return;
  }
  const stamp = path.join(__dirname, '..', '..', 'server', 'host', 'stamp.js');
  const rows = [
    // [what, lines, the queue's bytes, bytes read from the full pipe before the writer is held]
    ['held between tries', 100, 4096, 0],
    ['held once the pipe took part of a write', 200, 1 << 20, 16384],
  ];
  for (const [what, LINES, queueBytes, readFirst] of rows) {
    // Lines of 1 kB with their stamps.
    const script = `require(${JSON.stringify(stamp)}).stampConsole();
      for (let i = 0; i < ${LINES}; i++) console.log(('out ' + i + ' ').padEnd(998, 'x'));
      for (let i = 0; i < 20; i++) console.error('error', i);
      process.stdin.once('data', () => process.exit(0));`;
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tulmo-parts-'));
    let child = null;
    let hold = null;
    try {
      const fifo = path.join(dir, 'out');
      spawnSync('mkfifo', [fifo]);
      const readEnd = fs.openSync(fifo, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
      const writeEnd = fs.openSync(fifo, 'w');
      const errFile = path.join(dir, 'err');
      const errEnd = fs.openSync(errFile, 'a');
      child = spawn(process.execPath, ['-e', script], { stdio: ['pipe', writeEnd, errEnd], env: { ...process.env, TULMO_HOST_LOG_QUEUE_BYTES: String(queueBytes) } });
      fs.closeSync(writeEnd);
      fs.closeSync(errEnd);
      const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
      const errors = () => fs.readFileSync(errFile, 'utf8');
      const deadline = Date.now() + 60000;
      while ((errors().match(/ error \d+$/gm) || []).length < 20) {
        assert.ok(Date.now() < deadline && child.exitCode === null, `${what}: the error lines within 60 s\n${errors()}`);
        await sleep(20);
      }
      let out = '';
      if (readFirst > 0) {
        // The pipe is full; once read, the writer's next try writes part of what it tries.
        const wrote = () => Number(/^wchar: (\d+)$/m.exec(fs.readFileSync(`/proc/${child.pid}/io`, 'utf8'))[1]);
        const before = wrote();
        const bytes = Buffer.alloc(readFirst);
        assert.strictEqual(fs.readSync(readEnd, bytes), readFirst, what);
        out += bytes.toString('latin1');
        while (wrote() < before + readFirst) {
          assert.ok(Date.now() < deadline, `${what}: the pipe not written again within 60 s`);
          await sleep(20);
        }
      }
      hold = spawn('python3', [path.join(__dirname, 'hold_thread.py'), '--waiting', String(child.pid)], { stdio: ['pipe', 'pipe', 'pipe'] });
      let said = '';
      hold.stdout.on('data', (d) => (said += d));
      hold.stderr.on('data', (d) => (said += d));
      const holdEnded = new Promise((resolve) => hold.on('exit', resolve));
      while (!/held/.test(said)) {
        const stop = await Promise.race([holdEnded.then(() => 'ended'), sleep(20)]);
        if (stop === 'ended' && !/held/.test(said)) {
          t.skip(`no thread can be held here: ${said.trim()}`);
          return;
        }
      }
      child.stdin.write('go\n');
      const count = /log: (\d+) lines of standard output lost while it took none\n$/;
      const until = Date.now() + 4000;
      while (!count.test(errors()) && Date.now() < until) await sleep(20);
      const countedWhileHeld = count.test(errors());
      hold.stdin.write('go\n');
      let timer;
      const code = await Promise.race([ended, new Promise((resolve) => (timer = setTimeout(() => resolve('running after 30 s'), 30000)))]);
      clearTimeout(timer);
      assert.strictEqual(code, 0, errors());
      out += readWaiting(readEnd);
      fs.closeSync(readEnd);
      const written = (out.match(/ out \d+ x+\n/g) || []).length;
      assert.ok(countedWhileHeld, `${what}: no count at the end of the error stream while the writer was held (${written} written)\n${errors()}`);
      const last = count.exec(errors());
      assert.strictEqual(written + Number(last[1]), LINES, `${what}: ${written} written\n${errors()}`);
    } finally {
      if (hold) hold.kill('SIGKILL');
      if (child) child.kill('SIGKILL');
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }
});

// The host's running time: real time less each hold-up (a beat of the 100 ms pulse more than
// 0.5 s late) but one pulse of it; while a beat is that overdue the clock stands.
test('the running time leaves out the host\'s hold-ups and adds up what runs between them', () => {
  // A pulse beating every 100 ms from `from` to `to`.
  const beats = (from, to) => Array.from({ length: (to - from) / 100 + 1 }, (_, i) => from + 100 * i);
  const cases = [
    // [what, beats (real ms), real ms read, running ms]
    ['no hold-up', [100, 200, 300], 350, 350],
    ['beats a little late count whole', [100, 250, 650], 700, 700],
    ['a hold-up of 0.7 s', [100, 200, 900, 1000], 1050, 450],
    ['read as the host runs again, before its beat', [100, 200], 900, 300],
    ['read in a beat\'s overdue stretch', [100], 500, 500],
    ['0.7 s held every 2.5 s: the 1.8 s between add up', [...beats(100, 1800), ...beats(2500, 4300), ...beats(5000, 6800), 7500], 7500, 5700],
    ['a pulse stopped and started again goes on from where it stood', [100, 200, 'start 5000', 5100], 5150, 350],
  ];
  for (const [what, beats, now, running] of cases) {
    const clock = new RunningClock();
    clock.start(0);
    for (const b of beats) {
      if (typeof b === 'string') clock.start(Number(b.split(' ')[1]));
      else clock.beat(b);
    }
    assert.strictEqual(clock.at(now), running, what);
  }
});

// Reads between beats: a later read is never earlier, whatever the beats that follow; the
// beats count as before.
test('the running time never reads back', () => {
  // [what, steps: ['beat', real ms], ['start', real ms] or [real ms read, running ms]]
  const cases = [
    ['a read late in a beat\'s stretch, then past it', [['beat', 100], [550, 550], [700, 550], ['beat', 3000], [3050, 600]]],
    ['read just before and after the stretch ends', [['beat', 100], [590, 590], [601, 590], [700, 590]]],
    ['a read in the stretch, then a beat 510 ms late', [['beat', 100], [590, 590], ['beat', 610], [650, 630]]],
    ['a beat 490 ms late counts whole', [['beat', 100], ['beat', 590], [650, 650]]],
    ['a beat 510 ms late with nothing read counts one pulse', [['beat', 100], ['beat', 610], [650, 240]]],
    ['a read stamped before the last beat', [['beat', 100], ['beat', 200], [150, 200]]],
    ['read again as the host runs again', [['beat', 100], [900, 200], [950, 200], ['beat', 960], [1000, 240]]],
    ['a pulse started again goes on from the latest read', [['beat', 100], [180, 180], ['start', 5000], [5050, 230]]],
  ];
  for (const [what, steps] of cases) {
    const clock = new RunningClock();
    clock.start(0);
    for (const step of steps) {
      if (step[0] === 'beat') clock.beat(step[1]);
      else if (step[0] === 'start') clock.start(step[1]);
      else assert.strictEqual(clock.at(step[0]), step[1], `${what}: read at ${step[0]}`);
    }
  }
  // Pulses late by every amount around a hold-up, then stopped and started again, read every
  // 7 ms.
  for (const late of [0, 50, 399, 400, 401, 450, 600, 2500]) {
    const clock = new RunningClock();
    clock.start(0);
    const steps = [100, 200, 300 + late, 400 + late, ['start', 2950 + late], 3000 + late, 3100 + late];
    let last = -Infinity;
    for (let t = 0; t < 3500 + late; t += 7) {
      while (steps.length > 0 && [steps[0]].flat().pop() <= t) {
        const step = steps.shift();
        if (Array.isArray(step)) clock.start(step[1]);
        else clock.beat(step);
      }
      const read = clock.at(t);
      assert.ok(read >= last, `a pulse ${late} ms late: ${read} at ${t} after ${last}`);
      last = read;
    }
  }
});

// The log's end with three streams whose pipes nobody reads and a file that takes every line,
// ended at once (their writers not started yet: this thread writes them) and half a second
// after its start (on their writers' threads). The second the end gives the log is the whole
// end's, not each stream's in turn, and each stalled stream's lines are written or counted in
// the file. Without one budget for all, the end ended at once took a second for the first
// stream, which this thread wrote, and another for the rest, whose writers started meanwhile.
test("the log's end has one second for every stream together, and counts what each lost where lines still go", async () => {
  const { spawn, spawnSync } = require('child_process');
  const fs = require('fs');
  const os = require('os');
  const path = require('path');
  const writer = path.join(__dirname, '..', '..', 'server', 'host', 'log_writer.js');
  const LINES = 100;
  // Writes LINES lines of 1 KiB to each of file descriptors 3 to 5 and one to 6, after `wait`
  // ms, then ends the log and says how long that took.
  const script = `const { LogWriter, stamped } = require(${JSON.stringify(writer)});
    const log = new LogWriter({ fds: [3, 4, 5, 6], queueBytes: 4096 });
    setTimeout(() => {
      for (let i = 0; i < ${LINES}; i++) for (const fd of [3, 4, 5]) log.write(fd, stamped('line ' + i + ' ' + 'x'.repeat(990)));
      log.write(6, stamped('the file'));
      const start = Date.now();
      log.close();
      console.log(JSON.stringify({ ms: Date.now() - start }));
    }, Number(process.argv[1]));`;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tulmo-parts-'));
  try {
    for (const wait of [0, 500]) {
      const reads = [];
      const writes = [];
      for (const fd of [3, 4, 5]) {
        const fifo = path.join(dir, `${wait}-${fd}`);
        spawnSync('mkfifo', [fifo]);
        reads.push(fs.openSync(fifo, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK));
        writes.push(fs.openSync(fifo, 'w'));
      }
      const file = path.join(dir, `${wait}-file`);
      writes.push(fs.openSync(file, 'a'));
      const child = spawn(process.execPath, ['-e', script, String(wait)], { stdio: ['ignore', 'pipe', 'pipe', ...writes] });
      for (const fd of writes) fs.closeSync(fd);
      let said = '';
      child.stdout.on('data', (d) => (said += d));
      child.stderr.on('data', (d) => (said += d));
      const code = await new Promise((resolve) => child.on('exit', (c, signal) => resolve(c ?? signal)));
      assert.strictEqual(code, 0, said);
      const { ms } = JSON.parse(said);
      // A bound short of a second for the first stream and one more for the rest (the writers
      // that start meanwhile), well over the one second for all.
      assert.ok(ms < 1750, `wait ${wait}: the end took ${ms} ms`);
      const counts = fs.readFileSync(file, 'utf8');
      [3, 4, 5].forEach((fd, i) => {
        const written = (readWaiting(reads[i]).match(/ line \d+ x+\n/g) || []).length;
        fs.closeSync(reads[i]);
        const m = new RegExp(`log: (\\d+) lines? of file descriptor ${fd} lost while it took none\\n`).exec(counts);
        assert.ok(m, `wait ${wait}: no count for ${fd}\n${counts}`);
        assert.strictEqual(written + Number(m[1]), LINES, `wait ${wait}, ${fd}: ${written} written\n${counts}`);
      });
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// A connection the host ends leaves its address's count once, over TLS as over TCP. Over TLS
// the TCP connection the front counted closes just before the TLS socket on it, and what runs
// on that close sees the address hold what it holds: had the connection come off the count
// there and again as one ended, an address past its 16 would seem back within them, and a
// 17th connection would be let in. The front and the connections are the host's own, with
// real sockets; the rooms and the log are stand-ins.
test("a connection the host ends leaves its address's count once, over TLS as over TCP", async (t) => {
  const fs = require('fs');
  const os = require('os');
  const path = require('path');
  const http = require('http');
  const https = require('https');
  const { execFileSync } = require('child_process');
  const { Front } = require('../../server/host/front');
  const { Connections } = require('../../server/host/connections');
  const { AddressCounts, addressKey } = require('../../server/host/limits');
  const { WebSocket, sleep } = require('./host_helpers');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tulmo-parts-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const cert = path.join(dir, 'host.pem');
  const key = path.join(dir, 'host.key');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', key,
    '-out', cert, '-days', '2', '-subj', '/CN=host', '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' });
  const from = '127.0.0.7';
  for (const secure of [true, false]) {
    await t.test(secure ? 'over TLS' : 'over TCP', async () => {
      const opts = { cert: secure ? cert : null, upgradeSeconds: 60, helloSeconds: 60, idleSeconds: 600, trustedProxies: [] };
      const server = secure ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }) : http.createServer();
      const addresses = new AddressCounts();
      const rooms = { addresses, awaitRoom: () => null, stopAwaiting: () => {}, refusal: () => null, byName: () => undefined };
      const log = { refusal: () => {}, end: () => {}, tlsEnded: () => {} };
      const connections = new Connections(opts, rooms, log);
      const front = new Front(opts, server, addresses, rooms, connections, log);
      const clients = [];
      try {
        const port = await new Promise((resolve, reject) => front.listen(0, '127.0.0.1', reject, (a) => resolve(a.port)));
        for (let i = 0; i < 3; i++) {
          const ws = new WebSocket(`${secure ? 'wss' : 'ws'}://127.0.0.1:${port}/net/hall`, { localAddress: from, rejectUnauthorized: false });
          ws.on('error', () => {});
          clients.push(ws);
          await new Promise((resolve, reject) => {
            ws.once('open', resolve);
            ws.once('close', () => reject(new Error('closed before it opened')));
          });
        }
        const k = addressKey(from);
        assert.strictEqual(connections.size, 3);
        const [ended] = connections.conns.values();
        const socket = ended.ws._socket;
        const tcp = socket.tulmoRaw ?? socket;
        assert.strictEqual(tcp === socket, !secure);
        const seen = [];
        tcp.once('close', () => seen.push(['its TCP connection closed', connections.liveCount(k)]));
        socket.once('close', () => seen.push(['its socket closed', connections.liveCount(k)]));
        connections.hostClose(ended, 1008, 'replaced by a new connection from the same address', { end: true });
        seen.push(['ended', connections.liveCount(k)]);
        for (let waited = 0; seen.length < 3; waited += 10) {
          assert.ok(waited < 30000, `not closed within 30 s: ${JSON.stringify(seen)}`);
          await sleep(10);
        }
        assert.deepStrictEqual(seen, [['ended', 2], ['its TCP connection closed', 2], ['its socket closed', 2]]);
        // The others' counts go as their peers close them: none is left, and none taken twice.
        for (const ws of clients) ws.terminate();
        for (let waited = 0; addresses.sockets(k) > 0 || connections.sockets.size > 0; waited += 10) {
          assert.ok(waited < 30000, `still counted after 30 s: ${addresses.sockets(k)}`);
          await sleep(10);
        }
        assert.strictEqual(connections.liveCount(k), 0);
        assert.strictEqual(addresses.entries.has(k), false);
      } finally {
        for (const ws of clients) ws.terminate();
        connections.leaveAll();
        connections.stopSweep();
        front.close();
        clearInterval(addresses.pruneTimer);
      }
    });
  }
});
