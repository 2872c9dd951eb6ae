// The byte stream under the WebSocket client: one TCP connection to a room's host, plain or
// TLS. It looks the name up, connects, runs the TLS handshake, reads and writes without
// blocking, waits on the socket (or for a wake-up from another thread) until a deadline, and
// ends the connection on the wire. It keeps the count of time its thread did not run. The
// WebSocket session above it (websocket_transport.cpp) owns the protocol.
#pragma once
#include <netdb.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

namespace net {

// A thread that comes back this much later than the wait it asked for did not run in between:
// the process was stopped (a closed lid, a debugger) or the machine slept. A thread that is
// merely late, on a machine with every core busy, comes back within a few tenths of a second.
constexpr int kAwaySlackMs = 400;
// The longest single wait on the socket: a wait that ends early (the socket became ready) says
// nothing of a stop within it, so no more than this of it goes unjudged. A stop from
// kAwaySlackMs + kPulseMs up is always noticed.
constexpr int kPulseMs = 100;

// Why an I/O step stopped: a code and text for the error message, or the wake-up.
struct IoError {
    IoError() = default;
    IoError(int c, std::string t, bool w, std::string y = std::string())
        : code(c), text(std::move(t)), woken(w), why(std::move(y)) {}
    int code = 0;
    std::string text;
    bool woken = false;  // the stream was stopped
    std::string why;     // the reason in words, when the code's text is not plain enough
    // The server's end went away (it closed the connection or reset it). Which of the two the
    // socket reports depends only on timing (a reset when our bytes were still unread there),
    // so a hang-up is told in words alone, the same whichever way it came.
    bool hungUp = false;
};

// strerror's text for an errno value.
std::string errnoText(int code);

// Every call but wake(), stop() and stopping() is the connection's thread's alone: a TLS session
// is never used from two threads at once.
class ByteStream {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kTimeoutMs = 10000;  // looking up, connecting, the TLS handshake, each write

    ByteStream();  // makes the wake-up pipe: startError() says whether it failed
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // The errno of a failure to make the wake-up pipe; 0 when it was made.
    int startError() const { return pipeError; }

    // Any thread: ends a wait that asked to be woken (wait()'s `wakeOnSend`).
    void wake();
    // Any thread: every wait and step ends now and for good, as one that was woken; the socket is
    // shut down, so the server sees the connection end.
    void stop();
    bool stopping() const { return stopped.load(); }
    const std::atomic<bool>& stopFlag() const { return stopped; }

    // Looks `host` up on a thread of its own, which a stop walks away from: a slow resolver
    // holds nothing. The list is the caller's, for connect().
    bool resolve(const std::string& host, uint16_t port, addrinfo*& list, IoError& err);
    // Tries each address in turn; frees the list.
    bool connect(addrinfo* list, IoError& err);
    // The TLS handshake, checking the certificate for `host` (a name or an address).
    bool startTls(const std::string& host, IoError& err);
    bool secure() const { return ssl != nullptr; }
    // The address connected to, for a second connection to the same server.
    const sockaddr* peerAddress() const { return reinterpret_cast<const sockaddr*>(&peer); }
    socklen_t peerAddressLength() const { return peerLength; }

    // Without blocking, over TCP or TLS: >0 bytes, 0 would block (wantEvents set), -1 error.
    ssize_t readSome(uint8_t* buf, size_t n, short& wantEvents, IoError& err);
    ssize_t writeSome(const uint8_t* buf, size_t n, short& wantEvents, IoError& err);
    // All of it, or false with err set once `waitMs` has run out, or as woken once `giveUp` holds
    // (looked at on each wake()).
    bool writeAll(const uint8_t* buf, size_t n, IoError& err, int waitMs = kTimeoutMs,
                  const std::atomic<bool>* giveUp = nullptr);

    // Waits for the socket (events) or the wake-up pipe until the deadline, which runs on this
    // process's running time: a time away noticed meanwhile moves it on by as much.
    // Returns 1 ready, 0 timeout, -1 stopped. With `wakeOnSend`, a wake() or a time away noticed
    // (so that what waited through it is read at once) ends it as ready too.
    int wait(short events, Clock::time_point& deadline, bool wakeOnSend = false);
    // wait() for one I/O step: false with err set when stopped or out of time.
    bool waitReady(short events, Clock::time_point& deadline, IoError& err);

    // Ends the connection on the wire in order, then closes the socket: the server is given until
    // `theirsBy` to end it first (RFC 6455 7.1.1), then this end ends its side (a TLS close_notify,
    // then the end of its writing); what the server still sends is dropped meanwhile, until it
    // hangs up, `by` at most. Both are on the steady clock, never moved on for time away: the
    // server's time runs on meanwhile, and a goodbye holds the program no longer. Once stopped, the
    // socket is closed at once.
    void close(Clock::time_point theirsBy, Clock::time_point by);

    // A look at the clocks, the steady one (`now`) and the boot one (`boot`, bootClock()): a
    // time since the last look beyond the wait asked for in between, if more than kAwaySlackMs,
    // is a time away, noted as one the process ran again after at `now`. It is measured on the
    // boot clock, which runs on while the machine sleeps, as the steady clock does not; returned
    // is what the steady clock counted of it, by which this thread's steady deadlines move on.
    // Every wait looks before and after each kPulseMs; the session looks too, as it reads, so
    // that what it reads after a stop is read after the stop is noted.
    Clock::duration look(Clock::time_point now, Clock::duration boot = bootClock());
    // The time away noticed since the last call, at any look, as the steady clock counted it.
    Clock::duration takeAway();
    // When the latest time away ended, on the steady clock; kNeverAway before any. Any thread.
    static constexpr Clock::rep kNeverAway = std::numeric_limits<Clock::rep>::min();
    Clock::rep ranAgainAt() const { return ranAgain.load(); }
    // In all, of the times away noticed: what the steady clock counted, and the rest, which it
    // did not (the machine asleep). Any thread.
    Clock::duration awayCounted() const { return Clock::duration(awayTotal.load()); }
    Clock::duration asleep() const { return Clock::duration(asleepTotal.load()); }
    // The time since boot, a sleep of the machine included (CLOCK_BOOTTIME).
    static Clock::duration bootClock();

private:
    void drainWakePipe();
    // Drops what the server sends until it has ended the connection (true; a broken one too) or
    // `until` has come (false).
    bool dropUntilEnd(Clock::time_point until);

    std::atomic<bool> stopped{false};
    int pipeError = 0;
    int wakePipe[2] = {-1, -1};
    std::mutex handleLock;  // guards fd against stop()'s shutdown
    int fd = -1;
    sockaddr_storage peer{};  // the address fd connects to
    socklen_t peerLength = 0;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    bool tlsBroken = false;  // TLS failed: no close_notify may follow
    // The thread's latest look at the clock, and how long the wait it asked for since may have
    // kept it: time beyond that it did not run.
    Clock::time_point lookedAt = Clock::now();
    Clock::duration bootLookedAt = bootClock();
    Clock::duration mayWait{0};
    Clock::duration awayUntaken{0};  // time away noticed since the latest takeAway()
    std::atomic<Clock::rep> ranAgain{kNeverAway};
    std::atomic<Clock::rep> awayTotal{0};
    std::atomic<Clock::rep> asleepTotal{0};
};

}  // namespace net
