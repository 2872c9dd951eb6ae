'use strict';
// Games coming back to their places against the real host, as the address's connections and
// the places of one game see it: a group behind one address whose router dies gets back
// however often it dies, an old connection that was replaced or dropped for silence no longer
// counts against its address, a connection beyond the address's count is let in only for a
// game coming back to its place and takes a silent one or goes, a place's last frame that
// comes with its hang-up turns no one away, and of several places of one game a comeback takes
// the one silent longest.
const test = require('node:test');
const assert = require('node:assert');
const net = require('net');
const {
  startHost, hello, identityOf, sleep, after, connect, keepTalking, outcome, probe, runAgain, closedWithin,
} = require('./host_helpers');
const { frame } = require('./host_helpers');
const { startProxy, PROXY_ADDRESS } = require('./forwarding_proxy');

const A = '127.0.0.11';
const B = '127.0.0.12';
const REPLACED = '1008 replaced by a new connection from the same address';
const TOO_MANY = '429 16 connections from one address';
// Longer than the silence after which the host lets a place be taken over (3 s of its running
// time), with 1.5 s for hold-ups of the host, which are nobody's silence.
const SILENT_MS = 4500;
const roomUrl = (host, name) => `${host.url}/net/${name}?bots=0&skill=0.500000`;
const game = identityOf;

// The host's lines matching `re`.
const linesOf = (host, re) => host.out().split('\n').filter((l) => re.test(l));

// Resolves once the host's output holds `count` lines matching `re`; rejects after `ms`.
async function lines(host, re, count, ms = 30000) {
  for (let waited = 0; linesOf(host, re).length < count; waited += 50) {
    if (waited >= ms) throw new Error(`not ${count} lines ${re} within ${ms / 1000} s:\n${host.out()}`);
    await sleep(50);
  }
  return linesOf(host, re);
}

// A game's connection that talks from the start, as a game does while it waits for its
// Welcome, says Hello, and resolves with it and how it went.
async function arrive(host, room, name, from, identity, all, talking) {
  const ws = connect(roomUrl(host, room), { localAddress: from, identity });
  all.push(ws);
  const talks = keepTalking([ws], 200);
  talking.push(talks);
  await ws.opened;
  ws.send(hello(name));
  return { ws, talks, got: await outcome(ws) };
}

// The router of `players` dies: nothing of theirs reaches the host any more, and they read
// nothing.
function routerDies(players) {
  for (const p of players) {
    p.talks.stop();
    p.ws._socket.pause();
  }
}

// A join request on a socket of its own, to the host or the proxy in front of it (`door`: its
// port and address).
function rawRequest(door, room, from, identity, connected) {
  const s = net.connect({ port: door.port, host: door.host, localAddress: from }, () => {
    s.write(`GET /net/${room}?bots=0&skill=0.500000 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
      `Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n${identity ? `Tulmo-Identity: ${identity}\r\n` : ''}\r\n`);
    connected?.();
  });
  return s;
}

// A game's connection that answers nothing the host sends, as one whose network is gone: once
// open it says Hello and is read until the host ends its socket. `hello()` sends it;
// `closed(ms)` resolves with the close frame it read ("CODE REASON", or 'none') and whether
// the host ended the socket within `ms`.
async function deafGame(door, room, from, identity, name) {
  let bytes = Buffer.alloc(0);
  let s = null;
  await new Promise((resolve, reject) => {
    s = rawRequest(door, room, from, identity);
    s.on('error', () => {});
    const read = (d) => {
      bytes = Buffer.concat([bytes, d]);
      const end = bytes.indexOf('\r\n\r\n');
      if (end < 0) return;
      const head = bytes.subarray(0, end).toString('latin1');
      bytes = bytes.subarray(end + 4);
      s.off('data', read);
      s.on('data', (more) => (bytes = Buffer.concat([bytes, more])));
      if (/^HTTP\/1\.1 101 /.test(head)) resolve();
      else reject(new Error(`not opened: ${head}`));
    };
    s.on('data', read);
  });
  return {
    hello: () => s.write(frame(0x2, hello(name))),
    closed: async (ms) => {
      const ended = await closedWithin(s, ms);
      return { close: closeRead(bytes), ended };
    },
    socket: s,
  };
}

// What the host's frames in `bytes` come to: 'welcomed' for a Welcome, "CODE REASON" for a
// close, 'none' for neither.
function closeRead(bytes) {
  for (let at = 0; at + 2 <= bytes.length;) {
    let len = bytes[at + 1] & 0x7f;
    let from = at + 2;
    if (len === 126) {
      len = bytes.readUInt16BE(from);
      from += 2;
    } else if (len === 127) {
      len = Number(bytes.readBigUInt64BE(from));
      from += 8;
    }
    const payload = bytes.subarray(from, from + len);
    if ((bytes[at] & 0x0f) === 0x8) return payload.length >= 2 ? `${payload.readUInt16BE(0)} ${payload.subarray(2).toString('latin1')}` : 'none';
    if ((bytes[at] & 0x0f) === 0x2 && payload[0] === 10) return 'welcomed';
    at = from + len;
  }
  return 'none';
}

// A join request on a socket of its own; resolves with the answer's status and body once the
// host has closed the socket.
function rawJoin(door, room, from, identity) {
  return new Promise((resolve, reject) => {
    const s = rawRequest(door, room, from, identity);
    let text = '';
    s.on('data', (d) => (text += d));
    s.on('error', () => {});
    s.on('close', () => {
      const m = /^HTTP\/1\.1 (\d+) [^]*?\r\n\r\n([^]*)$/.exec(text);
      if (!m) reject(new Error(`no answer: ${JSON.stringify(text)}`));
      else resolve(`${m[1]} ${m[2].trim()}`);
    });
  });
}

// Friends behind one address, each with a game of his own, whose router dies again and again:
// each time they restart their games at once, while their places have been silent for less
// than the 3 s that lets them be taken over. Their comebacks connect while the old connections
// still hold the address's connections, wait for their places and take them over; every old
// connection ends as it is replaced, so a router that dies again finds none of them left. All
// get back each time, and nobody is refused anything.
test('friends behind one address all come back after their router dies, however often', { concurrency: true }, async (t) => {
  const groups = [
    { what: 'twelve friends at --players-per-address 12, their router dying twice', n: 12, args: ['--players-per-address', '12'], deaths: 2 },
    { what: 'a household of four at the default limits, its router dying three times', n: 4, args: [], deaths: 3 },
  ];
  await Promise.all(groups.map((group, index) => t.test(group.what, async () => {
    const host = await startHost(['--workers', '1', ...group.args], { TULMO_HOST_LOG_SECOND_MS: '600000' }, { ownPlayerLimit: true });
    const room = `friends${index}`;
    const all = [];
    const talking = [];
    try {
      const friends = Array.from({ length: group.n }, (_, i) => `f${i}`);
      let players = [];
      const gone = [];
      for (const name of friends) {
        const p = await arrive(host, room, name, A, game(`${room} ${name}`), all, talking);
        assert.strictEqual(p.got, 'welcomed', `${name}\n${host.out()}`);
        players.push(p);
      }
      for (let death = 1; death <= group.deaths; death++) {
        routerDies(players);
        const old = players;
        players = await Promise.all(friends.map((name) => arrive(host, room, name, A, game(`${room} ${name}`), all, talking)));
        // Each got back, within the room's places and its address's players: the old ones
        // were given up.
        assert.deepStrictEqual(players.map((p) => p.got), friends.map(() => 'welcomed'), `death ${death}\n${host.out()}`);
        gone.push(...old);
      }
      // The old connections had their close, which they read once their network is back.
      for (const p of gone) p.ws._socket.resume();
      const closed = await Promise.all(gone.map((p) => Promise.race([p.ws.closedWith, after(30000, 'still open after 30 s')])));
      assert.deepStrictEqual(closed, gone.map(() => REPLACED), host.out());
      assert.doesNotMatch(host.out(), /^refused |more refusals/m, host.out());
    } finally {
      for (const w of talking) w.stop();
      for (const ws of all) ws.terminate();
      host.process.kill('SIGKILL');
    }
  })));
});

// A place whose network died is replaced by its game's comeback, or dropped for its silence:
// its connection ends then, though its peer never answers the close, and no longer counts
// against its address. The address then opens its 16 connections beside the comeback.
test('a place replaced or dropped for silence stops counting against its address at once', { concurrency: true }, async (t) => {
  const cases = [
    { what: 'replaced by its comeback', args: [], ends: 'replaced' },
    { what: 'dropped for silence', args: ['--idle-timeout', '2'], ends: 'nothing received for too long' },
  ];
  await Promise.all(cases.map((c, index) => t.test(c.what, async () => {
    const host = await startHost(['--workers', '1', ...c.args], { TULMO_HOST_LOG_SECOND_MS: '600000' });
    const room = `count${index}`;
    const all = [];
    const talking = [];
    try {
      // Another address keeps the room.
      const other = await arrive(host, room, 'Bea', B, game('bea'), all, talking);
      assert.strictEqual(other.got, 'welcomed', host.out());
      const place = await arrive(host, room, 'Ann', A, game('ann'), all, talking);
      assert.strictEqual(place.got, 'welcomed', host.out());
      routerDies([place]);
      let others = 16;
      if (c.ends === 'replaced') {
        await sleep(SILENT_MS);
        const back = await arrive(host, room, 'Ann', A, game('ann'), all, talking);
        assert.strictEqual(back.got, 'welcomed', host.out());
        await lines(host, new RegExp(`^room "${room}": "Ann" left slot \\d+ \\(\\d+ players?\\): closed by the host: ${REPLACED}$`), 1);
        others = 15;
      } else {
        await lines(host, new RegExp(`^room "${room}": "Ann" left slot \\d+ \\(\\d+ players?\\): closed by the host: 1008 ${c.ends}$`), 1, 60000);
      }
      const more = Array.from({ length: others }, () => connect(roomUrl(host, room), { localAddress: A }));
      all.push(...more);
      const opened = await Promise.all(more.map((ws) => ws.opened.then(() => 'opened', (e) => e.message)));
      assert.deepStrictEqual(opened, more.map(() => 'opened'), host.out());
    } finally {
      for (const w of talking) w.stop();
      for (const ws of all) ws.terminate();
      host.process.kill('SIGKILL');
    }
  })));
});

// An address at its 16 connections, four of them its games' places in a room: a connection
// beyond them is let in only for a game coming back to its own place (its identity, from this
// address, in the room it asks for), one for each place. Others are answered 429 as before:
// an address that only opens connections is held to its count, and one whose games hold
// places to that count and one more for each place. Such a connection takes a silent place of
// its game at its Hello, or goes: said while its place is live (the places here talk all
// along), its Hello is turned away as a connection beyond the count would have been, and its
// socket ended at once (these answer nothing, as a dead network would not); the places play
// on. Once the address is back within its 16 (two of its other connections gone), such a
// Hello is judged as any and joins beside its place, a second game of one home. The same
// through a trusted proxy, where the address is the one the proxy names. A round in which this
// process was held up long enough to leave a place silent for the host is run again.
test('beyond its 16 connections an address is let in only for its games coming back to their places', { concurrency: true }, async (t) => {
  const ways = [{ what: 'directly', proxied: false }, { what: 'through a trusted proxy', proxied: true }];
  const turnedAway = `1008 ${TOO_MANY.replace(/^429 /, '')}`;
  await Promise.all(ways.map((way) => t.test(way.what, async () => {
    for (let round = 0; ; round++) {
      const host = await startHost(['--workers', '1', ...(way.proxied ? ['--trusted-proxy', PROXY_ADDRESS] : [])],
        { TULMO_HOST_LOG_SECOND_MS: '600000' });
      const proxy = way.proxied ? await startProxy(host.port) : null;
      const door = proxy ? { url: proxy.url, port: proxy.port, host: PROXY_ADDRESS } : { url: host.url, port: host.port, host: '127.0.0.1' };
      const all = [];
      const talking = [];
      const deaf = [];
      try {
        const places = [];
        for (let i = 0; i < 4; i++) {
          const p = await arrive(door, 'home', `g${i}`, A, game(`g${i}`), all, talking);
          assert.strictEqual(p.got, 'welcomed', host.out());
          places.push(p);
        }
        const idle = Array.from({ length: 12 }, () => connect(roomUrl(door, 'home'), { localAddress: A }));
        all.push(...idle);
        await Promise.all(idle.map((ws) => ws.opened));
        for (const [what, room, identity] of [['no identity', 'home', null], ['a game without a place', 'home', game('g9')],
          ['a game with a place in another room', 'elsewhere', game('g0')]]) {
          assert.strictEqual(await rawJoin(door, room, A, identity), TOO_MANY, `${what}\n${host.out()}`);
        }
        deaf.push(...await Promise.all([0, 1].map((i) => deafGame(door, 'home', A, game(`g${i}`), `g${i}`))));
        const back = [2, 3].map((i) => connect(roomUrl(door, 'home'), { localAddress: A, identity: game(`g${i}`) }));
        all.push(...back);
        await Promise.all(back.map((ws) => ws.opened));
        assert.strictEqual(await rawJoin(door, 'home', A, game('g0')), TOO_MANY, host.out());

        for (const d of deaf) d.hello();
        const gone = await Promise.all(deaf.map((d) => d.closed(20000)));
        assert.deepStrictEqual(gone, deaf.map(() => ({ close: turnedAway, ended: 'closed' })), host.out());
        const refused = `refused ${A} /net/home?bots=0&skill=0.500000: ${turnedAway}`;
        assert.deepStrictEqual(await lines(host, new RegExp(`: ${turnedAway}$`), 2), [refused, refused], host.out());
        for (const p of places) assert.strictEqual(p.ws.readyState, p.ws.OPEN, host.out());

        for (const ws of idle.slice(0, 2)) ws.terminate();
        await lines(host, new RegExp(`^ended ${A} /net/home\\S* without a welcome: `), 2);
        back[0].send(hello('g2'));
        assert.strictEqual(await outcome(back[0]), 'welcomed', host.out());
        for (const p of places) assert.strictEqual(p.ws.readyState, p.ws.OPEN, host.out());
        assert.match(host.out(), /^room "home": "g2" from \S+ joined slot \d+ \(5 players\)$/m, host.out());
        // Another address is not held to this one's count.
        const elsewhere = connect(roomUrl(door, 'home'), { localAddress: B });
        all.push(elsewhere);
        await elsewhere.opened;
        return;
      } catch (e) {
        const lateMs = Math.max(...talking.map((w) => w.lateMs()));
        if (lateMs < 1500 || round >= 4) throw e;
        runAgain(way.what, round, 5, `${e.message.split('\n')[0]}; this process ${Math.round(lateMs)} ms late`);
      } finally {
        for (const w of talking) w.stop();
        for (const ws of all) ws.terminate();
        for (const d of deaf) d.socket.destroy();
        proxy?.close();
        host.process.kill('SIGKILL');
      }
    }
  })));
});

// An address at its 16 connections, one or two of them places of one game (two games of one
// home): each comes back beyond them while its place has been silent under 3 s. The place then
// goes with its game's close, its peer never ending the connection (its network dies just
// after), or delivers one last ping held in the network, a second after the Hello, and then
// nothing, with no hang-up. A place the host closed counts against nobody however long its
// socket takes to close: the comeback is let in, the address within its 16. A place heard
// from since the Hello is not live for good: once it has been silent for 3 s, a waiting
// comeback takes it over, and a second game's comeback coming meanwhile waits beside the first
// rather than turning it away. A round in which this process was held up 0.4 s past its plan
// (a last ping later than half a second past its second would leave the place silent for less
// than 3 s when the comeback's wait of 4.5 s after its Hello is over; a place silent for 3 s
// of the host's running time before its last word would be taken over instead of seen to go)
// is run again.
test('a comeback beyond its address\'s 16 gets in when its place goes, or falls silent after a last frame', { concurrency: true }, async (t) => {
  const TAKEN = `closed by the host: ${REPLACED}`;
  const cases = [
    { what: 'the place goes with its game\'s close', names: ['Ann'], lastWord: 'close', left: ['closed by the client: 1000'] },
    { what: 'the place delivers one late ping, then nothing', names: ['Ann'], lastWord: 'ping', left: [TAKEN] },
    { what: 'two places of one game, one delivering a late ping before the second comes back', names: ['Ann', 'Amy'], lastWord: 'ping',
      left: [TAKEN, TAKEN] },
  ];
  await Promise.all(cases.map((c, index) => t.test(c.what, async () => {
    for (let round = 0; ; round++) {
      const host = await startHost(['--workers', '1'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
      const room = `goes${index}`;
      const all = [];
      const talking = [];
      let behindMs = 0;
      let comersTalk = null;
      try {
        const other = await arrive(host, room, 'Bea', B, game('bea'), all, talking);
        assert.strictEqual(other.got, 'welcomed', host.out());
        const places = [];
        for (const name of c.names) {
          const place = await arrive(host, room, name, A, game('ann'), all, talking);
          assert.strictEqual(place.got, 'welcomed', host.out());
          places.push(place);
        }
        const idle = Array.from({ length: 16 - places.length }, () => connect(roomUrl(host, room), { localAddress: A }));
        all.push(...idle);
        await Promise.all(idle.map((ws) => ws.opened));
        const comers = c.names.map(() => connect(roomUrl(host, room), { localAddress: A, identity: game('ann') }));
        all.push(...comers);
        comersTalk = keepTalking(comers, 200, 'pings');
        talking.push(comersTalk);
        await Promise.all(comers.map((ws) => ws.opened));
        for (const p of places) p.talks.stop();
        const silentAt = performance.now();
        comers[0].send(hello(c.names[0]));
        let planMs = 0;
        if (c.lastWord === 'close') {
          planMs = 500;
          await sleep(planMs);
          places[0].ws._socket.pause();
          places[0].ws._socket.write(frame(0x8, Buffer.from([0x03, 0xe8])));
        } else {
          for (const p of places) p.ws._socket.pause();
          planMs = 1000;
          await sleep(1000);
          places[0].ws._socket.write(frame(0x9));
        }
        if (comers.length > 1) {
          planMs += 1000;
          await sleep(1000);
          comers[1].send(hello(c.names[1]));
        }
        behindMs = performance.now() - silentAt - planMs;
        const got = await Promise.all(comers.map((ws) => Promise.race([outcome(ws), after(30000, 'still waiting after 30 s')])));
        assert.deepStrictEqual(got, comers.map(() => 'welcomed'), host.out());
        const left = await lines(host, new RegExp(`^room "${room}": "(${c.names.join('|')})" left slot `), c.left.length);
        assert.deepStrictEqual(left.map((l) => l.replace(/^.*\): /, '')), c.left, host.out());
        assert.deepStrictEqual(linesOf(host, /^refused /), [], host.out());
        return;
      } catch (e) {
        const lateMs = comersTalk?.lateMs() ?? 0;
        if ((behindMs < 400 && lateMs < 1500) || round >= 4) throw e;
        runAgain(c.what, round, 5, `${e.message.split('\n')[0]}; this process ${Math.round(behindMs)} ms behind its plan, ` +
          `${Math.round(lateMs)} ms late`);
      } finally {
        for (const w of talking) w.stop();
        for (const ws of all) ws.terminate();
        host.process.kill('SIGKILL');
      }
    }
  })));
});

// An address at its 16 connections, one of them a place whose game comes back beyond them. The
// place is heard from a quarter of a second after the Hello (what it sent before it may still
// be read then) and again 2.5 s later, just before it would have been silent for 3 s, and
// then falls silent. A last frame held in the network comes sooner than that, and a place
// heard from so late may as well be one that stays, heard from every few seconds and never
// silent for 3 s: the comeback waits 4.5 s of the host's running time after its Hello and is
// then turned away, its socket ended, the place left where it is. (Counted from the second
// frame, the wait took the place 3 s after it, some 5.75 s after the Hello; a place heard from
// every 2.9 s held the comeback some 7.4 s.) A round in which this process sent the second
// frame late, leaving the place silent for 3 s before it, or the host was held up, is run
// again.
test("a comeback beyond its address's 16 waits 4.5 s after its Hello at the most", async () => {
  const turnedAway = `1008 ${TOO_MANY.replace(/^429 /, '')}`;
  for (let round = 0; ; round++) {
    const host = await startHost(['--workers', '1'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
    const room = 'sparse';
    const all = [];
    const talking = [];
    const watch = probe(host);
    let behindMs = 0;
    try {
      const other = await arrive(host, room, 'Bea', B, game('bea'), all, talking);
      assert.strictEqual(other.got, 'welcomed', host.out());
      const place = await arrive(host, room, 'Ann', A, game('ann'), all, talking);
      assert.strictEqual(place.got, 'welcomed', host.out());
      const idle = Array.from({ length: 15 }, () => connect(roomUrl(host, room), { localAddress: A }));
      all.push(...idle);
      await Promise.all(idle.map((ws) => ws.opened));
      const comer = connect(roomUrl(host, room), { localAddress: A, identity: game('ann') });
      all.push(comer);
      talking.push(keepTalking([comer], 200, 'pings'));
      await comer.opened;
      place.talks.stop();
      const helloAt = performance.now();
      comer.send(hello('Ann'));
      const got = Promise.race([outcome(comer), after(30000, 'still waiting after 30 s')])
        .then((how) => ({ how, afterMs: Math.round(performance.now() - helloAt) }));
      for (const atMs of [250, 2750]) {
        await sleep(atMs - (performance.now() - helloAt));
        behindMs = Math.max(behindMs, performance.now() - helloAt - atMs);
        place.ws.ping();
      }
      const { how, afterMs } = await got;
      assert.strictEqual(how, turnedAway, `after ${afterMs} ms\n${host.out()}`);
      assert.strictEqual(place.ws.readyState, place.ws.OPEN, host.out());
      assert.deepStrictEqual(linesOf(host, /^refused /), [`refused ${A} /net/${room}?bots=0&skill=0.500000: ${turnedAway}`], host.out());
      return;
    } catch (e) {
      if ((behindMs < 250 && watch.heldMs() === 0) || round >= 4) throw e;
      runAgain('a place heard from late', round, 5, `${e.message.split('\n')[0]}; this process ${Math.round(behindMs)} ms behind ` +
        `its plan, the host held up ${Math.round(watch.heldMs())} ms`);
    } finally {
      watch.stop();
      for (const w of talking) w.stop();
      for (const ws of all) ws.terminate();
      host.process.kill('SIGKILL');
    }
  }
});

// A game restarted at once waits for its earlier place; that place's last frame arrives with
// its hang-up (a ping and the end of the connection in one write, or 20 ms apart), as a kernel
// sends them for a socket whose game is gone once the network is back. The place goes, and the
// comeback gets in: here its address has one player a room, which the place would fill. The
// ping goes a second after the Hello, well past the half second in which what the place sent
// before the Hello may still be read, so that it is a frame heard since: the half second the
// host then waits for the place to show it is live is what lets the comeback in. Apart, the
// hang-up goes 20 ms after the host has answered the ping, so that it has looked at the
// waiting Hello since, without it. A round
// in which this process was held up long enough to leave the place silent for 3 s of the host's
// running time is run again. Nor is it by a last frame that the host reads just after its
// Hello with no hang-up (sent before the network died, read late by a busy loop): the place
// then falls silent and the comeback takes it over; a round whose frame went out too late to
// be such a frame is run again.
test("a comeback is not turned away by its old connection's last word", { concurrency: true }, async (t) => {
  const LOST = 'the connection was lost';
  const TAKEN = `closed by the host: ${REPLACED}`;
  const cases = [
    { what: 'a ping and the hang-up in one write', apartMs: null, left: LOST },
    { what: 'a ping and the hang-up 20 ms apart', apartMs: 20, left: LOST },
    { what: 'a ping read just after the Hello, then nothing', apartMs: Infinity, left: TAKEN },
  ];
  await Promise.all(cases.map((c, index) => t.test(c.what, async () => {
    for (let round = 0; ; round++) {
      const host = await startHost(['--workers', '1', '--players-per-address', '1'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
      const room = `last${index}`;
      const all = [];
      const talking = [];
      let lateMs = 0;
      try {
        const other = await arrive(host, room, 'Bea', B, game('bea'), all, talking);
        assert.strictEqual(other.got, 'welcomed', host.out());
        const place = await arrive(host, room, 'Ann', A, game('ann'), all, talking);
        assert.strictEqual(place.got, 'welcomed', host.out());
        const comer = connect(roomUrl(host, room), { localAddress: A, identity: game('ann') });
        all.push(comer);
        talking.push(keepTalking([comer], 200, 'pings'));
        await comer.opened;
        place.talks.stop();
        const silentAt = performance.now();
        comer.send(hello('Ann'));
        const ping = frame(0x9);
        if (c.apartMs === Infinity) {
          await sleep(50);
          place.ws._socket.write(ping);
          const pingMs = performance.now() - silentAt;
          if (pingMs >= 400) {
            lateMs = Infinity;
            throw new Error(`the ping went out ${Math.round(pingMs)} ms after the Hello`);
          }
        } else if (c.apartMs === null) {
          await sleep(1000);
          place.ws._socket.end(ping);
        } else {
          await sleep(1000);
          const answered = new Promise((resolve) => place.ws.once('pong', resolve));
          place.ws._socket.write(ping);
          await Promise.race([answered, after(30000)]);
          await sleep(c.apartMs);
          place.ws._socket.end();
        }
        lateMs = performance.now() - silentAt;
        assert.strictEqual(await Promise.race([outcome(comer), after(30000, 'still waiting after 30 s')]), 'welcomed', host.out());
        const left = await lines(host, new RegExp(`^room "${room}": "Ann" left slot `), 1);
        assert.deepStrictEqual(left.map((l) => l.replace(/^.*\): /, '')), [c.left], host.out());
        assert.deepStrictEqual(linesOf(host, /^refused /), [], host.out());
        assert.strictEqual(other.ws.readyState, other.ws.OPEN, host.out());
        return;
      } catch (e) {
        lateMs = Math.max(lateMs, ...talking.map((w) => w.lateMs()));
        if (lateMs < 1500 || round >= 4) throw e;
        console.log(`${c.what}: run again, as this process was held up ${Math.round(lateMs)} ms: ${e.message.split('\n')[0]}`);
      } finally {
        for (const w of talking) w.stop();
        for (const ws of all) ws.terminate();
        host.process.kill('SIGKILL');
      }
    }
  })));
});

// Three places of one game in a room (two windows of one home, and a third): one plays on,
// the other two fall silent a second apart. A comeback takes the one silent longest, the next
// the other, and the live one is never taken. A round in which the host was held up, which
// may have read the two last frames at once, is run again.
test('of several places of one game a comeback takes the one silent longest, never a live one', async () => {
  for (let round = 0; ; round++) {
    const host = await startHost(['--workers', '1'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
    const all = [];
    const talking = [];
    const watch = probe(host);
    try {
      const places = {};
      for (const name of ['live', 'first', 'second']) {
        places[name] = await arrive(host, 'many', name, A, game('ann'), all, talking);
        assert.strictEqual(places[name].got, 'welcomed', `${name}\n${host.out()}`);
      }
      // The later place falls silent first.
      places.second.talks.stop();
      await sleep(1000);
      places.first.talks.stop();
      await sleep(SILENT_MS);
      const takes = [];
      for (const expected of ['second', 'first']) {
        const back = await arrive(host, 'many', `back ${expected}`, A, game('ann'), all, talking);
        assert.strictEqual(back.got, 'welcomed', host.out());
        assert.strictEqual(await Promise.race([places[expected].ws.closedWith, after(30000, 'still open after 30 s')]),
          REPLACED, `${expected}\n${host.out()}`);
        takes.push(expected);
      }
      assert.strictEqual(places.live.ws.readyState, places.live.ws.OPEN, host.out());
      const left = linesOf(host, /^room "many": "\w+" left slot /).map((l) => /^room "many": "(\w+)"/.exec(l)[1]);
      assert.deepStrictEqual(left, takes, host.out());
      return;
    } catch (e) {
      if (watch.heldMs() === 0 || round >= 4) throw e;
      console.log(`run again, as the host was held up ${Math.round(watch.heldMs())} ms: ${e.message.split('\n')[0]}`);
    } finally {
      watch.stop();
      for (const w of talking) w.stop();
      for (const ws of all) ws.terminate();
      host.process.kill('SIGKILL');
    }
  }
});
