/*
 * Builds and lays out the quick-link table and carries taps from a link to the browser. The group
 * makes one section view per section, and each of those makes its link buttons once, from the data
 * it was created with. Layout then sets frames, background pieces and tags. A tapped link calls
 * its section view, which passes itself and the link to the group through a weak delegate; the
 * group reads both tags for the statistics and opens the address, so layout has to run before the
 * tags mean anything.
 */
#include "browser/startpage/SVQuickLinkSectionView.h"

#include <algorithm>
#include <cmath>

#include "browser/shell/ModuleOperationStatistics.h"
#include "browser/shell/categories/ColorHex.h"
#include "browser/shell/utilities/LMNSURL.h"
#include "browser/startpage/WebsitesManager.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace browser {

namespace {

const std::string kImages = "StartViewResources.bundle/SVQuickLink/";

// The caps are the left and top edges that keep their size when the image is stretched. A missing
// image gives null.
std::shared_ptr<platform::Image> stretched(const std::string& name, int left, int top) {
    auto image = platform::Image::imageNamed(kImages + name);
    return image ? image->stretchableImage(left, top) : nullptr;
}

struct Piece {
    const char* image;
    int leftCap;
};
// The order is fixed by quickLinkType(), whose result is the index into this table: 0 inner, 1 and
// 2 the right ends of the two rows, 3 and 4 their left starts, 5 the last link of an unfilled
// table.
constexpr Piece kPieces[] = {{"navi_table_middle.png", 11},       {"navi_table_right_top.png", 12},
                             {"navi_table_right_bottom.png", 12}, {"navi_table_left_top.png", 23},
                             {"navi_table_left_bottom.png", 23},  {"navi_table_last.png", 12}};

}  // namespace

// ---------------------------------------------------------------- link

std::shared_ptr<SVQuickLinkView> SVQuickLinkView::createQuickLinkView(std::shared_ptr<SVQuickLink> link) {
    auto view = platform::View::make<SVQuickLinkView>();
    view->titleLabel()->setFont(platform::Font::systemFontOfSize(16));
    view->setTitleColor(ColorHex::colorForHex("747577"), platform::ControlStateNormal);
    view->setBackgroundColor(platform::Color::clearColor());
    view->setLinkData(std::move(link));
    // A provisional piece; layoutSectionMembers() chooses the real one once the position and the
    // number of links are known.
    view->setQuickLinkType(0);
    return view;
}

void SVQuickLinkView::setLinkData(std::shared_ptr<SVQuickLink> link) {
    _linkData = std::move(link);
    // Without a link or a name the button keeps the title it had, although _linkData has already
    // changed.
    if (!_linkData || _linkData->linkName().empty()) return;
    setTitle(_linkData->linkName(), platform::ControlStateNormal);
    if (_linkData->linkColor()) setTitleColor(_linkData->linkColor(), platform::ControlStateNormal);
}

void SVQuickLinkView::setQuickLinkType(int type) {
    _quickLinkType = type;
    // Keeps the index inside kPieces. A type outside 0 to 5 is still stored, but the background
    // stays as it was.
    if (type < 0 || type > 5) return;
    setBackgroundImage(stretched(kPieces[type].image, kPieces[type].leftCap, 0),
                       platform::ControlStateNormal);
}

// ---------------------------------------------------------------- section

std::shared_ptr<SVQuickLinkSectionView> SVQuickLinkSectionView::initWithQuickLinkSection(
    std::shared_ptr<SVQuickLinkSection> section) {
    auto view = platform::View::make<SVQuickLinkSectionView>();
    // Has to be set before build(), which reads the section without a null check.
    view->_section = std::move(section);
    view->build();
    return view;
}

void SVQuickLinkSectionView::build() {
    _bg = platform::ImageView::create(bounds());
    _bg->setImage(stretched("navi_table_bg.png", 11, 47));
    _bg->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    // Added first so that the line, icon, name and links are drawn above it.
    addSubview(_bg);

    _dashLine = platform::View::create(platform::Rect(0, 0, 0, 1));
    if (auto line = platform::Image::imageNamed(kImages + "navi_table_line.png"))
        _dashLine->setBackgroundColor(platform::Color::patternImage(line));
    _dashLine->setAutoresizingMask(platform::FlexibleWidth);
    addSubview(_dashLine);

    _icon = platform::ImageView::create();
    std::string folder = SVQuickLinkSectionManager::sharedInstance()->resourcePath();
    if (std::string path = WebsitesManager::fileInFolder(folder, _section->sectionImageName()); !path.empty())
        _icon->setImage(platform::Image::imageWithContentsOfFile(path));
    // The icon takes the size of its image; without one the frame stays empty and layout counts
    // the icon as zero high.
    if (_icon->image()) _icon->setFrame(platform::Rect(platform::Point(), _icon->image()->size()));
    addSubview(_icon);

    _name = platform::Label::create();
    _name->setBackgroundColor(platform::Color::clearColor());
    _name->setTextColor(platform::Color::colorWithWhite(80 / 255.0));
    _name->setFont(platform::Font::systemFontOfSize(16));
    _name->setText(_section->sectionName());
    addSubview(_name);

    const auto& members = _section->sectionMembers();
    // Layout knows only two rows of six, so links from the thirteenth on get no button.
    std::size_t shown = std::min<std::size_t>(members.size(), kMaxLinks);
    for (std::size_t k = 0; k < shown; ++k) {
        auto link = SVQuickLinkView::createQuickLinkView(members[k]);
        // The handler is kept by the button itself, so it holds a plain pointer; a shared one
        // would make the button keep itself alive.
        SVQuickLinkView* raw = link.get();
        link->addTarget(
            this, [this, raw](platform::Control&, platform::Event*) { quickLinkClicked(*raw); },
            platform::ControlEventTouchUpInside);
        _linkViews.push_back(link);
        addSubview(link);
    }
    setBackgroundColor(platform::Color::clearColor());
}

// Gives the title column the points that don't divide by six, so that the links get whole, equal
// widths. At width 700, (700 - 96) % 6 is 4 and the title is 99 wide; the 600 points left after
// one more point for the border make six links of 100.
double SVQuickLinkSectionView::sectionTitleWidth() const {
    long w = static_cast<long>(bounds().width());
    if (w == 0) return 95;
    return 95 + ((w - 96) % kLinksPerRow);
}

// The title width already took up the remainder of the whole points, so truncation drops only what
// a fractional view width adds.
double SVQuickLinkSectionView::sectionMemberWidth(double titleWidth) const {
    return std::trunc((bounds().width() - titleWidth - 1) / kLinksPerRow);
}

int SVQuickLinkSectionView::quickLinkType(int index, int totalCount) {
    // Tested before the switch, so the last link gets the closing piece even at a row end or
    // start: with six links, index 5 gives 5 and not 1. With eight links the types are 3, 0, 0, 0,
    // 0, 1, 4, 5. A full table ends with piece 2 instead.
    if (index == totalCount - 1 && index < 11) return 5;
    switch (index) {
        case 0:
            return 3;
        case 5:
            return 1;
        case 6:
            return 4;
        case 11:
            return 2;
        default:
            return 0;
    }
}

void SVQuickLinkSectionView::layoutSubviews() {
    platform::View::layoutSubviews();
    // The name label is the last of the fixed subviews that build() creates, so once it exists the
    // icon and the line do too.
    if (!_name || bounds().width() == 0 || bounds().height() == 0) return;
    layoutCustomViews();
}

void SVQuickLinkSectionView::layoutCustomViews() {
    layoutSectionTitle();
    layoutSectionMembers();
    layoutDashLine();
}

void SVQuickLinkSectionView::layoutSectionTitle() {
    double t = sectionTitleWidth();
    platform::Size icon = _icon->image() ? _icon->image()->size() : platform::Size();
    // Icon and name are both centred 4 points left of the middle of the title column.
    _icon->setFrame(platform::Rect((t - icon.width) / 2 - 4, 20, icon.width, icon.height));
    // The label's own size must be known before it can be centred below.
    _name->sizeToFit();
    platform::Size label = _name->frame().size;
    // Vertically the name is centred between the icon's bottom edge and the band's. With an icon
    // 30 high, a label 20 high and a band of 89, (20 + 30 + 89 - 20) / 2 is 59.5, rounded up to
    // 60.
    _name->setFrame(platform::Rect(std::ceil((t - label.width) / 2 - 4),
                                   std::ceil((20 + icon.height + bounds().height() - label.height) / 2),
                                   label.width, label.height));
}

void SVQuickLinkSectionView::layoutSectionMembers() {
    double t = sectionTitleWidth(), m = sectionMemberWidth(t);
    int n = static_cast<int>(_linkViews.size());
    for (int k = 0; k < n; ++k) {
        int c = k % kLinksPerRow;
        // The rows cover 1 to 44 and 45 to 88, which leaves the point at 44 for the dash line.
        double y = k < kLinksPerRow ? 1 : 45;
        double x = t + c * m, w = m;
        // The first link of a row reaches 18 points into the title column while its right edge
        // stays put. With a title of 99 and links of 100 it runs from 81 to 199, where the second
        // link begins.
        if (c == 0) {
            x -= 18;
            w += 18;
        }
        _linkViews[k]->setFrame(platform::Rect(x, y, w, 43));
        // The group reports this tag as the link's position when it is tapped.
        _linkViews[k]->setTag(k);
        _linkViews[k]->setQuickLinkType(quickLinkType(k, n));
    }
}

void SVQuickLinkSectionView::layoutDashLine() {
    double t = sectionTitleWidth();
    _dashLine->setFrame(platform::Rect(t + 1, 44, bounds().width() - t - 1, 1));
}

void SVQuickLinkSectionView::quickLinkClicked(SVQuickLinkView& link) {
    if (auto delegate = _delegate.lock()) delegate->SVQuickLinkSectionViewQuickLinkClicked(*this, link);
}

// ---------------------------------------------------------------- group

void SVQuickLinkSectionGroupView::setQuickLinkSections(
    std::vector<std::shared_ptr<SVQuickLinkSection>> sections) {
    _sections = std::move(sections);
    // The parent view holds its subviews as well, so clearing the vector alone would leave the old
    // bands on screen.
    for (auto& view : _sectionViews) view->removeFromSuperview();
    _sectionViews.clear();
    auto self = std::static_pointer_cast<SVQuickLinkSectionGroupView>(sharedView());
    for (const auto& section : _sections) {
        auto view = SVQuickLinkSectionView::initWithQuickLinkSection(section);
        view->setDelegate(std::weak_ptr<SVQuickLinkSectionViewDelegate>(self));
        _sectionViews.push_back(view);
        addSubview(view);
    }
    setNeedsLayout();
}

void SVQuickLinkSectionGroupView::layoutSubviews() {
    platform::View::layoutSubviews();
    if (bounds().width() == 0 || bounds().height() == 0) return;
    layoutCustomViews();
}

void SVQuickLinkSectionGroupView::layoutCustomViews() {
    for (std::size_t i = 0; i < _sectionViews.size(); ++i) {
        _sectionViews[i]->setTag(static_cast<long>(i));
        // Bands are 89 high and start 99 apart, so 10 points stay free below each one.
        _sectionViews[i]->setFrame(platform::Rect(0, kBandStep * i, bounds().width(), kBandHeight));
    }
}

void SVQuickLinkSectionGroupView::SVQuickLinkSectionViewQuickLinkClicked(SVQuickLinkSectionView& sectionView,
                                                                         SVQuickLinkView& link) {
    // Sections are counted from 1 and links from 0: the third link of the first section reports 1
    // and 2. The tap is counted before the address is checked, so a link that can't be opened
    // counts too.
    ModuleOperationStatistics::getInstance()->operationStatistics(9, static_cast<int>(sectionView.tag()) + 1,
                                                                  static_cast<int>(link.tag()));
    if (!link.linkData()) return;
    if (auto url = LMNSURL::URLWithString(link.linkData()->linkUrl())) {
        url->setSource(4);
        LMPluginBridge::sharedInstance()->openUrlInCurrentTab(*url, true);
    }
}

}  // namespace browser
