'use strict';
// A connection's life once it is a WebSocket: its Hello and its place in a room, the budgets
// every frame it sends is charged to, the pongs the host writes for it, the room's frames
// written to it, and its close, whoever ends it, with its line. Also the sweep that drops
// connections silent for too long, and closing them all as the host stops.
const { isMapSwitch } = require('./runner');
const { queueCounts } = require('./dispatch');
const { RunningClock, PULSE_MS, HELD_UP_MS } = require('./clock');
const {
  PROTOCOL_VERSION, printable, helloName, MAX_MESSAGE_BYTES, MESSAGES_PER_SECOND, MESSAGE_BURST, BYTES_PER_SECOND, BYTE_BURST,
  SET_MAP_SECONDS, MAX_CONNECTIONS_PER_ADDRESS, TOO_MANY_CONNECTIONS,
} = require('./limits');

const MAX_BUFFERED_BYTES = 1 << 20; // a client this far behind on reading is dropped
// Pongs not yet written to a peer before it is cut off: one that never reads its pongs. The
// pongs to one read are written only after the whole read, so a ping flood in one write piles
// up as many as it holds pings: the message rate closes it, with its reason, by the burst's
// next ping, well before this. Tests make it small to reach it.
const MAX_PENDING_PONGS = Number(process.env.TULMO_HOST_PENDING_PONGS) || 2 * MESSAGE_BURST;
// Tests make the network thread take this long over each frame it reads, as a busy machine
// would.
const FRAME_DELAY_MS = Number(process.env.TULMO_HOST_FRAME_DELAY_MS) || 0;
const frameDelayCell = new Int32Array(new SharedArrayBuffer(4));
// A player whose connection has sent nothing at all (no message, ping or pong) for this long
// of the host's running time may be taken over by a Hello of the same game from the same
// address: its game, or its network, is gone, and it is coming back. A game in a room sends
// its inputs every frame and a Ping at least every second, so a live one is never this quiet
// unless its frames or its network stall for two seconds on end.
const REPLACE_AFTER_SILENCE_MS = 3000;
const REPLACED = 'replaced by a new connection from the same address';
// A Hello of a game whose earlier place in the room (same game, same address) has not been
// silent that long waits, judged by no limit, for that place to reach it, be heard from, or
// go. One of them comes within REPLACE_AFTER_SILENCE_MS of the host's running time for a
// place the room welcomed; the margin bounds the wait for one with no Welcome yet.
const HOLD_MS = REPLACE_AFTER_SILENCE_MS + 1000;
// A place heard from after such a Hello counts as live once this much of the host's running
// time has passed since that frame and it is still there: the last frame of a connection
// whose network comes back may come with its hang-up, or just before it.
const LIVE_AFTER_MS = 500;
// What a place sent before such a Hello may still be read just after it: a loop held up by
// less than a hold-up reads its sockets in no order of arrival. Only a frame read later than
// this after the Hello shows the place live; one read sooner is no sign either way.
const IN_FLIGHT_MS = HELD_UP_MS;
// The wait of a Hello let in beyond its address's connections, which no frame of its place
// ends: a place whose last frame, sent before the Hello, is read up to IN_FLIGHT_MS after it
// has been silent for REPLACE_AFTER_SILENCE_MS by then, and HOLD_MS's second over that is
// left for a last frame held up in the network. Counted from the Hello alone, so that a place
// heard from now and then, never silent that long, holds the Hello no longer than a place that
// talks all along.
const OVER_HOLD_MS = IN_FLIGHT_MS + HOLD_MS;
// Of more waiting Hellos of one game from one address than the places they wait for, the
// oldest are turned away.
const NEWER = 'a newer connection of this game from this address waits for its place';
const MSG_HELLO = 1;
const MSG_INPUTS = 2;
// The room's answer to a Hello of another protocol version: Reject, reason 2.
const REJECT_VERSION = Buffer.from([14, 2]);

// The close code and reason for a frame ws will not take, by its error's code.
function frameFault(err) {
  switch (err.code) {
    case 'WS_ERR_UNSUPPORTED_MESSAGE_LENGTH':
    case 'WS_ERR_UNSUPPORTED_DATA_PAYLOAD_LENGTH':
      return [1009, `a message of more than ${MAX_MESSAGE_BYTES} bytes`];
    case 'WS_ERR_TOO_MANY_BUFFERED_PARTS':
      return [1008, 'a message in fragments'];
    case 'WS_ERR_INVALID_UTF8':
      return [1007, 'text that is not UTF-8'];
    default:
      return [1002, `a frame breaking the WebSocket protocol (${printable(String(err.message).replace(/^Invalid WebSocket frame: /, ''), 50)})`];
  }
}

// A connection's budgets, full, as of `now`.
function budgets(now) {
  return { messageBudget: MESSAGE_BURST, byteBudget: BYTE_BURST, budgetAt: now, lastHeard: now, readAt: now };
}

// Charges one frame of `bytes` payload to connection `c`, read at `c.readAt`: one message
// from a budget that refills at MESSAGES_PER_SECOND, and its bytes from one that refills at
// BYTES_PER_SECOND, each holding a burst. The reason to close it when either runs out, else
// null.
function charge(c, bytes) {
  const now = c.readAt;
  const since = now - c.budgetAt;
  c.budgetAt = now;
  c.lastHeard = now;
  const messages = Math.min(MESSAGE_BURST, c.messageBudget + since * (MESSAGES_PER_SECOND / 1000)) - 1;
  c.messageBudget = messages;
  if (messages < 0) return 'too many messages';
  const budget = Math.min(BYTE_BURST, c.byteBudget + since * (BYTES_PER_SECOND / 1000)) - bytes;
  c.byteBudget = budget;
  if (budget < 0) return 'too many bytes';
  return null;
}

class Connections {
  constructor(opts, rooms, log) {
    this.opts = opts;
    this.rooms = rooms;
    this.log = log;
    this.conns = new Map(); // id -> connection
    this.nextConnId = 1;
    this.sweep = null;
    this.pulse = null;
    this.held = new Set(); // connections whose Hello waits for an earlier place of their game
    this.review = null; // the pending look at them
    this.places = new Map(); // address key -> its connections placed in a room with an identity
    this.sockets = new Map(); // address key -> its connections whose sockets are still open
    // Silence is counted on the host's running time, which its own hold-ups are no part of:
    // what a player sent meanwhile waits unread.
    this.clock = new RunningClock();
  }

  // How long connection `c` has been silent at `now`, in the host's running time.
  silentFor(c, now) {
    return Math.max(0, this.clock.at(now) - c.heard);
  }

  get size() {
    return this.conns.size;
  }

  // A WebSocket the front has upgraded, for the room `settings`, from `address` (counted as
  // `key`), which asked for `where`, of the game `identity` (null when it gave none); with
  // `comeback` it was let in beyond its address's connections. `raw` is the TCP connection the
  // front counted it by (the one under its TLS socket, over TLS).
  open(ws, settings, key, address, where, identity = null, comeback = false, raw = ws._socket) {
    this.startSweep();
    const now = performance.now();
    const b = budgets(now);
    const id = this.nextConnId++;
    const c = {
      id, ws, room: null, settings, awaiting: null, slot: -1, welcomed: false, refused: false, dropped: false,
      placed: false, left: false, gone: false, messageBudget: b.messageBudget, byteBudget: b.byteBudget, budgetAt: b.budgetAt,
      lastSetMap: -Infinity, lastHeard: b.lastHeard, readAt: b.readAt,
      helloTimer: null, key, address, where: printable(where), name: 'Stranger', firstName: null,
      lastName: null, closedBy: null, pongsPending: 0, helloLate: false,
      identity, // never shown: it tells one game from another, nothing else
      comeback, // let in beyond its address's connections: it takes a silent place of its game, or goes
      held: null, // its Hello while judged or held: { at: the running time it came, hello, heard, over }
      heard: this.clock.at(now), // its last frame, in the host's running time
      waiting: queueCounts(id), // what it has waiting for its worker, counted by the worker's queue
    };
    if (this.nextConnId > 0xfffffff0) this.nextConnId = 1;
    c.awaiting = this.rooms.awaitRoom(c);
    this.conns.set(c.id, c);
    this.counted(c, raw);
    this.awaitHello(c);
    this.listen(c);
  }

  // The connection counts against its address until the TCP connection `socket` is closed, as
  // in the front's count: over TLS that closes just before the TLS socket on it, and one the
  // host has ended, which `liveCount` leaves out, would in between be taken off twice.
  counted(c, socket) {
    if (socket.closed) return;
    let mine = this.sockets.get(c.key);
    if (!mine) {
      mine = new Set();
      this.sockets.set(c.key, mine);
    }
    mine.add(c);
    socket.once('close', () => {
      if (mine.delete(c) && mine.size === 0 && this.sockets.get(c.key) === mine) this.sockets.delete(c.key);
    });
  }

  // The connections the address `key` holds, leaving out those the host has ended or closed,
  // which count against nobody however long their sockets take to close.
  liveCount(key) {
    let ended = 0;
    for (const c of this.sockets.get(key) ?? []) if (c.dropped) ended++;
    return this.rooms.addresses.sockets(key) - ended;
  }

  // Whether the address `key` holds more than its connections, so counted.
  overCount(key) {
    return this.liveCount(key) > MAX_CONNECTIONS_PER_ADDRESS;
  }

  // Only a Hello the room accepted counts: a stray byte 1 or a refused version does not.
  // The time is the host's running time: a Hello that waited unread while the host was held
  // up came in time. A room still waiting for its build, or a Hello held for an earlier place
  // of its game, cannot be welcomed yet: then the time runs again from its start once it can.
  awaitHello(c) {
    const limit = this.opts.helloSeconds * 1000;
    const from = this.clock.at(performance.now());
    const due = () => {
      c.helloTimer = null;
      if (c.welcomed || c.dropped) return;
      const left = from + limit - this.clock.at(performance.now());
      if (left > 0) c.helloTimer = setTimeout(due, Math.max(1, left));
      else if (c.held !== null || (c.room && !c.room.started)) c.helloLate = true;
      else this.hostClose(c, 1008, 'no hello');
    };
    c.helloTimer = setTimeout(due, limit);
  }

  // The room of these connections has been built: those whose Hello time ran out while it
  // waited have it again.
  roomBuilt(room) {
    for (const id of room.conns) {
      const c = this.conns.get(id);
      if (c && c.helloLate) {
        c.helloLate = false;
        this.awaitHello(c);
      }
    }
  }

  // The frame handlers of a new connection.
  listen(c) {
    const ws = c.ws;
    // Every frame counts towards the rates when it arrives, pings, pongs and text too. All
    // frames of one read are charged at the time the read arrived, however long handling it
    // takes: a burst in one write is held to the burst on a busy machine too.
    ws._socket.prependListener('data', () => {
      c.readAt = performance.now();
    });
    // The host answers pings itself, so that a peer that leaves its pongs unread is cut off
    // with a reason of the host's.
    const pongWritten = () => c.pongsPending--;
    ws.on('ping', (data) => {
      if (!this.arrived(c, data.length)) return;
      if (c.pongsPending >= MAX_PENDING_PONGS) {
        this.hostClose(c, 1006, `${MAX_PENDING_PONGS} pongs unread`, { cut: true });
        return;
      }
      c.pongsPending++;
      ws.pong(data, false, pongWritten);
    });
    ws.on('pong', (data) => this.arrived(c, data.length));
    ws.on('message', (bytes, isBinary) => this.onMessage(c, bytes, isBinary));
    // A client's close frame ends its stay when it arrives: ws answers it and then waits for
    // the client to end the TCP connection (30 s at most), which a client may never do.
    const closedByPeer = (code, reason) => {
      if (!c.closedBy) c.closedBy = { host: false, code, reason: reason.toString('latin1') };
      c.dropped = true;
      this.detach(c);
    };
    if (ws._receiver) ws._receiver.on('conclude', closedByPeer);
    ws.on('close', closedByPeer);
    // A frame ws will not take (a message over the size limit, one in fragments, a frame
    // breaking the protocol) ends the connection as the host's own close, with its reason:
    // the host's listener goes before ws's own, which would close without one.
    const badFrame = (err) => {
      if (typeof err.code !== 'string' || !err.code.startsWith('WS_ERR_')) return;
      const [code, reason] = frameFault(err);
      this.hostClose(c, code, reason);
    };
    if (ws._receiver) ws._receiver.prependListener('error', badFrame);
    ws.on('error', badFrame);
  }

  // A frame of `bytes` payload from `c`, charged to its budgets; false when it no longer
  // counts (the connection is closing, or this frame closed it).
  arrived(c, bytes) {
    if (c.dropped) return false;
    if (FRAME_DELAY_MS > 0) Atomics.wait(frameDelayCell, 0, 0, FRAME_DELAY_MS);
    const over = charge(c, bytes);
    c.heard = Math.max(c.heard, this.clock.at(c.readAt));
    // A place heard from may be what a held Hello waits for.
    if (this.held.size > 0 && c.placed && c.identity !== null) this.reviewSoon();
    if (over !== null) {
      this.hostClose(c, 1008, over);
      return false;
    }
    return true;
  }

  onMessage(c, bytes, isBinary) {
    if (!this.arrived(c, bytes.length) || !isBinary || c.refused || bytes.length === 0) return;
    if (!c.room) {
      // Before its Hello a connection has no slot for the room to read anything else into,
      // nor while its Hello is held. A Hello of another version gets the room's own answer,
      // from here.
      if (bytes[0] !== MSG_HELLO || c.held !== null) return;
      const name = helloName(bytes);
      if (name === null) {
        // The room ignores a Hello shorter than 4 bytes; one of another version gets its
        // Reject, and the connection is closed, as it can never join.
        if (bytes.length >= 4) {
          c.ws.send(REJECT_VERSION, { binary: true });
          this.refuseAtHello(c, `a Hello of protocol version ${bytes[1] | (bytes[2] << 8)}; the rooms here speak ${PROTOCOL_VERSION}`);
        }
        return;
      }
      // `heard`: the places of its game heard from since, each with the time it first was;
      // `over`: whether its address held more than its connections when it was last judged.
      c.held = { at: this.clock.at(c.readAt), hello: bytes, heard: new Map(), over: false };
      const places = this.silentPlaces(c, c.readAt);
      const judged = this.admit(c, c.readAt);
      if (judged === 'held') this.held.add(c);
      if (judged !== 'refused') this.turnAwayOlder(c, places);
      if (judged !== 'placed') return;
      c.held = null;
    }
    this.toRoom(c, bytes);
  }

  // Where the Hello of `c` (in `c.held`, with the running time it arrived at) stands at real
  // time `now`: 'placed' in its room, 'held' or 'refused'. A game is never turned away by a
  // limit its own earlier place fills (its network or game died, and it came back at once):
  // while a place of its room with the same identity from the same address key has not been
  // silent REPLACE_AFTER_SILENCE_MS, the Hello waits, judged by no limit. Once that place is
  // that silent it is taken over, as a place already that silent is at once (of several, the
  // one silent longest). A place heard from since the Hello arrived is live once nothing went
  // with that frame, and a live place is never taken: another game of the same home plays
  // beside it. A place with no Welcome yet is waited for too, so that of two Hellos of one
  // game the later is judged against the earlier's place. Once no place is left to wait for,
  // or the wait reaches its bound, the Hello enters, judged by the room's and the address's
  // limits as any; one let in beyond its address's connections that takes no place is turned
  // away as a connection beyond them would have been, unless its address is back within them.
  // Such a Hello could not play beside a live place, so a place heard from since does not end
  // its wait: that may be a dead connection's last frame, held up in the network. The Hello
  // takes the place once it has been that silent, or is turned away if it has not been by
  // OVER_HOLD_MS after the Hello.
  admit(c, now) {
    const at = this.clock.at(now);
    const over = c.comeback && this.overCount(c.key);
    c.held.over = over;
    let taken = null;
    let waits = false;
    const until = c.held.at + (over ? OVER_HOLD_MS : HOLD_MS);
    for (const p of this.ownPlaces(c)) {
      if (p.welcomed && this.silentFor(p, now) >= REPLACE_AFTER_SILENCE_MS) {
        if (taken === null || p.heard < taken.heard) taken = p;
      } else if (p.heard > c.held.at + IN_FLIGHT_MS) {
        if (!c.held.heard.has(p)) c.held.heard.set(p, p.heard);
        if (over || at - c.held.heard.get(p) < LIVE_AFTER_MS) waits = true;
      } else {
        waits = true;
      }
    }
    if (taken === null && waits && at < until) return 'held';
    if (taken === null && over) {
      this.refuseAtHello(c, TOO_MANY_CONNECTIONS, { end: true });
      return 'refused';
    }
    // A place taken over is given up before the room's and the address's limits judge the
    // Hello. The last place of a room is handed over instead, the newcomer placed first, so
    // that the room lives on for it whatever the limits on rooms say. Its connection ends at
    // once: a dead network never answers the close.
    const handover = taken !== null && taken.room.conns.size === 1;
    if (taken !== null && !handover) this.hostClose(taken, 1008, REPLACED, { end: true });
    const refused = this.rooms.enter(c, handover ? taken : null);
    if (handover) this.hostClose(taken, 1008, REPLACED, { end: true });
    if (refused !== null) {
      this.refuseAtHello(c, refused);
      return 'refused';
    }
    return 'placed';
  }

  // Whether the waiting Hello `o` has shown its game's place `p` live by the running time `at`
  // (for one beyond its address's connections, nothing heard does).
  shownLive(o, p, at) {
    const heard = o.held.heard.get(p);
    return heard !== undefined && !o.held.over && at - heard >= LIVE_AFTER_MS;
  }

  // The places of the game of the Hello `c` that its Hellos may come back to at real time `now`:
  // all but those a waiting Hello of it has shown live.
  silentPlaces(c, now) {
    const at = this.clock.at(now);
    const waiting = [...this.held].filter((o) => this.sameGame(o, c));
    return this.ownPlaces(c).filter((p) => !waiting.some((o) => this.shownLive(o, p, at))).length;
  }

  // Hellos of one game from one address, for one room.
  sameGame(o, c) {
    return o.key === c.key && o.identity === c.identity && o.settings.name === c.settings.name;
  }

  // A game's new Hello `c`, waiting or placed, when its game had `places` silent places: each
  // such place may be a game of that home coming back (two games of one home whose router
  // died), so as many Hellos of the game wait as it has places. Beyond that a game crashed
  // twice at once: the oldest waiting Hellos are turned away, so that one waits for each
  // place, not each in turn. Their connections end at once, so that they no longer count
  // against their address.
  turnAwayOlder(c, places) {
    if (places === 0) return;
    const older = [...this.held].filter((o) => o !== c && this.sameGame(o, c));
    for (const o of older.slice(0, Math.max(0, older.length + 1 - places))) {
      this.held.delete(o);
      this.refuseAtHello(o, NEWER, { end: true });
    }
  }

  // Looks at the held Hellos once the loop has read what waits: after a hold-up of the host
  // the frames of a live place are read before its silence is judged.
  reviewSoon() {
    if (this.review === null) this.review = setImmediate(() => this.reviewHeld());
  }

  // Each held Hello in the order they came, so that of two of one game the earlier goes first.
  reviewHeld() {
    this.review = null;
    const now = performance.now();
    for (const c of [...this.held]) {
      const judged = c.dropped ? 'refused' : this.admit(c, now);
      if (judged === 'held') continue;
      this.held.delete(c);
      if (judged !== 'placed') continue;
      const hello = c.held.hello;
      c.held = null;
      // The time for its Welcome runs from now.
      if (c.helloTimer) clearTimeout(c.helloTimer);
      c.helloLate = false;
      this.awaitHello(c);
      this.toRoom(c, hello);
    }
  }

  // A message of a placed connection `c` for its room.
  toRoom(c, bytes) {
    const type = bytes[0];
    const room = c.room;
    // A map build takes milliseconds of the worker that rooms share: one per connection
    // and one per room every 3 s, so a room's players together cannot keep it busy. Only a
    // player the room has welcomed may switch maps: anyone else's SetMap is dropped here,
    // so it cannot use up the room's turn.
    if (isMapSwitch(bytes, 0, bytes.length)) {
      if (!c.welcomed) return;
      const now = c.readAt;
      if (now - c.lastSetMap < SET_MAP_SECONDS * 1000 || !this.rooms.takeMapSwitch(room, now)) return;
      c.lastSetMap = now;
    }
    if (!this.rooms.message(c, bytes)) {
      // Its worker is behind, and this connection's messages already fill its share.
      this.hostClose(c, 1008, 'sending faster than its room can read');
      return;
    }
    if (type === MSG_HELLO) {
      const name = helloName(bytes);
      if (name !== null) this.named(c, name);
    }
    // Inputs wait for the room's next tick; anything else may want an answer now.
    if (type !== MSG_INPUTS) this.rooms.wake(room);
  }

  // The places in the room `c` asks for held by its game: the same game identity from the
  // same address key, whatever name either gives. A connection without an identity neither
  // takes a place nor has its own taken.
  ownPlaces(c) {
    if (c.identity === null) return [];
    const room = this.rooms.byName(c.settings.name);
    if (!room) return [];
    const own = [];
    for (const id of room.conns) {
      const p = this.conns.get(id);
      if (p && !p.dropped && p.key === c.key && p.identity === c.identity) own.push(p);
    }
    return own;
  }

  // A Hello the room is given: its name is the player's from the Welcome it brings, or from
  // now on once welcomed. Names come from the client: the room's own rule keeps them short
  // and printable, and they are quoted.
  named(c, name) {
    if (!c.welcomed) {
      if (c.firstName === null) c.firstName = name;
      c.lastName = name;
    } else if (name !== c.name) {
      c.name = name;
      this.log.renamed(c, name);
    }
  }

  // Turns away a connection at its Hello, before it has a place in a room; with `end` its
  // socket ends once the close frame is written.
  refuseAtHello(c, reason, { end = false } = {}) {
    c.refused = true;
    c.dropped = true; // nothing more from it counts
    this.log.refusal(c.address, c.where, 1008, reason);
    c.ws.close(1008, reason);
    if (end) c.ws.terminate();
  }

  // The host ends a connection: a close frame with `code` and `reason`, or with `cut` none (a
  // peer too far behind to read one). The room has its slot back at once. The close handshake
  // may take its time (ws ends the socket after 30 s), and the socket counts against its
  // address until then; with `end` (a peer whose network is likely gone) the socket ends once
  // the close frame is written, or at once if it cannot be.
  hostClose(c, code, reason, { cut = false, gone = false, end = false } = {}) {
    if (c.dropped) return;
    c.dropped = true;
    if (gone) c.gone = true; // its worker knows
    c.closedBy = { host: true, code, reason };
    this.detach(c);
    if (!cut) c.ws.close(code, reason);
    if (cut || end) c.ws.terminate();
  }

  // The rooms part gives the connection its place in `room`, which it no longer waits for.
  place(c, room) {
    this.stopAwaiting(c);
    c.room = room;
    c.placed = true;
    if (c.identity === null) return;
    const mine = this.places.get(c.key);
    if (mine) mine.add(c);
    else this.places.set(c.key, new Set([c]));
  }

  // A connection that no longer holds its place no longer counts against its address's
  // players in the room.
  unplace(c) {
    if (!c.placed) return;
    c.placed = false;
    this.rooms.unplace(c.room, c.key);
    const mine = this.places.get(c.key);
    if (mine && mine.delete(c) && mine.size === 0) this.places.delete(c.key);
  }

  // The places in rooms that games with an identity hold from the address `key`, up to `most`:
  // each may be one whose network died, and whose comeback connects while its old connection
  // still counts against the address.
  placesOf(key, most) {
    const mine = this.places.get(key);
    return mine ? Math.min(most, mine.size) : 0;
  }

  // Whether the game `identity` from the address `key` holds a place in the room `name`.
  hasPlace(key, identity, name) {
    const mine = identity === null ? null : this.places.get(key);
    if (!mine) return false;
    for (const p of mine) if (!p.dropped && p.identity === identity && p.room.name === name) return true;
    return false;
  }

  stopAwaiting(c) {
    if (!c.awaiting) return;
    this.rooms.stopAwaiting(c.awaiting);
    c.awaiting = null;
  }

  // Leaves the room at once, whatever the socket's close handshake still takes.
  detach(c) {
    if (c.left) return;
    c.left = true;
    if (c.welcomed) this.rooms.playerLeaves(c.room);
    this.log.end(c);
    if (c.helloTimer) clearTimeout(c.helloTimer);
    c.helloTimer = null;
    this.stopAwaiting(c);
    this.conns.delete(c.id);
    // A place gone may be what a held Hello waits for.
    this.held.delete(c);
    if (this.held.size > 0) this.reviewSoon();
    if (c.room) {
      this.unplace(c);
      this.rooms.leave(c);
    }
    if (this.conns.size === 0) this.stopSweep();
  }

  // The room is gone, or its worker: its players are closed with `reason`.
  endRoom(room, reason) {
    for (const id of [...room.conns]) {
      const c = this.conns.get(id);
      if (c) this.hostClose(c, 1011, reason, { gone: true });
    }
  }

  // What a room's worker says of one of its connections.
  onWorkerEvent(e) {
    const c = this.conns.get(e.conn);
    if (!c) return;
    if (e.t === 'welcomed') {
      c.welcomed = true;
      if (c.helloTimer) clearTimeout(c.helloTimer);
      c.helloTimer = null;
      const count = this.rooms.welcomed(c.room);
      c.name = c.firstName ?? 'Stranger';
      this.log.joined(c, count);
      // A later Hello the host has passed on since.
      if (c.lastName !== null) this.named(c, c.lastName);
    } else if (e.t === 'joined') {
      c.slot = e.slot;
    } else if (e.t === 'refused') {
      c.refused = true;
      c.dropped = true; // nothing more from it counts
      this.unplace(c);
      this.log.refusal(c.address, c.where, e.code, e.reason);
      if (e.full) c.ws.send(Buffer.from([14, 1]), { binary: true }, () => c.ws.close(e.code, e.reason));
      else c.ws.close(e.code, e.reason);
    }
  }

  // Each record holds one connection's frames of one pass: one write.
  writeFrames(buf) {
    let off = 0;
    while (off + 8 <= buf.length) {
      const id = buf.readUInt32LE(off);
      const len = buf.readUInt32LE(off + 4);
      off += 8;
      const c = this.conns.get(id);
      if (c && !c.dropped && c.ws.readyState === 1) {
        const socket = c.ws._socket;
        if (socket.writableLength > MAX_BUFFERED_BYTES) {
          this.hostClose(c, 1006, `more than ${MAX_BUFFERED_BYTES >> 10} kB of the room's messages unread`, { cut: true });
        } else {
          socket.write(buf.subarray(off, off + len));
        }
      }
      off += len;
    }
  }

  // Once a second while connections exist: drop those silent for too long. The pulse beats
  // meanwhile, so that a hold-up of the host's own is not taken for their silence.
  startSweep() {
    if (this.sweep) return;
    this.clock.start(performance.now());
    this.pulse = setInterval(() => {
      this.clock.beat(performance.now());
      if (this.held.size > 0) this.reviewSoon();
    }, PULSE_MS);
    this.sweep = setInterval(() => {
      const now = performance.now();
      const limit = this.opts.idleSeconds * 1000;
      for (const c of [...this.conns.values()]) {
        if (this.silentFor(c, now) > limit) this.hostClose(c, 1008, 'nothing received for too long', { end: true });
      }
    }, Math.min(1000, this.opts.idleSeconds * 250));
  }

  stopSweep() {
    if (this.sweep) clearInterval(this.sweep);
    if (this.pulse) clearInterval(this.pulse);
    this.sweep = null;
    this.pulse = null;
  }

  // Closes every connection as the host stops; `closed` runs once the last has closed. Each
  // leaves when its client's close frame comes back.
  closeAll(closed) {
    let open = this.conns.size;
    for (const c of this.conns.values()) {
      c.dropped = true;
      c.closedBy = { host: true, code: 1001, reason: 'the host is shutting down' };
      c.ws.once('close', () => {
        if (--open === 0) closed();
      });
      c.ws.close(1001, 'the host is shutting down');
    }
  }

  // A client that has not finished its close by now leaves all the same, with its line.
  leaveAll() {
    for (const c of [...this.conns.values()]) this.detach(c);
  }
}

module.exports = { Connections, charge, budgets, frameFault };
