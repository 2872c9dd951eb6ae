// The home folder's small files (see home_file.h).
#include "game/home_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace game {

// HOME wins over USERPROFILE, and each counts only when it is non-null and non-empty:
// homeFilePath("look", "", "/u") gives "/u/look", and homeFilePath("look", nullptr, "") gives "".
std::string homeFilePath(const char* name, const char* home, const char* userProfile) {
    const char* folder = nullptr;
    if (home && home[0]) {
        folder = home;
    } else if (userProfile && userProfile[0]) {
        folder = userProfile;
    }
    if (!folder) return std::string();
    return std::string(folder) + "/" + name;
}

std::string homeFilePathFromEnvironment(const char* name) {
    return homeFilePath(name, std::getenv("HOME"), std::getenv("USERPROFILE"));
}

std::string errorText(int err) { return std::strerror(err); }

namespace {

bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

}  // namespace

// Only a regular file, and only its start: a link to a device, a pipe or a huge file must neither
// hold up the start nor fill the memory. Devices are not even opened.
bool readHomeFile(const std::string& path, size_t limit, std::string& text, std::string* why, struct stat* opened) {
    struct stat st {};
    // stat follows links, so a link to a device is turned away here, before any open could touch
    // the device.
    if (::stat(path.c_str(), &st) != 0) return fail(why, errorText(errno));
    if (!S_ISREG(st.st_mode)) return fail(why, "it is no regular file");
    // O_NONBLOCK keeps the open from waiting if a pipe has taken the name since the stat, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(why, errorText(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // it may have changed since
        ::close(fd);
        return fail(why, "it is no regular file");
    }
    // The buffer is sized once to the limit. A shorter file ends the loop at its zero-byte read,
    // and a limit of 0 reads nothing and yields empty text.
    std::vector<char> buffer(limit);
    size_t got = 0;
    int err = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, buffer.data() + got, limit - got);
        // Interrupted reads are retried. Any other error ends the loop and is reported only after
        // the descriptor has been closed.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (err != 0) return fail(why, errorText(err));
    text.assign(buffer.data(), got);
    // st holds the fstat of the open descriptor, not the earlier stat of the name, so the caller
    // gets the status of the file that was actually read.
    if (opened) *opened = st;
    return true;
}

bool writeAllAt(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // pwrite at offset `done` writes from the file's start whatever the descriptor's position
        // is, and a short write resumes where it stopped.
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A write that moves no bytes would loop forever, so it becomes a failure with EIO set for
        // the caller.
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "look" gives ".", "/look" gives "/", and "/u/look" gives "/u".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool nameHolds(const std::string& name, int fd) {
    struct stat byName {}, open {};
    // lstat rather than stat: a link now standing at the name is its own inode, so it counts as
    // the name no longer holding the open file.
    return ::lstat(name.c_str(), &byName) == 0 && ::fstat(fd, &open) == 0 && sameFile(byName, open);
}

bool lockBefore(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        // Any error other than contention, such as flock being unsupported, returns true as though
        // the lock were taken.
        if (errno != EWOULDBLOCK) return true;
        // The deadline is checked only after a failed try, so a lock that is free is taken even
        // when the deadline has already passed.
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        ::usleep(2000);
    }
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is skipped without a word, as is a failing fsync.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace game
