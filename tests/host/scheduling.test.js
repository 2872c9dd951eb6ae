'use strict';
// How a worker schedules its rooms, under a clock of the test's own: map builds (new rooms,
// SetMaps) one per tick period, rooms whose players left before their build never built; and
// how the network thread keeps every record when a worker's queue is full.
const test = require('node:test');
const assert = require('node:assert');
const { RoomRunner, joinRecord, TICK_MS } = require('../../server/host/runner');
const { WorkerQueue, queueCounts, waitingBytes } = require('../../server/host/dispatch');
const { createRing, RingWriter, RingReader } = require('../../server/host/ring');
const { KIND } = require('../../server/host/kinds');
const { CreationBuckets, AddressLog, retrySeconds, printable, helloName, counted } = require('../../server/host/limits');

// A room that records what it is asked to do, in the runner's tick periods.
class FakeRoom {
  constructor(id, name, log) {
    this.id = id;
    this.name = name;
    this.log = log;
    this.dead = false;
    this.slots = [];
    this.ticksRun = 0;
    this.welcomed = [];
  }

  join(conn) {
    if (this.slots.filter((c) => c >= 0).length >= 12) return -1;
    const slot = this.slots.length;
    this.slots.push(conn);
    return slot;
  }

  leave(slot) {
    this.slots[slot] = -1;
  }

  people() {
    return this.slots.filter((c) => c >= 0).length;
  }

  receive(slot, buf, at, length) {
    if (length >= 2 && buf[at] === 5 && (buf[at + 1] <= 14 || buf[at + 1] === 200)) this.log.push({ what: 'map', room: this.name });
  }

  tick() {}
  flush() {}
}

function setup() {
  const clock = { ms: 0 };
  const log = [];
  const events = [];
  const runner = new RoomRunner({
    createRoom: (id, name) => {
      log.push({ what: 'build', room: name });
      return new FakeRoom(id, name, log);
    },
    now: () => clock.ms,
    emit: (e) => events.push(e),
  });
  const join = (conn, roomId, name, creates) => {
    const b = joinRecord(roomId, 0, 0.5, creates, name);
    runner.visit(conn, KIND.JOIN, b, 0, b.length);
  };
  const send = (conn, bytes) => runner.visit(conn, KIND.MESSAGE, Buffer.from(bytes), 0, bytes.length);
  const leave = (conn) => runner.visit(conn, KIND.LEAVE, null, 0, 0);
  // One pass per tick period, each stamped with the period it ran in.
  const run = (periods) => {
    for (let i = 0; i < periods; i++) {
      const mark = log.length;
      runner.pass(null);
      for (let j = mark; j < log.length; j++) log[j].period = Math.floor(clock.ms / TICK_MS);
      clock.ms += TICK_MS;
    }
  };
  return { clock, log, events, runner, join, send, leave, run };
}

test('new rooms are built one per tick period, in order', () => {
  const s = setup();
  for (let i = 0; i < 5; i++) s.join(100 + i, i + 1, `r${i}`, true);
  s.run(8);
  const builds = s.log.filter((e) => e.what === 'build');
  assert.deepStrictEqual(builds.map((e) => e.room), ['r0', 'r1', 'r2', 'r3', 'r4']);
  assert.deepStrictEqual(builds.map((e) => e.period), [0, 1, 2, 3, 4]);
  assert.deepStrictEqual(s.events.filter((e) => e.t === 'joined').map((e) => e.conn), [100, 101, 102, 103, 104]);
});

test('a room whose players all left before its turn is never built', () => {
  const s = setup();
  s.join(1, 1, 'honest', true);
  for (let i = 0; i < 50; i++) {
    s.join(10 + i, 10 + i, `churn${i}`, true);
    s.send(10 + i, [1, 116, 0, 1, 65, 255, 0, 0]);
    s.leave(10 + i);
  }
  s.join(2, 2, 'second', true);
  s.run(4);
  assert.deepStrictEqual(s.log.filter((e) => e.what === 'build').map((e) => e.room), ['honest', 'second']);
  const gone = s.events.filter((e) => e.t === 'gone').map((e) => e.room);
  assert.strictEqual(gone.length, 50);
  assert.ok(gone.every((id) => id >= 10 && id < 60));
});

test('map switches of many rooms are spread, one build per tick period', () => {
  const s = setup();
  for (let i = 0; i < 15; i++) s.join(100 + i, i + 1, `r${i}`, true);
  s.run(16);
  // All fifteen ask for the castle at the same moment.
  for (let i = 0; i < 15; i++) s.send(100 + i, [5, 12]);
  // A SetMap the rooms ignore is no build and waits for nothing.
  s.send(100, [5, 255]);
  s.run(20);
  const maps = s.log.filter((e) => e.what === 'map');
  assert.strictEqual(maps.length, 15);
  const periods = maps.map((e) => e.period);
  assert.strictEqual(new Set(periods).size, 15, `builds in periods ${periods.join(',')}`);
});

test('messages sent before the room is built arrive after its build, in order, and a flood is refused', () => {
  const s = setup();
  s.join(7, 1, 'late', true);
  for (let i = 0; i < 70; i++) s.send(7, [3, i, 0, 0, 0]);
  const refused = s.events.filter((e) => e.t === 'refused');
  assert.deepStrictEqual(refused.map((e) => [e.conn, e.code]), [[7, 1008]]);
  s.run(1);
  assert.deepStrictEqual(s.events.filter((e) => e.t === 'joined').map((e) => e.conn), [7]);
});

test('a full queue holds every record in order; only a connection past its share is refused', (t) => {
  const ring = createRing(256);
  const writer = new RingWriter(ring);
  const reader = new RingReader(ring);
  const queue = new WorkerQueue(writer, () => {}, 200);
  t.after(() => queue.stop());
  const seen = [];
  const drain = () => reader.drain((conn, kind) => seen.push(`${kind === KIND.JOIN ? 'join' : kind === KIND.LEAVE ? 'leave' : 'msg'} ${conn}`));
  const conn = (id) => queueCounts(id);
  const [a, b, c] = [conn(1), conn(2), conn(3)];
  const big = Buffer.alloc(110, 2);
  assert.ok(queue.message(a, big));
  assert.strictEqual(queue.message(a, big), false, 'past its share of 200 bytes');
  assert.ok(queue.message(b, big));
  // The ring is full: what comes now waits, in order, and nobody is refused for it.
  assert.ok(queue.message(c, Buffer.alloc(20)));
  queue.control(4, KIND.JOIN, Buffer.alloc(20));
  queue.control(1, KIND.LEAVE);
  assert.ok(queue.message(b, Buffer.alloc(4)));
  assert.strictEqual(queue.waiting(), 4);
  drain();
  queue.flush();
  assert.strictEqual(queue.waiting(), 0);
  drain();
  assert.deepStrictEqual(seen, ['msg 1', 'msg 2', 'msg 3', 'join 4', 'leave 1', 'msg 2']);
  // Its bytes count as waiting until the worker has surely read them: three drains on.
  assert.strictEqual(queue.message(a, big), false);
  drain();
  assert.ok(queue.message(a, big));
});

test('a connection that sends a little every tick never reaches its share', (t) => {
  const ring = createRing(4096);
  const writer = new RingWriter(ring);
  const reader = new RingReader(ring);
  const queue = new WorkerQueue(writer, () => {}, 200);
  t.after(() => queue.stop());
  const player = queueCounts(1);
  const input = Buffer.alloc(20, 2);
  // Two messages between drains, as a client's Inputs and Pings land between the worker's
  // passes: what waits stays at the last three drains' worth.
  for (let i = 0; i < 500; i++) {
    assert.ok(queue.message(player, input), `refused at message ${2 * i}`);
    assert.ok(queue.message(player, input), `refused at message ${2 * i + 1}`);
    reader.drain(() => {});
  }
  assert.ok(waitingBytes(player) <= 3 * 2 * 28, `${waitingBytes(player)} bytes counted as waiting`);
});

test('room creations per address: a burst, then one per period', () => {
  const clock = { ms: 0 };
  const buckets = new CreationBuckets(8, 6000, () => clock.ms);
  let made = 0;
  for (let i = 0; i < 20; i++) made += buckets.take('a') ? 1 : 0;
  assert.strictEqual(made, 8);
  assert.ok(buckets.take('b'), 'another address has its own');
  clock.ms += 5999;
  assert.strictEqual(buckets.take('a'), false);
  clock.ms += 1;
  assert.strictEqual(buckets.take('a'), true);
  assert.strictEqual(buckets.take('a'), false);
  clock.ms += 6000 * 20;
  assert.strictEqual(buckets.prune(), 0, 'full buckets are forgotten');
  for (let i = 0; i < 8; i++) assert.ok(buckets.take('a'));
});

test('the refusal log gives each address its share of a second\'s lines and counts the rest by address and kind', async () => {
  const lines = [];
  const clock = { ms: 0 };
  const log = new AddressLog(10, 12, { write: (l) => lines.push(l), now: () => clock.ms });
  // One address fast: ten lines, the rest counted. Another still has its share, until the
  // second's twelve are used.
  for (let i = 0; i < 25; i++) log.line('1.2.3.4', 'refusals', `refused a${i}`);
  log.line('1.2.3.4', 'closes', 'closed a');
  for (let i = 0; i < 3; i++) log.line('5.6.7.8', 'refusals', `refused b${i}`);
  assert.deepStrictEqual(lines, [...Array.from({ length: 10 }, (_, i) => `refused a${i}`), 'refused b0', 'refused b1']);
  // The counts come when the second is over, even when nothing more is logged ...
  await new Promise((r) => setTimeout(r, 1100));
  assert.deepStrictEqual(lines.slice(12), [
    '(15 more refusals from 1.2.3.4 not shown)', '(1 more closes from 1.2.3.4 not shown)', '(1 more refusals from 5.6.7.8 not shown)',
  ]);
  // ... or as the next second begins, which shows them again.
  clock.ms = 999;
  log.line('1.2.3.4', 'refusals', 'refused late');
  clock.ms = 1000;
  for (let i = 0; i < 12; i++) log.line('1.2.3.4', 'refusals', `refused next ${i}`);
  assert.deepStrictEqual(lines.slice(15), ['(1 more refusals from 1.2.3.4 not shown)', ...Array.from({ length: 10 }, (_, i) => `refused next ${i}`)]);
  // Many addresses: the ten largest counts by name, the rest together.
  clock.ms = 2000;
  const many = new AddressLog(0, 0, { write: (l) => lines.push(l), now: () => clock.ms, secondMs: 60000 });
  for (let a = 1; a <= 13; a++) for (let i = 0; i < a; i++) many.line(`10.0.0.${a}`, 'joins', 'joined');
  many.line('10.0.0.1', 'leaves', 'left');
  const mark = lines.length;
  many.report();
  assert.deepStrictEqual(lines.slice(mark), [
    ...Array.from({ length: 10 }, (_, i) => `(${13 - i} more joins from 10.0.0.${13 - i} not shown)`),
    '(6 more joins from 3 other addresses not shown)', '(1 more leaves from 1 other address not shown)',
  ]);
  assert.strictEqual(printable('a\x07b\u00e9' + 'x'.repeat(100), 10), 'a?b?xxxxxx...');
});

test('the player log keeps each address its first lines, bounds the whole, and limits renames per player', () => {
  const lines = [];
  const clock = { ms: 0 };
  const log = new AddressLog(24, 40, {
    first: 6, most: 100, write: (l) => lines.push(l), now: () => clock.ms,
    kinds: { renames: { first: false, perPlayer: 1 }, 'rooms created': { group: 'rooms', perAddress: 8 } },
  });
  const shown = (address, kind, n, player = null) => {
    let k = 0;
    for (let i = 0; i < n; i++) k += log.admit(address, kind, address, player) ? 1 : 0;
    return k;
  };
  // Three busy addresses: their first 6 each, and the 40 shared, 24 at most of one address.
  assert.deepStrictEqual([shown('a', 'joins', 30), shown('b', 'joins', 30), shown('c', 'joins', 30)], [24, 24, 10]);
  // The shared lines are used up: later addresses still have their first 6, whatever kind.
  assert.deepStrictEqual([shown('d', 'joins', 10), shown('e', 'leaves', 3), shown('e', 'rooms created', 5)], [6, 3, 3]);
  // Renames take no first lines, so none is left for them.
  assert.strictEqual(shown('f', 'renames', 5, 1), 0);
  // Up to 100 lines in all: 70 so far, then 30 more addresses have their first lines.
  let more = 0;
  for (let i = 0; i < 40; i++) more += shown(`g${i}`, 'joins', 1);
  assert.strictEqual(more, 30);
  // Next second: one rename line a player, an address's room lines within their own 8.
  clock.ms = 1000;
  assert.deepStrictEqual([shown('a', 'renames', 5, 1), shown('a', 'renames', 5, 2), shown('a', 'renames', 5, 1)], [1, 1, 0]);
  assert.deepStrictEqual([shown('a', 'joins', 30), shown('a', 'rooms created', 12)], [22, 8]);
  lines.length = 0;
  log.report();
  assert.deepStrictEqual(lines, [
    '(13 more renames from a not shown)', '(8 more joins from a not shown)', '(4 more rooms created from a not shown)',
  ]);
});

test('a refusal says how long to wait from the same reading of the clock', () => {
  // A clock that moves on each time it is read: the wait is never worked out at a later
  // moment than the refusal, when the bucket may have refilled.
  const clock = { ms: 0 };
  const buckets = new CreationBuckets(2, 250, () => (clock.ms += 100));
  const waits = [];
  for (let i = 0; i < 40; i++) waits.push(buckets.claim('a'));
  const refused = waits.filter((w) => w > 0);
  assert.ok(refused.length > 0, 'nothing refused');
  for (const w of refused) assert.ok(w > 0 && w <= 250, `a wait of ${w} ms`);
  assert.deepStrictEqual([0, 1, 249, 250, 251, 5999].map(retrySeconds), [1, 1, 1, 1, 1, 6]);
});

test('names from a Hello as the room keeps them, and counts in words', () => {
  const hello = (name, version = 116, declared = name.length) =>
    Buffer.concat([Buffer.from([1, version & 255, version >> 8, declared]), Buffer.from(name, 'latin1'), Buffer.from([255, 0, 0])]);
  const cases = [
    ['a plain name', hello('Ann'), 'Ann'],
    ['control bytes and a line break go', hello('A\r\nroom x: b\x00'), 'Aroom x: b'],
    ['the first 15 printable bytes', hello('ABCDEFGHIJKLMNOPQRST'), 'ABCDEFGHIJKLMNO'],
    ['nothing printable', hello('\x01\x7f\x80\xff'), 'Stranger'],
    ['an empty name', hello(''), 'Stranger'],
    ['a length past the message', hello('Bo', 116, 200).subarray(0, 6), 'Bo'],
    ['another version', hello('Ann', 115), null],
    ['too short', Buffer.from([1, 116, 0]), null],
    ['not a Hello', Buffer.from([3, 116, 0, 1, 65]), null],
  ];
  for (const [what, bytes, name] of cases) assert.strictEqual(helloName(bytes), name, what);
  assert.deepStrictEqual([0, 1, 2].map((n) => counted(n, 'player')), ['0 players', '1 player', '2 players']);
});
