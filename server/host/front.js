'use strict';
// The front door: every TCP connection is accepted and counted here, by address, before the
// HTTP server (or TLS) sees it, so one turned away costs neither a parse nor a handshake. It
// holds the upgrade deadline, answers what HTTP and TLS refuse (requests Node's parser will
// not read, plain requests, CONNECT, failed handshakes, upgrades ws turns away) with a line
// each, asks the rooms whether a new room may be created, and hands each upgraded WebSocket
// to the connections. A connection from a trusted proxy is counted by the address its
// request names, once the request is read.
const net = require('net');
const { WebSocketServer } = require('ws');
const { TrustedProxies, forwardedClient } = require('./proxies');
const {
  addressKey, retrySeconds, printable, MAX_MESSAGE_BYTES, MAX_CONNECTIONS, MAX_CONNECTIONS_PER_ADDRESS, TOO_MANY_CONNECTIONS: TOO_MANY,
  CONNECT_BURST, CONNECT_EVERY_MS,
} = require('./limits');

// 1 to 32 printable ASCII characters, not starting or ending with a blank.
const ROOM_NAME = /^[\x21-\x7E](?:[\x20-\x7E]{0,30}[\x21-\x7E])?$/;

// Reads the room settings from the request address: { room } or { status, reason }.
function readRoomAddress(url) {
  let u;
  try {
    u = new URL(url, 'http://host');
  } catch {
    return { status: 404, reason: 'not a room address' };
  }
  const m = /^\/net\/([^/]+)$/.exec(u.pathname);
  if (!m) return { status: 404, reason: 'not a room address: rooms are at /net/<room>' };
  let name;
  try {
    name = decodeURIComponent(m[1]);
  } catch {
    return { status: 400, reason: 'the room name is not valid percent-encoding' };
  }
  if (!ROOM_NAME.test(name)) {
    return { status: 400, reason: 'a room name is 1 to 32 printable ASCII characters, not starting or ending with a blank' };
  }
  const botsText = u.searchParams.get('bots') ?? '0';
  const skillText = u.searchParams.get('skill') ?? '0.55';
  if (!/^\d{1,2}$/.test(botsText) || Number(botsText) > 11) return { status: 400, reason: 'bots is a whole number from 0 to 11' };
  const skill = Number(skillText);
  if (!/^[0-9.eE+-]+$/.test(skillText) || !Number.isFinite(skill) || skill < 0 || skill > 1) {
    return { status: 400, reason: 'skill is a number from 0 to 1' };
  }
  return { room: { name, bots: Number(botsText), skill } };
}

// The game's identity for this host, from the upgrade request's Tulmo-Identity header: 64 hex
// digits, kept in lower case. { identity } (null without the header), or { malformed } for a
// header of another form or given more than once. Its value is never shown anywhere.
const IDENTITY = /^[0-9a-f]{64}$/i;
function readIdentity(rawHeaders) {
  let identity = null;
  let seen = 0;
  for (let i = 0; i + 1 < rawHeaders.length; i += 2) {
    if (rawHeaders[i].length !== 14 || rawHeaders[i].toLowerCase() !== 'tulmo-identity') continue;
    seen++;
    identity = rawHeaders[i + 1];
  }
  if (seen === 0) return { identity: null };
  if (seen > 1 || !IDENTITY.test(identity)) return { malformed: true };
  return { identity: identity.toLowerCase() };
}

function parseRoomAddress(url) {
  const r = readRoomAddress(url);
  return r.room || null;
}

// An HTTP answer turning a connection away, the reason as its plain-text body. A 429 always
// says when to try again, at least 1 s on.
function refusal(status, text, reason, retryAfterSeconds = 0, headers = '') {
  const body = `${printable(reason, 200)}\n`;
  const retryAfter = status === 429 ? Math.max(1, retryAfterSeconds) : retryAfterSeconds;
  const retry = retryAfter > 0 ? `Retry-After: ${retryAfter}\r\n` : '';
  return `HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Type: text/plain\r\n${retry}${headers}` +
    `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
}

// Answers a join request the host turns away and closes the socket once the answer is
// written; the upgrade deadline still runs, so a peer that does not read is cut off too.
function refuse(socket, status, text, reason, retryAfterSeconds = 0, headers = '') {
  socket.once('finish', () => socket.destroy());
  socket.end(refusal(status, text, reason, retryAfterSeconds, headers));
}

// The answer to a request Node's HTTP parser will not read, by its error: [status, text,
// reason]. The parser stops at the first fault, so the reason names what it met there.
function unreadable(err, raw) {
  switch (err.code) {
    case 'HPE_INVALID_URL':
      return [400, 'Bad Request', 'a request path holds printable ASCII only: other bytes are percent-encoded'];
    case 'HPE_INVALID_CONSTANT':
    case 'HPE_INVALID_VERSION':
      return [400, 'Bad Request', 'the request line is not a method, a path and HTTP/1.1 (a blank in a path is percent-encoded)'];
    case 'HPE_INVALID_METHOD':
      // A TLS handshake begins with a handshake record of version 3.x.
      if (raw && raw.length >= 2 && raw[0] === 0x16 && raw[1] === 0x03) {
        return [400, 'Bad Request', 'a TLS handshake: this host serves ws://, not wss://'];
      }
      return [400, 'Bad Request', 'not an HTTP request'];
    case 'HPE_HEADER_OVERFLOW':
      return [431, 'Request Header Fields Too Large', 'the request\'s header is too large'];
    default:
      return [400, 'Bad Request', `a request the host cannot read (${printable(err.reason || err.code || err.message, 60)})`];
  }
}

// Why a TLS handshake failed, in words, by OpenSSL's error; `client` when the client ended
// it (with an alert, or by hanging up), else the host did.
function tlsFailure(err) {
  const reason = printable(String(err.reason || err.code || err.message).toLowerCase(), 60);
  switch (err.code) {
    case 'ECONNRESET':
    case 'EPIPE':
      return { client: true, hungUp: true, reason: 'the client hung up' };
    case 'ERR_SSL_HTTP_REQUEST':
    case 'ERR_SSL_HTTPS_PROXY_REQUEST':
      return { what: 'request', reason: 'a plain HTTP request: this host serves wss://, not ws://' };
    case 'ERR_SSL_WRONG_VERSION_NUMBER':
    case 'ERR_SSL_UNKNOWN_PROTOCOL':
    case 'ERR_SSL_PACKET_LENGTH_TOO_LONG':
    case 'ERR_SSL_RECORD_LAYER_FAILURE':
      return { what: 'request', reason: 'not a TLS handshake: this host serves wss://' };
    case 'ERR_SSL_UNSUPPORTED_PROTOCOL':
    case 'ERR_SSL_VERSION_TOO_LOW':
      return { reason: `the TLS handshake failed: the client offers only TLS versions the host does not take (${reason})` };
    case 'ERR_SSL_NO_SHARED_CIPHER':
      return { reason: `the TLS handshake failed: the client offers no cipher the host takes (${reason})` };
    default:
      break;
  }
  // An alert the client sent: "tlsv1 alert unknown ca", "sslv3 alert bad certificate".
  const alert = /^(?:sslv3|tlsv1|tlsv13) alert (.+)$/.exec(reason);
  if (alert) {
    const name = alert[1];
    const told = `(TLS alert ${JSON.stringify(name)})`;
    if (name === 'unknown ca') return { client: true, reason: `the client does not trust the host's certificate ${told}` };
    if (name === 'certificate expired') return { client: true, reason: `the client finds the host's certificate out of date ${told}` };
    if (/certificate/.test(name)) return { client: true, reason: `the client does not accept the host's certificate ${told}` };
    return { client: true, reason: `the client ended it ${told}` };
  }
  return { reason: `the TLS handshake failed (${reason})` };
}

// The address of a connection the host accepts. Node's remoteAddress is empty for one whose
// peer reset it before the host accepted it (a prober that sends a few bytes and resets at
// once, say); the host's compiled part (peer_name.c) still reads it then. A host built
// without that part names such a connection "?".
const { peerName } = (() => {
  try {
    return require('./peer_name.node');
  } catch {
    return { peerName: () => undefined };
  }
})();
const acceptedAddress = (socket) => socket.remoteAddress || (socket._handle ? peerName(socket._handle.fd) : undefined) || '?';

// The TCP connection of a socket the HTTP server hands over, and its address.
const rawOf = (socket) => (socket.tulmoAddress ? socket : socket.tulmoRaw || socket._parent || socket);
const peerAddress = (socket) => rawOf(socket).tulmoAddress || socket.remoteAddress || '?';

class Front {
  // `server` is the HTTP (or HTTPS) server that reads the requests of the sockets let in.
  constructor(opts, server, addresses, rooms, connections, log) {
    this.opts = opts;
    this.server = server;
    this.addresses = addresses;
    this.rooms = rooms;
    this.connections = connections;
    this.log = log;
    this.secure = Boolean(opts.cert);
    this.proxies = new TrustedProxies(opts.trustedProxies);
    this.upgradeMs = opts.upgradeSeconds * 1000;
    this.socketCount = 0;
    this.stopping = false;
    this.answers = new Map(); // the few answers given at once, each made once
    this.tcp = net.createServer({ allowHalfOpen: !this.secure, noDelay: true }, (socket) => this.accept(socket));
    // A room message is one frame: the protocol never needs fragments, and counting messages
    // while one message may be thousands of frames would count the wrong thing. The host
    // writes the pongs itself (see connections.js).
    this.wss = new WebSocketServer({
      noServer: true, maxPayload: MAX_MESSAGE_BYTES, maxFragments: 1, perMessageDeflate: false, autoPong: false,
      // The host speaks no subprotocol: the answer names none, whatever the client offers.
      handleProtocols: () => false,
    });
    this.handleHttp();
  }

  accept(socket) {
    const address = acceptedAddress(socket);
    if (this.stopping) {
      socket.destroy();
      return;
    }
    // A trusted proxy's connections count against their players' addresses once their
    // requests are read (see `proxied`); the proxy itself counts only against the total.
    if (this.proxies.trusts(address)) {
      if (this.socketCount >= MAX_CONNECTIONS) {
        this.turnAwayAtOnce(socket, address, 503, 'Service Unavailable', `the host holds its most connections (${MAX_CONNECTIONS})`);
        return;
      }
      this.letIn(socket, address, null);
      return;
    }
    const key = addressKey(address);
    const entry = this.addresses.entry(key);
    // Beyond its connections, an address may open one for each of its games' places (16 at
    // most), each to be a game coming back to its place, as its request will show, and to
    // take a silent place of its game at its Hello (see the connections): a game whose network
    // died still holds its old connection while it connects again.
    const over = entry.sockets >= MAX_CONNECTIONS_PER_ADDRESS;
    const full = over && entry.sockets >= MAX_CONNECTIONS_PER_ADDRESS + this.connections.placesOf(key, MAX_CONNECTIONS_PER_ADDRESS);
    // Reconnecting at once after each cut-off costs the host a whole upgrade each time.
    // The wait comes from the same reading of the clock as the refusal.
    const wait = this.socketCount < MAX_CONNECTIONS && !full ? this.addresses.connects.claim(key) : 0;
    const tooFast = wait > 0;
    this.addresses.startPrune();
    if (tooFast || this.socketCount >= MAX_CONNECTIONS || full) {
      this.addresses.forgetIdle(key, entry);
      if (this.socketCount >= MAX_CONNECTIONS) {
        this.turnAwayAtOnce(socket, address, 503, 'Service Unavailable', `the host holds its most connections (${MAX_CONNECTIONS})`);
      } else if (tooFast) {
        this.turnAwayAtOnce(socket, address, 429, 'Too Many Requests',
          `one address may open ${CONNECT_BURST} connections at once, then ${1000 / CONNECT_EVERY_MS} a second`,
          retrySeconds(wait));
      } else {
        this.turnAwayAtOnce(socket, address, 429, 'Too Many Requests', TOO_MANY);
      }
      return;
    }
    entry.sockets++;
    if (over) socket.tulmoComeback = true;
    this.letIn(socket, address, key);
  }

  // A connection let in: its address's count (`key`, if counted here) is released when it
  // closes, and its request must come in time.
  letIn(socket, address, key) {
    this.socketCount++;
    socket.on('error', () => {});
    socket.once('close', () => {
      this.socketCount--;
      if (key !== null) this.addresses.release(key, 'sockets');
    });
    // The upgrade must be complete in time, however slowly the request trickles in; a refused
    // one keeps this deadline until its socket is gone.
    const deadline = setTimeout(() => this.upgradeLate(socket), this.upgradeMs);
    socket.once('close', () => clearTimeout(deadline));
    socket.tulmoDeadline = deadline;
    socket.tulmoAddress = address;
    // A TLS client that hangs up in the handshake may leave no error behind.
    if (this.secure) {
      socket.once('close', () => {
        if (!socket.tulmoTls && !socket.tulmoTold && socket.bytesRead > 0) this.tlsFailed(socket, { client: true, reason: 'the client hung up' });
      });
    }
    this.server.emit('connection', socket);
  }

  // The upgrade deadline: a request not complete by then is answered 408, over TLS once the
  // handshake is done, and a handshake not done is closed. A socket whose answer is on its way
  // is closed without another. Each has its line.
  upgradeLate(raw) {
    if (raw.tulmoLate) return; // Node's own limit may come too
    raw.tulmoLate = true;
    const socket = this.secure ? raw.tulmoTls : raw;
    const address = raw.tulmoAddress;
    if (raw.tulmoTold || (socket && (socket.destroyed || socket.writableEnded || socket._httpMessage))) {
      raw.destroy();
      return;
    }
    raw.tulmoTold = true;
    const limit = `${this.opts.upgradeSeconds} s`;
    if (!socket) {
      const reason = raw.bytesRead > 0 ? `the TLS handshake was not complete within ${limit}` : `no TLS handshake within ${limit}`;
      this.log.refusal(address, 'connection', 'closed', reason);
      raw.destroy();
      return;
    }
    const heard = socket.bytesRead > 0;
    const reason = heard ? `the request was not complete within ${limit}` : `no request within ${limit}`;
    this.log.refusal(address, heard ? 'request' : 'connection', 408, reason);
    // The answer is one small write: a peer that does not take it loses it a second on.
    const cut = () => {
      clearTimeout(grace);
      socket.destroy();
      raw.destroy();
    };
    const grace = setTimeout(cut, 1000);
    socket.once('finish', cut);
    socket.once('close', cut);
    socket.end(refusal(408, 'Request Timeout', reason));
  }

  // A TLS handshake that failed: the line says why, in the host's words.
  tlsFailed(raw, { client = false, what = 'connection', reason }) {
    if (raw.tulmoTold) return;
    raw.tulmoTold = true;
    if (client) this.log.tlsEnded(raw.tulmoAddress, reason);
    else this.log.refusal(raw.tulmoAddress, what, 'closed', reason);
  }

  // A connection refused before its request is read. Over plain TCP it gets the answer in
  // one write and is closed at once, which costs about what closing it alone does: the answer
  // leaves before the close, and a client reads it even when the close resets the connection
  // (its request unread here). Over TLS it is closed without a word, as an answer would cost
  // a handshake.
  turnAwayAtOnce(socket, address, status, text, reason, retryAfterSeconds = 0) {
    this.log.refusal(address, 'connection', this.secure ? 'closed' : status, reason);
    if (!this.secure) {
      const key = `${status} ${retryAfterSeconds} ${reason}`;
      let answer = this.answers.get(key);
      if (!answer) {
        answer = Buffer.from(refusal(status, text, reason, retryAfterSeconds), 'latin1');
        this.answers.set(key, answer);
      }
      socket.on('error', () => {});
      socket.write(answer);
    }
    socket.destroy();
  }

  // The HTTP server's and ws's events.
  handleHttp() {
    const server = this.server;
    if (this.secure) {
      server.on('secureConnection', (tls) => {
        tls.tulmoRaw = tls._parent || null;
        if (tls.tulmoRaw) tls.tulmoRaw.tulmoTls = tls;
      });
    }
    server.on('request', (req, res) => {
      if (rawOf(req.socket).tulmoLate) {
        req.socket.destroy();
        return;
      }
      const reason = 'this address only speaks WebSocket';
      this.log.refusal(this.clientAddress(req, req.socket), req.url, 426, reason);
      res.writeHead(426, { Connection: 'close', 'Content-Type': 'text/plain', 'Content-Length': reason.length + 1 });
      res.end(`${reason}\n`);
    });
    server.on('clientError', (err, socket) => this.clientError(err, socket));
    // A CONNECT asks the host to be a proxy, which it is not.
    server.on('connect', (req, socket) => {
      socket.on('error', () => {});
      if (rawOf(socket).tulmoLate) {
        socket.destroy();
        return;
      }
      const reason = 'CONNECT asks for a proxy: this host only opens WebSockets to its rooms';
      this.log.refusal(this.clientAddress(req, socket), `CONNECT ${printable(req.url)}`, 405, reason);
      refuse(socket, 405, 'Method Not Allowed', reason, 0, 'Allow: GET\r\n');
    });
    server.on('error', (e) => console.error(`the HTTP server failed: ${e.message}`));
    // An upgrade request ws turns away (no WebSocket key, another version, another method) is
    // answered as ws would and logged as any refused request.
    this.wss.on('wsClientError', (err, socket, req) => {
      const reason = printable(err.message, 100);
      const [status, text] = req.method !== 'GET' ? [405, 'Method Not Allowed'] : [400, 'Bad Request'];
      this.log.refusal(this.clientAddress(req, socket), req.url, status, reason);
      const headers = status === 405 ? 'Allow: GET\r\n' : /version/i.test(reason) ? 'Sec-WebSocket-Version: 13, 8\r\n' : '';
      refuse(socket, status, text, reason, 0, headers);
    });
    server.on('upgrade', (req, socket, head) => this.upgrade(req, socket, head));
  }

  // A request Node's parser will not read (a control byte or a blank in its path, say) is
  // answered with why, where nothing of an earlier answer on the socket is on its way, and
  // has its line like any refused request. A peer that reset the connection gets neither.
  clientError(err, socket) {
    const raw = rawOf(socket);
    if (err.code === 'ERR_HTTP_REQUEST_TIMEOUT' || err.code === 'ERR_TLS_HANDSHAKE_TIMEOUT') {
      this.upgradeLate(raw);
      return;
    }
    // A TLS handshake that failed: nothing can be answered without one. A client that hangs
    // up before sending a byte is as silent as over plain TCP.
    if (this.secure && !raw.tulmoTls) {
      const failure = tlsFailure(err);
      if (!raw.tulmoLate && !(failure.hungUp && raw.bytesRead === 0)) this.tlsFailed(raw, failure);
      socket.destroy();
      return;
    }
    if (err.code === 'ECONNRESET' || socket.destroyed || raw.tulmoLate) {
      socket.destroy();
      return;
    }
    const [status, text, reason] = unreadable(err, err.rawPacket);
    this.log.refusal(peerAddress(socket), 'request', status, reason);
    if (socket.writable && !(socket._httpMessage && socket._httpMessage.headersSent)) refuse(socket, status, text, reason);
    else socket.destroy();
  }

  upgrade(req, socket, head) {
    socket.on('error', () => {});
    const raw = rawOf(socket);
    if (raw.tulmoLate) {
      socket.destroy();
      return;
    }
    let address = raw.tulmoAddress || socket.remoteAddress || '?';
    if (this.proxies.trusts(address)) {
      address = this.proxied(req, socket, raw, address);
      if (address === null) return;
    }
    const key = addressKey(address);
    const read = readRoomAddress(req.url);
    const turnAway = (status, text, reason, retryAfterSeconds = 0) => {
      this.log.refusal(address, req.url, status, reason);
      refuse(socket, status, text, reason, retryAfterSeconds);
    };
    if (!read.room) {
      turnAway(read.status, read.status === 404 ? 'Not Found' : 'Bad Request', read.reason);
      return;
    }
    const settings = read.room;
    const game = readIdentity(req.rawHeaders);
    if (game.malformed) {
      turnAway(400, 'Bad Request', 'a malformed Tulmo-Identity header');
      return;
    }
    if (this.stopping) {
      refuse(socket, 503, 'Service Unavailable', 'the host is stopping');
      return;
    }
    // A connection let in beyond its address's count is a game coming back to its place, or
    // is turned away as it would have been, unless others of its address have closed since.
    if (raw.tulmoComeback && this.addresses.entry(key).sockets > MAX_CONNECTIONS_PER_ADDRESS &&
        !this.connections.hasPlace(key, game.identity, settings.name)) {
      turnAway(429, 'Too Many Requests', TOO_MANY);
      return;
    }
    const no = this.rooms.refusal(settings.name, key);
    if (no !== null) {
      turnAway(...no);
      return;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      clearTimeout(raw.tulmoDeadline);
      this.connections.open(ws, settings, key, address, req.url, game.identity, Boolean(raw.tulmoComeback), raw);
    });
  }

  // The address a request comes from: through a trusted proxy, the one its X-Forwarded-For
  // names (the proxy's own when it names none), else the peer's.
  clientAddress(req, socket) {
    const address = peerAddress(socket);
    if (!this.proxies.trusts(address)) return address;
    return forwardedClient(req.headers['x-forwarded-for']).address ?? address;
  }

  // A trusted proxy's upgrade request, read: the connection is its player's, counted by the
  // address the request names, and meets now the limits on connections that others meet at
  // accept. That address, or null when the request is turned away.
  proxied(req, socket, raw, proxy) {
    const client = forwardedClient(req.headers['x-forwarded-for']);
    if (client.reason) {
      this.log.refusal(proxy, req.url, 400, client.reason);
      refuse(socket, 400, 'Bad Request', client.reason);
      return null;
    }
    const key = addressKey(client.address);
    const entry = this.addresses.entry(key);
    // Beyond its count, a game coming back to its place (see `accept`).
    const full = entry.sockets >= MAX_CONNECTIONS_PER_ADDRESS &&
      (entry.sockets >= MAX_CONNECTIONS_PER_ADDRESS + this.connections.placesOf(key, MAX_CONNECTIONS_PER_ADDRESS) ||
       !this.comingBack(req, key));
    const wait = !full ? this.addresses.connects.claim(key) : 0;
    this.addresses.startPrune();
    if (wait > 0 || full) {
      this.addresses.forgetIdle(key, entry);
      const reason = wait > 0 ? `one address may open ${CONNECT_BURST} connections at once, then ${1000 / CONNECT_EVERY_MS} a second`
        : TOO_MANY;
      this.log.refusal(client.address, req.url, 429, reason);
      refuse(socket, 429, 'Too Many Requests', reason, retrySeconds(wait));
      return null;
    }
    if (entry.sockets >= MAX_CONNECTIONS_PER_ADDRESS) raw.tulmoComeback = true;
    entry.sockets++;
    raw.once('close', () => this.addresses.release(key, 'sockets'));
    return client.address;
  }

  // Whether the request `req` from the address `key` is of a game that holds a place in the
  // room it asks for.
  comingBack(req, key) {
    const read = readRoomAddress(req.url);
    const game = readIdentity(req.rawHeaders);
    return Boolean(read.room) && !game.malformed && this.connections.hasPlace(key, game.identity, read.room.name);
  }

  // Listens: `listening` is given the address once it does, `failed` the error if it cannot.
  // After that an accept that fails (out of file descriptors, say) costs that one connection
  // only.
  listen(port, host, failed, listening) {
    let up = false;
    this.tcp.on('error', (e) => {
      if (up) {
        console.error(`accepting a connection failed: ${e.message}`);
        return;
      }
      failed(e);
    });
    this.tcp.listen(port, host, () => {
      up = true;
      // The HTTP server keeps its own watch over requests from here, as if it listened itself.
      this.server.emit('listening');
      listening(this.tcp.address());
    });
  }

  // No more connections are let in.
  stop() {
    this.stopping = true;
    this.close();
  }

  close() {
    this.tcp.close();
    this.server.close();
  }
}

module.exports = { Front, readRoomAddress, parseRoomAddress, readIdentity };
