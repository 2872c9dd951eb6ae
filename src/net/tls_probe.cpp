// The TLS probe: a second connection with a ClientHello, to tell a TLS server from a plain one
// that hung up (see tls_probe.h).
#include "net/tls_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// A wait never polls longer than this, so a 3000 ms timeout is spent as about sixty polls and a
// `stop` set during it is seen within one slice.
constexpr int kSliceMs = 50;  // how often a wait looks at `stop`

// A ClientHello as OpenSSL writes it, taken from a memory BIO: no socket is involved.
std::vector<unsigned char> clientHello(const std::string& host) {
    // Stays empty when OpenSSL cannot build the context, the SSL or either BIO; answersInTls then
    // gives up before connecting.
    std::vector<unsigned char> out;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = ctx ? SSL_new(ctx) : nullptr;
    BIO* in = BIO_new(BIO_s_mem());
    BIO* written = BIO_new(BIO_s_mem());
    if (ssl && in && written) {
        SSL_set_bio(ssl, in, written);  // the SSL owns both from here
        in = written = nullptr;
        in6_addr a6{};
        in_addr a4{};
        // Server name indication carries names only, so an IPv4 or IPv6 literal is sent without
        // one.
        const bool literal =
            inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
        if (!literal) SSL_set_tlsext_host_name(ssl, host.c_str());
        SSL_set_connect_state(ssl);
        // The result is ignored: with no server behind the read BIO it can only stop and wait to
        // read, and only the bytes it wrote matter.
        SSL_do_handshake(ssl);  // writes the hello, then wants the server's answer
        char* data = nullptr;
        const long n = BIO_get_mem_data(SSL_get_wbio(ssl), &data);
        if (n > 0 && data) out.assign(data, data + n);
    }
    BIO_free(in);
    BIO_free(written);
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    // Clears whatever the unfinished handshake queued on this thread, so a later OpenSSL call does
    // not read it as its own error.
    ERR_clear_error();
    return out;
}

// Waits for `events` on `fd` in slices until the deadline or `stop`.
bool waitFor(int fd, short events, Clock::time_point deadline, const std::atomic<bool>& stop) {
    for (;;) {
        if (stop.load()) return false;
        // Recomputed on each pass, so interrupted polls and repeated slices still end at the one
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, static_cast<int>(left < kSliceMs ? left : kSliceMs));
        // Error or hang-up events count as ready too; the caller's next getsockopt, send or recv
        // reports them.
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

}  // namespace

// Only the first three bytes are looked at; an HTTP answer fails at once on its first byte.
bool looksLikeTls(const std::string& received) {
    if (received.size() < 3) return false;
    const auto type = static_cast<unsigned char>(received[0]);
    const auto major = static_cast<unsigned char>(received[1]);
    const auto minor = static_cast<unsigned char>(received[2]);
    return (type == 0x15 || type == 0x16) && major == 0x03 && minor <= 0x04;
}

bool answersInTls(const sockaddr* address, socklen_t length, const std::string& host, int timeoutMs,
                  const std::atomic<bool>& stop) {
    if (stop.load()) return false;
    const std::vector<unsigned char> hello = clientHello(host);
    if (hello.empty()) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Non-blocking, so connect, send and recv can never outlast the deadline or miss `stop`.
    const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool tls = false;
    // Runs once: each break leaves for the single close below.
    do {
        if (connect(fd, address, length) != 0) {
            if (errno != EINPROGRESS || !waitFor(fd, POLLOUT, deadline, stop)) break;
            int soError = 0;
            socklen_t len = sizeof soError;
            // Writable does not mean connected: SO_ERROR tells a refused or failed connect apart.
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) break;
        }
        size_t done = 0;
        while (done < hello.size()) {
            // MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of a SIGPIPE that ends
            // the process.
            const ssize_t r = ::send(fd, hello.data() + done, hello.size() - done, MSG_NOSIGNAL);
            if (r > 0) {
                done += static_cast<size_t>(r);
            } else if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!waitFor(fd, POLLOUT, deadline, stop)) break;
            } else {
                break;
            }
        }
        // A hello only partly sent cannot be answered, so the probe answers false.
        if (done < hello.size()) break;
        std::string answer;
        while (answer.size() < 3) {
            char buf[3];
            // Asks for no more than the bytes still missing, so nothing past the third byte is
            // read.
            const ssize_t r = recv(fd, buf, 3 - answer.size(), 0);
            if (r > 0) {
                answer.append(buf, static_cast<size_t>(r));
            } else if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!waitFor(fd, POLLIN, deadline, stop)) break;
            } else {
                break;  // hung up or reset
            }
        }
        // Also reached after a break in the read loop: fewer than three bytes give false.
        tls = looksLikeTls(answer);
    } while (false);
    close(fd);
    return tls;
}

}  // namespace net
