// A home folder of a test's own under the temporary folder, removed with everything in it. HOME
// points at it after use(), and is put back as it was when the folder goes.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "game/identity_file.h"

namespace testutil {

class ScratchHome {
public:
    explicit ScratchHome(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / ("tulmo-home-" + name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (const char* home = std::getenv("HOME")) saved = home;
    }
    ~ScratchHome() {
        if (saved) {
            setenv("HOME", saved->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);  // a test may have taken them
        std::filesystem::remove_all(dir);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    void use() const { setenv("HOME", dir.c_str(), 1); }
    std::string identityFile() const { return (dir / game::kIdentityFileName).string(); }

    const std::filesystem::path dir;

private:
    std::optional<std::string> saved;
};

}  // namespace testutil
