// Splitting a room address into what the WebSocket handshake needs, and the shape of the
// transport's error texts.
#pragma once
#include <cstdint>
#include <string>

namespace net {

struct WebSocketUrl {
    bool secure = false;
    std::string host;    // without brackets for an IPv6 literal
    uint16_t port = 0;
    std::string target;  // path and query, percent-encoded where needed; "/" when empty
};

// "ws://" and "http://" are plain, "wss://" and "https://" use TLS, in any case: an address
// written as a web page's means the same WebSocket, and one that names https:// is never sent in
// the clear. False with a reason for anything else (other schemes, user info, bad ports or
// hosts, overlong parts).
bool parseWebSocketUrl(const std::string& url, WebSocketUrl& out, std::string& why);

// A room server's address is a scheme, a host and a port, and at most one "/" after them: the
// client adds the room's path and query itself. `why` says what is wrong unless Ok.
enum class ServerAddress { Ok, Malformed, HasPath };
ServerAddress checkServerAddress(const std::string& url, std::string& why);

// "<what> failed (<code>)" or "<what> failed (<code>: <text>)", trailing CR, LF and
// blanks of the text dropped.
std::string failedText(const std::string& what, int code, const std::string& text);

// "<what> failed: <why> (<code>: <text>)": the reason in words first, the raw code and text
// kept at the end; as above when `why` is empty.
std::string failedText(const std::string& what, int code, const std::string& text, const std::string& why);

}  // namespace net
