/*
 * Supplies the search engine, privacy, user agent, plug-in, rating and about groups of the
 * settings screen and registers them along with the tab, video and link sections. For a row,
 * createCellForRow builds a bare cell, didShowCell fills it from the current settings and
 * didSelectRow acts on a tap. Where there is something to choose, the section pushes a selection
 * list with itself as delegate, and the picked text comes back through
 * LMSelectValueControllerDidSelectString. Choices and alerts are recognised by comparing localized
 * text, so texts within one list must stay distinct.
 */
#include "browser/settings/LMSettingsSections.h"

#include <algorithm>

#include "browser/addressbar/LMSearchEngine.h"
#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/settings/LMLinkOpenStyleSettingsSection.h"
#include "browser/settings/LMSettingManagerFullScreen.h"
#include "browser/settings/LMSettingsViewController.h"
#include "browser/settings/UserPlanTableViewController.h"
#include "browser/shell/HIURLCache.h"
#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/RatingObject.h"
#include "browser/shell/utilities/BusyBee.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMTabBecomeActiveRuleSettingSection.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHelper.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/uikit/LMPopupableNavigationController.h"
#include "browser/webvideo/LMVideoSettingSection.h"
#include "kit/ImageCache.h"
#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace browser {

namespace {

std::string text(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key);
}

// Reports one use of a settings control. The numbers passed in this code must not collide: 0 is
// the search engine row, 1 to 3 the privacy rows, 5, 6, 8 and 10 the about list, 11 the user agent
// row and 12 to 14 its three modes.
void count(int control) { ModuleOperationStatistics::getInstance()->operationStatistics(8, control, 0); }

std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }

std::shared_ptr<platform::TableViewCell> valueCell(const std::string& id, bool disclosure) {
    auto cell = platform::TableViewCell::create(platform::TableViewCellStyle::Value1, id);
    if (disclosure) cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

// Cells of the Default style have no detail label, hence the null check.
void setDetail(platform::TableViewCell& cell, const std::string& detail) {
    if (cell.detailTextLabel()) cell.detailTextLabel()->setText(detail);
}

// Ends a selection: leaves the list, then reloads the settings table so the row's detail text is
// read again from the value just stored. The table is held weakly by the section and may be gone,
// in which case there is nothing to refresh.
void popAndReload(LMMultiValueSelectionViewController& list,
                  const std::shared_ptr<platform::TableView>& table) {
    LMPopupableNavigationController::pop(list.navigationController(), true);
    if (table) table->reloadData();
}

std::string bundleVersion() {
    return platform::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
}

// The index is the mode number stored under kUAOnlineModeKey: 0 iPad, 1 iPhone, 2 PC. It is also
// the row in the selection list, so reordering the entries would change the meaning of values
// already saved.
const char* const kUAKeys[] = {"KLSettingMsg_Online_iPad_Mode", "KLSettingMsg_Online_iPhone_Mode",
                               "KLSettingMsg_Online_PC_Mode"};

}  // namespace

// The sections are made with make_shared because they hand out shared_from_this() as delegates,
// which needs an owning shared_ptr. Making the plug-in section also writes its default setting
// when none is stored.
void registerSettingsSections() {
    LMSettingsViewController::addSection(std::make_shared<LMTabBecomeActiveRuleSettingSection>());
    LMSettingsViewController::addSection(std::make_shared<LMVideoSettingSection>());
    LMSettingsViewController::addSection(std::make_shared<LMPluginsSettingsSection>());
    LMSettingsViewController::addSection(std::make_shared<LMUASettingsSection>());
    LMSettingsViewController::addSection(std::make_shared<LMGiveAppCommentSection>());
    LMSettingsViewController::addSection(std::make_shared<LMSearchEngineSettingsSection>());
    LMSettingsViewController::addSection(std::make_shared<LMPrivacyProtectionSettingsSection>());
    LMSettingsViewController::addSection(std::make_shared<LMLinkOpenStyleSettingsSection>());
    LMSettingsViewController::addSection(std::make_shared<LMAboutSettingsSection>());
}

// ---------------------------------------------------------------- search engine

std::string LMSearchEngineSettingsSection::title() { return text("KLSettingMsg_Search_Engine"); }

std::shared_ptr<platform::TableViewCell> LMSearchEngineSettingsSection::createCellForRow(long row) {
    return valueCell(reusableCellIDForRow(row), true);
}

void LMSearchEngineSettingsSection::didShowCell(platform::TableViewCell& cell, long) {
    cell.textLabel()->setText(text("KLSettingMsg_Current_SearchEngine"));
    auto engines = LMSearchEnginesManager::sharedInstance();
    // An engine without a name shows an empty detail text.
    setDetail(cell, LMSearchEnginesManager::nameForEngine(engines->currentSearchEngine()).value_or(""));
}

void LMSearchEngineSettingsSection::didSelectRow(
    long, const std::shared_ptr<platform::NavigationController>& navigation) {
    count(0);
    auto engines = LMSearchEnginesManager::sharedInstance();
    std::vector<std::string> names;
    for (const auto& engine : engines->searchEngineListForSites())
        names.push_back(LMSearchEnginesManager::nameForEngine(engine).value_or(""));
    auto list = LMMultiValueSelectionViewController::create(platform::TableViewStyle::Grouped);
    list->setValueList(std::move(names));
    list->setValueSelected(
        LMSearchEnginesManager::nameForEngine(engines->currentSearchEngine()).value_or(""));
    // The section is its own delegate; the cast goes from the base class that shared_from_this()
    // returns to the delegate interface.
    list->setDelegate(
        std::dynamic_pointer_cast<LMMultiValueSelectionViewControllerDelegate>(shared_from_this()));
    LMPopupableNavigationController::push(navigation, list, true);
}

void LMSearchEngineSettingsSection::LMSelectValueControllerDidSelectString(
    LMMultiValueSelectionViewController& list, const std::string& value) {
    auto engines = LMSearchEnginesManager::sharedInstance();
    // The list returns only the name, so the engine is found by comparing names again. If two
    // engines share a name, the first one is taken; if none matches, the current engine stays and
    // the list still closes.
    for (const auto& engine : engines->searchEngineListForSites())
        if (LMSearchEnginesManager::nameForEngine(engine) == value) {
            engines->setSearchEngine(engine);
            break;
        }
    popAndReload(list, tableView());
}

// ---------------------------------------------------------------- privacy

std::string LMPrivacyProtectionSettingsSection::title() { return text("KLSettingMsg_Protect_Info"); }

std::shared_ptr<platform::TableViewCell> LMPrivacyProtectionSettingsSection::createCellForRow(long row) {
    auto cell =
        platform::TableViewCell::create(platform::TableViewCellStyle::Default, reusableCellIDForRow(row));
    // Written as the value rows of the other sections are, not in the plain style's larger title.
    cell->textLabel()->setFont(valueCell({}, false)->textLabel()->font());
    return cell;
}

void LMPrivacyProtectionSettingsSection::didShowCell(platform::TableViewCell& cell, long row) {
    // The order must match the key table in didSelectRow, otherwise a row would ask about, and
    // then clear, something other than its label says.
    static const char* const keys[] = {"KLSettingMsg_Clear_History", "KLSettingMsg_Clear_Cookies",
                                       "KLSettingMsg_Clear_Cache"};
    if (row >= 0 && row < 3) cell.textLabel()->setText(text(keys[row]));
}

void LMPrivacyProtectionSettingsSection::didSelectRow(
    long row, const std::shared_ptr<platform::NavigationController>&) {
    if (row < 0 || row > 2) return;
    // Row 0 counts as control 1 and row 2 as control 3. The tap is counted before the user has
    // confirmed anything.
    count(static_cast<int>(row) + 1);
    static const char* const keys[] = {"KLSettingMsg_Clear_History", "KLSettingMsg_Clear_Cookies",
                                       "KLSettingMsg_Clear_Cache"};
    std::string title = row == 0 ? text("KLCommonMsg_OruLumora") : std::string();
    // Nothing is cleared yet. The message text is what alertViewClickedButtonAtIndex later uses to
    // tell the three questions apart, so it has to be exactly the localized row text.
    _alert = platform::AlertView::create(
        title, text(keys[row]), std::dynamic_pointer_cast<platform::AlertViewDelegate>(shared_from_this()),
        text("KLCommonMsg_Cancel"), {text("KLCommonMsg_YES")});
    _alert->show();
}

void LMPrivacyProtectionSettingsSection::alertViewClickedButtonAtIndex(platform::AlertView& alert,
                                                                       long index) {
    // Index 1 is the YES button, which follows Cancel at 0; any other index leaves the data alone.
    if (index != 1) return;
    const std::string& message = alert.message();
    // The keys are looked up again and compared with the alert's message. Should a translation
    // give two questions the same text, the earlier branch would win.
    if (message == text("KLSettingMsg_Clear_History"))
        LMSettingManagerHistory::sharedInstance()->clearHistory();
    else if (message == text("KLSettingMsg_Clear_Cookies"))
        clearAllCookies();
    else if (message == text("KLSettingMsg_Clear_Cache"))
        clearAllCache(message);
}

void LMPrivacyProtectionSettingsSection::clearAllCookies() {
    auto store = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    for (const auto& cookie : store->cookies()) store->deleteCookie(cookie);
}

// Clears the caches on a worker thread while the interface is blocked and a busy view is shown.
// The application's ignoring-interaction state is the signal between the two sides: it is set
// here, lifted once the worker is done, and polled by timerFire, which then removes the busy view.
void LMPrivacyProtectionSettingsSection::clearAllCache(const std::string&) {
    auto application = platform::Application::sharedApplication();
    // Interaction already being blocked means a clearing, or some other blocking work, is under
    // way. Starting here would mix up two users of the same signal.
    if (application->isIgnoringInteractionEvents()) return;
    ++_clearingsStarted;
    // Without a key window there is no busy view, but the clearing goes ahead.
    if (auto window = application->keyWindow())
        BusyBee::showBusyBeeWithBGViewAtCenter(*window, 40, text("KLSettingMsg_Clear_Cache_alert"));
    // The timer gets a weak reference, so a repeating timer does not keep the section alive.
    std::weak_ptr<LMSettingsSection> weak = shared_from_this();
    if (_timer) _timer->invalidate();
    // Polls every 0.3 seconds until interaction is back. If clearing takes 0.5 seconds, the tick
    // at 0.3 finds it still blocked and returns, and the one at 0.6 takes the busy view away.
    _timer = platform::Timer::scheduledTimer(0.3, true, [weak](platform::Timer&) {
        if (auto self = std::dynamic_pointer_cast<LMPrivacyProtectionSettingsSection>(weak.lock()))
            self->timerFire();
    });
    // Blocked before the worker starts, so the matching end cannot come first. Each begin needs
    // exactly one end, because the application counts nested calls.
    application->beginIgnoringInteractionEvents();
    auto bridge = LMPluginBridge::sharedInstance();
    platform::Thread::detachNewThread("clear caches", [bridge] {
        HIURLCache::sharedHIURLCache()->flushCache();
        kit::ImageCache::shared().clearDisk();
        bridge->onCleanCache();
        // The application object belongs to the main thread, so the worker posts the unblocking
        // there. It comes last, after all three caches have been handled.
        platform::RunLoop::main().post(
            [] { platform::Application::sharedApplication()->endIgnoringInteractionEvents(); });
    });
}

// Does nothing while interaction is still blocked. On the first tick after that it removes the
// busy view and stops the timer, so a later clearing starts with a fresh one.
void LMPrivacyProtectionSettingsSection::timerFire() {
    auto application = platform::Application::sharedApplication();
    if (application->isIgnoringInteractionEvents()) return;
    if (auto window = application->keyWindow()) BusyBee::removeBusyBeeWithBGView(*window);
    if (_timer) _timer->invalidate();
    _timer.reset();
}

// ---------------------------------------------------------------- user agent

std::string LMUASettingsSection::title() { return text("KLSettingMsg_UA"); }

std::shared_ptr<platform::TableViewCell> LMUASettingsSection::createCellForRow(long row) {
    return valueCell(reusableCellIDForRow(row), true);
}

void LMUASettingsSection::didShowCell(platform::TableViewCell& cell, long) {
    cell.textLabel()->setText(text("KLSettingMsg_Online_Mode"));
    auto mode = defaults()->integerForKey(kUAOnlineModeKey);
    // The range check guards the three-entry key table; a stored mode outside 0 to 2 has no text
    // to show.
    if (mode >= 0 && mode <= 2) setDetail(cell, text(kUAKeys[mode]));
}

void LMUASettingsSection::didSelectRow(long,
                                       const std::shared_ptr<platform::NavigationController>& navigation) {
    auto list = LMUAValueSelectionViewController::create();
    list->setValueList({text(kUAKeys[0]), text(kUAKeys[1]), text(kUAKeys[2])});
    auto mode = defaults()->integerForKey(kUAOnlineModeKey);
    // Same guard as in didShowCell: an unknown stored mode must not index the table.
    list->setValueSelected(mode >= 0 && mode <= 2 ? text(kUAKeys[mode]) : std::string());
    list->setDelegate(
        std::dynamic_pointer_cast<LMMultiValueSelectionViewControllerDelegate>(shared_from_this()));
    LMPopupableNavigationController::push(navigation, list, true);
    count(11);
}

void LMUASettingsSection::LMSelectValueControllerDidSelectString(LMMultiValueSelectionViewController& list,
                                                                 const std::string& value) {
    // Mode 0 is the fallback: text that matches neither the iPhone nor the PC entry is stored and
    // counted as iPad. The control number is the mode plus 12, so PC, mode 2, is counted as 14.
    int mode = 0;
    if (value == text(kUAKeys[1])) {
        mode = 1;
        count(13);
    } else if (value == text(kUAKeys[2])) {
        mode = 2;
        count(14);
    } else {
        count(12);
    }
    defaults()->setInteger(mode, kUAOnlineModeKey);
    defaults()->synchronize();
    // Webs that are already open are told directly, since writing the default does not call them.
    for (const auto& web : LMWebHost::sharedInstance()->webs())
        web->setUAOnlineMode(static_cast<unsigned>(mode));
    popAndReload(list, tableView());
}

std::shared_ptr<LMUAValueSelectionViewController> LMUAValueSelectionViewController::create() {
    return make<LMUAValueSelectionViewController>(platform::TableViewStyle::Grouped);
}

// Puts a tip of up to two lines above the modes. The label spans y 20 to 60 in a view 80 high,
// leaving 20 points free above and below; its width stays 480 however wide the table is.
std::shared_ptr<platform::View> LMUAValueSelectionViewController::tableViewViewForHeaderInSection(
    platform::TableView& table, long) {
    auto header = platform::View::create(platform::Rect(0, 0, table.bounds().width(), 80));
    auto tip = platform::Label::create(platform::Rect(30, 20, 480, 40));
    tip->setNumberOfLines(2);
    tip->setFont(platform::Font::systemFontOfSize(14));
    tip->setTextColor(platform::Color::grayColor());
    tip->setBackgroundColor(platform::Color::clearColor());
    tip->setText(text("KLSettingMsg_Online_Mode_Tip"));
    header->addSubview(tip);
    return header;
}

std::shared_ptr<platform::TableViewCell> LMUAValueSelectionViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    // A separate identifier keeps these Subtitle cells apart from cells of other styles, as a
    // reused cell keeps the style it was made with.
    auto cell = table.dequeueReusableCellWithIdentifier("UACell");
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Subtitle, "UACell");
    const auto& values = valueList();
    // A row outside the list gives an empty text instead of reading past the vector.
    std::string value =
        ip.row >= 0 && static_cast<std::size_t>(ip.row) < values.size() ? values[ip.row] : std::string();
    cell->textLabel()->setText(value);
    if (cell->detailTextLabel()) {
        cell->detailTextLabel()->setFont(platform::Font::systemFontOfSize(14));
        // Only row 2, the PC mode, warns that some videos may not play. The other rows set an
        // empty text on purpose, to wipe the warning from a reused cell.
        cell->detailTextLabel()->setText(ip.row == 2 ? "在此模式下某些视频可能无法播放" : "");
    }
    // Both cases set the accessory, so a reused cell cannot keep an old checkmark.
    cell->setAccessoryType(value == valueSelected() ? platform::TableViewCellAccessoryType::Checkmark
                                                    : accessoryType());
    return cell;
}

// ---------------------------------------------------------------- plug-ins

LMPluginsSettingsSection::LMPluginsSettingsSection() {
    // Writes an explicit "off" when nothing is stored yet; a choice the user has already made is
    // left as it is.
    if (defaults()->objectForKey(kRefreshTicketsPluginKey).isNull())
        defaults()->setBool(false, kRefreshTicketsPluginKey);
}

std::string LMPluginsSettingsSection::title() { return text("KLSettingMsg_FunctionPlugins"); }

std::shared_ptr<platform::TableViewCell> LMPluginsSettingsSection::createCellForRow(long row) {
    // The video section's switch cell, in its value style.
    auto cell = LMSwitchableCell::create(platform::TableViewCellStyle::Value1, reusableCellIDForRow(row));
    // The switch is the control here, so tapping the row should not highlight it.
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return cell;
}

void LMPluginsSettingsSection::didShowCell(platform::TableViewCell& cell, long) {
    cell.textLabel()->setText(text("KLSettingMsg_OruRefreshTicketsPlugin"));
    // The screen passes the base cell type; the switch and its delegate are set only when the cell
    // really is a switch cell.
    if (auto* switchable = dynamic_cast<LMSwitchableCell*>(&cell)) {
        platform::Value stored = defaults()->objectForKey(kRefreshTicketsPluginKey);
        switchable->setOn(stored.isNull() ? true : stored.boolValue(), false);
        switchable->setDelegate(std::dynamic_pointer_cast<LMSwitchableCellDelegate>(shared_from_this()));
    }
}

// Stores the switch position only when it differs from the saved one. A callback that merely
// repeats the saved value therefore does not reload the table, which matters because reloading
// sets the switch again through didShowCell.
void LMPluginsSettingsSection::switchableCellSwitchChangedToValue(LMSwitchableCell& cell, bool on) {
    if (cell.textLabel()->text() == text("KLSettingMsg_OruRefreshTicketsPlugin") &&
        on != defaults()->boolForKey(kRefreshTicketsPluginKey)) {
        defaults()->setBool(on, kRefreshTicketsPluginKey);
        defaults()->synchronize();
        if (auto table = tableView()) table->reloadData();
    } else {
        defaults()->synchronize();
    }
}

// ---------------------------------------------------------------- rating

std::string LMGiveAppCommentSection::title() { return text("LMPopoverGridView_Rating"); }

std::shared_ptr<platform::TableViewCell> LMGiveAppCommentSection::createCellForRow(long row) {
    return valueCell(reusableCellIDForRow(row), true);
}

void LMGiveAppCommentSection::didShowCell(platform::TableViewCell& cell, long) {
    cell.textLabel()->setText(text("LMPopoverGridView_Rating"));
}

void LMGiveAppCommentSection::didSelectRow(long row, const std::shared_ptr<platform::NavigationController>&) {
    if (row != 0) return;
    auto address = LMWebHelper::appRatingUrl();
    // The rating address is optional; when there is none, rateApp gets nullopt and still has the
    // app ID to work with.
    ApplicationRating::rateApp(address ? std::optional<std::string>(address->absoluteString()) : std::nullopt,
                               LMWebHelper::appID());
}

// ---------------------------------------------------------------- about

std::string LMAboutSettingsSection::productSite() { return "http://www.kesu.com"; }

// Turns the bundle version into the number the help page expects. Dots are dropped and a result
// below 100 is multiplied by ten once: "2.1" becomes 21 and then 210, "1.2.3" becomes 123 and
// stays, "5" becomes 50.
std::string LMAboutSettingsSection::helpAddress(const std::string& version) {
    std::string digits;
    std::copy_if(version.begin(), version.end(), std::back_inserter(digits), [](char c) { return c != '.'; });
    long n = 0;
    // std::stol throws on text that does not start with a number and on values too large for a
    // long; both give 0, so the address is still formed. Trailing letters are ignored: "21b" reads
    // as 21.
    try {
        n = digits.empty() ? 0 : std::stol(digits);
    } catch (...) {
        n = 0;
    }
    if (n < 100) n *= 10;
    return platform::stringWithFormat("%@?v=ipad%d", productSite() + "/help/ipad.html", static_cast<int>(n));
}

std::string LMAboutSettingsSection::title() { return text("KLCommonMsg_About"); }

std::shared_ptr<platform::TableViewCell> LMAboutSettingsSection::createCellForRow(long row) {
    return valueCell(reusableCellIDForRow(row), row == 0);
}

// Both branches set text, detail and accessory, so a cell reused from the other row keeps nothing
// of it.
void LMAboutSettingsSection::didShowCell(platform::TableViewCell& cell, long row) {
    if (row == 0) {
        cell.textLabel()->setText(text("KLCommonMsg_OruLumora"));
        setDetail(cell, "V" + bundleVersion());
        cell.setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    } else {
        cell.textLabel()->setText(text("KLCommonMsg_Help"));
        setDetail(cell, "");
        cell.setAccessoryType(platform::TableViewCellAccessoryType::None);
    }
}

void LMAboutSettingsSection::didSelectRow(long row,
                                          const std::shared_ptr<platform::NavigationController>& navigation) {
    if (row == 1) {
        // The settings are closed first because the help page opens as a web behind them. If the
        // address does not parse, they close and no web is opened.
        if (navigation) navigation->dismissModalViewControllerAnimated(true);
        if (auto url = platform::URL::URLWithString(helpAddress(bundleVersion())))
            LMWebHost::sharedInstance()->openNewWeb(*url, true);
        return;
    }
    // The entries open further screens instead of choosing a value, so they carry disclosure
    // arrows and no selected value is set.
    auto list = LMMultiValueSelectionViewController::create(
        platform::TableViewStyle::Grouped, platform::TableViewCellAccessoryType::DisclosureIndicator);
    list->setValueList({text("KLCommonMsg_User_Agreement"), text("KLSettingMsg_User_Improve"),
                        text("KLSettingMsg_User_Privacy"), text("KLCommonMsg_Version")});
    list->setDelegate(
        std::dynamic_pointer_cast<LMMultiValueSelectionViewControllerDelegate>(shared_from_this()));
    LMPopupableNavigationController::push(navigation, list, true);
}

// Unlike the search engine and user agent lists, this one is not popped after a choice: the
// version, agreement and improvement screens are pushed on top, so going back returns to it. The
// privacy entry opens a web page instead and closes the whole settings screen.
void LMAboutSettingsSection::LMSelectValueControllerDidSelectString(LMMultiValueSelectionViewController& list,
                                                                    const std::string& value) {
    auto navigation = list.navigationController();
    if (value == text("KLSettingMsg_User_Privacy")) {
        count(10);
        auto host = LMWebHost::sharedInstance();
        if (auto url = platform::URL::URLWithString(productSite() + "/privacy/index.html"))
            host->openNewWeb(*url, nullptr, host->visibleWeb(), true);
        if (navigation) navigation->dismissModalViewControllerAnimated(true);
    } else if (value == text("KLCommonMsg_Version")) {
        count(8);
        auto screen = LMPopupableViewController::create();
        screen->view()->setBackgroundColor(platform::Color::whiteColor());
        auto image = platform::ImageView::withImage(platform::Image::imageNamed("about.png"));
        screen->view()->addSubview(image);
        // Added after the picture so that it is drawn over it. The frame is fixed to the picture's
        // layout: starting at 195 and 150 wide, it centres the version text on x = 270.
        auto label = platform::Label::create(platform::Rect(195, 355, 150, 50));
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setFont(platform::Font::systemFontOfSize(18));
        label->setTextColor(platform::Color::grayColor());
        label->setBackgroundColor(platform::Color::clearColor());
        label->setText(text("KLCommonMsg_Version") + ": " + bundleVersion());
        screen->view()->addSubview(label);
        LMPopupableNavigationController::push(navigation, screen, true);
    } else if (value == text("KLCommonMsg_User_Agreement")) {
        count(5);
        auto agreement = UserAgreementViewController::create(platform::TableViewStyle::Grouped);
        agreement->setTitle(text("KLCommonMsg_User_Agreement"));
        LMPopupableNavigationController::push(navigation, agreement, true);
    } else if (value == text("KLSettingMsg_User_Improve")) {
        count(6);
        auto plan = UserPlanTableViewController::create(platform::TableViewStyle::Grouped, false);
        plan->setTitle(text("KLCommonMsg_User_Experience"));
        LMPopupableNavigationController::push(navigation, plan, true);
    }
}

}  // namespace browser
