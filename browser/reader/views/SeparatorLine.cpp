/*
 * Shows the stored picture of one dividing line, looked up afresh at each frame change by line
 * type and shape.
 */
#include "browser/reader/views/SeparatorLine.h"

#include "browser/shell/utilities/GlobalDictionary.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace browser {

void SeparatorLine::initWithFrame(const platform::Rect& frame) {
    platform::ImageView::initWithFrame(frame);
    setBackgroundColor(platform::Color::clearColor());
    // The image is centred without scaling, so clipping cuts it to the line's frame.
    setContentMode(platform::ContentMode::Center);
    setClipsToBounds(true);
}

// Type 2 gives "1", while types other than 2, 4 and 5 share "2"; a 300 by 1 frame of type 2 ends
// in "1H".
std::string SeparatorLine::imageKey(int lineType, const platform::Rect& frame) {
    const char* line = lineType == 2 ? "1" : lineType == 4 ? "4" : lineType == 5 ? "5" : "2";
    const char* direction = frame.size.width >= frame.size.height ? "H" : "V";
    return std::string("GlobalDictionaryKeyRSSReaderImageLine") + line + direction;
}

void SeparatorLine::setFrame(const platform::Rect& frame) {
    platform::ImageView::setFrame(frame);
    setImage(GlobalDictionary::objectForKey<platform::Image>(imageKey(_lineType, frame)));
}

void SeparatorLine::setLineType(int lineType) {
    _lineType = lineType;
    setNeedsLayout();
}

}  // namespace browser
