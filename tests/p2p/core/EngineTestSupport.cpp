/*
 * Gives each test its own folder tree under /tmp and points the engine's settings and data folder
 * at it, then undoes both afterwards. The file helpers let tests prepare and inspect files there,
 * and they report a missing path through their return value instead of failing the test.
 */
#include "tests/p2p/core/EngineTestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/EngineStatus.h"

void EngineFolderTest::SetUp() {
    char pattern[] = "/tmp/p2pcore-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Later paths are built by plain concatenation, so root must keep its trailing slash.
    root = std::string(pattern) + "/";
    EngineSettings settings;
    settings.tempFolder = root + "tmp/";
    settings.homeFolder = root + "home/";
    SetEngineSettings(settings);
    // Only tmp is created here; the home and engine folders are just named.
    mkdir((root + "tmp").c_str(), 0777);
    EngineFolders::SetDataFolder(root + "engine");
    SetEngineStatusCallback(nullptr);
}

void EngineFolderTest::TearDown() {
    SetEngineStatusCallback(nullptr);
    EngineFolders::Reset();
    ResetEngineSettings();
    // Runs last, once the engine no longer points into this tree.
    RemoveDirectoryTree(root.c_str());
}

// Replaces existing content. The stream closes on return, so a following read sees all bytes.
void EngineFolderTest::WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void EngineFolderTest::WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A missing file gives an empty vector, just as an empty file does; SizeOf tells them apart with
// -1 and 0.
std::vector<uint8_t> EngineFolderTest::ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string EngineFolderTest::ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool EngineFolderTest::Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

long long EngineFolderTest::SizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Returns bare names, subfolders included, in the order readdir gives them, so sort before
// comparing with a fixed list. A folder that cannot be opened gives an empty list.
std::vector<std::string> EngineFolderTest::ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}
