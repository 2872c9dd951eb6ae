// The parsed command line: read once by main, then handed to the mode that runs.
#pragma once
#include <cstdint>
#include <string>

namespace game {

#ifndef TULMO_DEFAULT_SERVER
#define TULMO_DEFAULT_SERVER ""
#endif

struct Options {
    std::string server = TULMO_DEFAULT_SERVER;  // empty: the in-process practice room
    std::string room = "saloon";
    std::string name = "Player";
    int32_t bots = 5;
    float skill = 0.55f;
    float lag = 0.0f;     // simulated round trip, milliseconds
    float jitter = 0.0f;  // milliseconds
    float loss = 0.0f;    // stall percentage
    bool bot = false;
    bool autopilot = false;
    bool spectate = false;
    bool debug = false;
    bool fullscreen = false;
    bool mute = false;
    bool post = true;
    float seconds = 0.0f;  // 0 or less: no limit
    std::string screenshot;
    bool view = false;
    float viewPose[5] = {0, 0, 0, 0, 0};  // x, y, z, yaw and pitch in degrees
    uint8_t weapon = 0;                   // sim::Weapon forced in the practice room; 0 none
    int32_t map = 0;
    bool firingRange = false;
    int32_t color = -1;  // -1 unset
    int32_t hat = -1;    // gfx::Hat; -1 unset
    bool dress = false;
    std::string say;
    bool chatOpen = false;
    bool roundShot = false;
    bool menu = false;
    bool killcamShot = false;
    bool finalKillcam = false;
    float shotAt = 0.5f;
    float profile = 0.0f;
    bool vsync = true;
    bool msaa = true;
    bool msaaOnSoftware = false;  // --msaa: multisample even on a software renderer
    bool lowdpi = false;
    int32_t width = 1600;
    int32_t height = 900;
};

}  // namespace game
