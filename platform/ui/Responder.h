#pragma once
// The responder chain: touches go to the next responder unless handled; one first responder per window.
#include <memory>

#include "platform/ui/Touch.h"

namespace platform {

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;

    virtual Responder* nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder();
    virtual bool isFirstResponder() const;

    // By default each passes the touches on to the next responder.
    virtual void touchesBegan(const TouchSet& touches, Event* event);
    virtual void touchesMoved(const TouchSet& touches, Event* event);
    virtual void touchesEnded(const TouchSet& touches, Event* event);
    virtual void touchesCancelled(const TouchSet& touches, Event* event);

    // The view whose input accessory and input view a first responder shows (none by default).
    virtual std::shared_ptr<class View> inputAccessoryView() const { return nullptr; }
};

}  // namespace platform
