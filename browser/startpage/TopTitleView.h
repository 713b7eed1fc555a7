#pragma once
// The undo bar of the most-visited page: "已隐藏该记录。" with undo, restore-all and close buttons. It fades
// in when shown and fades out by itself 20 s after it was last shown; a hidden bar stays in place,
// transparent.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Button;
class ImageView;
class Label;
class Timer;
}  // namespace platform

namespace browser {

class TopTitleViewDelegate {
public:
    virtual ~TopTitleViewDelegate() = default;
    virtual void undo() = 0;
    virtual void restore() = 0;
    virtual void close() = 0;
};

class TopTitleView : public platform::View {
public:
    static constexpr double kAutoHideSeconds = 20;
    static constexpr double kFadeSeconds = 0.3;

    ~TopTitleView() override;
    void initWithFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;

    void show(bool animated);
    void hide(bool animated);
    void onUndo();
    void onRestore();
    void onClose();
    void onTimer();

    void setDelegate(std::weak_ptr<TopTitleViewDelegate> delegate) { _delegate = std::move(delegate); }
    const std::shared_ptr<platform::Label>& msg() const { return _msg; }
    const std::shared_ptr<platform::Button>& undoButton() const { return _undo; }
    const std::shared_ptr<platform::Button>& restoreButton() const { return _restore; }
    const std::shared_ptr<platform::Button>& closeButton() const { return _close; }

private:
    void fadeTo(double alpha, bool animated);

    std::shared_ptr<platform::ImageView> _bg;
    std::shared_ptr<platform::Label> _msg;
    std::shared_ptr<platform::Button> _undo, _restore, _close;
    std::shared_ptr<platform::Timer> _timer;
    std::weak_ptr<TopTitleViewDelegate> _delegate;
};

}  // namespace browser
