// A home folder of a test's own under the temporary folder, removed with everything in it. HOME
// points at it after use(), and is put back as it was when the folder goes. The folder is made
// by mkdtemp, private and at a name nobody else chose first.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "game/identity_file.h"

namespace testutil {

// A fresh private folder under the temporary folder, its name starting "tulmo-<what>-".
inline std::filesystem::path makeScratchFolder(const std::string& what) {
    std::string name = (std::filesystem::temp_directory_path() / ("tulmo-" + what + "-XXXXXX")).string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make a scratch folder at " + name);
    return name;
}

class ScratchHome {
public:
    explicit ScratchHome(const std::string& name) : dir(makeScratchFolder("home-" + name)) {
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
    // Removes everything in the folder; the folder itself stays, so its name is never free for
    // another account to take.
    void empty() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry.path());
    }

    const std::filesystem::path dir;

private:
    std::optional<std::string> saved;
};

}  // namespace testutil
