'use strict';
// Per-address bookkeeping of the network thread: which addresses count as one, how fast one
// may create rooms or connect, and a log that an attacker cannot flood.
const net = require('net');

// The key an address is counted under: an IPv4 address as it is, an IPv6 address by its /64
// (one customer's network gets a whole /64, so each of its addresses costs nothing), an
// IPv4 address mapped into IPv6 as the IPv4 address.
function addressKey(address) {
  if (typeof address !== 'string' || address === '') return '?';
  if (!address.includes(':')) return address; // IPv4
  let a = address;
  const zone = a.indexOf('%');
  if (zone >= 0) a = a.slice(0, zone);
  const mapped = /^::ffff:(\d{1,3}(?:\.\d{1,3}){3})$/i.exec(a);
  if (mapped) return mapped[1];
  if (!net.isIPv6(a)) return a;
  // An IPv4 tail (64:ff9b::1.2.3.4) becomes its two groups.
  const v4 = /(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(a);
  if (v4) {
    const n = v4.slice(1).map(Number);
    a = a.slice(0, v4.index) + ((n[0] << 8) | n[1]).toString(16) + ':' + ((n[2] << 8) | n[3]).toString(16);
  }
  const [head, tail] = a.includes('::') ? a.split('::') : [a, null];
  const front = head ? head.split(':') : [];
  const back = tail ? tail.split(':') : [];
  const groups = tail === null ? front : [...front, ...Array(8 - front.length - back.length).fill('0'), ...back];
  return `${groups.slice(0, 4).map((g) => parseInt(g, 16).toString(16)).join(':')}::/64`;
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

module.exports = { PROTOCOL_VERSION, addressKey, CreationBuckets, retrySeconds, printable, helloName, counted, AddressLog };
