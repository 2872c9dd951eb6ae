'use strict';
// A trap inside one room's module closes that room's connections and nothing else.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const { Room } = require('../../server/host');

const wasmModule = new WebAssembly.Module(fs.readFileSync(process.env.TULMO_WASM));

function fakeSocket() {
  return { OPEN: 1, readyState: 1, bufferedAmount: 0, sent: [], closed: null,
    send(data) { this.sent.push(data); },
    close(code, reason) { this.closed = [code, reason]; },
    terminate() { this.closed = [1006, '']; } };
}

test('a trap closes the room and later calls do nothing', () => {
  const room = new Room(wasmModule, 'trap', 0, 0.5);
  let forgotten = null;
  room.onDead = (r) => { forgotten = r; };
  const ws = fakeSocket();
  assert.strictEqual(room.join(ws), 0);
  assert.strictEqual(room.people(), 1);
  room.exports = { ...room.exports, wp_tick() { throw new WebAssembly.RuntimeError('unreachable'); } };
  room.start -= 1_000_000_000n; // one second due
  const errors = [];
  const log = console.error;
  console.error = (m) => errors.push(m);
  try {
    room.tickDue();
  } finally {
    console.error = log;
  }
  assert.strictEqual(room.dead, true);
  assert.deepStrictEqual(ws.closed, [1011, 'the room stopped']);
  assert.strictEqual(forgotten, room);
  assert.match(errors[0], /room trap: tick failed/);
  assert.strictEqual(room.people(), 0);
  assert.strictEqual(room.join(fakeSocket()), -1);
  room.receive(0, Buffer.from([3, 1, 2, 3, 4]));
  room.leave(0);
});

test('another room keeps running', () => {
  const a = new Room(wasmModule, 'a', 0, 0.5);
  const b = new Room(wasmModule, 'b', 0, 0.5);
  a.exports = { ...a.exports, wp_tick() { throw new Error('boom'); } };
  a.start -= 1_000_000_000n;
  b.start -= 1_000_000_000n;
  const log = console.error;
  console.error = () => {};
  try {
    a.tickDue();
    b.tickDue();
  } finally {
    console.error = log;
  }
  assert.strictEqual(a.dead, true);
  assert.ok(!b.dead);
  assert.ok(b.ticksRun > 0);
});
