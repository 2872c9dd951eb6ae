// The look file and the dressing room's rules (see look_file.h).
#include "game/look_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "game/home_file.h"
#include "sim/detmath.h"

namespace game {

std::string lookPath(const char* home, const char* userProfile) {
    return homeFilePath(kLookFileName, home, userProfile);
}

std::string lookPathFromEnvironment() { return homeFilePathFromEnvironment(kLookFileName); }

bool parseLook(const std::string& text, int& color, int& hat) {
    std::istringstream in(text);
    int c = 0, h = 0;
    if (in >> c >> h) {  // an overflowing number sets the fail bit
        color = c;
        hat = h;
        return true;
    }
    color = -1;
    hat = -1;
    return false;
}

std::string formatLook(int color, int hat) {
    char line[32];
    std::snprintf(line, sizeof line, "%d %d\n", color, hat);
    return line;
}

bool readLookFile(const std::string& path, std::string& text) {
    return readHomeFile(path, kLookFileLimit, text);
}

namespace {

using Clock = std::chrono::steady_clock;

// Another game saving the look holds its lock for a write and a sync; one that is stopped must
// not hold up this one for ever.
constexpr auto kLockWait = std::chrono::seconds(3);

bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// A save holds its new file for moments, and a game of root's has given it to the home's owner
// at once: one of another user's older than this was left by a game that died.
constexpr time_t kStaleSeconds = 60;

// Whether the folder that holds `path` is this user's own, where he may remove any file.
bool ownFolder(const std::string& path) {
    struct stat folder {};
    return ::stat(folderOf(path).c_str(), &folder) == 0 && folder.st_uid == ::geteuid();
}

// Removes the leftover `seen` at `temp`, which this user may not open, so whose lock cannot be
// looked at: only in his own folder and once it is a minute old. True when the name no longer
// holds it (look again), false when it stays.
bool removeStale(const std::string& temp, const struct stat& seen) {
    if (!ownFolder(temp) || std::time(nullptr) - seen.st_mtime <= kStaleSeconds) return false;
    struct stat now {};
    if (::lstat(temp.c_str(), &now) != 0) return errno == ENOENT;
    if (!sameFile(now, seen)) return true;
    if (now.st_mtime != seen.st_mtime) return false;  // written since: alive after all
    return ::unlink(temp.c_str()) == 0 || errno == ENOENT;
}

// The new file at the one temporary name, empty and locked; -1 with errno when it cannot be had
// (EWOULDBLOCK: another save of this user holds it). When a file left at that name stands in the
// way, `leftOver` says why it stays. Whoever changes, renames or removes the file at that name
// holds its lock and has checked that the name still stands for it. So one left by a crash is
// removed by the next save, and one a live save is writing is never touched. Only this user's
// own saves are waited for: another user's file held locked (say by a game of theirs that is
// stopped) is left at once, as one that cannot be removed. The one file removed without its lock
// is one this user may not even open, in his own folder, once it is a minute old.
int makeTemporary(const std::string& temp, Clock::time_point deadline, std::string& leftOver) {
    leftOver.clear();
    for (;;) {
        if (Clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return -1;
        }
        int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        const bool made = fd >= 0;
        if (!made) {
            if (errno != EEXIST) return -1;
            struct stat st {};
            if (::lstat(temp.c_str(), &st) != 0) {
                if (errno == ENOENT) continue;
                return -1;
            }
            if (!S_ISREG(st.st_mode)) {  // a link, pipe or folder of the user's: left alone
                leftOver = S_ISLNK(st.st_mode) ? "a link stands there, left as it is"
                                               : "it is no regular file, left as it is";
                errno = EEXIST;
                return -1;
            }
            const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            fd = ::open(temp.c_str(), O_RDWR | flags);
            // Reading is enough for the lock: root's file, left by a game run with `sudo -E` that
            // died before giving it to the home's owner, is checked and removed as any other.
            if (fd < 0 && errno == EACCES) fd = ::open(temp.c_str(), O_RDONLY | flags);
            if (fd < 0) {
                if (errno == ENOENT) continue;
                const int err = errno;
                if (err == EACCES && removeStale(temp, st)) continue;
                leftOver = err == EACCES && st.st_uid != ::geteuid() && ownFolder(temp)
                               ? "it is another user's that this one may not open, left for a minute in case a "
                                 "game of theirs is saving"
                               : errorText(err);
                errno = err;
                return -1;
            }
        }
        struct stat st {};
        const bool someoneElses = !made && ::fstat(fd, &st) == 0 && st.st_uid != ::geteuid();
        if (!lockBefore(fd, someoneElses ? Clock::now() : deadline)) {
            ::close(fd);
            if (someoneElses) leftOver = "it is another user's and locked";
            errno = EWOULDBLOCK;
            return -1;
        }
        if (!nameHolds(temp, fd)) {  // renamed by the save that held it, or removed as left over
            ::close(fd);
            continue;
        }
        if (made) return fd;
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        // Left by a save that ended before its rename. One that cannot be removed (a read-only
        // folder; a sticky one where another user put it) stays, and no new file can be made.
        const int err = regular && ::unlink(temp.c_str()) != 0 && errno != ENOENT ? errno : 0;
        ::close(fd);
        if (!regular) {
            leftOver = "it is no regular file, left as it is";
            errno = EEXIST;
            return -1;
        }
        if (err != 0) {
            leftOver = errorText(err);
            errno = err;
            return -1;
        }
    }
}

// The old way, for a look file that cannot be replaced by a new one (a read-only folder, an
// owner this process cannot give a new file): the content goes into the file itself. The new
// content is written over the old before the rest is cut off, so that even a crash between the
// two leaves the new look followed by a remainder that reading ignores.
bool writeInPlace(const std::string& path, const struct stat& before, const std::string& text,
                  Clock::time_point deadline, const std::string& noNewFile, std::string* why) {
    if (before.st_nlink > 1) {
        return fail(why, noNewFile + ", and the file has other names, so it is not written in place");
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(why, noNewFile + ", and in place: " + errorText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !sameFile(st, before) || st.st_nlink > 1) {
        ::close(fd);
        return fail(why, "the file was changed while the look was saved");
    }
    if (!lockBefore(fd, deadline)) {
        ::close(fd);
        return fail(why, "another game is saving its look at the same time");
    }
    bool ok = writeAllAt(fd, text) && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) return fail(why, "cannot write it in place: " + errorText(err));
    return true;
}

}  // namespace

// The new content goes to a new file beside the old one, synced, then renamed over it: the write
// never goes through a link or into another name of the same file, never waits on a pipe, and
// neither a crash nor a power loss leaves half a look. The new file takes the old one's owner,
// group and permissions. A look file its owner made read-only is not saved over, and where no new
// file can be made or given the owner, the file is written in place as long as that is allowed.
bool writeLookFile(const std::string& path, const std::string& text, std::string* why) {
    struct stat st {};
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    if (existed) {
        if (S_ISLNK(st.st_mode)) return fail(why, "a link stands there, left as it is");
        if (!S_ISREG(st.st_mode)) return fail(why, "it is no regular file, left as it is");
        // The owner's write bit, not this process's rights: root may write anything, but a file
        // its user made read-only stays as it is.
        if ((st.st_mode & S_IWUSR) == 0) return fail(why, "the file is read-only");
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            return fail(why, errno == EACCES ? "this user may not write the file" : errorText(errno));
        }
    } else if (errno != ENOENT) {
        return fail(why, errorText(errno));
    }
    const Clock::time_point deadline = Clock::now() + kLockWait;
    const std::string temp = path + kLookTemporarySuffix;
    std::string leftOver;
    const int fd = makeTemporary(temp, deadline, leftOver);
    if (fd < 0) {
        const int err = errno;
        if (leftOver.empty() && err == EWOULDBLOCK) {
            return fail(why, "another game is saving its look at the same time");
        }
        const std::string cannot = leftOver.empty() ? "cannot make " + temp + ": " + errorText(err)
                                                    : "cannot remove the leftover " + temp + ": " + leftOver;
        if (!existed) return fail(why, cannot);
        return writeInPlace(path, st, text, deadline, cannot, why);
    }
    // A first look saved by a game of root's in another account's home (`sudo -E` keeps HOME) is
    // that account's, so that the player's own games can save over it.
    bool givesAway = existed;
    if (!existed && ::geteuid() == 0) {
        struct stat folder {};
        if (::stat(folderOf(path).c_str(), &folder) == 0 && folder.st_uid != 0) {
            st.st_uid = folder.st_uid;
            st.st_gid = folder.st_gid;
            givesAway = true;
        }
    }
    struct stat made {};
    bool ok = ::fstat(fd, &made) == 0;
    int err = errno;
    if (ok && givesAway && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Not allowed to give it away (only root may): a new file would change the owner.
        err = errno;
        ::unlink(temp.c_str());
        ::close(fd);
        if (!existed) return fail(why, "cannot give a new file the home folder's owner: " + errorText(err));
        return writeInPlace(path, st, text, deadline,
                            "cannot give a new file the owner of the old one: " + errorText(err), why);
    }
    ok = ok && (!existed || ::fchmod(fd, st.st_mode & 0777) == 0);  // after fchown, which may clear bits
    ok = ok && writeAllAt(fd, text) && ::fsync(fd) == 0;
    if (!ok) {
        err = errno;
        ::unlink(temp.c_str());
        ::close(fd);
        return fail(why, "cannot write " + temp + ": " + errorText(err));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
        ::unlink(temp.c_str());
        ::close(fd);
        return fail(why, "cannot rename " + temp + ": " + errorText(err));
    }
    ::close(fd);  // the lock is held up to here, past the rename
    syncFolder(folderOf(path));
    return true;
}

Look resolveLook(int fileColor, int fileHat, int optionColor, int optionHat, const std::function<int(int, int)>& random) {
    int color = fileColor, hat = fileHat;
    if (optionColor >= 0) color = optionColor;
    if (optionHat >= 0) hat = optionHat;
    Look look;
    look.color = (color >= 0 && color <= 11) ? color : random(0, 11);
    look.hat = (hat >= 0 && hat <= 6) ? hat : 1;
    return look;
}

void takenColors(const net::RosterEntry* roster, int count, int ownId, bool taken[12]) {
    for (int c = 0; c < 12; ++c) taken[c] = false;
    for (int i = 0; i < count; ++i) {
        const net::RosterEntry& e = roster[i];
        if (i == ownId || !e.present || e.bot) continue;
        if (e.color < 12) taken[e.color] = true;
    }
}

int stepColor(int color, int dir, const bool taken[12]) {
    for (int i = 0; i < 12; ++i) {
        color = (color + (dir > 0 ? 1 : 11)) % 12;
        if (!taken[color]) break;
    }
    return color;
}

int leaveTakenColor(int color, const bool taken[12]) {
    for (int i = 0; i < 12 && taken[color]; ++i) color = (color + 1) % 12;
    return color;
}

const char* colorName(int color) {
    static const char* const kNames[12] = {"red",    "sky blue", "yellow", "green", "indigo", "orange",
                                           "purple", "white",    "teal",   "pink",  "lime",   "salmon"};
    return kNames[((color % 12) + 12) % 12];
}

std::string ColorAnswer::update(const net::RosterEntry* roster, int count, int ownId, uint32_t acked,
                                uint32_t snapTick) {
    if (awaited < 0) return std::string();
    // Seqs and ticks wrap: their order is by difference.
    if (!read && static_cast<int32_t>(acked - askedAfter) > 0) {
        read = true;
        readBy = snapTick;
    }
    if (ownId < 0 || ownId >= count || !roster[ownId].present) return std::string();
    const int worn = roster[ownId].color;
    if (worn == awaited) {
        awaited = -1;
        return std::string();
    }
    for (int i = 0; i < count; ++i) {
        const net::RosterEntry& e = roster[i];
        if (i == ownId || !e.present || e.bot || e.color != awaited) continue;
        // Worded so that a long name is what a narrow chat line cuts.
        std::string line =
            std::string("you play ") + colorName(worn) + ", as " + colorName(awaited) + " is worn by " + e.name;
        awaited = -1;
        return line;
    }
    // The room sends the roster that answers a Look at the end of the tick after it read it,
    // after that tick's snapshot, which may be the first to acknowledge a later input: any
    // later snapshot comes after that roster.
    if (read && static_cast<int32_t>(snapTick - readBy) > 0) awaited = -1;
    return std::string();  // the room has not answered yet, or its answer needs no word
}

DressingSpot chooseDressingSpot(const sim::Map& map, Vector3 previousSpot, float previousYaw) {
    DressingSpot s;
    s.spot = previousSpot;
    s.yaw = previousYaw;
    if (map.spawnCount <= 0) {
        s.distance = 1.2f;
        return s;
    }
    float best = -1.0f;
    for (int i = 0; i < map.spawnCount && i < sim::kMaxSpawns; ++i) {
        const sim::Spawn& sp = map.spawns[i];
        const sim::V3 from{sp.pos.x, sp.pos.y + 1.2f, sp.pos.z};
        const sim::V3 dir{sim::polySin(sp.yaw), 0.0f, sim::polyCos(sp.yaw)};
        float d = sim::rayMap(map, from, dir, 8.0f, nullptr, nullptr);
        if (d < 0.0f) d = 8.0f;
        if (d > best) {
            s.spot = Vector3{sp.pos.x, sp.pos.y, sp.pos.z};
            s.yaw = sp.yaw;
            best = d;
        }
    }
    s.distance = std::fmin(std::fmax(best - 0.4f, 1.2f), 3.2f);
    return s;
}

Vector3 dressingEye(const DressingSpot& s) {
    return Vector3{s.spot.x + sim::polySin(s.yaw) * s.distance, s.spot.y + 1.35f,
                   s.spot.z + sim::polyCos(s.yaw) * s.distance};
}

Vector3 dressingTarget(Vector3 spot, float yaw) {
    return Vector3{spot.x - 0.72f * sim::polyCos(yaw), spot.y + 1.08f, spot.z + 0.72f * sim::polySin(yaw)};
}

float dressingYaw(float baseYaw, float clock) { return sim::wrapAngle(baseYaw + 0.55f * std::sin(0.6f * clock)); }

}  // namespace game
