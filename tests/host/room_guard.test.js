'use strict';
// A trap inside one room's module closes that room and nothing else.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const { Room, FrameBatch } = require('../../server/host/room');

const wasmModule = new WebAssembly.Module(fs.readFileSync(process.env.TULMO_WASM));

function recorder() {
  return { logs: [], deadRooms: [], welcomedConns: [],
    log(text) { this.logs.push(text); },
    dead(room) { this.deadRooms.push(room); },
    welcomed(conn) { this.welcomedConns.push(conn); } };
}

test('a trap closes the room and later calls do nothing', () => {
  const events = recorder();
  const room = new Room(wasmModule, 'trap', 0, 0.5, events);
  assert.strictEqual(room.join(7), 0);
  assert.strictEqual(room.people(), 1);
  room.exports = { ...room.exports, wp_tick() { throw new WebAssembly.RuntimeError('unreachable'); } };
  room.tick();
  assert.strictEqual(room.dead, true);
  assert.deepStrictEqual(events.deadRooms, [room]);
  assert.match(events.logs[0], /room "trap": tick failed/);
  assert.strictEqual(room.people(), 0);
  assert.strictEqual(room.join(8), -1);
  const batch = new FrameBatch();
  room.receive(0, Buffer.from([3, 1, 2, 3, 4]), 0, 5);
  room.flush(batch);
  room.leave(0);
  assert.strictEqual(batch.take(), null);
  assert.strictEqual(events.deadRooms.length, 1);
});

test('another room keeps running', () => {
  const a = new Room(wasmModule, 'a', 0, 0.5, recorder());
  const b = new Room(wasmModule, 'b', 0, 0.5, recorder());
  a.exports = { ...a.exports, wp_tick() { throw new Error('boom'); } };
  a.tick();
  b.tick();
  assert.strictEqual(a.dead, true);
  assert.ok(!b.dead);
  assert.strictEqual(b.people(), 0);
  assert.strictEqual(b.join(1), 0);
});

test('the drain turns each slot with output into one record of WebSocket frames', () => {
  const events = recorder();
  const room = new Room(wasmModule, 'frames', 5, 0.5, events);
  const batch = new FrameBatch();
  assert.strictEqual(room.join(41), 0);
  assert.strictEqual(room.join(42), 1);
  room.flush(batch);
  assert.strictEqual(batch.take(), null); // nothing written yet
  const hello = Buffer.from([1, 116, 0, 1, 65, 255, 0, 0]);
  room.receive(1, hello, 0, hello.length);
  const ping = Buffer.from([3, 9, 8, 7, 6]);
  room.receive(1, ping, 0, ping.length);
  room.flush(batch);
  const out = Buffer.from(batch.take());
  assert.strictEqual(out.readUInt32LE(0), 42);
  const len = out.readUInt32LE(4);
  assert.strictEqual(out.length, 8 + len);
  // Welcome (10 bytes) and Pong (9 bytes), each behind a two-byte unmasked binary header.
  assert.deepStrictEqual(Array.from(out.subarray(8, 12)), [0x82, 10, 10, 116]);
  assert.deepStrictEqual(Array.from(out.subarray(20, 31)), [0x82, 9, 13, 9, 8, 7, 6, 0, 0, 0, 0]);
  assert.strictEqual(len, 12 + 11);
  assert.deepStrictEqual(events.welcomedConns, [42]);
  // A snapshot above 125 bytes takes the 16-bit length form.
  for (let i = 0; i < 30; i++) room.tick();
  room.flush(batch);
  const later = Buffer.from(batch.take());
  let off = 8;
  let sawLong = false;
  while (off < later.length) {
    assert.strictEqual(later[off], 0x82);
    let n = later[off + 1];
    off += 2;
    if (n === 126) {
      n = later.readUInt16BE(off);
      off += 2;
      sawLong = true;
    }
    off += n;
  }
  assert.strictEqual(off, later.length);
  assert.ok(sawLong);
});

test('a trap or a bad outbox while the output is read closes the room, not the worker', () => {
  const faults = [
    ['a trap', { wp_outbox_used() { throw new WebAssembly.RuntimeError('unreachable'); } }],
    ['an outbox past the memory', { wp_outbox_used() { return 0x7fffffff; } }],
    ['a trap in the mask', { wp_outbox_mask() { throw new WebAssembly.RuntimeError('unreachable'); } }],
  ];
  for (const [what, fault] of faults) {
    const events = recorder();
    const room = new Room(wasmModule, 'out', 0, 0.5, events);
    assert.strictEqual(room.join(7), 0);
    const hello = Buffer.from([1, 116, 0, 1, 65, 255, 0, 0]);
    room.receive(0, hello, 0, hello.length);
    room.exports = { ...room.exports, ...fault };
    const batch = new FrameBatch();
    batch.open(3); // another room's record, already in the batch
    batch.frame(Buffer.from([9]), 0, 1);
    batch.close();
    assert.doesNotThrow(() => room.flush(batch), what);
    assert.strictEqual(room.dead, true, what);
    assert.match(events.logs[0], /room "out": drain failed/, what);
    // The other record is whole; nothing of the failed room's is left in the batch.
    assert.deepStrictEqual(Array.from(Buffer.from(batch.take())), [3, 0, 0, 0, 3, 0, 0, 0, 0x82, 1, 9], what);
  }
});

test('each call into the module is bracketed for the watchdog', () => {
  const calls = [];
  const watch = { enterCall(id) { calls.push(`in ${id}`); }, leaveCall() { calls.push('out'); } };
  const room = new Room(wasmModule, 'watched', 0, 0.5, recorder(), watch, 42);
  room.join(1);
  room.tick();
  room.exports = { ...room.exports, wp_tick() { throw new Error('boom'); } };
  room.tick();
  assert.deepStrictEqual(calls, ['in 42', 'out', 'in 42', 'out', 'in 42', 'out', 'in 42', 'out']);
});
