// The player's identity as a room host sees it: a value of its own for every host, so that a
// host can tell this game from another at the same address, and two hosts cannot tell they saw
// the same player.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

// The identity the game keeps: random bytes, never shown.
constexpr size_t kIdentityBytes = 32;
using Identity = std::array<uint8_t, kIdentityBytes>;

// The upgrade request's header that carries the value for the host.
constexpr const char* kIdentityHeader = "Tulmo-Identity";

// The bytes as lowercase hex digits, two a byte.
std::string lowerHex(const uint8_t* bytes, size_t count);

// HMAC-SHA256 keyed with the identity over "tulmo room host <host>:<port>", the host as the
// address names it (an IPv6 literal without brackets) in lower case, the port the one connected
// to. 64 lowercase hex digits; empty in the unlikely case that the library fails.
std::string identityForHost(const Identity& identity, const std::string& host, uint16_t port);

}  // namespace net
