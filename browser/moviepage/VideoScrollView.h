#pragma once
// The featured channel's large posters: five a page with arrows and an indicator in landscape, two rows of
// four in portrait (a height of 550 or more).
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "browser/moviepage/VideoChannel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class PageControl;
}  // namespace platform

namespace browser {

class VideoListView;

class VideoScrollView : public platform::View, public platform::ScrollViewDelegate {
public:
    static std::shared_ptr<VideoScrollView> create(const platform::Rect& frame = {}) {
        return make<VideoScrollView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    void setVideoArray(const std::vector<ContentItem>& items);
    void startRefresh();
    void stopRefresh();
    // Nothing below 5 items; else items 1 to 4 and the next ones, at most 4.
    static std::optional<std::pair<std::vector<ContentItem>, std::vector<ContentItem>>>
    makeSmallArrayForBigArray(const std::vector<ContentItem>& items);
    void nextPage();
    void previousPage();

    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return _scrollView; }
    const std::shared_ptr<VideoListView>& upperRow() const { return _upperRow; }
    const std::shared_ptr<VideoListView>& lowerRow() const { return _lowerRow; }
    const std::shared_ptr<platform::Button>& nextButton() const { return _nextButton; }
    const std::shared_ptr<platform::Button>& previousButton() const { return _previousButton; }
    const std::shared_ptr<platform::PageControl>& pageControl() const { return _pageControl; }
    int countPage() const { return _countPage; }

private:
    void goToPage(int page);

    std::shared_ptr<platform::ScrollView> _scrollView;
    std::shared_ptr<VideoListView> _upperRow, _lowerRow;
    std::shared_ptr<platform::Button> _nextButton, _previousButton;
    std::shared_ptr<platform::PageControl> _pageControl;
    std::vector<ContentItem> _videoArray;
    int _countPage = 2;
    int _pageIndex = 0;
};

}  // namespace browser
