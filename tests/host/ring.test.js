'use strict';
// The shared queue from the network thread to a room worker: records come out whole and in
// order across the buffer's end, and a writer never overruns what the reader has not read.
const test = require('node:test');
const assert = require('node:assert');
const { createRing, RingWriter, RingReader } = require('../../server/host/ring');

function drainAll(reader) {
  const out = [];
  reader.drain((conn, kind, buf, at, len) => out.push({ conn, kind, bytes: Buffer.from(buf.subarray(at, at + len)) }));
  return out;
}

test('records survive wrapping and a full ring refuses more', () => {
  const ring = createRing(256);
  const writer = new RingWriter(ring);
  const reader = new RingReader(ring);
  let seed = 7;
  const rand = (n) => {
    seed = (seed * 1103515245 + 12345) >>> 0;
    return seed % n;
  };
  const expected = [];
  let next = 0;
  let refused = 0;
  for (let round = 0; round < 2000; round++) {
    const pushes = rand(6);
    for (let i = 0; i < pushes; i++) {
      const len = rand(70);
      const bytes = Buffer.alloc(len, next & 0xff);
      if (writer.push(next, 1 + (next % 3), bytes)) {
        expected.push({ conn: next, kind: 1 + (next % 3), bytes });
        next++;
      } else {
        refused++;
      }
    }
    if (rand(3) !== 0) {
      for (const got of drainAll(reader)) assert.deepStrictEqual(got, expected.shift());
    }
  }
  for (const got of drainAll(reader)) assert.deepStrictEqual(got, expected.shift());
  assert.strictEqual(expected.length, 0);
  assert.ok(refused > 0, 'the ring never filled');
  assert.ok(next > 1000);
});

test('a record as large as fits, an empty one, and the wake flag', () => {
  const ring = createRing(64);
  const writer = new RingWriter(ring);
  const reader = new RingReader(ring);
  assert.ok(writer.push(1, 2, null));
  assert.ok(!writer.push(2, 1, Buffer.alloc(60)), 'would fill the ring to the brim');
  assert.ok(writer.claimWake());
  assert.ok(!writer.claimWake());
  assert.deepStrictEqual(drainAll(reader), [{ conn: 1, kind: 2, bytes: Buffer.alloc(0) }]);
  assert.ok(writer.claimWake(), 'a drain clears the wake flag');
  assert.ok(writer.push(3, 1, Buffer.alloc(40, 9)));
  assert.deepStrictEqual(drainAll(reader), [{ conn: 3, kind: 1, bytes: Buffer.alloc(40, 9) }]);
});
