'use strict';
// Players coming back after their network or their game died, against the real host: a Hello
// of the same game (its Tulmo-Identity) from the same address takes over a place whose
// connection has sent nothing at all for a few seconds, whatever name either gives, before the
// room's and the address's limits judge it; one that comes sooner waits for that. A place heard
// from lately is kept and the second game of its identity turned away; a place held by another
// address or another game, or by a connection without an identity, is kept beside a newcomer.
const test = require('node:test');
const assert = require('node:assert');
const {
  startHost, hello, identityOf, sleep, after, connect, joinRoom, keepTalking, outcome, snapshotsAfter, probe,
} = require('./host_helpers');
const { startProxy, PROXY_ADDRESS } = require('./forwarding_proxy');
const { monitorEventLoopDelay } = require('node:perf_hooks');
const { runAgain } = require('./host_helpers');

// Longer than the silence after which the host lets a place be taken over (3 s of its running
// time): the test waits at least this long from the host's Welcome, so from the last frame it
// read. A busy machine may hold the host up meanwhile, which is nobody's silence: the margin
// takes 1.5 s of that.
const SILENT_MS = 4500;
const REPLACED = '1008 replaced by a new connection from the same address';
const AT_MOST_4 = '1008 one address may have at most 4 players in a room';
const NEWER = '1008 a newer connection of this game from this address waits for its place';
const stuckWasm = process.env.TULMO_STUCK_WASM;
const roomUrl = (host, name) => `${host.url}/net/${name}?bots=0&skill=0.500000`;
const game = identityOf;

// A player's lines of the room, in order, as { text, name, count }.
function playerLines(host, room) {
  const out = [];
  for (const text of host.out().split('\n')) {
    const m = new RegExp(`^room "${room}": "([^"]*)" (?:from \\S+ joined|left) slot \\d+ \\((\\d+) players?\\)`).exec(text);
    if (m) out.push({ text, name: m[1], count: Number(m[2]) });
  }
  return out;
}

// Resolves once the room's lines hold `joins` joins and `leaves` leaves; rejects after `ms`.
async function told(host, room, joins, leaves, ms = 30000) {
  const count = (re) => playerLines(host, room).filter((l) => re.test(l.text)).length;
  for (let waited = 0; count(/ joined slot /) < joins || count(/ left slot /) < leaves; waited += 50) {
    if (waited >= ms) throw new Error(`not ${joins} joins and ${leaves} leaves within ${ms / 1000} s:\n${host.out()}`);
    await sleep(50);
  }
}

// Resolves once the host's output holds `count` lines matching `re`, which it writes before the
// answer they go with, but which may reach this process after it; rejects after `ms`.
async function lines(host, re, count, ms = 30000) {
  const matching = () => host.out().split('\n').filter((l) => re.test(l));
  for (let waited = 0; matching().length < count; waited += 50) {
    if (waited >= ms) throw new Error(`not ${count} lines ${re} within ${ms / 1000} s:\n${host.out()}`);
    await sleep(50);
  }
  return matching();
}

// No line of the host's shows a game's identity, in any case.
function identitiesUnshown(host, identities) {
  const text = `${host.out()}\n${host.err()}`.toLowerCase();
  for (const id of identities) if (id) assert.ok(!text.includes(id.toLowerCase()), `an identity in the log:\n${text}`);
}

// Each row: the players in the room first (`in`: name, address, the identity its game sends or
// null for none, and `talks` when it keeps sending), then those whose Hellos come at once,
// SILENT_MS after the last Welcome, or with `once` just after those in were heard from
// (`comers`, each with the outcome it gets, and `talks` when it sends pings from the start, as
// a game does while it waits for its Welcome), which of the first are closed as replaced (by
// index, in the order they go), and the room's count of players at the end. `cap` leaves the
// host's own limit of players per address; `later` is a second wave, once the first is in;
// `kept` says the room lives on through the takeover, never dropped nor created again. With
// `fallsSilent` those in stop talking a moment after the Hellos went: they were live when the
// Hellos came; with `dies` they stop just before (their router dies). With `ordered` the
// Hellos go one after another, each once the host has read the one before, and their outcomes
// are in that order. `args` go to the host.
const A = '127.0.0.11';
const B = '127.0.0.12';
const rows = [
  { what: 'a silent player of the same address and game is taken over',
    in: [['Ann', A, game('ann')], ['Bea', B, game('bea')]], comers: [['Ann', A, game('ann'), 'welcomed']], replaced: [0], count: 2 },
  { what: 'a game coming back under another name takes its own place',
    in: [['Ann', A, game('ann')], ['Bea', B, game('bea')]], comers: [['Annie', A, game('ann'), 'welcomed']], replaced: [0], count: 2 },
  { what: 'an identity in upper case is the same game',
    in: [['Ann', A, game('ann')], ['Bea', B, game('bea')]], comers: [['Ann', A, game('ann').toUpperCase(), 'welcomed']], replaced: [0],
    count: 2 },
  { what: 'a lone silent player is taken over: its room lives on for the comeback',
    in: [['Ann', A, game('ann')]], comers: [['Ann', A, game('ann'), 'welcomed']], replaced: [0], count: 1, kept: true },
  { what: 'a full room: the place is freed before the room judges the Hello',
    in: [...Array.from({ length: 11 }, (_, i) => [`f${i}`, B, game(`f${i}`)]), ['Ann', A, game('ann')]],
    comers: [['Ann', A, game('ann'), 'welcomed']], replaced: [11], count: 12 },
  { what: 'a household of four games at the default cap comes back at once, and the cap holds with them in',
    cap: true, in: [0, 1, 2, 3].map((i) => [`h${i}`, A, game(`h${i}`)]),
    comers: [0, 1, 2, 3].map((i) => [`h${i}`, A, game(`h${i}`), 'welcomed']),
    replaced: [0, 1, 2, 3], count: 4, later: [['h4', A, game('h4'), AT_MOST_4]] },
  // Games that come back at once, while their places have been silent under 3 s: each waits
  // for its own place, which no limit turns it away for.
  { what: 'a household of four games at the default cap restarts at once, and each waits for its own place',
    cap: true, once: true, in: [0, 1, 2, 3].map((i) => [`h${i}`, A, game(`h${i}`)]),
    comers: [0, 1, 2, 3].map((i) => [`h${i}`, A, game(`h${i}`), 'welcomed']),
    replaced: [0, 1, 2, 3], count: 4, later: [['h4', A, game('h4'), AT_MOST_4]] },
  { what: 'a full room: a game restarted at once waits for its own place',
    once: true, in: [...Array.from({ length: 11 }, (_, i) => [`f${i}`, B, game(`f${i}`)]), ['Ann', A, game('ann')]],
    comers: [['Ann', A, game('ann'), 'welcomed']], replaced: [11], count: 12 },
  { what: 'a lone player restarted at once: his room lives on for him',
    once: true, in: [['Ann', A, game('ann')]], comers: [['Ann', A, game('ann'), 'welcomed']], replaced: [0], count: 1, kept: true },
  { what: 'a Hello waits for its place longer than the time for a Hello, and is not closed for that',
    once: true, args: ['--hello-timeout', '2'], in: [['Ann', A, game('ann')]], comers: [['Ann', A, game('ann'), 'welcomed']],
    replaced: [0], count: 1 },
  // Games of one identity whose router died, started again at once: as many of their Hellos
  // wait as the identity has places, each taking one (two games of one home are two players),
  // whether they ping as a game does or say nothing after their Hellos. A Hello beyond the
  // places (a game that crashed again while it waited) turns the oldest waiting away in words,
  // so that one waits for each place. Two places are two games of one home that played side by
  // side until their router died.
  ...[1, 2].flatMap((n) => {
    const back = (got, talks) => ['Ann', A, game('ann'), got, ...(talks ? [talks] : [])];
    const rows1 = [
      { what: 'two Hellos of one game at once: the newer takes its place, and the older is turned away',
        comers: [back('welcomed', 'pings'), back(NEWER, 'pings')] },
      { what: 'a burst of Hellos of one game that then say nothing: one waits and takes the place, the others are turned away',
        comers: [back('welcomed'), ...Array(4).fill(back(NEWER))] },
    ];
    const rows2 = [
      { what: 'two games of one home restart at once: each Hello waits for a place of theirs and takes it',
        comers: [back('welcomed', 'pings'), back('welcomed', 'pings')] },
      { what: 'three Hellos of one game at once for its two places: two take them, and one is turned away',
        comers: [back('welcomed', 'pings'), back('welcomed', 'pings'), back(NEWER, 'pings')] },
      { what: 'a burst of Hellos of one game that then say nothing, for its two places: one waits for each and takes it, the others ' +
          'are turned away',
        comers: [back('welcomed'), back('welcomed'), ...Array(4).fill(back(NEWER))] },
      { what: 'three Hellos of one game one after another for its two places: the oldest is turned away', ordered: true,
        comers: [back(NEWER, 'pings'), back('welcomed', 'pings'), back('welcomed', 'pings')] },
    ];
    return (n === 1 ? rows1 : rows2).map((r) => ({
      once: true, dies: n > 1, in: Array(n).fill(['Ann', A, game('ann'), ...(n > 1 ? ['messages'] : [])]), replaced: [...Array(n).keys()],
      count: n, ...r,
    }));
  }),
  ...['messages', 'pings', 'pongs'].map((talks) => ({
    what: `a player that sends only ${talks} keeps its place, and a second game of its identity joins beside it`,
    in: [['Stranger', A, game('ann'), talks]], comers: [['Stranger', A, game('ann'), 'welcomed']], replaced: [], count: 2, live: true })),
  { what: 'a player heard from after a Hello of its game, then silent, keeps its place: the Hello joins beside it',
    in: [['Ann', A, game('ann'), 'messages']], comers: [['Ann', A, game('ann'), 'welcomed']], replaced: [], count: 2, live: true,
    fallsSilent: true },
  // Two windows of one home: the second game joins beside the first as any Hello, within the
  // address's players; a third beside them meets that limit.
  { what: 'a second game of one home joins beside the first, and the address\'s limit counts both',
    cap: true, in: [['Ann', A, game('ann'), 'messages'], ['h1', A, game('h1')], ['h2', A, game('h2')]],
    comers: [['Ann', A, game('ann'), 'welcomed', 'pings']], replaced: [], count: 4, live: true,
    later: [['Ann', A, game('ann'), AT_MOST_4]] },
  // Of a live place and a silent one of one game, the comeback takes the silent one, after its
  // silence or at once (then waiting for it).
  ...[false, true].map((once) => ({
    what: `of a live and a silent place of one game, a comeback ${once ? 'at once' : 'after the silence'} takes the silent one`,
    once, in: [['Ann', A, game('ann'), 'messages'], ['Ann', A, game('ann')]], comers: [['Ann', A, game('ann'), 'welcomed']],
    replaced: [1], count: 2, live: true })),
  { what: 'another address never takes a place', in: [['Ann', A, game('ann')]], comers: [['Ann', B, game('ann'), 'welcomed']],
    replaced: [], count: 2 },
  { what: 'another game of the same address and name never takes a place',
    in: [['Player', A, game('first')]], comers: [['Player', A, game('sibling'), 'welcomed']], replaced: [], count: 2 },
  ...[[null, null], [game('ann'), null], [null, game('ann')]].map(([was, comes]) => ({
    what: `a connection ${was ? 'with' : 'without'} an identity is not taken over by one ${comes ? 'with' : 'without'}`,
    in: [['Ann', A, was]], comers: [['Ann', A, comes, 'welcomed']], replaced: [], count: 2 })),
];

// Sends the Hellos of `comers` at once, those that talk pinging from the start, then runs
// `sent`; resolves with their connections and outcomes. What talks goes into `talking`.
// `heard`, when given, are heard from by the host once the connections are open, just before
// their Hellos go. With `ordered` each Hello goes once the host has answered a ping sent after
// the one before, so it has read it.
async function arrive(host, room, comers, talking, sent = () => {}, heard = [], ordered = false) {
  const wss = comers.map(([, from, identity]) => connect(roomUrl(host, room), { localAddress: from, identity }));
  const talks = wss.filter((ws, i) => comers[i][4]);
  if (talks.length > 0) talking.push(keepTalking(talks, 200, 'pings'));
  await Promise.all(wss.map((ws) => ws.opened));
  // The host answers a ping once it has read it. A player closed meanwhile (taken over by
  // the next of its game, on a machine that held this process up for seconds) never answers:
  // that fails the round.
  await Promise.all(heard.map((ws) => new Promise((resolve, reject) => {
    const closed = () => reject(new Error(`a player was closed before the Hellos came:\n${host.out()}`));
    if (ws.readyState !== ws.OPEN) return closed();
    ws.once('pong', resolve);
    ws.once('close', closed);
    ws.ping();
  })));
  for (const [i, [name]] of comers.entries()) {
    wss[i].send(hello(name));
    if (!ordered) continue;
    await new Promise((resolve, reject) => {
      const closed = () => reject(new Error(`a Hello was turned away before the next went:\n${host.out()}`));
      if (wss[i].readyState !== wss[i].OPEN) return closed();
      const mark = Buffer.from(`read ${i}`);
      const pong = (data) => {
        if (!mark.equals(data)) return;
        wss[i].off('pong', pong);
        resolve();
      };
      wss[i].on('pong', pong);
      wss[i].once('close', closed);
      wss[i].ping(mark);
    });
  }
  sent();
  return { wss, outcomes: await Promise.all(wss.map(outcome)) };
}

// The time for a Hello a row gives its host, in ms.
function helloTimeOf(row) {
  const at = (row.args || []).indexOf('--hello-timeout');
  return at < 0 ? Infinity : 1000 * Number(row.args[at + 1]);
}

// Hellos sent at once may be read in any order: outcomes are compared as sets.
const sorted = (list) => [...list].sort();

async function runRow(row, index) {
  for (let round = 0; ; round++) {
    // The log's second is made long, so that no line is held back however slowly this runs.
    const host = await startHost(['--workers', '1', ...(row.args || [])], { TULMO_HOST_LOG_SECOND_MS: '600000' },
      { ownPlayerLimit: Boolean(row.cap) });
    const room = `r${index}`;
    const url = roomUrl(host, room);
    const first = [];
    const all = [];
    const talking = [];
    let lateAtSilence = 0;
    const watch = probe(host);
    // How late this process ran: a Hello it sent that late may have come after the host's
    // time for one.
    const loop = monitorEventLoopDelay({ resolution: 20 });
    loop.enable();
    try {
      for (const [name, from, identity, talks] of row.in) {
        // Those in are heard from as the next one comes, so that a slow Welcome leaves none
        // of them silent long enough to be taken over by the next of its game.
        for (const ws of first) ws.send(Buffer.from([3, 0, 0, 0, 0]));
        const ws = await joinRoom(url, name, { localAddress: from, identity });
        first.push(ws);
        all.push(ws);
        if (talks) talking.push(keepTalking([ws], 200, talks));
      }
      if (!row.once) await sleep(SILENT_MS);
      const silenced = [...talking];
      if (row.dies) {
        silenced.forEach((w) => w.stop());
        talking.splice(0, silenced.length);
      }
      // A game restarted at once: its earlier place was heard from just before it died, and
      // after the host's time for the Hello began.
      const heard = row.once ? first : [];
      const wave = await arrive(host, room, row.comers, talking, () => {
        if (!row.fallsSilent) return;
        // Heard from past the time in which what it sent before the Hello may still be read.
        setTimeout(() => {
          lateAtSilence = Math.max(...silenced.map((w) => w.lateMs()));
          silenced.forEach((w) => w.stop());
          talking.splice(0, silenced.length);
        }, 1500);
      }, heard, row.ordered);
      all.push(...wave.wss);
      const order = row.ordered ? (list) => list : sorted;
      assert.deepStrictEqual(order(wave.outcomes), order(row.comers.map((c) => c[3])), host.out());
      const replaced = row.replaced;
      if (row.later) {
        await sleep(SILENT_MS);
        const next = await arrive(host, room, row.later, talking);
        all.push(...next.wss);
        assert.deepStrictEqual(sorted(next.outcomes), sorted(row.later.map((c) => c[3])), host.out());
      }
      // Every join and leave has been told.
      const comers = [...row.comers, ...(row.later || [])];
      const joins = row.in.length + comers.filter((c) => c[3] === 'welcomed').length;
      await told(host, room, joins, replaced.length);
      for (const [i, ws] of first.entries()) {
        const closed = replaced.includes(i) ? await Promise.race([ws.closedWith, after(30000, 'still open after 30 s')]) : null;
        if (replaced.includes(i)) assert.strictEqual(closed, REPLACED, `${row.in[i][0]}\n${host.out()}`);
        else assert.strictEqual(ws.readyState, ws.OPEN, `${row.in[i][0]}\n${host.out()}`);
      }

      const story = playerLines(host, room);
      const leaves = story.filter((l) => / left slot /.test(l.text));
      // Hellos sent at once may be read in any order.
      assert.deepStrictEqual(leaves.map((l) => [l.name, l.text.replace(/^.*\): /, '')]).sort(),
        replaced.map((i) => [row.in[i][0], `closed by the host: ${REPLACED}`]).sort(), host.out());
      // Each place is given up before the Hello that takes it over is judged: a join of a
      // comer of that game follows its leave.
      const sameGame = (a, b) => a !== null && b !== null && a.toLowerCase() === b.toLowerCase();
      for (const l of leaves) {
        const at = story.indexOf(l);
        const identity = row.in.find(([name]) => name === l.name)[2];
        const names = comers.filter((c) => sameGame(c[2], identity)).map((c) => c[0]);
        assert.ok(story.slice(at + 1).some((j) => names.includes(j.name) && / joined /.test(j.text)), host.out());
      }
      assert.strictEqual(story[story.length - 1].count, row.count, host.out());
      if (row.kept) {
        const roomLines = host.out().split('\n').filter((l) => l.startsWith(`room "${room}": `) && !/ slot /.test(l));
        assert.deepStrictEqual(roomLines.map((l) => l.replace(/ with .*/, '')), [`room "${room}": created`], host.out());
      }
      identitiesUnshown(host, [...row.in, ...comers].map((p) => p[2]));
      return;
    } catch (e) {
      // A live player looks silent to a host (or from a process) held up for seconds, and a
      // silent one not yet silent to a host held up often; one that falls silent just after a
      // Hello may have been read with it by a host held up then: the round is run again.
      // So is one in which this process ran late enough to send a Hello after the host's time
      // for one, or to leave a player it keeps talking silent for the host.
      const held = Math.max(watch.unheardMs(), lateAtSilence, ...talking.map((t) => t.lateMs()));
      const late = loop.max / 1e6 >= Math.min(1500, helloTimeOf(row) / 2);
      if ((row.live ? held < (row.fallsSilent ? 1000 : 1500) : watch.heldMs() === 0 && !late) || round >= 4) throw e;
      runAgain(row.what, round, 5, `${e.message.split('\n')[0]}; a player unheard for ${Math.round(held)} ms, the host held up ` +
        `${Math.round(watch.heldMs())} ms, this process ${Math.round(loop.max / 1e6)} ms late`);
    } finally {
      loop.disable();
      for (const t of talking) t.stop();
      watch.stop();
      for (const ws of all) ws.terminate();
      host.process.kill('SIGKILL');
    }
  }
}

test('a player coming back takes over its own silent place, and no other', { concurrency: true }, async (t) => {
  await Promise.all(rows.map((row, i) => t.test(row.what, () => runRow(row, i))));
});

// The host itself held up (stopped) for longer than the silence that lets a place be taken:
// a live player's frames wait unread beside a Hello of its game, which may be read first when
// the host runs again. Its place is kept, as silence counts only while the host runs, and the
// second game of its identity joins beside it once the player is heard from. A round in which
// this process was held up so long that the player may have been silent for the host is run
// again.
test('a player heard from while the host was held up keeps its place, and a second game of his joins beside him', async () => {
  for (let round = 0; ; round++) {
    const host = await startHost(['--workers', '1'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
    const url = roomUrl(host, 'held');
    const all = [];
    let talking = null;
    try {
      const player = connect(url, { localAddress: A, identity: game('ann') });
      all.push(player);
      talking = keepTalking([player], 200);
      await player.opened;
      player.send(hello('Ann'));
      assert.strictEqual(await outcome(player), 'welcomed', host.out());
      const comer = connect(url, { localAddress: A, identity: game('ann') });
      all.push(comer);
      await comer.opened;
      host.process.kill('SIGSTOP');
      comer.send(hello('Ann'));
      await sleep(SILENT_MS);
      host.process.kill('SIGCONT');
      assert.strictEqual(await outcome(comer), 'welcomed', host.out());
      await snapshotsAfter(player, player.received.length, 30);
      talking.stop();
      assert.strictEqual(player.readyState, player.OPEN, host.out());
      await told(host, 'held', 2, 0);
      assert.doesNotMatch(host.out(), / left slot |^refused /m, host.out());
      identitiesUnshown(host, [game('ann')]);
      return;
    } catch (e) {
      if (talking.lateMs() < 1500 || round >= 4) throw e;
      runAgain('a player heard from while the host was held up', round, 5,
        `${e.message.split('\n')[0]}; this process ${Math.round(talking.lateMs())} ms late`);
    } finally {
      talking?.stop();
      host.process.kill('SIGCONT');
      for (const ws of all) ws.terminate();
      host.process.kill('SIGKILL');
    }
  }
});

// A household's two games with the default name, in one room: the first one's network or game
// stalls, so the host hears nothing from it for longer than a takeover's silence, and the
// second joins 4 s into it. Another game never takes a place: the first plays on, and leaves
// with its own 1000 at its end; the second gets in.
test('a sibling joining while a player stalls never takes its place', { concurrency: true }, async (t) => {
  const stalls = [
    { what: 'its upload stalls for 8 s', ms: 8000, stopped: false },
    { what: 'its game is stopped for 6 s', ms: 6000, stopped: true },
  ];
  await Promise.all(stalls.map((stall, index) => t.test(stall.what, async () => {
    const host = await startHost(['--workers', '1'], { TULMO_HOST_LOG_SECOND_MS: '600000' }, { ownPlayerLimit: true });
    const room = `stall${index}`;
    const url = roomUrl(host, room);
    const all = [];
    try {
      const first = await joinRoom(url, 'Player', { localAddress: A, identity: game('first') });
      all.push(first);
      let talking = keepTalking([first], 100);
      await sleep(500);
      // Nothing from it reaches the host; a stopped game reads nothing either.
      talking.stop();
      const stalledAt = performance.now();
      if (stall.stopped) first._socket.pause();
      await sleep(4000);
      const second = await joinRoom(url, 'Player', { localAddress: A, identity: game('second') });
      all.push(second);
      await sleep(Math.max(0, stalledAt + stall.ms - performance.now()));
      first._socket.resume();
      talking = keepTalking([first], 100);
      await snapshotsAfter(first, first.received.length, 30);
      talking.stop();
      assert.strictEqual(first.readyState, first.OPEN, host.out());
      first.close(1000);
      await told(host, room, 2, 1);
      const leaves = playerLines(host, room).filter((l) => / left slot /.test(l.text));
      assert.deepStrictEqual(leaves.map((l) => l.text.replace(/^.*\): /, '')), ['closed by the client: 1000'], host.out());
      assert.strictEqual(second.readyState, second.OPEN, host.out());
      identitiesUnshown(host, [game('first'), game('second')]);
    } finally {
      for (const ws of all) ws.terminate();
      host.process.kill('SIGKILL');
    }
  })));
});

// A Tulmo-Identity header that is not 64 hex digits, or is given more than once, turns the
// upgrade away with 400 and a line that never shows what it held.
test('a malformed Tulmo-Identity header is answered 400', async () => {
  const host = await startHost([], { TULMO_HOST_LOG_SECOND_MS: '600000' });
  const cases = [
    ['not hex', 'g'.repeat(64)],
    ['63 digits', 'a'.repeat(63)],
    ['65 digits', 'b'.repeat(65)],
    ['empty', ''],
    ['two values in one line', `${game('x')}, ${game('y')}`],
    ['given twice, the same', [game('twice'), game('twice')]],
    ['given twice, two games', [game('one'), game('other')]],
  ];
  try {
    for (const [what, identity] of cases) {
      const ws = connect(roomUrl(host, 'ids'), { localAddress: A, identity });
      const answer = await ws.opened.then(() => 'opened', (e) => `${e.status} ${(e.body || '').trim()}`);
      ws.terminate();
      assert.strictEqual(answer, '400 a malformed Tulmo-Identity header', what);
    }
    const refused = await lines(host, /^refused /, cases.length);
    assert.deepStrictEqual(refused, cases.map(() => `refused ${A} /net/ids?bots=0&skill=0.500000: 400 a malformed Tulmo-Identity header`),
      host.out());
    const text = `${host.out()}${host.err()}`;
    for (const [what, identity] of cases) {
      for (const value of [identity].flat()) if (value.length > 16) assert.ok(!text.includes(value.slice(0, 16)), `${what}:\n${text}`);
    }
  } finally {
    host.process.kill('SIGKILL');
  }
});

// A player alone in his room comes back from the same home while the host holds its most
// rooms, or his address all the rooms it may create, or all its places in a room: his place
// is handed over to him, so the room lives on for him, never dropped nor created again, and
// no limit turns him away. He comes back once his place has been silent long enough, or at
// once, and then waits for it.
test('a lone player coming back keeps his room at the limits on rooms', { concurrency: true }, async (t) => {
  const limits = [
    { what: 'the host at --max-rooms 2', args: ['--max-rooms', '2'], others: [['kept', B]] },
    { what: 'his address at its 4 new rooms', args: [], others: [['k1', A], ['k2', A], ['k3', A]] },
    { what: 'his address at its one player a room', args: ['--players-per-address', '1'], others: [] },
  ];
  const runs = [];
  for (const once of [false, true]) {
    runs.push(...limits.map((limit) => t.test(`${limit.what}, back ${once ? 'at once' : 'after its silence'}`, async () => {
      const host = await startHost(['--workers', '1', ...limit.args], { TULMO_HOST_LOG_SECOND_MS: '600000' });
      const all = [];
      const live = [];
      try {
        for (const [room, from] of limit.others) {
          const ws = await joinRoom(roomUrl(host, room), `in ${room}`, { localAddress: from, identity: game(room) });
          all.push(ws);
          live.push(keepTalking([ws], 200));
        }
        const url = roomUrl(host, 'home');
        const old = await joinRoom(url, 'Ann', { localAddress: A, identity: game('ann') });
        all.push(old);
        if (!once) await sleep(SILENT_MS);
        const back = connect(url, { localAddress: A, identity: game('ann') });
        all.push(back);
        await back.opened;
        back.send(hello('Ann'));
        assert.strictEqual(await outcome(back), 'welcomed', host.out());
        assert.strictEqual(await Promise.race([old.closedWith, after(30000, 'still open after 30 s')]), REPLACED, host.out());
        await snapshotsAfter(back, 0, 30);
        for (const ws of all.slice(0, limit.others.length)) assert.strictEqual(ws.readyState, ws.OPEN, host.out());
        assert.doesNotMatch(host.out(), /^refused /m, host.out());
        const roomLines = host.out().split('\n').filter((l) => l.startsWith('room "home": ') && !/ slot /.test(l));
        assert.deepStrictEqual(roomLines.map((l) => l.replace(/ with .*/, '')), ['room "home": created'], host.out());
      } finally {
        for (const l of live) l.stop();
        for (const ws of all) ws.terminate();
        host.process.kill('SIGKILL');
      }
    })));
  }
  await Promise.all(runs);
});

// The host held up again and again (stopped 0.7 s every 2.5 s) from the moment two games of
// one home fall silent behind a dead router: the hold-ups are nobody's silence, but what runs
// between them adds up. The one who comes back takes his place over; the other is dropped for
// silence once the silence limit of the host's running time has passed, not before, and not
// much after; a live player of another room plays on all along and leaves with his own 1000.
test('silence adds up between the hold-ups of a host held up again and again', async () => {
  const IDLE_S = 10;
  const host = await startHost(['--workers', '1', '--idle-timeout', String(IDLE_S)], { TULMO_HOST_LOG_SECOND_MS: '600000' });
  const all = [];
  const talking = [];
  // Joins talking from the start, so that a slow room build is no silence.
  const join = async (room, name, from, label) => {
    const ws = connect(roomUrl(host, room), { localAddress: from, identity: game(label) });
    all.push(ws);
    await ws.opened;
    const talks = keepTalking([ws], 200);
    talking.push(talks);
    ws.send(hello(name));
    assert.strictEqual(await outcome(ws), 'welcomed', host.out());
    return { ws, talks };
  };
  let cycling = true;
  let stoppedMs = 0;
  let stoppedAt = null;
  let silentAt = 0;
  // The host's running time since the two fell silent, as this process sees it.
  const running = () => performance.now() - silentAt - stoppedMs - (stoppedAt === null ? 0 : performance.now() - stoppedAt);
  const cycle = async () => {
    while (cycling) {
      await sleep(1800);
      if (!cycling) break;
      stoppedAt = performance.now();
      host.process.kill('SIGSTOP');
      await sleep(700);
      host.process.kill('SIGCONT');
      stoppedMs += performance.now() - stoppedAt;
      stoppedAt = null;
    }
  };
  const untilRunning = async (ms) => {
    while (running() < ms) await sleep(20);
  };
  try {
    const live = await join('other', 'Liv', B, 'liv');
    const p1 = await join('home', 'Pa', A, 'pa');
    const p2 = await join('home', 'Po', A, 'po');
    p1.talks.stop();
    p2.talks.stop();
    silentAt = performance.now();
    const p2Closed = p2.ws.closedWith.then((how) => ({ how, at: running() }));
    const cycled = cycle();
    try {
      await untilRunning(5000);
      const back = await join('home', 'Pa', A, 'pa');
      assert.strictEqual(await Promise.race([p1.ws.closedWith, after(10000, 'still open')]), REPLACED, host.out());
      const dropped = await Promise.race([p2Closed, untilRunning((IDLE_S + 8) * 1000).then(() => null)]);
      assert.ok(dropped !== null, `not dropped within ${IDLE_S + 8} s of the host's running time:\n${host.out()}`);
      assert.strictEqual(dropped.how, '1008 nothing received for too long', host.out());
      assert.ok(dropped.at >= (IDLE_S - 1) * 1000, `dropped after ${dropped.at} ms of the host's running time:\n${host.out()}`);
      assert.strictEqual(back.ws.readyState, back.ws.OPEN, host.out());
      assert.strictEqual(live.ws.readyState, live.ws.OPEN, host.out());
    } finally {
      cycling = false;
      await cycled;
    }
    await snapshotsAfter(live.ws, live.ws.received.length, 30);
    live.ws.close(1000);
    await told(host, 'other', 1, 1);
    assert.match(host.out(), /^room "other": "Liv" left slot \d+ \(0 players\): closed by the client: 1000$/m, host.out());
    assert.doesNotMatch(host.out(), /^room "home": "Pa" left .*nothing received/m, host.out());
  } finally {
    cycling = false;
    host.process.kill('SIGCONT');
    for (const t of talking) t.stop();
    for (const ws of all) ws.terminate();
    host.process.kill('SIGKILL');
  }
});

// Behind a trusted proxy the identity comes as the game sent it, and the address is the one
// the proxy names: the same game from the same home takes its place over, from another home
// it does not, and a malformed header is answered 400 with the player's address in the line.
test('behind a trusted proxy a comeback is told by its identity and its own address', async () => {
  const host = await startHost(['--workers', '1', '--trusted-proxy', PROXY_ADDRESS], { TULMO_HOST_LOG_SECOND_MS: '600000' });
  const proxy = await startProxy(host.port);
  const url = (room) => `${proxy.url}/net/${room}?bots=0&skill=0.500000`;
  const all = [];
  try {
    const homes = [['same', A, 'welcomed', REPLACED], ['other', B, 'welcomed', 'open']];
    const olds = [];
    for (const [room] of homes) {
      const ws = await joinRoom(url(room), 'Ann', { localAddress: A, identity: game('ann') });
      all.push(ws);
      olds.push(ws);
    }
    await sleep(SILENT_MS);
    for (const [i, [room, from, welcomed, old]] of homes.entries()) {
      const ws = connect(url(room), { localAddress: from, identity: game('ann') });
      all.push(ws);
      await ws.opened;
      ws.send(hello('Ann'));
      assert.strictEqual(await outcome(ws), welcomed, `${room}\n${host.out()}`);
      const was = await Promise.race([olds[i].closedWith, after(old === 'open' ? 1000 : 10000, 'open')]);
      assert.strictEqual(was, old, `${room}\n${host.out()}`);
    }
    const bad = connect(url('same'), { localAddress: B, identity: 'x' });
    const answer = await bad.opened.then(() => 'opened', (e) => `${e.status} ${(e.body || '').trim()}`);
    bad.terminate();
    assert.strictEqual(answer, '400 a malformed Tulmo-Identity header');
    assert.deepStrictEqual(await lines(host, /^refused /, 1),
      [`refused ${B} /net/same?bots=0&skill=0.500000: 400 a malformed Tulmo-Identity header`], host.out());
    identitiesUnshown(host, [game('ann')]);
  } finally {
    for (const ws of all) ws.terminate();
    proxy.close();
    host.process.kill('SIGKILL');
  }
});

// A game's Hello while its place in the room has been silent under 3 s waits, judged by no
// limit (here its address has one player a room): when the place goes meanwhile, closed by its
// game or dropped for its silence, the Hello goes on and gets in; when the waiting connection
// closes instead, it is forgotten and the place is kept. The waiting game pings, as a game does
// while it waits for its Welcome. A round in which this process was held up long enough to
// leave the place silent for 3 s of the host's, or its own pings unsent for the silence limit,
// is run again.
test('a Hello waiting for its own place goes on when that place goes, and is forgotten when it goes', { concurrency: true }, async (t) => {
  const cases = [
    { what: 'the place closed by its game', ends: 'place', args: [], comer: 'welcomed', place: '1000 ',
      left: 'closed by the client: 1000' },
    { what: 'the place dropped for silence', ends: null, args: ['--idle-timeout', '2'], comer: 'welcomed',
      place: '1008 nothing received for too long', left: 'closed by the host: 1008 nothing received for too long' },
    { what: 'the waiting connection closed', ends: 'comer', args: [], comer: '1000 ', place: 'open', left: null },
  ];
  await Promise.all(cases.map((c, index) => t.test(c.what, async () => {
    for (let round = 0; ; round++) {
      const host = await startHost(['--workers', '1', '--players-per-address', '1', ...c.args], { TULMO_HOST_LOG_SECOND_MS: '600000' });
      const room = `gone${index}`;
      const url = roomUrl(host, room);
      const all = [];
      const talking = [];
      let lateMs = 0;
      try {
        const place = connect(url, { localAddress: A, identity: game('ann') });
        all.push(place);
        talking.push(keepTalking([place], 200, 'pings'));
        await place.opened;
        place.send(hello('Ann'));
        assert.strictEqual(await outcome(place), 'welcomed', host.out());
        const comer = connect(url, { localAddress: A, identity: game('ann') });
        all.push(comer);
        talking.push(keepTalking([comer], 200, 'pings'));
        await comer.opened;
        // The place falls silent as the Hello goes; it goes itself, or the comer does, a while
        // later (some 3 s of this process's time before the place could be taken over).
        talking[0].stop();
        const helloAt = performance.now();
        comer.send(hello('Ann'));
        await sleep(500);
        lateMs = performance.now() - helloAt;
        if (c.ends === 'place') place.close(1000);
        if (c.ends === 'comer') comer.close(1000);
        assert.strictEqual(await Promise.race([outcome(comer), after(30000, 'still waiting after 30 s')]), c.comer, host.out());
        if (c.left !== null) {
          assert.strictEqual(await place.closedWith, c.place, host.out());
          await told(host, room, 2, 1);
          const story = playerLines(host, room);
          assert.deepStrictEqual(story.map((l) => l.text.replace(/ from \S+ joined slot \d+/, ' joined').replace(/ slot \d+/, '')), [
            `room "${room}": "Ann" joined (1 player)`,
            `room "${room}": "Ann" left (0 players): ${c.left}`,
            `room "${room}": "Ann" joined (1 player)`,
          ], host.out());
        } else {
          await lines(host, new RegExp(`^ended ${A} /net/${room}\\S* without a welcome: closed by the client: 1000$`), 1);
          // Past the silence that would have let the comer take the place over.
          await sleep(SILENT_MS);
          assert.strictEqual(place.readyState, place.OPEN, host.out());
          assert.doesNotMatch(host.out(), / left slot |^refused /m, host.out());
        }
        identitiesUnshown(host, [game('ann')]);
        return;
      } catch (e) {
        lateMs = Math.max(lateMs, ...talking.map((w) => w.lateMs()));
        if (lateMs < 1500 || round >= 4) throw e;
        runAgain(c.what, round, 5, `${e.message.split('\n')[0]}; this process ${Math.round(lateMs)} ms late`);
      } finally {
        for (const w of talking) w.stop();
        for (const ws of all) ws.terminate();
        host.process.kill('SIGKILL');
      }
    }
  })));
});

// A Hello that waits for a place of its game the room has not welcomed (its room's worker is
// stuck in a call, here for a minute) waits 4 s of the host's running time, then enters as
// any Hello: here its address has its one player in the room, so it is turned away in those
// words, and the place is kept. The host's running time never runs ahead of real time, and
// leaves out the host's own hold-ups, as the probe sees them: the wait is judged on these.
test('a Hello waiting for its own place waits a bounded time', { skip: !stuckWasm && 'no stand-in module' }, async () => {
  const host = await startHost(['--workers', '1', '--wasm', stuckWasm, '--players-per-address', '1'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
  const url = roomUrl(host, 'stuck');
  const all = [];
  const watch = probe(host);
  try {
    const other = await joinRoom(url, 'Bea', { localAddress: B, identity: game('bea') });
    all.push(other);
    other.send(Buffer.from([0xee])); // its room's worker never returns from this
    const place = connect(url, { localAddress: A, identity: game('ann') });
    all.push(place);
    await place.opened;
    place.send(hello('Ann'));
    const comer = connect(url, { localAddress: A, identity: game('ann') });
    all.push(comer);
    await comer.opened;
    const sentAt = performance.now();
    comer.send(hello('Ann'));
    const got = await Promise.race([outcome(comer), after(60000, 'still waiting after 60 s')]);
    const waited = performance.now() - sentAt;
    assert.strictEqual(got, '1008 one address may have at most 1 player in a room', host.out());
    assert.ok(waited >= 3900, `turned away after ${waited} ms`);
    const running = waited - watch.heldMs();
    assert.ok(running <= 8000, `turned away after ${waited} ms, ${running} ms of it while the host ran:\n${host.out()}`);
    assert.strictEqual(place.readyState, place.OPEN, host.out());
    identitiesUnshown(host, [game('ann'), game('bea')]);
  } finally {
    watch.stop();
    for (const ws of all) ws.terminate();
    host.process.kill('SIGKILL');
  }
});

// A connection has its Hello's time on the host's running time: a Hello sent after that time
// had passed in real time, while the host was stopped, waited unread in it and is in time. A
// round in which this process took so long before stopping the host that little of the time
// was left is run again.
test('the time for a Hello is the host\'s running time', async () => {
  const HELLO_S = 5;
  for (let round = 0; ; round++) {
    const host = await startHost(['--workers', '1', '--hello-timeout', String(HELLO_S)], { TULMO_HOST_LOG_SECOND_MS: '600000' });
    const url = roomUrl(host, 'hello');
    const all = [];
    let talking = null;
    try {
      // A room already built: the Welcome waits for no build.
      const first = await joinRoom(url, 'Ann', { localAddress: A });
      all.push(first);
      talking = keepTalking([first], 200);
      const connectAt = performance.now();
      const ws = connect(url, { localAddress: B });
      all.push(ws);
      await ws.opened;
      await sleep(1000);
      const stopAt = performance.now();
      host.process.kill('SIGSTOP');
      await sleep(HELLO_S * 1000);
      ws.send(hello('Bea'));
      host.process.kill('SIGCONT');
      const got = await outcome(ws);
      if (got !== 'welcomed' && stopAt - connectAt > HELLO_S * 500 && round < 4) {
        runAgain('the time for a Hello', round, 5, `${got}; the host stopped ${Math.round(stopAt - connectAt)} ms after the connection opened`);
        continue;
      }
      assert.strictEqual(got, 'welcomed', host.out());
      assert.strictEqual(first.readyState, first.OPEN, host.out());
      return;
    } finally {
      talking?.stop();
      host.process.kill('SIGCONT');
      for (const ws of all) ws.terminate();
      host.process.kill('SIGKILL');
    }
  }
});
