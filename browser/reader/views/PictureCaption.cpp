/*
 * Fits the two labels of a caption into one row by measured text width: the date keeps its full
 * width and the title is cut to what remains.
 */
#include "browser/reader/views/PictureCaption.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/ui/Label.h"

namespace browser {
namespace {

double textWidth(const platform::Label* label) {
    return label && !label->text().empty() ? platform::sizeWithFont(label->text(), label->font()).width : 0;
}

}  // namespace

bool layoutPictureCaption(platform::Label* title, platform::Label* date, double width, double height) {
    const double d = textWidth(date);
    if (width <= d + 20 || height <= 30) {
        platform::log::info("给定的宽度小于信息显示需要的最小宽度（没有title显示的地方啦");
        return false;
    }
    double dateX = 5 + 10;
    if (title) {
        // In a picture 200 wide with a 60-point date, the title gets at most 120, so the date
        // starts at 135 and ends at 195.
        title->setFrame({5, 5, std::min(textWidth(title), width - (d + 20)), 20});
        dateX = title->frame().origin.x + title->frame().size.width + 10;
    }
    if (date) date->setFrame({dateX, 5, d, 20});
    return true;
}

}  // namespace browser
