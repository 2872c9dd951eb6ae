'use strict';
// Per-address bookkeeping of the network thread: which addresses count as one, how fast one
// may create rooms, and a log that an attacker cannot flood.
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

// Room creations per address: a bucket of `burst` that refills one every `everyMs`.
class CreationBuckets {
  constructor(burst, everyMs, now = () => performance.now()) {
    this.burst = burst;
    this.everyMs = everyMs;
    this.now = now;
    this.buckets = new Map(); // key -> { tokens, at }
  }

  level(key) {
    const b = this.buckets.get(key);
    if (!b) return this.burst;
    return Math.min(this.burst, b.tokens + (this.now() - b.at) / this.everyMs);
  }

  // Milliseconds until the address may create one more.
  wait(key) {
    return Math.max(0, (1 - this.level(key)) * this.everyMs);
  }

  // True, and one creation used, when the address may create a room now.
  take(key) {
    const tokens = this.level(key);
    if (tokens < 1) return false;
    this.buckets.set(key, { tokens: tokens - 1, at: this.now() });
    return true;
  }

  // Forgets the addresses whose buckets are full again.
  prune() {
    for (const key of this.buckets.keys()) if (this.level(key) >= this.burst) this.buckets.delete(key);
    return this.buckets.size;
  }
}

// Text an attacker chose (an address, a path) as one short line of printable ASCII.
function printable(text, max = 80) {
  const clean = String(text).replace(/[^\x20-\x7E]/g, '?');
  return clean.length > max ? `${clean.slice(0, max)}...` : clean;
}

// A player's name as its room keeps it from a Hello (type 1, u16 version, u8 length, the
// name's bytes): the first 15 printable ASCII bytes of the declared name, "Stranger" when
// there are none. Null for a message that is no Hello of this version.
function helloName(bytes) {
  if (bytes.length < 4 || bytes[0] !== 1 || (bytes[1] | (bytes[2] << 8)) !== 116) return null;
  const end = 4 + Math.min(bytes[3], bytes.length - 4);
  let name = '';
  for (let i = 4; i < end && name.length < 15; i++) if (bytes[i] >= 0x20 && bytes[i] <= 0x7e) name += String.fromCharCode(bytes[i]);
  return name || 'Stranger';
}

// "1 player", "2 players".
function counted(n, one, many = `${one}s`) {
  return `${n} ${n === 1 ? one : many}`;
}

// At most `perSecond` lines a second; the rest are counted and the count logged after as
// "(N more WHAT not shown)".
class LimitedLog {
  constructor(perSecond, what, write = (line) => console.log(line), now = () => performance.now()) {
    this.perSecond = perSecond;
    this.what = what;
    this.write = write;
    this.now = now;
    this.windowStart = -Infinity;
    this.count = 0;
    this.hidden = 0;
    this.timer = null;
  }

  line(text) {
    if (this.admit()) this.write(text);
  }

  // Counts one line: true when it is to be written, so a caller can skip building the text of
  // a line that would not be shown.
  admit() {
    const now = this.now();
    if (now - this.windowStart >= 1000) {
      this.report();
      this.windowStart = now;
      this.count = 0;
    }
    if (++this.count <= this.perSecond) return true;
    this.hidden++;
    if (!this.timer) {
      this.timer = setTimeout(() => {
        this.timer = null;
        this.report();
      }, 1000);
      this.timer.unref();
    }
    return false;
  }

  report() {
    if (this.hidden === 0) return;
    this.write(`(${this.hidden} more ${this.what} not shown)`);
    this.hidden = 0;
  }
}

module.exports = { addressKey, CreationBuckets, printable, helloName, counted, LimitedLog };
