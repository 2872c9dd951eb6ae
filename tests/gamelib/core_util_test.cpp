// Logging, text, files, random values and memory helpers; no window needed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "raylib.h"

namespace {

// TextFormat returns pointers into a ring of four buffers. Four results stay readable together,
// but the fifth call reuses the first buffer, so e equals a and a's text is replaced.
TEST(TextFormat, RingKeepsFourResultsValid) {
    const char *a = TextFormat("%s/sfx", "base");
    const char *b = TextFormat("%d", 42);
    const char *c = TextFormat("%.2f", 1.5);
    const char *d = TextFormat("x%cy", '-');
    EXPECT_STREQ(a, "base/sfx");
    EXPECT_STREQ(b, "42");
    EXPECT_STREQ(c, "1.50");
    EXPECT_STREQ(d, "x-y");
    const char *e = TextFormat("fifth");
    EXPECT_EQ(e, a);  // the ring wraps after four
}

// The result is capped at 1023 characters plus the terminator. Its last three characters, at
// offsets 1020..1022, become "..." to mark the cut.
TEST(TextFormat, LongTextIsTruncatedSafely) {
    std::string big(3000, 'a');
    const char *t = TextFormat("%s", big.c_str());
    EXPECT_EQ(std::strlen(t), 1023u);
    EXPECT_STREQ(t + 1020, "...");
}

TEST(Text, CopyAndCodepoints) {
    char buf[16];
    // TextCopy returns the number of characters copied. A null source leaves an empty string and
    // returns 0.
    EXPECT_EQ(TextCopy(buf, "guns"), 4);
    EXPECT_STREQ(buf, "guns");
    EXPECT_EQ(TextCopy(buf, nullptr), 0);
    EXPECT_STREQ(buf, "");
    int size = 0;
    // Only the first UTF-8 sequence is decoded; size receives its byte length, and the bytes after
    // it are ignored.
    EXPECT_EQ(GetCodepointNext("\xC3\xA9t\xC3\xA9", &size), 0xE9);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(GetCodepointNext("\xE2\x82\xAC", &size), 0x20AC);
    EXPECT_EQ(size, 3);
    // The reverse direction: the codepoint is encoded back to the same three bytes.
    EXPECT_STREQ(CodepointToUTF8(0x20AC, &size), "\xE2\x82\xAC");
}

// Passing min greater than max still yields the closed range -3..3, and seen[v + 3] maps those
// values to slots 0..6. Equal bounds return that value. The full int range is only called, and its
// result is not checked. Reseeding with the same value repeats the sequence.
TEST(Random, BoundsInclusiveAndSwapped) {
    SetRandomSeed(1234);
    bool seen[7] = {};
    for (int i = 0; i < 2000; i++) {
        int v = GetRandomValue(3, -3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        seen[v + 3] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
    EXPECT_EQ(GetRandomValue(5, 5), 5);
    int extreme = GetRandomValue(-2147483647 - 1, 2147483647);
    (void)extreme;
    SetRandomSeed(99);
    int first = GetRandomValue(0, 1000000);
    SetRandomSeed(99);
    EXPECT_EQ(GetRandomValue(0, 1000000), first);
}

// MemAlloc must hand back zeroed memory. The render tests rely on this when they fill only some
// bytes of a mesh's colour array.
TEST(Memory, AllocIsZeroed) {
    unsigned char *p = (unsigned char *)MemAlloc(64);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; i++) EXPECT_EQ(p[i], 0);
    MemFree(p);
}

// mkstemp creates a unique file, which is closed at once so SaveFileData can reopen it by path.
// The payload has a zero byte inside, so its length is passed as 9 and memcmp checks the bytes
// past the zero.
TEST(Files, LoadSaveAndPaths) {
    char path[] = "/tmp/gamelib_file_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    char payload[] = "kgun\0data";
    ASSERT_TRUE(SaveFileData(path, payload, 9));
    int size = 0;
    unsigned char *data = LoadFileData(path, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 9);
    EXPECT_EQ(std::memcmp(data, payload, 9), 0);
    UnloadFileData(data);
    EXPECT_TRUE(FileExists(path));
    EXPECT_FALSE(DirectoryExists(path));
    EXPECT_TRUE(DirectoryExists("/tmp"));
    EXPECT_FALSE(FileExists("/tmp"));
    std::remove(path);
    EXPECT_FALSE(FileExists(path));
    // A missing file yields null and resets size to 0.
    EXPECT_EQ(LoadFileData(path, &size), nullptr);
    EXPECT_EQ(size, 0);

    EXPECT_STREQ(GetFileName("/a/b/shot.png"), "shot.png");
    EXPECT_STREQ(GetFileName("shot.png"), "shot.png");
    EXPECT_STREQ(GetFileExtension("a/b.kgun"), ".kgun");
    // Extensions are matched without regard to case against a semicolon-separated list.
    EXPECT_TRUE(IsFileExtension("x.WAV", ".wav;.mp3"));
    EXPECT_FALSE(IsFileExtension("x.ogg", ".wav;.mp3"));
    EXPECT_STREQ(GetDirectoryPath("/a/b/c.txt"), "/a/b");
    // The application directory is returned with a trailing slash, so a file name can be appended
    // directly.
    const char *app = GetApplicationDirectory();
    ASSERT_GT(std::strlen(app), 0u);
    EXPECT_EQ(app[std::strlen(app) - 1], '/');
}

// stdout is captured. The INFO line below the WARNING level is dropped, and each printed line gets
// its level name as a prefix and ends in a newline.
TEST(Log, LevelFiltersAndPrefixes) {
    testing::internal::CaptureStdout();
    SetTraceLogLevel(LOG_WARNING);
    TraceLog(LOG_INFO, "hidden %d", 1);
    TraceLog(LOG_WARNING, "GUNS: missing %s", "revolver.kgun");
    SetTraceLogLevel(LOG_INFO);
    TraceLog(LOG_INFO, "shown");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "WARNING: GUNS: missing revolver.kgun\nINFO: shown\n");
}

// WaitTime must sleep at least the requested 2 ms as measured by GetTime.
TEST(Clock, Monotonic) {
    double a = GetTime();
    WaitTime(0.002);
    double b = GetTime();
    EXPECT_GE(b - a, 0.002);
}

}  // namespace
