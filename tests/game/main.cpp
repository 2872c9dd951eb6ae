// The game tests' start. Before any test runs, HOME points at a scratch folder of this run's own
// (and USERPROFILE at nothing): a game that joins a hosted room keeps its identity in the home
// folder, so however the tests are run, none of them reads or writes the tester's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "scratch_home.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::filesystem::path home;
    try {
        home = testutil::makeScratchFolder("game-tests-home");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "game tests: %s\n", e.what());
        return 1;
    }
    setenv("HOME", home.c_str(), 1);
    unsetenv("USERPROFILE");
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::permissions(home, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(home, ignored);
    return result;
}
