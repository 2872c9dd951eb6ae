// The screenshot's path: checked before the run, written with the system's reason kept.
#include "game/screenshot_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

namespace {

namespace fs = std::filesystem;

// mkdtemp fills the XXXXXX in place with a unique name and creates the folder.
struct TempFolder {
    fs::path path;
    TempFolder() {
        char name[] = "/tmp/tulmo-shot-XXXXXX";
        path = mkdtemp(name);
    }
    // Owner rights are restored before removal, so remove_all still works after a test has taken
    // write access away. The error_code overloads keep the destructor from throwing.
    ~TempFolder() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

TEST(ScreenshotFile, PathsThatCannotBeWrittenSayWhy) {
    TempFolder dir;
    const std::string d = dir.path.string();
    std::ofstream(d + "/plain.txt") << "x";
    fs::create_directory(d + "/sub");
    struct Case {
        std::string path;
        std::string reason;  // empty: writable
    };
    // The reason names the whole parent folder that is missing, even when a higher folder is
    // already missing. It also refuses a path that runs through a plain file, a path that is
    // itself a folder, and an empty path.
    const Case cases[] = {
        {d + "/new.png", ""},
        {d + "/plain.txt", ""},  // an existing file is replaced
        {d + "/missing/x.png", "no such folder " + d + "/missing"},
        {d + "/missing/deeper/x.png", "no such folder " + d + "/missing/deeper"},
        {d + "/plain.txt/x.png", d + "/plain.txt is not a folder"},
        {d + "/sub", d + "/sub is a folder"},
        {"", "no file name"},
    };
    for (const Case& c : cases) EXPECT_EQ(game::unwritablePathReason(c.path), c.reason) << c.path;
}

TEST(ScreenshotFile, AFolderWithoutWriteAccessIsRefusedUnlessRoot) {
    // Root bypasses file permission checks, so the refusal cannot be seen there.
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    TempFolder dir;
    // The folder keeps read and search rights but loses write, so the reason given is the system's
    // own text for the denial.
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(game::unwritablePathReason((dir.path / "x.png").string()), "Permission denied");
}

TEST(ScreenshotFile, WritesTheBytesOrSaysWhyNot) {
    TempFolder dir;
    const unsigned char bytes[] = {0x89, 'P', 'N', 'G'};
    const std::string file = (dir.path / "a.png").string();
    // The older content is longer than the four new bytes, so a size of four afterwards shows the
    // file was truncated rather than overwritten in place.
    std::ofstream(file) << "an older, longer picture";
    EXPECT_EQ(game::writeWholeFile(file, bytes, sizeof bytes), "");
    EXPECT_EQ(fs::file_size(file), sizeof bytes);
    EXPECT_EQ(game::writeWholeFile((dir.path / "no" / "a.png").string(), bytes, sizeof bytes),
              "No such file or directory");
}

// A disk that fills up shows only when the data goes out: the reason is kept, and a device
// that refuses it is not removed in place of a partial file.
TEST(ScreenshotFile, AFullDiskIsReported) {
    struct stat st {};
    // The test runs only where /dev/full exists as a character device.
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
    const std::vector<unsigned char> bytes(100000, 7);
    // The device exists and accepts being opened, so the check before the run passes.
    EXPECT_EQ(game::unwritablePathReason("/dev/full"), "");
    EXPECT_EQ(game::writeWholeFile("/dev/full", bytes.data(), bytes.size()), "No space left on device");
    EXPECT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(ScreenshotFile, OneLineWithTheReason) {
    // One line: a fixed prefix, the path, then the reason, ending in a single newline.
    EXPECT_EQ(game::unwritableScreenshotLine("/x/y.png", "no such folder /x"),
              "screenshot: cannot write /x/y.png: no such folder /x\n");
}

}  // namespace
