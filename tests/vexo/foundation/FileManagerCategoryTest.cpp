/*
 * Checks how files are classified by extension, how the app's folders are located and searched,
 * how links are read from seed files, and how bundle files are copied and renamed. The
 * classification test works on path strings alone, while the fixture tests create real files below
 * home(). Several of them depend on earlier steps, since the stored download path and the files
 * left in the documents folder affect what later calls find.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Data.h"
#include "platform/base/TextEncoding.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/StringFile.h"

namespace {

using namespace vexo;
namespace FM = vexo::FileManagerCategory;

// ASSERT_TRUE needs a function returning void and, when it fails, leaves this helper alone: the
// calling test is marked failed but carries on. The path in the message tells which write it was.
void write(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(platform::FileManager::writeToFile(platform::Data::fromString(bytes), path, false)) << path;
}

class FileManagerCategoryTest : public KesuTest {};

TEST(StringMovie, FileKindsByExtension) {
    // An empty kind means that none of the four checks may accept the path. Case is ignored, a
    // space after the dot is tolerated, and a dot in a folder name does not count: "dir.mp4/file"
    // has no extension.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Movie.RMVB", "video"},
        {"clip.wm", "video"},
        {"a.mpe", "video"},
        {"b.wv", "video"},
        {"x.zam", "video"},
        {"song.mid", "audio"},
        {"song.midi", "audio"},
        {"photo.png", ""},
        {"photo.jpeg", ""},
        {"photo.JPG", "image"},
        {"noextension", ""},
        {"name. mp4", "video"},
        {"seed.zefa", "seed"},
        {"seed.ZEFA", "seed"},
        {"seed.zeb", ""},
        {"dir.mp4/file", ""},
        {"x.", ""},
    };
    // Running all four checks on each path also shows that the kinds exclude one another.
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(StringMovie::isVideoFile(path), kind == "video");
        EXPECT_EQ(StringMovie::isAudioFile(path), kind == "audio");
        EXPECT_EQ(StringMovie::isImageFile(path), kind == "image");
        EXPECT_EQ(StringMovie::isSeedFile(path), kind == "seed");
    }
    // The list has a comma on both sides of every extension, so a match covers a whole entry: "ab"
    // is refused although it is the beginning of "abc". With no list nothing matches.
    EXPECT_TRUE(StringFile::isFileWithExtention("a.abc", std::string(",abc,def,")));
    EXPECT_FALSE(StringFile::isFileWithExtention("a.ab", std::string(",abc,def,")));
    EXPECT_FALSE(StringFile::isFileWithExtention("a.abc", std::nullopt));
    EXPECT_TRUE(StringMovie::isSystemSupportedMovieFormmat("a.M4V"));
    EXPECT_FALSE(StringMovie::isSystemSupportedMovieFormmat("a.mkv"));
    // The name is the field after the 40-character one, without its closing bar. Text that is not
    // such a link gives no name, even when it looks like a file name.
    EXPECT_EQ(StringMovie::movieName("vexo://123|" + std::string(40, 'A') + "|name.rmvb|"), "name.rmvb");
    EXPECT_EQ(StringMovie::movieName("name.rmvb"), std::nullopt);
}

TEST_F(FileManagerCategoryTest, FreeSpaceKeepsTheReserve) {
    constexpr std::uint64_t MiB = 1 << 20;
    // 200 MiB are held back: 300 MiB free leaves 100.
    EXPECT_EQ(FM::usableFreeSpace(platform::FileSystemAttributes{1000 * MiB, 300 * MiB}), 100 * MiB);
    // Free space below the reserve is returned whole, so 150 MiB stays 150 instead of wrapping
    // below zero in unsigned arithmetic.
    EXPECT_EQ(FM::usableFreeSpace(platform::FileSystemAttributes{1000 * MiB, 150 * MiB}), 150 * MiB);
    // The sizes are read as single-precision floats: a count beyond their 24 bits comes rounded.
    EXPECT_EQ(FM::usableFreeSpace(platform::FileSystemAttributes{1ull << 40, (1ull << 40) + 1}),
              (1ull << 40) - FM::kFreeSpaceReserve);
    // As a float, UINT64_MAX rounds up to 2^64, which no longer fits the integer type. The
    // expected value requires it to be held at UINT64_MAX before the reserve is taken off.
    EXPECT_EQ(FM::usableFreeSpace(platform::FileSystemAttributes{UINT64_MAX, UINT64_MAX}),
              UINT64_MAX - FM::kFreeSpaceReserve);
    EXPECT_EQ(FM::usableFreeSpace(std::nullopt), 0u);
    // This reads the real disk, so no exact figure can be expected.
    EXPECT_GT(FM::freeDisksapce(), 0u);
}

TEST_F(FileManagerCategoryTest, DownloadFolderIsReanchoredAtTheCurrentHome) {
    // With no path stored yet, downloads go to the caches folder.
    EXPECT_EQ(FM::getDownloadPath(), FM::cachesPath());
    const std::string folder = home() + "/Documents/Movies";
    // The folder does not exist yet; setting the path has to create it.
    FM::setDownloadPath(folder);
    EXPECT_TRUE(StringFile::isDirectory(folder));
    EXPECT_EQ(FM::getDownloadPath(), folder);
    // Writing the key directly imitates a path saved under another application folder. On reading,
    // the part from "/Documents" onwards is kept and the current home is put in front, so
    // "/var/mobile/Applications/OLD/Documents/Movies" becomes home() + "/Documents/Movies".
    platform::UserDefaults::standardUserDefaults()->setString("/var/mobile/Applications/OLD/Documents/Movies",
                                                              FM::kDownloadPathKey);
    EXPECT_EQ(FM::getDownloadPath(), home() + "/Documents/Movies");
    EXPECT_EQ(FM::systemDataPath(), FM::libraryPath() + "/Private Documents/VexoPlayer");
    EXPECT_TRUE(StringFile::isDirectory(FM::systemDataPath()));
}

TEST_F(FileManagerCategoryTest, SearchesFoldersForMedia) {
    const std::string docs = FM::documentsPath();
    FM::createDirectory(docs + "/sub");
    write(docs + "/a.mp4", "v");
    write(docs + "/b.txt", "t");
    write(docs + "/sub/c.mp3", "a");
    // The download folder lies outside the documents folder, so a search of one cannot pick up the
    // other's files by descending.
    const std::string downloads = home() + "/Downloads";
    FM::setDownloadPath(downloads);
    write(downloads + "/d.rmvb", "v");
    write(downloads + "/e.jpg", "i");
    FM::createDirectory(downloads + "/inner");
    write(downloads + "/inner/f.mp4", "v");

    // Without an extension list every entry is returned, folders included, and "sub" itself is
    // listed but not entered.
    EXPECT_EQ(FM::searchFilesAtPath(docs, std::nullopt, false),
              (std::vector<std::string>{docs + "/a.mp4", docs + "/b.txt", docs + "/sub"}));
    // Both lists begin and end with a comma; dropping the second one's first character leaves a
    // single comma at the join.
    const std::string media = std::string(kVXVideoExtensions) + std::string(kVXAudioExtensions).substr(1);
    EXPECT_EQ(FM::searchFilesAtPath(docs, media, true), (std::vector<std::string>{docs + "/a.mp4", docs + "/sub/c.mp3"}));
    // The download folder gives its own top-level video and audio files whatever is asked.
    EXPECT_EQ(FM::searchFilesAtPath(downloads, std::string(",jpg,"), true), std::vector<std::string>{downloads + "/d.rmvb"});
    // Files from the documents folder come first, then those of the download folder. "inner/f.mp4"
    // is left out even though a deep search is asked for.
    EXPECT_EQ(FM::searchFilesAtDocumentWithExtension(media, true),
              (std::vector<std::string>{docs + "/a.mp4", docs + "/sub/c.mp3", downloads + "/d.rmvb"}));
    EXPECT_TRUE(FM::searchFilesAtPath(home() + "/missing", std::nullopt, true).empty());
    EXPECT_EQ(StringFile::fileType(docs + "/sub"), " 1st directory");
    write(docs + "/A.MP4", "v");
    // The type comes back in lower case, whatever the case of the name.
    EXPECT_EQ(StringFile::fileType(docs + "/A.MP4"), "mp4");
    EXPECT_EQ(FM::getFileAttrAtPath(FM::NSFileSize, docs + "/A.MP4").integerValue(), 1);
    // This call takes a name inside the documents folder followed by the attribute, whereas
    // getFileAttrAtPath takes the attribute first and then a full path. A file that does not exist
    // gives a null value.
    EXPECT_TRUE(FM::getFileAttrWithAttr("A.MP4", FM::NSFileModificationDate).isDate());
    EXPECT_TRUE(FM::getFileAttrWithAttr("none", FM::NSFileSize).isNull());
}

TEST_F(FileManagerCategoryTest, ReadsTheSeedLinkInThreeEncodings) {
    const std::string link = "vexo://123|" + std::string(40, 'B') + "|\xE4\xB8\xAD\xE6\x96\x87.rmvb|";
    // The address is broken by a line end and a tab, which the expected link lacks, so the reader
    // has to remove them. The text names no encoding either, so it must be worked out from the
    // bytes.
    const std::string text = "<html><a href=\"vexo://123|" + std::string(40, 'B') +
                             "|\r\n\t\xE4\xB8\xAD\xE6\x96\x87.rmvb|\">\xE4\xB8\xAD</a></html>";
    const std::string docs = FM::documentsPath();
    write(docs + "/utf8.zefa", text);
    write(docs + "/gb.zefa", *platform::TextEncoding::fromUTF8(text, "GB18030"));
    write(docs + "/utf16.zefa", *platform::TextEncoding::fromUTF8(text, "UTF-16"));
    EXPECT_EQ(FM::getURLFromSeed(docs + "/utf8.zefa"), link);
    EXPECT_EQ(FM::getURLFromSeed(docs + "/gb.zefa"), link);
    EXPECT_EQ(FM::getURLFromSeed(docs + "/utf16.zefa"), link);
    // An anchor without a link, a missing file and a missing path all give no value rather than an
    // empty string.
    write(docs + "/none.zefa", "<a name=\"x\">");
    EXPECT_EQ(FM::getURLFromSeed(docs + "/none.zefa"), std::nullopt);
    EXPECT_EQ(FM::getURLFromSeed(docs + "/missing.zefa"), std::nullopt);
    EXPECT_EQ(FM::getURLFromSeed(std::nullopt), std::nullopt);
}

TEST_F(FileManagerCategoryTest, CopiesBundleFilesAndRenamesWithinTheFolder) {
    // A folder with a minimal Info.plist plays the main bundle, and the copy calls below take
    // their source files from it.
    const std::string package = home() + "/package";
    FM::createDirectory(package);
    write(package + "/Info.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
    write(package + "/conf.ini", "new");
    platform::Bundle::setMainBundlePath(package);
    const std::string docs = FM::documentsPath();
    write(docs + "/conf.ini", "old");
    // An existing target counts as success and is left alone, so the content is still "old"; the
    // PrefixPath variant below replaces it.
    EXPECT_TRUE(FM::copyBundleFileToDocument("conf.ini", "conf.ini"));
    EXPECT_EQ(platform::FileManager::contentsAtPath(docs + "/conf.ini")->toString(), "old");
    EXPECT_TRUE(FM::copyBundleFileToDocumentPrefixPath("conf.ini", "conf.ini"));
    EXPECT_EQ(platform::FileManager::contentsAtPath(docs + "/conf.ini")->toString(), "new");
    EXPECT_TRUE(FM::copyBundleFileToDocumentIfNeed("conf.ini"));
    EXPECT_FALSE(FM::copyBundleFileToDocument("missing.ini", "x.ini"));

    // The source is a full path but the new name is a bare file name; the item stays in its
    // folder.
    EXPECT_TRUE(StringFile::modifyNameToString(docs + "/conf.ini", "renamed.ini"));
    EXPECT_TRUE(FM::fileExistsInDocumentsWithName("renamed.ini"));
    // A new name that is no plain file name is refused: the item stays, under its name, in its folder.
    FM::createDirectory(docs + "/sub");
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("../escaped.ini"),
          std::string("sub/moved.ini"), std::string("cut\0.ini", 8)}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(StringFile::modifyNameToString(docs + "/renamed.ini", name));
        EXPECT_TRUE(FM::fileExistsInDocumentsWithName("renamed.ini"));
    }
    EXPECT_FALSE(FM::fileExistsInPath(home() + "/escaped.ini"));
    EXPECT_FALSE(FM::fileExistsInPath(docs + "/sub/moved.ini"));
    // The explicit length of 8 above keeps the null byte inside the name. Code that stopped at
    // that byte would have created "cut".
    EXPECT_FALSE(FM::fileExistsInPath(docs + "/cut"));
    // The folder has to go before the final listing, which expects "renamed.ini" alone.
    platform::FileManager::defaultManager()->removeItemAtPath(docs + "/sub");
    EXPECT_TRUE(FM::createFileAtPath(docs + "/empty"));
    EXPECT_FALSE(FM::createFileAtPath(std::string()));
    EXPECT_TRUE(FM::removeFileAtDocumentWithName(std::string("empty")));
    // The first call already removed the file, so the second has nothing to delete and reports
    // failure.
    EXPECT_FALSE(FM::removeFileAtDocumentWithName(std::string("empty")));
    EXPECT_EQ(FM::filesAtDocument(), std::vector<std::string>{"renamed.ini"});
}

}  // namespace
