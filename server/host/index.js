#!/usr/bin/env node
// Room host: runs Tulmo rooms from the room's WebAssembly module and serves them over
// WebSockets at ws://HOST:PORT/net/<room>?bots=<n>&skill=<x>.
//
//   node server/host [options]        (node server/host --help lists them)
//
// --port 0 (the default) picks a free port; the address is printed as "listening on URL".
// With --cert and --key the host serves wss:// instead of ws://. It listens on 127.0.0.1
// unless --host says otherwise.
//
// This thread does the network only: it accepts connections, enforces the limits and passes
// each connection's messages to the worker thread that runs its room (--workers, one per core
// by default). A room lives on one worker, chosen when the room is created, so a busy room
// never holds up rooms on other workers nor the counting of what clients send. A worker whose
// room call uses more than --call-limit of processor time is stopped and started afresh; its
// rooms are closed.
'use strict';
// index.js is the start alone: it reads the options, loads the module, makes the parts and
// wires them, listens and stops. The parts, one a file: options.js (the options and --help),
// log.js (the operator's lines and their budgets), workers.js (the worker threads, the
// watchdog and restarts), rooms.js (rooms as this thread sees them), connections.js (a
// connection's life) and front.js (accepting, counting and turning away sockets, and what
// HTTP and TLS refuse); stamp.js starts each line the host writes with its time, and
// log_writer.js writes the lines on threads of their own, so that the log never holds the host up
// (log_copy.js: a `cat` for a stream the host cannot open again as its own).

// The host's npm packages (ws) are installed by the set-up (`npm ci` in this folder): a copy
// without them says what to run in one line, before anything needs them.
if (require.main === module) {
  // Nothing of the host uses Node's streams for its standard output and error (stamp.js).
  require('./stamp').ownStdio();
  try {
    require.resolve('ws');
  } catch {
    process.stderr.write("the room host's npm packages are not installed: run `bash scripts/deps.sh` (or `make`), " +
      'or `npm ci` in server/host\n');
    process.exit(2);
  }
}

const fs = require('fs');
const http = require('http');
const https = require('https');
const { addressKey, counted, AddressCounts } = require('./limits');
const { parseArgs, quit } = require('./options');
const { HostLog, limitsLine } = require('./log');
const { WorkerPool } = require('./workers');
const { Rooms } = require('./rooms');
const { Connections } = require('./connections');
const { Front, readRoomAddress, parseRoomAddress } = require('./front');
const { stampConsole, onLogTerminalHangUp } = require('./stamp');

// Compiles the module and checks it can run a room, so a bad file is found at start.
function loadModule(file) {
  let module;
  try {
    module = new WebAssembly.Module(fs.readFileSync(file));
  } catch (e) {
    quit(`cannot load the room module ${file}: ${e.code === 'ENOENT' ? 'no such file' : e.message}`);
  }
  if (WebAssembly.Module.imports(module).length !== 0) quit(`cannot load the room module ${file}: it asks for imports; a room module has none`);
  const needed = ['memory', 'wp_init', 'wp_set_bots', 'wp_join', 'wp_leave', 'wp_people_count', 'wp_recv_buffer',
    'wp_recv_capacity', 'wp_receive', 'wp_tick', 'wp_outbox', 'wp_outbox_used', 'wp_outbox_clear', 'wp_outbox_mask'];
  const have = new Set(WebAssembly.Module.exports(module).map((e) => e.name));
  const missing = needed.filter((n) => !have.has(n));
  if (missing.length > 0) quit(`cannot load the room module ${file}: it lacks ${missing.join(', ')}`);
  try {
    const ex = new WebAssembly.Instance(module, {}).exports;
    ex.wp_init(1);
    ex.wp_tick();
  } catch (e) {
    quit(`cannot load the room module ${file}: it does not run a room (${e.message})`);
  }
  return module;
}

function readFileOrQuit(file, what) {
  try {
    return fs.readFileSync(file);
  } catch (e) {
    return quit(`cannot read the ${what} ${file}: ${e.code === 'ENOENT' ? 'no such file' : e.message}`);
  }
}
// The HTTP server, or with --cert and --key the HTTPS one. Node's own limits on a request's
// header and on the whole request follow the upgrade deadline, which starts sooner (at the
// TCP connection): the host's answer is the one given.
function httpServer(opts) {
  const upgradeMs = opts.upgradeSeconds * 1000;
  const requestLimits = { headersTimeout: upgradeMs, requestTimeout: upgradeMs };
  if (!opts.cert) return http.createServer(requestLimits);
  const cert = readFileOrQuit(opts.cert, 'certificate');
  const key = readFileOrQuit(opts.key, 'key');
  try {
    return https.createServer({ cert, key, handshakeTimeout: upgradeMs, ...requestLimits });
  } catch (e) {
    return quit(`cannot use the certificate ${opts.cert} with the key ${opts.key}: ${e.message}`);
  }
}

// Before it listens, an error ends the host.
function cannotListen(opts, e) {
  if (e.code === 'EADDRINUSE') quit(`cannot listen on ${opts.host} port ${opts.port}: the port is in use`);
  if (e.code === 'ENOTFOUND' || e.code === 'EAI_AGAIN') quit(`cannot listen on ${opts.host}: no such host`);
  if (e.code === 'EADDRNOTAVAIL') quit(`cannot listen on ${opts.host}: not an address of this machine`);
  if (e.code === 'EACCES') quit(`cannot listen on ${opts.host} port ${opts.port}: permission denied`);
  quit(`cannot listen on ${opts.host} port ${opts.port}: ${e.message}`);
}

function main() {
  const opts = parseArgs(process.argv.slice(2));
  stampConsole();
  const module = loadModule(opts.wasm);
  const server = httpServer(opts);

  const log = new HostLog();
  const addresses = new AddressCounts();
  const pool = new WorkerPool(module, opts);
  const rooms = new Rooms(opts, pool, addresses, log);
  const connections = new Connections(opts, rooms, log);
  rooms.serve(connections);
  pool.start(rooms);
  const front = new Front(opts, server, addresses, rooms, connections, log);

  front.listen(opts.port, opts.host, (e) => cannotListen(opts, e), (addr) => {
    const host = addr.family === 'IPv6' ? `[${addr.address}]` : addr.address;
    console.log(limitsLine(opts));
    if (front.proxies.size > 0) {
      console.log(`trusted proxies: ${front.proxies} (a player through one has the address last in its X-Forwarded-For)`);
    }
    console.log(`listening on ${opts.cert ? 'wss' : 'ws'}://${host}:${addr.port}`);
  });

  let stopping = false;
  let finished = false;
  function finish() {
    if (finished) return;
    finished = true;
    // A client that has not finished its close by now leaves all the same, with its line.
    connections.leaveAll();
    // A room whose worker has yet to say it is gone goes with the host: its line now.
    rooms.dropAll();
    // What the logs held back is told before the host ends.
    log.report();
    pool.terminate();
    front.close();
    process.exit(0);
  }
  const stop = (signal) => {
    if (stopping) return;
    stopping = true;
    pool.stopRestarting();
    console.log(`${signal}: closing ${counted(connections.size, 'connection')}`);
    connections.stopSweep();
    front.stop();
    if (connections.size === 0) finish();
    // Each leaves when its client's close frame comes back; the host ends once every socket
    // has closed, so that every close frame has gone out, or after a second.
    connections.closeAll(finish);
    setTimeout(finish, 1000).unref();
  };
  process.on('SIGINT', () => stop('SIGINT'));
  process.on('SIGTERM', () => stop('SIGTERM'));
  // The terminal that started the host closed: its players are told as at any other stop.
  process.on('SIGHUP', () => stop('SIGHUP'));
  // So too when the terminal the log goes to hangs up and sends the host no SIGHUP (the host
  // run with `su -c`, in a session of its own).
  onLogTerminalHangUp(() => stop('the terminal hung up'));
}

module.exports = { parseRoomAddress, readRoomAddress, addressKey };
if (require.main === module) main();
