#pragma once
// A channel's thumbnail in a frame that turns green while the channel is subscribed, with the microblog
// badge on its top-right corner for microblog channels.
#include <memory>

#include "browser/subscribe/ChannelData.h"
#include "platform/base/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace browser {

class ChannelIconView : public platform::View {
public:
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    const std::shared_ptr<ChannelData>& channel() const { return _channel; }
    void setChannel(std::shared_ptr<ChannelData> channel);
    void handleChannelUpdate(const ChannelData& channel);
    platform::Value getChannelInfo() const;

    bool isForLook = false;
    bool isQuickLink = false;
    const std::shared_ptr<platform::ImageView>& img() const { return _img; }
    const std::shared_ptr<platform::ImageView>& weiBoFlag() const { return _weiBoFlag; }
    const std::shared_ptr<platform::View>& bgView() const { return _bgView; }

    static platform::Color frameColor(bool selected);

private:
    std::shared_ptr<platform::ImageView> _img, _weiBoFlag;
    std::shared_ptr<platform::View> _bgView;
    std::shared_ptr<ChannelData> _channel;
};

}  // namespace browser
