// The two about pages and the product texts they show.
#include "platform/base/Format.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "vexo/foundation/VXBundle.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXText.h"
#include "vexo/settings/VXAboutViewController.h"
#include "vexo/settings/VXAboutViewController_Marlo.h"
#include "vexo/uikit/UIImageAdditions.h"
#include "vexo/uikit/UITableAdditions.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"
#include "vexo/uikit/VXTableViewCell.h"

namespace vexo {

using platform::Rect;

// ---- product texts ----

std::string VXAboutTexts::description() {
    // The text begins with a full-width colon because both pages put the bundle's display name
    // directly in front of it. Without a display name the line starts with the colon.
    return "：带边下边播视频播放器的浏览器，支持多种格式的本地与网络视频，还能把视频送到电视上播放。";
}
std::string VXAboutTexts::siteText() { return "m.vexo.kesu.com"; }
std::string VXAboutTexts::siteURL() { return "http://vexo.kesu.com/"; }
std::string VXAboutTexts::mobileSiteURL() { return "http://m.vexo.kesu.com/"; }
// The trailing space separates this from the rights text when texts() joins the two on one row.
std::string VXAboutTexts::copyrightHolder() { return "Copyright © 2012 Kesu. "; }
std::string VXAboutTexts::copyrightRights() { return "All Rights Reserved."; }

// ---- the settings' about page ----

int VXAboutViewController_Marlo::orientation() const {
    // The number is compared directly below: 1 and 2 are the upright orientations, 3 and 4 the
    // sideways ones.
    return static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation());
}

// Number of blank rows between the description and the link, chosen so that the link and notice
// sit lower on taller screens. A tablet gets 12 upright and 6 sideways; a phone gets none
// sideways, and upright 2 on a high-density screen or 1 otherwise. indexForLink() adds 3 to this,
// so a phone with 2 blank rows has its link at table row 5.
int VXAboutViewController_Marlo::numberOfPaddingRow() const {
    const bool portrait = orientation() == 1 || orientation() == 2;
    if (VXIsPad()) return portrait ? 12 : 6;
    if (!portrait) return 0;
    return platform::Screen::mainScreen()->scale() > 1.0 ? 2 : 1;
}

// Builds every row below the logo, so entry i is shown at table row i + 1. The order is tied to
// indexForLink(): exactly two entries and the padding must come before the site text. A row added
// ahead of the link has to change that sum as well, or taps, heights and highlighting land on the
// wrong row.
std::vector<VXAboutViewController_Marlo::TextRow> VXAboutViewController_Marlo::texts() const {
    const bool pad = VXIsPad();
    std::vector<TextRow> rows;
    rows.push_back({platform::stringWithFormat("版本%@", VXBundle::version().value_or("")),
                    platform::Font::boldSystemFontOfSize(pad ? 15 : 12)});
    rows.push_back({VXBundle::displayName().value_or("") + VXAboutTexts::description(),
                    platform::Font::boldSystemFontOfSize(pad ? 18 : 14)});
    // Padding rows carry no font, since their text is empty; the height method recognises them by
    // that empty text.
    for (int i = 0; i < numberOfPaddingRow(); ++i) rows.push_back({"", std::nullopt});
    rows.push_back({VXAboutTexts::siteText(), platform::Font::boldSystemFontOfSize(12)});
    const platform::Font notice = platform::Font::boldSystemFontOfSize(9);
    // Only an upright phone splits the notice over two rows. There, with 2 blank rows, the list
    // has 2 + 2 + 1 + 2 = 7 entries; a sideways phone has 2 + 0 + 1 + 1 = 4.
    if (!pad && (orientation() == 1 || orientation() == 2)) {
        rows.push_back({VXAboutTexts::copyrightHolder(), notice});
        rows.push_back({VXAboutTexts::copyrightRights(), notice});
    } else {
        rows.push_back({VXAboutTexts::copyrightHolder() + VXAboutTexts::copyrightRights(), notice});
    }
    return rows;
}

// Shrinks the logo only when it is wider than the screen; a narrower one keeps its size. The logo
// cell and its row height both use this result, so the row fits the image actually drawn.
std::shared_ptr<platform::Image> VXAboutViewController_Marlo::aboutLogo() const {
    auto logo = VXImage::aboutLogo();
    if (logo && logo->size().width > VXLayout::screenWidth()) return UIImageAdditions::scaleWithWidth(logo.get(), VXLayout::screenWidth());
    return logo;
}

void VXAboutViewController_Marlo::initDict() {
    // Starting from an empty dictionary means dict() still yields a dictionary after any of the
    // early returns: resource not found, unreadable, or not parsable as a strings table.
    _dict = platform::Value::dictionary();
    const std::string path = platform::Bundle::mainBundle()->pathForResource("About.strings", "txt");
    if (path.empty()) return;
    auto data = platform::FileManager::contentsAtPath(path);
    if (!data) return;
    if (auto table = platform::Bundle::stringsFromData(*data)) _dict = platform::Value(std::move(*table));
}

void VXAboutViewController_Marlo::loadView() {
    VXTableViewController::loadView();
    // With separator lines the blank padding rows would show as ruled empty cells instead of plain
    // space.
    tableView()->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
}

void VXAboutViewController_Marlo::viewWillAppear(bool animated) {
    VXTableViewController::viewWillAppear(animated);
    setBackBarItemWithTitle(title());
    platform::Application::sharedApplication()->setStatusBarHidden(false);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
}

void VXAboutViewController_Marlo::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    VXTableViewController::didRotateFromInterfaceOrientation(from);
    // The padding count and the notice split depend on the orientation, so the row count, the
    // link's position and the logo width can all change with a turn.
    tableView()->reloadData();
}

long VXAboutViewController_Marlo::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    // One more than the texts, for the logo at row 0.
    return static_cast<long>(texts().size()) + 1;
}

std::shared_ptr<platform::TableViewCell> VXAboutViewController_Marlo::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& ip) {
    if (ip.row == 0) {
        // The logo cell is of another class, so it has its own reuse identifier and never gets
        // mixed up with the text cells.
        auto cell = table.dequeueReusableCellWithIdentifier("CellLogo");
        if (!cell) cell = VXTableViewCellCenterImage::create(platform::TableViewCellStyle::Default, "CellLogo");
        cell->textLabel()->setText("");
        cell->imageView()->setImage(aboutLogo());
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        return cell;
    }
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "Cell");
        // Zero lines means unlimited, so the description can wrap. Setting it at creation is
        // enough, because nothing here changes it on a reused cell.
        cell->textLabel()->setNumberOfLines(0);
    }
    // A reused cell still holds its former row's content, so it is cleared before the new text
    // goes in.
    cell->textLabel()->setText("");
    cell->imageView()->setImage(nullptr);
    const auto rows = texts();
    const auto index = static_cast<std::size_t>(ip.row - 1);
    if (index < rows.size()) {
        // A row without a font leaves the label's previous one in place, which does not show
        // because such rows are empty.
        if (rows[index].font) cell->textLabel()->setFont(*rows[index].font);
        cell->textLabel()->setText(rows[index].text);
    }
    // Row 2 is the description, the one running text; it reads from the left while the other rows
    // are centred.
    cell->textLabel()->setTextAlignment(ip.row == 2 ? platform::TextAlignment::Left : platform::TextAlignment::Center);
    cell->setSelectionStyle(ip.row == indexForLink() ? platform::TableViewCellSelectionStyle::Blue
                                                     : platform::TableViewCellSelectionStyle::None);
    return cell;
}

// The logo row takes the image's height, the link and notice rows a fixed 18 points, blank rows
// 44, and the version and description rows are measured from their text and font.
std::optional<double> VXAboutViewController_Marlo::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                   const platform::IndexPath& ip) {
    if (ip.row == 0) {
        auto logo = aboutLogo();
        return logo ? logo->size().height : 44.0;
    }
    // This check also keeps the lookup below in range: rows before the link give indexes up to
    // padding + 1, and texts() has at least padding + 4 entries.
    if (ip.row >= indexForLink()) return 18.0;
    const auto rows = texts();
    const auto& row = rows[static_cast<std::size_t>(ip.row - 1)];
    if (row.text.empty()) return 44.0;
    return UITableAdditions::cellHeightWithText(row.text, row.font.value_or(platform::Font::systemFontOfSize(17)));
}

std::optional<platform::IndexPath> VXAboutViewController_Marlo::tableViewWillSelectRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& ip) {
    // Returning no index path refuses the selection, so only the link row reaches the method
    // below.
    if (ip.row != indexForLink()) return std::nullopt;
    return ip;
}

void VXAboutViewController_Marlo::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                   const platform::IndexPath& ip) {
    if (ip.row != indexForLink()) return;
    table.deselectRowAtIndexPath(ip, false);
    // The settings are shown modally: closing them leaves the component's browser to open the site.
    auto navigation = navigationController();
    // When the page sits in a navigation controller that was itself presented, that whole stack is
    // dismissed; otherwise the dismissal is asked of this page.
    if (navigation && navigation->presentingViewController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
    // Posted right after the dismissal is requested, without waiting for its animation. The
    // address travels as the notification's object, a shared string.
    platform::NotificationCenter::defaultCenter()->postNotificationName(
        VXNoti_OpenUrl, std::make_shared<std::string>(VXAboutTexts::mobileSiteURL()));
}

// ---- the plain about page ----

std::shared_ptr<VXAboutViewController> VXAboutViewController::create() {
    auto screen = make<VXAboutViewController>();
    screen->setTitle(VXLocalizedString("About"));
    return screen;
}

// Builds the views but places none of them except for the logo's size; resetCoorWithOrientation()
// does the layout. The logo, version line and button are children of the text view, so they move
// with its content.
void VXAboutViewController::loadView() {
    VXViewController::loadView();
    const platform::Font font = platform::Font::systemFontOfSize(VXIsPad() ? 36 : 14);
    _contentView = platform::TextView::create();
    _contentView->setEditable(false);
    _contentView->setTextAlignment(platform::TextAlignment::Left);
    _contentView->setBackgroundColor(platform::Color::whiteColor());
    _contentView->layer().setBorderColor(platform::Color::grayColor());
    _contentView->layer().setBorderWidth(1);
    _contentView->setFont(font);
    _contentView->setText(VXBundle::displayName().value_or("") + VXAboutTexts::description());
    auto bundle = platform::Bundle::mainBundle();
    auto logo = platform::Image::imageNamed("Icon.png");
    if (!logo) logo = platform::Image::imageNamed("icon.png");
    // If neither spelling of the icon name loads, the logo view has zero size, and the version
    // line then moves up to the top by itself.
    _logoView = platform::ImageView::create(Rect(0, 0, logo ? logo->size().width : 0, logo ? logo->size().height : 0));
    _logoView->setImage(logo);
    _contentView->addSubview(_logoView);
    _versionView = platform::TextView::create();
    _versionView->setEditable(false);
    _versionView->setTextAlignment(platform::TextAlignment::Center);
    _versionView->setFont(font);
    _versionView->setText("版本:" + bundle->objectForInfoDictionaryKey("CFBundleVersion").stringValue() +
                          VXAboutTexts::siteURL());
    _contentView->addSubview(_versionView);
    _homePageLinkButton = platform::Button::create();
    _homePageLinkButton->setBackgroundColor(platform::Color::clearColor());
    _homePageLinkButton->addTarget(
        this,
        [](platform::Control&, platform::Event*) {
            platform::Application::sharedApplication()->openURL(VXAboutTexts::siteURL());
        },
        platform::ControlEventTouchUpInside);
    // Added after the version view, so the transparent button lies over it and receives the taps.
    _contentView->addSubview(_homePageLinkButton);
    view()->addSubview(_contentView);
}

void VXAboutViewController::resetCoorWithOrientation(int orientation) {
    // shouldAutorotateToInterfaceOrientation() can call this before loadView() has created the
    // views.
    if (!_contentView) return;
    const bool landscape = orientation == 3 || orientation == 4;
    const bool pad = VXIsPad();
    // The sizes leave an equal margin on every side: 20 points within 1024 by 748 or 768 by 1004
    // on a tablet, 10 points within 480 by 300 or 320 by 460 on a phone.
    _contentView->setFrame(pad ? (landscape ? Rect(20, 20, 984, 708) : Rect(20, 20, 728, 964))
                               : (landscape ? Rect(10, 10, 460, 280) : Rect(10, 10, 300, 440)));
    // The content is made taller than the 280-point frame, so a sideways phone can scroll by 50
    // points.
    if (!pad && landscape) _contentView->setContentSize({460, 330});
    const double width = _contentView->frame().width();
    const double logoHeight = _logoView->frame().height();
    _logoView->setCenter({width / 2, logoHeight / 2});
    // The version line starts where the logo ends, plus a 20-point gap on a tablet. A logo 60
    // points high puts it at 80 there and at 60 on a phone.
    _versionView->setFrame(Rect(0, logoHeight + (pad ? 20 : 0), width, pad ? 50 : 30));
    // Copied after the version frame is set, so the whole version line is the tap area.
    _homePageLinkButton->setFrame(_versionView->frame());
}

void VXAboutViewController::viewWillAppear(bool animated) {
    VXViewController::viewWillAppear(animated);
    // loadView() sets no final frames, and the device may have been turned while the page was off
    // screen.
    resetCoorWithOrientation(static_cast<int>(platform::Application::sharedApplication()->statusBarOrientation()));
}

bool VXAboutViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
    // Answering the question also lays the page out for the orientation asked about;
    // willRotateToInterfaceOrientation() repeats it for the one actually being turned to.
    resetCoorWithOrientation(static_cast<int>(o));
    return true;
}

void VXAboutViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) {
    VXViewController::willRotateToInterfaceOrientation(to, duration);
    resetCoorWithOrientation(static_cast<int>(to));
}

}  // namespace vexo
