#pragma once
// The focus-cover carousel of the video page: one cover per page with seamless wrap-around (a copy of the
// last cover before the first and of the first after the last), arrows, a description bar with a play
// button, and a change to the next cover every 10 seconds while shown. Until the first focus
// notification, every fourth automatic change (across all carousels) asks the engine for data again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/startpage/VRDataItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

namespace browser {

class ExtendPageControl;
class RTAttributedLabel;

class CoverView : public platform::View, public platform::ScrollViewDelegate {
public:
    static constexpr double kChangeSeconds = 10;
    static constexpr int kRetryEveryChanges = 4;

    static std::shared_ptr<CoverView> create(const platform::Rect& frame = {}) {
        return make<CoverView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    ~CoverView() override;
    void layoutSubviews() override;

    void onShow() { startTimer(); }
    void onHide() { cancelTimer(); }
    void updateData();
    void onVideoRecommandFocusUpdate();
    void pageVIewIndexChanged();
    void leftArrowClicked();
    void rightArrowClicked();
    void onPlay();
    void openCoverUrl(const platform::Button& button);
    void startTimer();
    void cancelTimer();
    void changeCover();
    void adjustContentOffset(int index);
    void updateDescription(const std::string& description, const std::string& title);
    std::shared_ptr<platform::Button> getCurrentCoverButton() const;

    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return _scrollView; }
    const std::shared_ptr<ExtendPageControl>& pageView() const { return _pageView; }
    const std::shared_ptr<RTAttributedLabel>& descriptionLable() const { return _descriptionLable; }
    const std::vector<std::shared_ptr<platform::Button>>& imageButtonsArray() const {
        return _imageButtonsArray;
    }
    const std::shared_ptr<platform::Button>& leftButton() const { return _leftButton; }
    const std::shared_ptr<platform::Button>& rightButton() const { return _rightButton; }
    const std::shared_ptr<platform::ImageView>& descriptionView() const { return _descriptionView; }
    const std::shared_ptr<platform::Button>& playButton() const { return _playButton; }
    bool isTimerArmed() const { return _timer != 0; }
    // The automatic changes counted before the first focus notification (shared by all carousels).
    static int changeCount();

private:
    void updatePageView(const std::vector<std::string>& titles);
    void updateScrollView(const std::vector<VRDataItemFocus>& covers);
    std::shared_ptr<platform::Button> makeCoverButton(const VRDataItemFocus& cover);
    void placeButtons();

    std::shared_ptr<platform::ScrollView> _scrollView;
    std::shared_ptr<platform::Button> _leftButton, _rightButton;
    std::shared_ptr<platform::ImageView> _bottomView;
    std::shared_ptr<ExtendPageControl> _pageView;
    std::shared_ptr<platform::ImageView> _descriptionView;
    std::shared_ptr<platform::ImageView> _playIndicator;
    std::shared_ptr<platform::Button> _playButton;
    std::shared_ptr<RTAttributedLabel> _descriptionLable;
    std::vector<std::shared_ptr<platform::Button>> _imageButtonsArray;
    std::vector<VRDataItemFocus> _coverDatas;
    bool _requestFinished = false;
    std::uint64_t _timer = 0;
    platform::NotificationCenter::Token _observer = 0;
};

}  // namespace browser
