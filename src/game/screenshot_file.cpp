#include "game/screenshot_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace game {

namespace {

std::string systemWords(int code) { return std::strerror(code); }

}  // namespace

std::string unwritablePathReason(const std::string& path) {
    if (path.empty()) return "no file name";
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return path + " is a folder";
        // The effective ids decide, as they do for the write itself.
        if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return systemWords(errno);
        return std::string();
    }
    if (errno != ENOENT && errno != ENOTDIR) return systemWords(errno);
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "no such folder " + folder;
        return systemWords(errno);
    }
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return systemWords(errno);
    return std::string();
}

std::string writeWholeFile(const std::string& path, const unsigned char* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return systemWords(errno);
    int failure = 0;
    if (std::fwrite(data, 1, size, f) != size) failure = errno != 0 ? errno : EIO;
    // A full disk often shows only when the buffer is flushed or the file closed.
    if (std::fflush(f) != 0 && failure == 0) failure = errno;
    if (std::fclose(f) != 0 && failure == 0) failure = errno;
    if (failure == 0) return std::string();
    // A cut-off picture must not pass for a whole one; a device or pipe is left alone.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
    return systemWords(failure);
}

std::string unwritableScreenshotLine(const std::string& path, const std::string& reason) {
    return "screenshot: cannot write " + path + ": " + reason + "\n";
}

}  // namespace game
