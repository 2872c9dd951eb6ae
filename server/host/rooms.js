'use strict';
// Rooms as the network thread sees them: which exist by name and by id, on which worker, who
// created them, which connections hold a place in each and how many of them come from one
// address; the limits on creating rooms, asked at the upgrade and again at the Hello; and
// what the workers send back (the rooms' frames, the rooms' and players' events).
//
// A room is live while it has connections, then closing until its worker says it is gone;
// it counts against the host's and its creator's limits until then.
const { joinRecord } = require('./runner');
const {
  counted, retrySeconds, MAX_ROOMS_PER_ADDRESS, ROOM_PLACES, CREATION_BURST, CREATION_EVERY_SECONDS, SET_MAP_SECONDS,
} = require('./limits');

const awaitingId = (key, name) => `${key}\n${name}`;

class Rooms {
  constructor(opts, pool, addresses, log) {
    this.opts = opts;
    this.pool = pool;
    this.addresses = addresses;
    this.log = log;
    this.connections = null; // given by `serve`
    this.rooms = new Map(); // name -> live room { id, name, worker, conns: Set, creator, started }
    this.roomsById = new Map(); // id -> room, live or closing
    // Connections of one address that wait for their Hello to a room that does not exist, by
    // address and room name: { n, paid }, `paid` while the creation their first request took
    // is unused. They all count as one creation, used by the first of them to create the room.
    this.awaiting = new Map();
    this.nextRoomId = 1;
  }

  // The connections part, which holds the rooms' players.
  serve(connections) {
    this.connections = connections;
  }

  byId(id) {
    return this.roomsById.get(id);
  }

  // The live room of that name, if any.
  byName(name) {
    return this.rooms.get(name);
  }

  // Why an upgrade for the room `name` from the address `key` is turned away now, as
  // [status, text, reason, retry-after seconds], or null. Only a room that does not exist
  // yet has anything to refuse.
  refusal(name, key) {
    if (this.rooms.has(name)) return null;
    if (this.roomsById.size >= this.opts.maxRooms) {
      return [503, 'Service Unavailable', `the host holds its most rooms (${this.opts.maxRooms})`, 0];
    }
    if (this.addresses.entry(key).rooms >= MAX_ROOMS_PER_ADDRESS) {
      return [429, 'Too Many Requests', `one address may create at most ${MAX_ROOMS_PER_ADDRESS} rooms`, 0];
    }
    const wait = this.addresses.creations.wait(key);
    if (wait > 0 && !this.awaiting.has(awaitingId(key, name))) {
      return [429, 'Too Many Requests', `one address may create ${CREATION_BURST} rooms at once, then one every ${CREATION_EVERY_SECONDS} s`,
        retrySeconds(wait)];
    }
    return null;
  }

  // A request for a room that does not exist counts as a creation, Hello or not, so that
  // requests for new rooms keep to the rate however their connections go on; an address's
  // requests for one such room count once. What the connection waits for, or null.
  awaitRoom(c) {
    if (this.rooms.has(c.settings.name)) return null;
    const id = awaitingId(c.key, c.settings.name);
    let waiting = this.awaiting.get(id);
    if (!waiting) {
      waiting = { n: 0, paid: this.addresses.creations.take(c.key) };
      this.awaiting.set(id, waiting);
      this.addresses.startPrune();
    }
    waiting.n++;
    return id;
  }

  // A connection no longer waits for what `awaitRoom` gave it.
  stopAwaiting(id) {
    const waiting = this.awaiting.get(id);
    if (waiting && --waiting.n <= 0) this.awaiting.delete(id);
  }

  // A connection's Hello gives it its place: it joins the room of its address's name, and
  // creates that room when there is none. Until then it holds no slot, is no player and keeps
  // no room alive. A room created since its request may have used up the limits it met then,
  // so they are asked again; the creation its address's requests for the room took is not
  // taken twice. `leaving` is a place of the room that gives way to this one, closed once it
  // is placed: it no longer counts against its address. The reason it is turned away, or null
  // when it has its place.
  enter(c, leaving = null) {
    const opts = this.opts;
    let room = this.rooms.get(c.settings.name);
    const creates = !room;
    // An address at the whole room's count is told the room is full, by the room.
    const mine = creates ? 0 : (room.addresses.get(c.key) || 0) - (leaving !== null && leaving.placed && leaving.key === c.key ? 1 : 0);
    if (mine >= opts.playersPerAddress && opts.playersPerAddress < ROOM_PLACES) {
      return `one address may have at most ${counted(opts.playersPerAddress, 'player')} in a room`;
    }
    if (creates) {
      if (this.roomsById.size >= opts.maxRooms) return `the host holds its most rooms (${opts.maxRooms})`;
      if (this.addresses.entry(c.key).rooms >= MAX_ROOMS_PER_ADDRESS) return `one address may create at most ${MAX_ROOMS_PER_ADDRESS} rooms`;
      this.addresses.startPrune();
      const waiting = c.awaiting ? this.awaiting.get(c.awaiting) : null;
      if (waiting && waiting.paid) {
        waiting.paid = false;
      } else if (!this.addresses.creations.take(c.key)) {
        return `one address may create ${CREATION_BURST} rooms at once, then one every ${CREATION_EVERY_SECONDS} s`;
      }
      room = this.create(c.settings, c.key);
    }
    this.connections.place(c, room);
    room.addresses.set(c.key, (room.addresses.get(c.key) || 0) + 1);
    room.conns.add(c.id);
    this.pool.join(room.worker, c.id, joinRecord(room.id, c.settings.bots, c.settings.skill, creates, room.name));
    return null;
  }

  // A new room, on the worker the pool gives it.
  create(settings, key) {
    const wk = this.pool.take();
    const room = {
      id: this.nextRoomId++, name: settings.name, bots: settings.bots, skill: settings.skill, worker: wk, conns: new Set(), players: 0,
      creator: key, emptiedBy: null, lastSetMap: -Infinity, started: false, forgotten: false,
      addresses: new Map(), // address key -> its connections placed here
    };
    if (this.nextRoomId > 0xfffffff0) this.nextRoomId = 1;
    this.addresses.entry(key).rooms++;
    this.rooms.set(room.name, room);
    this.roomsById.set(room.id, room);
    this.pool.startWatchdog();
    return room;
  }

  // A connection of the address `key` that no longer holds a place in the room no longer
  // counts against its address's players there.
  unplace(room, key) {
    const counts = room.addresses;
    const n = counts.get(key) - 1;
    if (n > 0) counts.set(key, n);
    else counts.delete(key);
  }

  // A message of a placed connection for its room's worker: false, and nothing queued, when
  // it would take the connection past its share.
  message(c, bytes) {
    return this.pool.message(c.room.worker, c.waiting, bytes);
  }

  // The room's worker reads what waits for it now.
  wake(room) {
    this.pool.wake(room.worker);
  }

  // The room welcomed a player: its count of players with it.
  welcomed(room) {
    return ++room.players;
  }

  // A player the room welcomed is leaving: its count of players without it.
  playerLeaves(room) {
    return --room.players;
  }

  // A connection leaves its room, at once; its worker is told unless it knows (`c.gone`).
  leave(c) {
    const room = c.room;
    room.conns.delete(c.id);
    if (!c.gone && !room.forgotten) this.pool.leave(room.worker, c.id);
    if (room.conns.size === 0) {
      room.emptiedBy = c.key;
      this.closeRoom(room);
    }
  }

  // A SetMap for the room read at `now`: true, and the room's turn taken, when its last one
  // is SET_MAP_SECONDS old.
  takeMapSwitch(room, now) {
    if (now - room.lastSetMap < SET_MAP_SECONDS * 1000) return false;
    room.lastSetMap = now;
    return true;
  }

  // The last connection left: the room closes, and its name is free for a new room.
  closeRoom(room) {
    if (this.rooms.get(room.name) === room) this.rooms.delete(room.name);
  }

  forgetRoom(room) {
    if (room.forgotten) return;
    room.forgotten = true;
    this.closeRoom(room);
    this.roomsById.delete(room.id);
    this.pool.gone(room.worker, room.started);
    this.addresses.release(room.creator, 'rooms');
  }

  // The host ends: each room built and not yet gone is dropped with it, with its line, as its
  // worker's word would come too late.
  dropAll() {
    for (const room of this.roomsById.values()) {
      if (room.started) this.log.room(room, room.emptiedBy ?? room.creator, 'rooms dropped', 'dropped');
    }
  }

  // Every room of a worker that is started again is closed, its players told why.
  closeWorker(slot, reason) {
    for (const room of [...this.roomsById.values()]) {
      if (room.worker !== slot) continue;
      if (room.conns.size > 0) console.log(`room ${JSON.stringify(room.name)}: closed (${reason})`);
      this.connections.endRoom(room, reason);
      this.forgetRoom(room);
    }
  }

  onWorkerMessage(m) {
    if (m instanceof ArrayBuffer) {
      this.connections.writeFrames(Buffer.from(m));
      return;
    }
    if (m.ev) for (const e of m.ev) this.onWorkerEvent(e);
    if (m.out) this.connections.writeFrames(Buffer.from(m.out));
  }

  onWorkerEvent(e) {
    if (e.t === 'log') {
      if (e.error) console.error(e.text);
      else console.log(e.text);
      return;
    }
    if (e.t !== 'started' && e.t !== 'gone') {
      this.connections.onWorkerEvent(e);
      return;
    }
    const room = this.roomsById.get(e.room);
    if (!room) return;
    if (e.t === 'started') {
      this.log.room(room, room.creator, 'rooms created', `created with ${counted(room.bots, 'bot')}, skill ${room.skill}`);
    } else if (e.dropped) {
      this.log.room(room, room.emptiedBy ?? room.creator, 'rooms dropped', 'dropped');
    }
    if (!room.started) {
      room.started = true;
      this.pool.built(room.worker);
      this.connections.roomBuilt(room);
    }
    if (e.t === 'gone') {
      this.connections.endRoom(room, 'the room stopped');
      this.forgetRoom(room);
    }
  }
}

module.exports = { Rooms };
