#pragma once
// A row of page dots; a tap on the left or right half moves one page back or forward (value-changed).
#include <optional>

#include "platform/ui/Control.h"

namespace platform {

class PageControl : public Control {
public:
    static std::shared_ptr<PageControl> create(const Rect& frame = {}) { return make<PageControl>(frame); }
    void initWithFrame(const Rect& frame) override;
    long numberOfPages() const { return pages_; }
    void setNumberOfPages(long n);
    long currentPage() const { return current_; }
    // Clamped to the pages.
    void setCurrentPage(long p);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool h);
    bool defersCurrentPageDisplay() const { return defers_; }
    void setDefersCurrentPageDisplay(bool d) { defers_ = d; }
    // With deferred display, shows the current page now.
    void updateCurrentPageDisplay();
    long displayedPage() const { return displayed_; }
    Size sizeForNumberOfPages(long n) const;
    void setPageIndicatorTintColor(std::optional<Color> c) {
        dotColor_ = std::move(c);
        setNeedsDisplay();
    }
    void setCurrentPageIndicatorTintColor(std::optional<Color> c) {
        currentDotColor_ = std::move(c);
        setNeedsDisplay();
    }
    void endTrackingWithTouch(Touch* touch, Event* event) override;
    void drawRect(const Rect& rect) override;
    Size sizeThatFits(Size) const override { return sizeForNumberOfPages(pages_); }

private:
    void updateVisibility();
    long pages_ = 0, current_ = 0, displayed_ = 0;
    bool hidesForSinglePage_ = false, defers_ = false;
    std::optional<Color> dotColor_, currentDotColor_;
};

}  // namespace platform
