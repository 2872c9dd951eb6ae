// The WebSocket frame codec of the client (RFC 6455): framing, close codes and close reasons.
// Plain functions on bytes, with no socket and no state, so each rule can be checked alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/transport.h"

namespace net {

constexpr size_t kMaxMessage = 1u << 20;  // the largest real message is about 9 KB

// Fills `out` with random bytes (a frame's mask, the handshake's key).
void randomBytes(uint8_t* out, size_t n);

// Appends one whole frame (fin set) to `out`. Frames from this client are always masked with a
// fresh key.
void appendFrame(Bytes& out, uint8_t opcode, const uint8_t* payload, size_t n);

// A frame's header as read from the bytes that arrived.
struct FrameHeader {
    bool fin = false;
    uint8_t opcode = 0;
    bool control = false;  // close, ping or pong
    size_t size = 0;       // the header's own bytes: the payload follows them
    uint64_t length = 0;   // the payload's bytes
};

enum class FrameRead {
    Incomplete,  // more bytes must arrive before the frame can be read whole
    Ready,       // the header is read and the whole payload is there
    Broken,      // reserved bits, a mask, an unknown opcode, or a control frame split or too long
    TooLarge,    // the message it belongs to would pass kMaxMessage
};

// Reads the frame that starts at `p`, of which `avail` bytes have arrived; `messageSoFar` is
// what the message it continues holds already.
FrameRead readFrameHeader(const uint8_t* p, size_t avail, size_t messageSoFar, FrameHeader& out);

// Close codes an endpoint may put on the wire: the defined ones that are not reserved for local
// use (1004 to 1006, 1015), and those for libraries and applications.
bool sendableCloseCode(int code);

// A close frame's payload: the code, then the reason as it is.
Bytes closePayload(uint16_t code, const std::string& reason);

// The code of a received close frame's payload; 1005 (no code) for an empty one.
int closeCode(const uint8_t* payload, size_t n);

// The reason of a received close frame's payload as printable text, any other byte a '?' ("" when
// none): it ends up in printed text.
std::string closeReason(const uint8_t* payload, size_t n);

// What a received close frame's payload earns: 0 when it is answered with its own code, or the
// code this end fails the connection with: 1002 for a payload of one byte or a code no
// endpoint may send, 1007 for a reason that is not UTF-8.
uint16_t closeFault(const uint8_t* payload, size_t n);

// What the player reads when a received close frame's payload is failed by closeFault: that
// the server broke the protocol, and how, as for a broken frame; never its close as it came,
// which would read like a normal one.
std::string closeFaultText(const uint8_t* payload, size_t n);

// A close reason is UTF-8 text: every sequence complete, none overlong, no surrogate, nothing
// past U+10FFFF.
bool validUtf8(const uint8_t* p, size_t n);

// A close frame's reason as this end sends it: at most the 123 bytes a control frame leaves
// after the code, cut between characters so it stays valid UTF-8.
std::string closeReasonFit(const std::string& reason);

}  // namespace net
