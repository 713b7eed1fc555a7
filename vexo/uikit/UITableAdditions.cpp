/*
 * Measures text in its font to size table cells and labels, and adds up a table's rows over its
 * sections.
 */
#include "vexo/uikit/UITableAdditions.h"

#include <algorithm>

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/TableView.h"

namespace vexo::UITableAdditions {

double cellHeightWithText(const std::string& text, const platform::Font& font) {
    const double width = platform::Screen::mainScreen()->bounds().width() - 14;
    const platform::Size measured =
        platform::sizeWithFont(text, font, platform::Size{width, 8888}, platform::LineBreakMode::WordWrap);
    // On a screen 320 wide the text wraps at 306; a measured height of 20 becomes 44, while 60
    // stays 60.
    return std::max(measured.height, 44.0);
}

unsigned long totalRows(const platform::TableView& table) {
    unsigned long rows = 0;
    // A negative row count is taken as 0, because the cast to unsigned would turn it into a huge
    // number.
    for (long section = 0; section < table.numberOfSections(); ++section)
        rows += static_cast<unsigned long>(std::max(0L, table.numberOfRowsInSection(section)));
    return rows;
}

void adjustHeight(platform::Label& label) {
    const platform::Size measured = platform::sizeWithFont(
        label.text(), label.font(), platform::Size{label.frame().width(), 99999}, label.lineBreakMode());
    platform::Rect frame = label.frame();
    frame.size = measured;
    label.setFrame(frame);
}

}  // namespace vexo::UITableAdditions
