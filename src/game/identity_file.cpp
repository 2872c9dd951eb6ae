// The identity file (see identity_file.h).
#include "game/identity_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

// Writes a fresh identity into a private file beside the path and links it there. 1 made, 0 the
// path was taken meanwhile (read what stands there), -1 failed with `why`.
int makeIdentityFile(const std::string& path, net::Identity& identity, std::string& why) {
    net::Identity fresh{};
    std::string randomWhy;
    if (!randomIdentity(fresh, &randomWhy)) {
        why = "no random bytes from the system (" + randomWhy + ")";
        return -1;
    }
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600 from the start
    if (fd < 0) {
        why = "cannot make it: " + errorText(errno);
        return -1;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAllAt(fd, formatIdentity(fresh)) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    int made = -1;
    if (!ok) {
        why = "cannot write it: " + errorText(err);
    } else if (::link(temp.c_str(), path.c_str()) == 0) {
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
    // A game that loses the race to make the file reads the winner's; one more round covers a
    // winner's file removed in between.
    for (int round = 0; round < 3; ++round) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                why = "cannot look at it: " + errorText(errno);
                return false;
            }
            const int made = makeIdentityFile(path, identity, why);
            if (made != 0) return made == 1;
            continue;
        }
        if (::stat(path.c_str(), &st) != 0) {
            why = errno == ENOENT ? "a link stands there that leads nowhere, left as it is"
                                  : "cannot look at it: " + errorText(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            why = "it is no regular file, left as it is";
            return false;
        }
        std::string text, readWhy;
        if (!readHomeFile(path, kIdentityFileLimit, text, &readWhy)) {
            why = "cannot read it: " + readWhy;
            return false;
        }
        if (!parseIdentity(text, identity)) {
            why = "it holds no identity (one line of 64 hex digits), left as it is";
            return false;
        }
        return true;
    }
    why = "it was removed each time it was made";
    return false;
}

std::optional<net::Identity> runIdentity(const std::string& path, std::string& notice) {
    notice.clear();
    net::Identity identity{};
    std::string why;
    if (!path.empty() && keepIdentity(path, identity, why)) return identity;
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
