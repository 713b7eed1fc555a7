#include "vexo/player/audio/VXLyricView.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"
#include "vexo/player/common/VXPlayerControlView.h"
#include "vexo/player/common/VXPlayerLeftView.h"
#include "vexo/uikit/VXLayout.h"

namespace vexo {

namespace {

// Line `index` when it is one of the view's labels.
platform::Label* lineAt(const platform::View& view, int32_t index) {
    const auto& lines = view.subviews();
    if (static_cast<uint32_t>(index) >= lines.size()) return nullptr;
    return dynamic_cast<platform::Label*>(lines[static_cast<std::size_t>(index)].get());
}

}  // namespace

int32_t wrappingAdd(int32_t index, int32_t step) {
    return static_cast<int32_t>(static_cast<uint32_t>(index) + static_cast<uint32_t>(step));
}

void VXLyricView::showLyric(const std::vector<std::string>& texts) {
    _currentHighlightedIndex = 0;
    setFont(platform::Font::systemFontOfSize(16));
    setHighlightedFont(platform::Font::boldSystemFontOfSize(20));
    setBackgroundColor(platform::Color::blackColor());
    setTextColor(platform::Color::whiteColor());
    setHighlightedTextColor(platform::Color::blueColor());
    setTexts(texts);
}

void VXLyricView::setCurrentHighlightedIndex(int32_t index) {
    setLabelToNomal(_currentHighlightedIndex);
    _currentHighlightedIndex = index;
    highlightedTextForIndex(index);
}

void VXLyricView::highlightedNextText() {
    _currentHighlightedIndex = wrappingAdd(_currentHighlightedIndex, 1);
    highlightedTextForIndex(_currentHighlightedIndex);
}

void VXLyricView::highlightedTextForIndex(int32_t index) {
    setLabelToNomal(wrappingAdd(index, -1));
    if (auto* label = lineAt(*this, index)) {
        label->setFont(highlightedFont());
        label->setTextColor(highlightedTextColor());
        label->sizeToFit();
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void VXLyricView::setLabelToNomal(int32_t index) {
    auto* label = lineAt(*this, index);
    if (!label) return;
    label->setFont(font());
    label->setTextColor(textColor());
    label->sizeToFit();
}

double VXLyricView::offsetYForCurrentHighlightedIndex() {
    const auto& lines = subviews();
    if (static_cast<uint32_t>(_currentHighlightedIndex) >= lines.size()) return 0;
    // The lines take their places at layout; a highlight change asks for one.
    layoutIfNeeded();
    return lines[static_cast<std::size_t>(_currentHighlightedIndex)]->frame().origin.y;
}

void VXAudioPlayerView::initWithFrame(const platform::Rect& frame) {
    VXPlayerView::initWithFrame(frame);
    _lyricArea = platform::View::create(lyricAreaFrame());
    _lyricArea->setBackgroundColor(std::nullopt);
    _lyricArea->setClipsToBounds(true);
    _lyricArea->setUserInteractionEnabled(false);
    _lyricView = VXLyricView::create(bounds());
    _lyricView->setUserInteractionEnabled(false);
    // The lines are moved with the lyric view, never scrolled inside it: a lyric taller than the view
    // stands past its edges, and those lines still show when they come to the middle. The area clips them.
    _lyricView->setClipsToBounds(false);
    _lyricArea->addSubview(_lyricView);
    addSubview(_lyricArea);
    sendSubviewToBack(_lyricArea.get());
    placeLyricView();
}

void VXAudioPlayerView::layoutSubviews() {
    VXPlayerView::layoutSubviews();
    _lyricArea->setFrame(lyricAreaFrame());
    placeLyricView();
}

// The controls are laid out for the screen in the status bar's orientation; the area follows them.
platform::Rect VXAudioPlayerView::lyricAreaFrame() const {
    const auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    const platform::Size screen = VXLayout::screenBoundsWithOrientation(static_cast<int>(orientation)).size;
    const double top = VXLayout::statusHeight() + kNavigationBarHeight;
    const double bottom =
        screen.height - controlPanelView()->sizeThatFits({}).height - controlPanelBottomOffsetY();
    const double side = leftCtlView()->frame().width();
    return {side, top, std::max(0.0, screen.width - 2 * side), std::max(0.0, bottom - top)};
}

void VXAudioPlayerView::showLyric(const std::vector<std::string>& texts) { _lyricView->showLyric(texts); }

void VXAudioPlayerView::placeLyricView() {
    const platform::Rect area = _lyricArea->frame();
    const platform::Size size = bounds().size;
    // The size first: the lines take their places for it before the highlighted one is measured.
    _lyricView->setFrame({-area.x(), _lyricView->frame().y(), size.width, size.height});
    const double top = size.height / 2 - _lyricView->offsetYForCurrentHighlightedIndex();
    _lyricView->setFrame({-area.x(), top - area.y(), size.width, size.height});
}

void VXAudioPlayerView::setCurrentHighlightedIndex(int32_t index) {
    platform::ViewAnimation::animateWithDuration(kLyricMoveDuration, [this, index] {
        _lyricView->setCurrentHighlightedIndex(index);
        placeLyricView();
    });
}

void VXAudioPlayerView::MoveToNextLine() {
    platform::ViewAnimation::animateWithDuration(kLyricMoveDuration, [this] {
        _lyricView->highlightedNextText();
        placeLyricView();
    });
}

void VXAudioPlayerView::highlightedTextForIndex(int32_t index) { _lyricView->highlightedTextForIndex(index); }

}  // namespace vexo
