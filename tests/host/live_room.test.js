'use strict';
// Drives the live room of the WebAssembly module through its exports, as the room host
// does, and then through the host itself over a WebSocket. The module's path comes in
// TULMO_WASM.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');

const wasmPath = process.env.TULMO_WASM;
const bytes = fs.readFileSync(wasmPath);
const wasmModule = new WebAssembly.Module(bytes);

function instance() {
  return new WebAssembly.Instance(wasmModule, {}).exports;
}

function hello(name) {
  return [1, 116, 0, name.length, ...Buffer.from(name, 'latin1'), 255, 0, 0];
}

function receive(ex, slot, msg, size = msg.length) {
  new Uint8Array(ex.memory.buffer, ex.wp_recv_buffer(), msg.length).set(msg);
  ex.wp_receive(slot, size);
}

// The framed messages of a slot's outbox, which is then cleared.
function drain(ex, slot) {
  const used = ex.wp_outbox_used(slot);
  const box = new Uint8Array(ex.memory.buffer, ex.wp_outbox(slot), used);
  const out = [];
  let off = 0;
  while (off + 1 < used) {
    const len = box[off] | (box[off + 1] << 8);
    out.push(Array.from(box.slice(off + 2, off + 2 + len)));
    off += 2 + len;
  }
  ex.wp_outbox_clear(slot);
  return out;
}

test('the module has no imports and exports its memory', () => {
  assert.strictEqual(WebAssembly.Module.imports(wasmModule).length, 0);
  assert.ok(instance().memory instanceof WebAssembly.Memory);
});

test('a client joins, is welcomed and gets snapshots and a roster', () => {
  const ex = instance();
  ex.wp_init(5);
  ex.wp_set_bots(0, 0.5);
  assert.ok(ex.wp_recv_capacity() >= 4592);
  const slot = ex.wp_join();
  assert.strictEqual(slot, 0);
  assert.strictEqual(ex.wp_people_count(), 1);

  receive(ex, slot, hello('Node'));
  assert.deepStrictEqual(drain(ex, slot), [[10, 116, 0, slot, 0, 0, 0, 0, 60, 2]]);

  ex.wp_tick();
  ex.wp_tick();
  const msgs = drain(ex, slot);
  const types = msgs.map((m) => m[0]);
  assert.deepStrictEqual(types, [12, 11]); // the roster after tick 1, a snapshot on tick 2
  const roster = msgs[0];
  assert.deepStrictEqual(roster.slice(0, 11), [12, 1, slot, 0, 0, 0, 0, 0, 0, 0, 4]);
  const snap = msgs[1];
  assert.strictEqual(snap[1], 2); // tick
  assert.strictEqual(snap[9], slot);
  assert.strictEqual(snap[68], 0); // the hall
  assert.strictEqual(snap[72], 0); // nobody else
  assert.strictEqual(drain(ex, slot).length, 0);

  // A Ping in a block larger than the buffer is cut to the buffer's size and answered.
  receive(ex, slot, [3, 9, 8, 7, 6], 1 << 30);
  assert.deepStrictEqual(drain(ex, slot), [[13, 9, 8, 7, 6, 2, 0, 0, 0]]);
});

test('bots fill in and the pads report their guns', () => {
  const ex = instance();
  ex.wp_init(3);
  ex.wp_set_bots(3, 0.8);
  for (let i = 0; i < 5; i++) ex.wp_tick();
  const human = ex.wp_join();
  assert.strictEqual(human, 3);
  assert.strictEqual(ex.wp_people_count(), 1);
  assert.notStrictEqual(ex.wp_pad_ready_mask() >>> 0, 0);
  ex.wp_name_bot(0);
  ex.wp_name_bot(human); // a human keeps the name it gave
  receive(ex, human, hello('Kid'));
  drain(ex, human);
  ex.wp_tick();
  const roster = drain(ex, human).find((m) => m[0] === 12);
  assert.strictEqual(roster[1], 4);
  assert.ok(Buffer.from(roster).includes(Buffer.from('Kid')));
});

test('slot numbers out of range do nothing', () => {
  const ex = instance();
  ex.wp_init(1);
  const slot = ex.wp_join();
  receive(ex, slot, hello('A'));
  const before = ex.wp_outbox_used(slot);
  assert.ok(before > 0);
  for (const bad of [-1, 12, 13, 1000, -2147483648, 2147483647]) {
    assert.strictEqual(ex.wp_outbox(bad), 0);
    assert.strictEqual(ex.wp_outbox_used(bad), 0);
    ex.wp_outbox_clear(bad);
    ex.wp_leave(bad);
    ex.wp_name_bot(bad);
    receive(ex, bad, [3, 1, 2, 3, 4]);
  }
  receive(ex, slot, [3, 1, 2, 3, 4], 0);
  receive(ex, slot, [3, 1, 2, 3, 4], -5);
  assert.strictEqual(ex.wp_outbox_used(slot), before);
  assert.strictEqual(ex.wp_people_count(), 1);
});

test('twelve humans fill the room; a leave frees a slot', () => {
  const ex = instance();
  ex.wp_init(2);
  for (let i = 0; i < 12; i++) assert.strictEqual(ex.wp_join(), i);
  assert.strictEqual(ex.wp_join(), -1);
  ex.wp_leave(4);
  assert.strictEqual(ex.wp_people_count(), 11);
  assert.strictEqual(ex.wp_join(), 4);
});

test('the room hash leaves the live room alone', () => {
  const run = (withHash) => {
    const ex = instance();
    ex.wp_init(11);
    ex.wp_set_bots(2, 0.6);
    const slot = ex.wp_join();
    receive(ex, slot, hello('Same'));
    for (let i = 0; i < 20; i++) ex.wp_tick();
    const hash = withHash ? ex.wp_room_hash(42, 30) >>> 0 : 0;
    for (let i = 0; i < 20; i++) ex.wp_tick();
    return { out: drain(ex, slot), hash };
  };
  const plain = run(false);
  const hashed = run(true);
  assert.deepStrictEqual(hashed.out, plain.out);
  assert.strictEqual(hashed.hash, instance().wp_room_hash(42, 30) >>> 0);
});

test('the room host serves the live room over a WebSocket', async () => {
  const WebSocket = require(path.join(__dirname, '..', '..', 'server', 'host', 'node_modules', 'ws'));
  const hostMain = path.join(__dirname, '..', '..', 'server', 'host', 'index.js');
  // Where the system gives no thread's processor time, a room call is timed on the host's
  // running time, which a busy machine stretches: the call limit is a minute here, so that a
  // slow build is not closed as stuck.
  const host = spawn(process.execPath, [hostMain, '--port', '0', '--wasm', wasmPath, '--call-limit', '60'], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const url = await new Promise((resolve, reject) => {
      let text = '';
      host.stdout.on('data', (d) => {
        text += d;
        const m = /listening on (\S+)/.exec(text);
        if (m) resolve(m[1]);
      });
      host.on('exit', (code) => reject(new Error(`host exited with ${code}`)));
    });
    const ws = new WebSocket(`${url}/net/live?bots=2&skill=0.500000`);
    const seen = await new Promise((resolve, reject) => {
      const types = [];
      const timer = setTimeout(() => reject(new Error(`only saw ${types}`)), 30000); // a busy machine is slow to start a room
      ws.on('open', () => ws.send(Buffer.from(hello('Wire'))));
      ws.on('message', (data) => {
        types.push(data[0]);
        if (data[0] === 10) assert.deepStrictEqual(Array.from(data.subarray(0, 4)), [10, 116, 0, 0]);
        if (types.includes(10) && types.includes(11) && types.includes(12)) {
          clearTimeout(timer);
          resolve(types);
        }
      });
      ws.on('error', reject);
    });
    assert.strictEqual(seen[0], 10);
    ws.close();
  } finally {
    host.kill();
  }
});
