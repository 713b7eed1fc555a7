// The safety files: the white list copied once, the suffix list, the result cache and its ageing, and
// the white-list builder over the package's site lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/safety/LMURLSafeFileManager.h"
#include "URLSafeCheckFixture.h"

using browser::LMURLSafeFileManager;
using browser::Tools;

namespace {

TEST_F(URLSafeCheckTest, WhiteListIsCopiedOnceAndItsLeadingSpaceMatchesNothing) {
    auto files = LMURLSafeFileManager::sharedInstance();
    const auto& list = files->whiteListArray();
    ASSERT_EQ(list.size(), 3u);
    // The file begins with a space and is split at spaces, so its first piece is empty and the
    // real digests start at index 1. Code that counts or indexes the list has to allow for it.
    EXPECT_EQ(list[0], "");
    EXPECT_EQ(list[1], Tools::MD5Encode("www.white.test"));
    EXPECT_EQ(files->suffixArray(), (std::vector<std::string>{"co.uk", "com.cn"}));

    // A working copy that exists is never replaced by the package's.
    writePackageWhiteList({"other.test"});
    // A fresh instance has to read the files again; the old one would give the same list whatever
    // was on disk.
    platform::Singletons::resetAll();
    platform::Bundle::setMainBundlePath(package_);
    EXPECT_EQ(LMURLSafeFileManager::sharedInstance()->whiteListArray()[1], Tools::MD5Encode("www.white.test"));

    // The empty first piece must not white-list an empty address, so the result is 2 and not a
    // match.
    auto empty = browser::LMCheckURLSafeState::create(recorder_, "");
    EXPECT_EQ(empty->getSourceOfCheckResult(""), 2);
}

// A folder's white list replaces the working copy; a folder without one leaves the working copy as it was.
TEST_F(URLSafeCheckTest, AFoldersWhiteListReplacesTheWorkingCopyAndAMissingOneKeepsIt) {
    // Puts a working copy in place first, so that the folder's list has something to replace.
    LMURLSafeFileManager::copyBundleWhiteListToDocIfNeed();
    const std::string folder = home() + "/update";
    std::filesystem::create_directories(folder);
    // The file has to be called "good" to be found in the folder. Its text " d1 d2" splits into an
    // empty piece, d1 and d2.
    ASSERT_TRUE(platform::FileManager::writeToFile(platform::Data::fromString(" d1 d2"), folder + "/good", true));
    EXPECT_TRUE(LMURLSafeFileManager::copyWhiteListFileToDocPathFormPath(folder));
    EXPECT_EQ(LMURLSafeFileManager::getDocWhiteList(), (std::vector<std::string>{"", "d1", "d2"}));
    EXPECT_FALSE(LMURLSafeFileManager::copyWhiteListFileToDocPathFormPath(home() + "/nowhere"));
    // The failed copy must leave the earlier list whole, so the old file may not be removed before
    // a new one has been found.
    EXPECT_EQ(LMURLSafeFileManager::getDocWhiteList(), (std::vector<std::string>{"", "d1", "d2"}));
}

// Ageing happens while reading, on the returned dictionary; the file itself is not rewritten.
TEST_F(URLSafeCheckTest, CacheDropsEntriesOverTenWholeMinutesWhenRead) {
    const double now = platform::WallClock::now().timeIntervalSince1970();
    auto entry = [&](double age) {
        return platform::Value::array({platform::Value(60), platform::Value(platform::Date(now - age))});
    };
    ASSERT_TRUE(LMURLSafeFileManager::saveCacheToFile(platform::Value::dictionary({
        {"fresh", entry(10 * 60 + 59)},
        {"old", entry(11 * 60)},
        {"short", platform::Value::array({platform::Value(5)})},
    })));
    auto before = platform::FileManager::contentsAtPath(LMURLSafeFileManager::cacheFilePath());
    for (int pass = 0; pass < 2; ++pass) {
        auto cache = LMURLSafeFileManager::getDocCacheDict();
        ASSERT_TRUE(cache);
        EXPECT_TRUE(cache->contains("fresh"));
        EXPECT_FALSE(cache->contains("old"));
        EXPECT_TRUE(cache->contains("short"));
    }
    // Two reads later the file still has the same bytes, the outdated entry included, so whoever
    // reads the file directly has to deal with old entries.
    EXPECT_EQ(platform::FileManager::contentsAtPath(LMURLSafeFileManager::cacheFilePath())->toString(),
              before->toString());
}

TEST_F(URLSafeCheckTest, BuilderDigestsTheSiteListsInOrder) {
    ASSERT_TRUE(platform::PropertyList::writeFile(
        platform::Value::dictionary({{"category", platform::Value::array({platform::Value::dictionary(
                                                      {{"entry", platform::Value::array({platform::Value::dictionary(
                                                                     {{"url", "http://nav.test/"}})})}})})}}),
        package_ + "/NavHolder.plist"));
    // One address is taken from each dict, its first string, so "ignored" leaves no digest, and
    // elements that are not a dict are passed over.
    ASSERT_TRUE(platform::FileManager::writeToFile(
        platform::Data::fromString("<?xml version=\"1.0\"?><sites><dict><string>https://x.test/a/</string>"
                                   "<string>ignored</string></dict><other/><dict><string>y.test</string></dict></sites>"),
        package_ + "/websites.xml", true));
    ASSERT_TRUE(LMURLSafeFileManager::createWhiteListFileToDocPath());
    EXPECT_EQ(LMURLSafeFileManager::getDocWhiteList(),
              (std::vector<std::string>{"", Tools::MD5Encode("nav.test"), Tools::MD5Encode("x.test/a"),
                                        Tools::MD5Encode("y.test")}));
}

}  // namespace

namespace {

// Ties the shipped list to the shipped sites: whoever changes a site list has to build the "good"
// file again, or this test fails.
TEST_F(URLSafeCheckTest, ShippedWhiteListIsWhatTheBuilderMakesOfTheShippedSites) {
    platform::Bundle::setMainBundlePath(KESU_SOURCE_DIR "/resources");
    ASSERT_TRUE(LMURLSafeFileManager::createWhiteListFileToDocPath());
    auto built = LMURLSafeFileManager::getDocWhiteList();
    auto shipped = platform::FileManager::contentsAtPath(KESU_SOURCE_DIR "/resources/good");
    ASSERT_TRUE(built && shipped);
    // A build that found no sites would still hold the empty first piece and have size 1, so the
    // test asks for more than that.
    EXPECT_GT(built->size(), 1u);
    // The files are compared byte for byte, so order and spacing count as well as the digests.
    EXPECT_EQ(platform::FileManager::contentsAtPath(LMURLSafeFileManager::getWhitListFileDocPath())->toString(),
              shipped->toString());
}

}  // namespace
