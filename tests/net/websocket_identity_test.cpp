// The player's identity on the WebSocket upgrade: the value for the host the address names, on
// one Tulmo-Identity line, and no line at all without an identity.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "net/identity.h"
#include "net/transport.h"
#include "scripted_server.h"

namespace {

using namespace nettest;

// Six connections go to one scripted server, which keeps each upgrade request so its identity line
// can be checked.
TEST(WebSocketIdentity, TheUpgradeCarriesTheValueForThatHostAlone) {
    net::Identity ann{}, bob{};
    // The two identities differ only in their fill byte, which is enough for different derived
    // values.
    ann.fill(0x11);
    bob.fill(0x22);
    struct Case {
        const char* what;
        std::optional<net::Identity> identity;
        const char* host;     // as the address names it
        const char* derived;  // the host the value is derived for
    };
    // The value depends on the identity, the host in lower case and the port. "LocalHost" must
    // give the same value as "localhost", but not the same as the numeric address.
    const Case cases[] = {
        {"ann by address", ann, "127.0.0.1", "127.0.0.1"},
        {"ann by address again", ann, "127.0.0.1", "127.0.0.1"},
        {"ann by name", ann, "localhost", "localhost"},
        {"ann by name in capitals", ann, "LocalHost", "localhost"},
        {"bob by address", bob, "127.0.0.1", "127.0.0.1"},
        {"no identity", std::nullopt, "127.0.0.1", ""},
    };
    constexpr int kCases = static_cast<int>(sizeof cases / sizeof cases[0]);
    std::mutex lock;
    std::vector<std::string> requests;
    ScriptedServer server(
        [&](int fd, const std::string& request) {
            {
                // The handler runs on the server's side of the connection, so the shared request
                // list is guarded by the mutex.
                const std::lock_guard<std::mutex> hold(lock);
                requests.push_back(request);
            }
            ScriptedServer::upgrade(fd, request);
        },
        true, kCases);
    const uint16_t port = static_cast<uint16_t>(server.port);
    std::vector<std::string> values;
    for (int i = 0; i < kCases; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        {
            // The transport lives only in this scope and is dropped once open, so each case uses a
            // connection of its own.
            auto t = net::connectWebSocket("ws://" + std::string(c.host) + ":" + std::to_string(port) + "/net/test",
                                           net::kSilentGameSeconds, c.identity);
            ASSERT_EQ(waitState(*t, 0), 1) << t->error();
        }
        std::string request;
        {
            const std::lock_guard<std::mutex> hold(lock);
            // Exactly one new request per case, in order, so index i is this case's request.
            ASSERT_EQ(requests.size(), static_cast<size_t>(i + 1));
            request = requests[static_cast<size_t>(i)];
        }
        const std::vector<std::string> lines = headerValues(request, net::kIdentityHeader);
        if (!c.identity) {
            EXPECT_TRUE(lines.empty()) << request;
            EXPECT_EQ(request.find("Identity"), std::string::npos) << request;
            values.emplace_back();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << request;
        EXPECT_TRUE(std::regex_match(lines[0], std::regex("[0-9a-f]{64}"))) << lines[0];
        // The line must hold exactly the value identityForHost derives for the lower-cased host
        // and this port.
        EXPECT_EQ(lines[0], net::identityForHost(*c.identity, c.derived, port));
        values.push_back(lines[0]);
    }
    // The values recorded above are compared by case: the first row is compared with the second,
    // third and fifth, and the third with the fourth.
    EXPECT_EQ(values[1], values[0]) << "the same for the same identity and host";
    EXPECT_NE(values[2], values[0]) << "another for another host name";
    EXPECT_EQ(values[3], values[2]) << "the host name in any case";
    EXPECT_NE(values[4], values[0]) << "another for another identity";
}

}  // namespace
