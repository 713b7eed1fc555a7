#pragma once
// The page counter at the bottom of the detail pages: "page / count" and a down arrow while more pages
// follow.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class PageCountLabel : public platform::View {
public:
    static std::shared_ptr<PageCountLabel> create(const platform::Rect& frame = {}) {
        return make<PageCountLabel>(frame);
    }
    static platform::Size suggestedSize() { return {160, 40}; }
    void initWithFrame(const platform::Rect& frame) override;
    // index < count.
    void setPageCount(unsigned count, unsigned index);

    const std::shared_ptr<platform::Label>& lblPageCount() const { return _lblPageCount; }
    const std::shared_ptr<platform::ImageView>& vArrow() const { return _vArrow; }

private:
    std::shared_ptr<platform::Label> _lblPageCount;
    std::shared_ptr<platform::ImageView> _vArrow;
};

}  // namespace browser
