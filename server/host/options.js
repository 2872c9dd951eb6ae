'use strict';
// The host's options: each one's value, range, default and words for --help, read from the
// command line and checked, so that a bad one ends the host with one line before it starts.
const os = require('os');
const path = require('path');
const { readProxies } = require('./proxies');
const { printable, MAX_ROOMS, PLAYERS_PER_ADDRESS, ROOM_PLACES, UPGRADE_SECONDS, CALL_LIMIT_SECONDS } = require('./limits');

// Every option: its value, its range, its default and what it does. Each value is checked
// here, so that none reaches Node that it cannot hold (a timer of more than 2^31 - 1 ms fires
// at once).
const CORES = Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length);
const OPTIONS = [
  { flag: '--port', key: 'port', value: 'N', whole: [0, 65535], def: 0,
    what: 'the port to listen on, %r; 0 picks a free one, printed as "listening on URL"' },
  { flag: '--host', key: 'host', value: 'ADDR', def: '127.0.0.1',
    what: 'the address to listen on: 0.0.0.0 (or ::) for every interface' },
  { flag: '--wasm', key: 'wasm', value: 'PATH', def: path.join(__dirname, '..', 'src', 'sim.wasm'), shown: 'server/src/sim.wasm',
    what: "the room's WebAssembly module" },
  { flag: '--cert', key: 'cert', value: 'FILE', def: '', shown: 'none',
    what: 'a certificate (PEM); with --key the host serves wss:// instead of ws://' },
  { flag: '--key', key: 'key', value: 'FILE', def: '', shown: 'none', what: "the certificate's private key (PEM)" },
  { flag: '--workers', key: 'workers', value: 'N', whole: [1, 256], def: CORES, shown: `one per core, ${CORES} here`,
    what: 'threads that run the rooms, %r; a room stays on the one it was created on' },
  { flag: '--max-rooms', key: 'maxRooms', value: 'N', whole: [1, 4096], def: MAX_ROOMS,
    what: 'rooms at once, %r; each holds a module instance of about 4 MB' },
  { flag: '--players-per-address', key: 'playersPerAddress', value: 'N', whole: [1, ROOM_PLACES], def: PLAYERS_PER_ADDRESS,
    what: 'players one address (an IPv6 /64 as one) may have in one room, %r; friends behind one NAT share ' +
      'an address: raise it for them (12 lets one address fill a room); it holds for every room of the host ' +
      'and takes a restart. The 16 connections an address may hold need no raising: a game coming back to its place in a ' +
      'room connects beyond them while its old connection still counts, one for each place (16 more at most), ' +
      'and takes a silent place of its game or is turned away' },
  { flag: '--hello-timeout', key: 'helloSeconds', value: 'S', seconds: [0.1, 3600], def: 10,
    what: "from connecting to being welcomed after a Hello, on the host's own running time (a hold-up of the host counts as no time), %r; " +
      'a room waiting for its build gives the time again from its start' },
  { flag: '--idle-timeout', key: 'idleSeconds', value: 'S', seconds: [0.1, 3600], def: 30,
    what: 'the longest a connection may send nothing, on the host\'s own running time (a hold-up of the host counts as nobody\'s silence), %r' },
  { flag: '--upgrade-timeout', key: 'upgradeSeconds', value: 'S', seconds: [0.1, 3600], def: UPGRADE_SECONDS,
    what: 'from the TCP connection to the WebSocket upgrade, a TLS handshake included, %r; a request not complete by then is answered 408' },
  { flag: '--call-limit', key: 'callSeconds', value: 'S', seconds: [0.1, 3600], def: CALL_LIMIT_SECONDS,
    what: "the most processor time one call into a room may use (a call held up waiting uses none), %r; past it " +
      "the room's worker is started again and its rooms closed" },
  { flag: '--trusted-proxy', key: 'trustedProxies', value: 'ADDR', list: true, def: [], shown: 'none',
    what: 'a reverse proxy in front of the host, by its address or a range (10.0.0.0/8, fd00::/8); may be given ' +
      'again, or as a comma list. A connection from one counts as the player whose address is the last in its ' +
      "X-Forwarded-For, and is answered 400 without one; from anyone else that header is ignored" },
];

// The options one a line, as the client lists its own.
function help() {
  const lines = [
    'usage: node server/host [options]',
    '',
    "Runs Tulmo rooms from the room's WebAssembly module and serves each at",
    'ws://HOST:PORT/net/<room>?bots=<n>&skill=<x> (wss:// with --cert and --key).',
    '',
    'Options (a value is the next argument; N is a whole number, S a number of seconds; a',
    'missing, malformed or out-of-range value ends the host with one line and exit code 2):',
  ];
  const entry = (head, text) => {
    const words = text.split(' ');
    let line = `  ${head}`.padEnd(26);
    if (line.length > 26) {
      lines.push(line.trimEnd());
      line = ' '.repeat(26);
    }
    let first = true;
    for (const w of words) {
      if (!first && line.length + 1 + w.length > 96) {
        lines.push(line);
        line = ' '.repeat(26) + w;
      } else {
        line += (first ? '' : ' ') + w;
      }
      first = false;
    }
    lines.push(line);
  };
  for (const o of OPTIONS) {
    const range = o.whole || o.seconds;
    const what = range ? o.what.replace('%r', `${range[0]} to ${range[1]}`) : o.what;
    entry(`${o.flag} ${o.value}`, `${what} (default ${o.shown ?? o.def})`);
  }
  entry('--help, -h', 'this text');
  return lines.join('\n');
}

// Ends the host with one line on stderr.
function quit(text, code = 1) {
  console.error(text);
  process.exit(code);
}

// The value of option `o`, checked against its form and range; else the one-line error.
function readValue(o, text) {
  if (o.whole) {
    const [lo, hi] = o.whole;
    const v = /^\d{1,10}$/.test(text) ? Number(text) : NaN;
    if (!(v >= lo && v <= hi)) quit(`${o.flag}: a number from ${lo} to ${hi}`, 2);
    return v;
  }
  if (o.seconds) {
    const [lo, hi] = o.seconds;
    const v = /^[0-9.eE+-]{1,32}$/.test(text) ? Number(text) : NaN;
    if (!(v >= lo && v <= hi)) quit(`${o.flag}: a number of seconds from ${lo} to ${hi}`, 2);
    return v;
  }
  if (o.list) {
    const proxies = readProxies(text);
    if (proxies === null) quit(`${o.flag}: an IPv4 or IPv6 address or range (127.0.0.1, ::1, 10.0.0.0/8), or a comma list of them`, 2);
    return proxies;
  }
  if (text === '') quit(`${o.flag}: ${o.value === 'ADDR' ? 'an address to listen on' : 'a file name'}`, 2);
  return text;
}

function parseArgs(argv) {
  const opts = {};
  for (const o of OPTIONS) opts[o.key] = o.list ? [] : o.def;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--help' || a === '-h') {
      console.log(help());
      process.exit(0);
    }
    const o = OPTIONS.find((x) => x.flag === a);
    if (!o) quit(`unknown option ${printable(a, 60)} (--help lists the options)`, 2);
    // An option where the value should be means the value was left out.
    const next = i + 1 < argv.length ? argv[i + 1] : '';
    const value = next.startsWith('--') || next === '-h' ? readValue(o, '') : readValue(o, argv[++i] ?? '');
    // A list option adds to what it was given before.
    opts[o.key] = o.list ? [...opts[o.key], ...value] : value;
  }
  if (Boolean(opts.cert) !== Boolean(opts.key)) quit('--cert and --key go together', 2);
  return opts;
}

module.exports = { parseArgs, quit };
