// End-to-end runs of the headless client against the room host on loopback.
//
//   node tests/host/e2e.js CASE TULMO WASM
//
// CASE: ws, wss, wss-untrusted, schemes, full, limits, sigterm, soak, refused, goodbye, goodbye-window, dropout,
// upload-stall, giveup-reason, reconnect, siblings. Each case starts its own host on a free port of 127.0.0.1, so
// the cases can run side by side.
'use strict';

const assert = require('node:assert');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const [caseName, tulmo, wasm] = process.argv.slice(2);
const hostDir = path.join(__dirname, '..', '..', 'server', 'host');
const started = []; // child processes to stop on the way out
// The host's lines without the time each starts with.
const unstamped = (text) => text.replace(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z /gm, '');

function fail(text) {
  console.error(`FAIL: ${text}`);
  for (const child of started) child.kill('SIGKILL');
  process.exit(1);
}

process.on('uncaughtException', (e) => fail(e.stack || String(e)));
// Generous: every wait below is for an event, and a busy machine only makes them slower.
// The windowed case starts the game three times, each compiling shaders on a busy machine.
const caseSeconds = process.argv[2] === 'goodbye-window' ? 1100 : 240;
setTimeout(() => fail(`the case took longer than ${caseSeconds} s`), caseSeconds * 1000).unref();

// Starts the host and resolves with its address once it has printed it.
function startHost(extraArgs = []) {
  return new Promise((resolve, reject) => {
    const host = spawn(process.execPath, [hostDir, '--port', '0', '--wasm', wasm, ...extraArgs], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    started.push(host);
    let out = '';
    let err = '';
    host.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (wss?:\/\/127\.0\.0\.1:(\d+))/.exec(out);
      if (m) resolve({ process: host, url: m[1], port: Number(m[2]), out: () => unstamped(out) });
    });
    host.stderr.on('data', (d) => (err += d));
    host.on('exit', (code) => reject(new Error(`the host ended with ${code}: ${err}`)));
  });
}

// Runs tulmo to its end; resolves with its exit code and output. The promise's `child` is the
// process, for a test that ends it from outside.
// The games keep their identity in their home folder: one of the run's own unless a case
// gives each game its own, so that the tester's home is never written.
let runHome = null;
function scratchHome() {
  if (runHome === null) {
    runHome = fs.mkdtempSync(path.join(os.tmpdir(), 'tulmo-e2e-home-'));
    process.on('exit', () => fs.rmSync(runHome, { recursive: true, force: true }));
  }
  return runHome;
}

function runClient(args, env = {}) {
  const child = spawn(tulmo, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, HOME: scratchHome(), ...env } });
  started.push(child);
  const ended = new Promise((resolve) => {
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    // 'close' comes after the output streams have ended, 'exit' may come before.
    child.on('close', (code, signal) => resolve({ code, signal, stdout, stderr }));
  });
  ended.child = child;
  return ended;
}

// The host's log as it grows, and a wait for a line of it.
function hostLog(host) {
  let raw = '';
  const log = { get text() { return unstamped(raw); } };
  host.process.stdout.on('data', (d) => (raw += d));
  log.waitFor = async (re, what, seconds = 120) => {
    const until = Date.now() + seconds * 1000;
    while (!re.test(log.text)) {
      if (Date.now() > until) throw new Error(`no line ${re} (${what}) in the host's log:\n${log.text}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  return log;
}

// A player ended on purpose leaves with a close of 1000; one whose process is killed is lost.
// `args` runs one player named NAME for SECONDS; each way of ending is one row. A row ended by
// its --seconds whose game had not joined by then (a busy machine took longer than that to
// let it in) is run again, under a new name, for twice as long, up to RUNS runs in all.
async function goodbyes(host, args, rows) {
  const RUNS = 5;
  const log = hostLog(host);
  for (const row of rows) {
    let name = row.name;
    let run;
    for (let seconds = row.seconds, attempt = 1; ; seconds *= 2, name = `${row.name}${++attempt}`) {
      const running = runClient(args(name, seconds || LONG));
      const joined = new RegExp(`"${name}" from \\S+ joined slot`);
      if (row.end) {
        await log.waitFor(joined, `${name} joined`, 600);
        await row.end(running.child);
      }
      run = await running;
      if (!row.seconds) break;
      // The host's line for its join may come a little after the game ended.
      const gotIn = !/^never joined: /m.test(run.stdout) && await log.waitFor(joined, `${name} joined`, 10).then(() => true, () => false);
      if (gotIn) break;
      if (attempt >= RUNS) throw new Error(`${name}: not let in within its ${seconds} s, the last of ${RUNS} runs:\n${run.stdout}${run.stderr}\n${log.text}`);
      console.log(`${name}: not let in within its ${seconds} s; run ${attempt + 1} of ${RUNS}, for ${seconds * 2} s`);
    }
    if (row.code !== undefined) assert.strictEqual(run.code, row.code, `${name}: exit code ${run.code}\n${run.stdout}${run.stderr}`);
    if (row.signal) assert.strictEqual(run.signal, row.signal, `${name}: ended by ${run.signal}\n${run.stdout}${run.stderr}`);
    await log.waitFor(new RegExp(`"${name}" left slot \\d+ \\(\\d+ players?\\): ${row.leaves}$`, 'm'), `${name} left`);
    console.log(`${name}: ${row.leaves}`);
  }
}

// The statistics lines of a headless run, with the player id and snapshot rate of each.
function statLines(stdout) {
  const lines = [];
  for (const line of stdout.split('\n')) {
    const m = /^\[\s*\d+s\] id (-?\d+) .* snaps\/s (\d+) /.exec(line);
    if (m) lines.push({ line, id: Number(m[1]), snaps: Number(m[2]) });
  }
  return lines;
}

// A run that ends on its own, refused or failing, is given time enough to get there however
// busy the machine is: its --seconds only bound a hang.
const LONG = 600;

// A headless player NAME joins, plays until one of its statistics lines shows snapshots
// (however long a busy machine takes to get there), then quits as a player does (Ctrl-C): it
// stays joined throughout and leaves the room with 1000. `args` are all but --seconds and
// --name; `log` is the host's (hostLog). Resolves with its statistics lines.
async function playsAndLeaves(log, args, name, env = {}, { until = (lines) => lines.some((l) => l.snaps > 0) } = {}) {
  const running = runClient([...args, '--seconds', String(LONG), '--name', name], env);
  let out = '';
  const played = new Promise((resolve) => {
    running.child.stdout.on('data', (d) => {
      out += d;
      if (until(statLines(out))) resolve();
    });
  });
  const ended = running.then((run) => {
    throw new Error(`${name}: ended before it had played (${run.code ?? run.signal})\n${run.stdout}${run.stderr}`);
  });
  ended.catch(() => {});
  await Promise.race([played, ended]);
  running.child.kill('SIGINT');
  const run = await running;
  assert.strictEqual(run.signal, 'SIGINT', `${name}: ended by ${run.code ?? run.signal}\n${run.stdout}${run.stderr}`);
  assert.doesNotMatch(run.stdout, /^disconnected:/m, `${name}:\n${run.stdout}`);
  const lines = statLines(run.stdout);
  for (const l of lines) assert.ok(l.id >= 0, `${name}: not joined: ${l.line}`);
  const left = new RegExp(`"${name}" left slot \\d+ \\(\\d+ players?\\): (.*)$`, 'm');
  await log.waitFor(left, `${name} left`);
  assert.strictEqual(left.exec(log.text)[1], 'closed by the client: 1000', `${name} left:\n${log.text}`);
  console.log(`${name}: ${lines[lines.length - 1].line}`);
  return lines;
}

function roomArgs(url, room, bots = 2) {
  return ['--bot', '--server', url, '--room', room, '--bots', String(bots)];
}

function botArgs(url, room, seconds, bots = 2) {
  return [...roomArgs(url, room, bots), '--seconds', String(seconds)];
}

// A test CA, a server certificate it signs for 127.0.0.1 and localhost, one it signs for
// another name only, one that expired yesterday, and an unrelated CA that signs nothing we serve.
function makeCertificates(dir) {
  const openssl = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  const ca = (name) =>
    openssl('req', '-x509', ...ec, '-keyout', `${name}.key`, '-out', `${name}.pem`, '-days', '2', '-subj', `/CN=${name}`,
      '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign');
  const leaf = (name, san, days = 2) => {
    openssl('req', '-new', ...ec, '-keyout', `${name}.key`, '-out', `${name}.csr`, '-subj', `/CN=${name}`);
    fs.writeFileSync(path.join(dir, `${name}.ext`), `subjectAltName=${san}\nextendedKeyUsage=serverAuth\n`);
    openssl('x509', '-req', '-in', `${name}.csr`, '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
      '-days', String(days), '-out', `${name}.pem`, '-extfile', `${name}.ext`);
  };
  ca('ca');
  ca('stranger');
  leaf('server', 'IP:127.0.0.1,DNS:localhost');
  leaf('elsewhere', 'DNS:elsewhere.example');
  leaf('expired', 'IP:127.0.0.1,DNS:localhost', -1);
  const f = (name) => path.join(dir, name);
  return { ca: f('ca.pem'), stranger: f('stranger.pem'), server: [f('server.pem'), f('server.key')],
    elsewhere: [f('elsewhere.pem'), f('elsewhere.key')], expired: [f('expired.pem'), f('expired.key')] };
}

function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tulmo-e2e-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Opens a raw room connection that says Hello; resolves with its slot from the Welcome.
function human(WebSocket, url, name) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url, { perMessageDeflate: false });
    ws.on('open', () => {
      const n = Buffer.from(name);
      ws.send(Buffer.concat([Buffer.from([1, 116, 0, n.length]), n, Buffer.from([255, 0, 0])]));
    });
    ws.on('message', (data) => {
      if (data[0] === 10) resolve({ ws, slot: data[3] });
      if (data[0] === 14) reject(new Error(`refused with reason ${data[1]}`));
    });
    ws.on('error', reject);
    ws.on('close', (code, reason) => reject(new Error(`${name}: closed before its Welcome: ${code} ${reason}`)));
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A relay between the game and the host that holds every byte both ways while told to (or only
// what the game sends, with hold('up')), then delivers it all in order, as TCP does when a
// network comes back after a drop-out; an end is held with the bytes of its way. A router
// that dies and comes back (restart()) never passes nor ends what its connections had, and
// passes new ones. It connects to the host from the loopback address `from`. Resolves with
// { port, hold(way), release(), restart(), toHost() (bytes passed on to the host so far),
// close() }.
function startRelay(hostPort, from = '127.0.0.1') {
  let holding = null; // 'both', 'up' or null
  let held = []; // [socket, chunk or null for an end] in the order they came
  let toHost = 0;
  let requests = 0; // connections whose client has sent anything
  const sockets = new Set();
  const pairs = new Set();
  const holds = (up) => holding === 'both' || (holding === 'up' && up);
  const pass = (pair, side, to, up) => side.on('data', (chunk) => {
    if (pair.dead) return;
    if (up) {
      toHost += chunk.length;
      if (!pair.asked) requests++;
      pair.asked = true;
    }
    if (holds(up)) held.push([to, chunk]);
    else to.write(chunk);
  });
  const server = net.createServer((client) => {
    const host = net.connect({ port: hostPort, host: '127.0.0.1', localAddress: from });
    for (const s of [client, host]) {
      sockets.add(s);
      s.on('error', () => {});
      s.on('close', () => sockets.delete(s));
    }
    const pair = { dead: false };
    pairs.add(pair);
    pass(pair, client, host, true);
    pass(pair, host, client, false);
    const passEnd = (side, to, up) => side.on('end', () => {
      if (pair.dead) return;
      if (holds(up)) held.push([to, null]);
      else to.end();
    });
    passEnd(client, host, true);
    passEnd(host, client, false);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    port: server.address().port,
    hold: (way = 'both') => { holding = way; },
    release: () => {
      holding = null;
      for (const [to, chunk] of held) {
        if (chunk === null) to.end();
        else to.write(chunk);
      }
      held = [];
    },
    restart: () => {
      for (const pair of pairs) pair.dead = true;
      pairs.clear();
      holding = null;
      held = [];
    },
    toHost: () => toHost,
    requests: () => requests,
    close: () => {
      server.close();
      for (const s of sockets) s.destroy();
    },
  })));
}

// A headless player whose network drops out for `seconds` once it plays (`playSeconds` after it
// joined): through the relay both ways are held (or only what it sends, with way 'up'), then
// delivered at once. It must stay, play on, and leave as a player who quits (Ctrl-C) with 1000.
async function dropOut(host, log, scheme, seconds, env, way = 'both', playSeconds = 2) {
  const name = `${way === 'up' ? 'upstall' : 'drop'}${seconds}${scheme}`;
  const relay = await startRelay(host.port);
  const url = `${scheme}://127.0.0.1:${relay.port}`;
  const running = runClient(['--bot', '--server', url, '--room', name, '--bots', '0', '--seconds', '900', '--name', name], env);
  let out = '';
  const lines = []; // statistics lines with when they came
  running.child.stdout.on('data', (d) => {
    out += d;
    for (const line of String(d).split('\n')) {
      const m = /^\[\s*\d+s\] id (-?\d+) .* snaps\/s (\d+) .* acks (\d+) /.exec(line);
      if (m) lines.push({ line, id: Number(m[1]), snaps: Number(m[2]), acks: Number(m[3]), at: performance.now() });
    }
  });
  const ended = running.then((run) => { throw new Error(`${name} ended early (${run.code ?? run.signal}):\n${run.stdout}${run.stderr}`); });
  ended.catch(() => {});
  const race = (promise) => Promise.race([promise, ended]);
  await race(log.waitFor(new RegExp(`"${name}" from \\S+ joined slot`), `${name} joined`, 600));
  await race(sleep(playSeconds * 1000)); // playing
  relay.hold(way);
  await race(sleep(seconds * 1000));
  const releasedAt = performance.now();
  const sentBefore = relay.toHost();
  const acksBefore = Math.max(0, ...lines.map((l) => l.acks));
  relay.release();
  // Playing again: a statistics line whose second lies wholly after the held messages came.
  const until = releasedAt + 120000;
  while (!lines.some((l) => l.at > releasedAt + 3000 && l.id >= 0 && l.snaps > 0)) {
    if (performance.now() > until) throw new Error(`${name}: no snapshots after the drop-out\n${out}`);
    await race(sleep(100));
  }
  // The room has read what was held and the inputs after it: acknowledgements move again.
  while (!lines.some((l) => l.at > releasedAt && l.acks > acksBefore)) {
    if (performance.now() > until) throw new Error(`${name}: no acknowledgement after the stall\n${out}`);
    await race(sleep(100));
  }
  // Its inputs reach the room again (about 1.2 kB a second).
  while (relay.toHost() - sentBefore <= 2000) {
    if (performance.now() > until) throw new Error(`${name}: ${relay.toHost() - sentBefore} bytes to the host after the drop-out\n${out}`);
    await race(sleep(100));
  }
  running.child.kill('SIGINT');
  const run = await running;
  assert.strictEqual(run.signal, 'SIGINT', `${name}: ended by ${run.code ?? run.signal}\n${run.stdout}${run.stderr}`);
  assert.ok(!/^disconnected:/m.test(run.stdout), `${name}:\n${run.stdout}`);
  await log.waitFor(new RegExp(`"${name}" left slot \\d+ \\(\\d+ players?\\): (.*)$`, 'm'), `${name} left`);
  const left = new RegExp(`"${name}" left slot \\d+ \\(\\d+ players?\\): (.*)$`, 'm').exec(log.text)[1];
  assert.strictEqual(left, 'closed by the client: 1000', `${name} left with ${left}`);
  relay.close();
  console.log(`${name}: held ${seconds} s, played on (${lines.filter((l) => l.at > releasedAt).map((l) => l.snaps).join(', ')} snapshots a second after), then left: ${left}`);
}

// A relay between the game and the host that, once told to, holds every byte the host sends
// while the game's own still pass: a network whose way down has stopped. Resolves with
// { port, holdDown(), close() }.
function startDownHoldingRelay(hostPort) {
  let holding = false;
  const sockets = new Set();
  const server = net.createServer((client) => {
    const host = net.connect({ port: hostPort, host: '127.0.0.1' });
    for (const s of [client, host]) {
      sockets.add(s);
      s.on('error', () => {});
      s.on('close', () => sockets.delete(s));
    }
    client.on('data', (chunk) => host.write(chunk));
    // Read on and kept here, so the host's own queue for the game never fills.
    host.on('data', (chunk) => { if (!holding) client.write(chunk); });
    client.on('end', () => host.end());
    host.on('end', () => client.end());
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    port: server.address().port,
    holdDown: () => { holding = true; },
    close: () => {
      server.close();
      for (const s of sockets) s.destroy();
    },
  })));
}

const cases = {
  // The room's bytes stop reaching a player while the host still hears it: after 30 s without
  // a snapshot the game gives the room up, and its close says why, so the host's line for it
  // tells a give-up from a player's quit ("closed by the client: 1000").
  async 'giveup-reason'() {
    const host = await startHost();
    const log = hostLog(host);
    const relay = await startDownHoldingRelay(host.port);
    const name = 'givesup';
    const running = runClient(['--bot', '--server', `ws://127.0.0.1:${relay.port}`, '--room', name, '--bots', '0',
      '--seconds', '900', '--name', name]);
    const ended = running.then((run) => { throw new Error(`${name} ended before the hold (${run.code ?? run.signal}):\n${run.stdout}${run.stderr}`); });
    ended.catch(() => {});
    await Promise.race([log.waitFor(new RegExp(`"${name}" from \\S+ joined slot`), `${name} joined`, 600), ended]);
    await Promise.race([sleep(2000), ended]); // playing
    relay.holdDown();
    const run = await running;
    assert.strictEqual(run.code, 1, `${name}: exit code ${run.code ?? run.signal}\n${run.stdout}${run.stderr}`);
    assert.match(run.stdout, /^disconnected: nothing has come from the room for 30 s$/m, run.stdout);
    const leaves = new RegExp(`"${name}" left slot \\d+ \\(\\d+ players?\\): (.*)$`, 'm');
    await log.waitFor(leaves, `${name} left`);
    const left = leaves.exec(log.text)[1];
    assert.strictEqual(left, 'closed by the client: 1000 nothing has come from the room for 30 s', `${name} left with ${left}`);
    relay.close();
    console.log(`${name}: the room's bytes held, the game gave up: ${left}`);
  },

  // A home whose network dies: four players of one address play through relays that then
  // pass nothing either way and end nothing, their games are killed, and the same four start
  // again at once through the relays come back, while their places have been silent for less
  // than the 3 s that lets them be taken over. Two of them are two games of one home (one
  // home folder, so one identity), side by side. All four get in at the default of 4 players
  // an address, each waiting for a place of its own game and then taking it over (the room
  // counts the two others and the four, not eight); two live players of another address,
  // both without a name, joined seconds apart, stay the whole time.
  async reconnect() {
    const host = await startHost();
    const log = hostLog(host);
    const household = ['ann', 'bob', 'cy', 'dot'];
    const unnamed = 'Player'; // the game's name for a player who never set one
    const REPLACED = 'closed by the host: 1008 replaced by a new connection from the same address';
    // Each game is another machine's, with a home folder of its own (where a game keeps its
    // identity), but dot's, which plays on cy's machine beside his; one that comes back does
    // so from its own.
    const homes = fs.mkdtempSync(path.join(os.tmpdir(), 'tulmo-homes-'));
    const sharing = { dot: 'cy' };
    const homeOf = (who) => {
      const dir = path.join(homes, who);
      fs.mkdirSync(dir, { recursive: true });
      return dir;
    };
    const play = (url, name, who = sharing[name] ?? name) => runClient(['--bot', '--server', url, '--room', 'home', '--bots', '0',
      '--seconds', '900', ...(name ? ['--name', name] : [])], { HOME: homeOf(who) });
    const joins = (name) => log.text.split('\n').filter((l) => l.startsWith(`room "home": "${name}" from `)).length;
    const waitJoins = async (name, n) => {
      const until = Date.now() + 600000;
      while (joins(name) < n) {
        if (Date.now() > until) throw new Error(`${name} did not join ${n} times:\n${log.text}`);
        await sleep(50);
      }
    };
    // Every run that ends before it is told to fails the case.
    const ended = [];
    const watch = (running, what) => {
      ended.push(running.then((run) => {
        if (!running.stopping) throw new Error(`${what} ended (${run.code ?? run.signal}):\n${run.stdout}${run.stderr}`);
        return new Promise(() => {}); // stopped on purpose: no race ends with it
      }));
      return running;
    };
    const race = (promise) => Promise.race([promise, ...ended]);

    // The siblings, seconds apart: the first has been heard from all along when the second's
    // Hello of the same name, from another game, comes.
    const siblingRelays = await Promise.all([1, 2].map((i) => startRelay(host.port, '127.0.0.2')));
    const siblings = [watch(play(`ws://127.0.0.1:${siblingRelays[0].port}`, null, 'sibling1'), 'the first sibling')];
    await race(waitJoins(unnamed, 1));
    const firstAt = performance.now();
    // A relay for each home: the two games of one home share its network (and a game's value
    // for a host is made for the host's address and port, so they must reach it alike).
    const homeNames = [...new Set(household.map((name) => sharing[name] ?? name))];
    const relays = await Promise.all(homeNames.map(() => startRelay(host.port, '127.0.0.1')));
    const door = (name) => `ws://127.0.0.1:${relays[homeNames.indexOf(sharing[name] ?? name)].port}`;
    const ghosts = household.map((name) => watch(play(door(name), name), name));
    for (const name of household) await race(waitJoins(name, 1));
    await race(sleep(Math.max(0, firstAt + 4000 - performance.now())));
    siblings.push(watch(play(`ws://127.0.0.1:${siblingRelays[1].port}`, null, 'sibling2'), 'the second sibling'));
    await race(waitJoins(unnamed, 2));
    await race(sleep(2000)); // playing

    // The router dies: nothing passes, nothing ends; the games are killed.
    for (const r of relays) r.hold();
    for (const g of ghosts) {
      g.stopping = true;
      g.child.kill('SIGKILL');
    }
    await Promise.all(ghosts);

    // The router comes back at once; each game comes back from its own home to the same
    // address (the value a game gives a host is made for that host's address): its own
    // identity is all that tells it from its siblings, and the two games of one home each
    // take one of that home's two places. The host is stopped while the games start, until
    // each has sent its request, so that however long a busy machine takes to start four
    // games, their Hellos come while their places have been silent for less than 3 s of the
    // host's running time (its own hold-ups are nobody's silence), and wait for them.
    for (const r of relays) r.restart();
    const asked = relays.map((r) => r.requests() + household.filter((name) => door(name) === `ws://127.0.0.1:${r.port}`).length);
    host.process.kill('SIGSTOP');
    const back = household.map((name) => watch(play(door(name), name), `${name} again`));
    try {
      for (const until = Date.now() + 120000; !relays.every((r, i) => r.requests() >= asked[i]);) {
        if (Date.now() > until) throw new Error('the games sent no requests within 120 s');
        await race(sleep(20));
      }
    } finally {
      host.process.kill('SIGCONT');
    }
    for (const name of household) await race(waitJoins(name, 2));
    await race(sleep(3000)); // playing, beside the siblings
    const lines = log.text.split('\n').filter((l) => l.startsWith('room "home": '));
    for (const name of household) {
      const left = lines.filter((l) => l.startsWith(`room "home": "${name}" left slot `));
      assert.deepStrictEqual(left.map((l) => l.replace(/^.*\): /, '')), [REPLACED], log.text);
    }
    assert.doesNotMatch(log.text, /^refused /m, log.text);
    assert.ok(!lines.some((l) => l.startsWith(`room "home": "${unnamed}" left`)), log.text);
    const counts = lines.map((l) => /\((\d+) players?\)/.exec(l)).filter(Boolean).map((m) => Number(m[1]));
    assert.strictEqual(counts[counts.length - 1], 6, log.text);
    assert.ok(Math.max(...counts) <= 6, log.text);
    // A second game of one of them, from the same home, while that one plays: a player of its
    // own, judged by the address's limit (here its fifth player), turned away in words it
    // shows, and the one playing plays on (below).
    const twin = await race(play(door(household[0]), household[0]));
    assert.strictEqual(twin.code, 1, `the second ${household[0]}: exit code ${twin.code}\n${twin.stdout}${twin.stderr}`);
    const full = '1008 one address may have at most 4 players in a room';
    assert.match(twin.stdout, new RegExp(`^disconnected: closed: ${full}$`, 'm'), twin.stdout);
    await log.waitFor(new RegExp(`^refused 127\\.0\\.0\\.1 /net/home\\S*: ${full}$`, 'm'), 'the second game refused');
    console.log(`the second ${household[0]}: ${twin.stdout.trim().split('\n').pop()}`);

    for (const running of [...siblings, ...back]) {
      running.stopping = true;
      running.child.kill('SIGINT');
    }
    for (const run of await Promise.all([...siblings, ...back])) {
      assert.ok(!/^disconnected:/m.test(run.stdout), run.stdout);
    }
    for (const r of [...relays, ...siblingRelays]) r.close();
    fs.rmSync(homes, { recursive: true, force: true });
    console.log(lines.join('\n'));
  },

  // Network drop-outs of 9 s and 20 s (shorter than the host's 30 s silence limit) over ws://
  // and wss://: what the game sent meanwhile stays within the host's burst, and it plays on.
  // Two games of one home (one address, two machines, both without a name) in one room: the
  // first one stalls, and the second joins 4 s into it, when the host has heard nothing from
  // the first for longer than a takeover's silence. First its upload stalls for 8 s (its relay
  // holds what it sends), then, in another room, its game is stopped for 6 s (SIGSTOP). The
  // first plays on both times and leaves with its own 1000 when it quits; the second gets in.
  async siblings() {
    const host = await startHost();
    const log = hostLog(host);
    const homes = fs.mkdtempSync(path.join(os.tmpdir(), 'tulmo-homes-'));
    const stalls = [{ room: 'upload', ms: 8000 }, { room: 'stopped', ms: 6000, stop: true }];
    for (const stall of stalls) {
      const lines = () => log.text.split('\n').filter((l) => l.startsWith(`room "${stall.room}": "Player" `));
      const play = async (who) => {
        const home = path.join(homes, who);
        fs.mkdirSync(home);
        const relay = await startRelay(host.port, '127.0.0.2');
        const running = runClient(['--bot', '--server', `ws://127.0.0.1:${relay.port}`, '--room', stall.room, '--bots', '0',
          '--seconds', '900'], { HOME: home });
        running.then((run) => {
          if (!running.stopping) fail(`${who} ended (${run.code ?? run.signal}):\n${run.stdout}${run.stderr}\n${log.text}`);
        });
        return { relay, running };
      };
      const waitJoins = async (n) => {
        const until = Date.now() + 600000;
        while (lines().filter((l) => / joined slot /.test(l)).length < n) {
          if (Date.now() > until) throw new Error(`not ${n} joins in ${stall.room}:\n${log.text}`);
          await sleep(50);
        }
      };
      const first = await play(`${stall.room}-first`);
      await waitJoins(1);
      const slot = / joined slot (\d+) /.exec(lines()[0])[1];
      await sleep(2000); // playing
      const stalledAt = performance.now();
      if (stall.stop) first.running.child.kill('SIGSTOP');
      else first.relay.hold('up');
      await sleep(4000);
      const second = await play(`${stall.room}-second`);
      await waitJoins(2);
      await sleep(Math.max(0, stalledAt + stall.ms - performance.now()));
      if (stall.stop) first.running.child.kill('SIGCONT');
      else first.relay.release();
      await sleep(3000); // playing again
      assert.ok(!lines().some((l) => / left slot /.test(l)), log.text);
      first.running.stopping = true;
      first.running.child.kill('SIGINT');
      const run = await first.running;
      assert.ok(!/^disconnected:/m.test(run.stdout), run.stdout);
      await log.waitFor(new RegExp(`^room "${stall.room}": "Player" left slot ${slot} `, 'm'), 'the first left');
      const left = lines().filter((l) => / left slot /.test(l));
      assert.deepStrictEqual(left.map((l) => l.replace(/^.*\): /, '')), ['closed by the client: 1000'], log.text);
      assert.match(left[0], new RegExp(` left slot ${slot} `), log.text);
      second.running.stopping = true;
      second.running.child.kill('SIGINT');
      await second.running;
      first.relay.close();
      second.relay.close();
      console.log(lines().join('\n'));
    }
    assert.doesNotMatch(log.text, /replaced/, log.text);
    fs.rmSync(homes, { recursive: true, force: true });
  },

  async dropout() {
    const certs = makeCertificates(tempDir());
    const [plain, tls] = await Promise.all([startHost(), startHost(['--cert', certs.server[0], '--key', certs.server[1]])]);
    const trust = { SSL_CERT_FILE: certs.ca, SSL_CERT_DIR: '/nonexistent' };
    const [plainLog, tlsLog] = [hostLog(plain), hostLog(tls)];
    await Promise.all([
      dropOut(plain, plainLog, 'ws', 9, {}),
      dropOut(plain, plainLog, 'ws', 20, {}),
      dropOut(tls, tlsLog, 'wss', 9, trust),
      dropOut(tls, tlsLog, 'wss', 20, trust),
    ]);
  },

  // Only what the game sends is held, for 10 s and 20 s, 8 s after it joined, while the room's
  // snapshots still come (a congested uplink, a proxy that stopped reading): it holds its
  // inputs back, so the host reads no flood when the backlog arrives, and it plays on.
  async 'upload-stall'() {
    const certs = makeCertificates(tempDir());
    const [plain, tls] = await Promise.all([startHost(), startHost(['--cert', certs.server[0], '--key', certs.server[1]])]);
    const trust = { SSL_CERT_FILE: certs.ca, SSL_CERT_DIR: '/nonexistent' };
    const [plainLog, tlsLog] = [hostLog(plain), hostLog(tls)];
    await Promise.all([
      dropOut(plain, plainLog, 'ws', 10, {}, 'up', 8),
      dropOut(plain, plainLog, 'ws', 20, {}, 'up', 8),
      dropOut(tls, tlsLog, 'wss', 20, trust, 'up', 8),
    ]);
  },

  // Joins over plain WebSocket, receives snapshots and leaves.
  async ws() {
    const host = await startHost();
    await playsAndLeaves(hostLog(host), roomArgs(host.url, 'test'), 'ws');
  },

  // The same over TLS, the test CA trusted through OpenSSL's standard variable.
  async wss() {
    const certs = makeCertificates(tempDir());
    const host = await startHost(['--cert', certs.server[0], '--key', certs.server[1]]);
    assert.match(host.url, /^wss:/);
    await playsAndLeaves(hostLog(host), roomArgs(host.url, 'test'), 'wss', { SSL_CERT_FILE: certs.ca, SSL_CERT_DIR: '/nonexistent' });
    // Plain ws:// to it is told the host may speak TLS.
    const plain = await runClient(botArgs(host.url.replace('wss://', 'ws://'), 'test', LONG));
    assert.strictEqual(plain.code, 1, `ws:// to a TLS host: exit code ${plain.code}\n${plain.stdout}`);
    assert.match(plain.stdout, /^disconnected: unable to connect to 127\.0\.0\.1: the handshake failed: the server hung up without an HTTP answer and may speak TLS \(try wss:\/\/\)$/m, plain.stdout);
    console.log(`ws:// to a TLS host: ${plain.stdout.trim()}`);
  },

  // A certificate from an unknown CA, for another name, or out of date ends the run with a clear text.
  async 'wss-untrusted'() {
    const dir = tempDir();
    const certs = makeCertificates(dir);
    const good = await startHost(['--cert', certs.server[0], '--key', certs.server[1]]);
    const wrongName = await startHost(['--cert', certs.elsewhere[0], '--key', certs.elsewhere[1]]);
    const expired = await startHost(['--cert', certs.expired[0], '--key', certs.expired[1]]);
    const runs = [
      ['an unknown CA', good.url, certs.stranger,
        /: the server's certificate is not signed by an authority trusted here \(\d+: (unable to get local issuer certificate|self[- ]signed.*)\)$/],
      ['a certificate for another name', wrongName.url, certs.ca,
        /: the server's certificate is not for 127\.0\.0\.1 \(\d+: IP address mismatch\)$/],
      ['an expired certificate', expired.url, certs.ca, /: the server's certificate has expired \(\d+: certificate has expired\)$/],
    ];
    const results = await Promise.all(runs.map(([, url, trust]) =>
      runClient(botArgs(url, 'test', LONG), { SSL_CERT_FILE: trust, SSL_CERT_DIR: '/nonexistent' })));
    runs.forEach(([what, , , detail], i) => {
      const run = results[i];
      assert.strictEqual(run.code, 1, `${what}: exit code ${run.code}\n${run.stdout}`);
      const line = run.stdout.split('\n').find((l) => l.startsWith('disconnected: '));
      assert.ok(line, `${what}: no disconnected line\n${run.stdout}`);
      assert.match(line, /^disconnected: unable to connect to 127\.0\.0\.1: the TLS handshake failed: .+ \(\d+: .+\)$/, what);
      assert.match(line, detail, what);
      console.log(`${what}: ${line}`);
      assert.strictEqual(statLines(run.stdout).length, 0, `${what}: played without trust\n${run.stdout}`);
    });
  },

  // Twelve humans fill a room; the thirteenth is refused, and a freed slot is taken again.
  // An address written as a web page's: http:// is plain like ws://, and https:// is TLS like
  // wss://, never plain (to a plain host it fails in the TLS handshake).
  async schemes() {
    const certs = makeCertificates(tempDir());
    const [plain, tls] = await Promise.all([startHost(), startHost(['--cert', certs.server[0], '--key', certs.server[1]])]);
    const trust = { SSL_CERT_FILE: certs.ca, SSL_CERT_DIR: '/nonexistent' };
    const [plainLog, tlsLog] = [hostLog(plain), hostLog(tls)];
    const [, , httpsToPlain] = await Promise.all([
      playsAndLeaves(plainLog, roomArgs(plain.url.replace('ws://', 'http://'), 'test'), 'http'),
      playsAndLeaves(tlsLog, roomArgs(tls.url.replace('wss://', 'HTTPS://'), 'test'), 'HTTPS', trust),
      runClient(botArgs(plain.url.replace('ws://', 'https://'), 'test', LONG), trust),
    ]);
    assert.strictEqual(httpsToPlain.code, 1, `https:// to a plain host: exit code ${httpsToPlain.code}\n${httpsToPlain.stdout}`);
    assert.match(httpsToPlain.stdout, /^disconnected: unable to connect to 127\.0\.0\.1: the TLS handshake failed: /m,
      httpsToPlain.stdout);
    console.log(`https:// to a plain host: ${httpsToPlain.stdout.trim()}`);
  },

  async full() {
    const WebSocket = require(require.resolve('ws', { paths: [hostDir] }));
    // Every player here comes from one address.
    const host = await startHost(['--players-per-address', '12']);
    const url = `${host.url}/net/full?bots=3&skill=0.500000`;
    const people = [];
    for (let i = 0; i < 12; i++) people.push(await human(WebSocket, url, `p${i}`));
    assert.deepStrictEqual(people.map((p) => p.slot).sort((a, b) => a - b), [...Array(12).keys()]);

    const run = await runClient(botArgs(host.url, 'full', LONG, 3));
    assert.strictEqual(run.code, 1, `exit code ${run.code}\n${run.stdout}`);
    assert.match(run.stdout, /^disconnected: the room is full$/m);
    console.log(`the thirteenth: ${run.stdout.trim()}`);
    assert.strictEqual(statLines(run.stdout).length, 0, run.stdout);

    const leaving = people.pop();
    await new Promise((resolve) => {
      leaving.ws.on('close', resolve);
      leaving.ws.close();
    });
    const again = await human(WebSocket, url, 'late');
    assert.strictEqual(again.slot, leaving.slot);
    for (const p of [...people, again]) p.ws.terminate();
  },

  // The host's own limits: no Hello in time, too many messages of any kind, too large a message.
  // The short Hello limit has a host of its own: on a busy machine a room's first Welcome
  // can take longer than 0.3 s, and the joins below must not race it.
  async limits() {
    const WebSocket = require(require.resolve('ws', { paths: [hostDir] }));
    const hasty = await startHost(['--hello-timeout', '0.3', '--upgrade-timeout', '5']);
    const hastyUrl = `${hasty.url}/net/limits?bots=0&skill=0.500000`;
    const host = await startHost();
    const url = `${host.url}/net/limits?bots=0&skill=0.500000`;
    const closed = (ws) => new Promise((resolve) => ws.on('close', (code, reason) => resolve(`${code} ${reason}`)));
    const opened = (ws) => new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); });

    // A connection that never says its Hello, then, once it is open, one that never sends its
    // request: the former's 0.3 s end before the latter's 5 s (the default of 10 s would not),
    // however long this process is held up between the two.
    const silent = new WebSocket(hastyUrl);
    const silentClosed = closed(silent);
    assert.strictEqual(await Promise.race([opened(silent).then(() => 'open'), silentClosed]), 'open');
    const mute = await new Promise((resolve, reject) => {
      const m = net.connect({ port: hasty.port, host: '127.0.0.1' }, () => resolve(m));
      m.on('error', reject);
    });
    mute.on('data', () => {});
    const muteClosed = new Promise((resolve) => mute.on('close', resolve));
    assert.strictEqual(await silentClosed, '1008 no hello');
    await muteClosed;
    const lines = hasty.out().split('\n');
    const noHello = lines.findIndex((l) => /^closed 127\.0\.0\.1 \/net\/limits\?bots=0&skill=0\.500000: 1008 no hello$/.test(l));
    const noRequest = lines.indexOf('refused 127.0.0.1 connection: 408 no request within 5 s');
    assert.ok(noHello >= 0 && noRequest > noHello, hasty.out());

    // 500 at once, and again until the host gives up: on a busy machine a burst may reach the
    // host spread out over long enough for its budget to refill.
    const chatty = (await human(WebSocket, url, 'chatty')).ws;
    let chattyWhy = null;
    const chattyClosed = closed(chatty).then((why) => (chattyWhy = why));
    while (chattyWhy === null) {
      if (chatty.readyState === chatty.OPEN) for (let i = 0; i < 500; i++) chatty.send(Buffer.from([3, 0, 0, 0, 0]));
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.strictEqual(await chattyClosed, '1008 too many messages');

    const big = (await human(WebSocket, url, 'big')).ws;
    const bigClosed = closed(big);
    big.send(Buffer.alloc(9000, 3));
    assert.strictEqual((await bigClosed).split(' ')[0], '1009');

    // Pings, pongs and text frames count as well: host.hostile.

    // Only a Hello the room accepts counts; one of another version is turned away at once.
    const notHellos = [
      ['a Hello as text', String.fromCharCode(1, 116, 0, 1, 65, 255, 0, 0), '1008 no hello'],
      ['a lone Hello type byte', Buffer.from([1]), '1008 no hello'],
      ['a Hello of another version', Buffer.from([1, 115, 0, 1, 65, 255, 0, 0]),
        '1008 a Hello of protocol version 115; the rooms here speak 116'],
    ];
    for (const [what, message, expected] of notHellos) {
      const ws = new WebSocket(hastyUrl);
      const wsClosed = closed(ws);
      await opened(ws);
      ws.send(message);
      const timeout = new Promise((resolve) => setTimeout(() => resolve('still open after 60 s'), 60000).unref());
      assert.strictEqual(await Promise.race([wsClosed, timeout]), expected, what);
      ws.terminate();
    }
  },

  // SIGTERM closes the headless client's connection with 1001, and the client says so.
  async sigterm() {
    const host = await startHost();
    const running = runClient(botArgs(host.url, 'closing', LONG));
    const ended = running.then((run) => { throw new Error(`ended before it joined (${run.code ?? run.signal}):\n${run.stdout}${run.stderr}`); });
    ended.catch(() => {});
    await Promise.race([hostLog(host).waitFor(/^room "closing": .* joined slot /m, 'the player joined', 600), ended]);
    await sleep(500);
    host.process.kill('SIGTERM');
    const run = await running;
    assert.strictEqual(run.code, 1, `exit code ${run.code}\n${run.stdout}`);
    assert.match(run.stdout, /^disconnected: closed: 1001 the host is shutting down$/m, run.stdout);
    console.log(`after SIGTERM: ${run.stdout.trim().split('\n').pop()}`);
  },

  // A headless player ended by --seconds, Ctrl-C or a hang-up says goodbye; a killed one is lost.
  async goodbye() {
    const host = await startHost();
    const args = (name, seconds) => [...botArgs(host.url, 'bye', seconds, 0), '--name', name];
    await goodbyes(host, args, [
      { name: 'Sec', seconds: 2, code: 0, leaves: 'closed by the client: 1000' },
      // Ended by the signal as before, after closing the connection.
      { name: 'Int', end: (c) => c.kill('SIGINT'), signal: 'SIGINT', leaves: 'closed by the client: 1000' },
      // The terminal that started it closed.
      { name: 'Hup', end: (c) => c.kill('SIGHUP'), signal: 'SIGHUP', leaves: 'closed by the client: 1000' },
      { name: 'Kil', end: (c) => c.kill('SIGKILL'), signal: 'SIGKILL', leaves: 'the connection was lost' },
    ]);
  },

  // The same for the windowed game, on the display the test runs under: --seconds, Escape
  // pressed in the window, Ctrl-C and a hang-up.
  async 'goodbye-window'() {
    if (!process.env.DISPLAY) throw new Error('goodbye-window wants a display (run it under run_with_xvfb.sh)');
    const host = await startHost();
    const args = (name, seconds) => ['--server', host.url, '--room', 'window', '--bots', '0', '--seconds', String(seconds),
      '--size', '320x200', '--no-msaa', '--mute', '--color', '1', '--hat', 'cap', '--name', name];
    const escape = async () => {
      execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^tulmo$', 'windowfocus', '--sync']);
      execFileSync('xdotool', ['key', 'Escape']);
    };
    await goodbyes(host, args, [
      { name: 'Sec', seconds: 3, code: 0, leaves: 'closed by the client: 1000' },
      { name: 'Esc', end: escape, code: 0, leaves: 'closed by the client: 1000' },
      { name: 'Int', end: (c) => c.kill('SIGINT'), code: 0, leaves: 'closed by the client: 1000' },
      { name: 'Hup', end: (c) => c.kill('SIGHUP'), code: 0, leaves: 'closed by the client: 1000' },
    ]);
  },

  // One connection floods its room with SetMap and pong frames just under the message
  // rate; a headless client in another room on the same worker keeps its snapshots. What the
  // flood may cost that room is the flooded room's map builds, one per 3 s: they are counted
  // against the clock. How many snapshots a second reach the client on a busy machine is no
  // matter for a test (make bench-host measures the host under floods): each of its seconds
  // has some.
  async soak() {
    const WebSocket = require(require.resolve('ws', { paths: [hostDir] }));
    const host = await startHost(['--workers', '1']);
    const flooder = (await human(WebSocket, `${host.url}/net/flooded?bots=4&skill=0.500000`, 'flood')).ws;
    let floodClosed = null;
    flooder.on('close', (code, reason) => (floodClosed = `${code} ${reason}`));
    // The maps of the flooded room's snapshots, as they change.
    const maps = [];
    flooder.on('message', (m) => {
      if (m[0] === 11 && m.length > 68 && m[68] !== maps.at(-1)) maps.push(m[68]);
    });
    let sent = 0;
    let round = 0;
    const floodFrom = performance.now();
    // At most 110 a second: a SetMap every 10 ms and a pong every tenth time.
    const flood = setInterval(() => {
      if (flooder.readyState !== flooder.OPEN) return;
      flooder.send(Buffer.from([5, 12 + (sent % 2)]));
      sent++;
      if (++round % 10 === 0) {
        flooder.pong();
        sent++;
      }
    }, 10);
    // The calm player plays until it has two lines after its first (whose second may have begun
    // before it was let in), however long a busy machine takes to let it in, then quits.
    const lines = await playsAndLeaves(hostLog(host), roomArgs(host.url, 'calm', 3), 'calm', {}, { until: (l) => l.length >= 3 });
    clearInterval(flood);
    const floodSeconds = (performance.now() - floodFrom) / 1000;
    const counted = lines.slice(1);
    for (const l of counted) assert.ok(l.snaps > 0, `no snapshots for a second under the flood: ${l.line}`);
    assert.strictEqual(floodClosed, null, 'the flooder was kicked below the rate');
    // The first map, then one switch per 3 s at most (and one a round's end may make).
    const switches = maps.length - 1;
    assert.ok(switches <= 2 + floodSeconds / 3, `the flooded room switched its map ${switches} times in ${floodSeconds.toFixed(1)} s`);
    console.log(`flood: ${sent} frames sent in ${floodSeconds.toFixed(1)} s, ${switches} map switches; ` +
      `the calm client's snapshots a second: ${counted.map((l) => l.snaps).join(', ')}`);
    flooder.terminate();
  },

  // Addresses the host turns away before the WebSocket opens.
  async refused() {
    const host = await startHost();
    // The client shows the reason the host gave in its answer.
    const runs = [
      [['--bot', '--server', host.url, '--room', ' padded ', '--seconds', String(LONG)], 400, 'room name'],
      [['--bot', '--server', host.url, '--room', 'x'.repeat(33), '--seconds', String(LONG)], 400, 'room name'],
      [['--bot', '--server', host.url.replace('ws://', 'wss://'), '--room', 'test', '--seconds', String(LONG)], null],
    ];
    const results = await Promise.all(runs.map(([args]) => runClient(args)));
    runs.forEach(([args, status, reason], i) => {
      const run = results[i];
      assert.strictEqual(run.code, 1, `${args.join(' ')}: exit code ${run.code}\n${run.stdout}`);
      const want = status === null
        ? /^disconnected: unable to connect to 127\.0\.0\.1: the TLS handshake failed: the server (closed the connection without answering as a TLS server|did not answer as a TLS server \(\d+: .+\))$/m
        : new RegExp(`^disconnected: the server answered ${status} instead of opening a WebSocket: .*${reason}.*$`, 'm');
      assert.match(run.stdout, want, `${args.join(' ')}: ${run.stdout}`);
      console.log(`${args.join(' ')}: ${run.stdout.trim()}`);
    });
    // A server that never answers: no statistics line before joining, then "never joined".
    const silent = net.createServer(() => {});
    await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
    const waiting = await runClient(['--bot', '--server', `ws://127.0.0.1:${silent.address().port}`, '--seconds', '6']);
    silent.close();
    assert.strictEqual(waiting.code, 1, `a silent server: exit code ${waiting.code}\n${waiting.stdout}`);
    assert.strictEqual(statLines(waiting.stdout).length, 0, `statistics before joining:\n${waiting.stdout}`);
    assert.match(waiting.stdout, /^never joined: no welcome from the room in 6 s$/m, waiting.stdout);
    console.log(`a silent server: ${waiting.stdout.trim()}`);
    // Bots the host would refuse are refused before connecting, as in the practice room.
    const tooMany = await runClient(['--bot', '--server', host.url, '--room', 'test', '--bots', '12', '--seconds', String(LONG)]);
    assert.strictEqual(tooMany.code, 2, `--bots 12: exit code ${tooMany.code}\n${tooMany.stdout}${tooMany.stderr}`);
    assert.strictEqual(tooMany.stderr, '--bots: a whole number of bots, 0 to 11\n');
    assert.strictEqual(tooMany.stdout, '');

    // Someone behind the same address opens bare connections far faster than the host takes
    // them: the player is told why it was turned away, not just that the connection was cut.
    // A refill may go to the player's connection now and then (it joins, and is ended), so it
    // tries a few times, each once the host has begun turning the flood away.
    const log = hostLog(host);
    let flooding = true;
    const flood = (async () => {
      while (flooding) {
        const s = net.connect({ port: host.port, host: '127.0.0.1' });
        s.on('error', () => {});
        s.on('connect', () => s.destroy());
        await new Promise((resolve) => setTimeout(resolve, 1));
      }
    })();
    const rate = /^disconnected: the server answered 429 instead of opening a WebSocket: one address may open 32 connections at once, then 4 a second$/m;
    let run = null;
    for (let attempt = 1; attempt <= 5 && !(run && rate.test(run.stdout)); attempt++) {
      // Past the burst of 32: the host has turned the flood away since the last attempt.
      const turnedAway = (text) => text.split('\n').filter((l) => /^refused 127\.0\.0\.1 connection: 429 /.test(l)).length;
      const before = turnedAway(log.text);
      const until = Date.now() + 120000;
      while (turnedAway(log.text) === before) {
        if (Date.now() > until) throw new Error(`the flood was never turned away:\n${log.text}`);
        await sleep(50);
      }
      const name = `crowded${attempt}`;
      const running = runClient(['--bot', '--server', host.url, '--room', 'crowded', '--seconds', String(LONG), '--name', name]);
      let over = false;
      const joined = new RegExp(`"${name}" from \\S+ joined slot`);
      (async () => {
        while (!over && !joined.test(log.text)) await sleep(50);
        if (!over) running.child.kill('SIGINT');
      })();
      run = await running;
      over = true;
      if (!rate.test(run.stdout) && attempt < 5) {
        console.log(`${name}: not turned away (${run.stdout.trim().split('\n').pop()}); run ${attempt + 1} of 5 after the flood is turned away again`);
      }
    }
    flooding = false;
    await flood;
    assert.strictEqual(run.code, 1, `exit code ${run.code}\n${run.stdout}`);
    assert.match(run.stdout, rate, run.stdout);
    console.log(`beside a connection flood: ${run.stdout.trim()}`);
  },
};

if (!cases[caseName] || !tulmo || !wasm) fail(`usage: e2e.js ${Object.keys(cases).join('|')} TULMO WASM`);
if (!fs.existsSync(path.join(hostDir, 'node_modules', 'ws'))) fail('the host has no node_modules: run scripts/deps.sh');
cases[caseName]().then(() => {
  for (const child of started) child.kill('SIGKILL');
  console.log(`ok: ${caseName}`);
  process.exit(0);
}, (e) => fail(e.stack || String(e)));
