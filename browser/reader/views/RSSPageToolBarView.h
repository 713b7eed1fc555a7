#pragma once
// The bar of the magazine pages: back and catalogue buttons at the left, send, and a right group with the
// refresh button (its spinner takes its place while refreshing) and the full-screen button. The bar made
// for the my-microblog channel carries the unread-message badge on its refresh button. The owner attaches
// the buttons' actions.
#include <memory>
#include <string>

#include "browser/shell/utilities/UpdateMessageCount.h"
#include "platform/ui/View.h"

namespace platform {
class ActivityIndicatorView;
class Button;
class ImageView;
}  // namespace platform

namespace browser {

class RSSPageToolBarView : public platform::View, public UpdateMessageCountDelegate {
public:
    static std::shared_ptr<RSSPageToolBarView> initWithFrameTitle(const platform::Rect& frame,
                                                                  const std::string& title);
    ~RSSPageToolBarView() override;
    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    // Shows the spinner in place of the refresh button, and back.
    void startRefreshAnimation();
    void stopRefreshAnimation();
    bool isRefreshing() const;
    // Restyles the full-screen button from the reader's full-screen state.
    void onUpdateScreenMode();
    // A number shows that count; a string hides the badge; anything else is ignored.
    void updateMessageCount(const platform::Value& count) override;
    void updateMessageCountInternal(int count);

    const std::shared_ptr<platform::Button>& backButton() const { return _backButton; }
    const std::shared_ptr<platform::Button>& rssCatalogButton() const { return _rssCatalogButton; }
    const std::shared_ptr<platform::Button>& sendButton() const { return _sendButton; }
    const std::shared_ptr<platform::Button>& refreshButton() const { return _refreshButton; }
    const std::shared_ptr<platform::Button>& fullButton() const { return _fullButton; }
    const std::shared_ptr<platform::ImageView>& iconViewNew() const { return _iconViewNew; }
    const std::shared_ptr<UpdateMessageCount>& updateMessageCountView() const { return _updateMessageCount; }
    const std::shared_ptr<platform::ActivityIndicatorView>& activityIndicatorView() const {
        return _activityIndicatorView;
    }
    const std::shared_ptr<platform::View>& rightView() const { return _rightView; }

private:
    void build(const std::string& title);

    std::shared_ptr<platform::Button> _backButton, _rssCatalogButton, _sendButton, _refreshButton,
        _fullButton;
    std::shared_ptr<platform::ImageView> _iconViewNew;
    std::shared_ptr<UpdateMessageCount> _updateMessageCount;
    std::shared_ptr<platform::ActivityIndicatorView> _activityIndicatorView;
    std::shared_ptr<platform::View> _rightView;
};

}  // namespace browser
