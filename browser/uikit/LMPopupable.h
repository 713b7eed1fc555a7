#pragma once
// The popupable behaviour over any platform controller class: the not-retained parent, presenting in a
// popup host, dismissing through it, loading the view, no frame picture and no insets unless overridden.
#include <memory>

#include "browser/uikit/LMPopupableViewControllerProtocol.h"
#include "platform/ui/ViewController.h"

namespace browser {

template <class Base>
class LMPopupable : public Base, public LMPopupableViewControllerProtocol {
public:
    using Base::Base;

    std::shared_ptr<platform::ViewController> parentPopupViewController() const override {
        return _parent.lock();
    }
    void setParentPopupViewController(const std::shared_ptr<platform::ViewController>& parent) override {
        _parent = parent;
    }
    void present() override {
        popupable::present(std::static_pointer_cast<platform::ViewController>(self()));
    }
    void dismiss() override { popupable::dismiss(_parent.lock()); }
    void forceLoad() override { popupable::forceLoad(*this); }
    std::optional<std::string> backgroundImageName() const override { return std::nullopt; }
    platform::EdgeInsets contentEdgeInsets() const override { return {}; }
    // Goes to the parent when there is one.
    void dismissModalViewControllerAnimated(bool animated) {
        popupable::dismissModal(*this, _parent.lock(), animated);
    }

protected:
    std::shared_ptr<platform::ViewController> self() {
        return std::static_pointer_cast<platform::ViewController>(this->shared_from_this());
    }

private:
    std::weak_ptr<platform::ViewController> _parent;
};

}  // namespace browser
