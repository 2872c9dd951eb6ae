// Keyboard and mouse turned into the player's input and the game's own controls: the
// buttons of a tick, mouse look, the chat entry line and the network keys of the debug view.
// Plain functions over key states, so tests reach them without a window.
#pragma once
#include <cstdint>
#include <string>

#include "net/conditioner.h"

namespace game {

// The keys and buttons the frame loop reads for one tick, held and pressed this frame.
struct MoveKeys {
    bool forward = false, back = false, left = false, right = false;
    bool jump = false, slide = false, fire = false, altFire = false, reload = false, toss = false;
};

struct TickButtons {
    uint16_t held = 0;     // sim::Button bits of this tick
    uint16_t latched = 0;  // presses to OR into the client's latched presses
};

TickButtons tickButtons(const MoveKeys& held, const MoveKeys& pressed);

// The look rate multiplier of a raised scope: at full scope a 22-degree view's rate.
float scopeLookFactor(float scope, float fovDegrees);

// Turns the view by a mouse movement; the turn is also returned as (yaw part, pitch part).
void mouseLook(float& yaw, float& pitch, float dx, float dy, float sensitivity, float factor, float& lookYaw,
               float& lookPitch);

// The aim sent with the input: the view plus the view punch, pitch clamped, yaw wrapped.
void punchedAim(float yaw, float pitch, float punchYaw, float punchPitch, float& sentYaw, float& sentPitch);

// The dry-fire click's pitch for a gun.
float dryFirePitch(uint8_t gun);

// The chat entry line: at most this many characters.
inline constexpr size_t kChatLineMax = 96;

// Appends a typed character when printable ASCII and the line has room.
void chatType(std::string& line, int codepoint);
void chatBackspace(std::string& line);
// What Enter sends: the line without its leading spaces ("" sends nothing).
std::string chatToSend(const std::string& line);

// The debug view's network keys 1 to 8: lag, jitter, stalls and the interpolation delay.
void networkKey(int number, net::Conditions& conditions, float& interpDelayMs);

// Mouse sensitivity steps of the = and - keys.
inline constexpr float kSensitivityStep = 1.1f;
inline constexpr float kSensitivityDefault = 0.0022f;

}  // namespace game
