#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "main/cli.h"
#include "main/usage.h"

namespace {

cli::Parsed run(std::initializer_list<const char*> args) {
    std::vector<const char*> argv{"tulmo"};
    argv.insert(argv.end(), args.begin(), args.end());
    return cli::parse(static_cast<int>(argv.size()), argv.data());
}

TEST(Cli, NoArgumentsGiveTheDefaults) {
    const cli::Parsed p = run({});
    EXPECT_EQ(p.exitCode, -1);
    EXPECT_FALSE(p.selftest);
    EXPECT_EQ(p.wasm, "server/src/sim.wasm");
    const game::Options& o = p.options;
    EXPECT_EQ(o.bots, 5);
    EXPECT_EQ(o.skill, 0.55f);
    EXPECT_EQ(o.room, "saloon");
    EXPECT_EQ(o.name, "Player");
    EXPECT_EQ(o.width, 1600);
    EXPECT_EQ(o.height, 900);
    EXPECT_TRUE(o.vsync);
    EXPECT_TRUE(o.msaa);
    EXPECT_TRUE(o.post);
    EXPECT_EQ(o.color, -1);
    EXPECT_EQ(o.hat, -1);
    EXPECT_EQ(o.shotAt, 0.5f);
}

struct ErrorCase {
    std::initializer_list<const char*> args;
    const char* err;
};

TEST(Cli, BadOptionsEndWithCode2AndOneMessage) {
    const ErrorCase cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate\n"},
        {{"--selftest", "--frobnicate"}, "unknown option --frobnicate\n"},
        {{"--weapon", "bazooka"}, "--weapon: pistol, shotgun, sniper, smg, lever, coach, subgun or carbine\n"},
        {{"--hat"}, "--hat: none, cowboy, tophat, beanie, cap, party or crown\n"},
        {{"--size", "319x200"}, "--size: WIDTHxHEIGHT, e.g. 1280x720\n"},
        {{"--size", "320x199"}, "--size: WIDTHxHEIGHT, e.g. 1280x720\n"},
        {{"--size", "1280"}, "--size: WIDTHxHEIGHT, e.g. 1280x720\n"},
        {{"--killcam-shot", "-0.5"}, "unknown option -0.5\n"},
        {{"--BOT"}, "unknown option --BOT\n"},
        {{"--bots=3"}, "unknown option --bots=3\n"},
        {{"--frob", "--help"}, "unknown option --frob\n"},
    };
    for (const ErrorCase& c : cases) {
        const cli::Parsed p = run(c.args);
        EXPECT_EQ(p.exitCode, 2) << *c.args.begin();
        EXPECT_EQ(p.err, c.err) << *c.args.begin();
        EXPECT_EQ(p.out, "");
    }
}

TEST(Cli, HelpEndsAtOnceWithCode0) {
    for (const char* h : {"--help", "-h"}) {
        const cli::Parsed p = run({"--bots", "3", h, "--frobnicate"});
        EXPECT_EQ(p.exitCode, 0);
        EXPECT_EQ(p.out, cli::helpText());
        EXPECT_EQ(p.err, "");
    }
}

TEST(Cli, HelpKeepsItsFirstLineThenListsEveryOptionAndMap) {
    const std::string help = cli::helpText();
    EXPECT_EQ(help.rfind("see the top of src/main\n", 0), 0u) << "the first line stays";
    EXPECT_NE(help.find(cli::kUsage), std::string::npos);
    // Every option the parser knows has its line in the table.
    for (const char* option :
         {"--server", "--offline", "--room", "--name", "--bots", "--skill", "--lag", "--jitter", "--loss", "--bot",
          "--autopilot", "--spectate", "--debug", "--fullscreen", "--windowed", "--mute", "--no-post", "--seconds",
          "--screenshot", "--view", "--weapon", "--map", "--firingrange", "--color", "--hat", "--dress", "--say",
          "--chat-open", "--round-shot", "--menu", "--killcam-shot", "--final-killcam-shot", "--profile", "--nosync",
          "--no-msaa", "--lowdpi", "--size", "--selftest", "--wasm", "--help, -h"}) {
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
        if (std::string(option) != "--help, -h") {
            EXPECT_EQ(run({option}).err.find("unknown option"), std::string::npos) << option << " is known";
        }
    }
    // Sixteen map lines: 0 to 14 and the firing range, each with a name.
    for (int id : {0, 1, 7, 11, 12, 13, 14, 200}) {
        char head[16];
        std::snprintf(head, sizeof head, "\n  %3d  ", id);
        const size_t at = help.find(head);
        ASSERT_NE(at, std::string::npos) << id;
        EXPECT_GT(help.find('\n', at + 1), at + std::strlen(head) + 2) << "map " << id << " has a name";
    }
    EXPECT_EQ(help.find("\n   15  "), std::string::npos);
}

TEST(Cli, MapIdsOutsideTheListAreBadOptions) {
    for (const char* id : {"0", "14", "200", "abc"}) {
        const cli::Parsed p = run({"--map", id});
        EXPECT_EQ(p.exitCode, -1) << id;
        EXPECT_EQ(p.err, "") << id;
    }
    EXPECT_EQ(run({"--map", "14"}).options.map, 14);
    for (const char* id : {"15", "99", "-1", "199", "201"}) {
        const cli::Parsed p = run({"--map", id, "--bots", "3"});
        EXPECT_EQ(p.exitCode, 2) << id;
        EXPECT_EQ(p.err, std::string("--map: ") + id +
                             " is no map id: 0 to 14, or 200 for the firing range (tulmo --help lists them)\n")
            << id;
        EXPECT_EQ(p.options.bots, 5) << "the rest of the line is not read";
    }
}

TEST(Cli, BotsThePracticeRoomCannotHoldAreNamedOnStandardError) {
    struct Case {
        std::initializer_list<const char*> args;
        const char* err;
    };
    const Case cases[] = {
        {{"--offline", "--bots", "20"}, "--bots 20: the practice room holds 0 to 11 bots; it starts with 11\n"},
        {{"--offline", "--bots", "-3", "--bot"}, "--bots -3: the practice room holds 0 to 11 bots; it starts with 0\n"},
        {{"--offline", "--bots", "11"}, ""},
        {{"--offline", "--bots", "0"}, ""},
        // A room server answers for itself; the self-test plays with its own bots.
        {{"--server", "ws://127.0.0.1:9", "--bots", "20"}, ""},
        {{"--selftest", "--offline", "--bots", "20"}, ""},
    };
    for (const Case& c : cases) {
        const cli::Parsed p = run(c.args);
        EXPECT_EQ(p.exitCode, -1);
        EXPECT_EQ(p.err, c.err);
    }
    EXPECT_EQ(run({"--offline", "--bots", "20"}).options.bots, 20) << "the room does the holding";
}

TEST(Cli, ColorIsTheTruncatingRemainderBy12) {
    const std::pair<const char*, int> cases[] = {{"-1", -1}, {"12", 0}, {"13", 1}, {"-13", -1}, {"abc", 0}, {"5", 5}};
    for (const auto& [text, want] : cases) EXPECT_EQ(run({"--color", text}).options.color, want) << text;
}

TEST(Cli, SizeAcceptsTheLimitsAndIgnoresTrailingText) {
    cli::Parsed p = run({"--size", "320x200"});
    EXPECT_EQ(p.exitCode, -1);
    EXPECT_EQ(p.options.width, 320);
    EXPECT_EQ(p.options.height, 200);
    p = run({"--size", "1280x720px"});
    EXPECT_EQ(p.options.width, 1280);
    EXPECT_EQ(p.options.height, 720);
}

TEST(Cli, KillcamShotTakesAnOptionalValue) {
    cli::Parsed p = run({"--killcam-shot", "--mute"});
    EXPECT_TRUE(p.options.killcamShot);
    EXPECT_TRUE(p.options.mute);
    EXPECT_EQ(p.options.shotAt, 0.5f);
    p = run({"--killcam-shot", "0.8"});
    EXPECT_EQ(p.options.shotAt, 0.8f);
    p = run({"--final-killcam-shot", "0.25"});
    EXPECT_TRUE(p.options.killcamShot);
    EXPECT_TRUE(p.options.finalKillcam);
    EXPECT_EQ(p.options.shotAt, 0.25f);
    p = run({"--killcam-shot"});
    EXPECT_EQ(p.exitCode, -1);
    EXPECT_EQ(p.options.shotAt, 0.5f);
}

TEST(Cli, ProfileSwitchesAutopilotAndMute) {
    const std::pair<const char*, float> cases[] = {{"0", 22.0f}, {"-3", 22.0f}, {"10", 12.0f}};
    for (const auto& [text, seconds] : cases) {
        const game::Options o = run({"--profile", text}).options;
        EXPECT_EQ(o.seconds, seconds) << text;
        EXPECT_TRUE(o.autopilot);
        EXPECT_TRUE(o.mute);
    }
}

TEST(Cli, ViewTakesFiveNumbersAndMissingOnesAreZero) {
    const game::Options o = run({"--view", "1", "2.5", "-3"}).options;
    EXPECT_TRUE(o.view);
    EXPECT_TRUE(o.spectate);
    EXPECT_EQ(o.viewPose[0], 1.0f);
    EXPECT_EQ(o.viewPose[1], 2.5f);
    EXPECT_EQ(o.viewPose[2], -3.0f);
    EXPECT_EQ(o.viewPose[3], 0.0f);
    EXPECT_EQ(o.viewPose[4], 0.0f);
}

TEST(Cli, LaterOptionsOverrideEarlierOnes) {
    game::Options o = run({"--firingrange", "--map", "3"}).options;
    EXPECT_EQ(o.map, 3);
    EXPECT_TRUE(o.firingRange);
    o = run({"--server", "wss://example.org", "--offline"}).options;
    EXPECT_EQ(o.server, "");
    o = run({"--offline", "--server", "ws://127.0.0.1:9"}).options;
    EXPECT_EQ(o.server, "ws://127.0.0.1:9");
    o = run({"--fullscreen", "--windowed"}).options;
    EXPECT_FALSE(o.fullscreen);
    EXPECT_EQ(run({"--room", "--bots"}).options.room, "--bots");  // a value is taken whatever it looks like
    EXPECT_EQ(run({"--bots"}).options.bots, 0);                  // a missing value is empty text
}

TEST(Cli, MsaaOptions) {
    game::Options o = run({}).options;
    EXPECT_TRUE(o.msaa);
    EXPECT_FALSE(o.msaaOnSoftware);
    o = run({"--msaa"}).options;
    EXPECT_TRUE(o.msaa);
    EXPECT_TRUE(o.msaaOnSoftware);
    o = run({"--msaa", "--no-msaa"}).options;
    EXPECT_FALSE(o.msaa);
    EXPECT_FALSE(o.msaaOnSoftware);
    o = run({"--no-msaa", "--msaa"}).options;
    EXPECT_TRUE(o.msaa);
    EXPECT_TRUE(o.msaaOnSoftware);
}

TEST(Cli, NamedValues) {
    const char* weapons[] = {"pistol", "shotgun", "sniper", "smg", "lever", "coach", "subgun", "carbine"};
    for (int w = 0; w < 8; ++w) EXPECT_EQ(run({"--weapon", weapons[w]}).options.weapon, w + 1);
    const char* hats[] = {"none", "cowboy", "tophat", "beanie", "cap", "party", "crown"};
    for (int h = 0; h < 7; ++h) EXPECT_EQ(run({"--hat", hats[h]}).options.hat, h);
}

TEST(Cli, ModeSwitches) {
    cli::Parsed p = run({"--selftest", "--bot", "--wasm", "/tmp/x.wasm"});
    EXPECT_TRUE(p.selftest);
    EXPECT_TRUE(p.options.bot);
    EXPECT_EQ(p.wasm, "/tmp/x.wasm");
    EXPECT_TRUE(p.wasmGiven);
    EXPECT_FALSE(run({"--selftest"}).wasmGiven);
}

TEST(Cli, NumbersReadLikeAtoiAndAtofWithDefinedOverflow) {
    EXPECT_EQ(cli::readInt("  42abc"), 42);
    EXPECT_EQ(cli::readInt("-7"), -7);
    EXPECT_EQ(cli::readInt("x1"), 0);
    EXPECT_EQ(cli::readInt("99999999999999999999"), 2147483647);
    EXPECT_EQ(cli::readInt("-99999999999999999999"), -2147483647 - 1);
    EXPECT_EQ(cli::readFloat(" 0.25s"), 0.25f);
    EXPECT_EQ(cli::readFloat("abc"), 0.0f);
    EXPECT_TRUE(std::isinf(cli::readFloat("1e300")));
    EXPECT_TRUE(std::isnan(cli::readFloat("nan")));
}

}  // namespace
