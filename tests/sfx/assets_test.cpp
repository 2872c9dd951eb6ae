// The asset folder search, its cache and the paths formed inside it.
#include "sfx/assets.h"

#include "raylib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A scratch tree: <root>/app/bin/ stands for the executable's folder, <root>/work for the
// working folder (entered for the test's duration).
struct Tree {
    fs::path root;
    fs::path oldCwd;
    explicit Tree(const std::string& name) {
        root = fs::temp_directory_path() / ("tulmo_assets_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "app" / "bin");
        fs::create_directories(root / "work");
        oldCwd = fs::current_path();
        fs::current_path(root / "work");
    }
    ~Tree() {
        fs::current_path(oldCwd);
        fs::remove_all(root);
    }
    std::string exeDir() const { return (root / "app" / "bin").string() + "/"; }
    std::string build() const { return (root / "dev" / "assets").string(); }
};

TEST(AssetSearch, CandidatesAreTriedInOrder) {
    Tree t("order");
    const fs::path app = t.root / "app";
    // Made from last to first: each new folder must win over all made before.
    struct Case {
        fs::path make;
        std::string expect;
    } cases[] = {
        {t.root / "dev" / "assets", t.build()},
        {t.root / "work" / "assets", "assets"},
        {app / "Resources" / "assets", t.exeDir() + "../Resources/assets"},
        {app / "assets", t.exeDir() + "../assets"},
        {app / "bin" / "assets", t.exeDir() + "assets"},
    };
    for (const Case& c : cases) {
        fs::create_directories(c.make);
        char found[1024] = {};
        ASSERT_TRUE(assets::detail::search(t.exeDir().c_str(), t.build().c_str(), found)) << c.expect;
        EXPECT_EQ(std::string(found), c.expect);
    }
}

TEST(AssetSearch, AFileNamedAssetsIsNotAFolder) {
    Tree t("file");
    { FILE* f = fopen((t.root / "app" / "bin" / "assets").c_str(), "w"); fclose(f); }
    fs::create_directories(t.root / "work" / "assets");
    char found[1024] = {};
    ASSERT_TRUE(assets::detail::search(t.exeDir().c_str(), nullptr, found));
    EXPECT_STREQ(found, "assets");
}

TEST(AssetSearch, NoFolderLeavesTheCacheEmptyAndALaterFolderIsFound) {
    Tree t("none");
    char found[1024] = {};
    EXPECT_FALSE(assets::detail::search(t.exeDir().c_str(), t.build().c_str(), found));
    EXPECT_EQ(found[0], '\0');
    EXPECT_FALSE(assets::detail::search(t.exeDir().c_str(), nullptr, found));
    fs::create_directories(t.root / "dev" / "assets");
    ASSERT_TRUE(assets::detail::search(t.exeDir().c_str(), t.build().c_str(), found));
    EXPECT_EQ(std::string(found), t.build());
}

TEST(AssetSearch, AnExecutableFolderTooLongForACandidateIsPassedOver) {
    // The executable's folder is 1,020 characters long, so "<folder>assets" does not fit a
    // path buffer. A cut candidate could name another folder (here "<folder>..." exists): none
    // of the folder's candidates may be taken, and the working folder's one is found instead.
    Tree t("long");
    fs::path deep = t.root / "app";
    while (deep.string().size() + 1 < 1019) {
        const size_t left = 1019 - deep.string().size() - 1;
        deep /= std::string(left < 200 ? left : 200, 'd');
    }
    ASSERT_EQ(deep.string().size(), 1019u);
    const std::string exeDir = deep.string() + "/";
    fs::create_directories(deep / "...");
    char found[1024] = {};
    EXPECT_FALSE(assets::detail::search(exeDir.c_str(), nullptr, found)) << found;
    fs::create_directories(t.root / "work" / "assets");
    ASSERT_TRUE(assets::detail::search(exeDir.c_str(), nullptr, found));
    EXPECT_STREQ(found, "assets");
}

TEST(AssetFolder, FoundOnceFromAnyWorkingFolderAndKept) {
    // The test program lies in the build tree, away from any assets folder: the build-time
    // folder (the project's own) is the one found.
    Tree t("cached");
    char* first = assets::dir();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(DirectoryExists(first));
    EXPECT_TRUE(fs::equivalent(first, TULMO_ASSET_DIR));
    EXPECT_EQ(assets::dir(), first);
    // Kept even once the working folder offers a nearer candidate.
    fs::create_directories(t.root / "work" / "assets");
    EXPECT_EQ(assets::dir(), first);
    EXPECT_NE(std::string(first), "assets");
}

TEST(AssetFolder, PathJoinsWithOneSeparatorAndOutlivesFormattedTexts) {
    const std::string folder = assets::dir();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    const char* p = assets::path("models/revolver.kgun");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), folder + "/models/revolver.kgun");
    for (int i = 0; i < 16; ++i) TextFormat("filler %d", i);
    EXPECT_EQ(std::string(p), folder + "/models/revolver.kgun");
    const char* q = assets::path("music/arcade_break.mp3");
    EXPECT_EQ(std::string(p), folder + "/models/revolver.kgun");
    EXPECT_EQ(std::string(q), folder + "/music/arcade_break.mp3");
    EXPECT_EQ(assets::path(nullptr), nullptr);
    EXPECT_EQ(assets::path(std::string(4000, 'x').c_str()), nullptr);
}

}  // namespace
