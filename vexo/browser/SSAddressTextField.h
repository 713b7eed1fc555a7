#pragma once
// The browser's address field: a rounded URL field with a reload or stop button on the right that follows
// the loading state (none until the state first changes) and moving stripes behind the text while loading.
// The phone variant always shows its reload button on the left too, and starts its text further right.
#include <memory>

#include "vexo/browser/SSAddressTextFieldBackgroundView.h"
#include "vexo/browser/SSTextField.h"

namespace platform {
class Button;
}

namespace vexo {

class SSAddressTextField : public SSTextField {
public:
    static std::shared_ptr<SSAddressTextField> create(const platform::Rect& frame = {}) {
        return make<SSAddressTextField>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    bool isLoading() const { return _loading; }
    // Nothing happens when the value is the current one.
    void setLoading(bool loading);
    const std::shared_ptr<platform::Button>& reloadButton() const { return _reloadButton; }
    const std::shared_ptr<platform::Button>& stopButton() const { return _stopButton; }
    const std::shared_ptr<SSAddressTextFieldBackgroundView>& backgroundView() const {
        return _backgroundView;
    }

    // (width − 24, round((height − 18) / 2), 16, 18) of the field's own size.
    platform::Rect rightViewRectForBounds(const platform::Rect& bounds) const override;
    void layoutSubviews() override;

private:
    bool _loading = false;
    std::shared_ptr<platform::Button> _reloadButton;
    std::shared_ptr<platform::Button> _stopButton;
    std::shared_ptr<SSAddressTextFieldBackgroundView> _backgroundView;
};

class SSAddressTextField_iPhone : public SSAddressTextField {
public:
    static std::shared_ptr<SSAddressTextField_iPhone> create(const platform::Rect& frame = {}) {
        return make<SSAddressTextField_iPhone>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
};

}  // namespace vexo
