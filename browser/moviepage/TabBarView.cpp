/*
 * Builds a row of channel buttons inside a clipped content view and moves a highlight image to the
 * tapped one. setTabBarItemArray creates or reuses a button for each name, found by tag, and
 * forces a layout; layoutSubviews then centres the row, or starts it at the left edge and shows
 * the arrows when it is too wide. A tap goes through itemButtonPressed, which updates the
 * selection before telling the delegate the title. setSelTitle has to come before
 * setTabBarItemArray, because the title is matched only while the names are applied.
 */
#include "browser/moviepage/TabBarView.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewAnimation.h"

namespace browser {

void TabBarView::initWithFrame(const platform::Rect& frame) {
    platform::View::initWithFrame(frame);
    setBackgroundColor(platform::Color::rgba(0.7, 0.7, 0.7));
    _background = platform::ImageView::create();
    _background->setImage(platform::Image::imageNamed("VideoResources.bundle/Images/movie_tab_bg.png"));
    addSubview(_background);
    _clipView = platform::View::create();
    _clipView->setClipsToBounds(true);
    addSubview(_clipView);
    _contentView = platform::View::create();
    _clipView->addSubview(_contentView);
    _selectionView = platform::ImageView::create();
    auto selection = platform::Image::imageNamed("VideoResources.bundle/Images/movie_tab_selcted.png");
    _selectionView->setImage(selection ? selection->stretchableImage(15, 0) : nullptr);
    // Goes into the content view before the tab buttons, so their titles draw above it and it
    // scrolls along with them.
    _contentView->addSubview(_selectionView);
    auto arrow = [this](const char* title, long tag, std::function<void()> action) {
        auto button = platform::Button::buttonWithType(platform::ButtonType::Custom);
        button->setTitle(std::string(title), platform::ControlStateNormal);
        button->setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
        button->setTag(tag);
        button->addTarget(
            this, [action](platform::Control&, platform::Event*) { action(); },
            platform::ControlEventTouchUpInside);
        // The arrows join the bar itself after the clip view, so they lie over the tabs and stay
        // put while the row moves.
        addSubview(button);
        return button;
    };
    _leftArrow = arrow("<<", 2001, [this] { shiftLeft(); });
    _rightArrow = arrow(">>", 2002, [this] { shiftRight(); });
}

std::shared_ptr<platform::Button> TabBarView::button(int index) const {
    return std::dynamic_pointer_cast<platform::Button>(_contentView->viewWithTag(kFirstTag + index));
}

// An index past the end appends instead of failing.
void TabBarView::insertTabBarItemButtonWith(const std::string& name, std::size_t index) {
    _tabBarItemArray.insert(_tabBarItemArray.begin() + std::min(index, _tabBarItemArray.size()), name);
}

void TabBarView::updateTabBarItemButtonWith(const std::string& name, std::size_t index) {
    if (index < _tabBarItemArray.size()) _tabBarItemArray[index] = name;
}

void TabBarView::setTabBarItemArray(const std::vector<std::string>& names) {
    _tabBarItemArray = names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto item = button(static_cast<int>(i));
        if (!item) {
            item = platform::Button::buttonWithType(platform::ButtonType::Custom);
            item->setTag(kFirstTag + static_cast<long>(i));
            // The handler takes a raw pointer because a shared one, stored in the very button it
            // points to, would keep that button alive for good.
            platform::Button* raw = item.get();
            item->addTarget(
                this, [this, raw](platform::Control&, platform::Event*) { itemButtonPressed(*raw); },
                platform::ControlEventTouchUpInside);
            _contentView->addSubview(item);
        }
        item->setHidden(false);
        item->setTitle(names[i], platform::ControlStateNormal);
        item->setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
        item->setTitleColor(platform::Color::colorWithWhite(1), platform::ControlStateSelected);
        // With duplicate names the last match ends up selected, since each match deselects the one
        // before.
        if (names[i] == _selTitle) {
            if (_selectedButton && _selectedButton != item) _selectedButton->setSelected(false);
            item->setSelected(true);
            _selectedButton = item;
        }
    }
    // Buttons of a longer earlier list stay, hidden, so no channel that is gone shows or takes a tap.
    for (std::size_t i = names.size();; ++i) {
        // Buttons are made in index order and hidden rather than removed, so the tags have no gaps
        // and the first missing one ends the loop.
        auto stale = button(static_cast<int>(i));
        if (!stale) break;
        stale->setHidden(true);
    }
    setNeedsLayout();
    layoutIfNeeded();
}

// Adds n buttons of 100 points and n - 1 gaps: five tabs on a 768-point bar take 500 + 4 * 10 =
// 540. The gap rule must match the one in layoutSubviews, or the row would be centred wrongly.
double TabBarView::contentWidth() const {
    double n = static_cast<double>(_tabBarItemArray.size());
    double gap = frame().width() > 768 ? 20 : 10;
    return n > 0 ? 100 * n + gap * (n - 1) : 0;
}

void TabBarView::layoutSubviews() {
    platform::View::layoutSubviews();
    double W = bounds().width(), H = bounds().height();
    _background->setFrame(bounds());
    _clipView->setFrame(bounds());
    double gap = W > 768 ? 20 : 10;
    double total = contentWidth();
    bool fits = total <= W;
    // Three tabs on a 1024-point bar take 340 points and start at (1024 - 340) / 2 = 342. A row
    // that does not fit goes back to x = 0 on each layout pass, which drops any scrolling.
    _contentView->setFrame(platform::Rect(fits ? (W - total) / 2 : 0, 0, total, H));
    for (std::size_t i = 0; i < _tabBarItemArray.size(); ++i)
        if (auto item = button(static_cast<int>(i)))
            item->setFrame(platform::Rect((100 + gap) * i, 5, 100, H - 10));
    _leftArrow->setFrame(platform::Rect(10, 5, 40, H - 10));
    _rightArrow->setFrame(platform::Rect(W - 50, 5, 40, H - 10));
    _leftArrow->setHidden(fits);
    _rightArrow->setHidden(fits);
    if (_selectedButton) _selectionView->setFrame(_selectedButton->frame());
}

void TabBarView::itemButtonPressed(platform::Button& pressed) {
    if (_selectedButton.get() == &pressed) return;
    // Looked up again by tag because the caller passes a reference, while _selectedButton needs
    // shared ownership.
    auto item = button(static_cast<int>(pressed.tag() - kFirstTag));
    if (!item) return;
    if (_selectedButton) {
        _selectedButton->setSelected(false);
        _selectedButton->setTitleColor(platform::Color::blackColor(), platform::ControlStateNormal);
    }
    item->setSelected(true);
    _selectedButton = item;
    _curTabbarItemIndex = static_cast<int>(item->tag() - kFirstTag);
    auto selection = _selectionView;
    platform::Rect target = item->frame();
    platform::ViewAnimation::animateWithDuration(0.3, [selection, target] { selection->setFrame(target); });
    std::string name = item->titleForState(platform::ControlStateNormal).value_or("");
    if (auto delegate = _delegate.lock()) delegate->tabBarViewDidSelectName(*this, name);
}

// Moves the row left to bring later tabs into view. A 1090-point row on a 768-point bar overhangs
// by 322, so three presses move it by 120, 120 and 82, and a fourth returns early.
void TabBarView::shiftLeft() {
    platform::Rect content = _contentView->frame();
    double W = _clipView->bounds().width();
    if (content.maxX() <= W) return;
    double shift = std::min(kShift, content.maxX() - W);
    content.origin.x -= shift;
    auto view = _contentView;
    platform::ViewAnimation::animateWithDuration(0.3, [view, content] { view->setFrame(content); });
}

// Brings earlier tabs back: from x = -322 three presses give -202, -82 and 0. A centred row has an
// x of 0 or more and is left alone.
void TabBarView::shiftRight() {
    platform::Rect content = _contentView->frame();
    if (content.x() >= 0) return;
    double shift = std::min(kShift, -content.x());
    content.origin.x += shift;
    auto view = _contentView;
    platform::ViewAnimation::animateWithDuration(0.3, [view, content] { view->setFrame(content); });
}

}  // namespace browser
