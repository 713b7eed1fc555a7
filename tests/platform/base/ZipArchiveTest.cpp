#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/ZipArchive.h"

using platform::ZipArchive;
namespace fs = std::filesystem;

namespace {

struct Item {
    std::string name;
    std::string content;
    int method = Z_DEFLATED;
    bool unixHost = false;
    unsigned long externalAttributes = 0;
};

// Writes a zip file with minizip's writer.
void writeZip(const std::string& path, const std::vector<Item>& items) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& item : items) {
        zip_fileinfo info{};
        info.external_fa = item.externalAttributes;
        int versionMadeBy = item.unixHost ? (3 << 8) | 20 : 20;
        ASSERT_EQ(zipOpenNewFileInZip4(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       item.method, item.method ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS,
                                       DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, versionMadeBy, 0),
                  ZIP_OK);
        if (!item.content.empty()) {
            ASSERT_EQ(
                zipWriteInFileInZip(zip, item.content.data(), static_cast<unsigned>(item.content.size())),
                ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string noise(std::size_t length) {
    std::string out;
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        out += static_cast<char>(state >> 16);
    }
    return out;
}

std::size_t countFiles(const fs::path& folder) {
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        ++n;
    return n;
}

class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zip-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        _root = pattern;
        zipPath = (_root / "archive.zip").string();
        destination = _root / "out";
        outside = _root / "outside";
        fs::create_directories(outside);
    }
    void TearDown() override { fs::remove_all(_root); }

    std::string zipPath;
    fs::path destination;
    fs::path outside;

private:
    fs::path _root;
};

}  // namespace

TEST_F(ZipArchiveTest, ListsAndExtractsIntoSubFolders) {
    const std::string big = noise(200000);
    writeZip(zipPath, {
                          {"readme.txt", "hello zip"},
                          {"sub/", ""},
                          {"sub/deep/data.bin", big},
                          {"stored.txt", "kept as is", 0},
                          {"./dot.txt", "dot"},
                          {"win\\path.txt", "backslash"},
                          {"empty.txt", ""},
                          {"中文.txt", "名字"},
                      });
    std::string error;
    auto entries = ZipArchive::entries(zipPath, &error);
    ASSERT_TRUE(entries) << error;
    ASSERT_EQ(entries->size(), 8u);
    EXPECT_EQ((*entries)[0].name, "readme.txt");
    EXPECT_EQ((*entries)[0].size, 9u);
    EXPECT_FALSE((*entries)[0].isDirectory);
    EXPECT_TRUE((*entries)[1].isDirectory);
    EXPECT_EQ((*entries)[2].size, big.size());
    EXPECT_EQ((*entries)[2].compressionMethod, Z_DEFLATED);
    EXPECT_EQ((*entries)[3].compressionMethod, 0);
    EXPECT_EQ((*entries)[3].compressedSize, 10u);

    ASSERT_TRUE(ZipArchive::extractAll(zipPath, (destination / "new" / "folder").string(), &error)) << error;
    fs::path out = destination / "new" / "folder";
    EXPECT_EQ(readFile(out / "readme.txt"), "hello zip");
    EXPECT_TRUE(fs::is_directory(out / "sub"));
    EXPECT_EQ(readFile(out / "sub" / "deep" / "data.bin"), big);
    EXPECT_EQ(readFile(out / "stored.txt"), "kept as is");
    EXPECT_EQ(readFile(out / "dot.txt"), "dot");
    EXPECT_EQ(readFile(out / "win" / "path.txt"), "backslash");
    EXPECT_TRUE(fs::is_regular_file(out / "empty.txt"));
    EXPECT_EQ(readFile(out / "中文.txt"), "名字");
    // Only the entries themselves: no temporary files are left behind.
    EXPECT_EQ(countFiles(out), 10u);

    // Extracting again replaces the files.
    writeFile(out / "readme.txt", "changed");
    ASSERT_TRUE(ZipArchive::extractAll(zipPath, out.string(), &error)) << error;
    EXPECT_EQ(readFile(out / "readme.txt"), "hello zip");
}

TEST_F(ZipArchiveTest, RefusesEntriesThatLeaveTheFolder) {
    struct Case {
        Item bad;
        const char* reason;
    };
    const Case cases[] = {
        {{"../evil.txt", "x"}, "leaves"},
        {{"sub/../../evil.txt", "x"}, "leaves"},
        {{"sub/..", "x"}, "leaves"},
        {{"..\\evil.txt", "x"}, "leaves"},
        {{"/tmp/absolute.txt", "x"}, "leaves"},
        {{"\\absolute.txt", "x"}, "leaves"},
        {{"C:\\evil.txt", "x"}, "leaves"},
        {{"link", "../outside", Z_DEFLATED, true, (S_IFLNK | 0777ul) << 16}, "symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad.name);
        fs::remove_all(destination);
        writeZip(zipPath, {{"first.txt", "fine"}, c.bad, {"last.txt", "fine"}});
        std::string error;
        EXPECT_FALSE(ZipArchive::extractAll(zipPath, destination.string(), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.bad.name), std::string::npos) << error;
        // Nothing at all was written, inside or outside.
        EXPECT_FALSE(fs::exists(destination / "first.txt"));
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_FALSE(fs::exists(destination.parent_path() / "evil.txt"));
        // Listing still shows the archive as it is.
        EXPECT_TRUE(ZipArchive::entries(zipPath));
    }
    // A regular file with Unix attributes is fine.
    writeZip(zipPath, {{"plain", "x", Z_DEFLATED, true, (S_IFREG | 0644ul) << 16}});
    EXPECT_TRUE(ZipArchive::extractAll(zipPath, destination.string()));
}

TEST_F(ZipArchiveTest, EntryNameSafety) {
    for (const char* safe : {"a", "a/b/c.txt", "./a", "a/./b", "a..b", "..a", "a/b..", "folder/"}) {
        EXPECT_TRUE(ZipArchive::isSafeEntryName(safe)) << safe;
    }
    for (const char* unsafe : {"", "/", ".", "./", "..", "../a", "a/../b", "a/..", "/etc/passwd", "\\x",
                               "a\\..\\..\\b", "C:/x", "c:x"}) {
        EXPECT_FALSE(ZipArchive::isSafeEntryName(unsafe)) << unsafe;
    }
    EXPECT_FALSE(ZipArchive::isSafeEntryName(std::string_view("a\0/../../b", 10)));
}

TEST_F(ZipArchiveTest, DoesNotFollowLinksAlreadyInTheFolder) {
    fs::create_directories(destination);
    fs::create_directory_symlink(outside, destination / "linked");
    writeFile(outside / "victim.txt", "original");
    fs::create_symlink(outside / "victim.txt", destination / "file.txt");

    writeZip(zipPath, {{"linked/planted.txt", "x"}});
    std::string error;
    EXPECT_FALSE(ZipArchive::extractAll(zipPath, destination.string(), &error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(outside / "planted.txt"));

    // A link at a file's place is replaced by the file; its old target is untouched.
    writeZip(zipPath, {{"file.txt", "new"}});
    ASSERT_TRUE(ZipArchive::extractAll(zipPath, destination.string(), &error)) << error;
    EXPECT_FALSE(fs::is_symlink(destination / "file.txt"));
    EXPECT_EQ(readFile(destination / "file.txt"), "new");
    EXPECT_EQ(readFile(outside / "victim.txt"), "original");
}

TEST_F(ZipArchiveTest, DamagedArchivesGiveAnError) {
    std::string error;
    EXPECT_FALSE(ZipArchive::entries(zipPath + ".missing", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;

    writeFile(zipPath, "this is not a zip archive at all");
    EXPECT_FALSE(ZipArchive::entries(zipPath, &error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_FALSE(ZipArchive::extractAll(zipPath, destination.string(), &error));

    writeFile(zipPath, "");
    EXPECT_FALSE(ZipArchive::extractAll(zipPath, destination.string(), &error));

    // Cut in half: the central directory at the end is gone.
    writeZip(zipPath, {{"a.txt", noise(5000)}});
    std::string whole = readFile(zipPath);
    writeFile(zipPath, whole.substr(0, whole.size() / 2));
    EXPECT_FALSE(ZipArchive::extractAll(zipPath, destination.string(), &error));

    // Bad bytes in the data of a deflated entry (its data starts after the 30-byte header and the name),
    // then in a stored one, where only the checksum can tell.
    struct Case {
        int method;
        std::size_t offset;
    };
    for (Case c : {Case{Z_DEFLATED, 30 + 8 + 100}, Case{0, 30 + 8 + 100}}) {
        SCOPED_TRACE(c.method);
        fs::remove_all(destination);
        writeZip(zipPath, {{"good.txt", "good", Z_DEFLATED}, {"data.bin", noise(4000), c.method}});
        std::string bytes = readFile(zipPath);
        // Skip the first entry: its header, name and data.
        std::size_t second = bytes.find("PK\x03\x04", 4);
        ASSERT_NE(second, std::string::npos);
        bytes[second + c.offset] ^= 0x55;
        bytes[second + c.offset + 1] ^= 0x55;
        writeFile(zipPath, bytes);
        EXPECT_TRUE(ZipArchive::entries(zipPath));
        EXPECT_FALSE(ZipArchive::extractAll(zipPath, destination.string(), &error));
        EXPECT_NE(error.find("data.bin"), std::string::npos) << error;
        EXPECT_NE(error.find("damaged"), std::string::npos) << error;
        // The damaged entry is not left half-written, and nothing else is left over.
        EXPECT_FALSE(fs::exists(destination / "data.bin"));
        EXPECT_EQ(readFile(destination / "good.txt"), "good");
        EXPECT_EQ(countFiles(destination), 1u);
    }
}
