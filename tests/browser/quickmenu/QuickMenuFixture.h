#pragma once
// The browser's window with the plug-ins loaded, and helpers to reach the quick menu, its cells and the
// toast on screen.
#include <memory>
#include <string>

#include "browser/quickmenu/LMPluginPath.h"
#include "browser/quickmenu/PathMenuView.h"
#include "browser/quickmenu/PathShortKeyModel.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/browser/tabs/BrowserFixture.h"

class QuickMenuFixture : public BrowserFixture {
protected:
    // Opens the window and lets the host load its plug-ins.
    void start() {
        openWindow();
        browser::LMPluginBridge::sharedInstance();
        advance(0.2);
    }
    static std::shared_ptr<browser::LMPluginPath> plugin() { return browser::LMPluginPath::sharedInstance(); }
    static std::shared_ptr<browser::PathMenuView> menu() { return plugin()->pathMenuView(); }
    static std::shared_ptr<platform::View> mainView() {
        return browser::LMPluginBridge::sharedInstance()->mainView();
    }
    static std::shared_ptr<platform::UserDefaults> defaults() {
        return platform::UserDefaults::standardUserDefaults();
    }

    // The selection file as written, by key.
    static std::vector<std::string> keysOf(const platform::Value* array) {
        std::vector<std::string> keys;
        if (!array) return keys;
        for (std::size_t i = 0; i < array->size(); ++i)
            keys.push_back(array->at(i)[browser::kPathOnlyKey].stringValue());
        return keys;
    }
    static std::vector<std::string> selectionFileKeys() {
        auto file =
            platform::PropertyList::readFile(browser::PathShortKeyModel::getSelctedShortKeyPlistPath());
        return keysOf(file ? &*file : nullptr);
    }
    // Writes the selection file with the catalogue's entries of these keys and drops the shared copies.
    static void writeSelection(const std::vector<std::string>& keys) {
        browser::PathShortKeyModel::copyPathMenuSettingsPlistToCachesDirectory();
        platform::Value* catalogue = browser::PathShortKeyModel::getPathShortKeys(true);
        platform::Value selection = platform::Value::array();
        for (auto& entry : *catalogue->arrayValue()) {
            bool on = false;
            for (const auto& key : keys) on = on || entry[browser::kPathOnlyKey].stringValue() == key;
            entry.set(browser::kPathMenuEnable, on);
        }
        for (const auto& key : keys)
            for (const auto& entry : *catalogue->arrayValue())
                if (entry[browser::kPathOnlyKey].stringValue() == key) selection.append(entry);
        ASSERT_TRUE(browser::PathShortKeyModel::changePathShortKeyForArray(*catalogue));
        ASSERT_TRUE(platform::PropertyList::writeFile(
            selection, browser::PathShortKeyModel::getSelctedShortKeyPlistPath()));
        browser::PathShortKeyModel::selectedPathShortKeys(true);
    }

    // The text of the toast on screen ("" when none) and whether it carries the tick (1) or the cross (2).
    static std::string toastText() {
        auto entry = browser::UIWindowMessage::currentEntry();
        if (!entry) return "";
        auto label = std::dynamic_pointer_cast<platform::Label>(entry->messageView->viewWithTag(100));
        return label ? label->text() : "";
    }
    static long toastMode() {
        auto entry = browser::UIWindowMessage::currentEntry();
        if (!entry) return 0;
        for (const auto& sub : entry->messageView->subviews())
            if (auto image = std::dynamic_pointer_cast<platform::ImageView>(sub)) {
                if (image->image() ==
                    platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/right.png"))
                    return 1;
                if (image->image() ==
                    platform::Image::imageNamed("ReaderLibraryResources.bundle/Images/wrong.png"))
                    return 2;
            }
        return 0;
    }
    void dropToasts() {
        while (auto entry = browser::UIWindowMessage::currentEntry()) {
            browser::UIWindowMessage::cancelShowMessage(entry);
            advance(1.0);
        }
    }
    // A view's centre in window coordinates.
    static platform::Point centreOf(const platform::View& view) {
        return view.convertPointToView(platform::Point{view.bounds().width() / 2, view.bounds().height() / 2},
                                       nullptr);
    }
};
