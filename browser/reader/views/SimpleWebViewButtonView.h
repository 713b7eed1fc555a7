/*
 * Declares a view that creates its two buttons during initWithFrame and hands them out for the
 * owner to wire up and enable.
 */
#pragma once
// The back and forward buttons of the in-reader web page's navigation bar.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Button;
}

namespace browser {

class SimpleWebViewButtonView : public platform::View {
public:
    static std::shared_ptr<SimpleWebViewButtonView> create(const platform::Rect& frame = {}) {
        return make<SimpleWebViewButtonView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    const std::shared_ptr<platform::Button>& backwordButton() const { return _backwordButton; }
    const std::shared_ptr<platform::Button>& forwordButton() const { return _forwordButton; }

private:
    // Must run after the base class has taken the frame, because the button height is worked out
    // from bounds().
    void initialize();

    std::shared_ptr<platform::Button> _backwordButton;
    std::shared_ptr<platform::Button> _forwordButton;
};

}  // namespace browser
