#pragma once
// The start page's pager: the most-visited page, the navigation page and the video page side by side in a
// strip, a tab bar of three segments along the bottom, page changes by segment or by a one-finger swipe,
// and the page last chosen kept in the user defaults ("startPageIndex") so the start page opens on it.
#include <memory>

#include "browser/tabs/LMViewPluginProtocol.h"
#include "platform/ui/View.h"

namespace platform {
class GestureRecognizer;
class ImageView;
class PanGestureRecognizer;
class ScrollView;
}  // namespace platform

namespace browser {

class DeleteEventScheduler;
class MostVisitView;
class SVSegmentControl;
class WebsitesView;

inline constexpr const char* kStartPageIndexKey = "startPageIndex";
inline constexpr const char* kAppNotFirstStartKey = "key_appNotFirstStart";

class NewWebStartViewEnterEditDelegate {
public:
    virtual ~NewWebStartViewEnterEditDelegate() = default;
    virtual void enterEditMode() = 0;
    virtual void exitEditMode() = 0;
};

class NewWebStartView : public platform::View,
                        public LMScrollableViewProtocol,
                        public NewWebStartViewEnterEditDelegate {
public:
    static constexpr double kBarHeight = 50;
    static constexpr double kSwipeDistance = 50;

    static std::shared_ptr<NewWebStartView> create() { return platform::View::make<NewWebStartView>(); }
    ~NewWebStartView() override;
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    void setHidden(bool hidden) override;

    void onShow();
    void onHide();
    void enterEditMode() override;
    void exitEditMode() override;

    void changePageToIndex(int index, bool animated);
    void setDefaultStartPage(int index);
    void showStartPage();
    void segmentControlValueChange();
    void handleGesture(platform::GestureRecognizer& recognizer);
    void websiteResourceDidFinishUpgradeding();
    // Resigns the first responder found first, depth first, in the view's subtree.
    static bool findAndResignFirstResponder(const std::shared_ptr<platform::View>& view);
    // The orientation of the last layout pass of any pager: 1 for a width of 1024, else 2; 0 before any.
    static int orientationMark();

    void scrollToTop() override;
    void scrollToBottom() override;
    void scrollTo(double offset) override;
    platform::Size scrollViewContentSize() const override;
    platform::Point scrollViewContentOffset() const override;
    platform::Rect scrollViewFrame() const override;

    int currentPageIndex() const { return _currentPageIndex; }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return _scrollView; }
    const std::shared_ptr<MostVisitView>& mostVisitView() const { return _view1; }
    const std::shared_ptr<WebsitesView>& websitesView() const { return _view2; }
    const std::shared_ptr<platform::View>& videoView() const { return _view3; }
    const std::shared_ptr<platform::ImageView>& coverView() const { return _coverView; }
    const std::shared_ptr<SVSegmentControl>& segmentControl() const { return _segmentControl; }
    const std::shared_ptr<platform::PanGestureRecognizer>& panGestureRecognizer() const { return _pan; }
    const std::shared_ptr<DeleteEventScheduler>& deleteEventScheduler() const {
        return _deleteEventScheduler;
    }

private:
    std::shared_ptr<platform::ScrollView> _scrollView;
    std::shared_ptr<MostVisitView> _view1;
    std::shared_ptr<WebsitesView> _view2;
    std::shared_ptr<platform::View> _view3;
    std::shared_ptr<platform::ImageView> _coverView;
    std::shared_ptr<SVSegmentControl> _segmentControl;
    int _currentPageIndex = 0;
    platform::Rect _previousFrame;
    std::shared_ptr<platform::PanGestureRecognizer> _pan;
    std::shared_ptr<DeleteEventScheduler> _deleteEventScheduler;
};

}  // namespace browser
