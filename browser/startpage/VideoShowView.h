#pragma once
// The video show area: the cover carousel over (portrait) or beside (landscape) the ranked lists.
#include <memory>

#include "platform/ui/View.h"

namespace browser {

class ChannelView;
class CoverView;

// Whether the status bar stands in one of the two portrait orientations.
bool videoPagePortrait();

class VideoShowView : public platform::View {
public:
    static std::shared_ptr<VideoShowView> create(const platform::Rect& frame = {}) {
        return make<VideoShowView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    // Passed on to the carousel only.
    void onShow();
    void onHide();

    const std::shared_ptr<ChannelView>& channelView() const { return _channelView; }
    const std::shared_ptr<CoverView>& coverView() const { return _coverView; }

private:
    std::shared_ptr<ChannelView> _channelView;
    std::shared_ptr<CoverView> _coverView;
};

}  // namespace browser
