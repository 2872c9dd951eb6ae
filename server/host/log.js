'use strict';
// The operator's lines about what anyone may cause as fast as they can connect: what the host
// turns away or closes, players joining, leaving and renaming, and rooms created and dropped.
// Each address has its own share of them, so that a few addresses cannot push out the lines
// of others; what is held back is counted and told at the end of its second. Also the line
// that lists the host's limits when it starts.
const { addressKey, shownAddress, printable, counted, AddressLog } = require('./limits');
const L = require('./limits');

// Log lines anyone may cause as fast as they can connect, in each second: about one address
// and in all, of refusals and closes, and of joins, leaves and renames (a full room joining
// and leaving at once is 24) and of rooms created and dropped (a burst of creations is 8).
// Each address's first few refusals (a client turned away has one or two: a game given ws://
// for a wss:// host tries again with TLS), joins, leaves and room lines are shown whatever
// other addresses do, up to a bound in all, so that a flood from many addresses neither hides
// an honest client's line nor keeps a prober's own address out of the log; a player's renames
// beyond one a second are only counted. Tests make the log's second longer
// (TULMO_HOST_LOG_SECOND_MS).
const REFUSAL_LINES_PER_ADDRESS = 10;
const REFUSAL_LINES = 40;
const FIRST_REFUSAL_LINES = 2;
const MOST_REFUSAL_LINES = 200;
const PLAYER_LINES_PER_ADDRESS = 24;
const ROOM_LINES_PER_ADDRESS = 8;
const PLAYER_LINES = 40;
const FIRST_PLAYER_LINES = 6;
const MOST_PLAYER_LINES = 200;
const RENAME_LINES_PER_PLAYER = 1;
const LOG_SECOND_MS = Number(process.env.TULMO_HOST_LOG_SECOND_MS) || 1000;

// An address in a line: one that is an IPv4 address (mapped into IPv6, or through NAT64) as
// that address, as it is counted.
const shown = (address) => printable(shownAddress(address), 60);

// The lines of players and rooms. Where lines of joins and leaves were held back, the counts
// of players the lines shown last carry are old by the time the second ends: with what was held
// back, a line for each room they were about then gives its count of players as it is.
class PlayerLog extends AddressLog {
  constructor(...args) {
    super(...args);
    this.rooms = new Set(); // rooms whose joins or leaves were held back this second
  }

  // A join or leave of a player of `room` is held back.
  heldBack(room) {
    this.rooms.add(room);
  }

  report() {
    super.report();
    const rooms = [...this.rooms];
    this.rooms.clear();
    for (const room of rooms) this.write(`(room ${JSON.stringify(room.name)} has ${counted(room.players, 'player')})`);
  }
}

// A connection `c` here is the connections' own record: its `key` and `address`, the `where`
// it asked for, its `room`, `slot`, `name` and how it ended (`closedBy`); the log only reads
// it. `write` takes each line; `now` and `secondMs` are the log's clock and second.
class HostLog {
  constructor({ write = (line) => console.log(line), now = () => performance.now(), secondMs = LOG_SECOND_MS } = {}) {
    this.write = write;
    this.refusals = new AddressLog(REFUSAL_LINES_PER_ADDRESS, REFUSAL_LINES, {
      first: FIRST_REFUSAL_LINES, most: MOST_REFUSAL_LINES, write, now, secondMs,
    });
    this.players = new PlayerLog(PLAYER_LINES_PER_ADDRESS, PLAYER_LINES, {
      first: FIRST_PLAYER_LINES,
      most: MOST_PLAYER_LINES,
      kinds: {
        renames: { first: false, perPlayer: RENAME_LINES_PER_PLAYER },
        'rooms created': { group: 'rooms', perAddress: ROOM_LINES_PER_ADDRESS },
        'rooms dropped': { group: 'rooms', perAddress: ROOM_LINES_PER_ADDRESS },
      },
      write,
      now,
      secondMs,
    });
    this.shownNames = new WeakMap(); // connection -> the name its lines last showed
  }

  // Something the host turned away: `what` is the request's path, "request" or "connection".
  refusal(address, what, status, reason) {
    const key = addressKey(address);
    if (this.refusals.admit(key, 'refusals', printable(key, 60))) this.write(`refused ${shown(address)} ${printable(what)}: ${status} ${reason}`);
  }

  // A TLS client that ended its handshake.
  tlsEnded(address, reason) {
    if (this.refusals.admit(addressKey(address), 'ends without a welcome', printable(addressKey(address), 60))) {
      this.write(`ended ${shown(address)} connection in the TLS handshake: ${reason}`);
    }
  }

  // A line about a player of a room, within its address's share.
  player(c, kind, text) {
    if (this.players.admit(c.key, kind, printable(c.key, 60), c.id)) this.write(`room ${JSON.stringify(c.room.name)}: ${text()}`);
    else if (kind !== 'renames') this.players.heldBack(c.room);
  }

  // A room created or dropped, counted against the address that caused it: its creator, or
  // the player whose leave emptied it.
  room(room, key, kind, text) {
    if (this.players.admit(key, kind, printable(key, 60))) this.write(`room ${JSON.stringify(room.name)}: ${text}`);
  }

  // A player the room welcomed, the `count`th in it.
  joined(c, count) {
    this.shownNames.set(c, c.name);
    this.player(c, 'joins', () => `${JSON.stringify(c.name)} from ${shown(c.address)} joined slot ${c.slot} ` +
      `(${counted(count, 'player')})`);
  }

  // A player's new name. The line starts from the name the log last showed, so that renames
  // held back leave no gap in the story.
  renamed(c, name) {
    this.player(c, 'renames', () => {
      const was = this.shownNames.get(c);
      this.shownNames.set(c, name);
      return `${JSON.stringify(was)} in slot ${c.slot} is now ${JSON.stringify(name)}`;
    });
  }

  // One line for a connection that ends: a player's leave, with why (its room's count of
  // players already without it); the host's close of a connection that never became a
  // player; or the end of one the host did not close before its welcome. One that was refused
  // had its line then.
  end(c) {
    const how = c.closedBy;
    const why = () => {
      if (how.host) return `closed by the host: ${how.code} ${how.reason}`;
      if (how.code === 1006) return 'the connection was lost';
      return `closed by the client: ${how.code}${how.reason ? ` ${printable(how.reason, 60)}` : ''}`;
    };
    if (c.welcomed) {
      const left = c.room.players;
      this.player(c, 'leaves', () => `${JSON.stringify(c.name)} left slot ${c.slot} (${counted(left, 'player')}): ${why()}`);
    } else if (c.refused) {
      // Its refusal was logged.
    } else if (how.host) {
      if (this.refusals.admit(c.key, 'closes', printable(c.key, 60))) {
        this.write(`closed ${shown(c.address)} ${c.where}: ${how.code} ${how.reason}`);
      }
    } else if (this.refusals.admit(c.key, 'ends without a welcome', printable(c.key, 60))) {
      this.write(`ended ${shown(c.address)} ${c.where} without a welcome: ${why()}`);
    }
  }

  // Tells what the log held back, before the host ends.
  report() {
    this.refusals.report();
    this.players.report();
  }
}

// The host's limits, as it starts.
function limitsLine(opts) {
  return `limits: ${counted(opts.workers, 'worker')}, ${counted(opts.maxRooms, 'room')}, ${L.MAX_CONNECTIONS} connections, ` +
    `${L.MAX_CONNECTIONS_PER_ADDRESS} connections and ${L.MAX_ROOMS_PER_ADDRESS} new rooms per address, ` +
    `${counted(opts.playersPerAddress, 'player')} per address in a room, ` +
    `${L.CONNECT_BURST} connections per address then ${1000 / L.CONNECT_EVERY_MS} a second, ` +
    `${L.CREATION_BURST} room creations per address then one every ${L.CREATION_EVERY_SECONDS} s, ` +
    `${L.MESSAGES_PER_SECOND} messages/s in bursts of ${L.MESSAGE_BURST}, each of at most ${L.MAX_MESSAGE_BYTES} bytes, ` +
    `${L.BYTES_PER_SECOND / 1024} kB/s in bursts of ${L.BYTE_BURST / 1024} kB, ${L.QUEUE_SHARE >> 10} kB waiting per connection, ` +
    `one SetMap per connection and per room every ${L.SET_MAP_SECONDS} s, Hello within ${opts.helloSeconds} s, ` +
    `silence up to ${opts.idleSeconds} s, upgrade within ${opts.upgradeSeconds} s, room calls within ${opts.callSeconds} s`;
}

module.exports = { HostLog, limitsLine };
