/*
 * Gives each case a temporary directory of its own, points the engine's folders into it and, at
 * the end, resets that global state before the tree is deleted. The settings go in before the data
 * folder is chosen.
 */
#include "tests/p2p/seeds/SeedTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"

void SeedFolderTest::SetUp() {
    // mkdtemp writes the unique name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/p2pseeds-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = std::string(pattern) + "/";
    EngineSettings settings;
    settings.tempFolder = root;
    settings.homeFolder = root;
    SetEngineSettings(settings);
    ASSERT_EQ(EngineFolders::SetDataFolder(root + "engine"), 0);
}

void SeedFolderTest::TearDown() {
    EngineFolders::Reset();
    ResetEngineSettings();
    RemoveDirectoryTree(root.c_str());
}

void SeedFolderTest::WriteText(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string SeedFolderTest::ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SeedFolderTest::Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
