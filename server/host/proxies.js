'use strict';
// Reverse proxies the operator trusts (--trusted-proxy): a connection from one of them is a
// player's, whose address the proxy gives as the last entry of X-Forwarded-For. Everything
// before that entry is what the client itself sent, which anyone may write, so it is never
// read; from any other address the header is not read at all.
const net = require('net');
const { printable } = require('./limits');

// An address as the host compares it: an IPv4 address mapped into IPv6 as the IPv4 address,
// without an IPv6 zone.
function plain(address) {
  const zone = address.indexOf('%');
  const a = zone >= 0 ? address.slice(0, zone) : address;
  const mapped = /^::ffff:(\d{1,3}(?:\.\d{1,3}){3})$/i.exec(a);
  return mapped ? mapped[1] : a;
}

// One entry of --trusted-proxy: an address or a range (ADDRESS/PREFIX) as
// { address, prefix, family }, or null when it is neither.
function readProxy(text) {
  const m = /^([0-9A-Fa-f:.]+)(?:\/(\d{1,3}))?$/.exec(text);
  if (!m) return null;
  const family = net.isIPv4(m[1]) ? 'ipv4' : net.isIPv6(m[1]) ? 'ipv6' : null;
  if (family === null) return null;
  const most = family === 'ipv4' ? 32 : 128;
  const prefix = m[2] === undefined ? most : Number(m[2]);
  if (prefix > most) return null;
  return { address: m[1], prefix, family, text };
}

// The entries of one --trusted-proxy value, a comma list; null when one is no address.
function readProxies(value) {
  const read = value.split(',').map((s) => readProxy(s.trim()));
  return read.every((r) => r !== null) ? read : null;
}

class TrustedProxies {
  // `proxies` as readProxies gives them.
  constructor(proxies) {
    this.list = proxies;
    this.blocks = new net.BlockList();
    for (const p of proxies) this.blocks.addSubnet(p.address, p.prefix, p.family);
  }

  get size() {
    return this.list.length;
  }

  trusts(address) {
    if (this.list.length === 0 || typeof address !== 'string') return false;
    const a = plain(address);
    const family = net.isIPv4(a) ? 'ipv4' : net.isIPv6(a) ? 'ipv6' : null;
    return family !== null && this.blocks.check(a, family);
  }

  // "127.0.0.80, 10.0.0.0/8", for the line at start.
  toString() {
    return this.list.map((p) => p.text).join(', ');
  }
}

// The address an entry of X-Forwarded-For gives: an IPv4 or an IPv6 address, the IPv6 one
// perhaps in brackets, and either perhaps followed by a port, which is dropped (a port is
// read only after an IPv4 address or a closing bracket: "::1:80" is an IPv6 address). Null
// for anything else (a name, "unknown", an obfuscated identifier).
function entryAddress(text) {
  let m = /^\[([0-9A-Fa-f:.]+)\](?::\d{1,5})?$/.exec(text);
  if (m) return net.isIPv6(m[1]) ? m[1] : null;
  m = /^(\d{1,3}(?:\.\d{1,3}){3})(?::\d{1,5})?$/.exec(text);
  if (m) return net.isIPv4(m[1]) ? m[1] : null;
  return /^[0-9A-Fa-f:.]+$/.test(text) && net.isIPv6(text) ? text : null;
}

// The client a trusted proxy's request names, from its X-Forwarded-For (Node gives several
// such headers as one comma list, in order): { address }, or { reason } it cannot be used.
function forwardedClient(header) {
  if (header === undefined) return { reason: 'a request from a trusted proxy without X-Forwarded-For' };
  const last = header.slice(header.lastIndexOf(',') + 1).trim();
  const address = entryAddress(last);
  if (address === null) {
    return { reason: `a request from a trusted proxy whose X-Forwarded-For ends in ${JSON.stringify(printable(last, 45))}, not an address` };
  }
  return { address };
}

module.exports = { TrustedProxies, readProxies, forwardedClient };
