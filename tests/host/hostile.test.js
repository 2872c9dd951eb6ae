'use strict';
// Hostile clients against the room host on loopback: map floods, stalls, socket hoarding,
// connection floods, squatting and control-frame floods. Each case starts its own host; the
// cases run side by side.
const test = require('node:test');
const assert = require('node:assert');
const { execSync } = require('child_process');
const { startHost, sleep, after, connect, joinRoom, receivedUntil, snapshotsAfter, closedWithin, rawSocket, recordAnswer } = require('./host_helpers');

const roomUrl = (host, name) => `${host.url}/net/${name}?bots=0&skill=0.500000`;
const snapshotMaps = (ws) => ws.received.filter((m) => m[0] === 11).map((m) => m[68]);

test('hostile peers', { concurrency: true }, async (t) => {
  const runs = [];
  runs.push(t.test('a SetMap flood switches the map once per 3 s', async () => {
    const host = await startHost();
    try {
      // Both players are in before the flood, so the second one's request falls within the
      // same 3 s however long a join takes on a busy machine.
      const ws = await joinRoom(roomUrl(host, 'maps'), 'mapper');
      const other = await joinRoom(roomUrl(host, 'maps'), 'second');
      // The flood stops after 1.5 s of sending even if the sleeps ran long.
      const t0 = Date.now();
      for (let i = 0; i < 40 && (i === 0 || Date.now() - t0 < 1500); i++) {
        ws.send(Buffer.from([5, 1 + (i % 14)]));
        await sleep(25);
      }
      // Another player of the room within the same 3 s is not heard either.
      const from = other.received.length;
      other.send(Buffer.from([5, 7]));
      const heard = Date.now() - t0;
      // The first request's map, then enough snapshots that any later change would show.
      const lastMap = () => snapshotMaps(ws).at(-1);
      await receivedUntil(ws, () => lastMap() === 1, 30000, 'a snapshot of map 1');
      await snapshotsAfter(other, from, 10);
      const maps = snapshotMaps(ws);
      let changes = 0;
      for (let i = 1; i < maps.length; i++) if (maps[i] !== maps[i - 1]) changes++;
      assert.strictEqual(maps[maps.length - 1], 1, `maps seen: ${maps.join(',')}`);
      assert.ok(changes <= 1, `the map changed ${changes} times`);
      assert.ok(heard < 3000, `the second request went ${heard} ms after the first`);
      const later = snapshotMaps({ received: other.received.slice(from) });
      assert.ok(later.length > 0 && later.every((m) => m === 1), `maps seen: ${later.join(',')}`);
      other.terminate();
      ws.terminate();
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('a well-behaved client is not kicked after its messages waited behind map builds', async () => {
    // A flooder asks for 390 map builds at once, within the message burst; a client in another
    // room on the same worker sends 150 pings a second for 4 s, within its budget. Counting
    // messages when they are processed made the pings that waited behind the builds look
    // like one burst.
    const host = await startHost([]);
    try {
      const flooder = await joinRoom(roomUrl(host, 'builds'), 'builder');
      const patient = await joinRoom(roomUrl(host, 'patient'), 'patient');
      let closed = null;
      patient.closedWith.then((c) => (closed = c));
      const t0 = Date.now();
      // 390 map requests in one burst, within the budget: seconds of map building if each
      // were run.
      for (let i = 0; i < 390; i++) flooder.send(Buffer.from([5, 12 + (i % 2)]));
      // At least 4 s and 450 pings, however slowly a busy machine runs the sleeps.
      let sent = 0;
      while ((Date.now() - t0 < 4000 || sent < 450) && Date.now() - t0 < 30000 && closed === null) {
        for (let i = 0; i < 3; i++) patient.send(Buffer.from([3, 0, 0, 0, 0]));
        sent += 3;
        await sleep(20);
      }
      const answers = () => patient.received.filter((m) => m[0] === 13).length;
      await receivedUntil(patient, () => answers() > 300, 30000, 'answers to 300 pings').catch(() => {});
      await sleep(500);
      assert.strictEqual(closed, null, `closed: ${closed}`);
      assert.ok(answers() > 300, `${answers()} of ${sent} pings were answered`);
      flooder.terminate();
      patient.terminate();
    } finally {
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
      assert.strictEqual(await closedWithin(extra, 20000), 'closed', 'a 17th socket from one address stays');
      assert.match(extra.answer(), /^HTTP\/1\.1 429 Too Many Requests\r\n[^]*\r\n\r\n16 connections from one address\n$/);
      assert.strictEqual(await closedWithin(sockets[0], 200), 'open');
      // 64 addresses of 16 sockets fill the host; one more address is turned away. Both ends
      // live on this machine, so that needs more than 2 x 1,024 descriptors.
      const fdLimit = Number(execSync('ulimit -n', { shell: '/bin/sh' }).toString().trim());
      if (Number.isFinite(fdLimit) && fdLimit < 2200) {
        console.log(`descriptor limit ${fdLimit}: the 1,024 in total are not checked here`);
        return;
      }
      for (let a = 2; a <= 64; a++) {
        const batch = [];
        for (let i = 0; i < 16; i++) batch.push(rawSocket(host.port, `127.0.0.${a}`));
        sockets.push(...(await Promise.all(batch)));
      }
      const beyond = recordAnswer(await rawSocket(host.port, '127.0.0.70'));
      assert.strictEqual(await closedWithin(beyond, 20000), 'closed', 'a socket beyond 1,024 stays');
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
      // over the rate 429 before its request is read.
      const answers = [];
      for (let i = 0; i < 60 && !answers.some((a) => a.startsWith('HTTP/1.1 429')); i++) {
        const s = recordAnswer(await rawSocket(host.port, '127.0.0.9'));
        s.write('GET /nothing HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
          'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n');
        assert.strictEqual(await closedWithin(s, 20000), 'closed');
        answers.push(s.answer());
      }
      const refused = answers.at(-1);
      assert.ok(answers.length > 32, `refused after ${answers.length - 1} connections`);
      assert.ok(answers.slice(0, -1).every((a) => a.startsWith('HTTP/1.1 404')), answers.find((a) => !a.startsWith('HTTP/1.1 404')));
      assert.match(refused, /^HTTP\/1\.1 429 Too Many Requests\r\n/);
      assert.match(refused, /\r\nRetry-After: 1\r\n/);
      assert.match(refused, /\r\n\r\none address may open 32 connections at once, then 4 a second\n$/);
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('an upgrade that trickles in is cut off after 5 s', async () => {
    const host = await startHost();
    try {
      // The host's 5 s start after this: a slow machine can only make the cut-off later.
      const t0 = Date.now();
      const s = await rawSocket(host.port);
      s.write('GET /net/slow HTTP/1.1\r\n');
      const timer = setInterval(() => s.write('X-Drip: 1\r\n'), 500);
      const result = await closedWithin(s, 30000);
      clearInterval(timer);
      assert.strictEqual(result, 'closed');
      const took = Date.now() - t0;
      assert.ok(took >= 4900 && took < 25000, `closed after ${took} ms`);
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('a connection that falls silent after its Hello is closed; one that keeps talking stays', async () => {
    const host = await startHost(['--idle-timeout', '3']);
    try {
      const silent = await joinRoom(roomUrl(host, 'squat'), 'squatter');
      const talker = await joinRoom(roomUrl(host, 'squat'), 'talker');
      const t0 = Date.now();
      let talkerClosed = null;
      talker.closedWith.then((c) => (talkerClosed = c));
      // 3 s of silence, so a talker whose timer a busy machine runs late is not cut off.
      const pinger = setInterval(() => talker.send(Buffer.from([3, 0, 0, 0, 0])), 300);
      const closed = await Promise.race([silent.closedWith, after(30000, 'still open')]);
      clearInterval(pinger);
      assert.strictEqual(closed, '1008 nothing received for too long');
      const took = Date.now() - t0;
      assert.ok(took < 25000, `closed after ${took} ms`);
      assert.strictEqual(talkerClosed, null);
      talker.terminate();
    } finally {
      host.process.kill('SIGKILL');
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

  runs.push(t.test('a pong flood counts towards the message rate', async () => {
    const host = await startHost();
    try {
      for (const kind of ['pong']) { // pings: host.e2e_limits
        const ws = await joinRoom(roomUrl(host, 'pongs'), kind);
        // After a second of silence the host's budget for the connection is full again, and
        // the 480 empty it unless a busy machine spreads them over two thirds of a second;
        // such a round is sent again.
        for (let round = 0; round < 5 && ws.readyState === ws.OPEN; round++) {
          await sleep(1100);
          for (let batch = 0; batch < 12 && ws.readyState === ws.OPEN; batch++) {
            for (let i = 0; i < 40; i++) ws[kind]();
            await sleep(10);
          }
          await Promise.race([ws.closedWith, after(500)]);
        }
        const closed = await Promise.race([ws.closedWith, after(10000, 'still open after 10 s')]);
        assert.strictEqual(closed, '1008 too many messages', kind);
        ws.terminate();
      }
    } finally {
      host.process.kill('SIGKILL');
    }
  }));
  await Promise.all(runs);
});
