// The WebSocket client's frame codec as plain functions, without a socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/websocket_frames.h"

namespace {

using net::Bytes;
using net::FrameRead;

// Copies each char of s as one byte, so closePayload results can be compared with literal byte
// strings.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Gives the result's name so a failing EXPECT_STREQ prints a readable word rather than a bare enum
// value; "?" covers any value outside the four listed.
const char* readName(FrameRead r) {
    switch (r) {
        case FrameRead::Incomplete: return "Incomplete";
        case FrameRead::Ready: return "Ready";
        case FrameRead::Broken: return "Broken";
        case FrameRead::TooLarge: return "TooLarge";
    }
    return "?";
}

// A frame header of the room's (never masked) with a 64-bit length.
Bytes longHeader(uint8_t first, uint64_t length) {
    // A second byte of 127 selects the 64-bit length, pushed most significant byte first: 256
    // becomes 0,0,0,0,0,0,1,0. The mask bit stays clear and no payload follows, so only the header
    // is here.
    Bytes b{first, 127};
    for (int i = 7; i >= 0; --i) b.push_back(static_cast<uint8_t>(length >> (8 * i)));
    return b;
}

// Each case gives the bytes, how much of the message came before, the expected result and, only
// when Ready, the opcode, the header's size in bytes (2 for a 7-bit length, 4 for a 16-bit one)
// and the payload's length.
TEST(WebSocketFrames, HeadersAreReadOrRefusedAsTheFramingRulesSay) {
    struct Case {
        const char* what;
        Bytes bytes;
        size_t messageSoFar;
        FrameRead read;
        uint8_t opcode;  // checked when Ready
        size_t size;
        uint64_t length;
    };
    // 0x8A is FIN with opcode 10 (pong); 125 is the longest payload a 7-bit length gives, and the
    // bytes are padded out to 2 + 125 so the whole frame is present.
    Bytes pong125{0x8A, 125};
    pong125.resize(2 + 125, 'p');
    // Length 126 selects the 16-bit form; 0x01,0x00 is 256, so the header is 4 bytes and 256
    // payload bytes follow.
    Bytes medium{0x82, 126, 0x01, 0x00};
    medium.resize(4 + 256, 'm');
    // A header claiming exactly kMaxMessage with no payload yet must read as Incomplete, not
    // TooLarge: the limit itself is allowed, while one byte more, or a continuation of kMaxMessage
    // on top of 1 byte so far, is refused.
    Bytes atLimit = longHeader(0x82, net::kMaxMessage);
    // 0xC2 sets a reserved bit, 0x09 is a ping without FIN, and the close uses a 16-bit length of
    // 126, past the 125 a control frame may hold.
    const std::vector<Case> cases = {
        {"an empty binary frame", {0x82, 0x00}, 0, FrameRead::Ready, 2, 2, 0},
        {"a binary frame with its payload", {0x82, 0x03, 'a', 'b', 'c'}, 0, FrameRead::Ready, 2, 2, 3},
        {"one byte", {0x82}, 0, FrameRead::Incomplete, 0, 0, 0},
        {"a payload still arriving", {0x82, 0x05, 'a', 'b', 'c'}, 0, FrameRead::Incomplete, 0, 0, 0},
        {"a 16-bit length still arriving", {0x82, 126, 0x01}, 0, FrameRead::Incomplete, 0, 0, 0},
        {"a 16-bit length and its payload", medium, 0, FrameRead::Ready, 2, 4, 256},
        {"a 64-bit length still arriving", {0x82, 127, 0, 0, 0}, 0, FrameRead::Incomplete, 0, 0, 0},
        {"a message of the largest size, arriving", atLimit, 0, FrameRead::Incomplete, 0, 0, 0},
        {"a frame past the largest message", longHeader(0x82, net::kMaxMessage + 1), 0, FrameRead::TooLarge, 0, 0, 0},
        {"a continuation past the largest message", longHeader(0x80, net::kMaxMessage), 1, FrameRead::TooLarge, 0, 0,
         0},
        {"a length no message has", longHeader(0x82, ~uint64_t{0}), 0, FrameRead::TooLarge, 0, 0, 0},
        {"a pong of 125 bytes", pong125, 0, FrameRead::Ready, 10, 2, 125},
        {"a reserved bit", {0xC2, 0x00}, 0, FrameRead::Broken, 0, 0, 0},
        {"a masked frame from the server", {0x82, 0x80, 1, 2, 3, 4}, 0, FrameRead::Broken, 0, 0, 0},
        {"an unknown data opcode", {0x83, 0x00}, 0, FrameRead::Broken, 0, 0, 0},
        {"an unknown control opcode", {0x8B, 0x00}, 0, FrameRead::Broken, 0, 0, 0},
        {"a ping split in two", {0x09, 0x00}, 0, FrameRead::Broken, 0, 0, 0},
        {"a close with a 16-bit length", {0x88, 126, 0x00, 0x7E}, 0, FrameRead::Broken, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net::FrameHeader h;
        // The header's fields are only checked when the result is Ready.
        const FrameRead got = net::readFrameHeader(c.bytes.data(), c.bytes.size(), c.messageSoFar, h);
        EXPECT_STREQ(readName(got), readName(c.read));
        if (got != FrameRead::Ready) continue;
        // Every Ready case sets the first byte's high bit, so FIN is expected each time; control
        // follows from the opcode being 8 or more.
        EXPECT_TRUE(h.fin);
        EXPECT_EQ(h.opcode, c.opcode);
        EXPECT_EQ(h.control, c.opcode >= 8);
        EXPECT_EQ(h.size, c.size);
        EXPECT_EQ(h.length, c.length);
    }
}

TEST(WebSocketFrames, FramesLeaveMaskedWithTheShortestLengthThatHoldsThem) {
    // The sizes straddle each length form: 125 is the last 7-bit length, 126 the first 16-bit one,
    // 65535 the last 16-bit one and 65536 the first 64-bit one.
    for (const size_t n : {size_t{0}, size_t{125}, size_t{126}, size_t{65535}, size_t{65536}}) {
        SCOPED_TRACE(n);
        Bytes payload(n);
        // Varying bytes, so a mask applied at the wrong offset changes the unmasked result.
        for (size_t i = 0; i < n; ++i) payload[i] = static_cast<uint8_t>(i * 7 + 1);
        // The leading 0xEE checks that appendFrame adds to out rather than replacing it.
        Bytes out{0xEE};  // appended to, not replaced
        net::appendFrame(out, 2, payload.data(), payload.size());
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_EQ(out[1], 0x82);
        ASSERT_NE(out[2] & 0x80, 0);  // masked
        const size_t lengthBytes = n < 126 ? 0 : (n <= 0xFFFF ? 2 : 8);
        // The 7-bit field is n itself below 126, else 126 or 127; for n = 65536 it is 127 with 8
        // length bytes after it.
        EXPECT_EQ(out[2] & 0x7F, n < 126 ? n : (n <= 0xFFFF ? 126u : 127u));
        uint64_t length = n < 126 ? (out[2] & 0x7F) : 0;
        for (size_t i = 0; i < lengthBytes; ++i) length = (length << 8) | out[3 + i];
        EXPECT_EQ(length, n);
        // The mask key follows the leading byte, the two header bytes and any extended length;
        // four key bytes, then the payload.
        const size_t key = 3 + lengthBytes;
        ASSERT_EQ(out.size(), key + 4 + n);
        Bytes unmasked(n);
        // Each payload byte is XORed with key byte i mod 4, which i & 3 picks.
        for (size_t i = 0; i < n; ++i) unmasked[i] = out[key + 4 + i] ^ out[key + (i & 3)];
        EXPECT_EQ(unmasked, payload);
    }
}

TEST(WebSocketFrames, ReceivedClosesAreAnsweredOrFailedByTheirCodeAndReason) {
    struct Case {
        const char* what;
        Bytes payload;
        uint16_t fault;
        int code;
        const char* reason;
    };
    auto close = [](int code, const std::string& reason = std::string()) {
        return net::closePayload(static_cast<uint16_t>(code), reason);
    };
    const std::vector<Case> cases = {
        {"no payload", {}, 0, 1005, ""},
        {"one byte", {0x03}, 1002, 0, ""},
        {"1000", close(1000), 0, 1000, ""},
        {"1000 with a reason", close(1000, "bye now"), 0, 1000, "bye now"},
        {"1003", close(1003), 0, 1003, ""},
        {"1004, reserved", close(1004), 1002, 1004, ""},
        {"1005, for no code", close(1005), 1002, 1005, ""},
        {"1006, for a lost connection", close(1006), 1002, 1006, ""},
        {"1007", close(1007), 0, 1007, ""},
        {"1014", close(1014), 0, 1014, ""},
        {"1015, for TLS", close(1015), 1002, 1015, ""},
        {"999", close(999), 1002, 999, ""},
        {"2999", close(2999), 1002, 2999, ""},
        {"3000", close(3000), 0, 3000, ""},
        {"4999", close(4999), 0, 4999, ""},
        {"5000", close(5000), 1002, 5000, ""},
        {"a reason in UTF-8, printed with its other bytes as '?'", close(1000, "Zo\xC3\xAB \xF0\x9F\x98\x80"), 0, 1000,
         "Zo?? ????"},
        {"a character cut short", close(1000, "ab\xC3"), 1007, 1000, "ab?"},
        {"a surrogate", close(1000, "\xED\xA0\x80"), 1007, 1000, "???"},
        {"an overlong character", close(1000, "\xC0\x80"), 1007, 1000, "??"},
        {"past U+10FFFF", close(1000, "\xF4\x90\x80\x80"), 1007, 1000, "????"},
        {"a lone continuation byte", close(4000, "a\x80"), 1007, 4000, "a?"},
        {"a bad code before a bad reason", close(5000, "\xFF"), 1002, 5000, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(net::closeFault(c.payload.data(), c.payload.size()), c.fault);
        // A single byte holds no whole code, so neither code nor reason is checked for it.
        if (c.payload.size() == 1) continue;
        EXPECT_EQ(net::closeCode(c.payload.data(), c.payload.size()), c.code);
        EXPECT_EQ(net::closeReason(c.payload.data(), c.payload.size()), c.reason);
    }
}

// A close the connection fails reads as the server's fault, never as a close it made.
TEST(WebSocketFrames, AFailedCloseSaysTheServerBrokeTheProtocol) {
    struct Case {
        const char* what;
        Bytes payload;
        const char* text;
    };
    // Each case's expected words are this common prefix followed by its own ending.
    const std::string broke = "receiving failed (71: the server broke the WebSocket protocol: ";
    const std::vector<Case> cases = {
        {"a reason in Latin-1", net::closePayload(1000, "caf\xE9"),
         "its close (code 1000) had a reason that is not UTF-8 text)"},
        {"a character cut short", net::closePayload(4000, "ab\xC3"),
         "its close (code 4000) had a reason that is not UTF-8 text)"},
        {"code 1005", net::closePayload(1005, ""), "its close had code 1005, which may not be sent)"},
        {"code 5000 with a bad reason", net::closePayload(5000, "\xFF"), "its close had code 5000, which may not be sent)"},
        {"one byte", {0x03}, "its close frame held a single byte)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Asserted first, so the text checked is always that of a close the connection fails.
        ASSERT_NE(net::closeFault(c.payload.data(), c.payload.size()), 0);
        EXPECT_EQ(net::closeFaultText(c.payload.data(), c.payload.size()), broke + c.text);
    }
}

TEST(WebSocketFrames, ClosesThisEndSendsHoldTheirCodeAndAReasonCutBetweenCharacters) {
    // The code goes out big-endian ahead of the reason: 1001 is 0x03 0xE9, and 4000 with no reason
    // is just 0x0F 0xA0.
    EXPECT_EQ(net::closePayload(1001, "gone"), bytesOf("\x03\xE9gone"));
    EXPECT_EQ(net::closePayload(4000, ""), bytesOf("\x0F\xA0"));
    // These lists sit on each side of every boundary the check draws, such as 999/1000, 1003/1004,
    // 1006/1007, 1014/1015, 2999/3000 and 4999/5000.
    for (const int code : {1000, 1001, 1002, 1003, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 3000, 4999})
        EXPECT_TRUE(net::sendableCloseCode(code)) << code;
    for (const int code : {0, 999, 1004, 1005, 1006, 1015, 1016, 2999, 5000, 65535})
        EXPECT_FALSE(net::sendableCloseCode(code)) << code;

    struct Case {
        const char* what;
        std::string reason;
        size_t kept;
    };
    const std::string e2 = "\xC3\xA9";              // two bytes
    const std::string e3 = "\xE2\x82\xAC";          // three bytes
    const std::string e4 = "\xF0\x9F\x98\x80";      // four bytes
    // A reason keeps at most 123 bytes, the 125 a control frame holds less the 2-byte code, cut
    // back to the last whole character: 121 'a's and a three-byte character would end at byte 124,
    // so 121 bytes are kept, while 120 'a's and two of them keep 123 because the first ends
    // exactly there.
    const std::vector<Case> cases = {
        {"a short reason", "the game is not taking the room's messages", 42},
        {"123 bytes", std::string(123, 'a'), 123},
        {"124 bytes", std::string(124, 'a'), 123},
        {"a cut between two characters", std::string(120, 'a') + e3 + e3, 123},
        {"a cut in a two-byte character", std::string(122, 'a') + e2 + "b", 122},
        {"a cut after a three-byte character's first byte", std::string(121, 'a') + e3 + e3, 121},
        {"a cut after a three-byte character's second byte", std::string(122, 'a') + e3, 122},
        {"a cut in a four-byte character", std::string(120, 'a') + e4 + "b", 120},
        {"a cut in a four-byte character's last byte", std::string(121, 'a') + e4, 121},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fit = net::closeReasonFit(c.reason);
        EXPECT_EQ(fit, c.reason.substr(0, c.kept));
        // Whatever is cut off, the kept reason must still be valid UTF-8.
        EXPECT_TRUE(net::validUtf8(reinterpret_cast<const uint8_t*>(fit.data()), fit.size()));
    }
}

}  // namespace
