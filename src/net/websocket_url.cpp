// Room addresses split for the handshake, and the transport's error texts (see websocket_url.h).
#include "net/websocket_url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "net/transport.h"

namespace net {
namespace {

constexpr size_t kMaxHost = 255;
constexpr size_t kMaxPart = 2047;

// "(<code>)" or "(<code>: <text>)", trailing CR, LF and blanks of the text dropped.
std::string codeAndText(int code, const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\r' || t.back() == '\n' || t.back() == ' ')) t.pop_back();
    std::string out = "(";
    out += std::to_string(static_cast<unsigned>(code));
    if (!t.empty()) out += ": " + t;
    return out + ")";
}

// "163,000": a count as the words show it.
std::string grouped(size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool hostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// What an IPv6 literal is written with: hex digits, colons, and the dots of an IPv4 tail.
bool ipv6Char(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

// Characters that may stand in a request target as they are. Everything else, and
// above all blanks and line breaks, is percent-encoded so the request line cannot change.
bool targetChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(':
        case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/':
        case '?': case '%':
            return true;
        default:
            return false;
    }
}

std::string encodeTarget(const std::string& s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const bool validEscape = c == '%' && i + 2 < s.size() && isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                                 isxdigit(static_cast<unsigned char>(s[i + 2]));
        if (targetChar(c) && (c != '%' || validEscape)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

bool parseWebSocketUrl(const std::string& url, WebSocketUrl& out, std::string& why) {
    out = WebSocketUrl();
    std::string rest;
    if (startsWithNoCase(url, "wss://")) {
        out.secure = true;
        rest = url.substr(6);
    } else if (startsWithNoCase(url, "ws://")) {
        rest = url.substr(5);
    } else if (startsWithNoCase(url, "https://")) {
        out.secure = true;
        rest = url.substr(8);
    } else if (startsWithNoCase(url, "http://")) {
        rest = url.substr(7);
    } else {
        why = "the address must begin with ws://, wss://, http:// or https://";
        return false;
    }
    out.port = out.secure ? 443 : 80;

    const size_t authorityEnd = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, authorityEnd);
    std::string tail = authorityEnd == std::string::npos ? std::string() : rest.substr(authorityEnd);
    if (authority.find('@') != std::string::npos) {
        why = "user names are not allowed in the address";
        return false;
    }
    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) {
            why = "the IPv6 address is not closed with ]";
            return false;
        }
        out.host = authority.substr(1, close - 1);
        // Brackets hold an IPv6 address only; anything else would be looked up as a name. Each
        // byte is checked first: inet_pton stops at a NUL, and what follows it would reach the
        // request's Host line.
        in6_addr probe{};
        if (out.host.size() > 45 || !std::all_of(out.host.begin(), out.host.end(), ipv6Char) ||
            inet_pton(AF_INET6, out.host.c_str(), &probe) != 1) {
            why = "the IPv6 address is not valid";
            return false;
        }
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                why = "unexpected text after the IPv6 address";
                return false;
            }
            portText = after.substr(1);
            if (portText.empty()) {
                why = "the port is empty";
                return false;
            }
        }
    } else {
        const size_t colon = authority.find(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) {
                why = "the port is empty";
                return false;
            }
        }
        for (char c : out.host) {
            if (!hostNameChar(c)) {
                why = "the host name has characters that are not allowed";
                return false;
            }
        }
    }
    if (out.host.empty() || out.host.size() > kMaxHost) {
        why = out.host.empty() ? "the address names no host" : "the host name is too long";
        return false;
    }
    if (!portText.empty()) {
        uint32_t port = 0;
        for (char c : portText) {
            if (c < '0' || c > '9' || port > 65535) {
                why = "the port is not a number from 1 to 65535";
                return false;
            }
            port = port * 10 + static_cast<uint32_t>(c - '0');
        }
        if (port == 0 || port > 65535) {
            why = "the port is not a number from 1 to 65535";
            return false;
        }
        out.port = static_cast<uint16_t>(port);
    }

    const size_t hash = tail.find('#');
    if (hash != std::string::npos) tail.resize(hash);
    const size_t question = tail.find('?');
    const std::string path = tail.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : tail.substr(question);
    if (path.size() > kMaxPart || query.size() > kMaxPart) {
        why = "the path or query is too long";
        return false;
    }
    out.target = encodeTarget(path + query);
    if (out.target.empty() || out.target[0] != '/') out.target = "/" + out.target;
    return true;
}

ServerAddress checkServerAddress(const std::string& url, std::string& why) {
    WebSocketUrl parsed;
    if (!parseWebSocketUrl(url, parsed, why)) return ServerAddress::Malformed;
    // parseWebSocketUrl took a scheme ending in "://", so the authority starts after it.
    const size_t authority = url.find("://") + 3;
    const size_t end = url.find_first_of("/?#", authority);
    if (end == std::string::npos || url.compare(end, std::string::npos, "/") == 0) return ServerAddress::Ok;
    why = "the address holds a path, query or fragment";
    return ServerAddress::HasPath;
}

std::string failedText(const std::string& what, int code, const std::string& text) {
    return what + " failed " + codeAndText(code, text);
}

std::string failedText(const std::string& what, int code, const std::string& text, const std::string& why) {
    if (why.empty()) return failedText(what, code, text);
    return what + " failed: " + why + " " + codeAndText(code, text);
}

std::string inboxFullError() {
    return failedText("receiving", ENOBUFS, kInboxFullReason);
}

InboxFull inboxFull(bool byCount, double since, double waitSeconds) {
    // The bounds hold all a room may send for as long as a connection waits for the game: filled
    // sooner, they were filled by a room that sent more than a room may.
    if (since < std::min(waitSeconds, kGameWaitSeconds)) {
        static_assert(kMaxInboxBytes % (size_t{1} << 20) == 0, "the bytes' bound is said in MiB");
        const std::string bound =
            byCount ? grouped(kMaxInboxMessages) + " messages" : std::to_string(kMaxInboxBytes >> 20) + " MiB";
        const double seconds = since > 0.0 ? since : 0.0;
        char text[160];
        std::snprintf(text, sizeof text, "the room sent more than a room may, over %s in %.*f s", bound.c_str(),
                      seconds < 10.0 ? 2 : 0, seconds);
        return {failedText("receiving", ENOBUFS, text), 1008, kFloodReason};
    }
    // A give-up of the game's own: a normal close that says why.
    return {inboxFullError(), 1000, kInboxFullReason};
}

}  // namespace net
