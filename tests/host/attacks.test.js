'use strict';
// Attacks on the room host from inside its limits: room churn, floods of legal messages,
// fragment floods, refused sockets held open, map switches of those who never join or that
// the room ignores, rooms that trap or hang, players that fall silent. Each case starts its
// own host on loopback; the cases run side by side.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const { monitorEventLoopDelay } = require('perf_hooks');
const { startHost, sleep, after, connect, joinRoom, receivedUntil, rawSocket, recordAnswer, closedWithin, hello, quietAndTalker } = require('./host_helpers');

const roomUrl = (host, name, bots = 0) => `${host.url}/net/${encodeURIComponent(name)}?bots=${bots}&skill=0.500000`;
const stuckWasm = process.env.TULMO_STUCK_WASM;

function ipv6Loopback() {
  try {
    return require('os').networkInterfaces().lo?.some((a) => a.address === '::1') ?? false;
  } catch {
    return false;
  }
}

// CPU seconds of every thread of a process so far.
function cpuSeconds(pid) {
  let sum = 0;
  for (const t of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      sum += Number(fs.readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]) / 1e9;
    } catch {}
  }
  return sum;
}

// Waits for a condition on the host's log, polling; false after ms.
async function logShows(host, holds, ms) {
  const until = Date.now() + ms;
  while (!holds(host.out())) {
    if (Date.now() > until) return false;
    await sleep(50);
  }
  return true;
}

const count = (text, pattern) => (text.match(pattern) || []).length;
// Room lines the log held back are told as counts by the end of their second.
const held = (text, kind) => [...text.matchAll(new RegExp(`^\\((\\d+) more ${kind} from .* not shown\\)$`, 'gm'))]
  .reduce((n, m) => n + Number(m[1]), 0);
const roomsLeft = (out) => count(out, /^room .*: created with /gm) + held(out, 'rooms created') -
  count(out, /^room .*: dropped$/gm) - held(out, 'rooms dropped');

// An honest player in a room of its own: snapshot gaps and ping round trips while it plays.
// With `inputs` it also sends an Inputs message a tick, as a client does.
async function honestPlayer(host, name, { pingEveryMs = 100, inputs = false } = {}) {
  const ws = await joinRoom(roomUrl(host, name, 3), 'honest');
  const p = { ws, gaps: [], rtts: [], snapshots: 0, last: 0, since: 0, timers: [], closed: null };
  ws.closedWith.then((c) => (p.closed = c));
  const sent = new Map();
  const answered = new Set();
  let seq = 0;
  let seqAtBegin = 0;
  let inputsSent = 0;
  ws.on('message', (m) => {
    const now = performance.now();
    if (m[0] === 11) {
      if (p.last > 0) p.gaps.push(now - p.last);
      p.last = now;
      p.snapshots++;
    } else if (m[0] === 13) {
      const at = sent.get(m.readUInt32LE(1));
      if (at !== undefined) p.rtts.push(now - at);
      answered.add(m.readUInt32LE(1));
    }
  });
  p.pingsSent = () => seq;
  // Whether every Ping sent since begin() up to the `upTo`th has had its Pong.
  p.answeredSinceBegin = (upTo) => {
    for (let s = seqAtBegin + 1; s <= upTo; s++) if (!answered.has(s)) return false;
    return true;
  };
  p.sent = () => seq + inputsSent;
  p.timers.push(setInterval(() => {
    if (ws.readyState !== ws.OPEN) return;
    const b = Buffer.from([3, 0, 0, 0, 0]);
    b.writeUInt32LE(++seq, 1);
    sent.set(seq, performance.now());
    ws.send(b);
  }, pingEveryMs));
  if (inputs) {
    let inputSeq = 0;
    const input = Buffer.alloc(20);
    input[0] = 2;
    input[1] = 1;
    p.timers.push(setInterval(() => {
      if (ws.readyState !== ws.OPEN) return;
      input.writeUInt32LE(++inputSeq, 2);
      ws.send(input);
      inputsSent++;
    }, 16));
  }
  // How late this process's own event loop ran: a snapshot that arrives while the loop is held
  // up (by the attackers in this process, or by a busy machine) is seen that much later.
  p.begin = () => {
    seqAtBegin = seq;
    p.gaps = [];
    p.rtts = [];
    p.snapshots = 0;
    p.since = performance.now();
    if (p.loopDelay) p.loopDelay.disable();
    p.loopDelay = monitorEventLoopDelay({ resolution: 10 });
    p.loopDelay.enable();
  };
  p.figures = () => {
    const seconds = (performance.now() - p.since) / 1000;
    const sorted = [...p.rtts].sort((a, b) => a - b);
    return {
      snapsPerSecond: p.snapshots / seconds,
      worstGapMs: Math.max(0, ...p.gaps),
      rttMedianMs: sorted.length ? sorted[Math.floor(sorted.length / 2)] : Infinity,
      rttWorstMs: sorted.length ? sorted[sorted.length - 1] : Infinity,
      pongs: sorted.length,
      ownLagMs: p.loopDelay ? p.loopDelay.max / 1e6 : 0,
    };
  };
  p.stop = () => {
    if (p.loopDelay) p.loopDelay.disable();
    for (const timer of p.timers) clearInterval(timer);
    ws.terminate();
  };
  return p;
}

// Players of one room who join and then send `burst` Inputs messages of `size` bytes every
// 10 ms, joining again when closed, until `stopAt`; each sends at least one burst, however
// long a busy machine takes to let it join. Resolves with the close codes and reasons they met.
function legalFlood(host, room, addresses, perAddress, size, burst, stopAt) {
  const closes = new Map();
  const big = Buffer.alloc(size, 0);
  big[0] = 2;
  big[1] = 255;
  const one = async (localAddress) => {
    for (let bursts = 0; Date.now() < stopAt || (bursts === 0 && Date.now() < stopAt + 60000);) {
      let ws;
      try {
        ws = await joinRoom(roomUrl(host, room), 'flood', { localAddress });
      } catch {
        await sleep(100);
        continue;
      }
      for (; ws.readyState === ws.OPEN && (bursts === 0 || Date.now() < stopAt); bursts++) {
        if (ws.bufferedAmount < 1 << 20) for (let i = 0; i < burst; i++) ws.send(big);
        await sleep(10);
      }
      // A close on its way arrives however busy the machine.
      const closed = await Promise.race([ws.closedWith, after(3000, null)]);
      if (closed) closes.set(closed, (closes.get(closed) || 0) + 1);
      ws.terminate();
    }
  };
  const all = [];
  for (const a of addresses) for (let i = 0; i < perAddress; i++) all.push(one(a));
  return Promise.all(all).then(() => closes);
}

// One address opens a new room and closes it at once, again and again, `parallel` at a time.
function churn(host, localAddress, parallel, stopAt) {
  let n = 0;
  const open = new Set();
  const one = async () => {
    while (Date.now() < stopAt) {
      const ws = connect(roomUrl(host, `churn${localAddress}-${n++}`, 11), { localAddress });
      open.add(ws);
      try {
        await ws.opened;
        ws.send(hello('churn'));
      } catch {}
      ws.terminate();
      await ws.closedWith;
      open.delete(ws);
    }
  };
  return Promise.all(Array.from({ length: parallel }, one)).then(() => n);
}

// Connections from one address that join a room and send messages of two fragments each.
function fragments(host, localAddress, parallel, stopAt) {
  let messages = 0;
  const one = async () => {
    while (Date.now() < stopAt) {
      const ws = connect(roomUrl(host, 'frag'), { localAddress });
      try {
        await ws.opened;
        ws.send(hello('frag'));
        while (ws.readyState === ws.OPEN && Date.now() < stopAt) {
          ws.send(Buffer.alloc(2000, 3), { fin: false });
          ws.send(Buffer.alloc(2000, 3), { fin: true });
          messages++;
          await sleep(5);
        }
      } catch {}
      ws.terminate();
      await ws.closedWith;
    }
  };
  return Promise.all(Array.from({ length: parallel }, one)).then(() => messages);
}

test('attacks on the host', { concurrency: true }, async (t) => {
  const runs = [];

  runs.push(t.test('room churn and fragment floods: honest play goes on, then no rooms and no CPU within 5 s', async () => {
    const host = await startHost(['--workers', '2']);
    let honest = null;
    try {
      honest = await honestPlayer(host, 'honest');
      await receivedUntil(honest.ws, () => honest.snapshots > 10, 30000, 'snapshots');
      honest.begin();
      const stopAt = Date.now() + 6000;
      const churnFrom = performance.now();
      let churnMs = 0;
      const [rooms, frags] = await Promise.all([
        churn(host, '127.0.0.2', 4, stopAt).then((n) => {
          churnMs = performance.now() - churnFrom;
          return n;
        }),
        fragments(host, '127.0.0.3', 8, stopAt),
      ]);
      const f = honest.figures();
      console.log(`under churn (${rooms} room requests) and fragments (${frags} messages): ` +
        `${f.snapsPerSecond.toFixed(1)} snapshots/s, worst gap ${f.worstGapMs.toFixed(0)} ms, ` +
        `round trip median ${f.rttMedianMs.toFixed(1)} ms, worst ${f.rttWorstMs.toFixed(1)} ms; this process held up ${f.ownLagMs.toFixed(0)} ms at most`);
      // Generous: the attackers share this process and a loaded machine with the player. The
      // figures to hold (25 snapshots a second, round trips under 50 ms) are make bench-host's.
      assert.ok(f.worstGapMs < 3000 + f.ownLagMs, `a snapshot gap of ${f.worstGapMs.toFixed(0)} ms, this process held up ${f.ownLagMs.toFixed(0)} ms`);
      assert.ok(f.snapsPerSecond > 10, `${f.snapsPerSecond.toFixed(1)} snapshots/s`);
      // One address creates a burst of 8 rooms, then one every 6 s, however long the churn took.
      // Its creations held back are told under its address, or merged with those of others
      // when more than ten counts are held back in a second: those are counted as its too,
      // so that the bound never misses one. (Here only it and the fragment sender have lines
      // held back, at most eight counts a second, so none are merged.)
      const created = count(host.out(), /^room "churn127\.0\.0\.2-\d+": created /gm) +
        held(host.out().split('\n').filter((l) => / from (127\.0\.0\.2|\d+ other address(es)?) not shown\)$/.test(l)).join('\n'), 'rooms created');
      assert.ok(created <= 8 + churnMs / 6000, `the churning address had ${created} rooms built in ${churnMs.toFixed(0)} ms`);
      honest.stop();
      await honest.ws.closedWith;
      const t0 = Date.now();
      assert.ok(await logShows(host, (out) => roomsLeft(out) === 0, 5000),
        `rooms left 5 s after the attack: ${roomsLeft(host.out())}\n${host.out().slice(-2000)}`);
      const settled = Date.now() - t0;
      // Then the host sleeps: its CPU over the next 2 s.
      await sleep(Math.max(0, 5000 - settled));
      const c0 = cpuSeconds(host.process.pid);
      await sleep(2000);
      const share = (cpuSeconds(host.process.pid) - c0) / 2;
      console.log(`no rooms ${settled} ms after the attack; then ${(share * 100).toFixed(2)} % of a core`);
      assert.ok(share < 0.05, `the idle host used ${(share * 100).toFixed(1)} % of a core`);
    } finally {
      if (honest) honest.stop();
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('a flood of legal messages closes the flooders, never a player who sends what a client sends', async () => {
    // One worker with a queue of 64 kB. 8 kB messages under the message rate used to fill it,
    // and whoever sent next was closed with 1013, an honest player of another room too.
    const host = await startHost(['--workers', '1'], { TULMO_HOST_QUEUE_BYTES: String(64 << 10) });
    let honest = null;
    try {
      honest = await honestPlayer(host, 'honest', { pingEveryMs: 20, inputs: true });
      await receivedUntil(honest.ws, () => honest.snapshots > 10, 30000, 'snapshots');
      honest.begin();
      // 8,000 bytes: closed as the first one arrives. Then the largest message the host takes,
      // from other addresses: closed once over the byte budget or their share of the queue.
      const floods = [
        [8000, ['127.0.0.6', '127.0.0.7'], /^1009 /],
        [4592, ['127.0.0.10', '127.0.0.11'], /^1008 (too many bytes|sending faster than its room can read)$/],
      ];
      const met = [];
      for (const [size, addresses] of floods) met.push(await legalFlood(host, 'flood', addresses, 5, size, 8, Date.now() + 3000));
      const f = honest.figures();
      // Every Ping the player sent during the flood has its Pong, however long a busy machine
      // made the flood.
      const pings = honest.pingsSent();
      await receivedUntil(honest.ws, () => honest.answeredSinceBegin(pings), 30000, `Pongs to the Pings up to ${pings}`);
      const said = (closes) => [...closes].map(([w, n]) => `${n} x ${w}`).join(', ');
      console.log(`under the flood (closes: ${said(met[0])}; then ${said(met[1])}): ` +
        `${f.snapsPerSecond.toFixed(1)} snapshots/s, worst gap ${f.worstGapMs.toFixed(0)} ms, ${f.pongs} pongs, ` +
        `round trip median ${f.rttMedianMs.toFixed(1)} ms, worst ${f.rttWorstMs.toFixed(1)} ms; this process held up ${f.ownLagMs.toFixed(0)} ms at most`);
      assert.strictEqual(honest.closed, null, `the honest player was closed: ${honest.closed}`);
      assert.ok(f.worstGapMs < 3000 + f.ownLagMs, `a snapshot gap of ${f.worstGapMs.toFixed(0)} ms, this process held up ${f.ownLagMs.toFixed(0)} ms`);
      floods.forEach(([size, , reason], i) => {
        assert.ok(met[i].size > 0, `no flooder of ${size} bytes was closed`);
        for (const why of met[i].keys()) assert.match(why, reason, `${size} bytes`);
      });
      // Their leaves all went in: the room is dropped, and a new player is welcomed.
      assert.ok(await logShows(host, (out) => /^room "flood": dropped$/m.test(out), 20000), host.out());
      const later = await joinRoom(roomUrl(host, 'flood'), 'later');
      later.terminate();
    } finally {
      if (honest) honest.stop();
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('a sustained stream of small messages is closed, a client\'s play with a stalled network\'s burst is not', async () => {
    const host = await startHost();
    let player = null;
    let stream = null;
    try {
      // As a client sends: an Inputs a tick and a Ping a second.
      player = await honestPlayer(host, 'player', { pingEveryMs: 1000, inputs: true });
      const streamer = await joinRoom(roomUrl(host, 'stream'), 'streamer');
      // Pings at 250 a second, on the wall clock. A late timer sends at most 25 at once, so
      // no second holds more than 275: never a burst of 400, but twice the budget's refill.
      const t0 = performance.now();
      let streamed = 0;
      stream = setInterval(() => {
        if (streamer.readyState !== streamer.OPEN) return;
        const due = Math.floor((performance.now() - t0) / 4);
        streamed = Math.max(streamed, due - 25);
        for (; streamed < due; streamed++) streamer.send(Buffer.from([3, 0, 0, 0, 0]));
      }, 20);
      // The player's network stalls for 5 s while it plays on (and changes its look and says
      // something); then everything it sent meanwhile arrives at once. A client sends some
      // 300 messages in 5 s: a busy machine that runs this one's timers for longer than 5 s
      // ends the stall there, as a client that sent more is rightly closed.
      await sleep(1000);
      const socket = player.ws._socket;
      socket.cork();
      const corked = performance.now();
      const before = player.sent();
      const stalled = async (ms) => {
        while (performance.now() - corked < ms && player.sent() - before < (300 * ms) / 5000) await sleep(20);
      };
      await stalled(2500);
      player.ws.send(Buffer.from([4, 3, 2]));
      player.ws.send(Buffer.concat([Buffer.from([6, 5]), Buffer.from('howdy')]));
      await stalled(5000);
      const pings = player.pingsSent();
      const burst = socket.writableLength;
      socket.uncork();
      // Every Pong of the stall is back: the host has read the whole burst.
      await receivedUntil(player.ws, () => player.rtts.length >= pings, 30000, `Pongs to ${pings} Pings`);
      const closed = await Promise.race([streamer.closedWith, after(30000, 'still open after 30 s')]);
      console.log(`a stream of ${streamed} Pings: ${closed}; a stalled player's burst of ${burst} bytes: ` +
        `${player.closed || 'still playing'}`);
      assert.strictEqual(closed, '1008 too many messages');
      const from = player.ws.received.length;
      await receivedUntil(player.ws, () => player.ws.received.slice(from).filter((m) => m[0] === 11).length >= 10, 30000,
        'snapshots after the burst');
      assert.strictEqual(player.closed, null, `the player was closed: ${player.closed}`);
    } finally {
      clearInterval(stream);
      if (player) player.stop();
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('SetMaps of connections that never join leave the map changes to the players', async () => {
    const host = await startHost();
    const griefers = new Set();
    let griefing = true;
    try {
      const player = await joinRoom(roomUrl(host, 'maps'), 'player');
      // Eight connections that say a lone byte 1 (a Hello the room ignores) and ask for map
      // builds all the time, joining again when closed.
      const grief = async () => {
        while (griefing) {
          const ws = connect(roomUrl(host, 'maps'), { localAddress: '127.0.0.8' });
          griefers.add(ws);
          try {
            await ws.opened;
            ws.send(Buffer.from([1]));
            while (ws.readyState === ws.OPEN && griefing) {
              ws.send(Buffer.from([5, 12 + (Math.random() < 0.5 ? 1 : 0)]));
              await sleep(50);
            }
          } catch {}
          ws.terminate();
          griefers.delete(ws);
          await sleep(50);
        }
      };
      const running = Array.from({ length: 8 }, grief);
      await sleep(500);
      const map = () => player.received.filter((m) => m[0] === 11).map((m) => m[68]).at(-1);
      for (const wanted of [3, 4, 5]) {
        player.send(Buffer.from([5, wanted]));
        await receivedUntil(player, () => map() === wanted, 20000, `a snapshot of map ${wanted}`);
        await sleep(3100); // the room's next turn
      }
      griefing = false;
      await Promise.all(running);
      player.terminate();
    } finally {
      griefing = false;
      for (const ws of griefers) ws.terminate();
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('a fragmented message closes its connection', async () => {
    const host = await startHost();
    try {
      const ws = await joinRoom(roomUrl(host, 'frags'), 'frag');
      ws.send(Buffer.from([3, 1]), { fin: false });
      ws.send(Buffer.from([2, 3, 4]), { fin: true });
      const closed = await Promise.race([ws.closedWith, after(20000, 'still open')]);
      assert.match(closed, /^1008 /);
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('refused upgrades do not hold their sockets', async () => {
    // A long upgrade limit: the sockets go because they were answered, not by the deadline.
    const host = await startHost(['--upgrade-timeout', '300']);
    const sockets = [];
    try {
      const request = 'GET /net/x?bots=99 HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
        'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n';
      const answers = [];
      for (let i = 0; i < 16; i++) {
        // Half-open: the socket keeps its own side open after the host's answer.
        const s = await rawSocket(host.port, '127.0.0.4', { allowHalfOpen: true });
        sockets.push(s);
        let text = '';
        answers.push(new Promise((resolve) => s.on('data', (d) => {
          text += d;
          if (text.includes('\r\n\r\n')) resolve(text);
        })));
        s.write(request);
      }
      for (const a of await Promise.all(answers)) assert.match(a, /^HTTP\/1\.1 400 Bad Request\r\n[^]*bots is a whole number/);
      // Every slot of that address is free again.
      const deadline = Date.now() + 20000;
      for (;;) {
        try {
          const ws = await joinRoom(roomUrl(host, 'after'), 'after', { localAddress: '127.0.0.4' });
          ws.terminate();
          break;
        } catch (e) {
          if (Date.now() > deadline) throw e;
          await sleep(200);
        }
      }
      assert.match(host.out(), /^refused 127\.0\.0\.4 \/net\/x\?bots=99: 400 bots is a whole number from 0 to 11$/m);
    } finally {
      for (const s of sockets) s.destroy();
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('a SetMap the room ignores leaves the map switch to the next one', async () => {
    const host = await startHost();
    try {
      const ws = await joinRoom(roomUrl(host, 'ignored'), 'mapper');
      ws.send(Buffer.from([5, 255]));
      ws.send(Buffer.from([5, 15]));
      ws.send(Buffer.from([5]));
      ws.send(Buffer.from([5, 3]));
      const map = () => ws.received.filter((m) => m[0] === 11).map((m) => m[68]).at(-1);
      await receivedUntil(ws, () => map() === 3, 20000, 'a snapshot of map 3');
      ws.terminate();
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('a player dropped for silence leaves its room at once', async () => {
    // A connection that sends nothing at all, taken once the quiet player has fallen silent,
    // is cut off at the upgrade deadline of 20 s: the quiet one leaves before that, after its
    // 2 s and the sweep, while waiting for its close handshake would take 30 s.
    const host = await startHost(['--idle-timeout', '2', '--upgrade-timeout', '20']);
    try {
      // A round in which this process (busy with the other attacks) was held up long enough
      // that the talker may have looked silent is run again in a fresh room.
      for (let round = 0; ; round++) {
        const room = `quiet${round}`;
        const pair = await quietAndTalker(roomUrl(host, room), 2000);
        if (!pair && round < 3) continue;
        assert.ok(pair, 'this process was held up in every round');
        const { quiet, talker, talking, unheardMs } = pair;
        // It stops reading, so it never answers the host's close either.
        quiet._socket.pause();
        const mute = await rawSocket(host.port, `127.0.2.${round + 1}`);
        mute.on('error', () => {});
        const cut = `refused 127.0.2.${round + 1} connection: 408 no request within 20 s`;
        const line = new RegExp(`^room "${room}": "quiet" left slot \\d+ \\(1 player\\): closed by the host: 1008 nothing received for too long$`, 'm');
        const left = await logShows(host, (out) => line.test(out) || new RegExp(`^room "${room}": "talker" left`, 'm').test(out) ||
          out.split('\n').includes(cut), 120000);
        talking.stop();
        talker.terminate();
        quiet.terminate();
        mute.destroy();
        if (!line.test(host.out()) && (talking.lateMs() >= 1000 || unheardMs() >= 1000) && round < 3) {
          console.log(`the talker left while this process was held up ${talking.lateMs().toFixed(0)} ms ` +
            `and the host ${unheardMs().toFixed(0)} ms; again`);
          continue;
        }
        const lines = host.out().split('\n');
        const quietLeft = lines.findIndex((l) => line.test(l));
        assert.ok(left && quietLeft >= 0 && !lines.slice(0, quietLeft).includes(cut), host.out());
        break;
      }
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('rooms that trap or hang end alone; the host stays', { skip: !stuckWasm && 'no stand-in module' }, async () => {
    // The call that never returns is cut off once it has used 2 s of a core: on a busy
    // machine that may take many more seconds.
    const host = await startHost(['--workers', '1', '--call-limit', '2', '--wasm', stuckWasm]);
    try {
      const bystander = await joinRoom(roomUrl(host, 'bystander'), 'b');
      for (const [room, type, why] of [['trap', 0xef, /room "trap": receive failed/], ['drain', 0xed, /room "drain": drain failed/]]) {
        const ws = await joinRoom(roomUrl(host, room), 'x');
        ws.send(Buffer.from([type]));
        assert.strictEqual(await Promise.race([ws.closedWith, after(20000, 'still open')]), '1011 the room stopped', room);
        assert.match(host.err(), why);
      }
      const from = bystander.received.length;
      await receivedUntil(bystander, () => bystander.received.length > from + 10, 20000, 'snapshots after the traps');
      // A call that never returns: the worker is stopped and started again, its rooms closed.
      const stuck = await joinRoom(roomUrl(host, 'stuck'), 's');
      stuck.send(Buffer.from([0xee]));
      const reason = '1011 the room stopped: its worker was stuck';
      assert.strictEqual(await Promise.race([stuck.closedWith, after(120000, 'still open')]), reason);
      assert.strictEqual(await Promise.race([bystander.closedWith, after(10000, 'still open')]), reason);
      assert.match(host.err(), /^room "stuck": a call ran longer than 2 s; the room is closed and its worker 0 started again$/m);
      const again = await joinRoom(roomUrl(host, 'again'), 'a');
      await receivedUntil(again, () => again.received.filter((m) => m[0] === 11).length > 5, 20000, 'snapshots');
      again.terminate();
      assert.strictEqual(host.process.exitCode, null);
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('over IPv6 loopback the limits hold per /64', { skip: !ipv6Loopback() && 'no IPv6 loopback' }, async () => {
    const host = await startHost(['--host', '::1', '--upgrade-timeout', '300']);
    const sockets = [];
    try {
      assert.match(host.url, /^ws:\/\/\[::1\]:/);
      const ws = await joinRoom(roomUrl(host, 'six'), 'six', { localAddress: '::1' });
      for (let i = 0; i < 15; i++) sockets.push(await rawSocket(host.port, '::1'));
      const extra = recordAnswer(await rawSocket(host.port, '::1'));
      assert.strictEqual(await closedWithin(extra, 20000), 'closed', 'a 17th socket from ::1 stays');
      assert.match(extra.answer(), /^HTTP\/1\.1 429 /);
      assert.match(host.out(), /^refused ::1 connection: 429 16 connections from one address$/m);
      ws.terminate();
    } finally {
      for (const s of sockets) s.destroy();
      host.process.kill('SIGKILL');
    }
  }));

  await Promise.all(runs);
});
