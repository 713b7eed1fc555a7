#pragma once
// The bar of an article page: back at the left and a right group with show-comments, comment, share,
// download and full-screen buttons (download and full screen share one slot). Touches that miss its visible
// buttons reach the page beneath. The owner attaches the actions and chooses the buttons shown.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Button;
}

namespace browser {

class ReaderDetailToolBarView : public platform::View {
public:
    static std::shared_ptr<ReaderDetailToolBarView> create(const platform::Rect& frame = {}) {
        return make<ReaderDetailToolBarView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    std::shared_ptr<platform::View> hitTest(platform::Point point, platform::Event* event) override;
    void onUpdateScreenMode();
    // A set flag leaves the button out: hidden and laid out with no size.
    void setIsShowCommentButton(bool leaveOut);
    void setIsCommentShareButton(bool leaveOut);

    const std::shared_ptr<platform::Button>& backButton() const { return _backButton; }
    const std::shared_ptr<platform::Button>& commentShowButton() const { return _commentShowButton; }
    const std::shared_ptr<platform::Button>& commentButton() const { return _commentButton; }
    const std::shared_ptr<platform::Button>& shareButton() const { return _shareButton; }
    const std::shared_ptr<platform::Button>& downloadButton() const { return _downloadButton; }
    const std::shared_ptr<platform::Button>& fullButton() const { return _fullButton; }
    const std::shared_ptr<platform::View>& rightView() const { return _rightView; }

private:
    std::shared_ptr<platform::Button> _backButton, _commentShowButton, _commentButton, _shareButton,
        _downloadButton, _fullButton;
    std::shared_ptr<platform::View> _rightView;
    bool _isCommentShowButton = false, _isCommentButton = false;
};

// The bar of the picture story: back at the left, download at the right; touches elsewhere pass through.
class RSSDetailImageNaviToolBar : public platform::View {
public:
    static std::shared_ptr<RSSDetailImageNaviToolBar> create(const platform::Rect& frame = {}) {
        return make<RSSDetailImageNaviToolBar>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    std::shared_ptr<platform::View> hitTest(platform::Point point, platform::Event* event) override;
    const std::shared_ptr<platform::Button>& backButton() const { return _backButton; }
    const std::shared_ptr<platform::Button>& downloadButton() const { return _downloadButton; }

private:
    std::shared_ptr<platform::Button> _backButton, _downloadButton;
};

}  // namespace browser
