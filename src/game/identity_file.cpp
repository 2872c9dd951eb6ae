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

// A private file beside the path holding a fresh identity, written and synced; false with `why`.
bool writeFreshFile(const std::string& path, net::Identity& fresh, std::string& temp, std::string& why) {
    std::string randomWhy;
    if (!randomIdentity(fresh, &randomWhy)) {
        why = "no random bytes from the system (" + randomWhy + ")";
        return false;
    }
    temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600 from the start
    if (fd < 0) {
        why = "cannot make it: " + errorText(errno);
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
        ::unlink(temp.c_str());
    }
    return ok;
}

// Writes a fresh identity into a private file beside the path and links it there. 1 made, 0 the
// path was taken meanwhile (read what stands there), -1 failed with `why`.
int makeIdentityFile(const std::string& path, net::Identity& identity, std::string& why) {
    net::Identity fresh{};
    std::string temp;
    if (!writeFreshFile(path, fresh, temp, why)) return -1;
    int made = -1;
    if (::link(temp.c_str(), path.c_str()) == 0) {
        made = 1;
    } else if (errno == EEXIST) {
        made = 0;
    } else if (!noHardLinks(errno)) {
        why = "cannot make it: " + errorText(errno);
    } else if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        made = 1;
    } else if (errno == EEXIST) {
        made = 0;
    } else {
        why = "cannot make it: " + errorText(errno);
    }
    ::unlink(temp.c_str());  // after a rename, nothing stands there any more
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
int replaceOpenFile(const std::string& path, const struct stat& seen, net::Identity& identity, std::string& why) {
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
    } else if (!writeFreshFile(path, fresh, temp, why)) {
        why = openTo(st.st_mode, "it") + ", and no new one can be made there: " + why;
    } else if (::rename(temp.c_str(), path.c_str()) != 0) {
        why = openTo(st.st_mode, "it") + ", and no new one can be made there: cannot make it: " + errorText(errno);
        ::unlink(temp.c_str());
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

// Removes such files of this user's that are older than a minute. Younger ones may be another
// game's at work; other users' files, links and anything else are left as they are.
void removeLeftovers(const std::string& path) {
    const std::string folder = folderOf(path);
    const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const time_t now = std::time(nullptr);
    const uid_t me = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        if (!leftoverName(entry->d_name, base)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != me || now - st.st_mtime <= kLeftoverSeconds) continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

std::string uidText(uid_t uid) { return "uid " + std::to_string(uid); }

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
    removeLeftovers(path);
    const uid_t me = ::geteuid();
    const std::string mend = ", left as it is: remove it, and a new one is made";
    const std::string mendLink = ", left as it is: remove the link, and a new file is made";
    // A game that loses the race to make (or replace) the file reads the winner's; one more
    // round covers a winner's file removed in between.
    for (int round = 0; round < 3; ++round) {
        struct stat link {}, st {};
        if (::lstat(path.c_str(), &link) != 0) {
            if (errno != ENOENT) {
                why = "cannot look at it: " + errorText(errno);
                return false;
            }
            const int made = makeIdentityFile(path, identity, why);
            if (made != 0) return made == 1;
            continue;
        }
        if (::stat(path.c_str(), &st) != 0) {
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
        // Whoever else made the file, or the link to it, may know what it holds.
        const bool viaLink = S_ISLNK(link.st_mode);
        if (viaLink && link.st_uid != me) {
            why = "it is a link of another account's (" + uidText(link.st_uid) + ")" + mendLink;
            return false;
        }
        if (st.st_uid != me) {
            why = std::string(viaLink ? "it leads to" : "it is") + " another account's file (" + uidText(st.st_uid) +
                  ")" + (viaLink ? mendLink : mend);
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
        const int replaced = replaceOpenFile(path, st, identity, why);
        if (replaced != 0) return replaced == 1;
    }
    why = "it was removed each time it was made";
    return false;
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
