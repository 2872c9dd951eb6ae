/*
 * Checks the self-test's pieces apart from a full run. It covers tallying shot records into
 * PlayStats and logging them, the pass rules and report lines for prediction and lag compensation,
 * and reading the hash pair a WebAssembly run prints. It also runs an outside program on a module
 * with a time limit and an output cap. Capture collects what a function writes to a FILE*, and
 * ScratchDir gives a test its own folder for fake programs and modules. The last test plays a
 * short match against the practice room and checks the counters it returns.
 */
#include "game/selftest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "client_util.h"

namespace {

using game::PlayStats;
using testutil::record;

// Text written to a temporary stream.
struct Capture {
    // std::tmpfile opens an unnamed file that the C library removes when the destructor closes it.
    std::FILE* file = std::tmpfile();
    ~Capture() { std::fclose(file); }
    std::string text() {
        // Flushing first makes what was written through the same FILE* readable here, and
        // rewinding starts the read at the first byte.
        std::fflush(file);
        std::rewind(file);
        std::string out;
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) out.append(buf, n);
        return out;
    }
};

// As the log test below confirms, record's first argument is the error in cm (-1 when nobody was
// near). Then come the predicted victim, the room's victim, the past-rewind-limit flag and the
// late flag.
TEST(Selftest, ShotRecordsTally) {
    // In the mixed case, (0,1,1) is compared, exact and agreed, and (2.5,-1,-1) is compared and
    // agreed but not exact. (-1) is nobody and (9,1,-1,true) is clamped. (0.004,3,-1) is compared
    // and exact, since 0.004 cm still counts as exact where 0.01 does not, but it is not agreed.
    // That gives 3 compared, 2 exact and 2 agreed.
    struct Case {
        const char* name;
        std::deque<net::ShotRecord> records;
        int compared, exact, agreed, clamped, nobody;
        // worst is the largest error among compared records only: the clamped 9 and 40 cm errors
        // never raise it.
        float worst;
    };
    // Every kept record lands in exactly one of compared, clamped and nobody.
    const std::vector<Case> cases = {
        {"judged against nobody", {record(-1.0f, 2, 2)}, 0, 0, 0, 0, 1, 0.0f},
        {"both hit", {record(0.0f, 2, 2)}, 1, 1, 1, 0, 0, 0.0f},
        {"both miss", {record(0.0f, -1, -1)}, 1, 1, 1, 0, 0, 0.0f},
        {"predicted a hit the room missed", {record(0.0f, 2, -1)}, 1, 1, 0, 0, 0, 0.0f},
        {"room hit a predicted miss", {record(0.0f, -1, 2)}, 1, 1, 0, 0, 0, 0.0f},
        {"late counts as the room's hit", {record(0.0f, 2, -1, false, true)}, 1, 1, 1, 0, 0, 0.0f},
        {"late against a predicted miss", {record(0.0f, -1, -1, false, true)}, 1, 1, 0, 0, 0, 0.0f},
        {"0.01 cm is not exact", {record(0.01f, 2, 2)}, 1, 0, 1, 0, 0, 0.01f},
        {"past the rewind limit only counts there", {record(40.0f, 2, -1, true)}, 0, 0, 0, 1, 0, 0.0f},
        {"mixed",
         {record(0.0f, 1, 1), record(2.5f, -1, -1), record(-1.0f), record(9.0f, 1, -1, true), record(0.004f, 3, -1)},
         3, 2, 2, 1, 1, 2.5f},
    };
    for (const Case& c : cases) {
        PlayStats s;
        // A null log file makes tallyRecords count without writing lines, and each case starts
        // from a fresh PlayStats so no counts carry over.
        game::tallyRecords(c.records, s, nullptr);
        EXPECT_EQ(s.compared, c.compared) << c.name;
        EXPECT_EQ(s.exact, c.exact) << c.name;
        EXPECT_EQ(s.agreed, c.agreed) << c.name;
        EXPECT_EQ(s.clamped, c.clamped) << c.name;
        EXPECT_EQ(s.nobody, c.nobody) << c.name;
        EXPECT_FLOAT_EQ(s.worstError, c.worst) << c.name;
    }
}

// The log lists every kept record, so its lines add up to the summary's figures; those not
// compared say why.
TEST(Selftest, ShotLogListsEveryKeptRecord) {
    // The late record predicted 3 while the room recorded -1. Its line shows LATE, the checked
    // victim taken from judged, the lag rounded to 96 ms and positions to two decimals, so -3.126
    // prints as -3.13.
    net::ShotRecord judged = record(0.004f, 3, -1, false, true);
    judged.seq = 812;
    judged.judged = 3;
    judged.behindMs = 96.4f;
    judged.seen.feet = {1.0f, 2.5f, -3.126f};
    judged.rewound.feet = {1.0f, 2.5f, -3.12f};
    net::ShotRecord plain = record(0.0f, -1, -1);
    plain.seq = 813;
    net::ShotRecord nobody = record(-1.0f);
    nobody.seq = 814;
    nobody.behindMs = 100.0f;
    net::ShotRecord clamped = record(50.0f, 1, 1, true);
    clamped.seq = 815;
    clamped.behindMs = 367.0f;
    // The deque order, not seq, decides the log order: 812, 814, 815, 813.
    const std::deque<net::ShotRecord> records = {judged, nobody, clamped, plain};
    Capture log;
    PlayStats s;
    game::tallyRecords(records, s, log.file);
    EXPECT_EQ(log.text(),
              "  seq 812 pred 3 victim -1 checked 3 behind 96 ms LATE err 0.00 cm seen (1.00 2.50 -3.13) "
              "judged (1.00 2.50 -3.12)\n"
              "  seq 814 pred -1 victim -1 checked -1 behind 100 ms nobody near, not compared\n"
              "  seq 815 pred 1 victim 1 checked 1 behind 367 ms past the rewind limit, not compared\n"
              "  seq 813 pred -1 victim -1 checked -1 behind 0 ms err 0.00 cm seen (0.00 0.00 0.00) "
              "judged (0.00 0.00 0.00)\n");
    // Four records, each counted in exactly one of the three buckets.
    EXPECT_EQ(s.compared + s.clamped + s.nobody, 4);
}

// Passing needs more than 800 acks and no correction: 801 passes, 800 fails, 5000 with one
// correction fails, and a run with no acks fails.
TEST(Selftest, PredictionCheck) {
    struct Case {
        int acks, corrections;
        bool passes;
    };
    const std::vector<Case> cases = {{801, 0, true}, {800, 0, false}, {5000, 1, false}, {0, 0, false}};
    for (const Case& c : cases) {
        PlayStats s;
        s.acks = c.acks;
        s.corrections = c.corrections;
        EXPECT_EQ(game::predictionPassed(s), c.passes) << c.acks << " " << c.corrections;
    }
    PlayStats s;
    s.acks = 890;
    s.worstCorrection = 0.125f;
    // The conditions in the header are fixed text, and 0.125 cm is printed with two decimals as
    // 0.12.
    EXPECT_EQ(game::predictionLine(s),
              "prediction (alone, 120 ms, 25 ms jitter, 2% stalls, 30 s): 890 acks, 0 corrections, "
              "worst error 0.12 cm  OK\n");
    s.corrections = 1;
    const std::string failed = game::predictionLine(s);
    // Nine characters: two spaces, FAILED and the newline.
    EXPECT_EQ(failed.substr(failed.size() - 9), "  FAILED\n");
}

// Passing needs at least one compared record, every compared record exact and agreed, and more
// than 20 verdicts; clamped records never count against it.
TEST(Selftest, LagCompensationCheck) {
    struct Case {
        const char* name;
        int compared, exact, agreed, verdicts, clamped;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"all good", 12, 12, 12, 21, 0, true},
        {"nothing compared", 0, 0, 0, 50, 0, false},
        {"one inexact", 12, 11, 12, 50, 0, false},
        {"one disagreement", 12, 12, 11, 50, 0, false},
        {"20 verdicts", 12, 12, 12, 20, 0, false},
        {"past the rewind limit never fails", 3, 3, 3, 40, 9, true},
    };
    for (const Case& c : cases) {
        PlayStats s;
        s.compared = c.compared;
        s.exact = c.exact;
        s.agreed = c.agreed;
        s.verdicts = c.verdicts;
        s.clamped = c.clamped;
        EXPECT_EQ(game::lagCompensationPassed(s), c.passes) << c.name;
    }
    PlayStats s;
    s.shots = 74;
    s.verdicts = 79;
    s.hits = 35;
    s.compared = 11;
    s.exact = 11;
    s.agreed = 10;
    s.worstError = 0.004f;
    s.clamped = 1;
    // The 12 is 11 compared plus 1 clamped plus 0 nobody. The line fails because only 10 of the 11
    // agreed, and 0.004 cm prints as 0.00.
    EXPECT_EQ(game::lagCompensationLine(s),
              "lag compensation (7 bots, same network, 40 s): 74 pellets predicted, 79 judged by the room, 35 hits; "
              "the last 12 judged: 11 compared (11 exact, 10 agreed hit/miss, worst 0.00 cm), "
              "1 past the rewind limit, 0 with nobody near  FAILED\n");
}

// The output is read as two hex numbers in either case, with leading zeros optional. A missing or
// unreadable number reads as 0, and one too large for 32 bits shows as ffffffff; each of these is
// a mismatch.
TEST(Selftest, WasmResultLine) {
    struct Case {
        const char* output;
        bool passed;
        const char* line;
    };
    const uint32_t step = 0xc1df0dd8, room = 0x0a56401f;
    const std::vector<Case> cases = {
        {"c1df0dd8 0a56401f\n", true, "determinism: wasm   step c1df0dd8 room 0a56401f  MATCH\n"},
        {"C1DF0DD8 a56401f", true, "determinism: wasm   step c1df0dd8 room 0a56401f  MATCH\n"},
        {"c1df0dd8 0a56401e\n", false, "determinism: wasm   step c1df0dd8 room 0a56401e  MISMATCH\n"},
        {"c1df0dd8\n", false, "determinism: wasm   step c1df0dd8 room 00000000  MISMATCH\n"},
        {"hello\n", false, "determinism: wasm   step 00000000 room 00000000  MISMATCH\n"},
        {"1c1df0dd8 0a56401f\n", false, "determinism: wasm   step ffffffff room 0a56401f  MISMATCH\n"},
    };
    for (const Case& c : cases) {
        // Starting passed at the opposite of the expected result shows that wasmResultLine writes
        // it in every case.
        bool passed = !c.passed;
        EXPECT_EQ(game::wasmResultLine(c.output, step, room, passed), c.line) << c.output;
        EXPECT_EQ(passed, c.passed) << c.output;
    }
}

// A scratch directory removed with its files at the end of a test.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char name[] = "/tmp/tulmo-selftest-XXXXXX";
        // mkdtemp replaces the six X characters in place and creates the folder; it fills them
        // with letters and digits only, so the single quotes in the destructor's rm -rf hold the
        // whole path.
        path = mkdtemp(name);
    }
    ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string write(const std::string& name, const std::string& text, bool executable = false) {
        const std::string file = path + "/" + name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // chmod marks it executable.
        std::ofstream(file) << text;
        if (executable) chmod(file.c_str(), 0755);
        return file;
    }
};

// A program that cannot be found and a module file that is not there both count as skipped. The
// out line is cleared rather than left holding the earlier text.
TEST(Selftest, WasmSideIsSkippedWithoutTheProgramOrTheFile) {
    std::string line = "stale";
    EXPECT_EQ(game::wasmHashLine("tulmo-no-such-program", TULMO_TEST_WASM, 10, line), game::WasmSide::Skipped);
    EXPECT_EQ(line, "");
    EXPECT_EQ(game::wasmHashLine("node", "/nonexistent/sim.wasm", 10, line), game::WasmSide::Skipped);
}

// A file that is there but is no usable room module fails the check; it never passes as skipped.
TEST(Selftest, WasmSideReportsABrokenModule) {
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;  // part of the reason given
    };
    // The smallest valid module: magic and version, no sections, so no exports.
    const std::string emptyModule("\0asm\x01\0\0\0", 8);
    // Every case writes over the same bad.wasm. The empty file's reason is an empty string, which
    // find matches at 0, so for that case only the non-empty check below counts.
    const Case cases[] = {
        {"random bytes", "not a module at all \x13\x37", "magic"},
        {"an empty file", "", ""},
        {"a module without the exports", emptyModule, "no wp_step_hash or wp_room_hash export"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write("bad.wasm", c.bytes);
        std::string line;
        EXPECT_EQ(game::wasmHashLine("node", path, 60, line), game::WasmSide::Broken) << c.what;
        EXPECT_NE(line.find(c.reason), std::string::npos) << c.what << ": " << line;
        EXPECT_FALSE(line.empty()) << c.what;
    }
}

TEST(Selftest, WasmPathIsDataNotCommandText) {
    // Needs the built module; without it the test is skipped instead of failing.
    if (access(TULMO_TEST_WASM, R_OK) != 0) GTEST_SKIP() << "no WebAssembly build";
    ScratchDir dir;
    // A file name that would run a command (in the scratch directory, the child's working
    // directory here) if it reached a shell or the script's text.
    const std::string name = "a b';$(touch ran)`touch ran`\"\\');require('fs').writeFileSync('ran','');('.wasm";
    const std::string copy = dir.path + "/" + name;
    // The copy goes to a plain name first and is renamed by a direct call, so the odd name never
    // passes through a shell here.
    ASSERT_EQ(std::system(("cp '" TULMO_TEST_WASM "' '" + dir.path + "/x.wasm'").c_str()), 0);
    ASSERT_EQ(std::rename((dir.path + "/x.wasm").c_str(), copy.c_str()), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Working from the scratch folder puts any ran file where the last check looks. The old folder
    // is restored before the next assert can end the test.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    std::string line;
    const game::WasmSide got = game::wasmHashLine("node", copy, 60, line);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(got, game::WasmSide::Answered);
    // Two eight-digit hex numbers, a space and a newline make 18 characters.
    EXPECT_EQ(line.size(), 18u) << line;
    EXPECT_EQ(line.back(), '\n');
    EXPECT_NE(access((dir.path + "/ran").c_str(), F_OK), 0);

    // A path that looks like an option of the program is still a file name.
    std::string dashed;
    // Given as a path, --version is a missing file and so is skipped, not passed to node as an
    // option.
    EXPECT_EQ(game::wasmHashLine("node", "--version", 60, dashed), game::WasmSide::Skipped);
}

TEST(Selftest, WasmSideGivesUpAtTheTimeLimit) {
    ScratchDir dir;
    // exec makes sleep the program's own process, so it stays silent for 30 s unless stopped.
    const std::string slow = dir.write("slow-node", "#!/bin/sh\nexec sleep 30\n", true);
    std::string line;
    const auto start = std::chrono::steady_clock::now();
    // With a one-second limit, no answer means Broken with the line "no answer". The wall-clock
    // check shows the run was cut short rather than waiting out the sleep.
    EXPECT_EQ(game::wasmHashLine(slow.c_str(), TULMO_TEST_WASM, 1, line), game::WasmSide::Broken);
    EXPECT_EQ(line, "no answer");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Selftest, WasmSideReadsAtMost63Characters) {
    ScratchDir dir;
    // printf writes 100 zeros and a newline; only the first 63 characters are kept, and the second
    // line is never read.
    const std::string chatty = dir.write("chatty-node", "#!/bin/sh\nprintf '%0100d\\n' 0\necho second\n", true);
    std::string line;
    ASSERT_EQ(game::wasmHashLine(chatty.c_str(), TULMO_TEST_WASM, 10, line), game::WasmSide::Answered);
    EXPECT_EQ(line, std::string(63, '0'));
    // Output without a trailing newline is taken as it stands.
    const std::string quiet = dir.write("quiet-node", "#!/bin/sh\nprintf 'abc'\n", true);
    ASSERT_EQ(game::wasmHashLine(quiet.c_str(), TULMO_TEST_WASM, 10, line), game::WasmSide::Answered);
    EXPECT_EQ(line, "abc");
}

// The lag, jitter and stall settings match the ones named in the prediction report's header.
TEST(Selftest, ShortMatchAgainstThePracticeRoom) {
    net::Conditions conditions;
    conditions.lagMs = 120.0f;
    conditions.jitterMs = 25.0f;
    conditions.stallPercent = 2.0f;
    // Over five seconds of play there must be more than 100 acks and no correction, while all shot
    // counters stay at zero.
    const PlayStats s = game::play(0, 5.0f, conditions, false, nullptr);
    EXPECT_GT(s.acks, 100);
    EXPECT_EQ(s.corrections, 0);
    EXPECT_EQ(s.shots, 0);
    EXPECT_EQ(s.verdicts, 0);
    EXPECT_EQ(s.compared, 0);
}

}  // namespace
