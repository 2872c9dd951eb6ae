/*
 * Checks cli::parse, which turns an argument vector into a cli::Parsed holding game::Options, a
 * few mode fields, an exit code and the text meant for standard output and standard error. An exit
 * code of -1 means go on and play, 0 means help was written to out, and 2 means a bad option whose
 * single complaint line is in err while out stays empty. Every test puts a fixed program name in
 * front of its arguments so the parser sees an argv shape. A table of the options that take a
 * value is checked against cli::kUsage, so an option added to the help with a value also needs its
 * entry here. cli::readInt and cli::readNumber, the readers beneath the numeric options, are
 * tested directly at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/identity_file.h"
#include "main/cli.h"
#include "main/usage.h"

namespace {

// Puts a program name in front as argv[0], since the parser reads what follows it. The literals in
// the initializer list outlive the call, and the vector has no null entry at its end, so argc
// alone bounds what the parser may read.
cli::Parsed run(std::initializer_list<const char*> args) {
    std::vector<const char*> argv{"tulmo"};
    argv.insert(argv.end(), args.begin(), args.end());
    return cli::parse(static_cast<int>(argv.size()), argv.data());
}

// An exit code of -1 with empty err is the "run the game" result. These values are what every
// later test compares against when it checks that an option left the rest alone, such as bots
// staying 5.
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

// One refused command line and the exact error text it must give, newline included.
struct ErrorCase {
    std::initializer_list<const char*> args;
    const char* err;
};

// Reading stops at the first bad option. "--frob --help" gives the unknown-option error, not help,
// because help is never reached. Options are case-sensitive and have no "=value" form. "-0.5"
// after --killcam-shot is not taken as its optional value, so it is reported as an unknown option
// of its own.
TEST(Cli, BadOptionsEndWithCode2AndOneMessage) {
    const ErrorCase cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate\n"},
        {{"--selftest", "--frobnicate"}, "unknown option --frobnicate\n"},
        {{"--weapon", "bazooka"}, "--weapon: pistol, shotgun, sniper, smg, lever, coach, subgun or carbine\n"},
        {{"--hat"}, "--hat: none, cowboy, tophat, beanie, cap, party or crown\n"},
        {{"--size", "319x200"}, "--size: WIDTHxHEIGHT, at least 320x200, e.g. 1280x720\n"},
        {{"--size", "320x199"}, "--size: WIDTHxHEIGHT, at least 320x200, e.g. 1280x720\n"},
        {{"--size", "10x10"}, "--size: WIDTHxHEIGHT, at least 320x200, e.g. 1280x720\n"},
        {{"--size", "1280"}, "--size: WIDTHxHEIGHT, at least 320x200, e.g. 1280x720\n"},
        {{"--killcam-shot", "-0.5"}, "unknown option -0.5\n"},
        {{"--BOT"}, "unknown option --BOT\n"},
        {{"--bots=3"}, "unknown option --bots=3\n"},
        {{"--frob", "--help"}, "unknown option --frob\n"},
    };
    for (const ErrorCase& c : cases) {
        const cli::Parsed p = run(c.args);
        // The first argument labels a failing case, which is enough to tell the cases apart.
        EXPECT_EQ(p.exitCode, 2) << *c.args.begin();
        EXPECT_EQ(p.err, c.err) << *c.args.begin();
        EXPECT_EQ(p.out, "");
    }
}

// Every option that takes a value, what its one line of complaint says, and values it refuses.
struct ValueOption {
    // The exact option text as typed, and the one line its error must give.
    const char* option;
    const char* err;
    // Each inner vector is the whole list of arguments placed after the option, so --view can list
    // runs of three or four numbers that come up short.
    std::vector<std::vector<const char*>> malformed;  // the arguments after the option
    // When true, the option alone is valid and the missing-value checks are skipped.
    bool optional = false;                            // the value may be left out
};

// Built once as a function-local static and shared by two tests. The count of table entries must
// equal the count of value-taking lines in the help.
const std::vector<ValueOption>& valueOptions() {
    // A required value is taken whatever it looks like. So "--mute" after --bots, or "--jitter"
    // after --lag, is read as the value and refused as malformed, not as a missing value. An empty
    // malformed list means no fixed text is refused, as with --server, --name and --say.
    // Out-of-range numbers and overflowing ones such as "99999999999" or "1e39" give the same
    // single line as text that is not a number.
    static const std::vector<ValueOption> table = {
        {"--server", "--server: a room server address, ws://HOST:PORT or wss://HOST\n", {}},
        {"--room", "--room: a room name, e.g. saloon\n", {{""}}},
        {"--name", "--name: a player name (the room keeps the printable ASCII of its first 15 bytes)\n", {}},
        // Out of range is as bad as malformed: a room server would refuse the join later.
        {"--bots", "--bots: a whole number of bots, 0 to 11\n",
         {{"abc"}, {"3x"}, {"1.5"}, {""}, {"--mute"}, {"99999999999"}, {"12"}, {"-1"}, {"20"}}},
        {"--skill", "--skill: a number, the bots' skill from 0 to 1\n",
         {{"high"}, {"0.5x"}, {""}, {"nan"}, {"2"}, {"-1"}, {"1.01"}, {"-0.001"}}},
        {"--lag", "--lag: a number of milliseconds of simulated round-trip lag, 0 to 2000\n",
         {{"120ms"}, {"--jitter", "20"}, {"-100"}, {"1e9"}, {"2000.5"}, {"5000"}}},
        {"--jitter", "--jitter: a number of milliseconds of simulated jitter, 0 to 500\n",
         {{"20ms"}, {"1e39"}, {"-5"}, {"501"}, {"2000"}}},
        {"--loss", "--loss: a number, the percentage of stalled messages, 0 to 100\n",
         {{"5%"}, {"-3"}, {"150"}, {"100.1"}}},
        {"--seconds", "--seconds: a number of seconds (0 or less: no limit)\n", {{"10s"}, {"inf"}}},
        {"--screenshot", "--screenshot: the PNG file to write, a name ending in .png, e.g. shot.png\n",
         {{""}, {"shot.jpg"}, {"shot"}, {"png"}, {"shot.png.jpg"}, {"/tmp/shot.pn"}, {"shot.png "}}},
        {"--view", "--view: five numbers, X Y Z YAW PITCH (degrees)\n",
         {{"1", "2", "3"}, {"1", "2", "3", "4"}, {"1", "2", "3", "4", "up"}, {"x", "2", "3", "4", "5"}}},
        {"--weapon", "--weapon: pistol, shotgun, sniper, smg, lever, coach, subgun or carbine\n",
         {{"bazooka"}, {"Pistol"}, {""}}},
        {"--map", "--map: a map id, 0 to 14 or 200 for the firing range (tulmo --help lists them)\n", {{""}}},
        {"--color", "--color: a whole number, the player colour 0 to 11 (the remainder by 12)\n",
         {{"red"}, {"1.5"}, {"13x"}}},
        {"--hat", "--hat: none, cowboy, tophat, beanie, cap, party or crown\n", {{"stetson"}, {""}}},
        {"--say", "--say: a chat line to send, e.g. hello\n", {}},
        {"--killcam-shot", "--killcam-shot: an optional number, the point of the replay from 0 to 1 (default 0.5)\n",
         {{"abc"}, {"0.5s"}, {""}}, true},
        {"--final-killcam-shot",
         "--final-killcam-shot: an optional number, the point of the replay from 0 to 1 (default 0.5)\n",
         {{"half"}}, true},
        {"--profile", "--profile: a number of seconds to profile (20 if 0 or less)\n", {{"ten"}, {"10s"}}},
        {"--size", "--size: WIDTHxHEIGHT, at least 320x200, e.g. 1280x720\n",
         {{"1280x720px"}, {"1280x"}, {"x720"}, {"1280*720"}, {""}, {"1280x720x2"}, {"99999999999x720"}}},
        {"--wasm", "--wasm: the path of a room WebAssembly module, e.g. server/src/sim.wasm\n", {{""}}},
    };
    return table;
}

// Like run, but for an argument list built at run time. The pointers are to string literals, so
// they outlive the call.
cli::Parsed runArgs(const std::vector<const char*>& args) {
    std::vector<const char*> argv{"tulmo"};
    argv.insert(argv.end(), args.begin(), args.end());
    return cli::parse(static_cast<int>(argv.size()), argv.data());
}

// Counting newlines proves the complaint is exactly one line, so a second message such as a name
// warning would fail here. `what` names the case in any failure.
void expectOneLineAndCode2(const cli::Parsed& p, const char* err, const std::string& what) {
    EXPECT_EQ(p.exitCode, 2) << what;
    EXPECT_EQ(p.err, err) << what;
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << what;
    EXPECT_EQ(p.out, "") << what;
}

TEST(Cli, EveryValueOptionRefusesAMissingOrMalformedValue) {
    for (const ValueOption& v : valueOptions()) {
        // Options with an optional value accept being left out, so only the malformed values are
        // checked for them.
        if (!v.optional) {
            // Missing: the last argument, also after other options, and in the self-test's line.
            expectOneLineAndCode2(runArgs({v.option}), v.err, std::string(v.option) + " alone");
            // Puts the option last after a plain flag and --selftest. This shows a missing value
            // is caught wherever the option stands, and that self-test mode still reads its
            // options.
            expectOneLineAndCode2(runArgs({"--mute", "--selftest", v.option}), v.err,
                                  std::string(v.option) + " last");
        }
        for (const std::vector<const char*>& values : v.malformed) {
            std::vector<const char*> args{v.option};
            args.insert(args.end(), values.begin(), values.end());
            // The expected error is the option's own, not the unknown-option one. That proves
            // parsing stopped at the bad value. It also keeps the value from being the last
            // argument, so the case checks a malformed value and not a missing one.
            args.push_back("--frobnicate");  // the first bad option ends the reading
            std::string what = v.option;
            // Quotes each value so an empty string shows as "" in the failure message.
            for (const char* value : values) what += std::string(" \"") + value + '"';
            expectOneLineAndCode2(runArgs(args), v.err, what);
        }
    }
}

TEST(Cli, EveryOptionWithAValueInTheHelpIsInTheTable) {
    // A help line "  --option VALUE ..." (an upper-case or bracketed word after it) takes a value.
    const std::string usage = cli::kUsage;
    int checked = 0;
    // The ++at steps past the match just found, so the next find looks for a later help line and
    // cannot match the same one again.
    for (size_t at = 0; (at = usage.find("\n  --", at)) != std::string::npos; ++at) {
        // Skips the newline and the two spaces, so `name` points at the leading "--".
        const size_t name = at + 3;
        const size_t space = usage.find(' ', name);
        // The first character of the word after the option name decides whether the option takes a
        // value.
        const char after = usage[space + 1];
        // A name ending in a comma, such as "--help, -h", is skipped. So is an option whose next
        // character is neither upper-case nor '['. For example, a line "  --bots N ..." is
        // counted, while a flag followed by a second space is skipped because the character after
        // its first space is a blank.
        if (usage[space - 1] == ',' || !(std::isupper(static_cast<unsigned char>(after)) || after == '[')) continue;
        const std::string option = usage.substr(name, space - name);
        const auto& table = valueOptions();
        const bool listed = std::any_of(table.begin(), table.end(), [&](const ValueOption& v) { return option == v.option; });
        EXPECT_TRUE(listed) << option << " takes a value but is not in the table";
        ++checked;
    }
    // Together with the per-line check, this equal count means the table has no entry the help
    // lacks.
    EXPECT_EQ(checked, static_cast<int>(valueOptions().size()));
}

// Empty text is refused for some options, but these three accept it. A later empty --server also
// overrides an earlier address.
TEST(Cli, EmptyTextValuesThatMeanSomething) {
    cli::Parsed p = run({"--server", "ws://127.0.0.1:9", "--server", ""});
    EXPECT_EQ(p.exitCode, -1);
    EXPECT_EQ(p.options.server, "") << "an empty address is the practice room";
    p = run({"--name", ""});
    EXPECT_EQ(p.exitCode, -1);
    EXPECT_EQ(p.options.name, "") << "the room names a nameless player";
    p = run({"--say", ""});
    EXPECT_EQ(p.exitCode, -1);
    EXPECT_EQ(p.options.say, "") << "no chat line";
}

// A name the room will not show as given is told once, at start, with why; --help says so.
TEST(Cli, ANameTheRoomChangesIsToldAtStart) {
    // The given name, and the exact warning expected on err, which is empty when the room would
    // keep the name unchanged.
    struct Case {
        const char* name;
        const char* err;
    };
    // The third name is exactly 15 printable bytes, the boundary that needs no warning.
    // "a-rather-long-player" is 20 bytes, so the room keeps its first 15, "a-rather-long-p". In
    // the quoted original, control characters appear as '?'. When both cutting and filtering
    // apply, one message names both rules. An empty result, or an empty name, becomes "Stranger".
    const Case cases[] = {
        {"Player", ""},
        {"Ann", ""},
        {"a b-c_d.e!~15ch", ""},
        {"Zo\xc3\xab J\xc3\xbcrgen",
         "name: you play as \"Zo Jrgen\", not \"Zo\xc3\xab J\xc3\xbcrgen\": the room keeps printable ASCII only (no "
         "accents, other scripts or control characters)\n"},
        {"a-rather-long-player",
         "name: you play as \"a-rather-long-p\", not \"a-rather-long-player\": the room keeps the first 15 bytes of "
         "a name\n"},
        {"J\xc3\xbcrgen Zo\xc3\xab M\xc3\xbcller",
         "name: you play as \"Jrgen Zo M\", not \"J\xc3\xbcrgen Zo\xc3\xab M\xc3\xbcller\": the room keeps printable "
         "ASCII only (no accents, other scripts or control characters), of the first 15 bytes of a name\n"},
        {"\xd0\x90\xd0\xbd\xd1\x8f",
         "name: you play as \"Stranger\", not \"\xd0\x90\xd0\xbd\xd1\x8f\": the room keeps printable ASCII only (no "
         "accents, other scripts or control characters); with none left it says \"Stranger\"\n"},
        {"tab\there\x1b[2J",
         "name: you play as \"tabhere[2J\", not \"tab?here?[2J\": the room keeps printable ASCII only (no accents, "
         "other scripts or control characters)\n"},
        {"", "name: you play as \"Stranger\": no name was given\n"},
    };
    for (const Case& c : cases) {
        // Both the bot mode and the practice room warn the same way.
        for (const char* mode : {"--bot", "--offline"}) {
            const cli::Parsed p = run({mode, "--name", c.name});
            EXPECT_EQ(p.exitCode, -1) << c.name;
            EXPECT_EQ(p.err, c.err) << c.name << " " << mode;
            // The warning only informs. Options keep the name byte for byte, and the exit code
            // stays -1.
            EXPECT_EQ(p.options.name, c.name) << "the name is sent as given";
        }
        // The self-test plays by no name.
        EXPECT_EQ(run({"--selftest", "--name", c.name}).err, "") << c.name;
    }
    // The help must state the same 15-byte printable-ASCII rule that the warning applies.
    const std::string help = cli::helpText();
    EXPECT_NE(help.find("the room keeps the printable ASCII of"), std::string::npos);
    EXPECT_NE(help.find("its first 15 bytes"), std::string::npos);
    EXPECT_NE(help.find("says so at start"), std::string::npos);
}

// --help names the file the game keeps its identity in, and says what two hosts still both see.
TEST(Cli, TheHelpNamesTheIdentityFileAndWhatHostsStillSee) {
    const std::string help = cli::helpText();
    // Built from game::kIdentityFileName, so renaming the file keeps the help and this test in
    // step.
    EXPECT_NE(help.find(std::string("in ") + game::kIdentityFileName + " in the home folder"), std::string::npos);
    EXPECT_NE(help.find("both still see the name, the address and the look"), std::string::npos);
}

// Leading and trailing blanks, a '+' sign and exponent form are all accepted. Negative values are
// accepted where they carry a meaning: --seconds -1 means no limit, and --color -1 gives a colour
// of -1.
TEST(Cli, ValuesWithinReachAreKept) {
    const game::Options o = run({"--bots", " 7 ", "--skill", "+0.75", "--lag", "120", "--jitter", "2e1", "--loss",
                                 "5", "--seconds", "-1", "--color", "-1", "--map", "200"})
                                .options;
    EXPECT_EQ(o.bots, 7);
    EXPECT_EQ(o.skill, 0.75f);
    EXPECT_EQ(o.lag, 120.0f);
    EXPECT_EQ(o.jitter, 20.0f);
    EXPECT_EQ(o.loss, 5.0f);
    EXPECT_EQ(o.seconds, -1.0f);
    EXPECT_EQ(o.color, -1);
    EXPECT_EQ(o.map, 200);
}

// Both ends of each range are inclusive. "2e3" reads as 2000, exactly the top of the lag range.
TEST(Cli, RangesTakeTheirEnds) {
    game::Options o = run({"--bots", "0", "--skill", "0", "--lag", "0", "--jitter", "0", "--loss", "0"}).options;
    EXPECT_EQ(o.bots, 0);
    EXPECT_EQ(o.skill, 0.0f);
    EXPECT_EQ(o.lag, 0.0f);
    EXPECT_EQ(o.jitter, 0.0f);
    EXPECT_EQ(o.loss, 0.0f);
    const cli::Parsed p = run({"--bots", "11", "--skill", "1", "--lag", "2e3", "--jitter", "500", "--loss", "100"});
    EXPECT_EQ(p.exitCode, -1);
    EXPECT_EQ(p.err, "");
    o = p.options;
    EXPECT_EQ(o.bots, 11);
    EXPECT_EQ(o.skill, 1.0f);
    EXPECT_EQ(o.lag, 2000.0f);
    EXPECT_EQ(o.jitter, 500.0f);
    EXPECT_EQ(o.loss, 100.0f);
}

// Help wins over earlier valid options, and reading stops there, so the unknown option after it
// causes no error.
TEST(Cli, HelpEndsAtOnceWithCode0) {
    for (const char* h : {"--help", "-h"}) {
        const cli::Parsed p = run({"--bots", "3", h, "--frobnicate"});
        EXPECT_EQ(p.exitCode, 0);
        EXPECT_EQ(p.out, cli::helpText());
        EXPECT_EQ(p.err, "");
    }
}

TEST(Cli, HelpStartsWithAUsageLineThenListsEveryOptionAndMap) {
    const std::string help = cli::helpText();
    // rfind at position 0 is a prefix test: the help must begin with this usage line and a blank
    // line.
    EXPECT_EQ(help.rfind("usage: tulmo [--selftest | --bot] [options]\n\n", 0), 0u);
    EXPECT_NE(help.find(cli::kUsage), std::string::npos);
    // Every option the parser knows has its line in the table.
    for (const char* option :
         {"--server", "--offline", "--room", "--name", "--bots", "--skill", "--lag", "--jitter", "--loss", "--bot",
          "--autopilot", "--spectate", "--debug", "--fullscreen", "--windowed", "--mute", "--no-post", "--seconds",
          "--screenshot", "--view", "--weapon", "--map", "--firingrange", "--color", "--hat", "--dress", "--say",
          "--chat-open", "--round-shot", "--menu", "--killcam-shot", "--final-killcam-shot", "--profile", "--nosync",
          "--no-msaa", "--lowdpi", "--size", "--selftest", "--wasm", "--help, -h"}) {
        // Each option must begin a help line, indented two spaces and followed by a space. The
        // space keeps "--msaa" from matching inside "--no-msaa".
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
        if (std::string(option) != "--help, -h") {
            // Running the option alone may still fail for a missing value, but it must not be
            // reported as unknown. "--help, -h" is a help label, not an argument, so it is
            // skipped.
            EXPECT_EQ(run({option}).err.find("unknown option"), std::string::npos) << option << " is known";
        }
    }
    // Sixteen map lines: 0 to 14 and the firing range, each with a name.
    for (int id : {0, 1, 7, 11, 12, 13, 14, 200}) {
        char head[16];
        // "%3d" right-aligns the id in three columns, so 7 gives "\n    7  " and 200 gives "\n
        // 200  ".
        std::snprintf(head, sizeof head, "\n  %3d  ", id);
        const size_t at = help.find(head);
        ASSERT_NE(at, std::string::npos) << id;
        // The next newline must lie more than two characters past the end of the head, so at least
        // three characters of name follow the id.
        EXPECT_GT(help.find('\n', at + 1), at + std::strlen(head) + 2) << "map " << id << " has a name";
    }
    // Id 15 has no line, which matches the range the parser accepts.
    EXPECT_EQ(help.find("\n   15  "), std::string::npos);
}

TEST(Cli, MapIdsOutsideTheListAreBadOptions) {
    // Blanks around an id are accepted, as they are for other whole numbers.
    for (const char* id : {"0", "14", "200", " 7 "}) {
        const cli::Parsed p = run({"--map", id});
        EXPECT_EQ(p.exitCode, -1) << id;
        EXPECT_EQ(p.err, "") << id;
    }
    EXPECT_EQ(run({"--map", "14"}).options.map, 14);
    // 199 and 201 sit on either side of the firing range id. "99999999999" overflows an int and
    // gets the same message as text that is not a number.
    for (const char* id : {"15", "99", "-1", "199", "201", "abc", "12abc", "1.5", "99999999999"}) {
        const cli::Parsed p = run({"--map", id, "--bots", "3"});
        EXPECT_EQ(p.exitCode, 2) << id;
        EXPECT_EQ(p.err, std::string("--map: ") + id +
                             " is no map id: 0 to 14, or 200 for the firing range (tulmo --help lists them)\n")
            << id;
        // --bots 3 comes after the bad --map, so bots keeping its default of 5 proves the parser
        // stopped there.
        EXPECT_EQ(p.options.bots, 5) << "the rest of the line is not read";
    }
}

// --bots gets the same answer for the practice room, a room server and the self-test.
TEST(Cli, BotsARoomCannotHoldAreABadOptionForEveryRoom) {
    for (const char* room : {"--offline", "--selftest", "--bot"}) {
        for (const char* server : {"", "ws://127.0.0.1:9"}) {
            for (const char* bots : {"12", "-1"}) {
                std::vector<const char*> args{room, "--bots", bots};
                // An empty server string means no --server argument, so the address is added in
                // front only when it has text.
                if (*server) args.insert(args.begin(), {"--server", server});
                const std::string what = std::string(room) + " " + server + " --bots " + bots;
                expectOneLineAndCode2(runArgs(args), "--bots: a whole number of bots, 0 to 11\n", what);
            }
        }
    }
}

// A picture needs the window, and a name that says it is a PNG (in any case).
TEST(Cli, ScreenshotsAreWindowedPngFiles) {
    for (const std::vector<const char*>& args :
         std::vector<std::vector<const char*>>{{"--bot", "--screenshot", "shot.png"},
                                               {"--screenshot", "shot.png", "--offline", "--bot"},
                                               {"--selftest", "--screenshot", "shot.png"}}) {
        // --bot or --selftest rules out a screenshot whichever side of it they stand on. The first
        // argument labels the case.
        expectOneLineAndCode2(runArgs(args), "--screenshot needs the window\n", args[0]);
    }
    // The ".png" ending is matched in any letter case. A bare ".png" and a directory with a dot in
    // its name are accepted. The malformed table shows a trailing blank or a longer suffix is
    // refused, so the text must end in exactly these four characters.
    for (const char* name : {"shot.png", "SHOT.PNG", "/tmp/a.b/Shot.Png", ".png"}) {
        const cli::Parsed p = run({"--screenshot", name});
        EXPECT_EQ(p.exitCode, -1) << name;
        EXPECT_EQ(p.err, "") << name;
        EXPECT_EQ(p.options.screenshot, name);
    }
}

// A server is a scheme, a host and a port: the room's path and query are the client's to add,
// so an address that holds its own would ask for the wrong room.
TEST(Cli, ServerAddressesAreSchemeHostAndPortOnly) {
    // The complaint for an address that carries a path, query or fragment. It is whole as written,
    // with no tail added.
    const char* const kPathLine =
        "--server: only the scheme, host and port, e.g. ws://192.168.1.20:8080 (no path, query or fragment: --room "
        "names the room)\n";
    // Appended to each shape complaint that is not the path complaint, to make its full single
    // line.
    const char* const kShapeTail = ", e.g. ws://192.168.1.20:8080 or wss://rooms.example.org\n";
    struct Case {
        const char* server;
        const char* err;  // nullptr: taken as it is
    };
    // Scheme letters may be in any case, and http and https are accepted as well as ws and wss. A
    // single trailing "/" is accepted, but "//" or anything after the slash is refused with the
    // path complaint.
    const Case cases[] = {
        {"ws://127.0.0.1:8080", nullptr},
        {"ws://127.0.0.1:8080/", nullptr},
        {"wss://rooms.example.org", nullptr},
        {"WS://127.0.0.1:8080", nullptr},
        {"WSS://rooms.example.org/", nullptr},
        {"Wss://[::1]:8443", nullptr},
        {"http://127.0.0.1:8080", nullptr},
        {"HTTPS://rooms.example.org/", nullptr},
        {"", nullptr},
        {"ws://127.0.0.1:8080/net", kPathLine},
        {"ws://127.0.0.1:8080/net/", kPathLine},
        {"ws://127.0.0.1:8080//", kPathLine},
        {"ws://127.0.0.1:8080?x=1", kPathLine},
        {"ws://127.0.0.1:8080/?x=1", kPathLine},
        {"ws://127.0.0.1:8080#top", kPathLine},
        {"wss://h/net/saloon?bots=2", kPathLine},
        {"http://127.0.0.1:8080/net", kPathLine},
        {"ftp://127.0.0.1:8080", "--server: the address must begin with ws://, wss://, http:// or https://"},
        {"127.0.0.1:8080", "--server: the address must begin with ws://, wss://, http:// or https://"},
        {"ws://127.0.0.1:0", "--server: the port is not a number from 1 to 65535"},
        {"ws://", "--server: the address names no host"},
        {"ws://user@h", "--server: user names are not allowed in the address"},
    };
    for (const Case& c : cases) {
        const cli::Parsed p = run({"--server", c.server, "--bots", "3"});
        if (c.err == nullptr) {
            EXPECT_EQ(p.exitCode, -1) << c.server;
            EXPECT_EQ(p.err, "") << c.server;
            EXPECT_EQ(p.options.server, c.server);
            EXPECT_EQ(p.options.bots, 3);
        } else {
            // Compares pointers, not text. This works because each path case holds this very
            // kPathLine pointer.
            const std::string err = c.err == kPathLine ? std::string(c.err) : std::string(c.err) + kShapeTail;
            expectOneLineAndCode2(p, err.c_str(), c.server);
            // The bots value after the refused address is never read, so it keeps its default.
            EXPECT_EQ(p.options.bots, 5) << "the rest of the line is not read";
        }
    }
}

// The schemes --server takes are the ones its help line names and its error lists, no more.
TEST(Cli, ServerSchemesTakenAreTheOnesTheHelpAndTheErrorName) {
    const std::string usage = cli::kUsage;
    const size_t from = usage.find("\n  --server ");
    ASSERT_NE(from, std::string::npos);
    // Cuts the --server entry from its own line up to the next option line, so schemes named by
    // other options cannot count.
    const std::string entry = usage.substr(from, usage.find("\n  --", from + 1) - from);
    // An unknown scheme's complaint lists the accepted schemes, so it is captured once to check
    // each scheme against.
    const std::string refused = run({"--server", "gopher://h"}).err;
    ASSERT_FALSE(refused.empty());
    int taken = 0;
    for (const char* scheme : {"ws://", "wss://", "http://", "https://", "ftp://", "tcp://", "file://", "wsx://"}) {
        const std::string address = std::string(scheme) + "127.0.0.1:8080";
        const cli::Parsed p = run({"--server", address.c_str()});
        const bool takes = p.exitCode == -1;
        taken += takes ? 1 : 0;
        EXPECT_EQ(entry.find(scheme) != std::string::npos, takes) << scheme << " in the help:" << entry;
        EXPECT_EQ(refused.find(scheme) != std::string::npos, takes) << scheme << " in the error: " << refused;
    }
    // Exactly four of the eight schemes are accepted, so the help and the error must each name
    // those four and none of the others.
    EXPECT_EQ(taken, 4);
}

TEST(Cli, ColorIsTheTruncatingRemainderBy12) {
    // C++ % keeps the sign of the left operand. So 13 gives 1, 12 gives 0, and -13 gives -1, not
    // 11. -1 stays -1.
    const std::pair<const char*, int> cases[] = {{"-1", -1}, {"12", 0}, {"13", 1}, {"-13", -1}, {"5", 5}};
    for (const auto& [text, want] : cases) EXPECT_EQ(run({"--color", text}).options.color, want) << text;
}

TEST(Cli, SizeAcceptsTheLimits) {
    cli::Parsed p = run({"--size", "320x200"});
    EXPECT_EQ(p.exitCode, -1);
    EXPECT_EQ(p.options.width, 320);
    EXPECT_EQ(p.options.height, 200);
    // Blanks are accepted around each number and around the 'x'.
    p = run({"--size", " 1280 x 720 "});
    EXPECT_EQ(p.exitCode, -1);
    EXPECT_EQ(p.options.width, 1280);
    EXPECT_EQ(p.options.height, 720);
}

TEST(Cli, KillcamShotTakesAnOptionalValue) {
    // --mute starts with a dash, so it is not taken as the optional value and is still read as its
    // own flag. shotAt keeps its 0.5 default.
    cli::Parsed p = run({"--killcam-shot", "--mute"});
    EXPECT_TRUE(p.options.killcamShot);
    EXPECT_TRUE(p.options.mute);
    EXPECT_EQ(p.options.shotAt, 0.5f);
    p = run({"--killcam-shot", "0.8"});
    EXPECT_EQ(p.options.shotAt, 0.8f);
    // The final variant also sets killcamShot, and takes its value the same way.
    p = run({"--final-killcam-shot", "0.25"});
    EXPECT_TRUE(p.options.killcamShot);
    EXPECT_TRUE(p.options.finalKillcam);
    EXPECT_EQ(p.options.shotAt, 0.25f);
    p = run({"--killcam-shot"});
    EXPECT_EQ(p.exitCode, -1);
    EXPECT_EQ(p.options.shotAt, 0.5f);
}

TEST(Cli, ProfileSwitchesAutopilotAndMute) {
    // The time limit comes out two seconds longer than the profile length, and 20 seconds are
    // profiled when the value is 0 or less. So 10 gives 12, and 0 or -3 give 22.
    const std::pair<const char*, float> cases[] = {{"0", 22.0f}, {"-3", 22.0f}, {"10", 12.0f}};
    for (const auto& [text, seconds] : cases) {
        const game::Options o = run({"--profile", text}).options;
        EXPECT_EQ(o.seconds, seconds) << text;
        EXPECT_TRUE(o.autopilot);
        EXPECT_TRUE(o.mute);
    }
}

TEST(Cli, ViewTakesFiveNumbers) {
    // The five values fill viewPose in the order X, Y, Z, yaw, pitch. --view also turns on
    // spectate.
    const cli::Parsed p = run({"--view", "1", "2.5", "-3", "90", "-12.5"});
    EXPECT_EQ(p.exitCode, -1);
    const game::Options& o = p.options;
    EXPECT_TRUE(o.view);
    EXPECT_TRUE(o.spectate);
    EXPECT_EQ(o.viewPose[0], 1.0f);
    EXPECT_EQ(o.viewPose[1], 2.5f);
    EXPECT_EQ(o.viewPose[2], -3.0f);
    EXPECT_EQ(o.viewPose[3], 90.0f);
    EXPECT_EQ(o.viewPose[4], -12.5f);
}

TEST(Cli, LaterOptionsOverrideEarlierOnes) {
    // --map replaces the map id that --firingrange set, but firingRange stays true.
    game::Options o = run({"--firingrange", "--map", "3"}).options;
    EXPECT_EQ(o.map, 3);
    EXPECT_TRUE(o.firingRange);
    // --offline clears an earlier address, and a later --server sets one again.
    o = run({"--server", "wss://example.org", "--offline"}).options;
    EXPECT_EQ(o.server, "");
    o = run({"--offline", "--server", "ws://127.0.0.1:9"}).options;
    EXPECT_EQ(o.server, "ws://127.0.0.1:9");
    o = run({"--fullscreen", "--windowed"}).options;
    EXPECT_FALSE(o.fullscreen);
    // A required value is taken even when it looks like an option.
    EXPECT_EQ(run({"--room", "--bots"}).options.room, "--bots");  // a value is taken whatever it looks like
}

TEST(Cli, MsaaOptions) {
    game::Options o = run({}).options;
    EXPECT_TRUE(o.msaa);
    EXPECT_FALSE(o.msaaOnSoftware);
    // --msaa also sets msaaOnSoftware, and --no-msaa clears both, so the later of the two wins.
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
    // Weapon values start at 1 in the order the help lists them, while hat values start at 0 with
    // "none".
    for (int w = 0; w < 8; ++w) EXPECT_EQ(run({"--weapon", weapons[w]}).options.weapon, w + 1);
    const char* hats[] = {"none", "cowboy", "tophat", "beanie", "cap", "party", "crown"};
    for (int h = 0; h < 7; ++h) EXPECT_EQ(run({"--hat", hats[h]}).options.hat, h);
}

TEST(Cli, ModeSwitches) {
    cli::Parsed p = run({"--selftest", "--bot", "--wasm", "/tmp/x.wasm"});
    EXPECT_TRUE(p.selftest);
    EXPECT_TRUE(p.options.bot);
    EXPECT_EQ(p.wasm, "/tmp/x.wasm");
    // wasmGiven tells an explicit --wasm path from the default one, which wasm holds either way.
    EXPECT_TRUE(p.wasmGiven);
    EXPECT_FALSE(run({"--selftest"}).wasmGiven);
}

TEST(Cli, IntegersAndNumbersAreReadWhole) {
    struct IntCase {
        const char* text;
        bool ok;
        int value;
    };
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int, so -2147483648 would not have type int.
    const IntCase ints[] = {
        {"42", true, 42},           {"-7", true, -7},          {"+7", true, 7},
        {" 42\t", true, 42},        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},   {"-2147483649", false, 0}, {"99999999999999999999", false, 0},
        {"42abc", false, 0},        {"x1", false, 0},          {"", false, 0},
        {" ", false, 0},            {"-", false, 0},           {"1.5", false, 0},
        {"4 2", false, 0},          {"0x10", false, 0},        {"--3", false, 0},
    };
    for (const IntCase& c : ints) {
        // A sentinel that a failed read must leave unchanged.
        int v = 12345;
        EXPECT_EQ(cli::readInt(c.text, v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : 12345) << '"' << c.text << "\" leaves the output alone when bad";
    }
    struct NumberCase {
        const char* text;
        bool ok;
        float value;
    };
    // Only decimal text is accepted: an optional sign, digits with an optional point on either
    // side, and a complete exponent. nan, infinity, hex, a comma and values beyond float range
    // such as 1e39 are all refused.
    const NumberCase numbers[] = {
        {"0.25", true, 0.25f}, {" -3 ", true, -3.0f},  {"+1.5", true, 1.5f},  {".5", true, 0.5f},
        {"5.", true, 5.0f},    {"1e3", true, 1000.0f}, {"2.5E-1", true, 0.25f}, {"120", true, 120.0f},
        {"0.25s", false, 0},   {"abc", false, 0},      {"", false, 0},        {".", false, 0},
        {"-", false, 0},       {"1e", false, 0},       {"1e+", false, 0},     {"1.2.3", false, 0},
        {"nan", false, 0},     {"inf", false, 0},      {"-infinity", false, 0}, {"0x10", false, 0},
        {"1e39", false, 0},    {"1e300", false, 0},    {"1,5", false, 0},     {"5 0", false, 0},
    };
    for (const NumberCase& c : numbers) {
        float v = 12345.0f;
        EXPECT_EQ(cli::readNumber(c.text, v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : 12345.0f) << '"' << c.text << '"';
    }
}

}  // namespace
