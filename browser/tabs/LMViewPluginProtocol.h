#pragma once
// Views of plug-ins laid over a page (the starter view of new tabs, reader and movie views): they hear
// when their page is shown and hidden, and may scroll with the page.
#include "platform/ui/Geometry.h"

namespace browser {

class LMViewPluginProtocol {
public:
    virtual ~LMViewPluginProtocol() = default;
    virtual void onShow() {}
    virtual void onHide() {}
    // What the browser shows around the view; a page's defaults unless the plug-in says otherwise.
    virtual bool shouldShowToolbar() { return true; }
    virtual bool shouldShowTabbar() { return true; }
    virtual bool shouldEnablePathShow() { return true; }
    virtual bool shouldShowPathMenu() { return true; }
};

// Views that scroll like a page (the visible content view, and accessory views that choose to).
class LMScrollableViewProtocol {
public:
    virtual ~LMScrollableViewProtocol() = default;
    virtual void scrollToTop() = 0;
    virtual void scrollToBottom() = 0;
    virtual void scrollTo(double offset) = 0;
    virtual platform::Size scrollViewContentSize() const = 0;
    virtual platform::Point scrollViewContentOffset() const = 0;
    virtual platform::Rect scrollViewFrame() const = 0;
};

}  // namespace browser
