/*
 * Turns raw key, mouse and typing state into the values the rest of the game consumes: the held
 * and latched button bits of one tick, a wrapped and clamped view angle, the aim sent with the
 * input, the chat entry line, and the debug view's changes to the network conditions and
 * interpolation delay. Each function is a plain function over its arguments with no shared state,
 * so callers pass in the current values and receive the new ones by return or by reference.
 */
#include "game/controls.h"

#include <algorithm>
#include <cmath>

#include "sim/detmath.h"
#include "sim/player.h"

namespace game {

// Held keys set the tick's held bits. Only jump, slide, fire, alt-fire and toss can be latched, so
// a press shorter than a tick is kept for those. Reload is held only, so it has to be down when
// the tick is sampled.
TickButtons tickButtons(const MoveKeys& held, const MoveKeys& pressed) {
    namespace Button = sim::Button;
    TickButtons out;
    auto hold = [&](bool down, uint16_t bit) {
        if (down) out.held |= bit;
    };
    hold(held.forward, Button::Forward);
    hold(held.back, Button::Back);
    hold(held.left, Button::Left);
    hold(held.right, Button::Right);
    hold(held.jump, Button::Jump);
    hold(held.slide, Button::Slide);
    hold(held.fire, Button::Fire);
    hold(held.altFire, Button::AltFire);
    hold(held.reload, Button::Reload);
    hold(held.toss, Button::Throw);
    auto latch = [&](bool down, uint16_t bit) {
        if (down) out.latched |= bit;
    };
    latch(pressed.jump, Button::Jump);
    latch(pressed.slide, Button::Slide);
    latch(pressed.fire, Button::Fire);
    latch(pressed.altFire, Button::AltFire);
    latch(pressed.toss, Button::Throw);
    return out;
}

// The factor runs linearly from 1 at scope 0 to 0.19438031 / tan(halfFov) at scope 1. For example,
// a 90-degree view has tan(45°) = 1, so full scope gives about 0.194 and half scope gives about
// 0.597.
float scopeLookFactor(float scope, float fovDegrees) {
    const float halfFov = fovDegrees * 0.5f * 0.017453292f;
    return 1.0f + scope * (0.19438031f / std::tan(halfFov) - 1.0f);
}

// Subtracting the deltas means a positive dx lowers yaw and a positive dy lowers pitch. The
// returned lookYaw and lookPitch are the deltas before the pitch clamp, so they can exceed what
// the view actually turned at the limits.
void mouseLook(float& yaw, float& pitch, float dx, float dy, float sensitivity, float factor, float& lookYaw,
               float& lookPitch) {
    lookYaw = sensitivity * dx * factor;
    lookPitch = sensitivity * dy * factor;
    yaw = sim::wrapAngle(yaw - lookYaw);
    pitch = std::clamp(pitch - lookPitch, -1.5f, 1.5f);
}

// The punch is added to the aim that is sent, not stored in the view. Pitch is clamped to the same
// ±1.5 range that mouseLook keeps.
void punchedAim(float yaw, float pitch, float punchYaw, float punchPitch, float& sentYaw, float& sentPitch) {
    sentPitch = std::clamp(pitch + punchPitch, -1.5f, 1.5f);
    sentYaw = sim::wrapAngle(yaw + punchYaw);
}

// Guns 4, 7 and 8 click at pitch 1.2. Every other value, including 0, clicks at 1.0.
float dryFirePitch(uint8_t gun) { return (gun == 4 || gun == 7 || gun == 8) ? 1.2f : 1.0f; }

void chatType(std::string& line, int codepoint) {
    // Anything outside printable ASCII, including control keys and any non-ASCII codepoint, is
    // dropped. Every stored character is therefore one byte, and the cap counts characters.
    if (codepoint < 32 || codepoint > 126) return;
    if (line.size() >= kChatLineMax) return;
    line.push_back(static_cast<char>(codepoint));
}

void chatBackspace(std::string& line) {
    if (!line.empty()) line.pop_back();
}

std::string chatToSend(const std::string& line) {
    // Only leading spaces are stripped and trailing ones are kept. A line that is empty or made
    // only of spaces yields "", which the header says sends nothing.
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

void networkKey(int number, net::Conditions& c, float& interpDelayMs) {
    switch (number) {
    case 1: c.lagMs = std::max(c.lagMs - 20.0f, 0.0f); break;
    case 2: c.lagMs = std::min(c.lagMs + 20.0f, net::kMaxLagMs); break;
    case 3: c.jitterMs = std::max(c.jitterMs - 5.0f, 0.0f); break;
    case 4: c.jitterMs = std::min(c.jitterMs + 5.0f, net::kMaxJitterMs); break;
    case 5: c.stallPercent = std::max(c.stallPercent - 1.0f, 0.0f); break;
    case 6: c.stallPercent = std::min(c.stallPercent + 1.0f, net::kMaxStallPercent); break;
    // Key 7 lowers the delay by 10 until it would reach 10 or less, then sets -1. Key 8 turns any
    // negative value back into 50. Example: 20 → 10 → -1 → 50 → 60.
    case 7: interpDelayMs = (interpDelayMs < 0.0f || interpDelayMs <= 10.0f) ? -1.0f : interpDelayMs - 10.0f; break;
    case 8: interpDelayMs = interpDelayMs < 0.0f ? 50.0f : interpDelayMs + 10.0f; break;
    default: break;
    }
}

}  // namespace game
