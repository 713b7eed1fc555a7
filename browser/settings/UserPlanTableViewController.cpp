/*
 * Shows two text screens of the settings: the experience plan with its switch, and the user
 * agreement. Both read their text through packageText and lay it out with the same textView
 * helper. The switch has no state of its own to save: it is loaded from the user defaults whenever
 * its row is built and written back on each change.
 */
#include "browser/settings/UserPlanTableViewController.h"

#include "browser/shell/ModuleOperationStatistics.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

namespace browser {

namespace {

// Insets the text 35 points on both sides, so a table 320 wide gives a view 250 wide. The view
// starts 5 points down, which the row height has to allow for.
std::shared_ptr<platform::TextView> textView(double tableWidth, double height, const std::string& text) {
    auto view = platform::TextView::create(platform::Rect(35, 5, tableWidth - 70, height));
    view->setBackgroundColor(platform::Color::clearColor());
    view->setTextColor(platform::Color::blackColor());
    view->setFont(platform::Font::systemFontOfSize(15));
    view->setEditable(false);
    view->setText(text);
    return view;
}

}  // namespace

void UserPlanTableViewController::upgradeUserPlanSetting() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Only a missing value is filled in. A stored "no" is not null, so a user who left the plan
    // stays out.
    if (defaults->objectForKey(kUserAgreeUserExperienceProgramKey).isNull())
        defaults->setBool(true, kUserAgreeUserExperienceProgramKey);
}

std::string UserPlanTableViewController::packageText(const std::string& name) {
    std::string path = platform::Bundle::mainBundle()->pathForResource(name, "txt");
    // An empty path means the resource wasn't found, and no read is tried.
    auto data = path.empty() ? std::nullopt : platform::FileManager::contentsAtPath(path);
    if (!data) return {};
    std::string text = data->toString();
    // Text that is not UTF-8 shows as nothing rather than as broken characters.
    return platform::isValidUtf8(text) ? text : std::string();
}

void UserPlanTableViewController::viewDidLoad() {
    LMPopupableTableViewController::viewDidLoad();
    tableView()->setAllowsSelection(false);
    tableView()->setScrollEnabled(false);
}

void UserPlanTableViewController::switchButtonValueChanged() {
    platform::UserDefaults::standardUserDefaults()->setBool(_switch->isOn(),
                                                            kUserAgreeUserExperienceProgramKey);
}

std::shared_ptr<platform::TableViewCell> UserPlanTableViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    auto cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default,
                                                ip.section == 0 ? "Switch" : "Text");
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    double width = table.bounds().width();
    if (ip.section == 0) {
        cell->textLabel()->setText(
            platform::Bundle::mainBundle()->localizedStringForKey("KLSettingMsg_Join"));
        cell->textLabel()->setFont(platform::Font::systemFontOfSize(17.5));
        // The switch is created once and kept in the member, while the cell around it is new on
        // every call. In a table 320 wide it starts at 190 and ends at 280.
        if (!_switch) {
            _switch = platform::Switch::create(platform::Rect(width - 130, 10, 90, 27));
            // The controller owns the switch, so its handler holds the controller only weakly to
            // avoid a cycle.
            std::weak_ptr<platform::Responder> weak = weak_from_this();
            _switch->addTarget(
                this,
                [weak](platform::Control&, platform::Event*) {
                    if (auto self = std::dynamic_pointer_cast<UserPlanTableViewController>(weak.lock()))
                        self->switchButtonValueChanged();
                },
                platform::ControlEventValueChanged);
        }
        // Must come before the read below, as a missing flag would otherwise show as off instead
        // of the default on.
        upgradeUserPlanSetting();
        _switch->setOn(
            platform::UserDefaults::standardUserDefaults()->boolForKey(kUserAgreeUserExperienceProgramKey));
        cell->contentView()->addSubview(_switch);
    } else {
        cell->setBackgroundColor(platform::Color::clearColor());
        // 430 points of text below the 5-point top margin end at 435, inside the row's 440. Change
        // these heights together, since scrolling of the table is off.
        cell->contentView()->addSubview(textView(width, 430, packageText("UserExperiencePlan")));
    }
    return cell;
}

void UserAgreementViewController::viewDidLoad() {
    LMPopupableTableViewController::viewDidLoad();
    tableView()->setAllowsSelection(false);
    tableView()->setScrollEnabled(false);
}

std::shared_ptr<platform::TableViewCell> UserAgreementViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath&) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "Cell");
    // A reused cell still carries its earlier text view, and without this a second one would be
    // laid over it. The loop runs over a copy because removeFromSuperview changes the list of
    // subviews.
    for (const auto& sub : std::vector(cell->contentView()->subviews())) sub->removeFromSuperview();
    // 510 points plus the 5-point top margin fit the row height of 520.
    cell->contentView()->addSubview(
        textView(table.bounds().width(), 510, UserPlanTableViewController::packageText("LicenceAgreement")));
    return cell;
}

}  // namespace browser
