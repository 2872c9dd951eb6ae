'use strict';
// Hostile clients against the room host on loopback: map floods, stalls, socket hoarding,
// connection floods, squatting and control-frame floods. Each case starts its own host; the
// cases run side by side.
const test = require('node:test');
const assert = require('node:assert');
const { execSync } = require('child_process');
const {
  startHost, sleep, after, connect, joinRoom, receivedUntil, snapshotsAfter, closedWithin, rawSocket, recordAnswer, floodFrames,
  floodOutcome, quietAndTalker, helloLess, PING_MESSAGE, probe,
} = require('./host_helpers');

const roomUrl = (host, name) => `${host.url}/net/${name}?bots=0&skill=0.500000`;

// `count` WebSockets from one address that never say a Hello the room takes (`say` is sent
// as each opens, when given), each closed by its client after 3 to 5 s, well within the Hello
// limit (the default of 10 s, a minute here), and opened again at once (within the address's rate of 4 a second), until
// stop(). live() is how many are open; answers() what they were sent.
function silentSquatters(url, localAddress, count, say = null) {
  let running = true;
  let live = 0;
  const answers = [];
  let stopped;
  const stopping = new Promise((resolve) => (stopped = resolve));
  const open = new Set();
  const one = async (i) => {
    while (running) {
      const ws = connect(url, { localAddress });
      open.add(ws);
      try {
        await ws.opened;
        live++;
        ws.closedWith.then(() => live--);
        ws.on('message', (m) => answers.push([...m]));
        if (say) ws.send(say);
        await Promise.race([ws.closedWith, sleep(3000 + (2000 * i) / count), stopping]);
        ws.close(1000);
      } catch {
        // Turned away (its address over a limit for a moment): again shortly.
        await Promise.race([sleep(300), stopping]);
      }
      await Promise.race([ws.closedWith, sleep(5000)]);
      ws.terminate();
      open.delete(ws);
    }
  };
  const all = Array.from({ length: count }, (_, i) => one(i));
  return {
    live: () => live,
    answers: () => answers,
    stop: async () => {
      running = false;
      stopped();
      await Promise.all(all);
    },
  };
}
const snapshotMaps = (ws) => ws.received.filter((m) => m[0] === 11).map((m) => m[68]);

test('hostile peers', { concurrency: true }, async (t) => {
  const runs = [];
  runs.push(t.test('a SetMap flood switches the map once per 3 s', async () => {
    const host = await startHost();
    try {
      // Both players are in before the flood: the mapper's 40 requests in one write, then
      // the other player's and a Ping. The host has read the other's request before its Pong
      // leaves, so a Pong back within 3 s of the flood shows every request fell within the
      // room's 3 s. A round a busy machine spreads wider is run again in a fresh room.
      for (let round = 0; ; round++) {
        const room = `maps${round}`;
        const ws = await joinRoom(roomUrl(host, room), 'mapper');
        const other = await joinRoom(roomUrl(host, room), 'second');
        const pongs = () => other.received.filter((m) => m[0] === 13).length;
        const pongsBefore = pongs();
        const t0 = performance.now();
        ws._socket.cork();
        for (let i = 0; i < 40; i++) ws.send(Buffer.from([5, 1 + (i % 14)]));
        ws._socket.uncork();
        other.send(Buffer.from([5, 7]));
        other.send(Buffer.from([3, 0, 0, 0, 0]));
        await receivedUntil(other, () => pongs() > pongsBefore, 30000, 'a Pong');
        const heard = performance.now() - t0;
        if (heard >= 3000 && round < 2) {
          console.log(`the other request was answered ${heard.toFixed(0)} ms after the flood; again`);
          ws.terminate();
          other.terminate();
          continue;
        }
        assert.ok(heard < 3000, `the other request was answered ${heard.toFixed(0)} ms after the flood`);
        // The first request's map, then enough snapshots that any later change would show.
        const lastMap = () => snapshotMaps(ws).at(-1);
        await receivedUntil(ws, () => lastMap() === 1, 30000, 'a snapshot of map 1');
        const switched = other.received.length;
        await snapshotsAfter(other, switched, 10);
        const maps = snapshotMaps(ws);
        let changes = 0;
        for (let i = 1; i < maps.length; i++) if (maps[i] !== maps[i - 1]) changes++;
        assert.strictEqual(maps[maps.length - 1], 1, `maps seen: ${maps.join(',')}`);
        assert.ok(changes <= 1, `the map changed ${changes} times`);
        const later = snapshotMaps({ received: other.received.slice(switched) });
        assert.ok(later.length > 0 && later.every((m) => m === 1), `maps seen: ${later.join(',')}`);
        other.terminate();
        ws.terminate();
        break;
      }
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('a well-behaved client is not kicked after its messages waited behind map builds', async () => {
    // Each map switch holds the room's worker 6 s here, as a slow build would. While it is
    // held, a player of another room on that worker sends pings within its budget: 150 at
    // once, then 120 a second by the clock, for 4.5 s. Counting them when the worker reads
    // them would see some 600 at once, far past the burst of 400, and close the player. A
    // host whose network thread was itself held up 2 s reads as many at once, rightly closing
    // the player: when the probe shows it was held up that long, the round runs again.
    const host = await startHost(['--workers', '1', '--call-limit', '60'], { TULMO_HOST_MAP_SWITCH_MS: '6000' });
    let watch = null;
    try {
      for (let round = 0; ; round++) {
        const builder = await joinRoom(roomUrl(host, `builds${round}`), 'builder');
        const patient = await joinRoom(roomUrl(host, `patient${round}`), 'patient');
        watch = probe(host);
        let closed = null;
        patient.closedWith.then((c) => (closed = c));
        const sentAt = [];
        const rtts = [];
        patient.on('message', (m) => {
          if (m[0] === 13 && m.length >= 5) rtts.push(performance.now() - sentAt[m.readUInt32LE(1)]);
        });
        const ping = () => {
          const b = Buffer.from([3, 0, 0, 0, 0]);
          b.writeUInt32LE(sentAt.length, 1);
          sentAt.push(performance.now());
          patient.send(b);
        };
        builder.send(Buffer.from([5, 12]));
        // However the sleeps run, no more is sent by any moment than the budget allows then
        // with 250 to spare, so only a stall of the host's own network thread of 2 s could
        // close the player rightly; the worker is held at least until the window's end
        // unless it reads the map switch more than 1.5 s late.
        const t0 = performance.now();
        for (let now = t0; now - t0 < 4500 && closed === null; now = performance.now()) {
          const due = Math.floor(150 + (now - t0) * 0.12);
          while (sentAt.length < due) ping();
          await sleep(10);
        }
        await receivedUntil(patient, () => rtts.length >= sentAt.length, 60000, `Pongs to ${sentAt.length} pings`).catch(() => {});
        const heldUp = watch.unheardMs();
        watch.stop();
        if (closed !== null && heldUp >= 1500 && round < 3) {
          console.log(`closed (${closed}) by a host held up ${heldUp.toFixed(0)} ms; again`);
          builder.terminate();
          patient.terminate();
          continue;
        }
        assert.strictEqual(closed, null, `closed: ${closed}`);
        assert.strictEqual(rtts.length, sentAt.length, `${rtts.length} of ${sentAt.length} pings were answered`);
        // They did wait for the worker, unless this process was held up so long that it sent
        // little while the worker was held: then again, in fresh rooms.
        const longest = Math.max(...rtts);
        builder.terminate();
        patient.terminate();
        if (longest <= 3000 && round < 3) {
          console.log(`the longest round trip was ${longest.toFixed(0)} ms; again`);
          continue;
        }
        assert.ok(longest > 3000, `the longest round trip was ${longest.toFixed(0)} ms`);
        break;
      }
    } finally {
      watch?.stop();
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('connections are capped per address and in total', async () => {
    // Raw sockets never upgrade: a long upgrade limit keeps the first ones open while a busy
    // machine opens the rest (the 5 s limit has its own case below).
    const host = await startHost(['--upgrade-timeout', '300']);
    const sockets = [];
    try {
      for (let i = 0; i < 16; i++) sockets.push(await rawSocket(host.port));
      // The 17th is told why, then closed.
      const extra = recordAnswer(await rawSocket(host.port));
      assert.strictEqual(await closedWithin(extra, 120000), 'closed', 'a 17th socket from one address stays');
      assert.match(extra.answer(), /^HTTP\/1\.1 429 Too Many Requests\r\n[^]*\r\n\r\n16 connections from one address\n$/);
      assert.strictEqual(await closedWithin(sockets[0], 200), 'open');
      // 64 addresses of 16 sockets fill the host; one more address is turned away. Both ends
      // live on this machine, so that needs more than 2 x 1,024 descriptors.
      const fdLimit = Number(execSync('ulimit -n', { shell: '/bin/sh' }).toString().trim());
      if (Number.isFinite(fdLimit) && fdLimit < 2200) {
        console.log(`descriptor limit ${fdLimit}: the 1,024 in total are not checked here`);
        return;
      }
      // A connection is ours once the kernel has it, yet the host takes it only when it gets
      // to it, and a busy host may find its queue overflowed and take them out of order. So
      // each address's 16 are known taken before the next: a 17th asking for a page is told
      // the address holds 16 (past 1,024 in all, the host's most) once they all are. One of
      // the 16 turned away meanwhile (behind a probe the host took) is opened again.
      const fill = async (address, last) => {
        const own = [];
        for (;;) {
          const fresh = [];
          while (own.filter((s) => !s.destroyed).length + fresh.length < 16) fresh.push(rawSocket(host.port, address));
          own.splice(0, own.length, ...own.filter((s) => !s.destroyed), ...(await Promise.all(fresh)));
          const probe = recordAnswer(await rawSocket(host.port, address));
          probe.write('GET /nothing HTTP/1.1\r\nHost: h\r\n\r\n');
          assert.strictEqual(await closedWithin(probe, 120000), 'closed', `a probe from ${address} stays`);
          if (/^HTTP\/1\.1 404 /.test(probe.answer())) continue;
          const wanted = last ? /the host holds its most connections \(1024\)\n$/ : /\r\n\r\n16 connections from one address\n$/;
          assert.match(probe.answer(), wanted);
          if (own.every((s) => !s.destroyed)) return own;
        }
      };
      for (let a = 2; a <= 64; a++) sockets.push(...(await fill(`127.0.0.${a}`, a === 64)));
      const beyond = recordAnswer(await rawSocket(host.port, '127.0.0.70'));
      assert.strictEqual(await closedWithin(beyond, 120000), 'closed', 'a socket beyond 1,024 stays');
      assert.match(beyond.answer(), /^HTTP\/1\.1 503 Service Unavailable\r\n[^]*the host holds its most connections \(1024\)\n$/);
      const open = sockets.filter((s) => !s.destroyed).length;
      assert.strictEqual(open, 1024, `host exit ${host.process.exitCode}, said: ${host.out().slice(-500)} ${host.err().slice(-500)}`);
    } finally {
      for (const s of sockets) s.destroy();
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('connections opened too fast are told why and when to try again', async () => {
    const host = await startHost();
    try {
      // Each asks for an address that is not a room: one the host takes is answered 404, one
      // over the rate 429 before its request is read, one past the address's 16 open
      // connections 429 without taking from the rate. They come in waves of 16, each once the
      // last is closed, so the host takes up to 16 at a time however slowly it runs; the budget
      // of 32 and one more every 250 ms is spent after a few waves unless the machine is so
      // busy that a wave takes seconds: then a fresh address tries again.
      const request = 'GET /nothing HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
        'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n';
      const rate = /^HTTP\/1\.1 429 [^]*\r\n\r\none address may open 32 connections at once, then 4 a second\n$/;
      const full = /^HTTP\/1\.1 429 [^]*\r\n\r\n16 connections from one address\n$/;
      const ask = async (address) => {
        const start = performance.now();
        const s = recordAnswer(await rawSocket(host.port, address));
        s.write(request);
        assert.strictEqual(await closedWithin(s, 120000), 'closed', 'an answered connection stays open');
        return { text: s.answer(), start, end: performance.now() };
      };
      let refused = null;
      let answers = [];
      let t0 = 0;
      let address = '';
      const rounds = [];
      for (let round = 0; round < 5 && !refused; round++) {
        address = `127.0.1.${round + 1}`;
        t0 = performance.now();
        answers = [];
        for (let wave = 0; wave < 8 && !refused; wave++) {
          answers.push(...(await Promise.all(Array.from({ length: 16 }, () => ask(address)))));
          refused = answers.find((a) => rate.test(a.text)) || null;
        }
        const taken = answers.filter((a) => a.text.startsWith('HTTP/1.1 404'));
        for (const a of answers) {
          if (!a.text.startsWith('HTTP/1.1 404') && !rate.test(a.text)) assert.match(a.text, full);
        }
        // Never more taken by a moment than the budget allowed by then.
        for (const a of taken) {
          const before = taken.filter((b) => b.end <= a.end).length;
          assert.ok(before <= 32 + (a.end - t0) / 250, `${before} taken within ${(a.end - t0).toFixed(0)} ms`);
        }
        rounds.push(`${taken.length} taken in ${((performance.now() - t0) / 1000).toFixed(1)} s`);
      }
      assert.ok(refused, `no 429 for the rate: ${rounds.join('; ')}`);
      assert.match(refused.text, /^HTTP\/1\.1 429 Too Many Requests\r\n/);
      assert.match(refused.text, /\r\nRetry-After: 1\r\n/);
      // Nor refused while the budget had one. The budget was last full at some moment s, no
      // earlier than the round's start, and refilled one per 250 ms from then on, so more than
      // 31 and one per 250 ms from s to the refusal were taken after s.
      const taken = answers.filter((a) => a.text.startsWith('HTTP/1.1 404') && a.start < refused.end);
      const spent = taken.map((a) => a.end).concat([t0]).some((s) => {
        const since = taken.filter((a) => a.end >= s).length;
        return since > 31 + Math.max(0, refused.start - s) / 250;
      });
      assert.ok(spent, `refused after ${taken.length} taken over ${(refused.start - t0).toFixed(0)} ms`);
      // Asked again once the wait it was told is over, the address is taken.
      await sleep(1000);
      for (let i = 0; ; i++) {
        const again = await ask(address);
        // The host may have yet to see the wave's last close.
        if (full.test(again.text) && i < 50) continue;
        assert.match(again.text, /^HTTP\/1\.1 404 /, 'refused again after the wait it was told');
        break;
      }
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('an upgrade that trickles in is cut off after 5 s', async () => {
    // The host's 5 s start when it takes the connection, before this process may write: one
    // held up so long that its first line went out 4 s after it asked for the connection
    // cannot tell a trickle from silence, and runs the round again.
    for (let round = 0; ; round++) {
      const host = await startHost(['--upgrade-timeout', '5', '--hello-timeout', '10']);
      let timer = null;
      try {
        const t0 = Date.now();
        const asked = performance.now();
        const s = await rawSocket(host.port, '127.0.0.30');
        s.write('GET /net/slow HTTP/1.1\r\n');
        const firstLineMs = performance.now() - asked;
        timer = setInterval(() => s.write('X-Drip: 1\r\n'), 500);
        // One that says nothing, taken after it: the same limit cuts the trickle off first,
        // however late the host's clock lets both go.
        const mute = recordAnswer(await rawSocket(host.port, '127.0.0.31'));
        // Then a WebSocket that never says Hello: its 10 s end after both 5 s, while Node's own
        // check of requests, every 30 s, would cut the two off only after it.
        const later = helloLess(roomUrl(host, 'later'), { localAddress: '127.0.0.32' });
        const [result, muteResult, laterResult] = await Promise.all([
          closedWithin(s, 120000), closedWithin(mute, 120000), Promise.race([later, after(120000, 'still open')])]);
        assert.deepStrictEqual([result, muteResult, laterResult], ['closed', 'closed', '1008 no hello'], host.out());
        const took = Date.now() - t0;
        assert.ok(took >= 4900, `closed after ${took} ms`);
        const lines = host.out().split('\n');
        const cut = lines.indexOf('refused 127.0.0.30 request: 408 the request was not complete within 5 s');
        const silent = lines.indexOf('refused 127.0.0.31 connection: 408 no request within 5 s');
        const noHello = lines.indexOf('closed 127.0.0.32 /net/later?bots=0&skill=0.500000: 1008 no hello');
        if (cut < 0 && firstLineMs >= 4000 && round < 3) {
          console.log(`the first line went out ${firstLineMs.toFixed(0)} ms after the connection was asked for; again`);
          continue;
        }
        assert.ok(cut >= 0 && silent > cut && noHello > silent, `${host.out()}\nthe first line went out after ${firstLineMs.toFixed(0)} ms`);
        break;
      } finally {
        clearInterval(timer);
        host.process.kill('SIGKILL');
      }
    }
  }));

  runs.push(t.test('a connection that falls silent after its Hello is closed; one that keeps talking stays', async () => {
    // A connection that sends nothing at all, taken once the quiet one has fallen silent, is
    // cut off at the upgrade deadline of 20 s: the quiet one's 3 s end before that.
    const host = await startHost(['--idle-timeout', '3', '--upgrade-timeout', '20']);
    try {
      // A round in which this process was held up long enough that the talker may have
      // looked silent is run again in a fresh room.
      for (let round = 0; ; round++) {
        const pair = await quietAndTalker(roomUrl(host, `squat${round}`), 3000);
        if (!pair && round < 3) continue;
        assert.ok(pair, 'this process was held up in every round');
        const { quiet, talker, talking, unheardMs } = pair;
        const mute = await rawSocket(host.port, `127.0.3.${round + 1}`);
        mute.on('error', () => {});
        const cut = `refused 127.0.3.${round + 1} connection: 408 no request within 20 s`;
        let talkerClosed = null;
        talker.closedWith.then((c) => (talkerClosed = c));
        // Well before the ten minutes the helper's own limit would take.
        const closed = await Promise.race([quiet.closedWith, after(60000, 'still open')]);
        const left = new RegExp(`^room "squat${round}": "quiet" left slot \\d+ \\(\\d+ players?\\): closed by the host: 1008 nothing received for too long$`);
        for (let i = 0; i < 600 && closed !== 'still open' && !host.out().split('\n').some((l) => left.test(l)); i++) await sleep(50);
        const lines = host.out().split('\n');
        const quietLeft = lines.findIndex((l) => left.test(l));
        mute.destroy();
        // The talker stays for a whole limit more: a Ping of its own sent that long after
        // is answered.
        const quietAt = performance.now();
        const sentAt = [];
        const own = setInterval(() => {
          const b = Buffer.from([3, 0, 0, 0, 0]);
          b.writeUInt32LE(0x10000 + sentAt.length, 1);
          sentAt.push(performance.now());
          if (talker.readyState === talker.OPEN) talker.send(b);
        }, 300);
        const lateAnswer = () => talker.received.some((m) => m[0] === 13 && m.length >= 5 && m.readUInt32LE(1) >= 0x10000 &&
          sentAt[m.readUInt32LE(1) - 0x10000] >= quietAt + 3000);
        const heard = await receivedUntil(talker, lateAnswer, 60000, 'a Pong a limit after').then(() => null, (e) => e.message);
        clearInterval(own);
        talking.stop();
        talker.terminate();
        quiet.terminate();
        if (talkerClosed !== null && (talking.lateMs() >= 1500 || unheardMs() >= 1500) && round < 3) {
          console.log(`the talker was closed (${talkerClosed}) while this process was held up ${talking.lateMs().toFixed(0)} ms ` +
            `and the host ${unheardMs().toFixed(0)} ms; again`);
          continue;
        }
        assert.strictEqual(closed, '1008 nothing received for too long');
        assert.ok(quietLeft >= 0 && !lines.slice(0, quietLeft).includes(cut), host.out());
        assert.strictEqual(talkerClosed, null);
        assert.strictEqual(heard, null);
        break;
      }
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('connections that never say Hello hold no place: a player joins beside 12 or 16 of them, and the log names them', async () => {
    // Silent ones. (One saying a Hello of another version is closed at once: host.places.)
    for (const [count, say] of [[12, null], [16, null]]) {
      // The log's second is made long, so that no line of the players below is held back
      // however slowly this runs, and the silence limit too: the anchor says nothing while
      // the others join, which a busy machine makes last well over 30 s.
      const host = await startHost(['--idle-timeout', '600'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
      const url = roomUrl(host, 'locked');
      const silent = silentSquatters(url, '127.0.0.9', count, say);
      let anchor = null;
      try {
        // They come first, before the room exists, and stay all along.
        for (let i = 0; i < 600 && silent.live() < count; i++) await sleep(50);
        assert.strictEqual(silent.live(), count, `${count}: silent connections open`);
        anchor = await joinRoom(url, 'anchor', { localAddress: '127.0.0.10' });
        const outcomes = [];
        for (let i = 0; i < 10; i++) {
          try {
            const ws = await joinRoom(url, `p${i}`, { localAddress: '127.0.0.11' });
            outcomes.push('welcomed');
            await sleep(300);
            ws.close(1000);
            await ws.closedWith;
          } catch (e) {
            outcomes.push(e.message);
          }
        }
        assert.deepStrictEqual(outcomes, Array(10).fill('welcomed'), `${count} silent connections`);
        // Neither players nor a reason to keep the room: it goes once its players have left.
        anchor.close(1000);
        await anchor.closedWith;
        anchor = null;
        for (let i = 0; i < 600 && !/^room "locked": dropped$/m.test(host.out()); i++) await sleep(50);
        assert.match(host.out(), /^room "locked": dropped$/m, `${count}: the room stays with only silent connections`);
        assert.ok(silent.live() > 0, `${count}: the silent connections were all gone by then`);
        const out = host.out();
        const joins = out.split('\n').filter((l) => /^room "locked": "p\d" from 127\.0\.0\.11 joined slot \d+ \(2 players\)$/.test(l));
        assert.strictEqual(joins.length, 10, out);
        // Each silent connection the client closed has its line, naming the address.
        assert.match(out, /^ended 127\.0\.0\.9 \/net\/locked\?bots=0&skill=0\.500000 without a welcome: closed by the client: 1000$/m, out);
        const answers = silent.answers().map((m) => m.join(','));
        assert.ok(say ? answers.length > 0 && answers.every((m) => m === '14,2') : answers.length === 0, answers.join(' '));
      } finally {
        if (anchor) anchor.terminate();
        await silent.stop();
        host.process.kill('SIGKILL');
      }
    }
  }));

  runs.push(t.test('one address creates at most 4 rooms', async () => {
    const host = await startHost();
    try {
      const held = [];
      for (let i = 0; i < 4; i++) held.push(await joinRoom(roomUrl(host, `own${i}`), 'owner'));
      const fifth = connect(roomUrl(host, 'own4'));
      await assert.rejects(fifth.opened, (e) => e.status === 429 && /at most 4 rooms/.test(e.body));
      // Joining a room that exists is fine, and so is a new room from another address.
      held.push(await joinRoom(roomUrl(host, 'own0'), 'guest'));
      held.push(await joinRoom(roomUrl(host, 'other'), 'neighbour', { localAddress: '127.0.0.5' }));
      // A dropped room no longer counts, once the host has seen it go.
      held[1].close();
      await held[1].closedWith;
      const deadline = Date.now() + 30000;
      for (;;) {
        try {
          held.push(await joinRoom(roomUrl(host, 'own5'), 'owner'));
          break;
        } catch (e) {
          if (e.status !== 429 || Date.now() > deadline) throw e;
          await sleep(100);
        }
      }
      for (const ws of held) ws.terminate();
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('pings, pongs or text frames past the burst in one write are closed with the rate\'s reason', async () => {
    // Each flood ends with a Ping message: an answer to it shows the host read past the
    // burst without closing. The second host takes 3 ms over each frame, as a busy machine
    // might: 1.5 s over the write, in which the budget of a clock read frame by frame would
    // refill by 180.
    const hosts = [await startHost(), await startHost([], { TULMO_HOST_FRAME_DELAY_MS: '3' })];
    try {
      for (const [h, host] of hosts.entries()) {
        for (const [kind, opcode] of [['pings', 0x9], ['pongs', 0xa], ['text frames', 0x1]]) {
          const ws = await joinRoom(roomUrl(host, 'frames'), kind);
          floodFrames(ws, opcode, 500, [PING_MESSAGE]);
          assert.strictEqual(await floodOutcome(ws), '1008 too many messages', `${kind}${h === 1 ? ', a slow host' : ''}`);
          ws.terminate();
        }
      }
    } finally {
      for (const host of hosts) host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('every 429 says when to try again, at least 1 s on', async () => {
    const host = await startHost();
    const sockets = [];
    const held = [];
    try {
      const retry = (headers) => headers['retry-after'];
      const seen = new Map(); // reason -> Retry-After
      // 16 connections from one address, then a 17th.
      for (let i = 0; i < 16; i++) sockets.push(await rawSocket(host.port, '127.0.0.20'));
      const extra = recordAnswer(await rawSocket(host.port, '127.0.0.20'));
      assert.strictEqual(await closedWithin(extra, 20000), 'closed');
      const answer = /^HTTP\/1\.1 429 [^]*?\r\n\r\n(.*)\n$/.exec(extra.answer());
      assert.ok(answer, extra.answer());
      seen.set(answer[1], /\r\nRetry-After: (\d+)\r\n/.exec(extra.answer())?.[1]);
      // One address creates rooms and leaves them at once, faster than one in 6 s, until the
      // rate turns it away; on the way its 4 rooms may be used up too.
      const creation = /^one address may create 8 rooms at once/;
      for (let n = 0; n < 200 && ![...seen.keys()].some((r) => creation.test(r)); n++) {
        const ws = connect(roomUrl(host, `made${n}`), { localAddress: '127.0.0.21' });
        try {
          await ws.opened;
          ws.terminate();
          await ws.closedWith;
        } catch (e) {
          if (e.status !== 429) throw e;
          seen.set(e.body.trim(), retry(e.headers));
          await sleep(50);
        }
      }
      // Four rooms held by one address, then a fifth.
      for (let i = 0; i < 4; i++) held.push(await joinRoom(roomUrl(host, `own${i}`), 'owner', { localAddress: '127.0.0.22' }));
      const fifth = connect(roomUrl(host, 'own4'), { localAddress: '127.0.0.22' });
      await assert.rejects(fifth.opened, (e) => e.status === 429 && Boolean(seen.set(e.body.trim(), retry(e.headers))));
      const reasons = [...seen.keys()];
      for (const wanted of [/^16 connections from one address$/, creation, /^one address may create at most 4 rooms$/]) {
        assert.ok(reasons.some((r) => wanted.test(r)), `no 429 for ${wanted} in ${reasons.join('; ')}`);
      }
      for (const [reason, after] of seen) {
        assert.ok(Number(after) >= 1, `429 ${reason}: Retry-After ${after}`);
        if (creation.test(reason)) assert.ok(Number(after) <= 6, `429 ${reason}: Retry-After ${after}`);
      }
    } finally {
      for (const s of sockets) s.destroy();
      for (const ws of held) ws.terminate();
      host.process.kill('SIGKILL');
    }
  }));
  await Promise.all(runs);
});
