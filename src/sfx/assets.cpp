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
    auto take = [found](const char* c) {
        if (c == nullptr || c[0] == '\0' || !DirectoryExists(c)) return false;
        TextCopy(found, c);
        return true;
    };
    // Beside the executable first. Each candidate is formed here, not through TextFormat: a
    // candidate too long to keep is passed over, where a cut one could name another folder.
    static const char* const kBesideExe[] = {"assets", "../assets", "../Resources/assets"};
    char candidate[kFoundSize];
    for (const char* rel : kBesideExe) {
        if (exeDir == nullptr) break;
        const int n = std::snprintf(candidate, sizeof candidate, "%s%s", exeDir, rel);
        if (n < 0 || n >= kFoundSize) continue;
        if (take(candidate)) return true;
    }
    if (take("assets")) return true;
    return buildDir != nullptr && std::strlen(buildDir) < static_cast<size_t>(kFoundSize) && take(buildDir);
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
