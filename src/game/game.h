// The windowed game: one object per run that owns the connection to the room, every drawing
// pass, the first-person gun, every player's animation and ragdoll, the camera and view, the
// shot feel, the killcam, the dressing room, the heads-up display's state, the fonts and the
// kill icons. Main thread only. Its operations live in files by area:
//   game.cpp          construction and shut-down, runGame
//   frame_loop.cpp    run, mapChanged, the profiler's boundaries and report
//   input.cpp         input: mouse look, chat line, cursor, keys
//   place_camera.cpp  placeCamera (the maths is in cameras.h)
//   render.cpp        render, drawWorld, drawOutlineMask, drawHitboxes, drawScope
//   game_sound.cpp    the sound and random sinks the logic goes through
//   events.cpp        handleEvents          feel.cpp       the shot feel
//   remote_shots.cpp  remoteShot            rounds.cpp     sniper rounds in flight
//   deaths.cpp        ragdolls and bursts   replay.cpp     killcam and replays, kept names
//   visual_update.cpp updateVisuals, nameOf, colorOf, selfAsRemote
//   world_guns.cpp    loose guns, pads and thrown guns
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/autopilot.h"
#include "game/kept_names.h"
#include "game/look_file.h"
#include "game/options.h"
#include "game/profiler.h"
#include "gfx/body/anim.h"
#include "gfx/body/ragdoll.h"
#include "gfx/guns/gun_pads.h"
#include "gfx/guns/loose_guns.h"
#include "gfx/guns/viewmodel.h"
#include "gfx/render/effects.h"
#include "gfx/render/metaballs.h"
#include "gfx/render/outline.h"
#include "gfx/render/pixels.h"
#include "gfx/render/post.h"
#include "gfx/render/renderer.h"
#include "net/client.h"
#include "net/conditioner.h"
#include "raylib.h"
#include "sfx/sfx.h"
#include "sim/records.h"

namespace game {

class Game {
public:
    // One kill-feed entry.
    struct Feed {
        std::string killerName;  // empty for a kill by the world
        std::string victimName;
        Color killerColor{};
        Color victimColor{};
        bool head = false;
        float age = 0.0f;
        bool mine = false;  // the local player killed someone else
        bool onMe = false;  // the local player died
        bool thrown = false;
        uint8_t gun = 0;
        uint8_t flags = 0;  // sim::KillFlag
        uint8_t distance = 0;
    };
    struct ChatEntry {
        int from = 0;
        std::string text;
        float age = 0.0f;
        std::string label;  // set for the game's own notice, shown in place of the sender's name
    };
    struct DamageNumber {
        Vector3 pos{};
        int amount = 0;
        bool head = false;
        float age = 0.0f;
    };
    // A sniper round in flight.
    struct Round {
        Vector3 pos{};
        Vector3 vel{};
        int shooter = 0;
        unsigned int seq = 0;
        float acc = 0.0f;
        float age = 0.0f;  // -1: ended, removed at the end of the update
        float travelled = 0.0f;
    };
    // A gun the local player threw, as the game predicts it.
    struct Thrown {
        sim::Item item{};
        float remainder = 0.0f;
        float age = 0.0f;
        float spin = 0.0f;
        float restTime = -1.0f;
        Vector3 start{};
        gfx::ThrowTrail trail{};
    };
    // The display state of one loose gun.
    struct SeenItem {
        uint8_t bounces = 0;
        float spin = 0.0f;
        bool seen = false;
        gfx::ThrowTrail trail{};
    };
    // One network indicator sample.
    struct NetSample {
        float rtt = 0.0f;
        float jitter = 0.0f;
        float gap = 0.0f;
        uint8_t level = 0;
    };

    explicit Game(const Options& options);
    // Without a window, renderer or audio, over a client the caller made: for tests of the
    // game's logic (events, feel, replays, rounds, items), which never draw.
    Game(const Options& options, std::unique_ptr<net::Client> client);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    // The one line saying why the window could not be opened ("" when it opened). Construction
    // stops there: the game must not run, only be destroyed.
    std::string windowProblem;

    // Frame loop (frame_loop.cpp).
    int run();
    // The loop's pieces, for callers that drive frames themselves: the loop's start, then one
    // frame (false when the run ends after it).
    void startRun();
    bool frame();
    // The render targets of the frame's passes for a render size, made before the first frame
    // at it (render_targets.cpp): false, with targetProblem set, when one cannot be made.
    bool makeTargets(int w, int h);
    // The one line saying which render target could not be made and why ("" while all could).
    // The run ends with it, and with code 1.
    std::string targetProblem;
    void mapChanged();
    void stage(const char* label);
    void profileReport();
    // Input and controls (input.cpp).
    void input(float dt);
    // Frame drawing (render.cpp).
    void render();
    void drawWorld(bool depthPass, bool withSelf);
    void drawOutlineMask();
    void drawHitboxes();
    void drawScope();
    // Cameras (place_camera.cpp).
    void placeCamera(float dt);
    // One sound as the game asks for it: placed (playAt) or centred (play, playVariant).
    struct Sound {
        sfx::Id id = sfx::Id::Shot;
        float volume = 1.0f, pan = 0.5f, pitch = 1.0f;
        bool placed = false;
        Vector3 pos{};
        float rolloff = 0.0f;
        int variant = -1;  // playVariant's k, -1 for the others
    };
    // Sound and random sources of the cosmetic logic (game_sound.cpp); tests replace them.
    std::function<void(const Sound&)> soundSink;       // empty: sfx
    std::function<int(int, int)> randomSource;          // empty: GetRandomValue
    std::function<int(sfx::Id)> recordingsSource;      // empty: sfx::recordings
    void play(sfx::Id id, float volume, float pan, float pitch);
    void playAt(sfx::Id id, Vector3 pos, float volume, float pitch, float rolloff);
    void playVariant(sfx::Id id, int k, float volume, float pan, float pitch);
    int recordings(sfx::Id id);
    int random(int lo, int hi);
    // Event handling.
    void handleEvents();
    // Shot feel.
    void feelShot(unsigned char weapon, float heat, int ammoLeft, Vector3 muzzle);
    void aimPunch(int damage, bool head, float fromYaw);
    void bleed(int damage, bool head, float fromYaw);
    void resetFeel();
    void updateFeel(float dt);
    // Other players' shots.
    void remoteShot(const sim::ShotEvent& shot);
    // Sniper rounds in flight.
    void launchRound(int shooter, unsigned int seq, Vector3 from, Vector3 dir);
    void landRound(int shooter, unsigned int seq);
    void updateRounds(float dt);
    void drawRounds(bool glows);
    // Death ragdolls and pixel bursts.
    void burst(gfx::Ragdoll& ragdoll, sim::V3 dir, unsigned char part, Vector3 vel);
    void startRagdoll(int slot, sim::V3 blow, unsigned char part);
    // Killcam and replays.
    void startKillcam();
    float replayProgress() const;
    bool shown(int slot, sim::RemoteState* out) const;
    void stopReplay();
    bool startReplay(int killer, int victim, float killTick, float timeLeft, bool final);
    void replayCamera(float dt);
    void updateReplay(float dt);
    // The names the overlay and the banner show: a player who leaves keeps the name they had.
    int namedSlot(Named who) const;
    void keepNames();
    std::string shownName(Named who) const;
    Color shownColor(Named who) const;
    // Visual update.
    void updateVisuals(float dt);
    std::string nameOf(int slot) const;
    Color colorOf(int slot) const;
    sim::RemoteState selfAsRemote() const;
    // Loose guns, pads and thrown guns.
    void updateItems(float dt);
    bool itemHidden(const sim::Item& item) const;
    void drawItems();
    Vector3 thrownAt(const Thrown& thrown) const;
    void drawItemGlow();
    // Dressing room and look file.
    bool colorTaken(int color) const;
    void startDressing();
    void placeDressingCamera();
    sim::RemoteState dressState() const;
    void loadLook();
    void saveLook() const;
    void finishDressing();
    void drawDressingRoom();
    // Pause menu panels, chat, banner, network.
    void leaderboard(Rectangle rect, float s);
    void netIndicator(float u, float m, float top);
    void debugPanel();
    void drawChat();
    void roundBanner();
    void mapPicker(Rectangle rect, float s);
    // Kill icons and the heads-up display.
    void buildKillIcons();
    void text(const char* s, float x, float y, float size, Color color, int align, bool mono);
    void hud();

    // --- Members, in the order they are built (the destructor's reverse order matters:
    // the pixel worker is joined after the window has closed, the client goes last but for
    // the options, and `conditions` outlives the conditioner that reads it). ---
    Options options;
    Profiler profiler;  // stage names, seconds, marks and frame times
    int lightsInView = 0;
    net::Conditions conditions;
    std::unique_ptr<net::Client> client;
    gfx::Renderer renderer;
    gfx::Effects effects;
    gfx::Metaballs smoke;
    gfx::Post post;
    gfx::Outline outline;
    gfx::Viewmodel viewmodel;
    gfx::CowboyAnim anims[12];
    float hitFlash[12] = {};
    std::vector<gfx::Ragdoll> ragdolls;
    gfx::Ragdoll ownRagdoll;
    gfx::Pixels pixels;
    float clinkWait = 0.0f;
    bool dead = false;
    int killerId = -1;
    float deadTime = -1.0f;
    bool replaying = false;
    bool killcamShown = false;
    bool killcamSkip = false;
    float replayTick = 0.0f;
    float replayStart = 0.0f;
    float replayEnd = 0.0f;
    float replayKillTick = 0.0f;
    float replayLag = 0.0f;
    bool replayVictimGone = false;
    int replayKiller = -1;
    bool replayKillerView = false;
    bool replayFinal = false;
    int replayVictim = -1;
    float replaySlowFrom = 0.0f;
    float replaySlowTo = 0.0f;
    float replaySlow = 1.0f;
    int seenWinner = 255;
    bool finalPending = false;
    float finalDelay = 0.0f;
    float replayClock = 0.0f;
    KeptName kept[kNamedCount];  // by Named
    Autopilot autopilot;
    bool dressing = false;
    uint8_t lookColor = 0;
    uint8_t lookHat = 0;
    ColorAnswer colorAnswer;  // the room's answer to the colour last sent
    gfx::CowboyAnim dressAnim;
    Vector3 dressSpot{};
    Vector3 dressEye{};
    float dressYaw = 0.0f;
    float mapClock = 0.0f;
    Camera3D camera{};
    float yaw = 0.0f;
    float pitch = 0.0f;
    float sensitivity = 0.0022f;
    Vector2 lookDelta{};
    bool mouseCaptured = false;
    Rectangle pickerRect{};
    bool showDebug = false;
    bool showHitboxes = false;
    NetSample netSamples[120] = {};
    int netSampleNext = 0;
    double netSampleTime = 0.0;
    int netLevel = 0;
    double netHoldUntil = 0.0;
    bool showNetGraph = false;
    float clock = 0.0f;
    float fov = 66.0f;
    bool scoped = false;
    float scope = 0.0f;
    float roll = 0.0f;
    float stepDistance = 0.0f;
    float lastVelY = 0.0f;
    bool spawnYawTaken = false;
    bool quit = false;
    Vector3 viewPos{};
    float hitMarker = 0.0f;
    bool hitMarkerHead = false;
    bool hitMarkerKill = false;
    float damageFlash = 0.0f;
    float damageYaw = 0.0f;
    Vector2 hudSway{};
    Vector2 hudSwayVel{};
    Vector3 hudLastVel{};
    float hudBobPhase = 0.0f;
    int hudHealth = -1;
    float hudHealthShown = 100.0f;
    float hudHealthHold = 0.0f;
    float hudHealthFlash = 0.0f;
    int hudAmmo = -1;
    uint8_t hudWeapon = 0;
    float hudAmmoFlash = 0.0f;
    Vector3 punch{};     // pitch, yaw, roll
    Vector3 punchVel{};
    Vector2 kick{};      // pitch, yaw
    Vector2 recover{};   // pitch, yaw
    float sinceShot = 10.0f;
    uint8_t shotWeapon = 1;
    float heat = 0.0f;
    float rollKick = 0.0f;
    float rollKickVel = 0.0f;
    float dip = 0.0f;
    float dipVel = 0.0f;
    float fovKick = 0.0f;
    float jolt = 0.0f;
    float rush = 0.0f;
    float dryFireWait = 0.0f;
    float crosshairKick = 0.0f;
    float crosshairSpread = 0.0f;
    float barrelHeat = 0.0f;
    gfx::SmokeTrail barrelSmoke{};
    Vector3 lastCamPos{};
    std::deque<Feed> feed;
    std::vector<Round> rounds;
    bool chatOpen = false;
    std::string chatLine;
    std::deque<ChatEntry> chat;
    float respawnSpan = 0.0f;
    std::vector<DamageNumber> damageNumbers;
    int killStreak = 0;
    std::vector<Thrown> thrown;
    std::unordered_map<uint16_t, SeenItem> seenItems;
    std::vector<sim::Item> items;
    gfx::GunPadLook padLooks[16];
    uint8_t seenWeapon = 1;
    int seenShots[12] = {};
    int seenAmmo = 6;
    bool seenAlive = false;  // alive at the end of the last handleEvents: a respawn is no pickup
    Font uiFont{};
    bool uiFontLoaded = false;
    Texture killIcons[9] = {};
    Font monoFont{};
    bool monoFontLoaded = false;

private:
    bool windowed = true;
    double runStart = 0.0;
    bool firstFrameDrawn = false;
    bool firstWorldFrameDrawn = false;
    bool newMapDrawn = true;  // false from a map change until the new map's first frame
    bool disconnectReported = false;
    bool screenshotFailed = false;
    int targetsWidth = 0, targetsHeight = 0;  // the render size makeTargets last made them for
    bool targetsReady();
    void frameInput(float dt, uint16_t& buttons);
    void reportDisconnect();
    void screenshot();
    void exitChecks(double elapsed);
};

}  // namespace game
