// A one-connection WebSocket server on loopback that runs a script against the accepted
// socket, and the helpers its scripts and the tests use: frames, handshakes and waits.
#pragma once
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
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

// All of it, or false once the game's end has gone away.
inline bool sendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t r = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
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

// The client's end of the server's connection `serverFd`, in this very process: the socket whose
// own address is that connection's peer address; -1 when none is found.
inline int clientSocketOf(int serverFd) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (getpeername(serverFd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return -1;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int found = -1;
    while (const dirent* e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        if (fd <= 2 || fd == serverFd || fd == dirfd(dir)) continue;
        sockaddr_in own{};
        len = sizeof own;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &len) == 0 && len == sizeof own &&
            own.sin_family == AF_INET && own.sin_port == peer.sin_port && own.sin_addr.s_addr == peer.sin_addr.s_addr) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Of what has come to socket `fd` (in this process): all of it, and what is not read yet.
inline uint64_t bytesCome(int fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 ? info.tcpi_bytes_received : 0;
}
inline int bytesUnread(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// The threads of this process.
inline std::vector<pid_t> threadIds() {
    std::vector<pid_t> ids;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return ids;
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.') ids.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
    closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The threads that came since `before` (threadIds()), but for `others`: the connection's, when
// the room's own are the others.
inline std::vector<pid_t> newThreads(const std::vector<pid_t>& before, const std::vector<pid_t>& others) {
    std::vector<pid_t> ids;
    for (const pid_t id : threadIds())
        if (!std::binary_search(before.begin(), before.end(), id) &&
            std::find(others.begin(), others.end(), id) == others.end())
            ids.push_back(id);
    return ids;
}

// A machine too slow to read what a room sends as fast as it sends it: the given threads (the
// connection's) share one core with `spinners` threads that spin there, until `stop()` holds;
// then they may run anywhere again.
class Starved {
public:
    Starved(const std::vector<pid_t>& threads, std::function<bool()> stop, int spinners = 16) : ids(threads) {
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        int core = -1;
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &allowed)) core = i;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        for (const pid_t id : ids) sched_setaffinity(id, sizeof one, &one);
        for (int i = 0; i < spinners; ++i)
            spinning.emplace_back([stop, one] {
                sched_setaffinity(0, sizeof one, &one);
                // A millisecond's spin between looks at stop(): under ThreadSanitizer a look at an
                // atomic takes a lock, which so many threads on one core would keep from the
                // thread that sets it.
                while (!stop()) {
                    const auto until = Clock::now() + std::chrono::milliseconds(1);
                    while (Clock::now() < until) {
                    }
                }
            });
    }
    ~Starved() {
        for (std::thread& s : spinning) s.join();
        for (const pid_t id : ids) sched_setaffinity(id, sizeof allowed, &allowed);
    }

private:
    std::vector<pid_t> ids;
    cpu_set_t allowed;
    std::vector<std::thread> spinning;
};

// A room that floods the game with pings and goes on after the game's close (answering it at
// once, or never), or after its own close (once closeNow holds), until the game's end of the
// TCP connection comes (its FIN), for kFloodSeconds at most; then it stops, ends its own side and
// sees how the connection ended: in order, or with a reset.
class FloodingRoom {
public:
    static constexpr double kFloodSeconds = 10.0;  // after the close: the whole flood
    // `answers`: the game's close is answered at once.
    explicit FloodingRoom(bool answers) : answers(answers) {}

    void serve(int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        const timeval wait{30, 0};  // bounds on a hang (generous: a busy machine)
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        std::thread reader([this, fd] { read(fd); });
        while (readerId.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::string chunk;
        for (int i = 0; i < 32768; ++i) chunk += std::string("\x89\x00", 2);
        bool open = true;
        bool closed = false;  // the room's own close went
        const auto bound = Clock::now() + std::chrono::seconds(60);
        while (open && !finCame.load() && Clock::now() < bound) {
            if (closeCame.load() && Clock::now() - closeAt > std::chrono::duration<double>(kFloodSeconds)) break;
            // In the flood, as it comes: behind what waits unread.
            const bool due = answerDue.exchange(false) || closeNow.load();
            if (due && !closed) {
                closed = true;
                open = send(fd, frame(0x88, std::string("\x03\xE8", 2)));
            }
            open = open && send(fd, chunk);
            flooding = true;
        }
        reader.join();
        if (finCame.load() && !reset.load()) {
            roomEnded = true;
            if (shutdown(fd, SHUT_WR) != 0) noteReset(errno);
            // Over once the game has acknowledged the room's end, or reset the connection.
            tcp_info info{};
            socklen_t len = sizeof info;
            const auto end = Clock::now() + std::chrono::seconds(30);
            constexpr uint8_t kClosed = 7;  // the kernel's TCP_CLOSE
            while (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state != kClosed &&
                   Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            int soError = 0;
            len = sizeof soError;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            if (soError != 0) noteReset(soError);
        }
        over = true;
    }

    // From the game's close reaching the room to its FIN, in seconds; -1 with neither.
    double secondsToFin() const {
        if (!closeCame.load() || !finCame.load()) return -1.0;
        return std::chrono::duration<double>(finAt - closeAt).count();
    }

    std::atomic<bool> flooding{false};   // the flood is under way
    std::atomic<bool> closeNow{false};   // the room's own close goes, in its flood
    std::atomic<bool> closeCame{false};  // the game's close (or its answer to the room's)
    std::atomic<bool> finCame{false};    // the game ended its side in order
    std::atomic<bool> reset{false};      // the connection was reset, or broke
    std::atomic<int> resetCode{0};       // the error that said so
    std::atomic<bool> roomEnded{false};  // the room ended its side, after the game's
    std::atomic<bool> over{false};       // the room is done: what it saw is all there is
    std::atomic<pid_t> readerId{0};
    Clock::time_point closeAt{}, finAt{};  // written before closeCame and finCame

private:
    void noteReset(int code) {
        resetCode = code;
        reset = true;
    }
    bool send(int fd, const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t r = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (r <= 0) {
                if (r < 0 && errno != EAGAIN) noteReset(errno);
                return false;
            }
            done += static_cast<size_t>(r);
        }
        return true;
    }
    // The game's frames, until its end of the connection: a FIN, or an error.
    void read(int fd) {
        readerId = gettid();
        ssize_t last = 0;
        auto readN = [fd, &last](uint8_t* p, size_t n) {
            size_t got = 0;
            while (got < n) {
                last = recv(fd, p + got, n - got, 0);
                if (last <= 0) return false;
                got += static_cast<size_t>(last);
            }
            return true;
        };
        uint8_t op = 0;
        std::string payload;
        while (readClientFrameFrom(readN, op, payload)) {
            if (op != 8 || closeCame.load()) continue;
            closeAt = Clock::now();
            closeCame = true;
            if (answers) answerDue = true;
        }
        if (last == 0) {
            finAt = Clock::now();
            finCame = true;
        } else if (errno != EAGAIN) {
            noteReset(errno);
        }
    }

    const bool answers;
    std::atomic<bool> answerDue{false};
};

}  // namespace nettest
