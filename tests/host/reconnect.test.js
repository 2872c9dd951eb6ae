'use strict';
// Players coming back after their network or their game died, against the real host: a Hello
// of the same name from the same address takes over a place whose connection has sent nothing
// at all for a few seconds, before the room's and the address's limits judge it. A place heard
// from lately, or held by another address or another name, is kept.
const test = require('node:test');
const assert = require('node:assert');
const { startHost, hello, sleep, connect, joinRoom, keepTalking, outcome } = require('./host_helpers');

// Longer than the silence after which the host lets a place be taken over (3 s): the test
// waits at least this long from the host's Welcome, so from the last frame it read.
const SILENT_MS = 3500;
const REPLACED = '1008 replaced by a new connection from the same address';
const AT_MOST_4 = '1008 one address may have at most 4 players in a room';
const roomUrl = (host, name) => `${host.url}/net/${name}?bots=0&skill=0.500000`;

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

// A connection of its own that pings the host every 200 ms; unheardMs() is the longest the
// host went without answering: a host held up that long may judge a live player silent
// before it reads the frames waiting for it.
function probe(host) {
  const ws = connect(roomUrl(host, 'probe'), { localAddress: '127.0.0.99' });
  let pongAt = null;
  let unheard = 0;
  ws.on('pong', () => {
    const now = performance.now();
    if (pongAt !== null) unheard = Math.max(unheard, now - pongAt);
    pongAt = now;
  });
  const timer = setInterval(() => {
    if (ws.readyState === ws.OPEN) ws.ping();
  }, 200);
  return {
    unheardMs: () => Math.max(unheard, pongAt === null ? 0 : performance.now() - pongAt),
    stop: () => {
      clearInterval(timer);
      ws.terminate();
    },
  };
}

// Each row: the players in the room first (`in`: name, address, and `talks` when it keeps
// sending), then those whose Hellos come at once, SILENT_MS after the last Welcome (`comers`,
// each with the outcome it gets), which of the first are closed as replaced (by index, in the
// order they go), and the room's count of players at the end. `cap` leaves the host's own
// limit of players per address; `later` is a second wave, once the first is in.
const A = '127.0.0.11';
const B = '127.0.0.12';
const rows = [
  { what: 'a silent player of the same address and name is taken over',
    in: [['Ann', A], ['Bea', B]], comers: [['Ann', A, 'welcomed']], replaced: [0], count: 2 },
  { what: 'a lone silent player is taken over: its room is made again',
    in: [['Ann', A]], comers: [['Ann', A, 'welcomed']], replaced: [0], count: 1 },
  { what: 'a full room: the place is freed before the room judges the Hello',
    in: [...Array.from({ length: 11 }, (_, i) => [`f${i}`, B]), ['Ann', A]], comers: [['Ann', A, 'welcomed']], replaced: [11], count: 12 },
  { what: 'a household of four at the default cap comes back at once, and the cap holds with them in',
    cap: true, in: [['h0', A], ['h1', A], ['h2', A], ['h3', A]],
    comers: [['h0', A, 'welcomed'], ['h1', A, 'welcomed'], ['h2', A, 'welcomed'], ['h3', A, 'welcomed']],
    replaced: [0, 1, 2, 3], count: 4, later: [['h4', A, AT_MOST_4]] },
  { what: 'of two silent places of one name the longer silent goes first, one a Hello',
    in: [['Stranger', A], ['Stranger', A]], comers: [['Stranger', A, 'welcomed']], replaced: [0], count: 2,
    later: [['Stranger', A, 'welcomed']], laterReplaced: [1] },
  ...['messages', 'pings', 'pongs'].map((talks) => ({
    what: `a player that sends only ${talks} keeps its place beside a newcomer of its address and name`,
    in: [['Stranger', A, talks]], comers: [['Stranger', A, 'welcomed']], replaced: [], count: 2, live: true })),
  { what: 'another address never takes a place', in: [['Ann', A]], comers: [['Ann', B, 'welcomed']], replaced: [], count: 2 },
  { what: 'another name never takes a place', in: [['Ann', A]], comers: [['Bob', A, 'welcomed']], replaced: [], count: 2 },
];

// Sends the Hellos of `comers` at once; resolves with their connections and outcomes.
async function arrive(host, room, comers) {
  const wss = comers.map(([, from]) => connect(roomUrl(host, room), { localAddress: from }));
  await Promise.all(wss.map((ws) => ws.opened));
  for (const [i, [name]] of comers.entries()) wss[i].send(hello(name));
  return { wss, outcomes: await Promise.all(wss.map(outcome)) };
}

async function runRow(row, index) {
  for (let round = 0; ; round++) {
    // The log's second is made long, so that no line is held back however slowly this runs.
    const host = await startHost(['--workers', '1'], { TULMO_HOST_LOG_SECOND_MS: '600000' }, { ownPlayerLimit: Boolean(row.cap) });
    const room = `r${index}`;
    const url = roomUrl(host, room);
    const first = [];
    const all = [];
    const talking = [];
    const watch = probe(host);
    try {
      for (const [name, from, talks] of row.in) {
        const ws = await joinRoom(url, name, { localAddress: from });
        first.push(ws);
        all.push(ws);
        if (talks) talking.push(keepTalking([ws], 200, talks));
      }
      await sleep(SILENT_MS);
      const wave = await arrive(host, room, row.comers);
      all.push(...wave.wss);
      assert.deepStrictEqual(wave.outcomes, row.comers.map((c) => c[2]), host.out());
      let replaced = row.replaced;
      if (row.later) {
        await sleep(SILENT_MS);
        const next = await arrive(host, room, row.later);
        all.push(...next.wss);
        assert.deepStrictEqual(next.outcomes, row.later.map((c) => c[2]), host.out());
        replaced = [...replaced, ...(row.laterReplaced || [])];
      }
      // Every join and leave has been told.
      const joins = row.in.length + [...row.comers, ...(row.later || [])].filter((c) => c[2] === 'welcomed').length;
      await told(host, room, joins, replaced.length);
      for (const [i, ws] of first.entries()) {
        if (replaced.includes(i)) assert.strictEqual(await ws.closedWith, REPLACED, `${row.in[i][0]}\n${host.out()}`);
        else assert.strictEqual(ws.readyState, ws.OPEN, `${row.in[i][0]}\n${host.out()}`);
      }

      const story = playerLines(host, room);
      const leaves = story.filter((l) => / left slot /.test(l.text));
      // Hellos sent at once may be read in any order.
      assert.deepStrictEqual(leaves.map((l) => [l.name, l.text.replace(/^.*\): /, '')]).sort(),
        replaced.map((i) => [row.in[i][0], `closed by the host: ${REPLACED}`]).sort(), host.out());
      // Each place is given up before the Hello that takes it over is judged.
      for (const l of leaves) {
        const at = story.indexOf(l);
        assert.ok(story.slice(at + 1).some((j) => j.name === l.name && / joined /.test(j.text)), host.out());
      }
      assert.strictEqual(story[story.length - 1].count, row.count, host.out());
      return;
    } catch (e) {
      // A live player looks silent to a host (or from a process) held up for seconds: then
      // the round is run again.
      const held = Math.max(watch.unheardMs(), ...talking.map((t) => t.lateMs()));
      if (!row.live || held < 1500 || round >= 4) throw e;
    } finally {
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
// a live player's frames wait unread behind a newcomer's Hello of its name, which is read first
// when the host runs again. Its place is kept: silence counts only while the host runs.
test('a player heard from while the host was held up keeps its place', async () => {
  const host = await startHost(['--workers', '1'], { TULMO_HOST_LOG_SECOND_MS: '600000' });
  const url = roomUrl(host, 'held');
  const all = [];
  try {
    const player = await joinRoom(url, 'Ann', { localAddress: A });
    all.push(player);
    const comer = connect(url, { localAddress: A });
    all.push(comer);
    await comer.opened;
    host.process.kill('SIGSTOP');
    comer.send(hello('Ann'));
    const talking = keepTalking([player], 200);
    await sleep(SILENT_MS);
    host.process.kill('SIGCONT');
    assert.strictEqual(await outcome(comer), 'welcomed', host.out());
    await told(host, 'held', 2, 0);
    talking.stop();
    assert.strictEqual(player.readyState, player.OPEN, host.out());
    assert.doesNotMatch(host.out(), / left slot /, host.out());
  } finally {
    host.process.kill('SIGCONT');
    for (const ws of all) ws.terminate();
    host.process.kill('SIGKILL');
  }
});
