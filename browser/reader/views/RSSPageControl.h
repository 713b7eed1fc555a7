#pragma once
// The page control of the thumbnail container's tool bar: a strip of points with a marker at the current
// page and a label at each end. Sliding a finger along it shows the page list of the page under the finger
// above the bar; lifting the finger reports that page to the delegate. It never changes pages itself.
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/View.h"

namespace platform {
class Date;
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class Article;
class RSSPageControl;
class RSSPagePointView;
class RSSPageTableView;

class RSSPageControlDelegate {
public:
    virtual ~RSSPageControlDelegate() = default;
    // The page's articles for the list; nullopt when the channel shows no list.
    virtual std::optional<std::vector<std::shared_ptr<Article>>> pageControlArticlesForPage(RSSPageControl& control,
                                                                                           int page) = 0;
    virtual void pageControlDidSelectedPage(RSSPageControl& control, int page) = 0;
};

class RSSPageControl : public platform::View {
public:
    static std::shared_ptr<RSSPageControl> create(const platform::Rect& frame = {}) {
        return make<RSSPageControl>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    std::weak_ptr<RSSPageControlDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<RSSPageControlDelegate> delegate) { _delegate = std::move(delegate); }
    int totalPage() const { return _totalPage; }
    void setTotalPage(int total);
    int currentPage() const { return _currentPage; }
    void setCurrentPage(int page);
    double rssPageTableViewWidth() const { return _rssPageTableViewWidth; }
    void setRssPageTableViewWidth(double width) { _rssPageTableViewWidth = width; }
    bool isInTouching() const { return _isInTouching; }

    void setBeginPage(unsigned begin, unsigned end);
    void setBeginTime(const platform::Date& begin, const platform::Date& end);
    void setPageTableViewDataSource();

    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesMoved(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesEnded(const platform::TouchSet& touches, platform::Event* event) override;
    void touchesCancelled(const platform::TouchSet& touches, platform::Event* event) override;

    const std::shared_ptr<platform::Label>& firstLabel() const { return _firstLabel; }
    const std::shared_ptr<platform::Label>& finishLabel() const { return _finishLabel; }
    const std::shared_ptr<platform::View>& pageView() const { return _pageView; }
    const std::shared_ptr<platform::View>& sdView() const { return _sdView; }
    const std::shared_ptr<platform::ImageView>& pageDragBarImageView() const { return _pageDragBarImageView; }
    const std::shared_ptr<RSSPagePointView>& pagePointView() const { return _pagePointView; }
    const std::shared_ptr<RSSPageTableView>& pageTableView() const { return _pageTableView; }

private:
    // The page under an x of the bar on the strip.
    int pageAt(double x) const;
    void moveMarkerTo(double x);
    void finishTouch();

    std::weak_ptr<RSSPageControlDelegate> _delegate;
    std::shared_ptr<platform::Label> _firstLabel;
    std::shared_ptr<platform::Label> _finishLabel;
    std::shared_ptr<platform::View> _pageView;
    std::shared_ptr<platform::ImageView> _pageDragBarImageView;
    std::shared_ptr<platform::ImageView> _pageControlSdImageView;
    std::shared_ptr<platform::View> _sdView;
    std::shared_ptr<RSSPagePointView> _pagePointView;
    std::shared_ptr<RSSPageTableView> _pageTableView;
    int _totalPage = 0;
    int _currentPage = 0;
    double _rssPageTableViewWidth = 0;
    bool _isInTouching = false;
};

}  // namespace browser
