// Loads the room's WebAssembly module with no imports and prints the same lines as
// digest_main.cpp. Exits 1 if the module asks for any import.
'use strict';
const fs = require('fs');
const path = process.argv[2];
const mod = new WebAssembly.Module(fs.readFileSync(path));
const imports = WebAssembly.Module.imports(mod);
if (imports.length !== 0) {
  console.error('module has imports: ' + imports.map((i) => i.module + '.' + i.name).join(', '));
  process.exit(1);
}
const ex = new WebAssembly.Instance(mod, {}).exports;
const hex = (v) => (v >>> 0).toString(16).padStart(8, '0');
for (const id of [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200]) {
  console.log(`map ${id} ${hex(ex.wp_map_digest(id))}`);
}
console.log(`step 7 20000 ${hex(ex.wp_step_hash(7, 20000))}`);
console.log(`room 42 7200 ${hex(ex.wp_room_hash(42, 7200))}`);
