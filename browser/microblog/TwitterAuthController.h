#pragma once
// The microblog log-in screen. Its pages and the account exchange belong to the microblog client; until
// they land the screen is a controller that can be shown and reports its outcome to its delegate.
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace browser {

class TwitterAuthController;

class TwitterAuthControllerDelegate {
public:
    virtual ~TwitterAuthControllerDelegate() = default;
    virtual void twitterAuthControllerDidCanceled(TwitterAuthController& controller) = 0;
    virtual void twitterAuthControllerAuthSucceeded(TwitterAuthController& controller) = 0;
    virtual void twitterAuthControllerAuthFailed(TwitterAuthController& controller,
                                                 const std::string& message) = 0;
};

class TwitterAuthController : public platform::ViewController {
public:
    static std::shared_ptr<TwitterAuthController> create() { return make<TwitterAuthController>(); }
    std::weak_ptr<TwitterAuthControllerDelegate> delegate() const { return _delegate; }
    void setDelegate(std::weak_ptr<TwitterAuthControllerDelegate> delegate) {
        _delegate = std::move(delegate);
    }
    void show() { _shown = true; }
    void dismiss() { _shown = false; }
    bool isShown() const { return _shown; }

private:
    std::weak_ptr<TwitterAuthControllerDelegate> _delegate;
    bool _shown = false;
};

}  // namespace browser
