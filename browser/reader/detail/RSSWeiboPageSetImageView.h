#pragma once
// The picture view of the detail pages: a grey box with a white border and a turning indicator until its
// picture arrives; a tap tells the delegate the picture's address.
#include <memory>
#include <string>

#include "browser/reader/views/WeiboPageSetImageView.h"

namespace platform {
class ActivityIndicatorView;
}

namespace browser {

class RSSWeiboPageSetImageViewDelegate {
public:
    virtual ~RSSWeiboPageSetImageViewDelegate() = default;
    virtual void imageClickedWithUrl(const std::string& url) = 0;
};

class RSSWeiboPageSetImageView : public WeiboPageSetImageView {
public:
    static std::shared_ptr<RSSWeiboPageSetImageView> create(const platform::Rect& frame = {}) {
        return make<RSSWeiboPageSetImageView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    std::weak_ptr<RSSWeiboPageSetImageViewDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<RSSWeiboPageSetImageViewDelegate> d) { _delegate = std::move(d); }
    // Whether the picture is scaled and cut to the box (otherwise shown as it came).
    bool bNeedScale() const { return _bNeedScale; }
    void setBNeedScale(bool scale) { _bNeedScale = scale; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityView() const { return _activityView; }

    // Starts the indicator, then loads the address cache-first.
    void setStrUrl(const std::string& url);
    void showImage(std::shared_ptr<platform::Image> image) override;
    void layoutSubviews() override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;

private:
    std::weak_ptr<RSSWeiboPageSetImageViewDelegate> _delegate;
    std::shared_ptr<platform::ActivityIndicatorView> _activityView;
    bool _bNeedScale = true;
};

}  // namespace browser
