'use strict';
// The host's limits, and the per-address bookkeeping of the network thread: which addresses
// count as one, how many connections and rooms each holds, how fast one may create rooms or
// connect, and a log that an attacker cannot flood.
const net = require('net');

// The largest message the room reads whole: Inputs of 255 records. A client sends at most 32
// (578 bytes); a Hello with the longest name is 262 bytes, a chat line at most 257.
const MAX_MESSAGE_BYTES = 2 + 18 * 255;
// A client sends at most 61 messages a second however fast it draws (an Inputs on each frame
// that ran a tick, a Ping a second), some 1.2 kB; a Hello, a Look, a chat line or a SetMap
// now and then. Both budgets refill at about twice that and hold bursts: a long Hello, chat,
// and what piles up while its network stalls (the game holds its inputs back a second after
// the room stops getting them, either way it stalls, so some 120 messages and 2 kB however long
// the stall, some 300 at the longest simulated round trip; 400 messages are some 6.5 s of
// play). They count every kind of frame, pings and pongs included.
const MESSAGES_PER_SECOND = 120;
const MESSAGE_BURST = 400;
const BYTES_PER_SECOND = 8192; // as payload
const BYTE_BURST = 32768;
const MAX_ROOMS = 64; // each room holds a module instance of a few MB (--max-rooms)
const MAX_CONNECTIONS = 1024;
const MAX_CONNECTIONS_PER_ADDRESS = 16; // an IPv6 /64 counts as one address
const TOO_MANY_CONNECTIONS = `${MAX_CONNECTIONS_PER_ADDRESS} connections from one address`;
const MAX_ROOMS_PER_ADDRESS = 4; // rooms created by one address that still exist
// Players one address may have in one room (--players-per-address): a third of a room's 12
// places, so it takes three addresses to fill one, while a household behind one NAT still
// plays together. Friends sharing one address raise it, up to the whole room.
const PLAYERS_PER_ADDRESS = 4;
const ROOM_PLACES = 12; // humans in a room
const CONNECT_BURST = 32; // connections one address may open in a row ...
const CONNECT_EVERY_MS = 250; // ... and one more each time this passes
const CREATION_BURST = 8; // rooms one address may create in a row ...
const CREATION_EVERY_SECONDS = 6; // ... and one more each time this passes
const UPGRADE_SECONDS = 5; // from the TCP connection to the WebSocket upgrade (--upgrade-timeout)
const CALL_LIMIT_SECONDS = 2; // one call into a room (--call-limit)
const SET_MAP_SECONDS = 3; // one SetMap per connection in this time; others are dropped
// The queue to each worker. Tests make it small to fill it.
const RING_BYTES = Number(process.env.TULMO_HOST_QUEUE_BYTES) || 4 << 20;
// What one connection's messages may fill of it while they wait for the worker: a client's
// own stay far below; only a connection that sends faster than its worker reads gets there.
const QUEUE_SHARE = Math.min(64 << 10, RING_BYTES >> 3);

// The eight groups of an IPv6 address as numbers, however it is written (groups of one to
// four hex digits in either case, "::" for a run of zeros, the last two groups as a dotted
// IPv4 address, a zone after "%"), or null for one that is not an IPv6 address. Node checks
// the form; what is left is to split it.
function ipv6Groups(address) {
  if (typeof address !== 'string') return null;
  const zone = address.indexOf('%');
  let a = zone >= 0 ? address.slice(0, zone) : address;
  if (!net.isIPv6(a)) return null;
  // A dotted tail (::ffff:1.2.3.4) becomes its two groups.
  const lastColon = a.lastIndexOf(':');
  const tail = a.slice(lastColon + 1);
  if (tail.includes('.')) {
    if (!net.isIPv4(tail)) return null;
    const n = tail.split('.').map(Number);
    a = `${a.slice(0, lastColon + 1)}${((n[0] << 8) | n[1]).toString(16)}:${((n[2] << 8) | n[3]).toString(16)}`;
  }
  const gap = a.indexOf('::');
  const split = (part) => (part === '' ? [] : part.split(':'));
  const front = split(gap >= 0 ? a.slice(0, gap) : a);
  const back = gap >= 0 ? split(a.slice(gap + 2)) : [];
  const groups = gap >= 0 ? [...front, ...Array(8 - front.length - back.length).fill('0'), ...back] : front;
  return groups.length === 8 ? groups.map((g) => parseInt(g, 16)) : null;
}

// The IPv4 address an address is: an IPv4 address itself, one mapped into IPv6
// (::ffff:0:0/96, as a host listening on :: sees its IPv4 peers and as a proxy may write
// them), or one that reaches an IPv6-only host through NAT64 (the well-known prefix
// 64:ff9b::/96), however the IPv6 form is written. Null for any other address.
function ipv4Of(address) {
  if (typeof address !== 'string') return null;
  if (net.isIPv4(address)) return address; // Node takes only the plain dotted form
  const g = ipv6Groups(address);
  if (g === null) return null;
  const zeros = (from, to) => g.slice(from, to).every((x) => x === 0);
  const mapped = zeros(0, 5) && g[5] === 0xffff;
  const nat64 = g[0] === 0x64 && g[1] === 0xff9b && zeros(2, 6);
  return mapped || nat64 ? [g[6] >> 8, g[6] & 0xff, g[7] >> 8, g[7] & 0xff].join('.') : null;
}

// Whether an address is an unspecified one (0.0.0.0, or :: however written), which names
// no one.
function unspecified(address) {
  const v4 = ipv4Of(address);
  if (v4 !== null) return v4 === '0.0.0.0';
  const g = ipv6Groups(address);
  return g !== null && g.every((x) => x === 0);
}

// An address as the log shows it: one that is an IPv4 address (mapped, or through NAT64) as
// that address, as it is counted; any other as it came.
function shownAddress(address) {
  return ipv4Of(address) ?? address;
}

// The key an address is counted under: an IPv4 address as it is, an IPv6 address by its /64
// (one customer's network gets a whole /64, so each of its addresses costs nothing), an
// IPv4 address mapped into IPv6, or reaching the host through NAT64, as the IPv4 address.
function addressKey(address) {
  if (typeof address !== 'string' || address === '') return '?';
  const v4 = ipv4Of(address);
  if (v4 !== null) return v4;
  const groups = ipv6Groups(address);
  if (!groups) return address.includes('%') ? address.slice(0, address.indexOf('%')) : address;
  return `${groups.slice(0, 4).map((g) => g.toString(16)).join(':')}::/64`;
}

// Room creations (or connections) per address: a bucket of `burst` that refills one every
// `everyMs`.
class CreationBuckets {
  constructor(burst, everyMs, now = () => performance.now()) {
    this.burst = burst;
    this.everyMs = everyMs;
    this.now = now;
    this.buckets = new Map(); // key -> { tokens, at }
  }

  level(key, now = this.now()) {
    const b = this.buckets.get(key);
    if (!b) return this.burst;
    return Math.min(this.burst, b.tokens + (now - b.at) / this.everyMs);
  }

  // Milliseconds until the address may create one more.
  wait(key) {
    return Math.max(0, (1 - this.level(key)) * this.everyMs);
  }

  // 0, and one creation used, when the address may create one now; else the milliseconds
  // until it may, from the same reading of the clock, so a refusal always says a wait.
  claim(key) {
    const now = this.now();
    const tokens = this.level(key, now);
    if (tokens < 1) return (1 - tokens) * this.everyMs;
    this.buckets.set(key, { tokens: tokens - 1, at: now });
    return 0;
  }

  // True, and one creation used, when the address may create a room now.
  take(key) {
    return this.claim(key) === 0;
  }

  // Forgets the addresses whose buckets are full again.
  prune() {
    for (const key of this.buckets.keys()) if (this.level(key) >= this.burst) this.buckets.delete(key);
    return this.buckets.size;
  }
}

// Each address's connections (`sockets`) and the rooms it created that still exist, and the
// rates at which it may connect and create rooms. An address with neither is forgotten, and
// so are the buckets of addresses that have been quiet long enough.
class AddressCounts {
  constructor() {
    this.entries = new Map(); // address key -> { sockets, rooms }
    this.creations = new CreationBuckets(CREATION_BURST, CREATION_EVERY_SECONDS * 1000);
    this.connects = new CreationBuckets(CONNECT_BURST, CONNECT_EVERY_MS);
    this.pruneTimer = null;
  }

  entry(key) {
    let e = this.entries.get(key);
    if (!e) {
      e = { sockets: 0, rooms: 0 };
      this.entries.set(key, e);
    }
    return e;
  }

  // The connections the address holds.
  sockets(key) {
    const e = this.entries.get(key);
    return e ? e.sockets : 0;
  }

  // One fewer of `field` for the address.
  release(key, field) {
    const e = this.entries.get(key);
    if (!e) return;
    e[field]--;
    if (e.sockets <= 0 && e.rooms <= 0) this.entries.delete(key);
  }

  // Forgets an entry that `entry` made for an address that holds nothing.
  forgetIdle(key, e) {
    if (e.sockets <= 0 && e.rooms <= 0) this.entries.delete(key);
  }

  startPrune() {
    if (this.pruneTimer) return;
    this.pruneTimer = setInterval(() => {
      if (this.creations.prune() + this.connects.prune() === 0) {
        clearInterval(this.pruneTimer);
        this.pruneTimer = null;
      }
    }, CREATION_EVERY_SECONDS * 1000);
    this.pruneTimer.unref();
  }
}

// The whole seconds an answer's Retry-After gives for a wait of `ms`: at least 1.
function retrySeconds(ms) {
  return Math.max(1, Math.ceil(ms / 1000));
}

// Text an attacker chose (an address, a path) as one short line of printable ASCII.
function printable(text, max = 80) {
  const clean = String(text).replace(/[^\x20-\x7E]/g, '?');
  return clean.length > max ? `${clean.slice(0, max)}...` : clean;
}

// The room protocol's version, as the module's Hello carries it (the simulation's wire.h).
const PROTOCOL_VERSION = 116;

// A player's name as its room keeps it from a Hello (type 1, u16 version, u8 length, the
// name's bytes): the first 15 printable ASCII bytes of the declared name, "Stranger" when
// there are none. Null for a message that is no Hello of this version.
function helloName(bytes) {
  if (bytes.length < 4 || bytes[0] !== 1 || (bytes[1] | (bytes[2] << 8)) !== PROTOCOL_VERSION) return null;
  const end = 4 + Math.min(bytes[3], bytes.length - 4);
  let name = '';
  for (let i = 4; i < end && name.length < 15; i++) if (bytes[i] >= 0x20 && bytes[i] <= 0x7e) name += String.fromCharCode(bytes[i]);
  return name || 'Stranger';
}

// "1 player", "2 players".
function counted(n, one, many = `${one}s`) {
  return `${n} ${n === 1 ? one : many}`;
}

// Lines that anyone may cause as fast as they can connect, so limited that a few addresses
// cannot push out the lines of others. In each second: at most `perAddress` lines about one
// address (by its key: an IPv6 /64 is one) and `overall` in all. With `first`, each address's
// first that many lines a second are shown whatever other addresses do, up to `most` lines in
// all, and only its lines beyond those draw on the `overall` that all addresses share.
// `kinds` may set, by kind, the `group` whose lines count towards one `perAddress` (every kind
// is one group unless said), whether the kind may take an address's first lines (`first`,
// true unless said) and `perPlayer`: the lines of one player (an id the caller gives) a second.
// What is not shown is counted by address and kind and told when its second is over, as
// "(N more KIND from ADDRESS not shown)": the largest counts one line each, the rest together
// by kind. `secondMs` is the length of that second (tests make it longer, so what falls into
// one does not depend on the machine's speed).
const SUMMARY_LINES = 10;

class AddressLog {
  constructor(perAddress, overall, {
    first = 0, most = overall, kinds = {}, write = (line) => console.log(line), now = () => performance.now(), secondMs = 1000,
  } = {}) {
    this.perAddress = perAddress;
    this.overall = overall;
    this.first = first;
    this.most = Math.max(most, overall);
    this.kinds = kinds;
    this.write = write;
    this.now = now;
    this.secondMs = secondMs;
    this.windowStart = -Infinity;
    this.count = 0; // lines shown this second
    this.shared = 0; // of them, those drawn on `overall`
    this.counts = new Map(); // address key -> { first, groups: { group: lines } } this second
    this.players = new Map(); // player id -> lines this second
    this.hidden = new Map(); // kind + address -> { kind, address, n }
    this.timer = null;
  }

  // Counts one line about `address` (shown as `shown`, printable) of `player` (for kinds
  // limited per player); true when it is to be written, so a caller can skip building the
  // text of a line that would not be shown.
  admit(key, kind, shown = key, player = null) {
    const now = this.now();
    if (now - this.windowStart >= this.secondMs) {
      this.report();
      this.windowStart = now;
      this.count = 0;
      this.shared = 0;
      this.counts.clear();
      this.players.clear();
    }
    const rule = this.kinds[kind] || {};
    const group = rule.group || '';
    let mine = this.counts.get(key);
    if (!mine) {
      mine = { first: 0, groups: {} };
      this.counts.set(key, mine);
    }
    const inGroup = mine.groups[group] || 0;
    const byPlayer = player !== null && rule.perPlayer !== undefined ? this.players.get(player) || 0 : -1;
    if (inGroup < (rule.perAddress ?? this.perAddress) && byPlayer < (rule.perPlayer ?? Infinity) && this.count < this.most) {
      let taken = false;
      if (rule.first !== false && mine.first < this.first) {
        mine.first++;
        taken = true;
      } else if (this.shared < this.overall) {
        this.shared++;
        taken = true;
      }
      if (taken) {
        mine.groups[group] = inGroup + 1;
        if (byPlayer >= 0) this.players.set(player, byPlayer + 1);
        this.count++;
        return true;
      }
    }
    const id = `${kind} ${key}`;
    const h = this.hidden.get(id);
    if (h) h.n++;
    else this.hidden.set(id, { kind, address: shown, n: 1 });
    if (!this.timer) {
      this.timer = setTimeout(() => {
        this.timer = null;
        this.report();
      }, Math.max(0, this.windowStart + this.secondMs - now));
      this.timer.unref();
    }
    return false;
  }

  line(key, kind, text, shown = key) {
    if (this.admit(key, kind, shown)) this.write(text);
  }

  // Tells what was not shown, at the end of its second or when the host stops.
  report() {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    if (this.hidden.size === 0) return;
    const all = [...this.hidden.values()].sort((a, b) => b.n - a.n);
    this.hidden = new Map();
    for (const h of all.slice(0, SUMMARY_LINES)) this.write(`(${h.n} more ${h.kind} from ${h.address} not shown)`);
    const rest = new Map(); // kind -> { n, addresses }
    for (const h of all.slice(SUMMARY_LINES)) {
      const r = rest.get(h.kind) || { n: 0, addresses: 0 };
      r.n += h.n;
      r.addresses++;
      rest.set(h.kind, r);
    }
    for (const [kind, r] of rest) this.write(`(${r.n} more ${kind} from ${counted(r.addresses, 'other address', 'other addresses')} not shown)`);
  }
}

module.exports = {
  PROTOCOL_VERSION, addressKey, shownAddress, ipv4Of, unspecified, CreationBuckets, AddressCounts, retrySeconds, printable, helloName,
  counted, AddressLog,
  MAX_MESSAGE_BYTES, MESSAGES_PER_SECOND, MESSAGE_BURST, BYTES_PER_SECOND, BYTE_BURST, MAX_ROOMS, MAX_CONNECTIONS,
  MAX_CONNECTIONS_PER_ADDRESS, TOO_MANY_CONNECTIONS, MAX_ROOMS_PER_ADDRESS, PLAYERS_PER_ADDRESS, ROOM_PLACES, CONNECT_BURST, CONNECT_EVERY_MS,
  CREATION_BURST, CREATION_EVERY_SECONDS, UPGRADE_SECONDS, CALL_LIMIT_SECONDS, SET_MAP_SECONDS, RING_BYTES, QUEUE_SHARE,
};
