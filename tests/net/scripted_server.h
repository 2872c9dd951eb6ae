// A one-connection WebSocket server on loopback that runs a script against the accepted
// socket, and the helpers its scripts and the tests use: frames, handshakes and waits.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/transport.h"

namespace nettest {

using Clock = std::chrono::steady_clock;

inline std::string acceptFor(const std::string& key) {
    const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(joined.data(), joined.size(), digest, &len, EVP_sha1(), nullptr);
    unsigned char out[64];
    const int n = EVP_EncodeBlock(out, digest, static_cast<int>(len));
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
}

inline void sendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t r = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (r <= 0) return;
        done += static_cast<size_t>(r);
    }
}

inline std::string frame(uint8_t first, const std::string& payload) {
    std::string f;
    f += static_cast<char>(first);
    if (payload.size() < 126) {
        f += static_cast<char>(payload.size());
    } else if (payload.size() <= 0xFFFF) {
        f += static_cast<char>(126);
        f += static_cast<char>(payload.size() >> 8);
        f += static_cast<char>(payload.size() & 0xFF);
    } else {
        f += static_cast<char>(127);
        for (int i = 7; i >= 0; --i) f += static_cast<char>((static_cast<uint64_t>(payload.size()) >> (8 * i)) & 0xFF);
    }
    return f + payload;
}

// Reads one masked client frame through `readN(buffer, n)`, which reads exactly n bytes or
// returns false; returns false on EOF.
inline bool readClientFrameFrom(const std::function<bool(uint8_t*, size_t)>& readN, uint8_t& opcode,
                                std::string& payload) {
    uint8_t h[2];
    if (!readN(h, 2)) return false;
    opcode = h[0] & 0x0F;
    EXPECT_TRUE(h[1] & 0x80) << "client frames must be masked";
    uint64_t len = h[1] & 0x7F;
    if (len == 126) {
        uint8_t e[2];
        if (!readN(e, 2)) return false;
        len = (e[0] << 8) | e[1];
    } else if (len == 127) {
        uint8_t e[8];
        if (!readN(e, 8)) return false;
        len = 0;
        for (uint8_t b : e) len = (len << 8) | b;
    }
    uint8_t key[4];
    if (!readN(key, 4)) return false;
    payload.resize(len);
    if (len > 0 && !readN(reinterpret_cast<uint8_t*>(payload.data()), len)) return false;
    for (size_t i = 0; i < len; ++i) payload[i] = static_cast<char>(payload[i] ^ key[i & 3]);
    return true;
}

// Reads one masked client frame from a socket; returns false on EOF.
inline bool readClientFrame(int fd, uint8_t& opcode, std::string& payload) {
    auto readN = [fd](uint8_t* p, size_t n) {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = recv(fd, p + got, n - got, 0);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    };
    return readClientFrameFrom(readN, opcode, payload);
}

// Reads one masked client message frame or pong, passing over the pings a client sends
// whenever it has sent nothing else for a while; returns false on EOF.
inline bool readClientMessage(int fd, uint8_t& opcode, std::string& payload) {
    while (readClientFrame(fd, opcode, payload))
        if (opcode != 9) return true;
    return false;
}

// Passes over the keep-alive pings a client sends until the first bytes of one of its binary
// messages have come, leaving that message unread; false on EOF.
inline bool awaitClientMessage(int fd) {
    uint8_t opcode = 0;
    std::string payload;
    for (;;) {
        uint8_t head[2];
        if (recv(fd, head, 2, MSG_PEEK | MSG_WAITALL) != 2) return false;
        if ((head[0] & 0x0F) == 2) return true;
        if (!readClientFrame(fd, opcode, payload)) return false;
    }
}

// Ends the connection on `fd` with a reset rather than a close: once SO_LINGER is zero the
// socket's close (the server's, after the script) sends RST.
inline void resetOnClose(int fd) {
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    shutdown(fd, SHUT_RD);
}

// A server on 127.0.0.1 that runs a script against each of its first `connections` accepted
// sockets in turn, given the HTTP request it read first (or nothing, when `readsRequest` is
// false), and then stops listening, so a further connection is refused. A `receiveBuffer`
// above 0 makes its sockets' receive buffers that small, so that a client's large write stays
// blocked while the script does not read.
class ScriptedServer {
public:
    using Script = std::function<void(int fd, const std::string& request)>;
    explicit ScriptedServer(Script s, bool readsRequest = true, int connections = 1, int receiveBuffer = 0)
        : script(std::move(s)) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before listening, so the window the connection opens with is small already.
        if (receiveBuffer > 0) setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 4);
        socklen_t len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        worker = std::thread([this, readsRequest, connections] {
            for (int n = 0; n < connections; ++n) {
                const int fd = accept(listener, nullptr, nullptr);
                if (fd < 0) return;
                std::string request;
                char c;
                while (readsRequest && request.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1)
                    request += c;
                script(fd, request);
                while (!done.load() && recv(fd, &c, 1, 0) == 1) {
                }
                close(fd);
            }
            shutdown(listener, SHUT_RDWR);
        });
    }
    ~ScriptedServer() {
        done = true;
        shutdown(listener, SHUT_RDWR);
        worker.join();
        close(listener);  // only once the worker is done with it
    }
    std::string url(const std::string& path = "/net/test") const {
        return "ws://127.0.0.1:" + std::to_string(port) + path;
    }
    static std::string keyOf(const std::string& request) {
        const size_t k = request.find("Sec-WebSocket-Key: ");
        return request.substr(k + 19, request.find("\r\n", k) - k - 19);
    }
    static void upgrade(int fd, const std::string& request) {
        sendAll(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " + acceptFor(keyOf(request)) + "\r\n\r\n");
    }
    int port = 0;
    std::atomic<bool> done{false};

private:
    Script script;
    int listener = -1;
    std::thread worker;
};

// Waits until the transport leaves `from` or the time runs out (generous: a busy machine).
inline int waitState(net::Transport& t, int from, double seconds = 30.0) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (t.state() == from && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return t.state();
}

inline std::vector<net::Received> drainFor(net::Transport& t, size_t want, double seconds = 30.0) {
    std::vector<net::Received> got;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (got.size() < want && Clock::now() < end) {
        t.drain(got);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return got;
}

// The values of every line of the request's header named `name` (as the client spells it).
inline std::vector<std::string> headerValues(const std::string& request, const std::string& name) {
    std::vector<std::string> values;
    const std::string start = "\r\n" + name + ": ";
    for (size_t at = request.find(start); at != std::string::npos; at = request.find(start, at + 1)) {
        const size_t from = at + start.size();
        values.push_back(request.substr(from, request.find("\r\n", from) - from));
    }
    return values;
}

}  // namespace nettest
