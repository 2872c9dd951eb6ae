// The message pipe between a client and a room. Each message is one byte vector whose
// first byte is its type. This is the only interface in the program with virtual calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/identity.h"

namespace net {

using Bytes = std::vector<uint8_t>;

// A message from the room and when it reached this end of the pipe, on the clock the caller
// passes to update(): round trips and snapshot gaps count to this, not to the frame that
// happens to read the message.
struct Received {
    Bytes bytes;
    double at = 0.0;
};

// How much shorter than it was a time away may be noticed: a stop that came during a wait the
// connection's thread had asked for hides that wait's length in it.
constexpr double kAwayShortBy = 0.1;

class Transport {
public:
    virtual ~Transport() = default;
    // Hands one message to the room side, sent at `at` on the caller's clock; never blocks;
    // dropped if it cannot be delivered. One sent while connecting leaves as soon as the
    // connection opens, without waiting for the caller's next call.
    virtual void send(const Bytes& message, double at) = 0;
    // Appends every message received since the last call, in arrival order.
    virtual void drain(std::vector<Received>& out) = 0;
    // 0 connecting, 1 open, 2 over: failed, or closed (final), once the connection has ended.
    virtual int state() const = 0;
    // Why the state is 2; empty while there is no error.
    virtual std::string error() const = 0;
    // Per-frame hook with the caller's clock in seconds, called before drain.
    virtual void update(double now) { (void)now; }
    // The caller's clock at this moment, to stamp a message with as it is sent, given the clock
    // of the latest update(). A transport that runs on real time adds the time since that
    // update; one that lives on the caller's clock alone (the practice room) has nothing to add.
    virtual double sendTime(double updateClock) const { return updateClock; }
    // The caller is done with the room (it turned us away, or stopped answering): end the
    // connection now as a player who leaves, without waiting, so the place is not kept.
    // `reason`, when not empty, tells the room why in words (UTF-8, cut to what a close frame
    // holds), so that a give-up reads differently from a quit. `code` is the WebSocket close the room
    // is left with: 1000 a player who leaves, 1008 a room that broke the rules (RFC 6455 7.4.1).
    virtual void leave(const std::string& reason, uint16_t code = 1000) {
        (void)reason;
        (void)code;
    }
    // When this process last ran again after a time it did not run at all (stopped, the machine
    // asleep), as the transport saw it, on the caller's clock; far in the past if never. What
    // arrived meanwhile waited unread and is stamped when it was read: a round trip or a run of
    // arrivals across that time measures the stop, not the network.
    virtual double ranAgainAt() const { return kNeverStopped; }
    static constexpr double kNeverStopped = -1e300;
    // In all, of the times this process did not run that the transport noticed: the seconds the
    // caller's clock (a steady one) counted, and those it did not, as the machine slept. The
    // room's clock ran on through both. Each time may be noticed short by kAwayShortBy at most.
    virtual double awaySeconds() const { return 0.0; }
    virtual double asleepSeconds() const { return 0.0; }
    // Since update(): this process ran again after a time away, and the transport has not yet
    // read what waited for it meanwhile (the room's close, say): the room's silence cannot be
    // judged yet, nor a rate over that time. The caller goes on meanwhile; it never waits.
    virtual bool catchingUp() const { return false; }
    // As of the latest drain(): when the connection's thread had last read all that had come, on
    // the caller's clock. What came before then was handed out by that drain or an earlier one,
    // and a time away that ended before then has been noticed. Far ahead for a transport that
    // reads at once.
    virtual double readAllAt() const { return kReadsAtOnce; }
    static constexpr double kReadsAtOnce = 1e300;
    // As of the latest drain(): when the connection last read anything at all from the room (a
    // message or a part of one, a ping, a pong), on the caller's clock, so that a room whose
    // messages stopped while its connection still spoke is told from a silent one. kNeverHeard
    // for a transport that carries the room's messages alone.
    virtual double connectionHeardAt() const { return kNeverHeard; }
    static constexpr double kNeverHeard = -1e300;
    // The caller starts (true) or ends (false) known long work on the thread that sends: building
    // a map, drawing a world's first frame. Its silence meanwhile is no sign that it has stopped.
    // Calls pair up; `work` names what starts, in words ("building the map").
    virtual void busy(bool working, const std::string& work = std::string()) {
        (void)working;
        (void)work;
    }
};

// A WebSocket to a hosted room ("ws://", "wss://"); connects on a thread of its own and
// returns at once in state 0. Every problem shows later as state 2 with a text. Destroying it
// while open closes the WebSocket with 1000, waiting half a second at most for the room's answer
// and the connection's end.
// While open, its thread pings the room whenever nothing has gone out for a second, so a game
// held up (building a map, a slow machine) is still heard; once the caller has sent nothing
// for `silentGameSeconds` the game is taken to have stopped and the WebSocket closes with 1001.
// Time it said it was busy (busy()) does not count, for `longWorkSeconds` of each stretch at
// most: the count starts again when that work ends, or when the stretch has lasted that long,
// and a close then says what the game was busy with and for how long.
// It sets no deadline on the room's silence: the caller judges that from the messages it gets.
// Time the process did not run (stopped, asleep) is no silence of the game's, and what arrived
// meanwhile is read before the connection acts on its clocks.
constexpr double kSilentGameSeconds = 120.0;
// The longest stretch of known long work seen is a world's first frame on a twentieth of one
// core without a shader cache, 496 s: over twice that is no slow machine's, but a hang inside
// the work (a driver, a blocked swap), which must not keep the player's place for as long as
// the process lives.
constexpr double kLongWorkSeconds = 1200.0;
// Given the player's identity, the upgrade request carries the value derived from it for the
// host and port the address names (net/identity.h); without one it carries none.
std::unique_ptr<Transport> connectWebSocket(const std::string& url, double silentGameSeconds = kSilentGameSeconds,
                                            const std::optional<Identity>& identity = std::nullopt,
                                            double longWorkSeconds = kLongWorkSeconds);

// What a transport keeps of the room's messages until the game takes them, in count and in
// bytes, wherever they wait (the WebSocket's queue, the network conditioner's). Known long work
// takes nothing for as long as it lasts, so both hold what a room sends, at the most it may,
// until the connection gives up on that work: kGameWaitSeconds. A full room sends 30 snapshots a
// second (450 bytes on average; 2.1 kB the largest seen in four hours of eleven bots) and a few
// other messages, 15 kB/s. At the most it may, to a game that sends nothing: a roster each tick
// (60 a second, every place taken and every name 15 characters: 290 bytes), every other player
// chatting as often as he may (11 of them, a line of 96 characters each 20 ticks: 33 lines of 99
// bytes a second), and 30 snapshots of 1.2 kB, more than a full room's can keep up (eleven
// others, sixteen pads, 24 guns on the floor and every player firing as fast as his gun and its
// reloads allow: 1.17 kB).
constexpr size_t kRoomMostMessagesPerSecond = 60 + 33 + 30;                 // 123
constexpr size_t kRoomMostBytesPerSecond = 60 * 290 + 33 * 99 + 30 * 1200;  // 56,667
// The longest a connection waits for the game: known long work, then its silence.
constexpr double kGameWaitSeconds = kLongWorkSeconds + kSilentGameSeconds;
// The bounds hold what a room sends at its most over that wait and 2 s more, for a message the
// network conditioner holds back (1.7 s at the most, conditioner.h) waits for no fault of the
// game's; in whole thousands of messages and whole MiB.
constexpr size_t kInboxSeconds = static_cast<size_t>(kGameWaitSeconds) + 2;
constexpr size_t kMaxInboxMessages = (kRoomMostMessagesPerSecond * kInboxSeconds + 999) / 1000 * 1000;
constexpr size_t kMaxInboxBytes = (((kRoomMostBytesPerSecond * kInboxSeconds - 1) >> 20) + 1) << 20;
static_assert(static_cast<double>(kInboxSeconds) == kGameWaitSeconds + 2.0 &&
                  kMaxInboxMessages >= kRoomMostMessagesPerSecond * kInboxSeconds &&
                  kMaxInboxMessages - kRoomMostMessagesPerSecond * kInboxSeconds < 1000 &&
                  kMaxInboxBytes >= kRoomMostBytesPerSecond * kInboxSeconds &&
                  kMaxInboxBytes - kRoomMostBytesPerSecond * kInboxSeconds < (size_t{1} << 20),
              "the inbox holds what a room sends at its most while the game may take nothing, and little more");

// Past either bound the connection is given up (state 2) rather than grow without bound. Met
// `since` seconds after the game last took its messages, sooner than the connection waits for
// the game (`waitSeconds`, kGameWaitSeconds at most), the bounds were met sooner than a room
// could meet them: by a room that sent more than a room may, whatever the game was doing. The
// words say so, and the room is told kFloodReason with a close of 1008. Met later, the game has
// not been taking the room's messages: inboxFullError(), and kInboxFullReason with a close of
// 1000. `byCount` says which bound was met (else the bytes).
struct InboxFull {
    std::string error;   // the game's words
    uint16_t code;       // the close the room is left with
    std::string reason;  // and its reason
};
InboxFull inboxFull(bool byCount, double since, double waitSeconds);
constexpr const char* kInboxFullReason = "the game is not taking the room's messages";
constexpr const char* kFloodReason = "the room sent more than a room may";
std::string inboxFullError();

// The practice room in this process, open at once with the local player joined: `bots`
// (0..11) of `skill` (0..1); `weapon` non-zero is the gun the player always respawns with;
// `map` non-zero is the first map's id. The room ticks inside update(), 60 a second.
std::unique_ptr<Transport> connectLocal(int bots, float skill, uint8_t weapon, int map);

}  // namespace net
