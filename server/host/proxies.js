'use strict';
// Reverse proxies the operator trusts (--trusted-proxy): a connection from one of them is a
// player's, whose address the proxy gives as the last entry of X-Forwarded-For. Everything
// before that entry is what the client itself sent, which anyone may write, so it is never
// read; from any other address the header is not read at all.
const net = require('net');
const { printable, ipv4Of, unspecified } = require('./limits');

// An address as the host compares it: one that is an IPv4 address (mapped into IPv6, however
// written) as the IPv4 address, any other without an IPv6 zone.
function plain(address) {
  const v4 = ipv4Of(address);
  if (v4 !== null) return v4;
  const zone = address.indexOf('%');
  return zone >= 0 ? address.slice(0, zone) : address;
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
// for anything else (a name, "unknown", an obfuscated identifier, an IPv6 zone).
function entryAddress(text) {
  const port = (rest) => rest === '' || (rest.length >= 2 && rest.length <= 6 && rest[0] === ':' && /^\d+$/.test(rest.slice(1)));
  if (text.startsWith('[')) {
    const close = text.indexOf(']');
    if (close < 0 || !port(text.slice(close + 1))) return null;
    const inside = text.slice(1, close);
    return net.isIPv6(inside) && !inside.includes('%') ? inside : null;
  }
  if (net.isIPv4(text)) return text;
  const colon = text.indexOf(':');
  if (colon > 0 && net.isIPv4(text.slice(0, colon)) && port(text.slice(colon))) return text.slice(0, colon);
  return net.isIPv6(text) && !text.includes('%') ? text : null;
}

// The client a trusted proxy's request names, from its X-Forwarded-For (Node gives several
// such headers as one comma list, in order): { address }, or { reason } it cannot be used.
// An IPv4 address in IPv6 form, however written, is the IPv4 address; an unspecified
// address (0.0.0.0, ::) is no client's.
function forwardedClient(header) {
  if (header === undefined) return { reason: 'a request from a trusted proxy without X-Forwarded-For' };
  const last = header.slice(header.lastIndexOf(',') + 1).trim();
  const address = entryAddress(last);
  const named = `a request from a trusted proxy whose X-Forwarded-For ends in ${JSON.stringify(printable(last, 45))}`;
  if (address === null) return { reason: `${named}, not an address` };
  if (unspecified(address)) return { reason: `${named}, an unspecified address, which is no player's` };
  return { address: ipv4Of(address) ?? address };
}

module.exports = { TrustedProxies, readProxies, forwardedClient };
