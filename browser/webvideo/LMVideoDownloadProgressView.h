#pragma once
// The download list's progress bar: always 6 points high, an empty bar with the filled part at its left.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class ImageView;
}

namespace browser {

class LMVideoDownloadProgressView : public platform::View {
public:
    static constexpr double kHeight = 6;
    static std::shared_ptr<LMVideoDownloadProgressView> initWithProgress(float progress);
    static std::shared_ptr<LMVideoDownloadProgressView> create(const platform::Rect& frame = {}) {
        return make<LMVideoDownloadProgressView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    // Keeps the origin and width; the height is always 6.
    void setFrame(const platform::Rect& frame) override;
    float progress() const { return _progress; }
    void setProgress(float progress);
    const std::shared_ptr<platform::ImageView>& trackView() const { return _trackView; }
    void layoutSubviews() override;

private:
    float _progress = 0;
    std::shared_ptr<platform::ImageView> _trackView;
    std::shared_ptr<platform::ImageView> _progressView;
};

}  // namespace browser
