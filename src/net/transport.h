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

// What a transport keeps of the room's messages until the game drains them, in count and in
// bytes. Past either the game is not keeping up: the transport gives the connection up
// (state 2) with inboxFullError() rather than grow without bound, leaving the room with
// kInboxFullReason. Known long work drains nothing for as long as it lasts, so both hold what
// a room sends until the connection gives up on that work (kLongWorkSeconds and then
// kSilentGameSeconds, below). A full room sends 30 snapshots a second (450 bytes on average,
// 1.1 kB the largest seen) and a few other messages, 15 kB/s; at the most it may, a roster each
// tick and every player chatting as often as he may, 123 messages and 53 kB a second. The count
// holds the most for that whole time, the bytes 50 kB a second of it.
constexpr size_t kMaxInboxMessages = 262144;
constexpr size_t kMaxInboxBytes = size_t{64} << 20;
constexpr const char* kInboxFullReason = "the game is not taking the room's messages";
std::string inboxFullError();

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
    // holds), so that a give-up reads differently from a quit.
    virtual void leave(const std::string& reason) { (void)reason; }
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
static_assert(static_cast<double>(kMaxInboxMessages) >= (kLongWorkSeconds + kSilentGameSeconds) * 123.0 &&
                  static_cast<double>(kMaxInboxBytes) >= (kLongWorkSeconds + kSilentGameSeconds) * 50000.0,
              "what a room sends during known long work fits the inbox");
// Given the player's identity, the upgrade request carries the value derived from it for the
// host and port the address names (net/identity.h); without one it carries none.
std::unique_ptr<Transport> connectWebSocket(const std::string& url, double silentGameSeconds = kSilentGameSeconds,
                                            const std::optional<Identity>& identity = std::nullopt,
                                            double longWorkSeconds = kLongWorkSeconds);

// The practice room in this process, open at once with the local player joined: `bots`
// (0..11) of `skill` (0..1); `weapon` non-zero is the gun the player always respawns with;
// `map` non-zero is the first map's id. The room ticks inside update(), 60 a second.
std::unique_ptr<Transport> connectLocal(int bots, float skill, uint8_t weapon, int map);

}  // namespace net
