// The value of the player's identity for a host: an HMAC over the host's name (see identity.h).
#include "net/identity.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace net {

// Each byte becomes two digits, high nibble first, so a byte 0xA7 gives "a7" and count bytes give
// 2 * count characters.
std::string lowerHex(const uint8_t* bytes, size_t count) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

std::string identityForHost(const Identity& identity, const std::string& host, uint16_t port) {
    std::string message = "tulmo room host ";
    // Only ASCII capitals are lowered, so "Host.EXAMPLE" becomes "host.example" while other bytes
    // pass through unchanged.
    for (char c : host) message += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    message += ':';
    message += std::to_string(port);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HMAC returns null on failure, and the caller then gets an empty string rather than a partial
    // digest.
    if (!HMAC(EVP_sha256(), identity.data(), static_cast<int>(identity.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length)) {
        return std::string();
    }
    // SHA-256 sets length to 32, giving 64 hex digits.
    return lowerHex(digest, length);
}

}  // namespace net
