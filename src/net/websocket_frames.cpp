// The WebSocket frame codec: plain functions on bytes (see websocket_frames.h).
#include "net/websocket_frames.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "net/websocket_url.h"

namespace net {
namespace {

// A close reason comes from the server and ends up in printed text: keep it printable.
std::string printable(const uint8_t* p, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    return out;
}

}  // namespace

void randomBytes(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = getrandom(out + got, n - got, 0);
        if (r > 0) {
            got += static_cast<size_t>(r);
        } else if (r < 0 && errno != EINTR) {
            // No entropy source: fall back to a clock-seeded mix; masking needs no secrecy.
            uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) | 1u;
            for (; got < n; ++got) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                out[got] = static_cast<uint8_t>(x);
            }
        }
    }
}

// Frames from this client are always masked with a fresh key.
void appendFrame(Bytes& out, uint8_t opcode, const uint8_t* payload, size_t n) {
    out.push_back(static_cast<uint8_t>(0x80 | opcode));
    if (n < 126) {
        out.push_back(static_cast<uint8_t>(0x80 | n));
    } else if (n <= 0xFFFF) {
        out.push_back(0x80 | 126);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x80 | 127);
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i)));
    }
    uint8_t key[4];
    randomBytes(key, 4);
    out.insert(out.end(), key, key + 4);
    const size_t base = out.size();
    out.resize(base + n);
    for (size_t i = 0; i < n; ++i) out[base + i] = payload[i] ^ key[i & 3];
}

FrameRead readFrameHeader(const uint8_t* p, size_t avail, size_t messageSoFar, FrameHeader& out) {
    if (avail < 2) return FrameRead::Incomplete;
    const bool fin = (p[0] & 0x80) != 0;
    const uint8_t opcode = p[0] & 0x0F;
    const bool control = opcode >= 8;
    const bool knownOpcode = opcode <= 2 || (opcode >= 8 && opcode <= 10);
    uint64_t len = p[1] & 0x7F;
    size_t header = 2;
    if ((p[0] & 0x70) != 0 || (p[1] & 0x80) != 0 || !knownOpcode || (control && (!fin || len > 125)))
        return FrameRead::Broken;
    if (len == 126) {
        if (avail < 4) return FrameRead::Incomplete;
        len = (static_cast<uint64_t>(p[2]) << 8) | p[3];
        header = 4;
    } else if (len == 127) {
        if (avail < 10) return FrameRead::Incomplete;
        len = 0;
        for (int i = 0; i < 8; ++i) len = (len << 8) | p[2 + i];
        header = 10;
    }
    if (!control && (len > kMaxMessage || messageSoFar + len > kMaxMessage)) return FrameRead::TooLarge;
    out = {fin, opcode, control, header, len};
    if (avail < header + len) return FrameRead::Incomplete;
    return FrameRead::Ready;
}

bool sendableCloseCode(int code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

Bytes closePayload(uint16_t code, const std::string& reason) {
    Bytes payload;
    payload.reserve(2 + reason.size());
    payload.push_back(static_cast<uint8_t>(code >> 8));
    payload.push_back(static_cast<uint8_t>(code));
    payload.insert(payload.end(), reason.begin(), reason.end());
    return payload;
}

int closeCode(const uint8_t* payload, size_t n) { return n >= 2 ? (payload[0] << 8 | payload[1]) : 1005; }

std::string closeReason(const uint8_t* payload, size_t n) {
    return n > 2 ? printable(payload + 2, n - 2) : std::string();
}

uint16_t closeFault(const uint8_t* payload, size_t n) {
    if (n == 1) return 1002;
    // A code no endpoint may send is no close to answer.
    if (n >= 2 && !sendableCloseCode(closeCode(payload, n))) return 1002;
    // A reason is text: bytes that are not fail the connection.
    if (n > 2 && !validUtf8(payload + 2, n - 2)) return 1007;
    return 0;
}

std::string closeFaultText(const uint8_t* payload, size_t n) {
    std::string how = "the server broke the WebSocket protocol: ";
    const int code = closeCode(payload, n);
    if (n == 1) {
        how += "its close frame held a single byte";
    } else if (!sendableCloseCode(code)) {
        how += "its close had code " + std::to_string(code) + ", which may not be sent";
    } else {
        how += "its close (code " + std::to_string(code) + ") had a reason that is not UTF-8 text";
    }
    return failedText("receiving", EPROTO, how);
}

bool validUtf8(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        const uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t more = 0;
        uint8_t lo = 0x80, hi = 0xBF;  // the range of the byte after the first
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (n - i <= more) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k <= more; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

// A close frame's reason as this end sends it: at most the 123 bytes a control frame leaves
// after the code, cut between characters so it stays valid UTF-8.
std::string closeReasonFit(const std::string& reason) {
    constexpr size_t kMaxCloseReason = 123;
    if (reason.size() <= kMaxCloseReason) return reason;
    size_t end = kMaxCloseReason;
    while (end > 0 && (static_cast<uint8_t>(reason[end]) & 0xC0) == 0x80) --end;
    return reason.substr(0, end);
}

}  // namespace net
