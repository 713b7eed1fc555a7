#pragma once
// A check box with a label beside it; a tap toggles the box and tells the delegate.
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace vexo {

class SHCheckboxDelegate {
public:
    virtual ~SHCheckboxDelegate() = default;
    virtual void checkboxButtonTouched(platform::Button& button) = 0;
};

class SHCheckboxAndLabelView : public platform::View {
public:
    static std::shared_ptr<SHCheckboxAndLabelView> initWithLabelTitle(const std::string& title,
                                                                      std::weak_ptr<SHCheckboxDelegate> delegate);
    void initWithFrame(const platform::Rect& frame) override;
    void btnClicked();
    // Passes the touches on and highlights the box while it is not ticked.
    void touchesBegan(const platform::TouchSet& touches, platform::Event* event) override;

    bool checkboxSelected() const { return _checkboxSelected; }
    void setCheckboxSelected(bool selected) { _checkboxSelected = selected; }
    std::shared_ptr<platform::Button> btnCheckBox() const { return _btnCheckBox; }
    std::shared_ptr<platform::Label> lblText() const { return _lblText; }
    std::shared_ptr<SHCheckboxDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<SHCheckboxDelegate> delegate) { _delegate = std::move(delegate); }

private:
    std::weak_ptr<SHCheckboxDelegate> _delegate;
    bool _checkboxSelected = false;
    std::shared_ptr<platform::Button> _btnCheckBox;
    std::shared_ptr<platform::Label> _lblText;
};

}  // namespace vexo
