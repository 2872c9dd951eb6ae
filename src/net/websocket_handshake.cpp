// The WebSocket upgrade handshake: plain functions on text (see websocket_handshake.h).
#include "net/websocket_handshake.h"

#include <openssl/evp.h>

#include <vector>

#include "net/identity.h"
#include "net/websocket_frames.h"

namespace net {
namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The line of `text` that starts at `from`, without its end (a CRLF or a bare LF); `next` is
// where the line after it starts, or npos for the last.
std::string lineAt(const std::string& text, size_t from, size_t& next) {
    const size_t lf = text.find('\n', from);
    next = lf == std::string::npos ? std::string::npos : lf + 1;
    size_t end = lf == std::string::npos ? text.size() : lf;
    if (lf != std::string::npos && end > from && text[end - 1] == '\r') --end;
    return text.substr(from, end - from);
}

// Calls `field(name, value)` for each field of an answer's header after its status line, the
// name in lower case and both trimmed. A line that starts with a blank continues the field
// before it (an obsolete fold), joined with one space, as HTTP/1.1 reads it.
template <typename Field>
void forEachHeaderField(const std::string& head, Field field) {
    std::string name, value;
    bool open = false;
    size_t pos = 0;
    lineAt(head, 0, pos);
    while (pos != std::string::npos) {
        const std::string line = lineAt(head, pos, pos);
        if (!line.empty() && blank(line[0])) {
            if (open) value = trim(value + " " + trim(line));
            continue;
        }
        if (open) field(name, value);
        const size_t colon = line.find(':');
        open = colon != std::string::npos;
        if (open) {
            name = lower(trim(line.substr(0, colon)));
            value = trim(line.substr(colon + 1));
        }
    }
    if (open) field(name, value);
}

// A field name is an HTTP token: a byte outside one (a blank, a CR, a NUL) makes the line no
// field any reader agrees on, so the answer is refused rather than the line skipped.
bool tokenByte(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    for (const char* t = "!#$%&'*+-.^_`|~"; *t != '\0'; ++t)
        if (ch == *t) return true;
    return false;
}

// The elements of a comma-separated field value, blanks around each trimmed and empty ones
// dropped. A field that comes on several lines is one list of all their elements.
void addListElements(const std::string& value, std::vector<std::string>& elements) {
    size_t from = 0;
    while (from <= value.size()) {
        size_t comma = value.find(',', from);
        if (comma == std::string::npos) comma = value.size();
        const std::string element = trim(value.substr(from, comma - from));
        if (!element.empty()) elements.push_back(element);
        from = comma + 1;
    }
}

std::string firstLine(const std::string& head) {
    size_t next = 0;
    return lineAt(head, 0, next);
}

// A line as it came, in quotes: printable ASCII as it is, any other byte as \xNN, a quote or a
// backslash escaped, at most kMaxQuotedLine characters.
std::string quoted(const std::string& line) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        std::string shown;
        if (c == '"' || c == '\\') {
            shown = std::string("\\") + ch;
        } else if (c >= 0x20 && c < 0x7F) {
            shown = std::string(1, ch);
        } else {
            shown = std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        }
        if (out.size() + shown.size() > kMaxQuotedLine) return "\"" + out + "...\"";
        out += shown;
    }
    return "\"" + out + "\"";
}

// Why a line of an answer's header after its status line is no field, or "" when all are:
// each is a name, a colon and a value, or a fold continuing the one before.
std::string headerLineFault(const std::string& head) {
    size_t pos = 0;
    lineAt(head, 0, pos);
    while (pos != std::string::npos) {
        const std::string line = lineAt(head, pos, pos);
        if (!line.empty() && blank(line[0])) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) return "its header line " + quoted(line) + " has no colon";
        if (colon == 0) return "its header line " + quoted(line) + " has no name";
        const std::string name = line.substr(0, colon);
        for (const char c : name)
            if (!tokenByte(c)) return "its header name " + quoted(name) + " holds a byte no name may hold";
    }
    return std::string();
}

}  // namespace

std::string newUpgradeKey() {
    uint8_t keyBytes[16];
    randomBytes(keyBytes, sizeof keyBytes);
    return base64(keyBytes, sizeof keyBytes);
}

std::string upgradeRequestText(const UpgradeRequest& request) {
    const WebSocketUrl& u = request.url;
    const bool defaultPort = u.port == (u.secure ? 443 : 80);
    std::string hostHeader;
    if (u.host.find(':') != std::string::npos) {
        hostHeader.append("[").append(u.host).append("]");
    } else {
        hostHeader.append(u.host);
    }
    if (!defaultPort) hostHeader.append(":").append(std::to_string(u.port));
    std::string text;
    text.append("GET ").append(u.target).append(" HTTP/1.1\r\nHost: ").append(hostHeader);
    text.append("\r\nUser-Agent: Tulmo/1.0\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ");
    text.append(request.key).append("\r\nSec-WebSocket-Version: 13\r\n");
    if (!request.identity.empty()) text.append(kIdentityHeader).append(": ").append(request.identity).append("\r\n");
    text.append("\r\n");
    return text;
}

std::string base64(const uint8_t* data, size_t n) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        uint32_t v = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < n) v |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < n) v |= data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < n ? kAlphabet[v & 63] : '=';
    }
    return out;
}

std::string expectedAccept(const std::string& key) {
    const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(joined.data(), joined.size(), digest, &len, EVP_sha1(), nullptr);
    return base64(digest, len);
}

StatusLine readStatusLine(const std::string& head) {
    const std::string line = firstLine(head);
    const auto at = [&](size_t i) { return i < line.size() ? line[i] : '\0'; };
    const auto digit = [&](size_t i) { return at(i) >= '0' && at(i) <= '9'; };
    StatusLine s;
    // Names and digits exactly as HTTP/1.1 spells them: "http/1.1" or "HTTP/1.1 0101" is no status.
    s.wellFormed = line.compare(0, 5, "HTTP/") == 0 && digit(5) && at(6) == '.' && digit(7) && at(8) == ' ' &&
                   digit(9) && digit(10) && digit(11) && (line.size() == 12 || at(12) == ' ');
    if (!s.wellFormed) return s;
    s.major = at(5) - '0';
    s.minor = at(7) - '0';
    s.code = (at(9) - '0') * 100 + (at(10) - '0') * 10 + (at(11) - '0');
    return s;
}

size_t headerEnd(const std::string& got, size_t from, size_t& body) {
    // Each line ends in a CRLF or a bare LF, as a recipient may read them: the header ends at
    // the first empty line.
    for (size_t lf = got.find('\n', from); lf != std::string::npos; lf = got.find('\n', lf + 1)) {
        size_t after = lf + 1;
        if (after < got.size() && got[after] == '\r') ++after;
        if (after >= got.size()) break;
        if (got[after] != '\n') continue;
        body = after + 1;
        return lf > from && got[lf - 1] == '\r' ? lf - 1 : lf;
    }
    body = std::string::npos;
    return std::string::npos;
}

bool interimAnswer(const StatusLine& line) {
    return line.wellFormed && line.code >= 100 && line.code <= 199 && line.code != 101;
}

std::string statusLineFault(const std::string& head) {
    if (readStatusLine(head).wellFormed) return std::string();
    const std::string line = firstLine(head);
    if (line.empty()) return "the server answered with an empty line where its status line belongs";
    return "the server answered " + quoted(line) + ", which is not an HTTP status line";
}

std::string upgradeAnswerFault(const std::string& head, const std::string& key) {
    std::vector<std::string> upgrade, connection, picked;
    int accepts = 0;
    bool accepted = false;
    const std::string expected = expectedAccept(key);
    forEachHeaderField(head, [&](const std::string& name, const std::string& value) {
        if (name == "upgrade") addListElements(value, upgrade);
        if (name == "connection") addListElements(value, connection);
        if (name == "sec-websocket-accept") {
            ++accepts;
            accepted = value == expected;
        }
        // Neither extensions nor a subprotocol were offered, so the server may not name one; an
        // empty line names none.
        if (name == "sec-websocket-extensions" || name == "sec-websocket-protocol") addListElements(value, picked);
    });
    const std::string invalid = "the server's upgrade answer is not valid: ";
    const StatusLine status = readStatusLine(head);
    if (!status.wellFormed) return statusLineFault(head);
    if (status.code != 101) return invalid + "its status is not 101";
    // The upgrade is HTTP/1.1's: no other version switches to a WebSocket. A later minor
    // version is read as the highest one spoken here, 1.1.
    if (status.major != 1 || status.minor < 1)
        return invalid + "it is HTTP/" + std::to_string(status.major) + "." + std::to_string(status.minor) +
               ", not HTTP/1.1";
    const std::string lineFault = headerLineFault(head);
    if (!lineFault.empty()) return invalid + lineFault;
    // A 101's Upgrade names every protocol switched to, lowest layer first: websocket alone.
    if (upgrade.size() != 1 || lower(upgrade[0]) != "websocket") return invalid + "its Upgrade is not websocket";
    bool upgrading = false;
    for (const std::string& option : connection) upgrading = upgrading || lower(option) == "upgrade";
    if (!upgrading) return invalid + "its Connection holds no Upgrade";
    // A single value, never a list: a second line is no part of one accept key.
    if (accepts > 1) return invalid + "it gives its accept key more than once";
    if (!accepted) return "the server's accept key is wrong";
    if (!picked.empty()) return invalid + "it picks an extension or a subprotocol that was not offered";
    return std::string();
}

// The value of a header field (name in lower case) in an answer's header, or "" when absent.
std::string headerField(const std::string& head, const std::string& name) {
    std::string found;
    bool seen = false;
    forEachHeaderField(head, [&](const std::string& n, const std::string& v) {
        if (!seen && n == name) {
            found = v;
            seen = true;
        }
    });
    return found;
}

// The host says why it refused in a short plain-text body; a proxy in front of it answers with a
// web page. Only such a body is read, and only its first kMaxRefusalBody bytes: a refusal is
// reported either way.
size_t refusalBodyLength(const std::string& head) {
    const std::string type = lower(headerField(head, "content-type"));
    if (!plainRefusal(head) && type.rfind("text/html", 0) != 0) return 0;
    if (!headerField(head, "transfer-encoding").empty()) return 0;
    size_t want = kMaxRefusalBody;
    const std::string length = headerField(head, "content-length");
    if (!length.empty()) {
        size_t n = 0;
        for (const char c : length) {
            if (c < '0' || c > '9') return 0;
            n = n * 10 + static_cast<size_t>(c - '0');
            if (n > kMaxRefusalBody) break;
        }
        if (n < want) want = n;
    }
    return want;
}

bool plainRefusal(const std::string& head) {
    const std::string type = lower(headerField(head, "content-type"));
    return type.empty() || type.rfind("text/plain", 0) == 0;
}

std::string refusalCause(int status, const std::string& body) {
    // nginx's own page for a plain request that reached a port it serves over TLS.
    if (status == 400 && lower(body).find("plain http request was sent to https port") != std::string::npos)
        return "a plain request reached a port that speaks TLS (try wss://)";
    if (status == 502) return "a proxy in front of the room could not reach the room's host, which may be down";
    if (status == 504) return "a proxy in front of the room had no answer from the room's host in time";
    return std::string();
}

// A refusal's body as one line for the error text: printable ASCII only, every run of
// blanks and line breaks one space, at most kMaxRefusalText characters.
std::string refusalLine(const std::string& body) {
    std::string out;
    bool blank = false;
    for (const char ch : body) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !out.empty();
            continue;
        }
        if (c < 0x20 || c >= 0x7F) continue;
        if (blank) out += ' ';
        blank = false;
        out += static_cast<char>(c);
    }
    if (out.size() > kMaxRefusalText) out = out.substr(0, kMaxRefusalText - 3) + "...";
    return out;
}

std::string refusalText(int status, const std::string& refusal, const std::string& cause) {
    std::string text = "the server answered " + std::to_string(status) + " instead of opening a WebSocket";
    if (!refusal.empty()) text += ": " + refusal;
    if (!cause.empty()) text += ": " + cause;
    return text;
}

std::string hungUpAnswerWords(const std::string& head, bool mayBeTls) {
    if (mayBeTls) return "the server hung up without an HTTP answer and may speak TLS (try wss://)";
    return head.empty() ? "the server hung up without an HTTP answer" : "the server hung up midway through its HTTP answer";
}

}  // namespace net
