// The WebSocket session of the client to a hosted room (RFC 6455): the handshake's use, frames,
// the close, the keep-alive and the connection's own thread, which does all network I/O
// (connect, handshake, reading, and writing what send() queues) over the byte stream below it
// (byte_stream.h), so a TLS session is never used from two threads at once.
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "net/byte_stream.h"
#include "net/identity.h"
#include "net/tls_probe.h"
#include "net/transport.h"
#include "net/websocket_frames.h"
#include "net/websocket_handshake.h"
#include "net/websocket_url.h"

namespace net {
namespace {

using Clock = ByteStream::Clock;

// The game's own messages leave from its main thread, which a map build or a slow machine can
// hold for seconds: after this long without a byte out, the connection pings the room itself.
constexpr int kKeepAliveMs = 1000;
// A frame this long after the last (a stop is noticed from kAwaySlackMs beyond a kPulseMs wait),
// while the connection's thread has not read all that came for as long, comes after a time the
// process did not run: the thread reads at least every kPulseMs while it runs, whatever the game
// sends. Until the thread has read what waited (at once when it notices the time away), kCatchUpMs
// at most, the caller is told it is catching up. That time is no silence of the game's or of the
// room's.
constexpr int kOverdueMs = kAwaySlackMs + kPulseMs;
constexpr int kCatchUpMs = 2000;
static_assert(kPulseMs == static_cast<int>(kAwayShortBy * 1000.0 + 0.5), "a time away is noticed short by a pulse at most");
constexpr size_t kMaxPendingSend = 4u << 20; // queued output while the network stalls
constexpr int kRefusalBodyMs = 2000;        // a refusal's body follows its header at once
constexpr int kTlsProbeMs = 2000;           // a TLS server answers a ClientHello at once
// How long a normal end waits for the room to answer its close and end the connection: a live
// room does both at once, and a dead one must not hold the program's exit.
constexpr int kGoodbyeMs = 500;
// Of that, how long the room is given to end the TCP connection itself, as RFC 6455 asks of a
// client; then this end ends its side and drops what still comes until the room's end too, for
// the rest of it. A room that keeps sending is never reset while it may still end in order.
constexpr int kRoomEndsMs = 250;
constexpr size_t kReadChunk = 65536;

// The server went away while the WebSocket was open, whether it closed or reset the connection.
const char* const kLostText = "the connection was lost: the server hung up without closing the WebSocket";

// The bound on a silent game, kept where the clock's arithmetic holds (NaN included).
double silenceBound(double seconds) { return !(seconds >= 0.001) ? 0.001 : (seconds > 1e6 ? 1e6 : seconds); }

// A bound in seconds as the texts show it: "60 s", "2.5 s".
std::string secondsText(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", seconds);
    return buf;
}

class WebSocketTransport final : public Transport {
public:
    WebSocketTransport(std::string address, double silentGameSeconds, const std::optional<Identity>& playerIdentity,
                       double longWorkSeconds)
        : url(std::move(address)),
          identity(playerIdentity),
          gameSilenceLimit(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(silenceBound(silentGameSeconds)))),
          gameSilenceText(secondsText(silenceBound(silentGameSeconds))),
          longWorkLimit(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(silenceBound(longWorkSeconds)))) {
        if (const int e = stream.startError()) {
            fail(failedText("starting the connection", e, errnoText(e)));
            stateValue.exchange(2);
            return;
        }
        try {
            thread = std::thread([this] {
                run();
                endConnection();
                // Over, however it ended, and only once the connection has ended: whoever lets go
                // of the transport then cuts nothing short.
                stateValue.exchange(2);
                std::lock_guard<std::mutex> lock(endLock);
                ended = true;
                endCv.notify_all();
            });
        } catch (const std::system_error& e) {
            fail(failedText("starting the connection", e.code().value(), e.what()));
            stateValue.exchange(2);
        }
    }

    // An open connection is ended as the protocol asks (a close frame with 1000, answered by the
    // room), so the room can tell a player who left from one whose connection was lost.
    ~WebSocketTransport() override {
        if (stateValue.load() == 1 && thread.joinable()) sayGoodbye();
        stream.stop();
        if (thread.joinable()) thread.join();
    }

    // The close frame leaves from the connection's thread after what was sent last; the room's
    // answer, or its silence, ends the connection there.
    void leave(const std::string& reason, uint16_t code) override {
        {
            std::lock_guard<std::mutex> lock(sendLock);
            if (!leaving.load()) {
                leaveReason = closeReasonFit(reason);
                leaveCode = code;
            }
        }
        leaving.store(true);
        stream.wake();
    }

    // A message sent while connecting waits for the connection and leaves the moment it opens,
    // whatever the caller is busy with then.
    void send(const Bytes& message, double) override {
        gameSentAt.store(Clock::now().time_since_epoch().count());
        // Checked under the lock the close frame is queued under, so no message follows it.
        std::lock_guard<std::mutex> lock(sendLock);
        if (stateValue.load() == 2 || leaving.load() || sendFailed.load()) return;
        if (outgoing.size() + message.size() > kMaxPendingSend) {
            recordSendFailure();
            return;
        }
        appendFrame(outgoing, 2, message.data(), message.size());
        gameQueued = true;
        stream.wake();
    }

    void drain(std::vector<Received>& out) override {
        // Loaded first: the thread hands over all it read before it marks its look.
        drainedLook = lookedAt.load();
        drainedHeard = heardStamp.load();
        std::lock_guard<std::mutex> lock(inboxLock);
        for (Arrived& m : inbox) out.push_back({std::move(m.bytes), callerTime(m.at)});
        inbox.clear();
        inboxCount = 0;
        inboxBytes = 0;
        drainedAt = Clock::now();
    }

    // Ties the steady clock that the I/O thread stamps arrivals with to the caller's clock, on
    // which drain() hands them out.
    // After the whole process was away (stopped), what waited for the connection is read before
    // the game judges the room's silence by its own clock: a frame long after the last, while the
    // connection's thread (which reads every pulse while it runs) has not read for as long either,
    // starts a catch-up that lasts until the thread has read all that had come. A slow frame alone
    // starts none. The frame never waits for it: the player is back.
    void update(double now) override {
        const auto reading = Clock::now();
        const auto overdue = std::chrono::milliseconds(kOverdueMs);
        const bool open = stateValue.load() == 1 && !leaving.load();
        // The thread's latest look with all that had come read: one long enough before this
        // reading may be one from before the stop, though the thread has run again since.
        const Clock::time_point readAll{Clock::duration(lookedAt.load())};
        if (reading - updatedAt > overdue && open && readAll + overdue < reading) catchUpFrom = reading;
        catching = open && catchUpFrom != Clock::time_point{} &&
                   reading - catchUpFrom < std::chrono::milliseconds(kCatchUpMs) && readAll < catchUpFrom;
        callerNow = now;
        updatedAt = reading;
    }
    bool catchingUp() const override { return catching; }
    double awaySeconds() const override { return std::chrono::duration<double>(stream.awayCounted()).count(); }
    double asleepSeconds() const override { return std::chrono::duration<double>(stream.asleep()).count(); }

    // On the caller's clock as arrivals are: one noted since the caller's latest reading counts as
    // at that reading, so what was read after it never reads as earlier.
    double ranAgainAt() const override {
        const Clock::rep at = stream.ranAgainAt();
        if (at == ByteStream::kNeverAway) return kNeverStopped;
        const double ran = callerNow - std::chrono::duration<double>(updatedAt - Clock::time_point{Clock::duration(at)}).count();
        return ran > callerNow ? callerNow : ran;
    }

    double readAllAt() const override {
        return callerNow - std::chrono::duration<double>(updatedAt - Clock::time_point{Clock::duration(drainedLook)}).count();
    }

    double connectionHeardAt() const override {
        if (drainedHeard == 0) return kNeverHeard;
        const Clock::time_point heard{Clock::duration(drainedHeard)};
        const double at = callerNow - std::chrono::duration<double>(updatedAt - heard).count();
        return at > callerNow ? callerNow : at;
    }

    double sendTime(double updateClock) const override {
        const double since = std::chrono::duration<double>(Clock::now() - updatedAt).count();
        return std::max(updateClock, callerNow + since);
    }

    // Known long work of the game's: its silence counts again from when the work ends.
    void busy(bool working, const std::string& work) override {
        if (working) {
            // Marked before the work is, so the connection's thread never sees the work without
            // its start (calls come from the one thread that sends).
            if (busyWork.load() == 0) {
                {
                    std::lock_guard<std::mutex> lock(busyLock);
                    busyWhat = work;
                }
                busyFrom.store(Clock::now().time_since_epoch().count());
            }
            busyWork.fetch_add(1);
            return;
        }
        if (busyWork.load() <= 0) return;
        // Before the work is taken as done, so the connection's thread never sees it done
        // without this send-like mark.
        gameSentAt.store(Clock::now().time_since_epoch().count());
        busyWork.fetch_sub(1);
    }

    int state() const override { return stateValue.load(); }

    std::string error() const override {
        std::lock_guard<std::mutex> lock(inboxLock);
        return errorText;
    }

private:
    void run();
    bool handshake(const WebSocketUrl& u, Bytes& leftover, int& status, IoError& err, bool& sent);
    // The refusal's body (`body` is what came with its header), as much as refusalBodyLength says.
    std::string readRefusal(const std::string& head, std::string body);
    void receiveLoop(Bytes pending);
    bool handleFrame(uint8_t opcode, bool fin, const uint8_t* payload, size_t n);
    bool flushOutgoing(IoError& err, int waitMs = ByteStream::kTimeoutMs);
    // Asks the I/O thread to close the WebSocket and waits, a moment at most, until it has.
    void sayGoodbye();
    // A close of this end's went out, or its answer to the room's: the goodbye's clocks start.
    void startGoodbye(Clock::time_point now);
    // The time left until `t`, for a write within the goodbye.
    static int msUntil(Clock::time_point t);
    // Ends the connection on the wire, in order, within the goodbye (I/O thread, at its end).
    void endConnection();
    // The server broke the protocol: fails with `text`, and tells the server `code` in a close
    // frame before the connection ends.
    void failProtocol(uint16_t code, const std::string& text) { failWithClose(code, text, std::string()); }
    // Fails with `text`, telling the room `code` and `reason` in a close frame first, unless this
    // end's close is on its way already.
    void failWithClose(uint16_t code, const std::string& text, const std::string& reason);
    // The inbox's bounds were reached (`byCount`: its count; else its bytes), `since` after the
    // game last took its messages.
    void failInboxFull(bool byCount, Clock::duration since);

    // "was busy building the map for 421 s": the stretch of known long work under way,
    // `lasted` so far.
    std::string busyText(Clock::duration lasted) {
        std::string work;
        {
            std::lock_guard<std::mutex> lock(busyLock);
            work = busyWhat;
        }
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.0f s", std::chrono::duration<double>(lasted).count());
        return "was busy " + (work.empty() ? std::string() : work + " ") + "for " + figure;
    }

    // An arrival on the caller's clock: as long before the caller's latest reading as it came
    // before that update. One that came in since counts as arriving at that reading, and none
    // reads earlier than the one before it.
    double callerTime(Clock::time_point arrived) {
        double at = callerNow - std::chrono::duration<double>(updatedAt - arrived).count();
        if (at > callerNow) at = callerNow;
        if (at < lastArrival) at = lastArrival;
        lastArrival = at;
        return at;
    }

    // The first error is kept; the state says so (2) once the connection has ended.
    void fail(const std::string& text) { noteError(text); }
    // Under sendLock. The connection's thread ends the connection.
    void recordSendFailure() {
        fail(failedText("sending", ENOBUFS, "the connection is not taking data"));
        sendFailed.store(true);
        stream.wake();
    }
    // A step on the way to an open WebSocket that failed.
    void failIo(const std::string& what, const IoError& err) {
        if (err.woken) return;
        if (err.hungUp) {
            fail(what + " failed: " + (err.why.empty() ? std::string("the server hung up") : err.why));
            return;
        }
        fail(failedText(what, err.code, err.text, err.why));
    }
    // Reading or writing on the open WebSocket failed: a hang-up reads the same either way.
    void failOpen(const std::string& what, const IoError& err) {
        if (err.woken) return;
        fail(err.hungUp ? std::string(kLostText) : failedText(what, err.code, err.text, err.why));
    }
    // Says the reason now (so it is the first), while the close handshake still runs.
    void noteError(const std::string& text) {
        std::lock_guard<std::mutex> lock(inboxLock);
        if (errorText.empty() && !stream.stopping()) errorText = text;
    }

    const std::string url;
    const std::optional<Identity> identity;  // the player's, never sent as it is
    // The connection speaks for the game only while the game speaks too: after this long
    // without a message from it (hung, or no longer playing) the connection closes itself.
    const Clock::duration gameSilenceLimit;
    const std::string gameSilenceText;
    // One stretch of known long work is no silence for this long; past it, a hang inside it.
    const Clock::duration longWorkLimit;
    std::atomic<Clock::rep> gameSentAt{Clock::now().time_since_epoch().count()};  // the game's latest send()
    std::atomic<int> busyWork{0};  // known long work of the game's under way (busy())
    std::atomic<Clock::rep> busyFrom{0};  // when the latest stretch of it began
    std::mutex busyLock;   // guards busyWhat
    std::string busyWhat;  // the latest stretch's work in words, as busy() named it
    // The connection to the room's host, which only the I/O thread reads, writes and waits on.
    ByteStream stream;
    std::thread thread;
    std::atomic<bool> leaving{false};  // a normal end: the I/O thread sends the close frame
    std::atomic<bool> sendFailed{false};  // a send found the queue full: the I/O thread ends the connection
    // The destructor's bound on the goodbye, on the steady clock (0: none), so the thread ends
    // the connection by the time the destructor stops waiting for it.
    std::atomic<Clock::rep> goodbyeLimit{0};
    std::mutex endLock;                // guards ended
    std::condition_variable endCv;
    bool ended = false;  // the I/O thread has returned
    std::mutex sendLock;    // guards outgoing, gameQueued, leaveReason and leaveCode
    Bytes outgoing;         // framed messages waiting for the I/O thread
    bool gameQueued = false;  // outgoing holds a message of the game's, not only the connection's own
    std::string leaveReason;  // said in the close frame of a leave
    uint16_t leaveCode = 1000;
    // This end's close frame is queued: whatever the room sends now is the end. Leaving alone is
    // not enough, as the room's close or fault may be read before the close is queued (I/O
    // thread only).
    bool closeQueued = false;
    // The goodbye (I/O thread only): until roomEndsBy the room may end the connection itself;
    // by goodbyeBy it has ended, one way or another.
    bool goodbyeStarted = false;
    Clock::time_point roomEndsBy{};
    Clock::time_point goodbyeBy{};
    // A message as the I/O thread received it, stamped when its last bytes were read.
    struct Arrived {
        Bytes bytes;
        Clock::time_point at;
    };
    mutable std::mutex inboxLock;  // guards inbox, its counts and errorText
    std::vector<Arrived> inbox;
    // What the room sent since the game last took its messages, bounded whatever its kind: the
    // messages in inbox and the text messages, which the game has no use for and are dropped.
    size_t inboxCount = 0;
    size_t inboxBytes = 0;
    Clock::time_point drainedAt = Clock::now();  // when the game last took its messages
    std::string errorText;
    std::atomic<int> stateValue{0};
    // Why the server refused the upgrade, as its answer's body says, and its cause in words
    // (I/O thread only).
    std::string refusal;
    std::string refusalWhy;
    std::string statusFault;  // the words for an answer whose status line is not HTTP (I/O thread only)
    Clock::time_point heardAt = Clock::now();  // when the latest bytes were read (I/O thread only)
    // The same, once the WebSocket is open, for the caller: 0 until then.
    std::atomic<Clock::rep> heardStamp{0};
    Clock::time_point wroteAt = Clock::now();  // when the latest bytes were written (I/O thread only)
    // When the latest message of the game's own was written: the connection's pings and pongs
    // are no part of it (I/O thread only).
    Clock::time_point gameWroteAt = Clock::now();
    // When the I/O thread last had read all that had arrived.
    std::atomic<Clock::rep> lookedAt{Clock::now().time_since_epoch().count()};
    // The answer to the latest ping not yet answered, and when the latest answer went out (I/O
    // thread only).
    Bytes pongPayload;
    bool pongDue = false;
    Clock::time_point pongWroteAt{};

    // The caller's clock at its latest update and the steady clock then (caller's thread only).
    double callerNow = 0.0;
    Clock::time_point updatedAt = Clock::now();
    // The update that found the process back after a time away, and whether the thread has yet
    // to read what waited (caller's thread only).
    Clock::time_point catchUpFrom{};
    bool catching = false;
    Clock::rep drainedLook = 0;  // the thread's look as the latest drain found it (caller's thread only)
    Clock::rep drainedHeard = 0;  // heardStamp as the latest drain found it (caller's thread only)
    double lastArrival = -1e300;

    // Message being assembled (I/O thread only).
    Bytes message;
    bool inMessage = false;
    bool messageIsText = false;
    size_t messageSize = 0;
};

void WebSocketTransport::sayGoodbye() {
    const auto limit = Clock::now() + std::chrono::milliseconds(kGoodbyeMs);
    Clock::rep none = 0;
    goodbyeLimit.compare_exchange_strong(none, limit.time_since_epoch().count());
    leaving.store(true);
    stream.wake();
    std::unique_lock<std::mutex> lock(endLock);
    endCv.wait_until(lock, limit, [this] { return ended; });
}

void WebSocketTransport::startGoodbye(Clock::time_point now) {
    goodbyeBy = now + std::chrono::milliseconds(kGoodbyeMs);
    const Clock::rep limit = goodbyeLimit.load();
    if (limit != 0) goodbyeBy = std::min(goodbyeBy, Clock::time_point{Clock::duration(limit)});
    roomEndsBy = goodbyeBy - std::chrono::milliseconds(kGoodbyeMs - kRoomEndsMs);
    goodbyeStarted = true;
}

int WebSocketTransport::msUntil(Clock::time_point t) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void WebSocketTransport::endConnection() {
    // An end without a close of either side's (a failure, a hang-up) waits for nothing of the
    // room's: this end ends its side at once.
    if (!goodbyeStarted) {
        startGoodbye(Clock::now());
        roomEndsBy = Clock::now();
    }
    stream.close(roomEndsBy, goodbyeBy);
}

void WebSocketTransport::failInboxFull(bool byCount, Clock::duration since) {
    // This connection waits for the game through its known long work, then its silence.
    const InboxFull full = inboxFull(byCount, std::chrono::duration<double>(since).count(),
                                     std::chrono::duration<double>(longWorkLimit + gameSilenceLimit).count());
    failWithClose(full.code, full.error, full.reason);
}

void WebSocketTransport::failWithClose(uint16_t code, const std::string& text, const std::string& reason) {
    noteError(text);
    // A game that is leaving still says why: only a close already queued answers for this one.
    const bool closeOut = closeQueued;
    {
        std::lock_guard<std::mutex> lock(sendLock);
        // Set under this lock, so send() queues nothing after the close.
        leaving.store(true);
        const Bytes payload = closePayload(code, reason);
        if (!closeOut) appendFrame(outgoing, 8, payload.data(), payload.size());
    }
    closeQueued = true;
    // No answer is awaited: nothing the server sends after its fault is read, and this end ends
    // its side of the connection at once, then waits for the room's end within the goodbye.
    IoError ignored;
    if (!closeOut) {
        startGoodbye(Clock::now());
        flushOutgoing(ignored, msUntil(goodbyeBy));
        roomEndsBy = Clock::now();
    }
    fail(text);
}

bool WebSocketTransport::flushOutgoing(IoError& err, int waitMs) {
    Bytes batch;
    // A room's pings are answered one a pulse at most, each answer the latest ping's, as RFC 6455
    // allows: a flood of pings costs this end one answer's room, not one for each. It leaves
    // first, so that it never follows this end's close.
    if (pongDue && (closeQueued || Clock::now() - pongWroteAt >= std::chrono::milliseconds(kPulseMs))) {
        appendFrame(batch, 10, pongPayload.data(), pongPayload.size());
        pongDue = false;
        pongWroteAt = Clock::now();
    }
    bool game = false;
    {
        std::lock_guard<std::mutex> lock(sendLock);
        if (batch.empty()) {
            batch.swap(outgoing);
        } else {
            batch.insert(batch.end(), outgoing.begin(), outgoing.end());
            outgoing.clear();
        }
        game = gameQueued;
        gameQueued = false;
    }
    if (batch.empty()) return true;
    // Stamped as the write starts: a stop just after it must not make the message look new.
    const auto writing = Clock::now();
    // A send() that found the queue full ends a write the network holds up.
    if (!stream.writeAll(batch.data(), batch.size(), err, waitMs, &sendFailed)) return false;
    wroteAt = Clock::now();
    if (game) gameWroteAt = writing;
    return true;
}

bool WebSocketTransport::handshake(const WebSocketUrl& u, Bytes& leftover, int& status, IoError& err, bool& sent) {
    refusal.clear();
    refusalWhy.clear();
    statusFault.clear();
    UpgradeRequest asked;
    asked.url = u;
    asked.key = newUpgradeKey();
    if (identity) asked.identity = identityForHost(*identity, u.host, u.port);
    const std::string request = upgradeRequestText(asked);
    sent = false;
    if (!stream.writeAll(reinterpret_cast<const uint8_t*>(request.data()), request.size(), err)) return false;
    sent = true;
    wroteAt = Clock::now();

    // What came of the answer: interim answers (100 Continue, 103 Early Hints) are read past, the
    // whole of it within the one header limit and deadline.
    std::string got;
    auto deadline = Clock::now() + std::chrono::milliseconds(ByteStream::kTimeoutMs);
    uint8_t buf[4096];
    size_t from = 0;  // where the answer being read begins
    size_t end = std::string::npos;
    size_t body = std::string::npos;  // where what follows the answer's header begins
    for (;;) {
        end = headerEnd(got, from, body);
        // What came past the end of the header is no part of it.
        if ((end == std::string::npos ? got.size() : body) > kMaxResponseHeader) {
            err = {EMSGSIZE, "the answer's header is too long", false};
            return false;
        }
        if (end != std::string::npos) {
            if (!interimAnswer(readStatusLine(got.substr(from, end - from)))) break;
            from = body;
            continue;
        }
        short want = POLLIN;
        const ssize_t r = stream.readSome(buf, sizeof buf, want, err);
        if (r < 0) {
            // Our own close ends the wait by shutting the socket, which reads as a hang-up.
            if (!err.hungUp || stream.stopFlag().load()) return false;
            // A TLS server hangs up on a plain request after a TLS alert or without a byte; in the
            // second case only a TLS hello of our own tells it from a plain server that hung up.
            const bool mayBeTls = !u.secure && (looksLikeTls(got) ||
                                                (got.empty() && answersInTls(stream.peerAddress(), stream.peerAddressLength(),
                                                                             u.host, kTlsProbeMs, stream.stopFlag())));
            err.why = hungUpAnswerWords(got, mayBeTls);
            return false;
        }
        if (r > 0) {
            got.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(r));
            continue;
        }
        if (!stream.waitReady(want, deadline, err)) return false;
    }
    leftover.assign(got.begin() + static_cast<std::ptrdiff_t>(body), got.end());
    const std::string head = got.substr(from, end - from);

    // A status line that is not HTTP has no status to tell: it is quoted instead.
    statusFault = statusLineFault(head);
    if (!statusFault.empty()) {
        status = 0;
        return true;
    }
    status = readStatusLine(head).code;
    if (status != 101) {
        const std::string body = readRefusal(head, std::string(leftover.begin(), leftover.end()));
        if (plainRefusal(head)) refusal = refusalLine(body);
        refusalWhy = refusalCause(status, body);
        return true;
    }

    const std::string fault = upgradeAnswerFault(head, asked.key);
    if (!fault.empty()) {
        err = {EPROTO, fault, false};
        status = -1;
    }
    return true;
}

// The refusal's body is read only for a moment: a refusal is reported either way.
std::string WebSocketTransport::readRefusal(const std::string& head, std::string body) {
    const size_t want = refusalBodyLength(head);
    auto deadline = Clock::now() + std::chrono::milliseconds(kRefusalBodyMs);
    uint8_t buf[1024];
    while (body.size() < want) {
        short events = POLLIN;
        IoError ignored;
        const ssize_t r = stream.readSome(buf, sizeof buf, events, ignored);
        if (r < 0) break;  // the end of the answer without a length, or a reset
        if (r > 0) {
            body.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(r));
            continue;
        }
        if (!stream.waitReady(events, deadline, ignored)) break;
    }
    if (body.size() > want) body.resize(want);
    return body;
}

void WebSocketTransport::run() {
    // Writes on a socket the server reset must not kill the process.
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);

    WebSocketUrl u;
    std::string why;
    if (!parseWebSocketUrl(url, u, why)) {
        fail(failedText("reading the address", EINVAL, why));
        return;
    }
    // Each step names itself, so a failure says how far the connection got.
    const std::string unable = "unable to connect to " + u.host + ": ";
    IoError err;
    addrinfo* list = nullptr;
    if (!stream.resolve(u.host, u.port, list, err)) {
        failIo(unable + "looking up the name", err);
        return;
    }
    if (!stream.connect(list, err)) {
        failIo(unable + "connecting", err);
        return;
    }
    if (u.secure && !stream.startTls(u.host, err)) {
        failIo(unable + "the TLS handshake", err);
        return;
    }
    Bytes leftover;
    int status = 0;
    bool sent = false;
    if (!handshake(u, leftover, status, err, sent)) {
        failIo(unable + (sent ? "the handshake" : "sending the request"), err);
        return;
    }
    if (status == -1) {
        failIo("opening the WebSocket", err);
        return;
    }
    if (status != 101) {
        fail(statusFault.empty() ? refusalText(status, refusal, refusalWhy) : statusFault);
        return;
    }
    if (stream.stopping()) return;
    stateValue.exchange(1);
    receiveLoop(std::move(leftover));
}

void WebSocketTransport::receiveLoop(Bytes pending) {
    Bytes buf(kReadChunk);
    heardAt = Clock::now();  // what came with the handshake's answer
    // When this end last acted on its clocks and sent what waited: while bytes keep coming, no
    // more than a pulse of running time ago, so that a room that keeps the socket full never
    // holds back the game's messages, the answers to its pings or this end's close. What was
    // read by then is handled first.
    Clock::time_point actedAt = heardAt;
    bool actNow = false;
    // The game's latest message as this thread last saw it, and when the game's silence counts
    // from: that, moved on by any time the thread did not run.
    Clock::rep gameSeen = gameSentAt.load();
    Clock::time_point gameQuietSince{Clock::duration(gameSeen)};
    // The stretch of known long work as this thread last saw it, and when it began.
    Clock::rep busySeen = 0;
    Clock::time_point busySince{};
    // Time the thread did not run moves this end's own deadlines on: it counts running time. Not
    // the goodbye's: the room's time runs on, and the program waits for it half a second at most.
    const auto credit = [&](Clock::duration away) {
        gameQuietSince += away;
        busySince += away;
        actedAt += away;
    };
    // The room's silence has no deadline here: the game gives the room up after its own limit
    // ("nothing has come from the room for 30 s"), counted from the messages this connection hands it.
    for (;;) {
        // A failed send() ends the connection as well.
        if (stream.stopping() || sendFailed.load()) return;
        // Everything that has arrived is read and handled before this end acts on its own
        // clocks: after the process was stopped, the room's close may be waiting.
        size_t off = 0;
        for (;;) {
            const uint8_t* p = pending.data() + off;
            FrameHeader f;
            const FrameRead got = readFrameHeader(p, pending.size() - off, messageSize, f);
            if (got == FrameRead::Broken) {
                failProtocol(1002, failedText("receiving", EPROTO, "the server broke the WebSocket framing"));
                return;
            }
            if (got == FrameRead::TooLarge) {
                failProtocol(1009, failedText("receiving", EMSGSIZE, "the server sent a message larger than 1 MiB"));
                return;
            }
            if (got == FrameRead::Incomplete) break;
            if (!handleFrame(f.opcode, f.fin, p + f.size, static_cast<size_t>(f.length))) return;
            off += f.size + static_cast<size_t>(f.length);
        }
        if (off > 0) pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(off));

        IoError err;
        short want = POLLIN;
        // More may wait unread when this end acts on a pulse of reading.
        const bool readAll = !actNow;
        if (!actNow) {
            const ssize_t r = stream.readSome(buf.data(), buf.size(), want, err);
            if (r < 0) {
                if (!stream.stopping() && !closeQueued) failOpen("receiving", err);
                return;
            }
            if (r > 0) {
                pending.insert(pending.end(), buf.begin(), buf.begin() + r);
                heardAt = Clock::now();
                heardStamp.store(heardAt.time_since_epoch().count());
                // Stopped while it waited, or since: what is read now may have waited unread all
                // that time, and the game hears so before it reads it.
                stream.look(heardAt);
                credit(stream.takeAway());
                actNow = heardAt - actedAt >= std::chrono::milliseconds(kPulseMs);
                continue;
            }
        }
        actNow = false;

        const auto now = Clock::now();
        actedAt = now;
        // Time the thread did not run is no silence of the game's: it gives up only for one it saw.
        stream.look(now);
        credit(stream.takeAway());
        if (readAll) lookedAt.store(now.time_since_epoch().count());
        // Looked at before the game's latest send: work seen done has its end marked there.
        const bool gameBusy = busyWork.load() > 0;
        const Clock::rep spoke = gameSentAt.load();
        if (spoke != gameSeen) {
            gameSeen = spoke;
            gameQuietSince = Clock::time_point{Clock::duration(spoke)};
        }
        // A map build or a world's first frame is no hang: the game's silence does not run, but
        // for so long only: past that it runs from the bound on. Each stretch has a bound of its
        // own, so a slow machine going through one after another is never cut off.
        bool workTooLong = false;
        if (gameBusy) {
            const Clock::rep from = busyFrom.load();
            if (from != busySeen) {
                busySeen = from;
                busySince = Clock::time_point{Clock::duration(from)};
            }
            gameQuietSince = std::max(gameQuietSince, std::min(now, busySince + longWorkLimit));
            workTooLong = now - busySince >= longWorkLimit;
        }
        if (leaving.load() && !closeQueued) {
            // After whatever the caller sent last; the room's answer then ends the connection.
            std::lock_guard<std::mutex> lock(sendLock);
            const Bytes payload = closePayload(leaveCode, leaveReason);
            appendFrame(outgoing, 8, payload.data(), payload.size());
            closeQueued = true;
            startGoodbye(now);
        }
        if (!closeQueued && now - gameQuietSince >= gameSilenceLimit) {
            // The game has stopped: hung, or no longer playing. Leave as a player who goes away,
            // so the room frees the place now rather than keep it for a game that may never return.
            // Past the bound of its work the game is not silent but stuck in it: the words say in what
            // (for the room as well, short enough for its log to show them whole).
            const std::string what = workTooLong ? busyText(now - busySince) : "sent nothing for " + gameSilenceText;
            const std::string reason = "the game " + what;
            noteError("the connection was closed after this game " + what);
            const Bytes payload = closePayload(1001, closeReasonFit(reason));
            leaving.store(true);
            std::lock_guard<std::mutex> lock(sendLock);
            appendFrame(outgoing, 8, payload.data(), payload.size());
            closeQueued = true;
            startGoodbye(now);
        } else if (!closeQueued && now - wroteAt >= std::chrono::milliseconds(kKeepAliveMs)) {
            // The room counts a ping as hearing from the game, and answers it.
            std::lock_guard<std::mutex> lock(sendLock);
            if (outgoing.empty()) appendFrame(outgoing, 9, nullptr, 0);
        }
        // Stopped since the look above: what waited is read before anything goes out.
        stream.look(Clock::now());
        const Clock::duration late = stream.takeAway();
        if (late > Clock::duration::zero()) {
            credit(late);
            continue;
        }
        // Once this end's close is out, only as long as the room has to end the connection.
        if (!flushOutgoing(err, closeQueued ? msUntil(roomEndsBy) : ByteStream::kTimeoutMs)) {
            if (!closeQueued) failOpen("sending", err);
            return;
        }
        // This end's close is out: nothing the room sends now changes what this end does, and the
        // rest of the goodbye (the room's answer and its end of the connection) drops it unread,
        // its deadlines looked at on every read however fast the room sends.
        if (closeQueued) return;
        {
            std::lock_guard<std::mutex> lock(sendLock);
            if (!outgoing.empty()) continue;
        }
        // More is waiting to be read: it is read now, with no wait.
        if (!readAll) continue;
        // Waking for the next ping or for the game's time to run out is no silence of the room.
        // Nor is a pulse: read at least that often, all that came is read as the game goes on, so a
        // frame long after the last (a slow machine's) is not taken for one after a stop.
        auto by = std::min({wroteAt + std::chrono::milliseconds(kKeepAliveMs), gameQuietSince + gameSilenceLimit,
                            now + std::chrono::milliseconds(kPulseMs)});
        // A ping's answer held back for the pulse leaves when that is up.
        if (pongDue) by = std::min(by, pongWroteAt + std::chrono::milliseconds(kPulseMs));
        const int w = stream.wait(want, by, true);
        if (w < 0) return;
    }
}

bool WebSocketTransport::handleFrame(uint8_t opcode, bool fin, const uint8_t* payload, size_t n) {
    switch (opcode) {
        case 0:
        case 1:
        case 2: {
            if ((opcode == 0) != inMessage) {
                failProtocol(1002, failedText("receiving", EPROTO, "the server broke the WebSocket framing"));
                return false;
            }
            if (opcode != 0) {
                inMessage = true;
                messageIsText = opcode == 1;
                messageSize = 0;
                message.clear();
            }
            messageSize += n;
            if (!messageIsText) message.insert(message.end(), payload, payload + n);
            if (fin) {
                if (!leaving.load()) {
                    bool full = false;
                    bool byCount = false;
                    Clock::duration since{};
                    {
                        // A text message counts as if it waited too: no kind of message a room
                        // sends is without bound.
                        std::lock_guard<std::mutex> lock(inboxLock);
                        byCount = inboxCount >= kMaxInboxMessages;
                        full = byCount || inboxBytes + messageSize > kMaxInboxBytes;
                        if (!full) {
                            ++inboxCount;
                            inboxBytes += messageSize;
                            if (!messageIsText) inbox.push_back({std::move(message), heardAt});
                        }
                        since = heardAt - drainedAt;
                    }
                    if (full) {
                        failInboxFull(byCount, since);
                        return false;
                    }
                }
                message = Bytes();
                inMessage = false;
                messageSize = 0;
            }
            return true;
        }
        case 9: {  // ping: answered with the same payload, unless our close is on its way
            if (closeQueued) return true;
            pongPayload.assign(payload, payload + n);
            pongDue = true;
            return true;
        }
        case 10:
            return true;
        default: {  // close
            // The answer to our own close, or the room's close crossing it: either way done. A
            // close read before ours was queued is answered, leaving or not.
            if (closeQueued) return false;
            if (n == 1) {
                failProtocol(1002, failedText("receiving", EPROTO, "the server broke the WebSocket framing"));
                return false;
            }
            const int status = closeCode(payload, n);
            const std::string reason = closeReason(payload, n);
            const std::string closed = "closed: " + std::to_string(status) + " " + reason;
            if (const uint16_t fault = closeFault(payload, n)) {
                failProtocol(fault, closeFaultText(payload, n));
                return false;
            }
            Bytes reply;
            appendFrame(reply, 8, payload, n >= 2 ? 2 : 0);
            // What this end knows: how long the game's own messages (not the connection's
            // pings) had stopped when the close reached it.
            const double sinceSent = std::chrono::duration<double>(Clock::now() - gameWroteAt).count();
            // The room, having had its answer, ends the connection (or this end does).
            startGoodbye(Clock::now());
            IoError ignored;
            stream.writeAll(reply.data(), reply.size(), ignored, msUntil(roomEndsBy));
            if (status == 1008 && reason == "nothing received for too long") {
                // The room's silence limit is its own; what this end knows is when it last sent.
                char since[32];
                std::snprintf(since, sizeof since, "%.1f s", sinceSent);
                fail("the room heard nothing from this game for too long and closed the connection; this game had "
                     "sent nothing of its own for " + std::string(since) + " when the close reached it (" + closed + ")");
            } else {
                fail(closed);
            }
            return false;
        }
    }
}

}  // namespace

std::unique_ptr<Transport> connectWebSocket(const std::string& url, double silentGameSeconds,
                                            const std::optional<Identity>& identity, double longWorkSeconds) {
    return std::make_unique<WebSocketTransport>(url, silentGameSeconds, identity, longWorkSeconds);
}

}  // namespace net
