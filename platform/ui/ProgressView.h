/*
 * Holds the bar's style, progress, colours and images; the setters store a value and ask for a
 * redraw, and drawRect() reads them all afresh. Nothing is laid out or cached, so the setters can
 * be called in any order.
 */
#pragma once
// A progress bar: progress 0…1 drawn over a track, with tint colours or images.
#include <optional>

#include "platform/ui/View.h"

namespace platform {

class Image;

enum class ProgressViewStyle { Default = 0, Bar = 1 };

class ProgressView : public View {
public:
    static std::shared_ptr<ProgressView> create(const Rect& frame = {}) { return make<ProgressView>(frame); }
    static std::shared_ptr<ProgressView> withStyle(ProgressViewStyle style);
    void initWithFrame(const Rect& frame) override;
    ProgressViewStyle progressViewStyle() const { return style_; }
    // Changes the shape of the ends but not the frame; a caller that wants the matching height
    // takes it from sizeThatFits().
    void setProgressViewStyle(ProgressViewStyle s) {
        style_ = s;
        setNeedsDisplay();
    }
    double progress() const { return progress_; }
    // Clamped to 0…1.
    void setProgress(double p, bool animated = false);
    const std::optional<Color>& progressTintColor() const { return progressTint_; }
    // nullopt brings back the built-in colour. The tint has no effect while a progress image is
    // set.
    void setProgressTintColor(std::optional<Color> c) {
        progressTint_ = std::move(c);
        setNeedsDisplay();
    }
    const std::optional<Color>& trackTintColor() const { return trackTint_; }
    void setTrackTintColor(std::optional<Color> c) {
        trackTint_ = std::move(c);
        setNeedsDisplay();
    }
    void setProgressImage(std::shared_ptr<Image> i) {
        progressImage_ = std::move(i);
        setNeedsDisplay();
    }
    // A null image returns the track to its tint colour.
    void setTrackImage(std::shared_ptr<Image> i) {
        trackImage_ = std::move(i);
        setNeedsDisplay();
    }
    void drawRect(const Rect& rect) override;
    // Keeps the offered width and fixes the height, with the same 11 and 9 that withStyle() uses;
    // change both together.
    Size sizeThatFits(Size size) const override {
        return {size.width, style_ == ProgressViewStyle::Bar ? 11.0 : 9.0};
    }

private:
    ProgressViewStyle style_ = ProgressViewStyle::Default;
    double progress_ = 0;
    std::optional<Color> progressTint_, trackTint_;
    std::shared_ptr<Image> progressImage_, trackImage_;
};

}  // namespace platform
