#pragma once
// The strip of page points of the page control: up to 13 light grey points spread over its width, and
// where the marker of a page lies on it.
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace browser {

class RSSPagePointView : public platform::View {
public:
    static constexpr int kMostPoints = 13;
    static std::shared_ptr<RSSPagePointView> create(const platform::Rect& frame = {}) {
        return make<RSSPagePointView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    int totalPage() const { return _totalPage; }
    // Redraws only while the old total was 12 or less: from 13 pages on the picture stays the same.
    void setTotalPage(int total);
    // The marker's place for a page (y is 0).
    platform::Point locationForPage(int page) const;
    // The x of every point drawn in a strip of that width.
    static std::vector<double> pointPositions(int totalPage, double width);
    void drawRect(const platform::Rect& rect) override;

private:
    int _totalPage = 0;
};

}  // namespace browser
