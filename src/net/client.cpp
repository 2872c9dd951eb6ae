// The client's connection: the per-frame driver, the room's small messages and the
// senders. Snapshots, prediction and the view queries live in their own files.
#include "net/client.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace net {

namespace {

const char* const kVersionText = "the server is on a different version of the game (redeploy it, or update this copy)";

constexpr size_t kMaxNameBytes = 15;
constexpr double kPingSeconds = 1.0;
constexpr size_t kMaxChatBytes = 96;

// A bound in seconds as the room's log shows it: "30 s", "2.5 s".
std::string secondsText(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", seconds);
    return buf;
}

}  // namespace

uint32_t clockMs(double seconds) {
    const double ms = seconds * 1000.0;
    // Beyond +-2^62 (or NaN) the 64-bit conversion would be undefined.
    if (!(ms > -4.6e18 && ms < 4.6e18)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(ms)));
}

std::string printable(const uint8_t* bytes, size_t count) {
    std::string s;
    s.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] >= 0x20 && bytes[i] <= 0x7E) s.push_back(static_cast<char>(bytes[i]));
    }
    return s;
}

std::string nameInRoom(const std::string& given) {
    const std::string sent = given.substr(0, kMaxNameBytes);
    const std::string kept = printable(reinterpret_cast<const uint8_t*>(sent.data()), sent.size());
    return kept.empty() ? std::string("Stranger") : kept;
}

std::string nameNotice(const std::string& given) {
    const std::string used = nameInRoom(given);
    if (used == given) return std::string();
    // Shown as given, but for control characters, which would act on the terminal.
    std::string shown;
    for (const char c : given) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    const std::string head = "name: you play as \"" + used + "\"";
    if (given.empty()) return head + ": no name was given\n";
    bool other = false;  // a byte the room does not keep
    for (const char c : given.substr(0, kMaxNameBytes))
        other = other || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E;
    const bool cut = given.size() > kMaxNameBytes;
    std::string why = other ? "the room keeps printable ASCII only (no accents, other scripts or control characters)"
                            : "the room keeps the first 15 bytes of a name";
    if (other && cut) why += ", of the first 15 bytes of a name";
    if (used == "Stranger") why += "; with none left it says \"Stranger\"";
    return head + ", not \"" + shown + "\": " + why + "\n";
}

Client::Client(std::unique_ptr<Transport> t, const std::string& playerName)
    : transport(std::move(t)), name(playerName.substr(0, kMaxNameBytes)), map{} {
    transport->busy(true, "building the map");
    sim::buildMap(map, 0);
    transport->busy(false);
}

Client::~Client() = default;

void Client::frame(double clock, float dt, uint16_t buttons, float yaw, float pitch) {
    frameGap = clock - now;
    now = clock;
    chat.clear();
    steps.clear();
    ownShots.clear();
    shots.clear();
    verdicts.clear();
    hitsOnMe.clear();
    kills.clear();
    gunHits.clear();
    throws.clear();
    respawned.clear();

    transport->update(clock);
    // Back from a time the process did not run, what waited may not be read yet: until it is,
    // the room's silence is not judged. The frame goes on meanwhile.
    const bool caughtUp = !transport->catchingUp();
    const bool readAll = handleInbox(clock) && caughtUp;
    // Only a frame that read all the transport holds may tell the room is quiet.
    if (readAll) roomQuiet = state == 1 && clock - lastSnapshotHeard() > kQuietRoomSeconds;

    if (transport->state() == 1) {
        if (!helloSent) greet(clock);
        // The wait for the Welcome starts once the connection is open; a Hello sent while it
        // was still connecting went out then.
        if (helloAt < 0.0) helloAt = clock;
    }

    if (transport->state() == 2) {
        if (state != 2) state = 3;
    } else if (state == 0 && helloAt >= 0.0 && readAll && !answerWaiting() && clock - helloAt > welcomeSeconds) {
        // Pings, a malformed Welcome or a message that never ends keep a connection open, not a
        // join. Only a frame that read all the transport holds may tell.
        errorText = "the room did not welcome us";
        state = 3;
        // The room's log tells a give-up from a quit by the close's reason.
        transport->leave("the room did not welcome us within " + secondsText(welcomeSeconds));
    } else if (state == 1 && readAll && clock - lastSnapshotHeard() > kSilentRoomSeconds) {
        // Pings or stray bytes keep a connection open, not a match going. Only a frame that read
        // all the transport holds may tell: after a long frame, the snapshots of its end may
        // still wait there behind the messages an earlier frame left. What is known is said, on
        // the screen and in the close: whose network failed (ours, the room's) is not. What the
        // room sent with its latest snapshot (a Pong just behind it) is no sign of a room that
        // still speaks: only a message after a quiet time without snapshots is. The connection's
        // own frames after one (its answers to our pings) are no message of the game's, but they
        // came. The words fit the room's log line whole (60 characters).
        const double snapshotHeard = lastSnapshotHeard();
        const bool heardSome = lastMessageHeard() - snapshotHeard > kQuietRoomSeconds;
        const bool heardConnection = transport->connectionHeardAt() - snapshotHeard > kQuietRoomSeconds;
        errorText = std::string(heardSome         ? "no snapshot has come from the room for "
                                : heardConnection ? "no game message has come from the room for "
                                                  : "nothing has come from the room for ") +
                    secondsText(kSilentRoomSeconds);
        state = 3;
        transport->leave(errorText);
    } else if (state == 1 && haveOwn) {
        // A frame time that is not a finite number (or runs backwards) would poison the clocks for good.
        const bool usable = dt >= 0.0f && dt <= 3.4e38f;
        joinedFrame(clock, usable ? dt : 0.0f, buttons, yaw, pitch);
    }
    updateStats(clock, caughtUp);
}

void Client::greet(double clock) {
    if (helloSent || transport->state() == 2) return;
    Bytes hello;
    hello.reserve(7 + name.size());
    hello.push_back(sim::Msg::Hello);
    hello.push_back(static_cast<uint8_t>(sim::kProtocolVersion & 0xFF));
    hello.push_back(static_cast<uint8_t>(sim::kProtocolVersion >> 8));
    hello.push_back(static_cast<uint8_t>(name.size()));
    hello.insert(hello.end(), name.begin(), name.end());
    hello.push_back(color);
    hello.push_back(hat);
    hello.push_back(dress);
    transport->send(hello, clock);
    helloSent = true;
    helloSentClock = clock;
}

bool Client::answerWaiting() const {
    for (const Received& m : inbox)
        if (!m.bytes.empty() && (m.bytes[0] == sim::Msg::Welcome || m.bytes[0] == sim::Msg::Reject)) return true;
    return false;
}

double Client::lastSnapshotHeard() const {
    double heard = lastSnapTime > joinedAt ? lastSnapTime : joinedAt;
    for (const Received& m : inbox)
        if (!m.bytes.empty() && m.bytes[0] == sim::Msg::Snapshot && m.at > heard) heard = m.at;
    return heard;
}

double Client::lastMessageHeard() const {
    double heard = lastMessageAt > joinedAt ? lastMessageAt : joinedAt;
    if (!inbox.empty() && inbox.back().at > heard) heard = inbox.back().at;
    return heard;
}

bool Client::handleInbox(double clock) {
    // The transport is read only once the messages taken before are handled: it bounds what
    // may wait, and a client that cannot keep up ends there.
    const bool reads = inbox.empty();
    if (reads) {
        std::vector<Received> messages;
        transport->drain(messages);
        for (Received& m : messages) inbox.push_back(std::move(m));
        drainedAt = clock;
    }
    // Asked after the drain: the transport notes a stop before it reads what waited through it,
    // so whatever the drain brought of that is covered.
    ranAgain = transport->ranAgainAt();
    const double slept = transport->asleepSeconds();
    if (slept > asleepSeen) {
        const double more = slept - asleepSeen;
        asleepSeen = slept;
        uploadLead += more;
        for (int32_t i = 0; i < arrivalCount; ++i) arrivalLead[i] += more;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    bool mapBuilt = false;
    while (!inbox.empty()) {
        const Received& received = inbox.front();
        const Bytes& m = received.bytes;
        // A second map switch in one frame waits: each builds a whole map.
        const bool switchesMap = m.size() > 68 && m[0] == sim::Msg::Snapshot && m[68] != mapId;
        if (switchesMap && mapBuilt) break;
        const int32_t before = mapId;
        const auto bytes = static_cast<float>(m.size() + 6);
        snapWaited = false;
        handle(received, clock);
        // A snapshot that waited unread through a stop came at no rate of the network's.
        if (!snapWaited) bytesIn += bytes;
        if (mapId != before) mapBuilt = true;
        inbox.pop_front();
        const float ms = std::chrono::duration<float, std::milli>(Clock::now() - start).count();
        if (ms >= messageBudgetMs) break;
    }
    return reads;
}

void Client::joinedFrame(double clock, float dt, uint16_t buttons, float yaw, float pitch) {
    serverTick += static_cast<double>(dt * 60.0f);

    float delay;
    if (interpDelayMs >= 0.0f) {
        delay = interpDelayMs * 60.0f / 1000.0f;
    } else {
        delay = 2.5f * jitter + 4.0f;
        delay = delay < 4.0f ? 4.0f : (delay > 18.0f ? 18.0f : delay);
    }

    double t = serverTick - static_cast<double>(delay);
    if (snaps.empty()) {
        if (t < 0.0) t = 0.0;
    } else {
        const double newest = snaps.back().tick;
        const double oldest = snaps.front().tick;
        if (t > newest) t = newest;
        if (oldest > t) {
            t = oldest;
        } else if (t < 0.0) {
            t = 0.0;
        }
    }
    // t lies within [0, 2^32) here: a tick count or zero.
    const long long fixed = std::llround(t * 256.0);
    renderTick = static_cast<float>(static_cast<double>(fixed) / 256.0);
    stats.interpMs = delay * 1000.0f / 60.0f;

    releaseTimed(static_cast<uint32_t>(fixed + 256));

    accumulator += dt;
    if (accumulator > 0.25f) accumulator = 0.25f;
    while (accumulator >= kTickSeconds) {
        tick(static_cast<uint16_t>(buttons | pressLatch), yaw, pitch);
        pressLatch = 0;
        accumulator -= kTickSeconds;
    }
    alpha = accumulator / kTickSeconds;

    // While the room is quiet, or has stopped getting what we send, the inputs wait here, however
    // long that lasts: what waits on the way stays within the room's burst, and inputs seconds
    // old would be no use to it. The newest message's worth is kept (a frame makes fewer: only
    // a hold gathers more).
    if (pending.size() > kMaxInputsPerMessage)
        pending.erase(pending.begin(), pending.end() - static_cast<std::ptrdiff_t>(kMaxInputsPerMessage));
    judgeUpload();
    if (!roomQuiet && !uploadStalled) sendInputs();

    const float decay = std::exp(-14.0f * dt);
    correction.x *= decay;
    correction.y *= decay;
    correction.z *= decay;

    if (clock - lastPing > kPingSeconds) {
        lastPing = clock;
        // Stamped as it goes out, not with the frame's start: the messages, the map build and
        // the prediction ticks this frame has already done are no part of the round trip.
        const double sentAt = transport->sendTime(clock);
        if (askedSince < 0.0) askedSince = sentAt;
        const uint32_t ms = clockMs(sentAt);
        transport->send({sim::Msg::Ping, static_cast<uint8_t>(ms), static_cast<uint8_t>(ms >> 8),
                         static_cast<uint8_t>(ms >> 16), static_cast<uint8_t>(ms >> 24)},
                        sentAt);
    }
}

void Client::judgeUpload() {
    while (unackedCount > 0 && unacked[unackedFirst].seq <= ackedSeq) {
        unackedFirst = (unackedFirst + 1) % kMaxUnackedMessages;
        --unackedCount;
    }
    if (unackedCount == 0 || !uploadLeadKnown) {
        uploadStalled = false;
        return;
    }
    // The newest snapshot was made at its tick without the input: the room's clock, not ours,
    // so the time the snapshot took to come back is no part of it.
    const double due = unacked[unackedFirst].at + uploadLead;
    uploadStalled = static_cast<double>(lastSnapTick) / 60.0 - due > kStalledUploadSeconds;
}

void Client::releaseTimed(uint32_t limit) {
    while (!timed.empty() && timed.front().tick * 256u <= limit) {
        const Timed& e = timed.front();
        switch (e.kind) {
            case 0: shots.push_back(e.shot); break;
            case 1: kills.push_back(e.kill); break;
            case 3: gunHits.push_back(e.gunHit); break;
            default: respawned.push_back(e.slot); break;
        }
        timed.pop_front();
    }
}

void Client::updateStats(double clock, bool caughtUp) {
    // The second is one of running time: a time the process did not run is no part of it, as the
    // snapshots that waited through it are none of its count. A stop is a gap between two frames,
    // which times it exactly; the transport's figure, which may fall a little short, tells it was
    // one. A gap the transport noticed nothing in (a slow frame, a stop too short to notice) is
    // running time, and what waited through it counts once read.
    if (frameGap >= kGapJudgedSeconds) {
        if (gapsCount == 0) judgeBy = clock + kJudgeWithinSeconds;
        gapsUnjudged += frameGap;
        ++gapsCount;
        // The connection's thread could not look during a stop: a look this close to the frame
        // came after it.
        judgeFrom = clock - std::min(frameGap / 2.0, kGapJudgedSeconds);
    }
    const double away = transport->awaySeconds();
    if (gapsCount > 0 && (transport->readAllAt() >= judgeFrom || clock >= judgeBy)) {
        const double noticed = away - awayJudged;
        if (noticed > 0.0)
            notRun += std::clamp(gapsUnjudged, noticed, noticed + kAwayShortBy * static_cast<double>(gapsCount));
        gapsUnjudged = 0.0;
        gapsCount = 0;
    }
    // A time away with no gap between frames was the connection's thread's alone; one that ended
    // after this frame began (the process stopped within it) shows in the next frame's gap.
    if (gapsCount == 0 && transport->ranAgainAt() < clock) awayJudged = away;
    // What came counts in the second it came, not in the frame that handled it: messages are
    // handled in the order they came, so the second ends where those not yet handled begin (a
    // frame behind with them, or one that drained nothing, leaves that short of now). What goes
    // out counts on the frames' own clock.
    const double handledTo = inbox.empty() ? drainedAt : std::min(drainedAt, inbox.front().at);
    const double ran = handledTo - lastStats - notRun;
    if (ran >= 1.0 && caughtUp && gapsCount == 0) {
        const auto d = static_cast<float>(ran);
        const double sending = clock - lastStatsClock - notRun;
        notRun = 0.0;
        stats.snapsPerSec = static_cast<int32_t>(std::lroundf(static_cast<float>(snapCount) / d));
        stats.bytesInPerSec = bytesIn / d;
        if (sending > 0.0) stats.bytesOutPerSec = bytesOut / static_cast<float>(sending);
        snapCount = 0;
        bytesIn = 0.0f;
        bytesOut = 0.0f;
        lastStats = handledTo;
        lastStatsClock = clock;
    }
    while (!correctionLog.empty() && clock - correctionLog.front().time > 2.0) correctionLog.pop_front();
    float worst = 0.0f;
    for (const CorrectionSample& c : correctionLog) {
        if (c.cm > worst) worst = c.cm;
    }
    stats.worstCorrectionCm = worst;
    stats.unacked = seq >= ackedSeq && seq - ackedSeq <= 65536u ? static_cast<int32_t>(seq - ackedSeq) : 0;
    stats.jitterMs = jitter * 1000.0f / 60.0f;
    stats.sinceSnapMs = lastSnapTime > 0.0 ? static_cast<float>((clock - lastSnapTime) * 1000.0) : 0.0f;
    // Pings go out from frames: a long frame asks nothing, and that is no silence of the room.
    // The wait counts from the latest Pong, or from a Ping's usual second before the first
    // Ping since, whichever is later.
    // Nor is a time the process did not run: the wait counts from when it ran again.
    const double waitingSince = std::max(std::max(lastPong, askedSince - kPingSeconds), ranAgain);
    stats.sincePongMs = lastPong > 0.0 ? static_cast<float>((clock - waitingSince) * 1000.0) : 0.0f;
}

void Client::handle(const Received& message, double clock) {
    const Bytes& m = message.bytes;
    if (message.at > lastMessageAt) lastMessageAt = message.at;
    if (m.empty()) return;
    switch (m[0]) {
        case sim::Msg::Welcome:
            handleWelcome(m);
            if (state == 1 && welcomeArrived < 0.0) welcomeArrived = message.at;
            break;
        case sim::Msg::Snapshot: {
            sim::Reader r{m.data(), static_cast<int32_t>(m.size())};
            r.pos = 1;
            const bool hadOwn = haveOwn;
            onSnapshot(r, clock, message.at);
            if (!hadOwn && haveOwn && arrivalCount == 0 && helloSentClock >= 0.0 && welcomeArrived >= 0.0) {
                // The room had the Hello by its first snapshot of us: how soon it can have what we
                // send, at the latest, until a Pong tells. The Welcome's round trip is added: a
                // Hello sent before the simulated network ran went without its lag.
                const double welcomeTrip = welcomeArrived - helloSentClock;
                uploadLead = static_cast<double>(lastSnapTick) / 60.0 - helloSentClock + welcomeTrip;
                uploadLeadKnown = true;
            }
            break;
        }
        case sim::Msg::Roster: handleRoster(m); break;
        case sim::Msg::Pong: handlePong(m, message.at); break;
        case sim::Msg::Reject: handleReject(m); break;
        case sim::Msg::ChatLine: handleChat(m); break;
        default: break;
    }
}

void Client::handleWelcome(const Bytes& m) {
    if (m.size() < 4 || (m[1] | (m[2] << 8)) != sim::kProtocolVersion) {
        errorText = kVersionText;
        state = 2;
        transport->leave("the room is on a different version of the game");
        return;
    }
    // Our slot indexes twelve-entry tables everywhere: a larger one is malformed. Only a
    // connecting client joins, so a refusal is never turned back into success.
    if (m[3] >= kSlots || state != 0) return;
    state = 1;
    myId = m[3];
    joinedAt = now;
}

// The round trip ends when the Pong arrived, not when a frame got round to reading it.
void Client::handlePong(const Bytes& m, double arrived) {
    if (m.size() < 5) return;
    const uint32_t echoed = m[1] | (m[2] << 8) | (m[3] << 16) | (static_cast<uint32_t>(m[4]) << 24);
    // An echo from the future or far in the past is nonsense: keep the figure in range.
    const int32_t ms = static_cast<int32_t>(clockMs(arrived) - echoed);
    const float sample = ms < 0 ? 0.0f : (static_cast<float>(ms) > kMaxRttMs ? kMaxRttMs : static_cast<float>(ms));
    // A Ping that went before the process last ran again may have had its Pong wait unread
    // through the stop (a closed lid): that round trip measured the stop.
    const bool acrossStop = arrived - static_cast<double>(ms) / 1000.0 < ranAgain;
    if (!acrossStop) stats.rttMs = stats.rttMs == 0.0f ? sample : 0.7f * stats.rttMs + 0.3f * sample;
    // Nor does it tell how the room's clock stands to ours: a sleep may lie between the two.
    if (!acrossStop && m.size() >= 9 && ms >= 0 && static_cast<float>(ms) <= kMaxRttMs) {
        const uint32_t tick = m[5] | (m[6] << 8) | (m[7] << 16) | (static_cast<uint32_t>(m[8]) << 24);
        arrivalLead[arrivalNext] = static_cast<double>(tick) / 60.0 - (arrived - ms / 1000.0);
        arrivalNext = (arrivalNext + 1) % kArrivalSamples;
        if (arrivalCount < kArrivalSamples) ++arrivalCount;
        uploadLead = arrivalLead[0];
        for (int32_t i = 1; i < arrivalCount; ++i) uploadLead = std::min(uploadLead, arrivalLead[i]);
        uploadLeadKnown = true;
    }
    lastPong = arrived;
    askedSince = -1.0;
}

void Client::handleReject(const Bytes& m) {
    const int reason = m.size() > 1 ? m[1] : -1;
    if (reason == 1) {
        errorText = "the room is full";
    } else if (reason == 2) {
        errorText = kVersionText;
    } else {
        errorText = "the server turned us away";
    }
    state = 2;
    transport->leave(std::string());  // the room said why itself
}

void Client::handleChat(const Bytes& m) {
    if (m.size() < 3) return;
    const size_t k = m[2];
    if (m.size() < 3 + k || m[1] >= kSlots) return;
    chat.push_back({m[1], printable(m.data() + 3, k)});
}

void Client::handleRoster(const Bytes& m) {
    for (RosterEntry& e : roster) e.present = false;
    if (m.size() < 2) return;
    const size_t n = m[1];
    size_t at = 2;
    for (size_t i = 0; i < n; ++i) {
        if (at + 9 > m.size()) return;
        const uint8_t* e = m.data() + at;
        const size_t k = e[8];
        if (at + 9 + k > m.size()) return;
        at += 9 + k;
        if (e[0] >= kSlots) continue;
        RosterEntry& r = roster[e[0]];
        r.present = true;
        r.color = e[1];
        r.hat = e[2];
        r.bot = e[3] != 0;
        r.kills = static_cast<uint16_t>(e[4] | (e[5] << 8));
        r.deaths = static_cast<uint16_t>(e[6] | (e[7] << 8));
        r.name = printable(e + 9, k);
    }
}

void Client::sendInputs() {
    if (pending.empty()) return;
    const size_t n = pending.size() < kMaxInputsPerMessage ? pending.size() : kMaxInputsPerMessage;
    sim::Writer w{nullptr, 0};
    Bytes msg(2 + 18 * n);
    w.out = msg.data();
    w.cap = static_cast<int32_t>(msg.size());
    w.u8(sim::Msg::Inputs);
    w.u8(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const sim::Input& in = pending[i];
        w.u32(in.seq);
        w.f32(in.yaw);
        w.f32(in.pitch);
        w.u16(in.buttons);
        w.u32(in.view);
    }
    // Timed when it leaves, on the Pings' clock: the prediction ticks and messages this frame has
    // worked through already are no part of its way to the room.
    const double sentAt = transport->sendTime(now);
    transport->send(msg, sentAt);
    bytesOut += static_cast<float>(msg.size() + 10);
    sentSeq = pending[n - 1].seq;
    pending.clear();
    if (unackedCount == kMaxUnackedMessages) {
        // The two oldest become one with the older time: the oldest input's age is what counts.
        const double oldest = unacked[unackedFirst].at;
        unackedFirst = (unackedFirst + 1) % kMaxUnackedMessages;
        unacked[unackedFirst].at = oldest;
        --unackedCount;
    }
    unacked[(unackedFirst + unackedCount) % kMaxUnackedMessages] = {sentSeq, sentAt};
    ++unackedCount;
}

void Client::sendChat(const std::string& text) {
    if (transport->state() != 1 || !helloSent || text.empty()) return;
    const size_t n = text.size() < kMaxChatBytes ? text.size() : kMaxChatBytes;
    Bytes msg(2 + n);
    msg[0] = sim::Msg::ChatSay;
    msg[1] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) msg[2 + i] = static_cast<uint8_t>(text[i]);
    transport->send(msg, now);
}

void Client::sendLook(uint8_t newColor, uint8_t newHat) {
    color = newColor;
    hat = newHat;
    dress = 0;
    if (helloSent) transport->send({sim::Msg::Look, newColor, newHat}, now);
}

void Client::sendMap(uint8_t id) {
    if (transport->state() == 1) transport->send({sim::Msg::SetMap, id}, now);
}

std::string Client::error() const { return errorText.empty() ? transport->error() : errorText; }

}  // namespace net
