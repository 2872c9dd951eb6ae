'use strict';
// The room tick benchmark of room_bench.cpp on the WebAssembly module under node: a full
// room (one silent human, eleven bots) on every map, outboxes drained after each tick, a
// won round restarted on the same map outside the timing. Three instances run in
// lockstep and each tick counts with the fastest of its three timings, which a busy
// machine's preemptions do not inflate.
//
//   node bench/room_bench_wasm.js [server/src/sim.wasm] [ticks]
const fs = require('fs');
const path = require('path');

const wasmPath = process.argv[2] || path.join(__dirname, '..', 'server', 'src', 'sim.wasm');
const ticks = Number(process.argv[3] || 3000);
const wasmModule = new WebAssembly.Module(fs.readFileSync(wasmPath));
const maps = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200];
const hello = [1, 116, 0, 5, ...Buffer.from('Bench'), 255, 0, 0];
const copies = 3;
const warmup = 600;

// Whether a snapshot in the slot's outbox shows a won round counting down (bytes 70-71).
function roundWon(ex, slot) {
  const used = ex.wp_outbox_used(slot);
  const box = new Uint8Array(ex.memory.buffer, ex.wp_outbox(slot), used);
  let won = false;
  let off = 0;
  while (off + 1 < used) {
    const len = box[off] | (box[off + 1] << 8);
    if (box[off + 2] === 11 && len >= 72) won = (box[off + 2 + 70] | box[off + 2 + 71]) !== 0;
    off += 2 + len;
  }
  return won;
}

function fullRoom(id) {
  const ex = new WebAssembly.Instance(wasmModule, {}).exports;
  ex.wp_init(2024);
  ex.wp_set_map(id);
  const human = ex.wp_join();
  const send = (msg) => {
    new Uint8Array(ex.memory.buffer, ex.wp_recv_buffer(), msg.length).set(msg);
    ex.wp_receive(human, msg.length);
  };
  send(hello);
  ex.wp_set_bots(11, Math.fround(0.8));
  return {
    ex,
    // Restarts a won round on the same map, then drains every outbox.
    after() {
      if (roundWon(ex, human)) send([5, id]);
      for (let s = 0; s < 12; s++) ex.wp_outbox_clear(s);
    },
  };
}

console.log('map  mean_us  worst_us');
for (const id of maps) {
  const rooms = Array.from({ length: copies }, () => fullRoom(id));
  for (let i = 0; i < warmup; i++) {
    for (const r of rooms) {
      r.ex.wp_tick();
      r.after();
    }
  }
  let worst = 0;
  let sum = 0;
  for (let i = 0; i < ticks; i++) {
    let best = Infinity;
    for (const r of rooms) {
      const t0 = process.hrtime.bigint();
      r.ex.wp_tick();
      best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1000);
      r.after();
    }
    worst = Math.max(worst, best);
    sum += best;
  }
  console.log(`${String(id).padStart(3)}  ${(sum / ticks).toFixed(1).padStart(7)}  ${worst.toFixed(1).padStart(8)}`);
}
