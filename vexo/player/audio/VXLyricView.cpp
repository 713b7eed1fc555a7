#include "vexo/player/audio/VXLyricView.h"

#include <limits>

#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"

namespace vexo {

namespace {

// Line `index` when it is one of the view's labels.
platform::Label* lineAt(const platform::View& view, int32_t index) {
    const auto& lines = view.subviews();
    if (static_cast<uint32_t>(index) >= lines.size()) return nullptr;
    return dynamic_cast<platform::Label*>(lines[static_cast<std::size_t>(index)].get());
}

}  // namespace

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
    if (_currentHighlightedIndex < std::numeric_limits<int32_t>::max()) ++_currentHighlightedIndex;
    highlightedTextForIndex(_currentHighlightedIndex);
}

void VXLyricView::highlightedTextForIndex(int32_t index) {
    if (index > std::numeric_limits<int32_t>::min()) setLabelToNomal(index - 1);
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
    _lyricView = VXLyricView::create(bounds());
    _lyricView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    _lyricView->setUserInteractionEnabled(false);
    // The lines are moved with the lyric view, never scrolled inside it: a lyric taller than the view
    // stands past its edges, and those lines still show when they come to the middle.
    _lyricView->setClipsToBounds(false);
    addSubview(_lyricView);
    sendSubviewToBack(_lyricView.get());
}

void VXAudioPlayerView::showLyric(const std::vector<std::string>& texts) { _lyricView->showLyric(texts); }

void VXAudioPlayerView::placeLyricView() {
    platform::Rect frame = _lyricView->frame();
    frame.origin.y = bounds().size.height / 2 - _lyricView->offsetYForCurrentHighlightedIndex();
    _lyricView->setFrame(frame);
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
