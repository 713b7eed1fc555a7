#pragma once
// One dividing line of a thumbnail page: whenever its frame is set it shows the line image the reader
// keeps in the process-wide dictionary for its type and direction (horizontal when width >= height).
#include <memory>
#include <string>

#include "platform/ui/ImageView.h"

namespace browser {

class SeparatorLine : public platform::ImageView {
public:
    static std::shared_ptr<SeparatorLine> create(const platform::Rect& frame = {}) {
        return make<SeparatorLine>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;
    void setFrame(const platform::Rect& frame) override;

    int lineType() const { return _lineType; }
    // Keeps the image until the frame is set again (the page sets every line's frame in its layout).
    void setLineType(int lineType);

    // The dictionary key of the line image for a type and a frame.
    static std::string imageKey(int lineType, const platform::Rect& frame);

private:
    int _lineType = 0;
};

}  // namespace browser
