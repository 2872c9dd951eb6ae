// The look file and the dressing room's rules (see look_file.h).
#include "game/look_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "sim/detmath.h"

namespace game {

std::string lookPath(const char* home, const char* userProfile) {
    const char* folder = nullptr;
    if (home && home[0]) {
        folder = home;
    } else if (userProfile && userProfile[0]) {
        folder = userProfile;
    }
    if (!folder) return std::string();
    return std::string(folder) + "/" + kLookFileName;
}

std::string lookPathFromEnvironment() { return lookPath(std::getenv("HOME"), std::getenv("USERPROFILE")); }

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

// Only a regular file, and only its start: a link to a device, a pipe or a huge file must neither
// hold up the start nor fill the memory. Devices are not even opened.
bool readLookFile(const std::string& path, std::string& text) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);  // it may have changed since
    char buffer[kLookFileLimit];
    size_t got = 0;
    while (ok && got < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (!ok) return false;
    text.assign(buffer, got);
    return true;
}

// The new content goes to a fresh file beside the old one and is renamed over it: the write never
// goes through a link to somewhere else or into another name of the same file, never waits on a
// pipe, and a crash leaves the old look or the new one, never half of one. Only a regular file
// (or none) is replaced: a link, pipe or folder the user put there stays.
bool writeLookFile(const std::string& path, const std::string& text) {
    struct stat st {};
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    if (existed) {
        if (!S_ISREG(st.st_mode)) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    std::string temp;
    int fd = -1;
    for (int i = 0; i < 100 && fd < 0; ++i) {
        temp = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(i);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);  // less the umask
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = !existed || ::fchmod(fd, st.st_mode & 0777) == 0;  // the old file's permissions
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        if (n > 0) done += static_cast<size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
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
