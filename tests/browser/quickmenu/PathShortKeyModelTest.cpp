// The catalogue and selection files: seeding, switching actions on and off through the choice popover's
// tiles, the ten-action limit, and failed writes that must stop what follows.
#include <gtest/gtest.h>

#include <set>

#include "browser/quickmenu/PathShortKeySettingsViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"
#include "tests/browser/quickmenu/QuickMenuFixture.h"

using namespace browser;

namespace {

class PathShortKeyModelTest : public QuickMenuFixture {
protected:
    // Counts the menu rebuilds the popover asks for.
    struct Listener : PathShortKeySettingsDelegate {
        int changes = 0;
        void changeSelectedShortKeys(PathShortKeySettingsViewController&) override { ++changes; }
    };

    void openPopover() {
        controller = PathShortKeySettingsViewController::create();
        controller->view()->setFrame(platform::Rect(0, 0, 270, 435));
        controller->setDelegate(listener);
    }
    // The tile of the catalogue entry at `index`, as the table shows it.
    std::shared_ptr<PathShortKeySettingsView> tile(long index) {
        auto cell = controller->tableViewCellForRowAtIndexPath(*controller->tableView(),
                                                               platform::IndexPath{0, index / 3});
        return std::dynamic_pointer_cast<PathShortKeySettingsView>(
            cell->contentView()->viewWithTag(100 + index % 3));
    }
    void touch(long index) { tile(index)->touchesEnded({}, nullptr); }
    static long indexOf(const std::string& key) {
        const platform::Value* catalogue = PathShortKeyModel::getPathShortKeys(false);
        for (std::size_t i = 0; i < catalogue->size(); ++i)
            if (catalogue->at(i)[kPathOnlyKey].stringValue() == key) return static_cast<long>(i);
        return -1;
    }

    std::shared_ptr<PathShortKeySettingsViewController> controller;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(PathShortKeyModelTest, ThePackageSeedsACatalogueOfThirteenUniqueActionsAndAConsistentSelection) {
    ASSERT_TRUE(PathShortKeyModel::copyPathMenuSettingsPlistToCachesDirectory());
    const platform::Value* catalogue = PathShortKeyModel::getPathShortKeys(false);
    const platform::Value* selection = PathShortKeyModel::selectedPathShortKeys(false);
    ASSERT_TRUE(catalogue && selection);
    ASSERT_EQ(catalogue->size(), 13u);
    EXPECT_LE(selection->size(), PathShortKeyModel::kMaxSelected);
    std::set<std::string> keys;
    auto selected = keysOf(selection);
    for (std::size_t i = 0; i < catalogue->size(); ++i) {
        const platform::Value& entry = catalogue->at(i);
        const std::string key = entry[kPathOnlyKey].stringValue();
        EXPECT_TRUE(keys.insert(key).second) << key;
        EXPECT_EQ(entry[kPathMenuId].integerValue(), static_cast<long long>(i)) << key;
        EXPECT_TRUE(PathMenuItem::actionForSelector(entry[kPathSelector].stringValue())) << key;
        bool on = std::find(selected.begin(), selected.end(), key) != selected.end();
        EXPECT_EQ(entry[kPathMenuEnable].boolValue(), on) << key;
        for (const char* image :
             {kPathMenuNormal, kPathMenuPressed, kPathMenuDisabled, kPathChangeNormal, kPathChangePressed})
            EXPECT_TRUE(platform::Image::imageNamed(entry[image].stringValue())) << key << " " << image;
    }
}

TEST_F(PathShortKeyModelTest, SeedingNeverReplacesAFileAlreadyInPlace) {
    auto fm = platform::FileManager::defaultManager();
    const std::string selectionPath = PathShortKeyModel::getSelctedShortKeyPlistPath();
    platform::Value mine =
        platform::Value::array({platform::Value::dictionary({{kPathOnlyKey, "pathBack"}})});
    ASSERT_TRUE(platform::PropertyList::writeFile(mine, selectionPath));
    ASSERT_TRUE(PathShortKeyModel::copyPathMenuSettingsPlistToCachesDirectory());
    EXPECT_TRUE(fm->fileExistsAtPath(PathShortKeyModel::getShortKeyPlistPath()));
    EXPECT_EQ(selectionFileKeys(), std::vector<std::string>{"pathBack"});
    // A second seeding leaves both as they are.
    writeSelection({"pathHome"});
    ASSERT_TRUE(PathShortKeyModel::copyPathMenuSettingsPlistToCachesDirectory());
    EXPECT_EQ(selectionFileKeys(), std::vector<std::string>{"pathHome"});
}

TEST_F(PathShortKeyModelTest, WithoutACatalogueNoSelectionIsSeeded) {
    // A package whose bundle folder holds the selection only.
    const std::string package = home() + "/package";
    auto fm = platform::FileManager::defaultManager();
    ASSERT_TRUE(fm->createDirectoryAtPath(package + "/PathResources.bundle", true));
    ASSERT_TRUE(fm->copyItemAtPath(
        platform::Bundle::mainBundle()->pathForResource("PathMenuSelected", "plist", "PathResources.bundle"),
        package + "/PathResources.bundle/PathMenuSelected.plist"));
    const std::string real = platform::Bundle::mainBundle()->bundlePath();
    platform::Bundle::setMainBundlePath(package);
    bool seeded = PathShortKeyModel::copyPathMenuSettingsPlistToCachesDirectory();
    platform::Bundle::setMainBundlePath(real);
    EXPECT_FALSE(seeded);
    EXPECT_FALSE(fm->fileExistsAtPath(PathShortKeyModel::getShortKeyPlistPath()));
    EXPECT_FALSE(fm->fileExistsAtPath(PathShortKeyModel::getSelctedShortKeyPlistPath()));
    EXPECT_EQ(PathShortKeyModel::getPathShortKeys(true), nullptr);
    EXPECT_EQ(PathShortKeyModel::selectedPathShortKeys(true), nullptr);
}

TEST_F(PathShortKeyModelTest, SwitchingOffRemovesTheFirstEntryOfTheKeyElseTheLast) {
    struct Case {
        std::vector<std::string> before;
        std::string key;
        bool on;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{"pathHome", "pathBack"}, "pathForward", true, {"pathHome", "pathBack", "pathForward"}},
        {{"pathHome", "pathBack", "pathHome"}, "pathHome", false, {"pathBack", "pathHome"}},
        {{"pathHome", "pathBack"}, "pathNewTag", false, {"pathHome"}},
        {{}, "pathNewTag", false, {}},
    };
    for (const Case& c : cases) {
        writeSelection({});
        platform::Value selection = platform::Value::array();
        for (const auto& key : c.before) selection.append(platform::Value::dictionary({{kPathOnlyKey, key}}));
        ASSERT_TRUE(
            platform::PropertyList::writeFile(selection, PathShortKeyModel::getSelctedShortKeyPlistPath()));
        PathShortKeyModel::selectedPathShortKeys(true);
        EXPECT_TRUE(PathShortKeyModel::changeSelctedShortKeyForDict(
            platform::Value::dictionary({{kPathOnlyKey, c.key}}), c.on));
        EXPECT_EQ(keysOf(PathShortKeyModel::selectedPathShortKeys(false)), c.after) << c.key;
        EXPECT_EQ(selectionFileKeys(), c.after) << c.key;
    }
}

TEST_F(PathShortKeyModelTest, AMissingOrUnreadableSelectionIsNeitherChangedNorWritten) {
    auto fm = platform::FileManager::defaultManager();
    const std::string path = PathShortKeyModel::getSelctedShortKeyPlistPath();
    ASSERT_TRUE(fm->createDirectoryAtPath(PathShortKeyModel::getPathResources(), true));
    struct Case {
        const char* name;
        std::optional<std::string> file;  // the selection file's bytes; none: no file
    };
    for (const Case& c : {Case{"missing", std::nullopt}, Case{"unreadable", std::string("<plist><array><dict>")}}) {
        SCOPED_TRACE(c.name);
        fm->removeItemAtPath(path);
        if (c.file) {
            ASSERT_TRUE(platform::FileManager::writeToFile(platform::Data::fromString(*c.file), path, true));
        }
        ASSERT_EQ(PathShortKeyModel::selectedPathShortKeys(true), nullptr);
        EXPECT_FALSE(PathShortKeyModel::changeSelctedShortKeyForDict(
            platform::Value::dictionary({{kPathOnlyKey, "pathHome"}}), true));
        EXPECT_EQ(PathShortKeyModel::selectedPathShortKeys(false), nullptr);
        auto stored = platform::FileManager::contentsAtPath(path);
        EXPECT_EQ(stored.has_value(), c.file.has_value());
        if (stored && c.file) {
            EXPECT_EQ(stored->toString(), *c.file);
        }
    }
}

TEST_F(PathShortKeyModelTest, TilesSwitchActionsAndAnActionSwitchedOffAndOnMovesToTheEnd) {
    start();
    writeSelection({"pathHome", "pathBack", "pathForward"});
    openPopover();
    EXPECT_EQ(controller->titleLabel()->text(), "快捷面板设置");
    EXPECT_EQ(controller->tableViewNumberOfRowsInSection(*controller->tableView(), 0), 5);
    // The last row holds one tile; the other two places are hidden.
    EXPECT_FALSE(tile(12)->isHidden());
    EXPECT_TRUE(
        std::dynamic_pointer_cast<PathShortKeySettingsView>(
            controller->tableViewCellForRowAtIndexPath(*controller->tableView(), platform::IndexPath{0, 4})
                ->contentView()
                ->viewWithTag(101))
            ->isHidden());
    auto home = tile(indexOf("pathHome"));
    EXPECT_EQ(home->imageView()->frame(), platform::Rect(25, 13, 36, 36));
    EXPECT_EQ(home->imageView()->image(),
              platform::Image::imageNamed(home->dict()[kPathMenuPressed].stringValue()));
    EXPECT_EQ(home->titleLabel()->text(), "主页");
    // The switch mark is centred under the image, the name 2 points under the mark.
    const platform::Rect mark = home->switchView()->frame();
    ASSERT_TRUE(home->switchView()->image());
    EXPECT_EQ(mark, platform::Rect(25 + (36 - mark.width()) / 2, 13 + 36 + 2,
                                   home->switchView()->image()->size().width,
                                   home->switchView()->image()->size().height));
    EXPECT_EQ(home->titleLabel()->frame(), platform::Rect(13, mark.maxY() + 2, 60, 20));

    touch(indexOf("pathHome"));
    EXPECT_EQ(selectionFileKeys(), (std::vector<std::string>{"pathBack", "pathForward"}));
    EXPECT_FALSE(tile(indexOf("pathHome"))->dict()[kPathMenuEnable].boolValue());
    touch(indexOf("pathHome"));
    EXPECT_EQ(selectionFileKeys(), (std::vector<std::string>{"pathBack", "pathForward", "pathHome"}));
    EXPECT_EQ(listener->changes, 2);
    // The catalogue file keeps the switch with the entry.
    auto catalogue = platform::PropertyList::readFile(PathShortKeyModel::getShortKeyPlistPath());
    EXPECT_TRUE(catalogue->at(static_cast<std::size_t>(indexOf("pathHome")))[kPathMenuEnable].boolValue());
    EXPECT_EQ(toastText(), "");
}

TEST_F(PathShortKeyModelTest, AnEleventhActionIsRefusedWithTheLimitToast) {
    start();
    const std::vector<std::string> ten = {"pathHome",     "pathBack",    "pathForward",  "pathRefresh",
                                          "pathBookmark", "pathEachTag", "pathCloseTag", "pathScreenFul",
                                          "pathPageUp",   "pathPageDown"};
    writeSelection(ten);
    openPopover();
    touch(indexOf("pathNewTag"));
    advance(0.1);
    EXPECT_EQ(toastText(), "按钮数已达到上限");
    EXPECT_EQ(toastMode(), 2);
    ASSERT_TRUE(UIWindowMessage::currentEntry());
    EXPECT_EQ(UIWindowMessage::currentEntry()->delay, 0.3);
    EXPECT_EQ(selectionFileKeys(), ten);
    EXPECT_FALSE(tile(indexOf("pathNewTag"))->dict()[kPathMenuEnable].boolValue());
    EXPECT_EQ(listener->changes, 0);
    dropToasts();
    // An action that is on can still be switched off.
    touch(indexOf("pathPageUp"));
    EXPECT_EQ(selectionFileKeys().size(), 9u);
    EXPECT_EQ(listener->changes, 1);
}

TEST_F(PathShortKeyModelTest, AWrittenCatalogueIsWhatLaterReadsAndWritesSee) {
    start();
    writeSelection({"pathHome"});
    // A caller writes a copy of the catalogue with one name changed.
    platform::Value copy = *PathShortKeyModel::getPathShortKeys(false);
    const std::size_t back = static_cast<std::size_t>(indexOf("pathBack"));
    copy.arrayValue()->at(back).set(kPathName, "Back");
    ASSERT_TRUE(PathShortKeyModel::changePathShortKeyForArray(copy));
    EXPECT_EQ(PathShortKeyModel::getPathShortKeys(false)->at(back)[kPathName].stringValue(), "Back");
    // Switching another action writes the catalogue again without losing the change.
    openPopover();
    touch(indexOf("pathForward"));
    auto stored = platform::PropertyList::readFile(PathShortKeyModel::getShortKeyPlistPath());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at(back)[kPathName].stringValue(), "Back");
    EXPECT_TRUE(stored->at(static_cast<std::size_t>(indexOf("pathForward")))[kPathMenuEnable].boolValue());
}

TEST_F(PathShortKeyModelTest, AFailedCatalogueWriteStopsTheSelectionAndTheMenu) {
    start();
    writeSelection({"pathHome"});
    openPopover();
    // A folder where the catalogue file should go makes both write attempts fail.
    auto fm = platform::FileManager::defaultManager();
    ASSERT_TRUE(fm->removeItemAtPath(PathShortKeyModel::getShortKeyPlistPath()));
    ASSERT_TRUE(fm->createDirectoryAtPath(PathShortKeyModel::getShortKeyPlistPath(), false));
    touch(indexOf("pathBack"));
    EXPECT_EQ(selectionFileKeys(), std::vector<std::string>{"pathHome"});
    EXPECT_EQ(keysOf(PathShortKeyModel::selectedPathShortKeys(false)), std::vector<std::string>{"pathHome"});
    EXPECT_EQ(listener->changes, 0);
    // A failed selection write leaves the menu alone too.
    ASSERT_TRUE(fm->removeItemAtPath(PathShortKeyModel::getShortKeyPlistPath()));
    ASSERT_TRUE(fm->removeItemAtPath(PathShortKeyModel::getSelctedShortKeyPlistPath()));
    ASSERT_TRUE(fm->createDirectoryAtPath(PathShortKeyModel::getSelctedShortKeyPlistPath(), false));
    touch(indexOf("pathForward"));
    EXPECT_EQ(listener->changes, 0);
}

}  // namespace
