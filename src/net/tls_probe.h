// Telling a TLS server from a plain one that hung up on a plain request. A TLS server built on
// OpenSSL (the room host's wss:// among them) hangs up on an HTTP request without a byte, just
// as a plain server that stops or gives up does, so silence alone says nothing.
#pragma once
#include <sys/socket.h>

#include <atomic>
#include <string>

namespace net {

// The first bytes of a TLS record a server sends first: an alert (0x15) or a handshake (0x16)
// of SSL 3.0 to TLS 1.3 (0x03 0x00..0x04). False for fewer than three bytes.
bool looksLikeTls(const std::string& received);

// Connects once more to `address`, sends a TLS ClientHello naming `host`, and answers whether
// what comes back looksLikeTls(). False when the connection fails, the server hangs up without
// three bytes, `timeoutMs` runs out or `stop` becomes true.
bool answersInTls(const sockaddr* address, socklen_t length, const std::string& host, int timeoutMs,
                  const std::atomic<bool>& stop);

}  // namespace net
