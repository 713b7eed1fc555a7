#pragma once
// The 40-point bar at the top of the content at start that offers the tabs of the last run: restore,
// close, and "do not remind me again" sent with either answer.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class LMTabRestoreTipBar;

class LMTabRestoreTipBarDelegate {
public:
    virtual ~LMTabRestoreTipBarDelegate() = default;
    virtual void tipBarOnRestore(LMTabRestoreTipBar& bar, bool neverRemind) = 0;
    virtual void tipBarOnClose(LMTabRestoreTipBar& bar, bool neverRemind) = 0;
};

class LMTabRestoreTipBar : public platform::View {
public:
    static std::shared_ptr<LMTabRestoreTipBar> create(const platform::Rect& frame) {
        return make<LMTabRestoreTipBar>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    std::shared_ptr<LMTabRestoreTipBarDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LMTabRestoreTipBarDelegate> d) { _delegate = std::move(d); }
    bool neverRemind() const { return _neverRemind; }

    void onRestoreButtonClicked();
    void onNeverRemindButtonClicked();
    void onCloseButtonClicked();

    const std::shared_ptr<platform::Label>& msg() const { return _msg; }
    const std::shared_ptr<platform::Button>& restoreButton() const { return _restoreButton; }
    const std::shared_ptr<platform::Button>& neverRemindButton() const { return _neverRemindButton; }
    const std::shared_ptr<platform::Button>& closeButton() const { return _closeButton; }

private:
    std::shared_ptr<platform::ImageView> _bg;
    std::shared_ptr<platform::Label> _msg;
    std::shared_ptr<platform::Button> _restoreButton, _neverRemindButton, _closeButton;
    bool _neverRemind = false;
    std::weak_ptr<LMTabRestoreTipBarDelegate> _delegate;
};

}  // namespace browser
