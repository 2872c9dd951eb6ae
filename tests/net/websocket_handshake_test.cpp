// The WebSocket client's upgrade handshake as plain functions, without a socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/websocket_handshake.h"

namespace {

// The Host line omits the port only when it is the default for the scheme, 80 for ws and 443 for
// wss. Any other port is appended after a colon, so ws on 443 gives "example.com:443". A host
// holding a colon, an IPv6 literal, is put in brackets before any port is added.
TEST(WebSocketHandshake, TheRequestNamesTheHostAsTheAddressDoes) {
    struct Case {
        bool secure;
        const char* host;
        uint16_t port;
        const char* hostHeader;
    };
    const std::vector<Case> cases = {
        {false, "example.com", 80, "example.com"},
        {false, "example.com", 8080, "example.com:8080"},
        {true, "example.com", 443, "example.com"},
        {false, "example.com", 443, "example.com:443"},
        {true, "example.com", 80, "example.com:80"},
        {false, "::1", 80, "[::1]"},
        {true, "2001:db8::7", 9443, "[2001:db8::7]:9443"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostHeader);
        net::UpgradeRequest r;
        r.url.secure = c.secure;
        r.url.host = c.host;
        r.url.port = c.port;
        // The target, percent escape included, must reach the request line exactly as given;
        // nothing in it is escaped again or decoded.
        r.url.target = "/room?name=a%20b";
        // A fixed key makes the whole request text comparable byte for byte; only the Host line
        // varies between cases.
        r.key = "dGhlIHNhbXBsZSBub25jZQ==";
        // The header lines must come in this order, and Sec-WebSocket-Version is always 13. The
        // text ends in an empty line, so it is a complete HTTP request.
        EXPECT_EQ(net::upgradeRequestText(r), std::string("GET /room?name=a%20b HTTP/1.1\r\nHost: ") + c.hostHeader +
                                                  "\r\nUser-Agent: Tulmo/1.0\r\nUpgrade: websocket\r\n"
                                                  "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                                  "Sec-WebSocket-Version: 13\r\n\r\n");
    }
    // A new key is 24 characters ending in "==", the base64 length of 16 bytes: six groups of four
    // characters, the last holding one byte and two pads. Two calls must give different keys.
    const std::string key = net::newUpgradeKey();
    EXPECT_EQ(key.size(), 24u);
    EXPECT_EQ(key.substr(22), "==");
    EXPECT_NE(key, net::newUpgradeKey());
}

// The player's value for the host goes on a line of its own at the end of the request's header;
// without one the header has no such line.
TEST(WebSocketHandshake, TheRequestCarriesTheIdentityOnlyWhenGiven) {
    // No identity is set here, and the url keeps its default scheme.
    net::UpgradeRequest r;
    r.url.host = "example.com";
    r.url.port = 80;
    r.url.target = "/";
    r.key = "dGhlIHNhbXBsZSBub25jZQ==";
    const std::string without = net::upgradeRequestText(r);
    // With no identity, no header line holds the word at all, not even an empty one.
    EXPECT_EQ(without.find("Identity"), std::string::npos) << without;
    r.identity = std::string(64, 'a');
    // Dropping the last two characters of the plain request leaves it ending in the CRLF of its
    // version line. The identity line and the closing empty line follow, so the identity is always
    // the last field.
    EXPECT_EQ(net::upgradeRequestText(r),
              without.substr(0, without.size() - 2) + "Tulmo-Identity: " + std::string(64, 'a') + "\r\n\r\n");
}

// Covers base64, the derived accept key, status-line reading, and the whole-answer check that
// decides whether the upgrade succeeded.
TEST(WebSocketHandshake, TheAnswerIsReadForItsStatusAndCheckedForTheUpgrade) {
    // The padding follows the input length modulo 3. One byte gives two characters and "==", two
    // bytes give three and "=", and three bytes give four with no padding.
    EXPECT_EQ(net::base64(nullptr, 0), "");
    EXPECT_EQ(net::base64(reinterpret_cast<const uint8_t*>("f"), 1), "Zg==");
    EXPECT_EQ(net::base64(reinterpret_cast<const uint8_t*>("fo"), 2), "Zm8=");
    EXPECT_EQ(net::base64(reinterpret_cast<const uint8_t*>("foo"), 3), "Zm9v");
    const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
    const std::string accept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
    // expectedAccept must turn this key into exactly this accept value. Any change to how the
    // value is derived shows up here first.
    EXPECT_EQ(net::expectedAccept(key), accept);

    // The status line as HTTP/1.1 spells it; a lone code without its space is read too.
    struct Status {
        const char* head;
        // For rejected lines the expected major and minor are also 0.
        int major, minor, code;  // code 0: not a status line
        // Only 1xx answers other than 101 are interim; 101 and 200 are not.
        bool interim;
    };
    // A line parses only as "HTTP/", one digit, ".", one digit, a single space, and exactly three
    // digits with no leading zero. After that must come the end, a space, or a line break. 4000,
    // 0101, +101, 101x, 40, a double space, a tab, lower case, "11" and "1.10" all fail. Versions
    // 2.0 and 0.9 do parse here and are refused later by the answer check. Anything after the
    // first line break is ignored.
    for (const Status& s : std::vector<Status>{{"HTTP/1.1 101 Switching Protocols", 1, 1, 101, false},
                                               {"HTTP/1.0 400 Bad Request", 1, 0, 400, false},
                                               {"HTTP/1.1 502", 1, 1, 502, false},
                                               {"HTTP/1.1 101 ", 1, 1, 101, false},
                                               {"HTTP/1.1 101\r\nUpgrade: websocket", 1, 1, 101, false},
                                               {"HTTP/2.0 101 Switching Protocols", 2, 0, 101, false},
                                               {"HTTP/0.9 101", 0, 9, 101, false},
                                               {"HTTP/1.1 100 Continue", 1, 1, 100, true},
                                               {"HTTP/1.1 103 Early Hints\r\nLink: </x>; rel=preload", 1, 1, 103, true},
                                               {"HTTP/1.1 199", 1, 1, 199, true},
                                               {"HTTP/1.1 200 OK", 1, 1, 200, false},
                                               {"HTTP/1.1 4000 Odd", 0, 0, 0, false},
                                               {"HTTP/1.1 0101 Switching Protocols", 0, 0, 0, false},
                                               {"HTTP/1.1 +101 Switching Protocols", 0, 0, 0, false},
                                               {"HTTP/1.1 101x", 0, 0, 0, false},
                                               {"HTTP/1.1 40", 0, 0, 0, false},
                                               {"HTTP/1.1  200 OK", 0, 0, 0, false},
                                               {"HTTP/1.1\t101", 0, 0, 0, false},
                                               {"http/1.1 101 Switching Protocols", 0, 0, 0, false},
                                               {"HTTP/a.b 101", 0, 0, 0, false},
                                               {"HTTP/11 101", 0, 0, 0, false},
                                               {"HTTP/1.10 101", 0, 0, 0, false},
                                               {"SSH-2.0-OpenSSH_9.2", 0, 0, 0, false},
                                               {"", 0, 0, 0, false}}) {
        SCOPED_TRACE(s.head);
        const net::StatusLine line = net::readStatusLine(s.head);
        EXPECT_EQ(line.wellFormed, s.code != 0);
        EXPECT_EQ(line.code, s.code);
        // The version is folded into one number: 1.0 gives 10, 1.1 gives 11, 2.0 gives 20 and 0.9
        // gives 9. Because the minor is a single digit, the fold keeps versions apart, and
        // rejected lines must give 0.
        EXPECT_EQ(line.major * 10 + line.minor, s.major * 10 + s.minor);
        // interimAnswer depends only on the parsed line, so a rejected line, with code 0, is never
        // interim.
        EXPECT_EQ(net::interimAnswer(line), s.interim);
        // statusLineFault reports a fault exactly when readStatusLine rejects the line.
        EXPECT_EQ(net::statusLineFault(s.head).empty(), s.code != 0);
    }

    // Whole answers: the status line, then the fields. A field on several lines is one list.
    struct Answer {
        const char* what;
        // The answer's header as received, with no final empty line.
        std::string head;
        // The expected fault text; empty means the upgrade opens.
        std::string fault;
    };
    const std::string status = "HTTP/1.1 101 Switching Protocols";
    // Each piece starts with its own CRLF, so concatenating pieces after the status line builds
    // one line per field.
    const std::string upgrade = "\r\nUpgrade: websocket", connection = "\r\nConnection: Upgrade";
    const std::string accepted = "\r\nSec-WebSocket-Accept: " + accept;
    // The smallest answer that opens: status 101, Upgrade, Connection and the correct accept key.
    const std::string ok = status + upgrade + connection + accepted;
    const char* const opens = "";
    const char* const wrongStatus = "the server's upgrade answer is not valid: its status is not 101";
    // The offending status line is quoted in full, up to its first line break.
    const auto notHttp = [](const std::string& line) {
        return "the server answered \"" + line + "\", which is not an HTTP status line";
    };
    // Used for a well-formed status line whose version is not accepted.
    const auto version = [](const char* v) {
        return std::string("the server's upgrade answer is not valid: it is HTTP/") + v + ", not HTTP/1.1";
    };
    const char* const notWebSocket = "the server's upgrade answer is not valid: its Upgrade is not websocket";
    const char* const noToken = "the server's upgrade answer is not valid: its Connection holds no Upgrade";
    const char* const twoAccepts = "the server's upgrade answer is not valid: it gives its accept key more than once";
    const char* const wrongAccept = "the server's accept key is wrong";
    const char* const unoffered =
        "the server's upgrade answer is not valid: it picks an extension or a subprotocol that was not offered";
    // The name is shown with its unprintable or non-ASCII bytes escaped as \xHH, and with quotes
    // and backslashes escaped.
    const auto badName = [](const std::string& shown) {
        return "the server's upgrade answer is not valid: its header name \"" + shown +
               "\" holds a byte no name may hold";
    };
    const auto badLine = [](const std::string& shown, const char* why) {
        return "the server's upgrade answer is not valid: its header line \"" + shown + "\" " + why;
    };
    // Header names match in any case, and values are trimmed of blanks. A field repeated over
    // several lines is read as one comma list, and empty list elements are skipped. A line
    // starting with a blank or tab continues the field before it. All Upgrade elements must
    // together be exactly one "websocket", and any Connection element must be "upgrade" in any
    // case. The accept key must appear once and match in full. Any extension or subprotocol is
    // refused, since none is offered. A too-long quote keeps kMaxQuotedLine bytes, and "HTTP/1.1 "
    // is nine of them, then adds "...".
    const std::vector<Answer> answers = {
        {"a plain answer", ok, opens},
        {"names in any case, values with blanks",
         status + "\r\nupgrade:  WebSocket \r\nCONNECTION: keep-alive, Upgrade\r\nsec-websocket-accept:" + accept,
         opens},
        {"an empty reason", "HTTP/1.1 101 " + upgrade + connection + accepted, opens},
        {"the token on the first of two Connection lines", ok + "\r\nConnection: close", opens},
        {"the token among others, blanks around",
         status + upgrade + "\r\nConnection: keep-alive ,\tUPGRADE , close" + accepted, opens},
        {"empty list elements", status + "\r\nUpgrade: , websocket," + connection + accepted, opens},
        {"a Connection folded onto a second line",
         status + upgrade + "\r\nConnection: keep-alive,\r\n  Upgrade" + accepted, opens},

        {"no reason, no space after the status", "HTTP/1.1 101" + upgrade + connection + accepted, opens},
        {"an empty subprotocol line", ok + "\r\nSec-WebSocket-Protocol:", opens},
        {"an empty extension line, blanks only", ok + "\r\nSec-WebSocket-Extensions:  \t", opens},
        {"empty elements only", ok + "\r\nSec-WebSocket-Protocol: ,\r\nSec-WebSocket-Extensions: , ,", opens},

        {"a status of 200", "HTTP/1.1 200 OK" + upgrade + connection + accepted, wrongStatus},
        {"a status of 1010", "HTTP/1.1 1010 Switching Protocols" + upgrade + connection + accepted,
         notHttp("HTTP/1.1 1010 Switching Protocols")},
        {"a status of 0101", "HTTP/1.1 0101 Switching Protocols" + upgrade + connection + accepted,
         notHttp("HTTP/1.1 0101 Switching Protocols")},
        {"a status of +101", "HTTP/1.1 +101 Switching Protocols" + upgrade + connection + accepted,
         notHttp("HTTP/1.1 +101 Switching Protocols")},
        {"a status of 101x", "HTTP/1.1 101x" + upgrade + connection + accepted, notHttp("HTTP/1.1 101x")},
        {"two spaces before the status", "HTTP/1.1  101 Switching Protocols" + upgrade + connection + accepted,
         notHttp("HTTP/1.1  101 Switching Protocols")},
        {"no HTTP version", "101 Switching Protocols" + upgrade + connection + accepted,
         notHttp("101 Switching Protocols")},
        {"the version in lower case", "http/1.1 101 Switching Protocols" + upgrade + connection + accepted,
         notHttp("http/1.1 101 Switching Protocols")},
        {"a version of letters", "HTTP/a.b 101" + upgrade + connection + accepted, notHttp("HTTP/a.b 101")},
        {"bytes that are not printable, quoted as they came",
         "HTTP/1.1 \x01\xC3\xA9\"101\"\\" + upgrade + connection + accepted,
         notHttp("HTTP/1.1 \\x01\\xC3\\xA9\\\"101\\\"\\\\")},
        {"a long line, cut", "HTTP/1.1 " + std::string(100, 'x') + upgrade + connection + accepted,
         notHttp("HTTP/1.1 " + std::string(net::kMaxQuotedLine - 9, 'x') + "...")},
        {"an empty status line", upgrade + connection + accepted,
         "the server answered with an empty line where its status line belongs"},
        {"HTTP/2.0", "HTTP/2.0 101 Switching Protocols" + upgrade + connection + accepted, version("2.0")},
        {"HTTP/0.9", "HTTP/0.9 101" + upgrade + connection + accepted, version("0.9")},
        // An HTTP/1.0 server knows no upgrade (a server may send 101 only to an HTTP/1.1 request).
        {"HTTP/1.0", "HTTP/1.0 101 Switching Protocols" + upgrade + connection + accepted, version("1.0")},
        // A later HTTP/1.x is read as the highest minor version spoken here, 1.1.
        {"HTTP/1.2", "HTTP/1.2 101 Switching Protocols" + upgrade + connection + accepted, opens},
        {"HTTP/1.9", "HTTP/1.9 101" + upgrade + connection + accepted, opens},
        {"HTTP/1.10, which is no version", "HTTP/1.10 101" + upgrade + connection + accepted, notHttp("HTTP/1.10 101")},

        // Lines may end in a bare LF, as a recipient may read them.
        {"lines ending in a bare LF", status + "\nUpgrade: websocket\nConnection: Upgrade\nSec-WebSocket-Accept: " + accept,
         opens},
        {"CRLF and bare LF mixed", status + "\nUpgrade: websocket" + connection + "\nSec-WebSocket-Accept: " + accept,
         opens},
        {"a fold after a bare LF", status + upgrade + "\nConnection: keep-alive,\n\tUpgrade" + accepted, opens},
        {"a status line ending in a bare LF, not HTTP", "HTTP/1.1 +101\nUpgrade: websocket", notHttp("HTTP/1.1 +101")},
        {"a bare CR is no line end", status + "\rUpgrade: websocket" + connection + accepted, notWebSocket},

        {"no Upgrade", status + connection + accepted, notWebSocket},
        {"an Upgrade to something else", status + "\r\nUpgrade: h2c" + connection + accepted, notWebSocket},
        {"Upgrade: h2c, then Upgrade: websocket", status + "\r\nUpgrade: h2c" + upgrade + connection + accepted,
         notWebSocket},
        {"Upgrade: websocket, then Upgrade: h2c", status + upgrade + "\r\nUpgrade: h2c" + connection + accepted,
         notWebSocket},
        {"websocket twice in one list", status + "\r\nUpgrade: websocket, websocket" + connection + accepted,
         notWebSocket},
        {"a websocket of a version", status + "\r\nUpgrade: websocket/13" + connection + accepted, notWebSocket},
        {"an Upgrade only inside a folded field",
         status + "\r\nX-Note: see\r\n Upgrade: websocket" + connection + accepted, notWebSocket},

        {"no Connection", status + upgrade + accepted, noToken},
        {"Connection: notupgrade", status + upgrade + "\r\nConnection: notupgrade" + accepted, noToken},
        {"Connection: close", status + upgrade + "\r\nConnection: close" + accepted, noToken},
        {"the token quoted", status + upgrade + "\r\nConnection: \"Upgrade\"" + accepted, noToken},

        {"a wrong accept key, then the right one",
         status + upgrade + connection + "\r\nSec-WebSocket-Accept: x" + accepted, twoAccepts},
        {"the right accept key twice", ok + accepted, twoAccepts},
        {"no accept key", status + upgrade + connection, wrongAccept},
        {"a wrong accept key", status + upgrade + connection + "\r\nSec-WebSocket-Accept: x" + accept, wrongAccept},
        {"the accept key in a list", status + upgrade + connection + accepted + ", " + accept, wrongAccept},

        {"an extension not offered", ok + "\r\nSec-WebSocket-Extensions: permessage-deflate", unoffered},
        {"a subprotocol not offered", ok + "\r\nSec-WebSocket-Protocol: chat", unoffered},
        {"a subprotocol after an empty line", ok + "\r\nSec-WebSocket-Protocol:\r\nSec-WebSocket-Protocol: chat",
         unoffered},
        {"an extension among empty elements", ok + "\r\nSec-WebSocket-Extensions: , permessage-deflate,", unoffered},

        // A name is a token: a line whose name holds any other byte is no field to skip.
        {"a subprotocol's name ending in a bare CR", ok + "\r\nSec-WebSocket-Protocol\r: chat",
         badName("Sec-WebSocket-Protocol\\x0D")},
        {"a second accept key's name ending in a NUL",
         ok + "\r\nSec-WebSocket-Accept" + std::string(1, '\0') + ": x" + accept,
         badName("Sec-WebSocket-Accept\\x00")},
        {"an Upgrade's name ending in a bare CR", status + upgrade + connection + accepted + "\r\nUpgrade\r: h2c",
         badName("Upgrade\\x0D")},
        {"a blank before the colon", ok + "\r\nUpgrade : h2c", badName("Upgrade ")},
        {"a tab before the colon", ok + "\r\nX-Note\t: a", badName("X-Note\\x09")},
        {"a blank inside the name", ok + "\r\nX Note: a", badName("X Note")},
        {"a name of bytes that are not ASCII, quoted as they came", ok + "\r\nX-\xC3\xA9\"\\: a",
         badName("X-\\xC3\\xA9\\\"\\\\")},
        {"a bare CR inside a name", ok + "\r\nX-\rNote: a", badName("X-\\x0DNote")},
        {"a DEL in a name", ok + "\r\nX-Note\x7F: a", badName("X-Note\\x7F")},
        {"a long name, cut", ok + "\r\n" + std::string(100, 'x') + " : a",
         badName(std::string(net::kMaxQuotedLine, 'x') + "...")},
        {"a line with no name", ok + "\r\n: websocket", badLine(": websocket", "has no name")},
        {"a line with no colon", ok + "\r\nSec-WebSocket-Accept\r", badLine("Sec-WebSocket-Accept\\x0D", "has no colon")},
        {"every byte a name may hold", ok + "\r\n!#$%&'*+-.^_`|~09AZaz: a", opens},
    };
    // Each row is checked by itself against the fixed key, so the expected accept value is the
    // same in every row.
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(net::upgradeAnswerFault(a.head, key), a.fault);
    }
}

// An answer's header ends at its first empty line, each line ending in a CRLF or a bare LF: the
// header as it came without its last line break, and where what follows it begins.
TEST(WebSocketHandshake, TheHeaderEndsAtAnEmptyLineWhateverItsLinesEndIn) {
    struct Case {
        const char* what;
        std::string got;
        // The offset where the search starts, past any earlier answer.
        size_t from;
        std::string head;  // "-" while the header has not ended
        // The text from the body offset on.
        std::string after;
    };
    // The header ends where a line break is followed at once by a second one, each being CRLF or a
    // bare LF in any mix. A lone CR is no break. A trailing "\r\n\r" is not yet an end, since its
    // CR may still become a CRLF. In the later-answer case, 14 skips "HTTP/1.1 100" (12 bytes) and
    // its two LFs.
    const std::vector<Case> cases = {
        {"CRLF", "HTTP/1.1 101\r\nA: b\r\n\r\nrest", 0, "HTTP/1.1 101\r\nA: b", "rest"},
        {"bare LF", "HTTP/1.1 101\nA: b\n\nrest", 0, "HTTP/1.1 101\nA: b", "rest"},
        {"a bare LF, then an empty line ending in CRLF", "HTTP/1.1 101\n\r\nrest", 0, "HTTP/1.1 101", "rest"},
        {"a CRLF, then an empty line ending in a bare LF", "HTTP/1.1 101\r\n\nrest", 0, "HTTP/1.1 101", "rest"},
        {"an empty status line", "\r\n\r\nrest", 0, "", "rest"},
        {"an empty status line ending in a bare LF", "\n\nrest", 0, "", "rest"},
        {"an empty first line does not end it", "\r\nHTTP/1.1 101\r\n\r\n", 0, "\r\nHTTP/1.1 101", ""},
        {"from a later answer", "HTTP/1.1 100\n\nHTTP/1.1 101\nA: b\n\n", 14, "HTTP/1.1 101\nA: b", ""},
        {"bare CRs end nothing", "HTTP/1.1 101\r\r\r\r", 0, "-", ""},
        {"a bare CR after a line break", "HTTP/1.1 101\n\rA: b\n\n", 0, "HTTP/1.1 101\n\rA: b", ""},
        {"not yet: a line break and a CR", "HTTP/1.1 101\r\n\r", 0, "-", ""},
        {"not yet: one line", "HTTP/1.1 101\n", 0, "-", ""},
        {"nothing yet", "", 0, "-", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t body = 0;
        // The return value is where the header's text stops, before its last line break. body
        // receives the offset just past the closing empty line.
        const size_t end = net::headerEnd(c.got, c.from, body);
        if (c.head == "-") {
            // An unfinished header leaves both results at npos, so the caller goes on reading.
            EXPECT_EQ(end, std::string::npos);
            EXPECT_EQ(body, std::string::npos);
            continue;
        }
        ASSERT_NE(end, std::string::npos);
        ASSERT_LE(body, c.got.size());
        // The header is the text from the start offset up to the returned end.
        EXPECT_EQ(c.got.substr(c.from, end - c.from), c.head);
        EXPECT_EQ(c.got.substr(body), c.after);
    }
}

TEST(WebSocketHandshake, ARefusalSaysItsStatusAndTheLineItsPlainBodyGives) {
    struct Body {
        const char* what;
        std::string fields;
        // How many body bytes refusalBodyLength says to read.
        size_t read;
    };
    // Without a Content-Length the body is read to the end of the stream, capped at
    // kMaxRefusalBody. A length is capped the same way, even one too large for any integer. A
    // length that is not a number gives 0. Plain text and HTML bodies are read, while other types
    // and chunked bodies are not.
    const std::vector<Body> bodies = {
        {"no length: up to the end, at most", "", net::kMaxRefusalBody},
        {"plain text of a length", "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 12", 12},
        {"a length past the most read", "\r\nContent-Length: 99999999999999999999999", net::kMaxRefusalBody},
        {"a length that is no number", "\r\nContent-Length: 12x", 0},
        // A proxy's error page is read for its cause, never shown.
        {"a web page", "\r\nContent-Type: text/html\r\nContent-Length: 12", 12},
        {"another type", "\r\nContent-Type: application/json\r\nContent-Length: 12", 0},
        {"chunks", "\r\nTransfer-Encoding: chunked", 0},
    };
    for (const Body& b : bodies) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(net::refusalBodyLength("HTTP/1.1 403 Forbidden" + b.fields), b.read);
    }
    // Field names match in any case, and the first of repeated fields wins. A missing field gives
    // an empty string.
    EXPECT_EQ(net::headerField("HTTP/1.1 403 Forbidden\r\nX-A: 1\r\nx-a: 2", "x-a"), "1");
    EXPECT_EQ(net::headerField("HTTP/1.1 403 Forbidden\r\nX-A: 1", "x-b"), "");

    // Runs of blanks and line breaks collapse into one space. Control bytes and non-ASCII bytes
    // are dropped, and both ends are trimmed, which leaves "the room is full".
    EXPECT_EQ(net::refusalLine("  the room\r\n is\tfull \x01\xC3\xA9 \n"), "the room is full");
    const std::string line = net::refusalLine(std::string(300, 'x'));
    // The line is cut to kMaxRefusalText characters in all, counting the three dots.
    EXPECT_EQ(line, std::string(net::kMaxRefusalText - 3, 'x') + "...");
    // An empty line adds no colon and nothing after it.
    EXPECT_EQ(net::refusalText(400, ""), "the server answered 400 instead of opening a WebSocket");
    EXPECT_EQ(net::refusalText(403, "the room is full"),
              "the server answered 403 instead of opening a WebSocket: the room is full");
    EXPECT_TRUE(net::plainRefusal("HTTP/1.1 403 Forbidden"));
    // An answer with no Content-Type counts as plain, and the type matches in any case.
    EXPECT_TRUE(net::plainRefusal("HTTP/1.1 403 Forbidden\r\nContent-Type: Text/Plain; charset=utf-8"));
    // HTML is read for its cause by refusalBodyLength but is not plain text to show.
    EXPECT_FALSE(net::plainRefusal("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html"));
    // A cause follows the line after a colon, and an empty line is skipped rather than leaving two
    // colons.
    EXPECT_EQ(net::refusalText(502, "", "a cause"), "the server answered 502 instead of opening a WebSocket: a cause");
    EXPECT_EQ(net::refusalText(502, "Bad Gateway", "a cause"),
              "the server answered 502 instead of opening a WebSocket: Bad Gateway: a cause");
    // With nothing received the words say no answer came; a partial answer says the server hung up
    // midway. The flag adds the hint to try wss.
    EXPECT_EQ(net::hungUpAnswerWords("", false), "the server hung up without an HTTP answer");
    EXPECT_EQ(net::hungUpAnswerWords("HTTP/1.1 101", false), "the server hung up midway through its HTTP answer");
    EXPECT_EQ(net::hungUpAnswerWords("", true),
              "the server hung up without an HTTP answer and may speak TLS (try wss://)");
}

// Where an answer tells its cause, the player reads it in words: a web proxy's page for a plain
// request to its TLS port (nginx's words), and a proxy's 502 or 504, whose room host is not
// answering. Other answers add nothing.
TEST(WebSocketHandshake, ARefusalsCauseIsToldInWordsWhereTheAnswerTellsIt) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        const char* cause;
    };
    // The cause given when the body shows a plain request reached a TLS port.
    const char* const tls = "a plain request reached a port that speaks TLS (try wss://)";
    // For 400 the body is searched for the TLS-port phrase in any case; any other 400 body adds
    // nothing. 502 and 504 give their proxy causes whatever the body holds. Other statuses add
    // nothing, even with a readable body.
    const std::vector<Case> cases = {
        {"nginx, a plain request to its TLS port", 400,
         "<html>\r\n<head><title>400 The plain HTTP request was sent to HTTPS port</title></head>\r\n<body>\r\n"
         "<center><h1>400 Bad Request</h1></center>\r\n<center>The plain HTTP request was sent to HTTPS port</center>"
         "\r\n<hr><center>nginx/1.22.1</center>\r\n</body>\r\n</html>\r\n",
         tls},
        {"the same words in another case", 400, "the PLAIN HTTP request was sent to HTTPS port", tls},
        {"nginx, another 400", 400, "<html><head><title>400 Bad Request</title></head></html>", ""},
        {"the host's own 400", 400, "a room name is 1 to 32 printable ASCII characters", ""},
        {"a proxy's 502", 502, "<html><head><title>502 Bad Gateway</title></head></html>",
         "a proxy in front of the room could not reach the room's host, which may be down"},
        {"a 502 without a body", 502, "", "a proxy in front of the room could not reach the room's host, which may be down"},
        {"a proxy's 504", 504, "<html><head><title>504 Gateway Time-out</title></head></html>",
         "a proxy in front of the room had no answer from the room's host in time"},
        {"a 503", 503, "", ""},
        {"a 429", 429, "one address may open 32 connections at once, then 4 a second", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(net::refusalCause(c.status, c.body), c.cause) << c.what;
}

}  // namespace
