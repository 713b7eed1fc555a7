#pragma once
// A row of posters (views tagged 1000, 1001, ...): ten large ones or six small ones, placed by orientation.
#include <memory>
#include <vector>

#include "browser/moviepage/VideoChannel.h"
#include "platform/ui/View.h"

namespace browser {

class VideoItemView;

class VideoListView : public platform::View {
public:
    static constexpr int kFirstTag = 1000;

    static std::shared_ptr<VideoListView> create(const platform::Rect& frame, int imageType);
    void layoutSubviews() override;

    // Item i goes to the view tagged 1000 + i; views beyond a shorter list are cleared.
    void setVideoArray(const std::vector<ContentItem>& items);
    void startRefresh();
    void stopRefresh();
    void setIsLand(bool land);
    void setShowWidth(int width);

    std::shared_ptr<VideoItemView> itemView(int index) const;
    const std::vector<ContentItem>& videoArray() const { return _videoArray; }
    int imageType() const { return _imageType; }
    bool isLand() const { return _isLand; }

private:
    std::vector<ContentItem> _videoArray;
    int _imageType = 0;
    bool _isLand = true;
    int _showWidth = 0;
};

}  // namespace browser
