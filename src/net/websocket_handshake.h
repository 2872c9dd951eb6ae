// The WebSocket upgrade handshake of the client (RFC 6455): the request, the check of the
// server's answer, and the words for a refusal. Plain functions on text, with no socket.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/websocket_url.h"

namespace net {

constexpr size_t kMaxResponseHeader = 16384;
constexpr size_t kMaxRefusalBody = 1024;  // read of a refusal's body, at most
constexpr size_t kMaxRefusalText = 200;   // shown of it, at most

// What the upgrade request is made of.
struct UpgradeRequest {
    WebSocketUrl url;
    std::string key;  // Sec-WebSocket-Key: newUpgradeKey()
    // Tulmo-Identity: the player's value for this host (identityForHost); no such line when empty.
    std::string identity;
};

// A fresh Sec-WebSocket-Key: 16 random bytes in base64.
std::string newUpgradeKey();

// The request's bytes, up to and with the blank line that ends its header.
std::string upgradeRequestText(const UpgradeRequest& request);

// Base64 of `n` bytes, padded.
std::string base64(const uint8_t* data, size_t n);

// The Sec-WebSocket-Accept a server must answer `key` with.
std::string expectedAccept(const std::string& key);

constexpr size_t kMaxQuotedLine = 64;  // shown of a status line that is not HTTP, at most

// The status line of an answer's header, as read: "HTTP/" digit "." digit, one space, a status
// of three digits, then a space and the reason (which may be empty) or the end of the line. A
// lone code without its space is read too, as lenient readers do.
struct StatusLine {
    bool wellFormed = false;
    int major = 0;
    int minor = 0;
    int code = 0;  // 0 unless well formed
};
StatusLine readStatusLine(const std::string& head);

// Where the header of the answer that starts at `from` ends: the end of its last line, before
// the line break, with `body` where what follows the empty line after it begins; npos for both
// while the empty line has not come. Lines end in a CRLF or a bare LF, as HTTP/1.1 lets a
// recipient read them.
size_t headerEnd(const std::string& got, size_t from, size_t& body);

// An interim answer (100 Continue, 103 Early Hints), which a final one follows: any 1xx but 101,
// which is the final answer to an upgrade.
bool interimAnswer(const StatusLine& line);

// The words for an answer whose status line is not HTTP, quoting it ("" when it is).
std::string statusLineFault(const std::string& head);

// What is wrong with a 101 answer's header to a request with `key`, or "" when it opens the
// WebSocket: a status line in HTTP/1.1 (or a later HTTP/1.x, read as 1.1) with the status 101, Upgrade websocket alone, Connection
// holding the token Upgrade, one Sec-WebSocket-Accept that matches the key, no extension nor
// subprotocol named. A field that comes on several lines is one comma-separated list; names and
// tokens in any case.
std::string upgradeAnswerFault(const std::string& head, const std::string& key);

// The value of a header field (name in lower case) in an answer's header, or "" when absent.
std::string headerField(const std::string& head, const std::string& name);

// How many bytes of a refusal's body are read: only a short body of plain text (the host's
// reason) or a web page (a proxy's error page, read for its cause), of a known length or up to
// the end of the answer, is; 0 for any other.
size_t refusalBodyLength(const std::string& head);

// Whether a refusal's body is plain text, whose line the player reads; a web page is not shown.
bool plainRefusal(const std::string& head);

// What an answer with `status` other than 101 tells of its cause, in words, beyond the line its
// body says; "" when nothing is known. A web proxy's 400 page for a plain request to its TLS
// port, and a proxy's 502 or 504, whose room host is not answering.
std::string refusalCause(int status, const std::string& body);

// A refusal's body as one line for the error text: printable ASCII only, every run of
// blanks and line breaks one space, at most kMaxRefusalText characters.
std::string refusalLine(const std::string& body);

// The error for an answer with `status` other than 101, with the line its body said and the
// cause refusalCause found ("" for none).
std::string refusalText(int status, const std::string& refusal, const std::string& cause = std::string());

// Why the handshake failed when the server hung up before its answer's header ended: `head` is
// what came of it, `mayBeTls` when it looks like (or a probe found) a TLS server.
std::string hungUpAnswerWords(const std::string& head, bool mayBeTls);

}  // namespace net
