// The look file (path, reading, writing, fallbacks), colour stepping past other people's colours,
// the dressing spot, and the dressing room's panel through the recording back end.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/dressing_screen.h"
#include "game/hud_lettering.h"
#include "game/look_file.h"
#include "gfx/render/colors.h"
#include "hud_recording.h"
#include "main/usage.h"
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

// The permissions of a look file that is replaced stay as the user set them. 0604 is what no
// file made under these umasks gets.
TEST(LookFile, ReplacedFileKeepsItsPermissions) {
    const ScratchFolder scratch("look-mode");
    const std::string path = (scratch.dir / game::kLookFileName).string();
    for (const mode_t mask : {0000, 0022, 0077}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        const mode_t before = umask(mask);
        ASSERT_TRUE(game::writeLookFile(path, "1 1\n"));
        ASSERT_EQ(chmod(path.c_str(), 0604), 0);
        EXPECT_TRUE(game::writeLookFile(path, "2 2\n"));
        umask(before);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0604u);
        EXPECT_EQ(contentOf(path), "2 2\n");
        std::filesystem::remove(path);
    }
}

// The user who saves when a case needs one without privileges. The tests run as root, which may
// write anything: such a case is run in a child process that has become `nobody`.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct Saved {
    bool ok = false;
    std::string why;
};

Saved saveLook(const std::string& path, const std::string& text, bool unprivileged) {
    Saved saved;
    if (!unprivileged || geteuid() != 0) {
        saved.ok = game::writeLookFile(path, text, &saved.why);
        return saved;
    }
    int out[2];
    if (pipe(out) != 0) return Saved{false, "test: no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        std::string line = "0test: cannot become nobody";
        if (setgroups(0, nullptr) == 0 && setgid(kNogroup) == 0 && setuid(kNobody) == 0) {
            std::string why;
            line = (game::writeLookFile(path, text, &why) ? "1" : "0") + why;
        }
        const ssize_t n = write(out[1], line.data(), line.size());
        _exit(n == static_cast<ssize_t>(line.size()) ? 0 : 1);
    }
    close(out[1]);
    std::string line;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (line.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return Saved{false, "test: the child failed"};
    return Saved{line[0] == '1', line.substr(1)};
}

std::set<std::string> namesIn(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// What the user asked for stays as it was when the look is saved: a read-only file is not saved
// over, the owner is kept (or the file written in place), a read-only folder still lets a writable
// look file be written in place, and no temporary file is left behind. A temporary file left where
// this user may not remove it (a read-only folder; a shared sticky one where another user put it;
// a link), or another user's that a game of theirs holds locked, means no new file can be made:
// the look is written in place, or not saved, saying the leftover cannot be removed, at once (the
// save used to wait out its lock wait and blame another game).
TEST(LookFile, SavingKeepsWhatTheUserSetUp) {
    const bool root = geteuid() == 0;
    const uid_t user = root ? kNobody : getuid();  // the unprivileged user
    const gid_t group = root ? kNogroup : getgid();
    enum Who { User, Root };
    const ScratchFolder scratch("look-kept");
    const std::filesystem::path& dir = scratch.dir;
    const std::filesystem::path path = dir / game::kLookFileName;
    const std::filesystem::path temp = dir / (std::string(game::kLookFileName) + game::kLookTemporarySuffix);
    struct Case {
        const char* name;
        Who saver;
        mode_t folderMode;   // the folder belongs to the user
        const char* before;  // the look file's content, null for none
        Who owner;
        mode_t mode;
        std::function<void()> more;  // anything else in the folder
        bool rootFile;  // `more` leaves a file of root's there
        bool saved;
        const char* why;  // part of the reason when not saved
        std::set<std::string> names;  // what the folder holds afterwards
        Who folderOwner = User;  // a shared folder (/tmp) is root's
    };
    const std::set<std::string> justTheLook{game::kLookFileName};
    const std::set<std::string> withTemp{game::kLookFileName, temp.filename().string()};
    const std::set<std::string> justTheTemp{temp.filename().string()};
    const auto usersTemp = [&] {
        std::ofstream(temp.string()) << "1";
        ASSERT_EQ(chown(temp.c_str(), user, group), 0);
    };
    const auto rootsTempTheUserMayWrite = [&] {
        std::ofstream(temp.string()) << "1";
        ASSERT_EQ(chmod(temp.c_str(), 0666), 0);
    };
    // Root's game holds its temporary file locked through the save (a game stopped mid-save).
    int held = -1;
    const auto rootsTempHeldLocked = [&] {
        rootsTempTheUserMayWrite();
        held = open(temp.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    };
    // Root's game run with `sudo -E` that died before giving its new file to the home's owner,
    // `seconds` ago; root's umask sets what the user may do with it.
    const auto rootsTemp = [&](mode_t mode, int seconds) {
        return [&, mode, seconds] {
            std::ofstream(temp.string()) << "1";
            ASSERT_EQ(chmod(temp.c_str(), mode), 0);
            const timespec when[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, temp.c_str(), when, 0), 0);
        };
    };
    const auto rootsTempTheUserMayReadHeldLocked = [&] {
        rootsTemp(0644, 120)();
        held = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    };
    const auto linkAtTemp = [&] {
        std::ofstream((dir / "other").string()) << "keep me\n";
        std::filesystem::create_symlink(dir / "other", temp);
    };
    const Case cases[] = {
        {"a look file its user made read-only", User, 0755, "3 2\n", User, 0444, {}, false, false, "read-only",
         justTheLook},
        {"a user's read-only look file, saved by root", Root, 0755, "3 2\n", User, 0444, {}, false, false,
         "read-only", justTheLook},
        {"a user's look file saved by root (sudo -E)", Root, 0755, "3 2\n", User, 0604, {}, false, true, "",
         justTheLook},
        {"a user's home without a look file, saved by root (sudo -E)", Root, 0755, nullptr, User, 0, {}, false, true,
         "", justTheLook},
        {"a writable look file in a read-only folder", User, 0555, "3 2\nand more\n", User, 0644, {}, false, true, "",
         justTheLook},
        {"a read-only folder without a look file", User, 0555, nullptr, User, 0, {}, false, false,
         "Permission denied", std::set<std::string>{}},
        {"a look file of root that the user may write", User, 0755, "3 2\n", Root, 0666, {}, false, true, "",
         justTheLook},
        {"a look file of root that the user may not write", User, 0755, "3 2\n", Root, 0644, {}, false, false,
         "may not write", justTheLook},
        {"a temporary file left by a crash", User, 0755, "3 2\n", User, 0644,
         [&] {
             std::ofstream(temp.string()) << "1";
             ASSERT_EQ(chown(temp.c_str(), user, group), 0);
         },
         false, true, "", justTheLook},
        {"a temporary file of root left by a crash", User, 0755, "3 2\n", User, 0644,
         [&] {
             std::ofstream(temp.string()) << "1";
             ASSERT_EQ(chmod(temp.c_str(), 0600), 0);
         },
         true, true, "", withTemp},
        {"a link at the temporary name", User, 0755, "3 2\n", User, 0644, linkAtTemp, false, true, "",
         std::set<std::string>{game::kLookFileName, temp.filename().string(), "other"}},
        {"a link at the temporary name without a look file", User, 0755, nullptr, User, 0, linkAtTemp, false, false,
         "cannot remove the leftover", std::set<std::string>{temp.filename().string(), "other"}},
        {"a look file with another name, in a read-only folder", User, 0555, "3 2\n", User, 0644,
         [&] { std::filesystem::create_hard_link(path, dir / "other"); }, false, false, "other names",
         std::set<std::string>{game::kLookFileName, "other"}},
        {"a writable look file in a read-only folder with a temporary file left in it", User, 0555, "3 2\n", User,
         0644, usersTemp, false, true, "", withTemp},
        {"a read-only folder with only a temporary file left in it", User, 0555, nullptr, User, 0, usersTemp, false,
         false, "cannot remove the leftover", justTheTemp},
        {"a shared sticky folder where another user left a temporary file", User, 01777, "3 2\n", User, 0644,
         rootsTempTheUserMayWrite, true, true, "", withTemp, Root},
        {"a shared sticky folder without a look file where another user left a temporary file", User, 01777, nullptr,
         User, 0, rootsTempTheUserMayWrite, true, false, "cannot remove the leftover", justTheTemp, Root},
        {"a shared sticky folder where another user's game holds its temporary file locked", User, 01777, "3 2\n",
         User, 0644, rootsTempHeldLocked, true, true, "", withTemp, Root},
        {"a folder without a look file where another user's game holds its temporary file locked", User, 0755,
         nullptr, User, 0, rootsTempHeldLocked, true, false, "another user's and locked", justTheTemp},
        // In his own folder the user may remove root's file (left by a game run with sudo -E that
        // died before giving it to him): one he may read is checked for its lock and removed at
        // once, one he may not open once it is a minute old.
        {"root's temporary file the user may read, left by a crash", User, 0755, "3 2\n", User, 0644,
         rootsTemp(0644, 0), true, true, "", justTheLook},
        {"root's temporary file the user may read, left by a crash, without a look file", User, 0755, nullptr, User,
         0, rootsTemp(0644, 0), true, true, "", justTheLook},
        {"root's temporary file the user may not open, left a minute ago, without a look file", User, 0755, nullptr,
         User, 0, rootsTemp(0600, 120), true, true, "", justTheLook},
        {"root's temporary file the user may not open, made under a minute ago, without a look file", User, 0755,
         nullptr, User, 0, rootsTemp(0600, 30), true, false,
         "it is another user's that this one may not open, left for a minute", justTheTemp},
        {"a folder without a look file where root's game holds locked a temporary file the user may read", User,
         0755, nullptr, User, 0, rootsTempTheUserMayReadHeldLocked, true, false, "another user's and locked",
         justTheTemp},
        {"a shared sticky folder without a look file where root left a file the user may read, a minute ago", User,
         01777, nullptr, User, 0, rootsTemp(0644, 120), true, false, "cannot remove the leftover", justTheTemp, Root},
        {"a shared sticky folder without a look file where root left a file the user may not open, a minute ago",
         User, 01777, nullptr, User, 0, rootsTemp(0600, 120), true, false, "cannot remove the leftover", justTheTemp,
         Root},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!root && (c.saver == Root || c.owner == Root || c.rootFile || c.folderOwner == Root)) {  // a second user
            skipped += std::string(skipped.empty() ? "" : "; ") + c.name;
            continue;
        }
        chmod(dir.c_str(), 0755);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const uid_t owner = c.owner == Root ? 0 : user;
        const gid_t ownerGroup = c.owner == Root ? 0 : group;
        if (c.before) {
            std::ofstream(path.string()) << c.before;
            ASSERT_EQ(chown(path.c_str(), owner, ownerGroup), 0);
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        if (c.more) c.more();
        const bool leftTemp = std::filesystem::is_regular_file(std::filesystem::symlink_status(temp));
        ASSERT_EQ(chown(dir.c_str(), c.folderOwner == Root ? 0 : user, c.folderOwner == Root ? 0 : group), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.folderMode), 0);

        const Saved saved = saveLook(path.string(), "10 4\n", c.saver == User);
        if (held >= 0) {
            close(held);
            held = -1;
        }
        EXPECT_EQ(saved.ok, c.saved) << saved.why;
        if (c.saved) {
            EXPECT_EQ(saved.why, "");
        } else {
            EXPECT_NE(saved.why.find(c.why), std::string::npos) << saved.why;
            EXPECT_EQ(saved.why.find('\n'), std::string::npos) << "one line";
        }
        EXPECT_EQ(namesIn(dir), c.names);
        if (c.before) {
            EXPECT_EQ(contentOf(path), c.saved ? "10 4\n" : c.before);
            struct stat st {};
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, owner) << "the owner is kept";
            EXPECT_EQ(st.st_gid, ownerGroup) << "the group is kept";
            EXPECT_EQ(st.st_mode & 07777, c.mode) << "the permissions are kept";
        }
        if (c.saved && !c.before) {
            struct stat st {};
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, c.folderOwner == Root ? 0 : user) << "a first look is the home's owner's";
            EXPECT_EQ(st.st_gid, c.folderOwner == Root ? 0 : group);
        }
        if (leftTemp && std::filesystem::exists(temp)) {
            EXPECT_EQ(contentOf(temp), "1") << "a temporary file that stays is not written";
        }
        if (std::filesystem::exists(dir / "other") && std::filesystem::is_symlink(temp)) {
            EXPECT_EQ(contentOf(dir / "other"), "keep me\n") << "no write through the link";
        }
    }
    chmod(dir.c_str(), 0755);
    if (!skipped.empty()) GTEST_SKIP() << "not root, so without a second user: " << skipped;
}

// A save that dies in the middle of its write (here by the file size limit) leaves the old look,
// and the next save leaves nothing beside the look file, however many crashes came before.
TEST(LookFile, ACrashWhileSavingLeavesTheOldLookAndNoFileBehind) {
    const ScratchFolder scratch("look-crash");
    const std::string path = (scratch.dir / game::kLookFileName).string();
    ASSERT_TRUE(game::writeLookFile(path, "3 2\n"));
    for (int crash = 0; crash < 3; ++crash) {
        const pid_t child = fork();
        if (child == 0) {
            const rlimit noCore{0, 0}, twoBytes{2, 2};
            setrlimit(RLIMIT_CORE, &noCore);
            setrlimit(RLIMIT_FSIZE, &twoBytes);
            game::writeLookFile(path, "10 4\n");
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the save did not die in its write";
        EXPECT_EQ(contentOf(path), "3 2\n");
    }
    std::string why;
    EXPECT_TRUE(game::writeLookFile(path, "11 5\n", &why)) << why;
    EXPECT_EQ(contentOf(path), "11 5\n");
    EXPECT_EQ(namesIn(scratch.dir), std::set<std::string>{game::kLookFileName});
}

// Several games saving into one home at once (players on one machine): a reader meanwhile always
// finds a whole look, every save succeeds or says another one is under way, every game saves at
// least once, the look left is one of theirs, and nothing is left beside the look file.
TEST(LookFile, SavesAtTheSameTimeLeaveAWholeLookAndNoFileBehind) {
    const ScratchFolder scratch("look-together");
    const std::string path = (scratch.dir / game::kLookFileName).string();
    ASSERT_TRUE(game::writeLookFile(path, game::formatLook(0, 0)));
    constexpr int kGames = 4, kSaves = 25;
    std::vector<pid_t> children;
    for (int g = 1; g <= kGames; ++g) {
        const pid_t child = fork();
        if (child == 0) {
            int bad = 0, saved = 0;
            for (int i = 0; i < kSaves; ++i) {
                std::string why;
                if (game::writeLookFile(path, game::formatLook(g, g), &why)) {
                    ++saved;
                } else if (why.find("another game") == std::string::npos) {
                    std::fprintf(stderr, "save %d of game %d: %s\n", i, g, why.c_str());
                    ++bad;
                }
            }
            if (saved == 0) std::fprintf(stderr, "game %d: none of its %d saves was made\n", g, kSaves);
            _exit(bad == 0 && saved > 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    int running = kGames, reads = 0;
    while (running > 0 || reads == 0) {
        std::string text;
        int color = -1, hat = -1;
        ASSERT_TRUE(game::readLookFile(path, text));
        ASSERT_TRUE(game::parseLook(text, color, hat)) << text;
        ASSERT_TRUE(color == hat && color >= 0 && color <= kGames) << text;
        ++reads;
        for (pid_t& child : children) {
            int status = 0;
            if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                child = 0;
                --running;
            }
        }
    }
    std::string text;
    int color = -1, hat = -1;
    ASSERT_TRUE(game::readLookFile(path, text));
    ASSERT_TRUE(game::parseLook(text, color, hat)) << text;
    EXPECT_TRUE(color == hat && color >= 1 && color <= kGames) << "not a look the games saved: " << text;
    EXPECT_EQ(namesIn(scratch.dir), std::set<std::string>{game::kLookFileName});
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

// The names the chat tells are the ones --help gives the numbers of --color.
TEST(Dressing, ColourNamesAreTwelveAndTheHelpGivesTheirNumbers) {
    std::set<std::string> names;
    std::string help;  // the help with its wrapped lines joined
    const std::string wrap = "\n" + std::string(22, ' ');
    const std::string usage(cli::kUsage);
    for (size_t at = 0, next; at < usage.size(); at = next + wrap.size()) {
        next = std::min(usage.find(wrap, at), usage.size());
        help += usage.substr(at, next - at) + " ";
    }
    for (int c = 0; c < 12; ++c) {
        names.insert(game::colorName(c));
        const std::string entry = std::to_string(c) + " " + game::colorName(c) + (c < 11 ? "," : ";");
        EXPECT_NE(help.find(entry), std::string::npos) << entry;
    }
    EXPECT_EQ(names.size(), 12u);
    EXPECT_STREQ(game::colorName(0), "red");
    EXPECT_STREQ(game::colorName(4), "indigo");
    EXPECT_STREQ(game::colorName(12), "red");
    EXPECT_STREQ(game::colorName(-1), game::colorName(11));
}

// The room keeps a colour another human wears from whoever asks for it, and the asker keeps the
// colour the room gave at the join: the player is told once which colour they play and why. The
// room has read the Look once it acknowledges an input made after it (the ask is made with the
// newest input 0 here); the roster it answered with has come by the next snapshot.
TEST(Dressing, AColourAnotherPlayerWearsIsToldOnceWithTheColourGiven) {
    struct Wearer {
        int slot;
        int color;
        bool bot;
        const char* name;
        bool present = true;
    };
    struct Step {
        int ask;  // the colour a Hello or Look carries before this roster, -1 none
        int own;  // the own slot, -1 before the welcome
        std::vector<Wearer> roster;
        const char* told;
        uint32_t acked = 0;  // the newest input the room acknowledged
        uint32_t tick = 0;   // the latest snapshot's
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a colour another human wears",
         {{0, 3, {{3, 1, false, "me"}, {0, 0, false, "Ann"}}, "you play sky blue, as red is worn by Ann"},
          {-1, 3, {{3, 1, false, "me"}, {0, 0, false, "Ann"}}, ""}}},
        {"a colour a bot wore: the bot makes way, nothing to tell",
         {{0, 3, {{3, 1, false, "me"}, {0, 0, true, "Vex"}}, ""},
          {-1, 3, {{3, 0, false, "me"}, {0, 1, true, "Vex"}}, ""},
          {-1, 3, {{3, 1, false, "me"}, {0, 0, false, "Ann"}}, ""}}},
        {"the answer not known yet: no welcome, no own entry, the Look not read",
         {{4, -1, {{0, 4, false, "Ann"}}, ""},
          {-1, 3, {{0, 4, false, "Ann"}}, ""},
          {-1, 3, {{3, 1, false, "me"}}, ""},
          {-1, 3, {{3, 1, false, "me"}, {5, 4, false, "Ann"}, {0, 4, false, "Bob", false}},
           "you play sky blue, as indigo is worn by Ann"}}},
        {"the wearer left before the answer came: the wait ends, a later wearer is not named",
         {{4, 3, {{3, 1, false, "me"}}, "", 0, 10},
          {-1, 3, {{3, 1, false, "me"}}, "", 5, 20},
          {-1, 3, {{3, 1, false, "me"}}, "", 6, 22},
          {-1, 3, {{3, 1, false, "me"}, {5, 4, false, "Bob"}}, "", 900, 1800}}},
        {"the answer right behind the first acknowledgement is still read",
         {{4, 3, {{3, 1, false, "me"}}, "", 0, 10},
          {-1, 3, {{3, 1, false, "me"}}, "", 5, 20},
          {-1, 3, {{3, 1, false, "me"}, {0, 4, false, "Ann"}}, "you play sky blue, as indigo is worn by Ann", 5, 20}}},
        {"an acknowledgement of no later input is no answer",
         {{4, 3, {{3, 1, false, "me"}}, "", 0, 10},
          {-1, 3, {{3, 1, false, "me"}}, "", 0, 400},
          {-1, 3, {{3, 1, false, "me"}, {0, 4, false, "Ann"}}, "you play sky blue, as indigo is worn by Ann", 0, 800}}},
        {"nothing asked", {{-1, 3, {{3, 1, false, "me"}, {0, 0, false, "Ann"}}, ""}}},
        {"a new Look after a told one is told again",
         {{0, 3, {{3, 1, false, "me"}, {0, 0, false, "Ann"}}, "you play sky blue, as red is worn by Ann"},
          {2, 3, {{3, 1, false, "me"}, {0, 0, false, "Ann"}, {6, 2, false, "Bob"}},
           "you play sky blue, as yellow is worn by Bob"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game::ColorAnswer answer;
        int n = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(n++);
            if (step.ask >= 0) answer.asked(step.ask, 0);
            net::RosterEntry roster[net::kSlots];
            for (const Wearer& w : step.roster) {
                roster[w.slot] = entry(static_cast<uint8_t>(w.color), w.bot);
                roster[w.slot].name = w.name;
                roster[w.slot].present = w.present;
            }
            EXPECT_EQ(answer.update(roster, net::kSlots, step.own, step.acked, step.tick), step.told);
        }
    }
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
