// The identity file (see identity_file.h).
#include "game/identity_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "game/home_file.h"

namespace game {
namespace {

// The most of the file that is read: a longer file holds no identity.
constexpr size_t kIdentityFileLimit = 128;

// A file system without hard links (FAT, some network ones) refuses link(): the fresh file is
// then renamed into place, again without replacing anything.
bool noHardLinks(int err) { return err == EPERM || err == ENOSYS || err == EOPNOTSUPP; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool readUrandom(uint8_t* out, size_t count, std::string* why) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = "cannot open /dev/urandom: " + errorText(errno);
        return false;
    }
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, out + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (why) *why = "cannot read /dev/urandom: " + errorText(n < 0 ? errno : EIO);
            ::close(fd);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

std::string uidText(uid_t uid) { return "uid " + std::to_string(uid); }

// The folder the file stands in, held open so that whatever is made lands in the very folder
// whose owner was looked at, and whose identity it is: this user's own, or, for a game of root's
// in another account's folder (`sudo -E` keeps the player's HOME), that account's. Root then
// uses that account's file as it is, and gives a file it makes to that account, so that the
// player's own runs keep it.
struct Home {
    int fd = -1;             // the folder (O_PATH), or -1 when it cannot be opened
    int openError = 0;       // errno then
    std::string name;        // the file's name in it
    uid_t keeper = 0;        // whose file is used and made
    gid_t group = 0;         // the folder's group, for a file given away
    bool givesAway = false;  // made files are root's until given to the keeper
};

Home openHome(const std::string& path) {
    Home home;
    const size_t slash = path.rfind('/');
    home.name = slash == std::string::npos ? path : path.substr(slash + 1);
    home.keeper = ::geteuid();
    home.fd = ::open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (home.fd < 0) home.openError = errno;
    struct stat folder {};
    if (home.fd >= 0 && home.keeper == 0 && ::fstat(home.fd, &folder) == 0 && folder.st_uid != 0) {
        home.keeper = folder.st_uid;
        home.group = folder.st_gid;
        home.givesAway = true;
    }
    return home;
}

// A new empty file in the folder at "<name>.XXXXXX" (as mkostemp names it), mode 0600 whatever
// the umask, or -1 with errno.
int makePrivateFile(const Home& home, std::string& temp) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint8_t pick[6] = {};
        if (::getrandom(pick, sizeof pick, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof pick)) {
            // The name needs no secrecy, only to be free: O_EXCL makes sure of that.
            const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            for (size_t i = 0; i < sizeof pick; ++i) pick[i] = static_cast<uint8_t>((ticks >> (8 * i)) + attempt);
        }
        temp = home.name + ".";
        for (const uint8_t p : pick) temp += kLetters[p % (sizeof kLetters - 1)];
        const int fd =
            ::openat(home.fd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// A private file beside the path holding a fresh identity, the keeper's, written and synced;
// false with `why`. Given away while still empty and 0600, so that nobody else may read it at
// any moment.
bool writeFreshFile(const Home& home, net::Identity& fresh, std::string& temp, std::string& why) {
    std::string randomWhy;
    if (!randomIdentity(fresh, &randomWhy)) {
        why = "no random bytes from the system (" + randomWhy + ")";
        return false;
    }
    const int fd = home.fd < 0 ? -1 : makePrivateFile(home, temp);
    if (fd < 0) {
        why = "cannot make it: " + errorText(home.fd < 0 ? home.openError : errno);
        return false;
    }
    struct stat made {};
    if (home.givesAway && (::fstat(fd, &made) != 0 || made.st_uid != home.keeper) &&
        ::fchown(fd, home.keeper, home.group) != 0) {
        why = "cannot give it to the home folder's owner (" + uidText(home.keeper) + "): " + errorText(errno);
        ::unlinkat(home.fd, temp.c_str(), 0);
        ::close(fd);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAllAt(fd, formatIdentity(fresh)) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        why = "cannot write it: " + errorText(err);
        ::unlinkat(home.fd, temp.c_str(), 0);
    }
    return ok;
}

// Writes a fresh identity into a private file beside the path and links it there. 1 made, 0 the
// path was taken meanwhile (read what stands there), -1 failed with `why`.
int makeIdentityFile(const Home& home, const std::string& path, net::Identity& identity, std::string& why) {
    net::Identity fresh{};
    std::string temp;
    if (!writeFreshFile(home, fresh, temp, why)) return -1;
    const char* from = temp.c_str();
    const char* to = home.name.c_str();
    int made = -1;
    if (::linkat(home.fd, from, home.fd, to, 0) == 0) {
        made = 1;
    } else if (errno == EEXIST) {
        made = 0;
    } else if (!noHardLinks(errno)) {
        why = "cannot make it: " + errorText(errno);
    } else if (::renameat2(home.fd, from, home.fd, to, RENAME_NOREPLACE) == 0) {
        made = 1;
    } else if (errno == EEXIST) {
        made = 0;
    } else {
        why = "cannot make it: " + errorText(errno);
    }
    ::unlinkat(home.fd, from, 0);  // after a rename, nothing stands there any more
    if (made == 1) {
        syncFolder(folderOf(path));
        identity = fresh;
    }
    return made;
}

// Who else may read or change a file of this mode ("its group or others could read it (mode
// 0640)", naming the file as `what`), or "" for nobody. Execute bits give nothing away.
std::string openTo(mode_t mode, const char* what) {
    const bool readable = (mode & 044) != 0, writable = (mode & 022) != 0;
    if (!readable && !writable) return std::string();
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
    const char* could = readable && writable ? "read and change " : readable ? "read " : "change ";
    const char* who = (mode & 060) != 0 ? "its group or others could " : "others could ";
    return std::string(who) + could + what + " (mode " + octal + ")";
}

// Games that find the same file open to others agree on the one that replaces it: each locks
// the old file, and only one that still finds it at the path after the lock replaces it. A game
// stopped in the middle does not hold up the others past this.
constexpr auto kMendLockWait = std::chrono::seconds(3);

// Puts a fresh identity at the path in place of the file `seen`, the player's own, which others
// could read or change: its value may be known to them, so it is never used again. 1 replaced,
// with `why` saying who could have read the old one; 0 the path no longer holds that file (read
// what stands there now); -1 failed with `why`.
int replaceOpenFile(const Home& home, const std::string& path, const struct stat& seen, net::Identity& identity,
                    std::string& why) {
    const int old = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old < 0) {
        if (errno == ENOENT || errno == ELOOP) return 0;  // removed, or a link put there meanwhile
        why = "cannot open it: " + errorText(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(old, &st) != 0 || !sameFile(st, seen)) {
        ::close(old);
        return 0;
    }
    // Past the wait the old file is replaced without the lock: whoever holds it that long is
    // stopped, or is not a game of this player's.
    (void)lockBefore(old, std::chrono::steady_clock::now() + kMendLockWait);
    int replaced = -1;
    net::Identity fresh{};
    std::string temp;
    if (!nameHolds(path, old) || ::fstat(old, &st) != 0 || openTo(st.st_mode, "it").empty()) {
        replaced = 0;  // another game replaced it meanwhile
    } else if (!writeFreshFile(home, fresh, temp, why)) {
        why = openTo(st.st_mode, "it") + ", and no new one can be made there: " + why;
    } else if (::renameat(home.fd, temp.c_str(), home.fd, home.name.c_str()) != 0) {
        why = openTo(st.st_mode, "it") + ", and no new one can be made there: cannot make it: " + errorText(errno);
        ::unlinkat(home.fd, temp.c_str(), 0);
    } else {
        syncFolder(folderOf(path));
        identity = fresh;
        why = openTo(st.st_mode, "the one there");
        replaced = 1;
    }
    ::close(old);  // the lock is held up to here, past the rename
    return replaced;
}

// A private file left by a game that died while making the identity: "<name>.XXXXXX", as
// mkostemp names it.
bool leftoverName(const std::string& name, const std::string& base) {
    if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
        return false;
    for (size_t i = base.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// A game makes its private file and links it into place within moments: one older than this was
// left by a game that died on the way.
constexpr time_t kLeftoverSeconds = 60;

// Removes such files that are older than a minute, the keeper's or this user's, and root's in the
// keeper's own folder (a game of root's that died before giving its file away), which the keeper
// may remove. Younger ones may be another game's at work; other users' files, links and anything
// else are left as they are.
void removeLeftovers(const Home& home) {
    if (home.fd < 0) return;
    const int folder = ::openat(home.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = folder < 0 ? nullptr : ::fdopendir(folder);
    if (!dir) {
        if (folder >= 0) ::close(folder);
        return;
    }
    const std::string& base = home.name;
    const time_t now = std::time(nullptr);
    const uid_t me = ::geteuid();
    struct stat folderStat {};
    const bool keepersFolder = ::fstat(home.fd, &folderStat) == 0 && folderStat.st_uid == home.keeper;
    while (const dirent* entry = ::readdir(dir)) {
        if (!leftoverName(entry->d_name, base)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const bool removable = st.st_uid == me || st.st_uid == home.keeper || (st.st_uid == 0 && keepersFolder);
        if (!S_ISREG(st.st_mode) || !removable ||
            now - st.st_mtime <= kLeftoverSeconds) {
            continue;
        }
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// keepIdentity in the folder held open.
bool keepIn(const Home& home, const std::string& path, net::Identity& identity, std::string& why) {
    removeLeftovers(home);
    const uid_t keeper = home.keeper;
    const std::string mend = ", left as it is: remove it, and a new one is made";
    const std::string mendLink = ", left as it is: remove the link, and a new file is made";
    // Root in the player's folder: uid 0 is another account than the player's there.
    const std::string notKeepers = home.givesAway ? ", not the home folder owner's (" + uidText(keeper) + ")" : "";
    // A game that loses the race to make (or replace) the file reads the winner's; one more
    // round covers a winner's file removed in between.
    for (int round = 0; round < 3; ++round) {
        struct stat link {}, st {};
        if (::lstat(path.c_str(), &link) != 0) {
            if (errno != ENOENT) {
                why = "cannot look at it: " + errorText(errno);
                return false;
            }
            const int made = makeIdentityFile(home, path, identity, why);
            if (made != 0) return made == 1;
            continue;
        }
        // Whoever else made the file, or the link to it, may know what it holds.
        const bool viaLink = S_ISLNK(link.st_mode);
        if (viaLink && link.st_uid != keeper) {
            why = "it is a link of another account's (" + uidText(link.st_uid) + ")" + notKeepers + mendLink;
            return false;
        }
        if (::stat(path.c_str(), &st) != 0) {
            if (errno == ENOENT && !viaLink) continue;  // removed since it was looked at
            // Nothing is made through a link: one in a shared folder could lead the write anywhere.
            why = errno == ENOENT ? "a link stands there that leads nowhere, left as it is, as no file is made "
                                    "through a link: remove the link, and a new file is made"
                                  : "cannot look at it: " + errorText(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            why = "it is no regular file, left as it is";
            return false;
        }
        if (st.st_uid != keeper) {
            why = std::string(viaLink ? "it leads to" : "it is") + " another account's file (" + uidText(st.st_uid) +
                  ")" + notKeepers + (viaLink ? mendLink : mend);
            return false;
        }
        std::string text, readWhy;
        struct stat opened {};
        if (!readHomeFile(path, kIdentityFileLimit, text, &readWhy, &opened)) {
            why = "cannot read it: " + readWhy;
            return false;
        }
        if (!sameFile(opened, st)) continue;  // changed since it was looked at
        net::Identity kept{};
        if (!parseIdentity(text, kept)) {
            why = "it holds no identity (one line of 64 hex digits), left as it is";
            return false;
        }
        if (openTo(st.st_mode, "it").empty()) {
            identity = kept;
            return true;
        }
        // A link the player made is his to mend: the file it leads to may be kept there on purpose.
        if (viaLink) {
            why = openTo(st.st_mode, "the file it leads to") + mendLink;
            return false;
        }
        const int replaced = replaceOpenFile(home, path, st, identity, why);
        if (replaced != 0) return replaced == 1;
    }
    why = "it was removed each time it was made";
    return false;
}

}  // namespace

std::string identityPath(const char* home, const char* userProfile) {
    return homeFilePath(kIdentityFileName, home, userProfile);
}

bool parseIdentity(const std::string& text, net::Identity& identity) {
    const size_t digits = 2 * identity.size();
    if (text.size() != digits && !(text.size() == digits + 1 && text.back() == '\n')) return false;
    net::Identity parsed{};
    for (size_t i = 0; i < parsed.size(); ++i) {
        const int high = hexValue(text[2 * i]), low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        parsed[i] = static_cast<uint8_t>(high << 4 | low);
    }
    identity = parsed;
    return true;
}

std::string formatIdentity(const net::Identity& identity) {
    return net::lowerHex(identity.data(), identity.size()) + "\n";
}

bool randomIdentity(net::Identity& identity, std::string* why) {
    size_t got = 0;
    while (got < identity.size()) {
        const ssize_t n = ::getrandom(identity.data() + got, identity.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return readUrandom(identity.data(), identity.size(), why);  // an old kernel or a sandbox
        got += static_cast<size_t>(n);
    }
    return true;
}

bool keepIdentity(const std::string& path, net::Identity& identity, std::string& why) {
    why.clear();
    const Home home = openHome(path);
    const bool kept = keepIn(home, path, identity, why);
    if (home.fd >= 0) ::close(home.fd);
    return kept;
}

std::optional<net::Identity> runIdentity(const std::string& path, std::string& notice) {
    notice.clear();
    net::Identity identity{};
    std::string why;
    if (!path.empty() && keepIdentity(path, identity, why)) {
        if (!why.empty())
            notice = "identity: a new one is made in " + path + ", as " + why + "; this run is a new player to the room";
        return identity;
    }
    std::string randomWhy;
    if (!randomIdentity(identity, &randomWhy)) {
        notice = "identity: none, as the system gives no random bytes (" + randomWhy +
                 "); room hosts cannot tell this game from another at its address";
        return std::nullopt;
    }
    notice = path.empty() ? std::string("identity: not kept, as neither HOME nor USERPROFILE names a home folder")
                          : "identity: not kept in " + path + ": " + why;
    notice += "; this run is a new player to the room";
    return identity;
}

std::optional<net::Identity> runIdentityFromEnvironment(std::FILE* notices) {
    std::string notice;
    std::optional<net::Identity> identity = runIdentity(homeFilePathFromEnvironment(kIdentityFileName), notice);
    if (!notice.empty()) {
        std::fprintf(notices, "%s\n", notice.c_str());
        std::fflush(notices);
    }
    return identity;
}

}  // namespace game
