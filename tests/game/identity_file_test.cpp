// The player's identity file: made once with mode 0600, read back on the next run, agreed on by
// games starting at once, and anything else standing at its path left as it is while the run
// gets an identity of its own and says so.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/identity_file.h"
#include "scratch_home.h"

namespace {

namespace fs = std::filesystem;

using testutil::ScratchHome;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

std::string hexOf(const net::Identity& identity) { return net::lowerHex(identity.data(), identity.size()); }

bool sameFileAs(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Runs `work` in a child process (as `nobody` when asked and this runs as root, which may write
// anything) and hands back the one line it wrote.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// With a gate (a pipe), the child waits until the parent closes the gate's write end.
pid_t startChild(const std::function<std::string()>& work, bool unprivileged, int& readEnd,
                 const int* gate = nullptr) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (gate) {  // held until the parent lets every child go
            close(gate[1]);
            char go;
            (void)!read(gate[0], &go, 1);
        }
        std::string line = "test: cannot become nobody";
        if (!unprivileged || geteuid() != 0 ||
            (setgroups(0, nullptr) == 0 && setgid(kNogroup) == 0 && setuid(kNobody) == 0)) {
            line = work();
        }
        const ssize_t n = write(out[1], line.data(), line.size());
        _exit(n == static_cast<ssize_t>(line.size()) ? 0 : 1);
    }
    close(out[1]);
    readEnd = out[0];
    return child;
}

std::string finishChild(pid_t child, int readEnd) {
    std::string line;
    char buffer[512];
    for (ssize_t n; (n = read(readEnd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(readEnd);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "test: the child failed";
    return line;
}

// The identities `games` games starting at once keep in `file`, each as hex or "failed: why";
// empty when the games could not be started.
std::set<std::string> identitiesOfGamesStartingAtOnce(const std::string& file, int games) {
    int gate[2];
    if (pipe(gate) != 0) return {};
    std::vector<std::pair<pid_t, int>> started;
    for (int g = 0; g < games; ++g) {
        int readEnd = -1;
        const pid_t child = startChild(
            [&] {
                net::Identity identity{};
                std::string why;
                return game::keepIdentity(file, identity, why) ? hexOf(identity) : "failed: " + why;
            },
            false, readEnd, gate);
        if (child > 0) started.emplace_back(child, readEnd);
    }
    close(gate[0]);
    close(gate[1]);  // every child's read returns at once
    std::set<std::string> seen;
    for (const auto& [child, readEnd] : started) seen.insert(finishChild(child, readEnd));
    if (static_cast<int>(started.size()) != games) return {};
    return seen;
}

TEST(IdentityFile, PathFollowsTheLookFilesRule) {
    struct Case {
        const char* home;
        const char* profile;
        std::string path;
    };
    const Case cases[] = {
        {"/home/ann", "/users/bob", "/home/ann/.tulmo-id"},
        {"", "/users/bob", "/users/bob/.tulmo-id"},
        {nullptr, nullptr, ""},
        {"", "", ""},  // never "/.tulmo-id"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " | " + (c.profile ? c.profile : "(unset)"));
        EXPECT_EQ(game::identityPath(c.home, c.profile), c.path);
    }
}

TEST(IdentityFile, ParsedOnlyAsSixtyFourHexDigitsAndAnOptionalNewline) {
    const std::string digits = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    const auto withAt = [&](size_t at, char c) {
        std::string text = digits;
        text[at] = c;
        return text;
    };
    struct Case {
        std::string text;
        bool parsed;
    };
    const Case cases[] = {
        {digits, true},
        {digits + "\n", true},
        {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", true},
        {digits + "\r\n", false},
        {digits + "\n\n", false},
        {digits + "0", false},
        {digits.substr(1), false},
        {withAt(0, ' '), false},
        {withAt(63, 'g'), false},
        {"", false},
        {"\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        net::Identity identity{};
        identity.fill(0xee);
        EXPECT_EQ(game::parseIdentity(c.text, identity), c.parsed);
        if (c.parsed) {
            EXPECT_EQ(hexOf(identity), digits);
            EXPECT_EQ(game::formatIdentity(identity), digits + "\n");
        } else {
            EXPECT_EQ(identity[0], 0xee) << "left as it was";
        }
    }
}

// The first run makes the file, readable by its user alone whatever the umask; later runs read it
// and leave it as it is. Nothing else is left in the folder.
TEST(IdentityFile, MadeOnceWithModeSixHundredAndReadBack) {
    for (const mode_t mask : {0000, 0022, 0077}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
        const ScratchHome home("once");
        const mode_t before = umask(mask);
        net::Identity first{}, second{};
        std::string why = "unset";
        const bool made = game::keepIdentity(home.identityFile(), first, why);
        umask(before);
        ASSERT_TRUE(made) << why;
        struct stat st {};
        ASSERT_EQ(lstat(home.identityFile().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(contentOf(home.identityFile()), hexOf(first) + "\n");
        EXPECT_EQ(namesIn(home.dir), std::set<std::string>{game::kIdentityFileName});

        ASSERT_TRUE(game::keepIdentity(home.identityFile(), second, why)) << why;
        EXPECT_EQ(hexOf(second), hexOf(first));
        EXPECT_EQ(contentOf(home.identityFile()), hexOf(first) + "\n");
    }
}

// Two identities made apart differ (32 random bytes), and the random source is used at all.
TEST(IdentityFile, FreshIdentitiesDiffer) {
    net::Identity a{}, b{};
    ASSERT_TRUE(game::randomIdentity(a));
    ASSERT_TRUE(game::randomIdentity(b));
    EXPECT_NE(hexOf(a), hexOf(b));
    EXPECT_NE(hexOf(a), std::string(64, '0'));
}

// What may stand at the path instead of the file the game makes. Each is left exactly as it is;
// the run gets an identity of its own, a new one every run, and one line that names the path and
// why, and never the identity.
TEST(IdentityFile, AnythingButAnIdentityIsLeftAsItIsAndTheRunGetsItsOwn) {
    const ScratchHome home("broken");
    const fs::path path = home.identityFile();
    const fs::path other = home.dir / "other";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* why;
        fs::file_type left;
    };
    const Case cases[] = {
        {"a file of 63 digits", [&] { std::ofstream(path.string()) << std::string(63, 'a') << "\n"; },
         "holds no identity", fs::file_type::regular},
        {"a file of 64 digits and more", [&] { std::ofstream(path.string()) << std::string(64, 'a') << "\nmore\n"; },
         "holds no identity", fs::file_type::regular},
        {"a file of letters", [&] { std::ofstream(path.string()) << std::string(64, 'x') << "\n"; },
         "holds no identity", fs::file_type::regular},
        {"an empty file", [&] { std::ofstream(path.string()).flush(); }, "holds no identity", fs::file_type::regular},
        {"a long file", [&] { std::ofstream(path.string()) << std::string(64, 'a') << std::string(100000, '\n'); },
         "holds no identity", fs::file_type::regular},
        {"a link to nowhere", [&] { fs::create_symlink(other, path); },
         "a link stands there that leads nowhere, left as it is, as no file is made through a link: remove the link, "
         "and a new file is made",
         fs::file_type::symlink},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }, "no regular file",
         fs::file_type::symlink},
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "no regular file", fs::file_type::fifo},
        {"a folder", [&] { fs::create_directory(path); }, "no regular file", fs::file_type::directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.empty();
        c.make();
        const bool regular = c.left == fs::file_type::regular;
        const std::string before = regular ? contentOf(path) : std::string();
        const std::set<std::string> names = namesIn(home.dir);

        net::Identity kept{};
        std::string why;
        EXPECT_FALSE(game::keepIdentity(path.string(), kept, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;

        std::string notice, again;
        const std::optional<net::Identity> first = game::runIdentity(path.string(), notice);
        const std::optional<net::Identity> second = game::runIdentity(path.string(), again);
        ASSERT_TRUE(first && second);
        EXPECT_NE(hexOf(*first), hexOf(*second)) << "each run is a new player";
        EXPECT_EQ(notice.rfind("identity: not kept in " + path.string() + ": ", 0), 0u) << notice;
        EXPECT_NE(notice.find(c.why), std::string::npos) << notice;
        EXPECT_NE(notice.find("this run is a new player to the room"), std::string::npos) << notice;
        EXPECT_EQ(notice.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(notice.find(hexOf(*first)), std::string::npos) << "the identity is never shown";

        EXPECT_EQ(fs::symlink_status(path).type(), c.left);
        if (regular) {
            EXPECT_EQ(contentOf(path), before);
        }
        EXPECT_EQ(namesIn(home.dir), names) << "nothing made beside it";
        EXPECT_FALSE(fs::exists(fs::symlink_status(other))) << "a link to nowhere made its target";
    }
}

// The file is held like a private key: only the player's own, reached through no link of anyone
// else's, that nobody else may read or change, is used. One of his own that others could read or
// change may be known to them: a fresh one replaces it. Anyone else's file or link, or a link of
// his to a file open to others, is left as it is, with the mend in the run's one line. Making
// another account's file takes root: those rows are skipped otherwise, and the test says so.
TEST(IdentityFile, OnlyAFileOfThePlayersOwnThatNobodyElseMayReadIsUsed) {
    const ScratchHome home("modes");
    const fs::path path = home.identityFile();
    const fs::path elsewhere = home.dir / "kept-elsewhere";
    const uid_t me = geteuid();
    const std::string old = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    const auto file = [&](const fs::path& at, mode_t mode, uid_t owner, const std::string& text) {
        std::ofstream(at.string()) << text;
        ASSERT_EQ(chmod(at.c_str(), mode), 0);
        if (owner != me) {
            ASSERT_EQ(chown(at.c_str(), owner, kNogroup), 0);
        }
    };
    const auto link = [&](uid_t owner) {
        fs::create_symlink(elsewhere, path);
        if (owner != me) {
            ASSERT_EQ(lchown(path.c_str(), owner, kNogroup), 0);
        }
    };
    enum class Then { Used, Replaced, Left };
    struct Case {
        const char* name;
        std::function<void()> make;
        Then then;
        std::string words;  // the reason the line gives
        bool needsRoot;
    };
    const std::string remove = ", left as it is: remove it, and a new one is made";
    const std::string removeLink = ", left as it is: remove the link, and a new file is made";
    const Case cases[] = {
        {"0600", [&] { file(path, 0600, me, old + "\n"); }, Then::Used, "", false},
        {"0400", [&] { file(path, 0400, me, old + "\n"); }, Then::Used, "", false},
        {"0711: execute bits give nothing away", [&] { file(path, 0711, me, old + "\n"); }, Then::Used, "", false},
        {"0644", [&] { file(path, 0644, me, old + "\n"); }, Then::Replaced,
         "its group or others could read the one there (mode 0644)", false},
        {"0640: the group bits are named", [&] { file(path, 0640, me, old + "\n"); }, Then::Replaced,
         "its group or others could read the one there (mode 0640)", false},
        {"0604", [&] { file(path, 0604, me, old + "\n"); }, Then::Replaced,
         "others could read the one there (mode 0604)", false},
        {"0620", [&] { file(path, 0620, me, old + "\n"); }, Then::Replaced,
         "its group or others could change the one there (mode 0620)", false},
        {"0602", [&] { file(path, 0602, me, old + "\n"); }, Then::Replaced,
         "others could change the one there (mode 0602)", false},
        {"0666", [&] { file(path, 0666, me, old + "\n"); }, Then::Replaced,
         "its group or others could read and change the one there (mode 0666)", false},
        {"0644 holding no identity", [&] { file(path, 0644, me, std::string(64, 'x') + "\n"); }, Then::Left,
         "it holds no identity (one line of 64 hex digits), left as it is", false},
        {"a link of his own to a file of his own at 0600", [&] {
             file(elsewhere, 0600, me, old + "\n");
             link(me);
         }, Then::Used, "", false},
        {"a link of his own to a file of his own at 0644", [&] {
             file(elsewhere, 0644, me, old + "\n");
             link(me);
         }, Then::Left, "its group or others could read the file it leads to (mode 0644)" + removeLink, false},
        {"another account's file at 0600", [&] { file(path, 0600, kNobody, old + "\n"); }, Then::Left,
         "it is another account's file (uid 65534)" + remove, true},
        {"another account's file at 0644", [&] { file(path, 0644, kNobody, old + "\n"); }, Then::Left,
         "it is another account's file (uid 65534)" + remove, true},
        {"a link of his own to another account's file", [&] {
             file(elsewhere, 0600, kNobody, old + "\n");
             link(me);
         }, Then::Left, "it leads to another account's file (uid 65534)" + removeLink, true},
        {"another account's link to a file of his own at 0600", [&] {
             file(elsewhere, 0600, me, old + "\n");
             link(kNobody);
         }, Then::Left, "it is a link of another account's (uid 65534)" + removeLink, true},
    };
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && me != 0) {
            skipped.push_back(c.name);
            continue;
        }
        home.empty();
        c.make();
        struct stat before {}, beforeTarget {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        ASSERT_EQ(stat(path.c_str(), &beforeTarget), 0);
        const std::string text = contentOf(path);
        const std::set<std::string> names = namesIn(home.dir);

        std::string notice, again;
        const std::optional<net::Identity> first = game::runIdentity(path.string(), notice);
        const std::optional<net::Identity> second = game::runIdentity(path.string(), again);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(notice.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(notice.find(hexOf(*first)), std::string::npos) << "the identity is never shown";
        EXPECT_EQ(notice.find(old), std::string::npos) << "nor the one in the file";
        struct stat after {}, afterTarget {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        ASSERT_EQ(stat(path.c_str(), &afterTarget), 0);
        switch (c.then) {
            case Then::Used:
                EXPECT_EQ(hexOf(*first), old);
                EXPECT_EQ(hexOf(*second), old);
                EXPECT_EQ(notice, "");
                EXPECT_EQ(afterTarget.st_mode, beforeTarget.st_mode);
                break;
            case Then::Replaced:
                EXPECT_NE(hexOf(*first), old) << "a value others may know is never used again";
                EXPECT_EQ(hexOf(*second), hexOf(*first)) << "the new one is kept";
                EXPECT_EQ(contentOf(path), hexOf(*first) + "\n");
                EXPECT_TRUE(S_ISREG(after.st_mode));
                EXPECT_EQ(after.st_mode & 07777, 0600u);
                EXPECT_EQ(after.st_uid, me);
                EXPECT_EQ(notice, "identity: a new one is made in " + path.string() + ", as " + c.words +
                                      "; this run is a new player to the room");
                EXPECT_EQ(again, "") << "said once";
                break;
            case Then::Left:
                EXPECT_NE(hexOf(*first), old);
                EXPECT_NE(hexOf(*first), hexOf(*second)) << "each run is a new player";
                EXPECT_EQ(notice, "identity: not kept in " + path.string() + ": " + c.words +
                                      "; this run is a new player to the room");
                EXPECT_EQ(contentOf(path), text);
                EXPECT_EQ(after.st_mode, before.st_mode);
                EXPECT_EQ(after.st_uid, before.st_uid);
                EXPECT_EQ(afterTarget.st_mode, beforeTarget.st_mode);
                EXPECT_EQ(afterTarget.st_uid, beforeTarget.st_uid);
                EXPECT_TRUE(sameFileAs(after, before) && sameFileAs(afterTarget, beforeTarget));
                break;
        }
        EXPECT_EQ(namesIn(home.dir), names) << "nothing left beside it";
    }
    if (!skipped.empty()) {
        std::string list;
        for (const std::string& name : skipped) list += (list.empty() ? "" : "; ") + name;
        GTEST_SKIP() << "not run, as only root can make another account's file or link: " << list;
    }
}

// A game of root's in the player's home folder (`sudo -E` keeps his HOME) keeps the player's
// identity the player's: it uses his file as it is, a file it makes (or makes in place of his
// that others could read) is his, 0600, and his own runs then go on with the same identity.
// Root's own file or link there, or a third account's, is another account's to both, left as it
// is, root's line adding whose file it is not. The player here is `nobody`; this takes root, and is skipped otherwise.
TEST(IdentityFile, UnderRootInThePlayersHomeTheFileStaysThePlayers) {
    if (geteuid() != 0) GTEST_SKIP() << "not run, as only root can run a game in another account's home";
    const ScratchHome home("sudo");
    ASSERT_EQ(chown(home.dir.c_str(), kNobody, kNogroup), 0);
    const fs::path path = home.identityFile();
    const fs::path elsewhere = home.dir / "kept-elsewhere";
    constexpr uid_t kStranger = 4242;
    const std::string old = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    const auto file = [&](const fs::path& at, mode_t mode, uid_t owner, const std::string& text) {
        std::ofstream(at.string()) << text;
        ASSERT_EQ(chmod(at.c_str(), mode), 0);
        ASSERT_EQ(chown(at.c_str(), owner, owner == 0 ? 0 : kNogroup), 0);
    };
    const auto link = [&](uid_t owner) {
        fs::create_symlink(elsewhere, path);
        ASSERT_EQ(lchown(path.c_str(), owner, owner == 0 ? 0 : kNogroup), 0);
    };
    const auto leftover = [&](const std::string& name, uid_t owner) {
        file(home.dir / name, 0600, owner, std::string(64, 'b') + "\n");
        const timespec when[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (home.dir / name).c_str(), when, AT_SYMLINK_NOFOLLOW), 0);
    };
    enum class Then { Made, Used, Replaced, Left };
    struct Case {
        const char* name;
        std::function<void()> make;
        Then then;
        std::string words;  // the reason root's line gives, and then the player's
        bool notHis;        // root's line adds ", not the home folder owner's (uid 65534)" before the mend
    };
    const std::string remove = ", left as it is: remove it, and a new one is made";
    const std::string removeLink = ", left as it is: remove the link, and a new file is made";
    const Case cases[] = {
        {"none yet, and private files that games of root's and his left a while ago", [&] {
             leftover(".tulmo-id.root01", 0);
             leftover(".tulmo-id.his001", kNobody);
         }, Then::Made, "", false},
        {"his own file at 0600", [&] { file(path, 0600, kNobody, old + "\n"); }, Then::Used, "", false},
        {"his own link to his own file at 0600", [&] {
             file(elsewhere, 0600, kNobody, old + "\n");
             link(kNobody);
         }, Then::Used, "", false},
        {"his own file at 0640", [&] { file(path, 0640, kNobody, old + "\n"); }, Then::Replaced,
         "its group or others could read the one there (mode 0640)", false},
        {"his own link that leads nowhere", [&] { link(kNobody); }, Then::Left,
         "a link stands there that leads nowhere, left as it is, as no file is made through a link: remove the "
         "link, and a new file is made",
         false},
        {"root's file, left by a run as root before", [&] { file(path, 0600, 0, old + "\n"); }, Then::Left,
         "it is another account's file (uid 0)" + remove, true},
        {"his own link to root's file", [&] {
             file(elsewhere, 0600, 0, old + "\n");
             link(kNobody);
         }, Then::Left, "it leads to another account's file (uid 0)" + removeLink, true},
        {"root's link to his own file", [&] {
             file(elsewhere, 0600, kNobody, old + "\n");
             link(0);
         }, Then::Left, "it is a link of another account's (uid 0)" + removeLink, true},
        {"a third account's file", [&] { file(path, 0600, kStranger, old + "\n"); }, Then::Left,
         "it is another account's file (uid 4242)" + remove, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.empty();
        c.make();
        struct stat before {};
        const bool existed = lstat(path.c_str(), &before) == 0;
        const std::string text = existed ? contentOf(path) : std::string();
        const std::set<std::string> names = namesIn(home.dir);

        std::string notice, again;
        const std::optional<net::Identity> first = game::runIdentity(path.string(), notice);
        const std::optional<net::Identity> second = game::runIdentity(path.string(), again);
        ASSERT_TRUE(first && second);
        const std::set<std::string> namesAfterRoot = namesIn(home.dir);
        int readEnd = -1;
        const pid_t child = startChild(
            [&] {
                std::string line;
                const std::optional<net::Identity> identity = game::runIdentity(path.string(), line);
                return (identity ? hexOf(*identity) : std::string(64, '-')) + line;
            },
            true, readEnd);
        ASSERT_GT(child, 0);
        const std::string player = finishChild(child, readEnd);
        ASSERT_GE(player.size(), 64u) << player;
        const std::string playerIdentity = player.substr(0, 64), playerNotice = player.substr(64);

        struct stat after {};
        const bool stands = lstat(path.c_str(), &after) == 0;
        ASSERT_TRUE(stands || c.then == Then::Left);
        if (c.then == Then::Left) {
            EXPECT_NE(hexOf(*first), hexOf(*second)) << "each run is a new player";
            EXPECT_NE(hexOf(*first), old);
            std::string rootWords = c.words;
            if (c.notHis) {
                rootWords.insert(rootWords.find(", left as it is"), ", not the home folder owner's (uid 65534)");
            }
            EXPECT_EQ(notice, "identity: not kept in " + path.string() + ": " + rootWords +
                                  "; this run is a new player to the room");
            EXPECT_EQ(playerNotice, "identity: not kept in " + path.string() + ": " + c.words +
                                        "; this run is a new player to the room");
            EXPECT_NE(playerIdentity, hexOf(*first));
            ASSERT_TRUE(stands);
            EXPECT_TRUE(sameFileAs(after, before));
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(contentOf(path), text);
            EXPECT_EQ(namesAfterRoot, names) << "nothing made beside it";
            continue;
        }
        EXPECT_EQ(hexOf(*second), hexOf(*first));
        EXPECT_EQ(playerIdentity, hexOf(*first)) << "the player goes on with the identity root used";
        EXPECT_EQ(playerNotice, "");
        EXPECT_EQ(again, "");
        if (c.then == Then::Used) {
            EXPECT_EQ(hexOf(*first), old);
            EXPECT_EQ(notice, "");
            EXPECT_TRUE(sameFileAs(after, before));
            EXPECT_EQ(after.st_mode, before.st_mode);
            struct stat target {};
            ASSERT_EQ(stat(path.c_str(), &target), 0);
            EXPECT_EQ(target.st_uid, kNobody) << "his file keeps its owner";
            EXPECT_EQ(namesAfterRoot, names) << "nothing made beside it";
            continue;
        }
        EXPECT_NE(hexOf(*first), old);
        EXPECT_EQ(notice, c.then == Then::Made ? std::string()
                                               : "identity: a new one is made in " + path.string() + ", as " +
                                                     c.words + "; this run is a new player to the room");
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_mode & 07777, 0600u);
        EXPECT_EQ(after.st_uid, kNobody) << "made the player's";
        EXPECT_EQ(after.st_gid, kNogroup) << "in the home folder's group";
        EXPECT_EQ(contentOf(path), hexOf(*first) + "\n");
        EXPECT_EQ(namesAfterRoot, std::set<std::string>{game::kIdentityFileName}) << "nothing left beside it";
    }
}

// Games that find a file of the player's own open to others at once agree on the one fresh
// identity that replaces it.
TEST(IdentityFile, GamesFindingAFileOpenToOthersAgreeOnItsReplacement) {
    constexpr int kRounds = 10;
    constexpr int kGames = 6;
    const ScratchHome home("mend-race");
    const std::string old = std::string(64, 'a');
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        fs::remove(home.identityFile());
        std::ofstream(home.identityFile()) << old << "\n";
        ASSERT_EQ(chmod(home.identityFile().c_str(), 0644), 0);
        const std::set<std::string> seen = identitiesOfGamesStartingAtOnce(home.identityFile(), kGames);
        ASSERT_FALSE(seen.empty());
        ASSERT_EQ(seen.size(), 1u) << *seen.begin() << " | " << *seen.rbegin();
        EXPECT_NE(*seen.begin(), old);
        EXPECT_EQ(contentOf(home.identityFile()), *seen.begin() + "\n");
        EXPECT_EQ(fs::status(home.identityFile()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(namesIn(home.dir), std::set<std::string>{game::kIdentityFileName});
    }
}

// A private file a game left when it died making the identity (".tulmo-id.XXXXXX") is removed at
// a later start once it is a minute old and the player's own regular file. A younger one may be
// another game's at work; another account's, a link (and what it leads to), anything else at such
// a name, and names of another shape are left as they are.
TEST(IdentityFile, FilesLeftByAGameThatDiedMakingItAreRemovedLater) {
    const ScratchHome home("leftovers");
    const fs::path dir = home.dir;
    const auto age = [&](const std::string& name, int seconds) {
        const timespec when[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / name).c_str(), when, AT_SYMLINK_NOFOLLOW), 0) << name;
    };
    const auto file = [&](const std::string& name, int seconds) {
        std::ofstream((dir / name).string()) << std::string(64, 'b') << "\n";
        ASSERT_EQ(chmod((dir / name).c_str(), 0600), 0);
        age(name, seconds);
    };
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool removed;
        bool needsRoot;
    };
    const Case cases[] = {
        {".tulmo-id.a1B2c3", [&](const std::string& n) { file(n, 120); }, true, false},
        {".tulmo-id.Zz9Zz9", [&](const std::string& n) { file(n, 3600 * 24); }, true, false},
        {".tulmo-id.fresh1", [&](const std::string& n) { file(n, 0); }, false, false},
        {".tulmo-id.young1", [&](const std::string& n) { file(n, 30); }, false, false},
        {".tulmo-id.other1", [&](const std::string& n) {
             file(n, 120);
             ASSERT_EQ(chown((dir / n).c_str(), kNobody, kNogroup), 0);
         }, false, true},
        {".tulmo-id.link01", [&](const std::string& n) {
             file("target", 120);
             fs::create_symlink(dir / "target", dir / n);
             age(n, 120);
         }, false, false},
        {".tulmo-id.fifo01", [&](const std::string& n) {
             ASSERT_EQ(mkfifo((dir / n).c_str(), 0600), 0);
             age(n, 120);
         }, false, false},
        {".tulmo-id.dir001", [&](const std::string& n) {
             fs::create_directory(dir / n);
             age(n, 120);
         }, false, false},
        {".tulmo-id.toolong", [&](const std::string& n) { file(n, 120); }, false, false},
        {".tulmo-id.ab-def", [&](const std::string& n) { file(n, 120); }, false, false},
        {".tulmo-id.new", [&](const std::string& n) { file(n, 120); }, false, false},
        {".tulmo-look.a1B2c3", [&](const std::string& n) { file(n, 120); }, false, false},
    };
    std::vector<std::string> skipped;
    std::set<std::string> kept = {game::kIdentityFileName};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0) {
            skipped.push_back(c.name);
            continue;
        }
        c.make(c.name);
        if (!c.removed) kept.insert(c.name);
        if (std::string(c.name) == ".tulmo-id.link01") kept.insert("target");
    }
    net::Identity identity{};
    std::string why;
    ASSERT_TRUE(game::keepIdentity(home.identityFile(), identity, why)) << why;
    EXPECT_EQ(namesIn(dir), kept);
    EXPECT_EQ(contentOf(dir / "target"), std::string(64, 'b') + "\n");
    if (!skipped.empty()) GTEST_SKIP() << "not run, as only root can make another account's file: " << skipped[0];
}

// A game of root's in the player's home (`sudo -E`) that died before giving its private file to
// him leaves it root's: the player's own later run removes it once it is a minute old, as he may
// remove any file in his own folder. A younger one, a third account's, and root's in a shared
// sticky folder (such as /tmp) that is not his are left as they are. The player here is
// `nobody`; this takes root, and is skipped otherwise.
TEST(IdentityFile, FilesAGameOfRootsLeftInThePlayersHomeAreRemovedByHisRun) {
    if (geteuid() != 0) GTEST_SKIP() << "not run, as only root can leave a file of root's in another account's home";
    const ScratchHome home("root-leftovers");
    const fs::path dir = home.dir;
    constexpr uid_t kStranger = 4242;
    const auto leftover = [&](const std::string& name, uid_t owner, int seconds) {
        std::ofstream((dir / name).string()) << std::string(64, 'b') << "\n";
        ASSERT_EQ(chmod((dir / name).c_str(), 0600), 0);
        ASSERT_EQ(chown((dir / name).c_str(), owner, owner == 0 ? 0 : kNogroup), 0);
        const timespec when[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / name).c_str(), when, AT_SYMLINK_NOFOLLOW), 0);
    };
    struct Case {
        const char* what;
        uid_t folderOwner;
        mode_t folderMode;
        std::set<std::string> kept;  // of the leftovers below
    };
    const Case cases[] = {
        {"his home", kNobody, 0755, {".tulmo-id.young1", ".tulmo-id.other1"}},
        {"a shared sticky folder of root's", 0, 01777,
         {".tulmo-id.root01", ".tulmo-id.young1", ".tulmo-id.other1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        home.empty();
        leftover(".tulmo-id.root01", 0, 120);
        leftover(".tulmo-id.young1", 0, 30);
        leftover(".tulmo-id.other1", kStranger, 120);
        ASSERT_EQ(chown(dir.c_str(), c.folderOwner, c.folderOwner == 0 ? 0 : kNogroup), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.folderMode), 0);
        int readEnd = -1;
        const pid_t child = startChild(
            [&] {
                net::Identity identity{};
                std::string why;
                return game::keepIdentity(home.identityFile(), identity, why) ? std::string("kept") : "failed: " + why;
            },
            true, readEnd);
        ASSERT_GT(child, 0);
        EXPECT_EQ(finishChild(child, readEnd), "kept");
        std::set<std::string> expected = c.kept;
        expected.insert(game::kIdentityFileName);
        EXPECT_EQ(namesIn(dir), expected);
        struct stat made {};
        ASSERT_EQ(stat(home.identityFile().c_str(), &made), 0);
        EXPECT_EQ(made.st_uid, kNobody);
    }
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
}

// A home that cannot be written to (a read-only folder) or read, and no home at all: the run gets
// an identity of its own and says why; nothing is made.
TEST(IdentityFile, WithoutAWritableHomeTheRunGetsItsOwn) {
    const ScratchHome home("readonly");
    struct Case {
        const char* name;
        fs::perms folder;
        const char* why;
    };
    const Case cases[] = {
        {"a read-only home", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                 fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec,
         "cannot make it: Permission denied"},
        {"a home this user may not enter", fs::perms::none, "cannot look at it: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(home.dir, c.folder);
        int readEnd = -1;
        const pid_t child = startChild(
            [&] {
                std::string notice;
                const std::optional<net::Identity> identity = game::runIdentity(home.identityFile(), notice);
                return (identity ? "1" : "0") + notice;
            },
            true, readEnd);
        ASSERT_GT(child, 0);
        const std::string line = finishChild(child, readEnd);
        fs::permissions(home.dir, fs::perms::owner_all);
        EXPECT_EQ(line.rfind("1identity: not kept in " + home.identityFile() + ": " + c.why + "; this run is a new player", 0),
                  0u)
            << line;
        EXPECT_TRUE(namesIn(home.dir).empty());
    }
    std::string notice;
    EXPECT_TRUE(game::runIdentity("", notice));
    EXPECT_EQ(notice,
              "identity: not kept, as neither HOME nor USERPROFILE names a home folder; this run is a new player to "
              "the room");
}

// The environment's home: two homes give two identities, and one home the same across runs,
// without a word.
TEST(IdentityFile, EachHomeKeepsItsOwn) {
    const ScratchHome ann("ann"), bob("bob");
    std::FILE* notices = std::tmpfile();
    ASSERT_NE(notices, nullptr);
    const auto runIn = [&](const ScratchHome& home) {
        home.use();
        const std::optional<net::Identity> identity = game::runIdentityFromEnvironment(notices);
        return identity ? hexOf(*identity) : std::string();
    };
    const std::string annFirst = runIn(ann), bobFirst = runIn(bob), annAgain = runIn(ann), bobAgain = runIn(bob);
    EXPECT_EQ(annFirst.size(), 64u);
    EXPECT_EQ(annAgain, annFirst);
    EXPECT_EQ(bobAgain, bobFirst);
    EXPECT_NE(annFirst, bobFirst);
    EXPECT_EQ(std::ftell(notices), 0L) << "nothing said when the identity is kept";
    std::fclose(notices);
}

// Games started at once in one home agree on one identity: every one of them ends with the
// identity the file holds, and no private file is left beside it. So do games of root's in the
// player's home (run only as root), whose file is the player's.
TEST(IdentityFile, GamesStartingAtOnceAgree) {
    constexpr int kRounds = 20;
    constexpr int kGames = 6;
    const ScratchHome own("race"), players("race-sudo");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(players.dir.c_str(), kNobody, kNogroup), 0);
    }
    for (const ScratchHome* home : {&own, &players}) {
        if (home == &players && !root) continue;
        const uid_t owner = home == &players ? kNobody : geteuid();
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << home->dir << " round " << round);
            fs::remove(home->identityFile());
            const std::set<std::string> seen = identitiesOfGamesStartingAtOnce(home->identityFile(), kGames);
            ASSERT_FALSE(seen.empty());
            ASSERT_EQ(seen.size(), 1u) << *seen.begin() << " | " << *seen.rbegin();
            EXPECT_EQ(contentOf(home->identityFile()), *seen.begin() + "\n");
            EXPECT_EQ(namesIn(home->dir), std::set<std::string>{game::kIdentityFileName});
            struct stat st {};
            ASSERT_EQ(stat(home->identityFile().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, owner);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
    }
    if (!root) GTEST_SKIP() << "games of root's in another account's home not run, as this is not root";
}

}  // namespace
