// The client side of one match: greets the room, predicts the own player in fixed ticks,
// sends inputs, buffers snapshots to show the others a little in the past, pairs the
// room's verdicts with the own predicted pellets, and hands out per-frame event lists.
// Driven by one frame() per displayed frame on one thread; read through its members.
// The object is large (a map and a 256-entry history): keep it on the heap.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/client_records.h"
#include "net/transport.h"
#include "sim/guns.h"
#include "sim/map.h"
#include "sim/player.h"
#include "sim/records.h"
#include "sim/wire.h"

namespace net {

// Bounds on what the network can make the client hold, far above what a sound room sends.
constexpr size_t kMaxTimed = 8192;
constexpr size_t kMaxReplayEvents = 16384;
constexpr size_t kMaxLiveSnaps = 48;
constexpr uint32_t kReplayTicks = 480;
constexpr size_t kMaxShotLog = 64;
constexpr size_t kMaxRecords = 12;
constexpr int kMaxInputsPerMessage = 32;
constexpr float kTickSeconds = 0.016666668f;
// A joined client that hears no snapshot for this long gives the room up.
constexpr double kSilentRoomSeconds = 30.0;
// A joined client that hears no snapshot for this long holds its inputs back (a network
// drop-out): what it sent would wait on the way and reach the room all at once, seconds late.
// It keeps the newest message's worth and sends them once the room is heard again.
constexpr double kQuietRoomSeconds = 1.0;
// An input still unacknowledged this long after it should have reached the room, by the room's
// own ticks, says the way there has stalled while the room's messages still come (a congested
// uplink, a proxy that stopped reading): the client holds its inputs back as for a quiet room.
// Counted from the earliest arrival the room's Pongs show, so a long round trip is no stall.
constexpr double kStalledUploadSeconds = 1.0;
// Pongs whose earliest arrival counts: a few seconds, so a changed route is soon followed.
constexpr int kArrivalSamples = 4;
// Inputs messages remembered until acknowledged: more than a second and the longest round
// trip at 60 a second (a fuller record merges its two oldest).
constexpr uint32_t kMaxUnackedMessages = 512;
// A connection the room has not welcomed this long after the Hello is given up.
constexpr double kWelcomeSeconds = 10.0;
// Bounds on the statistics, whatever the room sends.
constexpr float kMaxRttMs = 30000.0f;
constexpr float kMaxJitterSampleTicks = 60.0f;
// A longer gap between snapshots is a stall, not jitter: it is longer than the longest
// interpolation delay (18 ticks), so no delay would bridge it, and the time since the last
// snapshot shows it while it lasts. (After a long frame the practice room, which runs inside
// the frames, gives up the ticks it missed and goes on with no gap in its ticks.)
constexpr double kSnapStallSeconds = 0.3;
// A gap between frames this long holds the statistics' second open until the transport has read
// what came through it: a stop's snapshots, or several of those of a slow frame. Judged anyway
// this long after it, should the transport never read again (a closed connection).
constexpr double kGapJudgedSeconds = 0.1;
constexpr double kJudgeWithinSeconds = 2.0;

class Client {
public:
    struct HistoryEntry {
        sim::Input input;
        sim::PlayerState after;
    };
    struct CorrectionSample {
        double time;
        float cm;
    };
    struct Stats {
        float rttMs;
        float worstCorrectionCm;
        int32_t corrections;
        int32_t acks;
        float interpMs;
        float jitterMs;
        int32_t unacked;
        int32_t snapsPerSec;
        float bytesInPerSec;
        float bytesOutPerSec;
        float sinceSnapMs;
        float sincePongMs;
    };
    // One received snapshot.
    struct Snap {
        uint32_t tick;
        uint8_t present[kSlots];
        sim::RemoteState players[kSlots];
        std::vector<sim::Item> items;
    };
    // An event kept for killcam replays. Its first fields match Timed.
    struct ReplayEvent {
        uint32_t tick;
        int32_t kind;  // 0 shot, 1 kill
        sim::ShotEvent shot;
        sim::KillEvent kill;
    };
    // Another player's event held back until the render tick reaches it.
    struct Timed {
        uint32_t tick;
        int32_t kind;  // 0 shot, 1 kill, 2 respawn, 3 thrown-gun hit
        sim::ShotEvent shot;
        sim::KillEvent kill;
        int32_t slot;
        sim::GunHitEvent gunHit;
    };

    Client(std::unique_ptr<Transport> transport, const std::string& name);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void frame(double now, float dt, uint16_t buttons, float yaw, float pitch);
    // Sends the Hello now, with the look set so far, unless it went already or the transport
    // failed. A WebSocket still connecting sends it the moment it opens: the room's wait for a
    // Hello then runs out on the network alone, never on this program's loading or frames.
    // Without this call the first frame that sees the transport open sends it.
    void greet(double now);
    // One room message; `now` is the frame's clock, the message's own time when it arrived.
    void handle(const Received& message, double now);
    void sendInputs();
    void sendChat(const std::string& text);
    void sendLook(uint8_t color, uint8_t hat);
    void sendMap(uint8_t id);
    std::string error() const;

    // One prediction tick (client_predict.cpp).
    void tick(uint16_t buttons, float yaw, float pitch);
    // One Snapshot, read after its type byte, that arrived at `arrived` (client_snapshot.cpp).
    void onSnapshot(sim::Reader& reader, double now, double arrived);

    // The room as shown (client_view.cpp).
    bool remoteAt(const std::deque<Snap>& buffer, float x, int id, sim::RemoteState* out) const;
    bool remote(int id, sim::RemoteState* out) const;
    std::vector<sim::Item> itemsAt(const std::deque<Snap>& buffer, float x) const;
    std::vector<sim::Item> items() const;
    float padWait(int i) const;
    sim::Hitbox seenHitbox(int id) const;

    // --- Per-frame lists: emptied at the start of every frame ---
    std::vector<ChatMessage> chat;
    std::vector<OwnStep> steps;
    std::vector<OwnShot> ownShots;
    std::vector<sim::ShotEvent> shots;
    std::vector<sim::ShotEvent> verdicts;
    std::vector<sim::ShotEvent> hitsOnMe;
    std::vector<sim::KillEvent> kills;
    std::vector<sim::GunHitEvent> gunHits;
    std::vector<sim::Item> throws;
    std::vector<int32_t> respawned;

    // --- Connection and identity ---
    float interpDelayMs = -1.0f;  // negative: adaptive
    std::unique_ptr<Transport> transport;
    std::string name;
    int32_t state = 0;  // 0 connecting, 1 joined, 2 refused, 3 lost
    std::string errorText;
    bool helloSent = false;
    double helloAt = -1.0;  // when a frame first saw the connection open after the Hello; below 0 not yet
    double welcomeSeconds = kWelcomeSeconds;
    uint8_t color = 255;
    uint8_t hat = 0;
    uint8_t dress = 0;
    int32_t myId = -1;

    // --- World and own prediction ---
    sim::Map map;
    sim::PlayerState own{};
    sim::PlayerState ownPrev{};
    HistoryEntry history[256]{};
    uint32_t seq = 0;
    uint32_t ackedSeq = 0;
    bool haveOwn = false;
    sim::V3 correction{0.0f, 0.0f, 0.0f};
    float accumulator = 0.0f;
    float alpha = 0.0f;
    uint16_t pressLatch = 0;
    uint32_t padsReady = 0;
    uint32_t padsReadyPredicted = 0;
    uint8_t padWaits[16]{};
    std::vector<sim::Input> pending;
    int32_t respawnTimer = 0;
    int32_t mapId = 0;
    int32_t winner = 255;
    int32_t countdown = 0;
    bool mapChanged = false;

    // --- Snapshots, clocks and queues ---
    std::deque<Snap> snaps;
    std::deque<Snap> replaySnaps;
    std::deque<ReplayEvent> replayEvents;
    float replayClock = -1.0f;
    uint32_t deathTick = 0;
    double serverTick = 0.0;
    double lastSnapTime = 0.0;  // when the latest snapshot arrived
    double lastMessageAt = 0.0;  // when the latest room message of any kind arrived
    uint32_t lastSnapTick = 0;
    bool clockStarted = false;
    float jitter = 0.0f;
    float renderTick = 0.0f;
    std::deque<Timed> timed;
    std::deque<OwnShot> shotLog;
    std::deque<ShotRecord> records;
    RosterEntry roster[kSlots];

    // --- Received messages not handled yet, each with its arrival time: a frame handles them
    // within its time budget and builds at most one map; the rest wait for the next frame ---
    std::deque<Received> inbox;
    float messageBudgetMs = 8.0f;
    double joinedAt = 0.0;
    uint32_t sentSeq = 0;  // newest input sent to the room
    bool roomQuiet = false;  // no snapshot for kQuietRoomSeconds: inputs are held back
    bool uploadStalled = false;  // an input is kStalledUploadSeconds overdue: inputs are held back
    // How soon the room can have what we send: its tick clock (in seconds) less ours when a
    // message went, at the least over the latest Pongs (or, until one came, from the Hello's way
    // there; see handle()). Unknown (false) before the first own snapshot.
    bool uploadLeadKnown = false;
    double uploadLead = 0.0;
    // For each of the latest Pongs, the room's tick clock less ours when the Ping went. A ring
    // of arrivalCount.
    double arrivalLead[kArrivalSamples]{};
    int32_t arrivalCount = 0;
    int32_t arrivalNext = 0;
    double helloSentClock = -1.0;  // below 0: no Hello yet
    double welcomeArrived = -1.0;  // below 0: no Welcome yet
    // Inputs messages sent and not yet acknowledged, oldest first: the newest seq of each and
    // when it went. A ring of unackedCount from unackedFirst.
    uint32_t unackedFirst = 0;
    uint32_t unackedCount = 0;

    // --- Statistics ---
    Stats stats{};
    double lastPing = -10.0;
    double lastStats = 0.0;       // the end of the statistics' latest second, as what came is counted
    double lastStatsClock = 0.0;  // the frame that ended it, as what goes out is
    double drainedAt = 0.0;       // the latest frame that drained the transport
    double lastPong = 0.0;     // when the latest Pong arrived
    double askedSince = -1.0;  // when the first Ping since the latest Pong went out; below 0 none
    // When the process last ran again after a stop, as the transport said at this frame's drain:
    // Pongs and snapshots that waited unread through the stop are no measure of the network.
    double ranAgain = Transport::kNeverStopped;
    // The machine's sleep as the transport has told it so far: the room's clock ran on through
    // it and ours did not, so how soon the room can have what we send moved on by as much.
    double asleepSeen = 0.0;
    // The rates count running time. A gap between frames is a stop when the transport noticed a
    // time away in it; it is judged once the connection's thread has read all that came up to
    // its end (noticing comes first), and till then the second does not end, so that neither its
    // time nor what waited through it falls into the wrong second. The gaps still unjudged (their
    // sum and count), the caller's clock that read must reach and the bound on waiting for it.
    double gapsUnjudged = 0.0;
    int32_t gapsCount = 0;
    double judgeFrom = 0.0;
    double judgeBy = 0.0;
    double frameGap = 0.0;    // between this frame and the last
    double awayJudged = 0.0;  // the transport's time away as of the latest judgement
    double notRun = 0.0;      // the stops' time in the statistics' current second
    bool snapWaited = false;  // the snapshot just handled waited unread through a stop
    int32_t snapCount = 0;
    float bytesIn = 0.0f;
    float bytesOut = 0.0f;
    std::deque<CorrectionSample> correctionLog;
    double now = 0.0;

    // --- Kept last: seldom touched, and large ---
    struct SentInputs {
        uint32_t seq;
        double at;
    };
    SentInputs unacked[kMaxUnackedMessages]{};

private:
    void joinedFrame(double now, float dt, uint16_t buttons, float yaw, float pitch);
    // Handles what arrived within the frame's budget; false when messages left from an earlier
    // frame kept it from reading the transport at all.
    bool handleInbox(double now);
    // When the room's latest snapshot reached us (handled, or still waiting its turn), or when
    // we joined if later.
    double lastSnapshotHeard() const;
    // When the room's latest message of any kind reached us, or when we joined if later.
    double lastMessageHeard() const;
    // A Welcome or a Reject has arrived and waits its turn in the inbox.
    bool answerWaiting() const;
    void releaseTimed(uint32_t limit);
    // Forgets the acknowledged inputs messages and tells whether the oldest one left is overdue.
    void judgeUpload();
    // `caughtUp`: the transport has read what waited through a stop, so the second may end.
    void updateStats(double now, bool caughtUp);
    void handleWelcome(const Bytes& m);
    void handlePong(const Bytes& m, double arrived);
    void handleReject(const Bytes& m);
    void handleChat(const Bytes& m);
    void handleRoster(const Bytes& m);
    void pairVerdict(const sim::ShotEvent& shot, double now);
    // `measured`: the comparison counts in the statistics (acks, corrections, the worst).
    void reconcile(const sim::PlayerState& room, uint32_t ack, double now, bool measured);
    void replayFrom(const sim::PlayerState& room, uint32_t ack);
    void predictShot(const sim::PlayerState& s, const sim::Input& in, uint32_t events);
};

// The low 32 bits of a clock in whole milliseconds (truncated), through a 64-bit integer;
// 0 for a clock that is not a finite number within that range.
uint32_t clockMs(double seconds);

// Keeps only printable ASCII (0x20..0x7E) of bytes that came from the network.
std::string printable(const uint8_t* bytes, size_t count);

// The name a room shows for a player whose game was given `given`: the game sends its first
// 15 bytes, the room keeps their printable ASCII and calls a player with none "Stranger".
std::string nameInRoom(const std::string& given);
// One line for the player when that name differs from the one given, saying why; empty when
// they are the same.
std::string nameNotice(const std::string& given);

}  // namespace net
