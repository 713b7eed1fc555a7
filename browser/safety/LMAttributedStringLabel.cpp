#include "browser/safety/LMAttributedStringLabel.h"

#include "browser/shell/categories/ColorHex.h"
#include "platform/base/Utf16.h"
#include "platform/ui/Framesetter.h"
#include "platform/ui/GraphicsContext.h"

namespace browser {
namespace {

constexpr std::size_t kLeadIn = 8;
constexpr const char* kFullWidthComma = "\xEF\xBC\x8C";  // U+FF0C

}  // namespace

platform::AttributedString LMAttributedStringLabel::attributedText(const std::string& text) {
    platform::AttributedString s(text);
    const std::size_t length = platform::utf16Length(text);
    const platform::Utf16Range all{0, length};
    s.setFont(platform::Font::fontWithName("HelveticaNeue-Light", 15), all);
    platform::ParagraphStyle paragraph;
    paragraph.lineSpacing = 10;
    s.setParagraphStyle(paragraph, all);
    s.setForegroundColor(platform::Color::grayColor(), all);
    if (length > kLeadIn) {
        platform::Utf16Range comma = platform::utf16RangeOfString(text, kFullWidthComma, kLeadIn);
        if (comma.length > 0 && comma.location > kLeadIn)
            s.setForegroundColor(*ColorHex::colorForHex("CC8A26"), {kLeadIn, comma.location - kLeadIn});
    }
    return s;
}

void LMAttributedStringLabel::drawRect(const platform::Rect&) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx || text().empty()) return;
    ctx->saveGState();
    ctx->setTextMatrix(platform::AffineTransform());
    ctx->translate(0, bounds().height());
    ctx->scaleBy(1, -1);
    platform::Framesetter(attributedText(text())).createFrame({0, 0}, bounds())->draw(*ctx);
    ctx->restoreGState();
}

}  // namespace browser
