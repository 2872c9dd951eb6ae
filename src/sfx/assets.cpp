#include "sfx/assets.h"

#include "raylib.h"

#include <cstdio>
#include <cstring>

namespace assets {

namespace {

constexpr int kFoundSize = 1024;
constexpr int kPathSize = 2048;
constexpr int kPathRing = 4;

#ifdef TULMO_ASSET_DIR
constexpr const char* kBuildDir = TULMO_ASSET_DIR;
#else
constexpr const char* kBuildDir = nullptr;
#endif

}  // namespace

namespace detail {

bool search(const char* exeDir, const char* buildDir, char* found) {
    // The three formatted candidates live in TextFormat's ring together (it holds four).
    const char* candidates[5] = {
        TextFormat("%sassets", exeDir),
        TextFormat("%s../assets", exeDir),
        TextFormat("%s../Resources/assets", exeDir),
        "assets",
        buildDir,
    };
    for (const char* c : candidates) {
        if (c == nullptr || c[0] == '\0') continue;
        if (std::strlen(c) >= static_cast<size_t>(kFoundSize)) continue;
        if (DirectoryExists(c)) {
            TextCopy(found, c);
            return true;
        }
    }
    return false;
}

}  // namespace detail

char* dir() {
    static char found[kFoundSize] = {};
    if (found[0] != '\0') return found;
    return detail::search(GetApplicationDirectory(), kBuildDir, found) ? found : nullptr;
}

const char* path(const char* rel) {
    // Callers often log the path after formatting other texts, so it gets storage of its own.
    static char ring[kPathRing][kPathSize];
    static int next = 0;
    const char* folder = dir();
    if (folder == nullptr || rel == nullptr) return nullptr;
    char* out = ring[next];
    const int n = std::snprintf(out, kPathSize, "%s/%s", folder, rel);
    if (n < 0 || n >= kPathSize) return nullptr;  // a cut path would name another file
    next = (next + 1) % kPathRing;
    return out;
}

}  // namespace assets
