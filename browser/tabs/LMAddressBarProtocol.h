#pragma once
// What the content-view manager asks of the address bar. The button and tip methods are optional: the
// `responds…` queries say whether the bar answers them.
#include <optional>

#include "platform/base/URL.h"

namespace browser {

class LMAddressBarProtocol {
public:
    virtual ~LMAddressBarProtocol() = default;
    virtual void setProgress(float progress) = 0;
    virtual void setUrl(const std::optional<platform::URL>& url) = 0;
    virtual std::optional<platform::URL> url() const = 0;
    virtual void setSafeState(int state) = 0;
    virtual void setAddressBarSafeStateCheckingAnimation(bool animating) = 0;
    virtual int addressBarSafeState() const = 0;

    virtual bool respondsToShow12306Button() const { return false; }
    virtual void show12306Button(bool) {}
    virtual void show12306ButtonTips() {}
    virtual bool respondsToShowDownloadButton() const { return false; }
    virtual void showDownloadButton(bool) {}
    virtual void showDownloadButtonTips() {}
};

}  // namespace browser
