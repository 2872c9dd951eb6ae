// The byte stream under the WebSocket client: resolving, connecting, TLS, reading, writing and
// waiting on the socket, over POSIX sockets and OpenSSL. Its thread's time away is counted here,
// where its waits are.
#include "net/byte_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "net/tls_words.h"

namespace net {
namespace {

using Clock = ByteStream::Clock;

// What one call drops of what the server sends while the connection ends: all that waits.
constexpr size_t kDropChunk = size_t{1} << 26;

// ERR_error_string_n writes at most sizeof buf bytes, terminator included, so a long message is
// cut off rather than overrun.
std::string openSslText(unsigned long code) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

// A peer that ended the connection: ECONNRESET with no text and not woken, marked hungUp so that
// callers can tell an end from other failures.
IoError hangUp() {
    IoError e{ECONNRESET, "", false};
    e.hungUp = true;
    return e;
}

// Code 0 counts as an end: errno is cleared before each TLS call, so a syscall failure that leaves
// it at 0 recorded no error of its own.
bool hangUpErrno(int code) { return code == ECONNRESET || code == EPIPE || code == 0; }

// OpenSSL reports a connection that ended without a TLS close as this error of its own.
bool unexpectedEof(unsigned long code) {
    return ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

// The oldest queued OpenSSL error, taken off the queue.
IoError openSslError() {
    // Masked to 31 bits so the packed unsigned long code fits a non-negative int.
    const unsigned long code = ERR_get_error();
    return {static_cast<int>(code & 0x7FFFFFFF), openSslText(code), false};
}

// A name lookup cannot be interrupted, so it runs on a thread of its own that the
// connection may walk away from: closing never waits for a slow resolver.
struct Lookup {
    // Every field below is read and written under lock, by resolve and by the lookup thread, both
    // of which hold a shared_ptr to it.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    // Once this is set, the thread never writes result or list; it frees whatever it found
    // instead.
    bool abandoned = false;  // the connection gave up: the lookup frees its own result
    int result = 0;
    addrinfo* list = nullptr;
};

}  // namespace

// An empty string stands for a null result.
std::string errnoText(int code) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be in buf.
    const char* s = strerror_r(code, buf, sizeof buf);
    return s ? std::string(s) : std::string();
}

ByteStream::ByteStream() {
    // The pipe is non-blocking, so wake never blocks on a full pipe and the drain stops once it is
    // empty. On failure both ends become -1: wake does nothing, and poll ignores the negative
    // descriptor.
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeError = errno;
        wakePipe[0] = wakePipe[1] = -1;
    }
}

ByteStream::~ByteStream() {
    // The SSL object is freed before the context it was made from.
    if (ssl != nullptr) SSL_free(ssl);
    if (ctx != nullptr) SSL_CTX_free(ctx);
    if (fd >= 0) ::close(fd);
    if (wakePipe[0] >= 0) ::close(wakePipe[0]);
    if (wakePipe[1] >= 0) ::close(wakePipe[1]);
}

void ByteStream::wake() {
    if (wakePipe[1] < 0) return;
    const char b = 0;
    // With the pipe full the write fails and the byte is lost, which does no harm: a byte already
    // waiting still wakes poll.
    [[maybe_unused]] ssize_t r = write(wakePipe[1], &b, 1);
}

// Callable from another thread. The flag is set first, then the socket is shut down under
// handleLock so connect cannot swap the descriptor meanwhile, then poll is woken.
void ByteStream::stop() {
    stopped.store(true);
    {
        std::lock_guard<std::mutex> lock(handleLock);
        if (fd >= 0) shutdown(fd, SHUT_RDWR);
    }
    wake();
}

void ByteStream::drainWakePipe() {
    char buf[64];
    // Reads until the non-blocking pipe is empty, so one wake is not seen twice.
    while (read(wakePipe[0], buf, sizeof buf) > 0) {
    }
}

// Returns -1 after a stop, 0 when the deadline passes or poll fails, and 1 when the socket is
// ready. It polls in pulses of at most kPulseMs, so time away is noticed and the deadline moved.
// With wakeOnSend it also returns 1 on a wake byte or after time away, so that a writer rechecks
// its give-up flag.
int ByteStream::wait(short events, Clock::time_point& deadline, bool wakeOnSend) {
    for (;;) {
        if (stopped.load()) return -1;
        const auto now = Clock::now();
        // look returns the time away that the steady-clock deadline must be moved by, so a
        // suspended machine does not use up the wait.
        deadline += look(now);
        // Rounded up, so a wait never ends short of its deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        if (left <= 0) return 0;
        const int pulse = static_cast<int>(left > kPulseMs ? kPulseMs : left);
        pollfd fds[2] = {{fd, events, 0}, {wakePipe[0], POLLIN, 0}};
        // The pulse is expected waiting, so the next look does not count it as time away.
        mayWait = std::chrono::milliseconds(pulse);
        const int r = poll(fds, 2, pulse);
        // Read before look, so that time away found by this look changes ranAgain and is caught
        // below.
        const Clock::rep ranBefore = ranAgain.load();
        deadline += look(Clock::now());
        // EINTR just goes round again.
        if (r < 0 && errno != EINTR) return 0;
        if (stopped.load()) return -1;
        if (wakeOnSend && ranAgain.load() != ranBefore) return 1;
        // Without wakeOnSend, a wake byte only makes the loop recheck stopped and the deadline.
        if (r > 0 && (fds[1].revents & POLLIN)) {
            drainWakePipe();
            if (wakeOnSend) return 1;
        }
        // Any revents counts, POLLERR and POLLHUP included, so the caller's next read or write
        // meets the error.
        if (r > 0 && fds[0].revents != 0) return 1;
    }
}

bool ByteStream::waitReady(short events, Clock::time_point& deadline, IoError& err) {
    const int w = wait(events, deadline);
    if (w > 0) return true;
    // A stop becomes a woken error with no code, and a deadline becomes ETIMEDOUT.
    err = w < 0 ? IoError{0, "", true} : IoError{ETIMEDOUT, errnoText(ETIMEDOUT), false};
    return false;
}

Clock::duration ByteStream::bootClock() {
    timespec ts{};
    // CLOCK_BOOTTIME keeps running through suspend, unlike the steady clock.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(ts.tv_sec) +
                                                       std::chrono::nanoseconds(ts.tv_nsec));
}

// Compares how far both clocks moved since the last look, less the wait it expected. Say poll
// waited 100 ms, the boot clock moved 5100 ms and the steady clock 1100 ms. Then away is 5000,
// counted is clamp(1000, 0, 5000) = 1000, and asleep adds 4000. Only the counted part moves a
// steady-clock deadline, since sleep already stopped that clock.
Clock::duration ByteStream::look(Clock::time_point now, Clock::duration boot) {
    // A closed lid sleeps: the steady clock stands still meanwhile, the boot clock does not.
    const auto away = boot - bootLookedAt - mayWait;
    const auto counted = std::clamp(now - lookedAt - mayWait, Clock::duration::zero(),
                                    std::max(away, Clock::duration::zero()));
    lookedAt = now;
    bootLookedAt = boot;
    mayWait = Clock::duration::zero();
    // Gaps up to kAwaySlackMs are treated as scheduling noise: nothing is recorded and zero is
    // returned.
    if (away > std::chrono::milliseconds(kAwaySlackMs)) {
        awayTotal.fetch_add(counted.count());
        asleepTotal.fetch_add((away - counted).count());
        // Stamped with the steady time, so a wait with wakeOnSend sees that the thread ran again.
        ranAgain.store(now.time_since_epoch().count());
        // Gathered for takeAway, which hands it out and resets it, so each stretch of time away is
        // given out once.
        awayUntaken += counted;
    }
    return away > std::chrono::milliseconds(kAwaySlackMs) ? counted : Clock::duration::zero();
}

Clock::duration ByteStream::takeAway() {
    const auto away = awayUntaken;
    awayUntaken = Clock::duration::zero();
    return away;
}

// Returns the bytes read, 0 when the caller should wait for wantEvents, or -1 with err set. A TLS
// read may need to write first, hence POLLOUT.
ssize_t ByteStream::readSome(uint8_t* buf, size_t n, short& wantEvents, IoError& err) {
    wantEvents = POLLIN;
    if (ssl != nullptr) {
        // The queue and errno are cleared first, so SSL_get_error and sysError describe this call
        // alone.
        ERR_clear_error();
        errno = 0;
        const int r = SSL_read(ssl, buf, static_cast<int>(n));
        const int sysError = errno;
        if (r > 0) return r;
        const int e = SSL_get_error(ssl, r);
        if (e == SSL_ERROR_WANT_READ) return 0;
        if (e == SSL_ERROR_WANT_WRITE) {
            wantEvents = POLLOUT;
            return 0;
        }
        // A broken TLS session keeps close from trying to send its close_notify.
        tlsBroken = e == SSL_ERROR_SYSCALL || e == SSL_ERROR_SSL;
        // Counted as ends: a TLS close, a socket end with no error (r == 0 or a reset or pipe
        // errno), and OpenSSL's unexpected-EOF error.
        if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && (r == 0 || hangUpErrno(sysError))) ||
            (e == SSL_ERROR_SSL && unexpectedEof(ERR_peek_error()))) {
            err = hangUp();
        } else if (e == SSL_ERROR_SYSCALL) {
            err = {sysError, errnoText(sysError), false};
        } else {
            err = openSslError();
        }
        return -1;
    }
    const ssize_t r = recv(fd, buf, n, 0);
    if (r > 0) return r;
    // recv returns 0 for an orderly close from the peer.
    if (r == 0) {
        err = hangUp();
        return -1;
    }
    // Nothing to read yet, or interrupted: the caller waits and tries again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    err = hangUpErrno(errno) ? hangUp() : IoError{errno, errnoText(errno), false};
    return -1;
}

ssize_t ByteStream::writeSome(const uint8_t* buf, size_t n, short& wantEvents, IoError& err) {
    wantEvents = POLLOUT;
    if (ssl != nullptr) {
        ERR_clear_error();
        errno = 0;
        // Capped at 2^30 bytes so the cast to int stays positive; writeAll sends the rest on later
        // calls.
        const int r = SSL_write(ssl, buf, static_cast<int>(n > 0x40000000 ? 0x40000000 : n));
        const int sysError = errno;
        if (r > 0) return r;
        const int e = SSL_get_error(ssl, r);
        if (e == SSL_ERROR_WANT_WRITE) return 0;
        if (e == SSL_ERROR_WANT_READ) {
            wantEvents = POLLIN;
            return 0;
        }
        tlsBroken = e == SSL_ERROR_SYSCALL || e == SSL_ERROR_SSL;
        if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && hangUpErrno(sysError))) {
            err = hangUp();
        } else if (e == SSL_ERROR_SYSCALL) {
            err = {sysError, errnoText(sysError), false};
        } else {
            err = openSslError();
        }
        return -1;
    }
    // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE.
    const ssize_t r = ::send(fd, buf, n, MSG_NOSIGNAL);
    if (r >= 0) return r;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    err = hangUpErrno(errno) ? hangUp() : IoError{errno, errnoText(errno), false};
    return -1;
}

// One deadline covers the whole buffer, and giveUp is checked before each try. With giveUp set,
// wait uses wakeOnSend, so a wake or time away makes the loop recheck the flag rather than sleep
// until the deadline.
bool ByteStream::writeAll(const uint8_t* buf, size_t n, IoError& err, int waitMs, const std::atomic<bool>* giveUp) {
    auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    size_t done = 0;
    while (done < n) {
        if (giveUp != nullptr && giveUp->load()) {
            err = {0, "", true};
            return false;
        }
        short want = POLLOUT;
        const ssize_t r = writeSome(buf + done, n - done, want, err);
        if (r < 0) return false;
        if (r > 0) {
            done += static_cast<size_t>(r);
            continue;
        }
        if (giveUp == nullptr) {
            if (!waitReady(want, deadline, err)) return false;
            continue;
        }
        const int w = wait(want, deadline, true);
        if (w <= 0) {
            err = w < 0 ? IoError{0, "", true} : IoError{ETIMEDOUT, errnoText(ETIMEDOUT), false};
            return false;
        }
    }
    return true;
}

bool ByteStream::resolve(const std::string& host, uint16_t port, addrinfo*& list, IoError& err) {
    // The thread holds its own shared_ptr and copies of host and port, so it can outlive this call
    // safely.
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host, service = std::to_string(port)] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
            std::lock_guard<std::mutex> lock(lookup->lock);
            if (lookup->abandoned) {
                if (r == 0) freeaddrinfo(found);
                return;
            }
            lookup->result = r;
            lookup->list = r == 0 ? found : nullptr;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        // A thread that cannot be started fails the lookup with the system error's code.
        err = {e.code().value(), errnoText(e.code().value()), false};
        return false;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    std::unique_lock<std::mutex> lock(lookup->lock);
    while (!lookup->finished) {
        const auto now = Clock::now();
        deadline += look(now);
        // A stop or a passed deadline abandons the lookup, and the thread frees its list when it
        // finishes.
        if (stopped.load() || now >= deadline) {
            lookup->abandoned = true;
            err = stopped.load() ? IoError{0, "", true} : IoError{ETIMEDOUT, "looking up the name took too long", false};
            return false;
        }
        // The 10 ms slice is expected waiting and is not counted as time away.
        mayWait = std::chrono::milliseconds(10);
        lookup->done.wait_for(lock, mayWait);
    }
    // Looked at once more, so the last slice is not counted by a later look.
    look(Clock::now());
    if (lookup->result != 0) {
        const int g = lookup->result;
        // getaddrinfo codes may be negative, so the magnitude is kept and gai_strerror gives the
        // text.
        err = {g < 0 ? -g : g, gai_strerror(g), false};
        return false;
    }
    list = lookup->list;
    return true;
}

// Tries each address in turn with a non-blocking connect, a wait for writability, and then
// SO_ERROR. The error starts as ECONNREFUSED for an empty list, and the list is freed on every
// path, since the loop only breaks or continues.
bool ByteStream::connect(addrinfo* list, IoError& err) {
    err = {ECONNREFUSED, errnoText(ECONNREFUSED), false};
    bool connected = false;
    for (addrinfo* a = list; a != nullptr && !connected; a = a->ai_next) {
        const int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            err = {errno, errnoText(errno), false};
            continue;
        }
        {
            // The descriptor is swapped under handleLock, so stop shuts down the current socket.
            // stopped is checked after the swap, so a stop that came just before still ends the
            // attempt.
            std::lock_guard<std::mutex> lock(handleLock);
            if (fd >= 0) ::close(fd);
            fd = s;
            if (stopped.load()) {
                err = {0, "", true};
                break;
            }
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The address of each attempt is kept, cut to the size of peer.
        std::memcpy(&peer, a->ai_addr, std::min<size_t>(a->ai_addrlen, sizeof peer));
        peerLength = static_cast<socklen_t>(std::min<size_t>(a->ai_addrlen, sizeof peer));
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            connected = true;
            break;
        }
        if (errno != EINPROGRESS) {
            err = {errno, errnoText(errno), false};
            continue;
        }
        auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
        if (!waitReady(POLLOUT, deadline, err)) {
            // A stop ends every attempt, while a timeout moves on to the next address.
            if (err.woken) break;
            continue;  // out of time: try the next address
        }
        int soError = 0;
        socklen_t len = sizeof soError;
        // After a non-blocking connect, SO_ERROR holds its outcome.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        if (soError == 0) {
            connected = true;
        } else {
            err = {soError, errnoText(soError), false};
        }
    }
    freeaddrinfo(list);
    return connected;
}

bool ByteStream::startTls(const std::string& host, IoError& err) {
    // The context requires TLS 1.2 or later and verifies the peer against the default trust store.
    ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) {
        err = openSslError();
        return false;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(ctx);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    ssl = SSL_new(ctx);
    if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1) {
        err = openSslError();
        return false;
    }
    in6_addr probe6{};
    in_addr probe4{};
    // An address literal is checked against the certificate's IP entries, and a name is sent as
    // SNI and checked as a host name.
    const bool literal = inet_pton(AF_INET, host.c_str(), &probe4) == 1 || inet_pton(AF_INET6, host.c_str(), &probe6) == 1;
    // Without the name to check, any trusted certificate would do: a failure here ends the attempt.
    const bool named = literal ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1
                               : SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
                                     SSL_set1_host(ssl, host.c_str()) == 1;
    if (!named) {
        err = openSslError();
        return false;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    for (;;) {
        ERR_clear_error();
        errno = 0;
        const int r = SSL_connect(ssl);
        const int sysError = errno;
        if (r == 1) return true;
        const int e = SSL_get_error(ssl, r);
        short want = 0;
        if (e == SSL_ERROR_WANT_READ) {
            want = POLLIN;
        } else if (e == SSL_ERROR_WANT_WRITE) {
            want = POLLOUT;
        } else {
            const long verify = SSL_get_verify_result(ssl);
            const unsigned long code = ERR_peek_error();
            // Whether any byte came from the server is passed on, so the message can tell a silent
            // peer from one that answered.
            const bool heard = BIO_number_read(SSL_get_rbio(ssl)) > 0;
            // A certificate failure is reported first, since it also makes the handshake fail.
            if (verify != X509_V_OK) {
                err = {static_cast<int>(verify), X509_verify_cert_error_string(verify), false,
                       certificateWords(verify, host)};
            } else if (unexpectedEof(code) || e == SSL_ERROR_ZERO_RETURN ||
                       (e == SSL_ERROR_SYSCALL && code == 0 && (r == 0 || hangUpErrno(sysError)))) {
                err = hangUp();
                err.why = handshakeWords(0, heard);
            } else if (code != 0) {
                err = openSslError();
                err.why = handshakeWords(code, heard);
            } else if (sysError != 0) {
                err = {sysError, errnoText(sysError), false};
            } else {
                err = hangUp();
                err.why = handshakeWords(0, heard);
            }
            // Cleared so that leftover errors do not show up in later calls.
            ERR_clear_error();
            return false;
        }
        // A handshake that would block waits on the same deadline as the rest of it.
        if (!waitReady(want, deadline, err)) return false;
    }
}

// Returns true when the peer ended, the socket failed or a stop came, and false when until passed
// first.
bool ByteStream::dropUntilEnd(Clock::time_point until) {
    for (;;) {
        if (stopped.load()) return true;
        // Dropped in the kernel, uncopied: a room that floods is read as fast as it can send.
        const ssize_t r = recv(fd, nullptr, kDropChunk, MSG_TRUNC);
        if (r == 0) return true;
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
        // Looked at after every read, however fast the server sends.
        const auto now = Clock::now();
        look(now);
        if (now >= until) return false;
        if (r > 0) continue;
        // A wait moves its own deadline on for time away it notices; the goodbye's stays.
        auto by = until;
        // wait returns -1 only after a stop.
        if (wait(POLLIN, by) < 0) return true;
    }
}

// theirsBy bounds the wait for the server to end, and by bounds our own TLS close and the final
// drain. The order is: drain, send close_notify, half-close, drain again, close.
void ByteStream::close(Clock::time_point theirsBy, Clock::time_point by) {
    if (fd < 0) return;
    // What came is dropped, never left unread: a socket closed with unread bytes ends in a reset
    // rather than in order. A stop has shut the socket down already and wants the thread back at
    // once.
    const bool theyEnded = dropUntilEnd(theirsBy);
    if (!stopped.load()) {
        // A close_notify is sent only after a finished handshake on an unbroken session.
        if (ssl != nullptr && !tlsBroken && SSL_is_init_finished(ssl)) {
            for (;;) {
                ERR_clear_error();
                const int r = SSL_shutdown(ssl);  // our close_notify; the server's is not awaited
                // A return of 0 or 1 means ours was sent; a negative return is retried after
                // waiting, within by.
                if (r >= 0) break;
                const int e = SSL_get_error(ssl, r);
                const short want = e == SSL_ERROR_WANT_WRITE ? POLLOUT : (e == SSL_ERROR_WANT_READ ? POLLIN : 0);
                auto until = by;
                if (want == 0 || wait(want, until) <= 0) break;
            }
            ERR_clear_error();
        }
        // The half-close tells the server we are done while still reading what it sends.
        shutdown(fd, SHUT_WR);
        if (!theyEnded) dropUntilEnd(by);
    }
    // Taken so that stop never shuts down a descriptor that is closed or being reused.
    std::lock_guard<std::mutex> lock(handleLock);
    ::close(fd);
    fd = -1;
}

}  // namespace net
