// The game's side of the dressing room without a window: the look read at start from the file
// and the options, colours other people wear, and closing the room (look sent, file written).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "game_rig.h"

namespace {

// HOME pointed at a fresh folder for the test's life; USERPROFILE unset.
class LookHome {
public:
    LookHome() {
        if (const char* h = std::getenv("HOME")) saved_ = h, hadHome_ = true;
        dir_ = std::filesystem::temp_directory_path() / ("tulmo-home-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        setenv("HOME", dir_.c_str(), 1);
        unsetenv("USERPROFILE");
    }
    ~LookHome() {
        if (hadHome_)
            setenv("HOME", saved_.c_str(), 1);
        else
            unsetenv("HOME");
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path file() const { return dir_ / ".tulmo-look"; }
    void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path dir_;
    std::string saved_;
    bool hadHome_ = false;
};

TEST(DressingGame, LookFromTheFileAndTheOptions) {
    LookHome home;
    home.write("7 5\n");
    testutil::GameRig rig;
    game::Game& g = rig.g();
    g.loadLook();
    EXPECT_EQ(g.lookColor, 7);
    EXPECT_EQ(g.lookHat, 5);
    g.options.color = 2;
    g.loadLook();
    EXPECT_EQ(g.lookColor, 2);
    EXPECT_EQ(g.lookHat, 5);
    g.options.color = -1;
    home.write("3");
    g.loadLook();
    EXPECT_LE(g.lookColor, 11);
    EXPECT_EQ(g.lookHat, 1) << "a single number is no saved look";
    home.write("15 9\n");
    g.loadLook();
    EXPECT_LE(g.lookColor, 11);
    EXPECT_EQ(g.lookHat, 1);

    setenv("HOME", "", 1);  // an empty HOME: no file at the root is read or written
    const bool atRootBefore = std::filesystem::exists("/.tulmo-look");
    g.options.hat = 4;
    g.loadLook();
    EXPECT_EQ(g.lookHat, 4);
    g.saveLook();
    if (!atRootBefore) {
        EXPECT_FALSE(std::filesystem::exists("/.tulmo-look"));
    }
}

TEST(DressingGame, ClosingSendsTheLookWritesTheFileAndLeavesTakenColours) {
    LookHome home;
    testutil::GameRig rig;
    game::Game& g = rig.g();
    g.options.autopilot = true;  // no cursor to capture without a window
    net::RosterEntry& other = rig.client->roster[1];
    other.present = true;
    other.color = 10;
    net::RosterEntry& bot = rig.client->roster[2];
    bot.present = true;
    bot.bot = true;
    bot.color = 11;
    EXPECT_TRUE(g.colorTaken(10));
    EXPECT_FALSE(g.colorTaken(11)) << "bots never take a colour";
    EXPECT_FALSE(g.colorTaken(0)) << "the own slot's colour is not taken";

    g.dressing = true;
    g.spawnYawTaken = true;
    g.lookColor = 9;
    g.lookHat = 4;
    g.finishDressing();
    EXPECT_FALSE(g.dressing);
    EXPECT_FALSE(g.spawnYawTaken) << "the view yaw is taken from the next spawn";
    EXPECT_EQ(home.read(), "9 4\n");
    EXPECT_EQ(rig.client->color, 9) << "the look went to the client";
    EXPECT_EQ(rig.client->hat, 4);
    EXPECT_EQ(rig.client->dress, 0);

    g.lookColor = 10;  // another human took it meanwhile
    g.finishDressing();
    EXPECT_EQ(g.lookColor, 11);
    EXPECT_EQ(home.read(), "11 4\n");

    other.color = 4;
    g.lookColor = 10;
    g.finishDressing();
    EXPECT_EQ(home.read(), "10 4\n") << "exactly 1, 0, a space, 4 and a newline";
}

// A look that cannot be saved is told in one line on standard error; the room still closes and
// the look still goes to the room.
TEST(DressingGame, ALookNotSavedIsToldInOneLineAndPlayGoesOn) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::string why;
    };
    const Case cases[] = {
        {"a read-only look file",
         [](const std::filesystem::path& p) {
             std::ofstream(p) << "3 2\n";
             std::filesystem::permissions(p, std::filesystem::perms::owner_read);
         },
         "the file is read-only"},
        {"a folder at the path", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
         "it is no regular file, left as it is"},
        {"a link at the path",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/null", p); },
         "a link stands there, left as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LookHome home;
        c.make(home.file());
        testutil::GameRig rig;
        game::Game& g = rig.g();
        g.options.autopilot = true;  // no cursor to capture without a window
        g.dressing = true;
        g.lookColor = 9;
        g.lookHat = 4;
        testing::internal::CaptureStderr();
        g.finishDressing();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "look: not saved to " + home.file().string() + ": " + c.why + "\n");
        EXPECT_FALSE(g.dressing);
        EXPECT_EQ(rig.client->color, 9) << "the look went to the room all the same";
        EXPECT_EQ(rig.client->hat, 4);
    }
}

// Another player put on the colour first: the room keeps the colour this player had, and the
// chat says which one and why, once.
TEST(DressingGame, AColourAnotherPlayerWoreFirstIsToldInTheChat) {
    LookHome home;
    testutil::GameRig rig;
    game::Game& g = rig.g();
    g.options.autopilot = true;
    net::RosterEntry& me = rig.client->roster[0];
    me.present = true;
    me.color = 1;
    net::RosterEntry& other = rig.client->roster[1];
    other.present = true;
    other.color = 5;
    other.name = "Ann";
    g.dressing = true;
    g.lookColor = 0;
    g.finishDressing();
    ASSERT_EQ(rig.client->color, 0) << "red was free when the room closed";
    g.handleEvents();
    EXPECT_TRUE(g.chat.empty()) << "the room has not read the look yet";

    other.color = 0;  // the room read Ann's look first
    g.handleEvents();
    g.handleEvents();
    ASSERT_EQ(g.chat.size(), 1u);
    EXPECT_EQ(g.chat.back().label, "colour");
    EXPECT_EQ(g.chat.back().from, 0) << "drawn in the colour this player wears";
    EXPECT_EQ(g.chat.back().text, "you play sky blue, as red is worn by Ann");
}

TEST(DressingGame, DressingCharacterAndCamera) {
    testutil::GameRig rig;
    game::Game& g = rig.g();
    g.dressSpot = Vector3{4, 1, -2};
    g.dressYaw = 1.0f;
    g.dressEye = Vector3{5, 2.35f, -1};
    g.clock = 0.0f;
    sim::RemoteState s = g.dressState();
    EXPECT_EQ(s.flags, sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround);
    EXPECT_EQ(s.pos.x, 4.0f);
    EXPECT_FLOAT_EQ(s.yaw, 1.0f);
    EXPECT_EQ(s.gun, 1) << "the revolver without --weapon";
    EXPECT_EQ(s.ammo, 6);
    EXPECT_FLOAT_EQ(s.crouch, 1.6f);
    g.options.weapon = 3;
    EXPECT_EQ(g.dressState().gun, 3);
    g.placeDressingCamera();
    EXPECT_EQ(g.camera.position.x, 5.0f);
    EXPECT_FLOAT_EQ(g.camera.fovy, 50.0f);
    EXPECT_NEAR(g.camera.target.y, 2.08f, 1e-5);
}

}  // namespace
