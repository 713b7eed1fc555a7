#pragma once
// One poster of the movie page: background, default icon, poster image, spinner and title. A touch that
// ends inside a poster with a link posts "open_video_link" (object: this view, {"videoLink": link}).
#include <memory>
#include <optional>
#include <string>

#include "browser/moviepage/VideoChannel.h"
#include "platform/ui/View.h"

namespace platform {
class ActivityIndicatorView;
class ImageView;
class Label;
}  // namespace platform

namespace kit {
class ImageDownload;
}

namespace browser {

inline constexpr const char* kOpenVideoLinkNotification = "open_video_link";

class VideoItemView : public platform::View {
public:
    static std::shared_ptr<VideoItemView> create(const platform::Rect& frame = {}) {
        return make<VideoItemView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;

    // Shows the item; a missing one does nothing.
    void setVideoItem(const std::optional<ContentItem>& item);
    // Back to the empty poster: no link, no title, the default icon.
    void clearVideoItem();
    void setImageType(int type);
    void startRefresh();
    void stopRefresh();

    const std::string& videoLink() const { return _videoLink; }
    int imageType() const { return _imageType; }
    const std::shared_ptr<platform::Label>& videoTitle() const { return _videoTitle; }
    const std::shared_ptr<platform::ImageView>& posterView() const { return _posterView; }
    const std::shared_ptr<platform::ImageView>& videoIcon() const { return _videoIcon; }
    const std::shared_ptr<platform::ActivityIndicatorView>& indicatorView() const { return _indicatorView; }

private:
    std::shared_ptr<platform::ImageView> _backgroudImageView;
    std::shared_ptr<platform::ImageView> _videoIcon;
    std::shared_ptr<platform::ImageView> _posterView;
    std::shared_ptr<platform::ActivityIndicatorView> _indicatorView;
    std::shared_ptr<platform::Label> _videoTitle;
    std::shared_ptr<kit::ImageDownload> _download;
    std::string _videoLink;
    int _imageType = 0;
};

}  // namespace browser
