/*
 * Measures texts for the page templates by handing them to the platform's word-wrapping text
 * layout with a fixed font for each kind of text.
 */
#include "browser/reader/TemplateTextMeasurer.h"

#include "platform/ui/Font.h"
#include "platform/ui/StringDrawing.h"

namespace browser {
namespace {

// Shared by titleSize and titleLineHeight, because the title fitting compares the results of both.
// The size also has to agree with the titleFontSize that the fitting stores.
platform::Font titleFont() { return platform::Font::fontWithName("Arial-BoldMT", 30); }

ArticleImageSize measure(const std::string& text, const platform::Font& font, float width, float height) {
    // A size of 0 x 0 tells the title fitting that there is nothing to fit.
    if (text.empty()) return {0, 0};
    const platform::Size size =
        platform::sizeWithFont(text, font, platform::Size{width, height}, platform::LineBreakMode::WordWrap);
    return {static_cast<float>(size.width), static_cast<float>(size.height)};
}

}  // namespace

ArticleImageSize TemplateTextMeasurer::titleSize(const std::string& title, float width, float height) const {
    return measure(title, titleFont(), width, height);
}

float TemplateTextMeasurer::titleLineHeight() const { return static_cast<float>(titleFont().lineHeight()); }

ArticleImageSize TemplateTextMeasurer::contentSize(const std::string& text, float width, float height) const {
    return measure(text, platform::Font::systemFontOfSize(18), width, height);
}

std::shared_ptr<TemplateTextMeasurer> TemplateTextMeasurer::platformMeasurer() {
    // Created on first use and then shared by the generators that were given no measurer.
    static const auto measurer = std::make_shared<TemplateTextMeasurer>();
    return measurer;
}

}  // namespace browser
