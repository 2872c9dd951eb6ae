// The value a room host is given for the player's identity: HMAC-SHA256 of the host's address,
// keyed with the identity.
#include <gtest/gtest.h>

#include <string>

#include "net/identity.h"

namespace {

net::Identity countingIdentity() {
    net::Identity identity{};
    for (size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<uint8_t>(i);
    return identity;
}

// The expected figures were worked out apart from this code, with Python's hmac module and
// `openssl dgst -sha256 -mac HMAC -macopt hexkey:000102...1f` over "tulmo room host <host>:<port>".
TEST(Identity, ForAHostIsTheKeyedHashOfItsAddress) {
    struct Case {
        const char* host;
        uint16_t port;
        const char* value;
    };
    const Case cases[] = {
        {"example.org", 443, "386be1bc94b08d03ab251ceb6a02f79970c22b91610861fb81dd62de51c79d4d"},
        {"Example.ORG", 443, "386be1bc94b08d03ab251ceb6a02f79970c22b91610861fb81dd62de51c79d4d"},  // case folded
        {"::1", 8080, "075c64c9f8ec47eca1a61ef9c7308abe29c779d018070cfb8f0c19f844329bbf"},
        {"127.0.0.1", 80, "54005c736e36de4fe3da38391dd8056e0557e4ad36403f4e5a403b7e661fe99e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        EXPECT_EQ(net::identityForHost(countingIdentity(), c.host, c.port), c.value);
    }
}

// Another host, port or identity gives a value of its own.
TEST(Identity, AnotherHostPortOrIdentityGivesAnotherValue) {
    const net::Identity identity = countingIdentity();
    net::Identity other = identity;
    other[31] ^= 1;
    const std::string value = net::identityForHost(identity, "example.org", 443);
    EXPECT_NE(net::identityForHost(identity, "example.net", 443), value);
    EXPECT_NE(net::identityForHost(identity, "example.org", 8443), value);
    EXPECT_NE(net::identityForHost(other, "example.org", 443), value);
}

TEST(Identity, LowerHexHasTwoDigitsAByte) {
    const uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(net::lowerHex(bytes, sizeof bytes), "000fa0ff");
    EXPECT_EQ(net::lowerHex(bytes, 0), "");
}

}  // namespace
