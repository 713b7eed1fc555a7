#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/foundation/FileManager.h"
#include "tests/support/KesuTest.h"

using platform::Data;
using platform::FileAttributes;
using platform::FileError;
using platform::FileManager;

namespace {

class FileManagerTest : public KesuTest {
protected:
    std::shared_ptr<FileManager> fm() { return FileManager::defaultManager(); }
    void write(const std::string& path, const std::string& text) {
        ASSERT_TRUE(FileManager::writeToFile(Data::fromString(text), path, true));
    }
    std::string read(const std::string& path) {
        auto data = FileManager::contentsAtPath(path);
        return data ? data->toString() : "<missing>";
    }
};

TEST_F(FileManagerTest, SandboxFoldersAreMadeOnDemand) {
    const std::pair<std::string, std::string> folders[] = {
        {FileManager::documentsDirectory(), "Documents"},
        {FileManager::libraryDirectory(), "Library"},
        {FileManager::cachesDirectory(), "Library/Caches"},
        {FileManager::preferencesDirectory(), "Library/Preferences"},
        {FileManager::applicationSupportDirectory(), "Library/Application Support"},
        {FileManager::temporaryDirectory(), "tmp"},
    };
    for (const auto& [path, relative] : folders) {
        EXPECT_EQ(path, home() + "/" + relative);
        bool isDirectory = false;
        EXPECT_TRUE(fm()->fileExistsAtPath(path, &isDirectory));
        EXPECT_TRUE(isDirectory);
    }
}

TEST_F(FileManagerTest, CreateDirectoriesWithAndWithoutIntermediates) {
    FileError error;
    std::string deep = home() + "/a/b/c";
    EXPECT_FALSE(fm()->createDirectoryAtPath(deep, false, &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_TRUE(fm()->createDirectoryAtPath(deep, true, &error)) << error.message;
    EXPECT_TRUE(fm()->createDirectoryAtPath(deep, true));  // already there: fine with intermediates
    EXPECT_FALSE(fm()->createDirectoryAtPath(deep, false, &error));
    EXPECT_EQ(error.code, EEXIST);
    write(home() + "/file", "x");
    EXPECT_FALSE(fm()->createDirectoryAtPath(home() + "/file/sub", true, &error));
    EXPECT_NE(error.code, 0);
    bool isDirectory = true;
    EXPECT_TRUE(fm()->fileExistsAtPath(home() + "/file", &isDirectory));
    EXPECT_FALSE(isDirectory);
    EXPECT_FALSE(fm()->fileExistsAtPath(home() + "/nothing", &isDirectory));
}

TEST_F(FileManagerTest, CopyMoveAndRemoveTrees) {
    std::string src = home() + "/src";
    ASSERT_TRUE(fm()->createDirectoryAtPath(src + "/sub/deeper", true));
    write(src + "/top.txt", "top");
    write(src + "/sub/mid.txt", "mid");
    write(src + "/sub/deeper/low.txt", "low");

    FileError error;
    ASSERT_TRUE(fm()->copyItemAtPath(src, home() + "/copy", &error)) << error.message;
    EXPECT_EQ(read(home() + "/copy/sub/deeper/low.txt"), "low");
    EXPECT_EQ(read(src + "/top.txt"), "top");
    EXPECT_FALSE(fm()->copyItemAtPath(src, home() + "/copy", &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_FALSE(fm()->copyItemAtPath(home() + "/none", home() + "/x", &error));
    EXPECT_EQ(error.code, ENOENT);

    auto subpaths = fm()->subpathsAtPath(home() + "/copy");
    ASSERT_TRUE(subpaths);
    EXPECT_EQ(*subpaths, (std::vector<std::string>{"sub", "sub/deeper", "sub/deeper/low.txt", "sub/mid.txt",
                                                   "top.txt"}));
    auto contents = fm()->contentsOfDirectoryAtPath(home() + "/copy");
    ASSERT_TRUE(contents);
    EXPECT_EQ(*contents, (std::vector<std::string>{"sub", "top.txt"}));
    EXPECT_FALSE(fm()->contentsOfDirectoryAtPath(home() + "/copy/top.txt", &error));
    EXPECT_EQ(error.code, ENOTDIR);

    ASSERT_TRUE(fm()->moveItemAtPath(src, home() + "/moved", &error)) << error.message;
    EXPECT_FALSE(fm()->fileExistsAtPath(src));
    EXPECT_EQ(read(home() + "/moved/sub/mid.txt"), "mid");
    EXPECT_FALSE(fm()->moveItemAtPath(home() + "/moved", home() + "/copy", &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(read(home() + "/copy/top.txt"), "top");  // the refused move touched nothing

    ASSERT_TRUE(fm()->removeItemAtPath(home() + "/moved", &error));
    EXPECT_FALSE(fm()->fileExistsAtPath(home() + "/moved"));
    EXPECT_FALSE(fm()->removeItemAtPath(home() + "/moved", &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_NE(error.message.find("moved"), std::string::npos);
}

TEST_F(FileManagerTest, AttributesAndFreeSpace) {
    std::string path = home() + "/sized";
    write(path, "12345");
    auto attributes = fm()->attributesOfItemAtPath(path);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->type, FileAttributes::Type::Regular);
    EXPECT_EQ(attributes->size, 5u);
    EXPECT_EQ(attributes->permissions, 0644u);
    EXPECT_NEAR(attributes->modificationDate.timeIntervalSince1970(),
                platform::Date::now().timeIntervalSince1970(), 600);
    EXPECT_EQ(fm()->attributesOfItemAtPath(home())->type, FileAttributes::Type::Directory);
    ASSERT_EQ(::symlink(path.c_str(), (home() + "/link").c_str()), 0);
    EXPECT_EQ(fm()->attributesOfItemAtPath(home() + "/link")->type, FileAttributes::Type::SymbolicLink);
    FileError error;
    EXPECT_FALSE(fm()->attributesOfItemAtPath(home() + "/none", &error));
    EXPECT_EQ(error.code, ENOENT);

    auto space = fm()->attributesOfFileSystemForPath(home());
    ASSERT_TRUE(space);
    EXPECT_GT(space->size, 0u);
    EXPECT_LE(space->freeSize, space->size);
}

TEST_F(FileManagerTest, WritesReplaceWholeFiles) {
    std::string path = home() + "/data.bin";
    ASSERT_TRUE(FileManager::writeToFile(Data::fromString("first version, longer"), path, true));
    ASSERT_TRUE(FileManager::writeToFile(Data::fromString("second"), path, true));
    EXPECT_EQ(read(path), "second");
    ASSERT_TRUE(FileManager::writeToFile(Data::fromString("third"), path, false));
    EXPECT_EQ(read(path), "third");
    FileError error;
    EXPECT_FALSE(FileManager::writeToFile(Data::fromString("x"), home() + "/no/such/folder/f", true, &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_FALSE(FileManager::contentsAtPath(home(), &error));
    EXPECT_EQ(error.code, EISDIR);
    EXPECT_EQ(*fm()->contentsOfDirectoryAtPath(home()), std::vector<std::string>{"data.bin"});
}

TEST_F(FileManagerTest, BackupExclusionIsAnExtendedAttribute) {
    std::string path = FileManager::documentsDirectory();
    FileError error;
    if (!fm()->addSkipBackupAttributeToItemAtPath(path, &error)) {
        // Some file systems keep no user attributes: the failure is reported, not hidden.
        EXPECT_TRUE(error.code == ENOTSUP || error.code == EPERM) << error.message;
        EXPECT_FALSE(fm()->isExcludedFromBackup(path));
        return;
    }
    EXPECT_TRUE(fm()->isExcludedFromBackup(path));
    auto raw = fm()->extendedAttribute(path, "user.com.apple.MobileBackup");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->hexString(), "01");
    EXPECT_TRUE(fm()->removeExtendedAttribute(path, FileManager::kExcludedFromBackupAttribute));
    EXPECT_FALSE(fm()->isExcludedFromBackup(path));
    EXPECT_FALSE(fm()->addSkipBackupAttributeToItemAtPath(home() + "/missing", &error));
    EXPECT_EQ(error.code, ENOENT);
}

}  // namespace
