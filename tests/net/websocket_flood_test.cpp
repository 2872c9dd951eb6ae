// The WebSocket transport against a room that floods it: a flood of pings costs one answer's
// room, the game's own messages still go out while the room keeps the socket full, and what the
// room sends counts against the inbox's bounds whatever its kind.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/transport.h"
#include "scripted_server.h"

namespace {

using namespace nettest;

bool waitFor(const std::atomic<bool>& flag, double seconds = 90.0) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!flag.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return flag.load();
}

// A ping's 125 bytes, its number first.
std::string pingPayload(const std::string& head) {
    std::string p = head;
    p.resize(125, 'p');
    return p;
}

std::string numbered(unsigned n) {
    char text[16];
    std::snprintf(text, sizeof text, "%010u", n);
    return text;
}

// What the room's reading thread saw of the game: its binary messages, the answers to its pings
// in order, and its close. It reads until the game's close or the end of the connection.
struct RoomReader {
    std::atomic<int> messages{0};
    std::atomic<int> pongs{0};
    std::vector<std::string> pongPayloads;  // written by the reader, read once it is joined
    std::atomic<bool> lastAnswered{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> served{false};  // the room is done with the connection: what it saw is all there is
    std::atomic<pid_t> readerId{0};
    std::string lastPing;
    // Told each binary message as it comes, on the reading thread, before it is counted.
    std::function<void(const std::string&)> onMessage;
    std::thread thread;

    void start(int fd) {
        thread = std::thread([this, fd] {
            readerId = gettid();
            uint8_t op = 0;
            std::string payload;
            while (readClientFrame(fd, op, payload)) {
                if (op == 2 && onMessage) onMessage(payload);
                if (op == 2) ++messages;
                if (op == 10) {
                    pongPayloads.push_back(payload);
                    ++pongs;
                    if (payload == lastPing) lastAnswered = true;
                }
                if (op == 8) {
                    closed = true;
                    return;
                }
            }
        });
    }
    void join() {
        if (thread.joinable()) thread.join();
    }
};

// The game as the test plays it: it drains what comes and, once the room's "go" has come, sends
// a message every couple of milliseconds, until the room's "done" (or 90 s, a bound on a hang).
// Returns how many messages it sent; `done` says whether "done" came.
int playUntilDone(net::Transport& t, bool& done) {
    const auto start = Clock::now();
    bool go = false;
    int sent = 0;
    done = false;
    while (!done && t.state() == 1 && Clock::now() - start < std::chrono::seconds(90)) {
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        t.update(now);
        std::vector<net::Received> got;
        t.drain(got);
        for (const net::Received& m : got) {
            const std::string text(m.bytes.begin(), m.bytes.end());
            go = go || text == "go";
            done = done || text == "done";
        }
        if (go && !done) {
            const std::string n = numbered(static_cast<unsigned>(sent));
            t.send(net::Bytes(n.begin(), n.end()), now);
            ++sent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return sent;
}

// A room that pings as fast as the socket takes them, 125 bytes each, is answered the latest
// ping not yet answered, as RFC 6455 allows, not every one: the answers never pile up ahead of
// the game's messages, and the game plays on. The room reads all the while, as a room does.
TEST(WebSocketFlood, APingFloodIsAnsweredWithTheLatestPing) {
    constexpr unsigned kPings = 40000;  // 5 MB of pings, more than the 4 MiB of answers the game may queue
    RoomReader room;
    room.lastPing = pingPayload("last");
    std::atomic<bool> flooded{false};
    ScriptedServer server([&](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        room.start(fd);
        std::string flood = frame(0x82, "go");
        for (unsigned i = 0; i < kPings; ++i) flood += frame(0x89, pingPayload(numbered(i)));
        flood += frame(0x89, room.lastPing);
        if (sendAll(fd, flood)) {
            // The last ping's answer, then the end of the game's play.
            const auto end = Clock::now() + std::chrono::seconds(60);
            while (!room.lastAnswered.load() && !room.closed.load() && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            flooded = true;
            sendAll(fd, frame(0x82, "done"));
        }
        room.join();
        if (room.closed.load()) sendAll(fd, frame(0x88, std::string("\x03\xE8", 2)));
        room.served = true;
    });
    auto t = net::connectWebSocket(server.url());
    ASSERT_EQ(waitState(*t, 0), 1) << t->error();
    bool done = false;
    const int sent = playUntilDone(*t, done);
    EXPECT_TRUE(done) << t->error();
    EXPECT_EQ(t->state(), 1) << t->error();
    EXPECT_EQ(t->error(), "");
    t->leave("");
    EXPECT_EQ(waitState(*t, 1), 2);
    ASSERT_TRUE(waitFor(room.served));
    EXPECT_TRUE(room.lastAnswered.load()) << "the latest ping is answered";
    EXPECT_EQ(room.messages.load(), sent) << "every message of the game's reached the room";
    // The answers went out one a pulse at most, each the latest ping's: far fewer than the pings.
    EXPECT_LT(room.pongs.load(), static_cast<int>(kPings / 2)) << "pings answered";
    std::string before;
    for (const std::string& p : room.pongPayloads) {
        EXPECT_TRUE(p == room.lastPing || (p.size() == 125 && p.compare(0, 10, before.substr(0, 10)) > 0))
            << "an answer to a ping older than one answered before";
        before = p;
    }
}

// A room that keeps the socket full never holds the game's messages back: each goes out while
// what the room sent before the one before it still waits unread. The game sends a message, and
// the next once the room has had the one before; as each comes, the room looks at the game's end
// of the connection (in this process), and counts the message if bytes that had come there before
// the previous message was sent are still unread. A connection that reads until it finds the
// socket empty before it sends can never do that, however fast either side runs: it read all
// that had come, after sending the previous message and before sending this one. The room pings
// as fast as the socket takes it, and the connection's threads are starved (a slow machine) so
// that what came is not all read within a pulse; it floods until five messages have gone out so
// (or a minute, a bound on a hang).
TEST(WebSocketFlood, TheGamesMessagesGoOutWhileARoomKeepsTheSocketFull) {
    constexpr int kWanted = 5;
    constexpr int kMost = 100000;  // messages the game sends at most
    RoomReader room;
    std::atomic<int> client{-1};                         // the game's end of the connection
    std::vector<std::atomic<uint64_t>> comeBefore(kMost);  // to it, before each message was sent
    std::atomic<int> withFloodUnread{0};
    room.onMessage = [&](const std::string& payload) {
        const int n = std::atoi(payload.c_str());
        if (n <= 0 || n >= kMost) return;
        // Unread first, then all that came: what the game has read is never taken for less.
        const int unread = bytesUnread(client.load());
        const uint64_t read = bytesCome(client.load()) - static_cast<uint64_t>(unread);
        if (unread >= 0 && read < comeBefore[static_cast<size_t>(n - 1)].load()) ++withFloodUnread;
    };
    std::atomic<bool> gotThem{false}, floodOver{false};
    ScriptedServer server([&](int fd, const std::string& request) {
        ScriptedServer::upgrade(fd, request);
        client = clientSocketOf(fd);
        room.start(fd);
        bool open = client.load() >= 0;
        if (open) {
            // The game's end may hold 4 MiB unread, as the kernel's own tuning lets it grow to at
            // its own pace, or less: a low-water mark that large makes room for it, and goes again.
            const int most = 4 << 20, one = 1;
            setsockopt(client.load(), SOL_SOCKET, SO_RCVLOWAT, &most, sizeof most);
            setsockopt(client.load(), SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
        }
        std::string chunk;
        for (int i = 0; i < (1 << 20); ++i) chunk += frame(0x89, std::string());
        // "go" leads the flood: what the game sends after it, it sends while the flood comes.
        open = open && sendAll(fd, frame(0x82, "go") + chunk);
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (open && withFloodUnread.load() < kWanted && !room.closed.load() && Clock::now() < end)
            open = sendAll(fd, chunk);
        gotThem = withFloodUnread.load() >= kWanted;
        floodOver = true;
        if (open) sendAll(fd, frame(0x82, "done"));
        room.join();
        if (room.closed.load()) sendAll(fd, frame(0x88, std::string("\x03\xE8", 2)));
        room.served = true;
    });
    const std::vector<pid_t> before = threadIds();
    auto t = net::connectWebSocket(server.url());
    ASSERT_EQ(waitState(*t, 0), 1) << t->error();
    while (room.readerId.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(client.load(), 0) << "the game's end of the connection was not found";
    // The connection's threads: those it started, not the room's.
    const std::vector<pid_t> connection = newThreads(before, {room.readerId.load()});
    bool done = false;
    int sent = 0;
    {
        // Starved while the flood lasts (so many spinners that the connection's thread runs a
        // slice at a time, far less than it has unread): then what waited is read at once.
        Starved slow(connection, [&] { return floodOver.load(); }, 48);
        // The game: it drains what comes and, once the room's "go" has come, sends a message
        // whenever the room has had the one before, until the room's "done".
        const auto start = Clock::now();
        bool go = false;
        while (!done && t->state() == 1 && Clock::now() - start < std::chrono::seconds(90)) {
            const double now = std::chrono::duration<double>(Clock::now() - start).count();
            t->update(now);
            std::vector<net::Received> got;
            t->drain(got);
            for (const net::Received& m : got) {
                const std::string text(m.bytes.begin(), m.bytes.end());
                go = go || text == "go";
                done = done || text == "done";
            }
            if (go && !done && room.messages.load() == sent && sent < kMost) {
                comeBefore[static_cast<size_t>(sent)] = bytesCome(client.load());
                const std::string n = numbered(static_cast<unsigned>(sent));
                t->send(net::Bytes(n.begin(), n.end()), now);
                ++sent;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_TRUE(gotThem.load()) << "the game's messages waited behind the flood: " << withFloodUnread.load() << " of "
                                << sent << " went out with the flood unread";
    EXPECT_TRUE(done) << t->error();
    EXPECT_EQ(t->error(), "");
    t->leave("");
    waitState(*t, 1);
    EXPECT_TRUE(waitFor(room.served));
}

// What a room sends counts against the inbox's bounds whatever its kind: text messages, which
// the game has no use for, count as binary ones do until the game next takes its messages, in
// number and in bytes, so a flood of them meets the same bound, and the words say what the room
// did. What came before the bound is still there to take.
TEST(WebSocketFlood, TextMessagesCountAgainstTheInboxBounds) {
    struct Case {
        const char* what;
        size_t binary, text;  // messages, binary first
        size_t size;          // each one's bytes
    };
    constexpr size_t kMiB = size_t{1} << 20;
    const size_t most = net::kMaxInboxMessages;
    const size_t mostMiB = net::kMaxInboxBytes / kMiB;
    const Case cases[] = {
        {"text messages, one more than the count", 0, most + 1, 1},
        {"text messages, one more than the bytes", 0, mostMiB + 1, kMiB},
        {"half binary, then text, one more than the count", most / 2, most / 2 + 1, 1},
        {"half binary, then text, one more than the bytes", mostMiB / 2, mostMiB / 2 + 1, kMiB},
    };
    for (const Case& c : cases) {
        std::string burst;
        const std::string binary = frame(0x82, std::string(c.size, 'b'));
        const std::string text = frame(0x81, std::string(c.size, 't'));
        burst.reserve(c.binary * binary.size() + c.text * text.size());
        for (size_t i = 0; i < c.binary; ++i) burst += binary;
        for (size_t i = 0; i < c.text; ++i) burst += text;
        ScriptedServer server([&](int fd, const std::string& request) {
            ScriptedServer::upgrade(fd, request);
            sendAll(fd, burst);
        });
        auto t = net::connectWebSocket(server.url());
        waitState(*t, 0);
        EXPECT_EQ(waitState(*t, 1), 2) << c.what;
        EXPECT_EQ(t->error().rfind("receiving failed (105: the room sent more than a room may, over ", 0), 0u)
            << c.what << ": " << t->error();
        std::vector<net::Received> got;
        t->drain(got);
        EXPECT_EQ(got.size(), c.binary) << c.what;
    }
}

}  // namespace
