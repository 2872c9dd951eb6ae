/*
 * Tests how the game turns options into a room address and a connected client. `roomAddress` and
 * `percentEncode` are checked against fixed strings. `connect` is then driven by `frameUntil`,
 * which advances a made-up 60 Hz clock within a wall-time bound, through three cases: the practice
 * room joining, an unusable address ending in state 3, and hosted rooms sending an identity
 * header. The header test shares a request list between the scripted server's handler and the test
 * under a mutex, and switches homes before each connect so each call reads that home's identity
 * file.
 */
#include "game/connect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "../net/scripted_server.h"
#include "game/identity_file.h"
#include "scratch_home.h"

namespace {

// Sets only the four fields the address depends on; every other option keeps its default.
game::Options serverOptions(const std::string& server, const std::string& room, int bots, float skill) {
    game::Options o;
    o.server = server;
    o.room = room;
    o.bots = bots;
    o.skill = skill;
    return o;
}

TEST(Connect, RoomAddress) {
    struct Case {
        const char* server;
        const char* room;
        int bots;
        float skill;
        const char* expected;
    };
    // One trailing slash on the server is dropped and a missing one added, but "//" keeps one
    // extra. Skill prints with six decimals (0.55f gives "0.550000"), and bots pass through even
    // when negative. Room bytes outside the unreserved set become uppercase %XX, so '?', '&', '#',
    // '/', '%' or CR LF in a room name stay inside the path segment. An empty room leaves
    // "/net/?".
    const std::vector<Case> cases = {
        {"wss://example.org/", "saloon", 5, 0.55f, "wss://example.org/net/saloon?bots=5&skill=0.550000"},
        {"wss://example.org", "saloon", 5, 0.55f, "wss://example.org/net/saloon?bots=5&skill=0.550000"},
        {"wss://example.org//", "saloon", 5, 0.55f, "wss://example.org//net/saloon?bots=5&skill=0.550000"},
        {"ws://127.0.0.1:8080/rooms/", "saloon", 0, 1.0f, "ws://127.0.0.1:8080/rooms/net/saloon?bots=0&skill=1.000000"},
        {"ws://h", "saloon", -3, 0.0f, "ws://h/net/saloon?bots=-3&skill=0.000000"},
        {"ws://h", "a-b_c.d~9Z", 11, 0.25f, "ws://h/net/a-b_c.d~9Z?bots=11&skill=0.250000"},
        {"ws://h", "back room", 1, 0.5f, "ws://h/net/back%20room?bots=1&skill=0.500000"},
        {"ws://h", "x?bots=11&skill=1.000000#", 1, 0.5f,
         "ws://h/net/x%3Fbots%3D11%26skill%3D1.000000%23?bots=1&skill=0.500000"},
        {"ws://h", "a/../b", 1, 0.5f, "ws://h/net/a%2F..%2Fb?bots=1&skill=0.500000"},
        {"ws://h", "100%", 1, 0.5f, "ws://h/net/100%25?bots=1&skill=0.500000"},
        {"ws://h", "a\r\nHost: evil", 1, 0.5f, "ws://h/net/a%0D%0AHost%3A%20evil?bots=1&skill=0.500000"},
        {"ws://h", "caf\xC3\xA9", 1, 0.5f, "ws://h/net/caf%C3%A9?bots=1&skill=0.500000"},
        {"ws://h", "", 1, 0.5f, "ws://h/net/?bots=1&skill=0.500000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game::roomAddress(serverOptions(c.server, c.room, c.bots, c.skill)), c.expected)
            << c.server << " " << c.room;
    }
}

TEST(Connect, PercentEncodingKeepsOnlyUnreservedCharacters) {
    std::string all;
    // Byte 0 is left out of this loop and checked on its own below, together with 0xFF, for exact
    // uppercase output.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string encoded = game::percentEncode(all);
    for (const char c : encoded) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_' || c == '~' || c == '%';
        EXPECT_TRUE(ok) << static_cast<int>(static_cast<unsigned char>(c));
    }
    EXPECT_EQ(game::percentEncode(std::string("\0\xFF", 2)), "%00%FF");
}

// Frames a client on a made-up clock until `done` or `seconds` of wall time passed.
template <typename Done>
void frameUntil(net::Client& client, double seconds, Done done) {
    // The frame clock advances 1/60 s per pass whatever real time passed, and the 1 ms sleep keeps
    // the loop from spinning while the client waits on its transport.
    const auto start = std::chrono::steady_clock::now();
    double now = 0.0;
    while (!done() && std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
        now += 1.0 / 60.0;
        client.frame(now, 1.0f / 60.0f, 0, 0.0f, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(Connect, WithoutServerJoinsThePracticeRoom) {
    game::Options o;
    o.server = "";
    // The client keeps only the first 15 characters: "a name longer t".
    o.name = "a name longer than fifteen";
    o.bots = 2;
    net::Conditions conditions;
    std::unique_ptr<net::Client> client = game::connect(o, &conditions);
    ASSERT_TRUE(client);
    // Before any frame the client has not joined: state 0 and no id.
    EXPECT_EQ(client->state, 0);
    EXPECT_EQ(client->myId, -1);
    EXPECT_EQ(client->name, "a name longer t");
    frameUntil(*client, 30.0, [&] { return client->state == 1 && client->haveOwn; });
    EXPECT_EQ(client->state, 1);
    EXPECT_GE(client->myId, 0);
}

TEST(Connect, AnAddressTheTransportCannotUseEndsAsALostConnection) {
    net::Conditions conditions;
    // A scheme the transport cannot use must still yield a client, which then reaches state 3 with
    // a non-empty error.
    std::unique_ptr<net::Client> client =
        game::connect(serverOptions("gopher://example.org", "saloon", 5, 0.55f), &conditions);
    ASSERT_TRUE(client);
    frameUntil(*client, 30.0, [&] { return client->state == 3; });
    EXPECT_EQ(client->state, 3);
    EXPECT_FALSE(client->error().empty());
}

// The identity kept in the home.
net::Identity keptIdentity(const testutil::ScratchHome& home) {
    // A file that does not parse fails the test and returns an all-zero identity.
    std::ifstream in(home.identityFile());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    net::Identity identity{};
    EXPECT_TRUE(game::parseIdentity(text, identity)) << text;
    return identity;
}

// A hosted room is given the identity kept in the home folder as the value for that host alone:
// the same on the next run from that home, another from another home or for another host name.
// The practice room makes no identity.
TEST(Connect, AHostedRoomIsGivenTheHomesIdentityForThatHostAlone) {
    const testutil::ScratchHome ann("ann"), bob("bob"), carol("carol");
    std::mutex lock;
    std::vector<std::string> requests;
    // The handler records each raw request under the lock before upgrading it, as `identityFor`
    // reads the list from the test thread.
    nettest::ScriptedServer server(
        [&](int fd, const std::string& request) {
            {
                const std::lock_guard<std::mutex> hold(lock);
                requests.push_back(request);
            }
            nettest::ScriptedServer::upgrade(fd, request);
        },
        true, 4);
    // Returns the identity header of the first request that arrived after this call began; "no
    // request" and "no identity" make a missing value show in the comparisons below.
    const auto identityFor = [&](const testutil::ScratchHome& home, const std::string& host) {
        home.use();
        size_t before = 0;
        {
            const std::lock_guard<std::mutex> hold(lock);
            before = requests.size();
        }
        net::Conditions conditions;
        const std::string address = "ws://" + host + ":" + std::to_string(server.port);
        std::unique_ptr<net::Client> client = game::connect(serverOptions(address, "saloon", 0, 0.5f), &conditions);
        // Until the connection opened, not merely until the request came: a game that goes away
        // while it waits for the answer probes the server for TLS on a connection of its own,
        // which would reach this server as an empty request.
        frameUntil(*client, 30.0, [&] {
            const std::lock_guard<std::mutex> hold(lock);
            return requests.size() > before && client->transport->state() != 0;
        });
        const std::lock_guard<std::mutex> hold(lock);
        if (requests.size() <= before) return std::string("no request");
        // Exactly one identity header is expected per request.
        const std::vector<std::string> values = nettest::headerValues(requests[before], net::kIdentityHeader);
        EXPECT_EQ(values.size(), 1u) << requests[before];
        return values.empty() ? std::string("no identity") : values[0];
    };
    const std::string annFirst = identityFor(ann, "127.0.0.1");
    const std::string annAgain = identityFor(ann, "127.0.0.1");
    const std::string bobFirst = identityFor(bob, "127.0.0.1");
    // Same home and server, but another host name, so a different value is expected.
    const std::string annByName = identityFor(ann, "localhost");
    const uint16_t port = static_cast<uint16_t>(server.port);

    // The header must equal the kept identity derived for this host and port, not the raw
    // identity.
    EXPECT_EQ(annFirst, net::identityForHost(keptIdentity(ann), "127.0.0.1", port));
    EXPECT_EQ(annAgain, annFirst);
    EXPECT_EQ(bobFirst, net::identityForHost(keptIdentity(bob), "127.0.0.1", port));
    EXPECT_NE(bobFirst, annFirst);
    EXPECT_EQ(annByName, net::identityForHost(keptIdentity(ann), "localhost", port));
    EXPECT_NE(annByName, annFirst);

    carol.use();
    game::Options practice;
    practice.server = "";
    practice.bots = 0;
    net::Conditions conditions;
    EXPECT_TRUE(game::connect(practice, &conditions));
    // `symlink_status` counts even a dangling link at the path as something made.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(carol.identityFile())));
}

}  // namespace
