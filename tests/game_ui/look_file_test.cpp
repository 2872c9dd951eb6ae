// The look file (path, reading, writing, fallbacks), colour stepping past other people's colours,
// the dressing spot, and the dressing room's panel through the recording back end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "game/dressing_screen.h"
#include "game/hud_lettering.h"
#include "game/look_file.h"
#include "gfx/render/colors.h"
#include "hud_recording.h"
#include "sim/map.h"

using namespace hudtest;

namespace {

TEST(LookFile, PathFromHomeThenUserProfileAndEmptyCountsAsUnset) {
    struct Case {
        const char* home;
        const char* profile;
        std::string path;
    };
    const Case cases[] = {
        {"/home/ann", nullptr, "/home/ann/.tulmo-look"},
        {"/home/ann", "/users/bob", "/home/ann/.tulmo-look"},
        {nullptr, "/users/bob", "/users/bob/.tulmo-look"},
        {"", "/users/bob", "/users/bob/.tulmo-look"},
        {"", nullptr, ""},  // never "/.tulmo-look"
        {nullptr, "", ""},
        {"", "", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " | " + (c.profile ? c.profile : "(unset)"));
        EXPECT_EQ(game::lookPath(c.home, c.profile), c.path);
    }
}

TEST(LookFile, EnvironmentWithHomeUnsetOrEmptyHasNoFile) {
    const char* oldHome = std::getenv("HOME");
    const std::string saved = oldHome ? oldHome : "";
    unsetenv("USERPROFILE");
    unsetenv("HOME");
    EXPECT_EQ(game::lookPathFromEnvironment(), "");
    setenv("HOME", "", 1);
    EXPECT_EQ(game::lookPathFromEnvironment(), "");
    setenv("HOME", "/tmp/somewhere", 1);
    EXPECT_EQ(game::lookPathFromEnvironment(), "/tmp/somewhere/.tulmo-look");
    if (oldHome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(LookFile, ContentIsTwoIntegersElseNoSavedLook) {
    struct Case {
        const char* text;
        bool ok;
        int color, hat;
    };
    const Case cases[] = {
        {"7 5\n", true, 7, 5},
        {"4 2", true, 4, 2},
        {"  +4\n +2", true, 4, 2},
        {"4 2 junk after", true, 4, 2},
        {"15 9\n", true, 15, 9},
        {"-1 0\n", true, -1, 0},
        {"3", false, -1, -1},  // a single number loses both
        {"", false, -1, -1},
        {"4x 2", false, -1, -1},
        {"4.5 2", false, -1, -1},
        {"0x3 1", false, -1, -1},
        {"99999999999 1", false, -1, -1},  // overflow
        {"1 -99999999999", false, -1, -1},
        {"red cowboy", false, -1, -1},
        {"\x01\x02\xff", false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int color = 99, hat = 99;
        EXPECT_EQ(game::parseLook(c.text, color, hat), c.ok);
        EXPECT_EQ(color, c.color);
        EXPECT_EQ(hat, c.hat);
    }
}

TEST(LookFile, FileAndOptionsResolveWithRandomColourAndCowboyFallbacks) {
    struct Case {
        int fileColor, fileHat, optColor, optHat;
        int color, hat;
    };
    const Case cases[] = {
        {7, 5, -1, -1, 7, 5},   // the file alone
        {7, 5, 2, -1, 2, 5},    // --color over the file
        {7, 5, -1, 0, 7, 0},    // --hat none over the file
        {-1, -1, -1, -1, 9, 1},  // no file: random colour, cowboy hat
        {15, 9, -1, -1, 9, 1},  // out of range
        {-1, 0, -1, -1, 9, 0},
        {-1, -1, 11, 6, 11, 6},
        {3, 7, -1, -1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileColor << " " << c.fileHat << " / " << c.optColor << " " << c.optHat);
        int draws = 0;
        const game::Look look = game::resolveLook(c.fileColor, c.fileHat, c.optColor, c.optHat, [&](int lo, int hi) {
            ++draws;
            EXPECT_EQ(lo, 0);
            EXPECT_EQ(hi, 11);
            return 9;
        });
        EXPECT_EQ(look.color, c.color);
        EXPECT_EQ(look.hat, c.hat);
        EXPECT_EQ(draws, (c.optColor >= 0 ? c.optColor : c.fileColor) >= 0 &&
                                 (c.optColor >= 0 ? c.optColor : c.fileColor) <= 11
                             ? 0
                             : 1);
    }
}

TEST(LookFile, WrittenAsTwoDecimalsAndReadBack) {
    EXPECT_EQ(game::formatLook(10, 4), "10 4\n");
    EXPECT_EQ(game::formatLook(0, 0), "0 0\n");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("i24-look-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = game::lookPath(dir.c_str(), nullptr);
    std::string text;
    EXPECT_FALSE(game::readLookFile(path, text)) << "a missing file reads as nothing";
    ASSERT_TRUE(game::writeLookFile(path, "11 6\nold\n"));
    ASSERT_TRUE(game::writeLookFile(path, game::formatLook(10, 4)));  // replaces the content
    ASSERT_TRUE(game::readLookFile(path, text));
    EXPECT_EQ(text, "10 4\n");
    int color = -1, hat = -1;
    EXPECT_TRUE(game::parseLook(text, color, hat));
    EXPECT_EQ(color, 10);
    EXPECT_EQ(hat, 4);
    EXPECT_FALSE(game::writeLookFile((dir / "no-such-folder" / ".tulmo-look").string(), "1 1\n"));
    std::filesystem::remove_all(dir);
}

// A folder of its own under the temporary folder, removed with everything in it.
struct ScratchFolder {
    std::filesystem::path dir;
    explicit ScratchFolder(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~ScratchFolder() { std::filesystem::remove_all(dir); }
};

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What may stand at the look file's path instead of the small file the game writes. None of them
// may hold up the start or fill the memory: each reads as no saved look, or as the start of the
// file only. (A blocking open or an unbounded read would hang or exhaust this test.)
TEST(LookFile, OnlyTheStartOfARegularFileIsReadAndAnythingElseIsNoLook) {
    const ScratchFolder scratch("look-kinds");
    const std::filesystem::path& dir = scratch.dir;
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool read;       // readLookFile's answer
        size_t size;     // bytes handed back when read
        bool parsed;     // two numbers found in them
    };
    const Case cases[] = {
        {"a link to /dev/zero", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
         false, 0, false},
        {"a named pipe", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, false, 0, false},
        {"a link to a named pipe",
         [&](const std::filesystem::path& p) {
             ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
             std::filesystem::create_symlink(dir / "pipe", p);
         },
         false, 0, false},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, false, 0, false},
        {"a 1 GB file (sparse, all zero bytes)",
         [](const std::filesystem::path& p) {
             { std::ofstream(p.string()); }
             std::filesystem::resize_file(p, std::uintmax_t{1} << 30);
         },
         true, game::kLookFileLimit, false},
        {"a long file that starts with a look",
         [](const std::filesystem::path& p) { std::ofstream(p.string()) << "7 5\n" << std::string(100000, '#'); }, true,
         game::kLookFileLimit, true},
        {"a link to a look", [&](const std::filesystem::path& p) {
             std::ofstream((dir / "kept").string()) << "3 2\n";
             std::filesystem::create_symlink(dir / "kept", p);
         },
         true, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir / game::kLookFileName;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        c.make(path);
        std::string text = "before";
        EXPECT_EQ(game::readLookFile(path.string(), text), c.read);
        if (c.read) {
            EXPECT_EQ(text.size(), c.size);
        }
        int color = 99, hat = 99;
        EXPECT_EQ(c.read && game::parseLook(text, color, hat), c.parsed);
    }
}

// The look is written only as a regular file at the path itself: never through a link into its
// target, into another name of the same file, or into a pipe (which would wait for a reader).
TEST(LookFile, WritingReplacesOnlyARegularFileAndNeverWritesElsewhere) {
    const ScratchFolder scratch("look-write");
    const std::filesystem::path& dir = scratch.dir;
    const std::filesystem::path path = dir / game::kLookFileName;
    const std::filesystem::path other = dir / "other";
    struct Case {
        const char* name;
        std::function<void()> make;
        bool written;
        std::filesystem::file_type left;  // what stands at the path afterwards
    };
    const Case cases[] = {
        {"nothing", [] {}, true, std::filesystem::file_type::regular},
        {"an older look", [&] { std::ofstream(path.string()) << "11 6\nold and longer\n"; }, true,
         std::filesystem::file_type::regular},
        {"a link to another file",
         [&] {
             std::ofstream(other.string()) << "keep me\n";
             std::filesystem::create_symlink(other, path);
         },
         false, std::filesystem::file_type::symlink},
        {"a link to nowhere", [&] { std::filesystem::create_symlink(other, path); }, false,
         std::filesystem::file_type::symlink},
        {"another name of another file",
         [&] {
             std::ofstream(other.string()) << "keep me\n";
             std::filesystem::create_hard_link(other, path);
         },
         true, std::filesystem::file_type::regular},
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false, std::filesystem::file_type::fifo},
        {"a folder", [&] { std::filesystem::create_directory(path); }, false, std::filesystem::file_type::directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        c.make();
        const bool hadOther = std::filesystem::exists(other);
        EXPECT_EQ(game::writeLookFile(path.string(), game::formatLook(10, 4)), c.written);
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), c.left);
        if (c.written) {
            EXPECT_EQ(contentOf(path), "10 4\n");
        }
        if (hadOther) {
            EXPECT_EQ(contentOf(other), "keep me\n");
        } else {
            EXPECT_FALSE(std::filesystem::exists(other)) << "a link to nowhere made its target";
        }
        int entries = 0;  // no half-written file left beside it
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 1 + (hadOther ? 1 : 0));
    }
}

// The permissions of a look file that is replaced stay as the user set them.
TEST(LookFile, ReplacedFileKeepsItsPermissions) {
    const ScratchFolder scratch("look-mode");
    const std::string path = (scratch.dir / game::kLookFileName).string();
    ASSERT_TRUE(game::writeLookFile(path, "1 1\n"));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(game::writeLookFile(path, "2 2\n"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(contentOf(path), "2 2\n");
}

net::RosterEntry entry(uint8_t color, bool bot) {
    net::RosterEntry e;
    e.present = true;
    e.color = color;
    e.bot = bot;
    e.name = bot ? "Vex" : "Ann";
    return e;
}

TEST(Dressing, ColoursStepPastOtherHumansButNotBots) {
    net::RosterEntry roster[net::kSlots];
    roster[0] = entry(2, false);  // the own player
    roster[1] = entry(3, false);
    roster[2] = entry(5, true);   // bots never take a colour
    roster[4] = entry(4, false);
    roster[4].present = false;     // left the room
    bool taken[12];
    game::takenColors(roster, net::kSlots, 0, taken);
    for (int c = 0; c < 12; ++c) EXPECT_EQ(taken[c], c == 3) << c;

    EXPECT_EQ(game::stepColor(2, +1, taken), 4);
    EXPECT_EQ(game::stepColor(4, -1, taken), 2);
    EXPECT_EQ(game::stepColor(11, +1, taken), 0);
    EXPECT_EQ(game::stepColor(0, -1, taken), 11);
    EXPECT_EQ(game::leaveTakenColor(3, taken), 4);
    EXPECT_EQ(game::leaveTakenColor(2, taken), 2);

    // A colour taken while the panel is open is left on the next frame, forward.
    int color = 3, hat = 6;
    game::dressingKeys(game::DressingKeys{}, taken, color, hat);
    EXPECT_EQ(color, 4);
    // Keys: right then left both act; hats wrap.
    game::DressingKeys keys;
    keys.down = true;
    game::dressingKeys(keys, taken, color, hat);
    EXPECT_EQ(hat, 0);
    keys = game::DressingKeys{};
    keys.up = true;
    game::dressingKeys(keys, taken, color, hat);
    EXPECT_EQ(hat, 6);

    bool all[12];
    for (bool& t : all) t = true;
    EXPECT_EQ(game::stepColor(5, +1, all), 5) << "twelve tries, then the colour reached";
    EXPECT_EQ(game::leaveTakenColor(5, all), 5);
}

TEST(Dressing, SpotWithTheLongestFreeViewEarlierOnTies) {
    auto map = std::make_unique<sim::Map>();
    const game::DressingSpot none = game::chooseDressingSpot(*map, Vector3{1, 2, 3}, 0.5f);
    EXPECT_EQ(none.spot.x, 1.0f);
    EXPECT_EQ(none.spot.z, 3.0f);
    EXPECT_EQ(none.yaw, 0.5f);
    EXPECT_EQ(none.distance, 1.2f);
    const Vector3 eye = game::dressingEye(none);
    EXPECT_NEAR(eye.x, 1.0f + std::sin(0.5f) * 1.2f, 1e-4);
    EXPECT_NEAR(eye.y, 2.0f + 1.35f, 1e-6);
    EXPECT_NEAR(eye.z, 3.0f + std::cos(0.5f) * 1.2f, 1e-4);

    sim::addSpawn(*map, sim::Spawn{sim::V3{0, 0, 0}, 0.0f});
    sim::addSpawn(*map, sim::Spawn{sim::V3{10, 0, 0}, 0.0f});
    game::DressingSpot s = game::chooseDressingSpot(*map, Vector3{}, 0.0f);
    EXPECT_EQ(s.spot.x, 0.0f) << "equal free views: the earlier spawn";
    EXPECT_FLOAT_EQ(s.distance, 3.2f);

    // A wall 2 units in front of the first spawn: the second has the longer view.
    sim::addSolid(*map, sim::Solid{sim::V3{-1, 0, 2}, sim::V3{1, 3, 3}, 0, 1});
    s = game::chooseDressingSpot(*map, Vector3{}, 0.0f);
    EXPECT_EQ(s.spot.x, 10.0f);
    // Only the first spawn, facing the wall at 2: the camera stands 2 - 0.4 in front.
    map->spawnCount = 1;
    s = game::chooseDressingSpot(*map, Vector3{}, 0.0f);
    EXPECT_NEAR(s.distance, 1.6f, 1e-4);

    // The camera looks to its left of the character, so the character stands right of centre.
    const Vector3 target = game::dressingTarget(Vector3{0, 0, 0}, 0.0f);
    EXPECT_NEAR(target.x, -0.72f, 1e-5);
    EXPECT_NEAR(target.y, 1.08f, 1e-6);
    EXPECT_NEAR(target.z, 0.0f, 1e-5);
    EXPECT_NEAR(game::dressingYaw(3.1f, 0.0f), 3.1f, 1e-6);
    EXPECT_LE(std::fabs(game::dressingYaw(3.1f, 2.6f)), 3.1415927f) << "brought into -pi..pi";
}

TEST(DressingPanel, LayoutSwatchesHatsAndPlay) {
    const game::DressingLayout l = game::dressingLayout(900.0f);
    EXPECT_FLOAT_EQ(l.swatch[0].x, 66.0f);
    EXPECT_FLOAT_EQ(l.swatch[0].y, 66.0f + 126.0f);
    EXPECT_FLOAT_EQ(l.swatch[7].x, 66.0f + 62.0f);
    EXPECT_FLOAT_EQ(l.swatch[7].y, 66.0f + 126.0f + 62.0f);
    EXPECT_FLOAT_EQ(l.hatLabel.y, 192.0f + 124.0f + 34.0f);
    EXPECT_FLOAT_EQ(l.hatRow[0].y, 350.0f + 24.0f);
    EXPECT_FLOAT_EQ(l.hatRow[6].y, 374.0f + 6 * 44.0f);
    EXPECT_FLOAT_EQ(l.play.y, 374.0f + 7 * 44.0f + 26.0f);
    EXPECT_FLOAT_EQ(l.panel.height, 900.0f - 72.0f);
    EXPECT_LE(l.hintsTop + 26.0f, l.panel.y + l.panel.height) << "everything fits in the panel";
    const game::DressingLayout half = game::dressingLayout(450.0f);
    EXPECT_FLOAT_EQ(half.play.width, 185.0f);
}

TEST(DressingPanel, TakenSwatchIsStruckAndCannotBeClicked) {
    bool taken[12] = {};
    taken[3] = true;
    const game::DressingLayout l = game::dressingLayout(900.0f);
    int color = 2, hat = 1;
    const Vector2 onTaken{l.swatch[3].x + 10, l.swatch[3].y + 10};
    bool play = true;
    const Records calls = record([&] { play = game::drawDressingPanel(ui(), 900.0f, taken, color, hat, onTaken, true); });
    EXPECT_FALSE(play);
    EXPECT_EQ(color, 2);
    const auto strokes = withColour(calls, DrawCall::DrawLineEx, game::alphaByte(game::kBone, 178));
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_FLOAT_EQ(strokes[0]->points[0].x, l.swatch[3].x + 6);
    EXPECT_FLOAT_EQ(strokes[0]->points[0].y, l.swatch[3].y + 44);
    const Color c3 = gfx::playerColor(3);
    EXPECT_EQ(withColour(calls, DrawCall::DrawRectangleRec, Color{c3.r, c3.g, c3.b, (unsigned char)(c3.a / 4)}).size(),
              1u);
    // The selection frame: the swatch grown by 5.
    const auto frames = withColour(calls, DrawCall::DrawRectangleLinesEx, game::kBone);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FLOAT_EQ(frames[0]->rect.x, l.swatch[2].x - 5);
    EXPECT_FLOAT_EQ(frames[0]->rect.width, 60.0f);
    ASSERT_EQ(findText(calls, "COWBOY HAT").size(), 1u);
    EXPECT_TRUE(same(findText(calls, "COWBOY HAT")[0]->color, game::kInk)) << "the chosen hat's label is ink on brass";
    EXPECT_EQ(findText(calls, "PICK YOUR LOOK").size(), 1u);
}

TEST(DressingPanel, ClicksPickColourAndHatAndPlayCloses) {
    bool taken[12] = {};
    const game::DressingLayout l = game::dressingLayout(900.0f);
    int color = 0, hat = 1;
    const Vector2 onSwatch{l.swatch[8].x + 25, l.swatch[8].y + 25};
    record([&] { game::drawDressingPanel(ui(), 900.0f, taken, color, hat, onSwatch, true); });
    EXPECT_EQ(color, 8);
    const Vector2 onHat{l.hatRow[4].x + 100, l.hatRow[4].y + 20};
    const Records calls = record([&] { game::drawDressingPanel(ui(), 900.0f, taken, color, hat, onHat, true); });
    EXPECT_EQ(hat, 4);
    EXPECT_TRUE(same(findText(calls, "CAP")[0]->color, game::kBone)) << "a hat click shows in the next frame";
    const Vector2 onPlay{l.play.x + 10, l.play.y + 10};
    bool play = false;
    const Records hover = record([&] { play = game::drawDressingPanel(ui(), 900.0f, taken, color, hat, onPlay, false); });
    EXPECT_FALSE(play);
    EXPECT_EQ(withColour(hover, DrawCall::DrawRectangleRec, Color{255, 206, 110, 255}).size(), 1u);
    record([&] { play = game::drawDressingPanel(ui(), 900.0f, taken, color, hat, onPlay, true); });
    EXPECT_TRUE(play);
    const auto text = findText(hover, "PLAY");
    ASSERT_FALSE(text.empty());
    EXPECT_FLOAT_EQ(text[0]->rect.x + text[0]->rect.width / 2.0f, 66.0f + 185.0f) << "PLAY centred on the button";
}

}  // namespace
