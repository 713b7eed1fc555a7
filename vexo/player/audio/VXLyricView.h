#pragma once
// The lyric lines of the audio screen: one label per line, white on black, with one line highlighted in
// bold blue; and the audio screen's player view, which keeps the lines behind the controls and slides
// them so that the highlighted line's top sits at its vertical middle. The lines show only inside the
// lyric area, the stretch between the top bar, the transport bar and the side column, so none is drawn
// over a control or under the transport bar. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexo/player/VXPlayerView.h"
#include "vexo/uikit/UIMultiLabelView.h"

namespace vexo {

// Line indices step in 32-bit two's complement: one on from the largest gives the smallest.
int32_t wrappingAdd(int32_t index, int32_t step);

class VXLyricView : public UIMultiLabelView {
public:
    static std::shared_ptr<VXLyricView> create(const platform::Rect& frame = {}) {
        return make<VXLyricView>(frame);
    }

    // New lines, none highlighted yet (the index goes to 0).
    void showLyric(const std::vector<std::string>& texts);
    int32_t currentHighlightedIndex() const { return _currentHighlightedIndex; }
    void setCurrentHighlightedIndex(int32_t index);
    // Moves the highlight one line on; the index wraps from the largest int32 to the smallest.
    void highlightedNextText();
    void highlightedTextForIndex(int32_t index);
    // Gives line `index` the normal look; an index outside the lines does nothing.
    void setLabelToNomal(int32_t index);
    // The top of the highlighted line, or 0 when the index is outside the lines.
    double offsetYForCurrentHighlightedIndex();

private:
    int32_t _currentHighlightedIndex = 0;
};

class VXAudioPlayerView : public VXPlayerView {
public:
    // The time a highlight change slides the lines.
    static constexpr double kLyricMoveDuration = 0.5;

    static std::shared_ptr<VXAudioPlayerView> create(const platform::Rect& frame = {}) {
        return make<VXAudioPlayerView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    void showLyric(const std::vector<std::string>& texts);
    void setCurrentHighlightedIndex(int32_t index);
    void MoveToNextLine();
    void highlightedTextForIndex(int32_t index);
    const std::shared_ptr<VXLyricView>& lyricView() const { return _lyricView; }
    // The clipping view that holds the lyric view.
    const std::shared_ptr<platform::View>& lyricArea() const { return _lyricArea; }

private:
    // The stretch the shown controls leave free: below the top bar, above the transport bar, and as far
    // from the left edge as the side column stands from the right, so that centred lines stay centred.
    platform::Rect lyricAreaFrame() const;
    // Gives the lyric view this view's size and puts the highlighted line's top at the middle of this view.
    void placeLyricView();

    std::shared_ptr<platform::View> _lyricArea;
    std::shared_ptr<VXLyricView> _lyricView;
};

}  // namespace vexo
