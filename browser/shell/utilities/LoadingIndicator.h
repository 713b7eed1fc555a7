#pragma once
// The reader's loading panel: type 0 is a dark rounded square with a large white spinner over a centred
// white text; type 1 is the reader's loading picture with a grey spinner beside a black text. Showing the
// panel spins the spinner; hiding it stops it.
#include <memory>

#include "platform/ui/ImageView.h"

namespace platform {
class ActivityIndicatorView;
class Label;
}  // namespace platform

namespace browser {

class LoadingIndicator : public platform::ImageView {
public:
    static std::shared_ptr<LoadingIndicator> create(const platform::Rect& frame = {}) {
        return make<LoadingIndicator>(frame);
    }
    // A 138 × 138 panel around the point.
    static std::shared_ptr<LoadingIndicator> createWithCenter(platform::Point center);
    void initWithFrame(const platform::Rect& frame) override;

    long type() const { return type_; }
    // Types 0 and 1 change the look; any other value is only stored.
    void setType(long type);
    void setHidden(bool hidden) override;
    void layoutSubviews() override;

    const std::shared_ptr<platform::Label>& titleLabel() const { return _titlelabel; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityIndicator() const {
        return _activityIndicator;
    }
    const std::shared_ptr<platform::ImageView>& pictureView() const { return imageView_; }

private:
    long type_ = 0;
    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::Label> _titlelabel;
    std::shared_ptr<platform::ActivityIndicatorView> _activityIndicator;
};

}  // namespace browser
