/*
 * Walks the body from one picture tag to the next, appending the text between them and collecting
 * a record for each usable picture. findImageTags() supplies byte ranges, whereas picture offsets
 * count UTF-16 units of the output. All text and line breaks pass through
 * appendConsolidatedStrTo(), and lastChar carries the last appended unit from call to call so that
 * breaks do not pile up across pieces.
 */
#include "browser/reader/detail/RSSArticleParser.h"

#include "browser/reader/Article.h"
#include "platform/base/Log.h"
#include "platform/base/Utf16.h"

namespace browser {

namespace {

const std::string kPlaceholder = "\xEF\xBF\xBC";  // U+FFFC

bool isNewline(char c) { return c == '\n' || c == '\r'; }

}  // namespace

std::vector<std::pair<size_t, size_t>> findImageTags(const std::string& body) {
    std::vector<std::pair<size_t, size_t>> tags;
    size_t i = 0;
    while (i + 4 <= body.size()) {
        // Setting bit 0x20 lowercases an ASCII letter, so "<IMG" matches too. In "a<IMG x>b" the
        // range found is {1, 8}, its end lying one past the bracket.
        if (body[i] == '<' && (body[i + 1] | 0x20) == 'i' && (body[i + 2] | 0x20) == 'm' &&
            (body[i + 3] | 0x20) == 'g') {
            size_t close = body.find('>', i + 4);
            // An unclosed tag ends the search, and the caller then keeps it as ordinary text.
            if (close == std::string::npos) break;
            tags.emplace_back(i, close + 1);
            i = close + 1;
        } else {
            ++i;
        }
    }
    return tags;
}

platform::ParagraphStyle RSSArticleParser::paragraphStyle() const {
    platform::ParagraphStyle style;
    style.alignment = platform::TextAlignment::Left;
    style.lineBreakMode = platform::LineBreakMode::WordWrap;
    style.lineSpacing = linespace;
    style.paragraphSpacingBefore = paragraphSpace;
    style.firstLineHeadIndent = lineheadIndent;
    return style;
}

void RSSArticleParser::addParagraphAttribute(platform::AttributedString& text) const {
    text.setParagraphStyle(paragraphStyle(), {0, text.length()});
}

void RSSArticleParser::appendConsolidatedStrTo(platform::AttributedString& target, const std::string& src,
                                               const platform::TextAttributes& attribute, char16_t& lastChar,
                                               bool applyParagraphAttr) const {
    size_t from = 0;
    // An empty target loses just one leading line feed; after an earlier line feed the whole run
    // of line breaks is skipped. With lastChar '\n', "\n\nHello" is appended as "Hello".
    if (target.length() == 0 && !src.empty() && src[0] == '\n') from = 1;
    if (lastChar == u'\n')
        while (from < src.size() && isNewline(src[from])) ++from;
    // Nothing is left to append, so lastChar keeps its value. This also guards the units - 1 below
    // against an empty source.
    if (from >= src.size()) return;
    if (src.size() - from == 1 && (src[from] == ' ' || src[from] == '\t')) return;
    platform::AttributedString piece(src.substr(from), attribute);
    if (applyParagraphAttr) addParagraphAttribute(piece);
    target.append(piece);
    size_t units = platform::utf16Length(src);
    // The appended piece is a non-empty suffix of src, so both end in the same unit and the full
    // source can be measured.
    lastChar = platform::utf16CharacterAt(src, units - 1);
}

void RSSArticleParser::appendLineBreak(platform::AttributedString& target,
                                       const platform::TextAttributes& attributes, char16_t& lastChar) const {
    // Does nothing when the target is empty or already ends in a line feed, so callers may request
    // a break without checking.
    appendConsolidatedStrTo(target, "\n", attributes, lastChar, false);
}

platform::AttributedString RSSArticleParser::parse(const Article& article, RSSCTImageList& images,
                                                   bool isMixedMode, platform::Size maxFrontImage,
                                                   platform::Size maxImage) const {
    platform::AttributedString out;
    char16_t lastChar = 0;
    size_t position = 0;
    const std::string body = article.body.value_or(std::string());
    auto tags = findImageTags(body);
    platform::TextAttributes attrs;
    attrs.font = platform::Font::fontWithName(fontNameArticle, fontSizeArticle);
    attrs.foregroundColor = colorArticle;
    const ArticleImageList empty;
    const ArticleImageList& pictures = article.images ? *article.images : empty;
    size_t collected = 0;
    for (size_t k = 0; k < tags.size(); ++k) {
        auto [start, end] = tags[k];
        if (start > position)
            appendConsolidatedStrTo(out, body.substr(position, start - position), attrs, lastChar, true);
        // Advanced before any of the skips below, so the tag's own markup stays out of the text
        // even when its picture is missing or unusable.
        position = end;
        if (k >= pictures.size()) {
            platform::log::warn("WARNING: NO enough image in this rss ({}/{})", k, pictures.size());
            continue;
        }
        const auto& picture = pictures[k];
        if (out.length() != 0) appendLineBreak(out, attrs, lastChar);
        // An unusable picture still uses up its tag: k moves on while collected does not, which
        // keeps later tags paired with their own pictures.
        if (!picture || picture->imgUrl() == "*") continue;
        platform::Size bound = collected == 0 ? maxFrontImage : maxImage;
        // The length is taken after the line break, so it is the index the placeholder will get:
        // "Hi" plus a break gives offset 3.
        auto image =
            RSSCTImage::initWithRSSImage(picture, static_cast<long>(out.length()), bound.width, bound.height);
        images.push_back(image);
        ++collected;
        if (!isMixedMode) continue;
        if (collected == 1) {
            image->setOffset(-1);
            continue;
        }
        auto delegate = std::make_shared<platform::RunDelegate>();
        // The delegate makes the single placeholder character as wide and tall as the fitted
        // picture, so the text layout leaves room for it.
        delegate->ascent = image->size().height;
        delegate->descent = 0;
        delegate->width = image->size().width;
        delegate->reference = image;
        platform::AttributedString placeholder(kPlaceholder);
        placeholder.setRunDelegate(delegate, {0, placeholder.length()});
        out.append(placeholder);
        // Without this, lastChar would still be the line feed from before the picture and the
        // break below would be dropped.
        lastChar = u'\uFFFC';
        appendLineBreak(out, attrs, lastChar);
    }
    if (position < body.size()) appendConsolidatedStrTo(out, body.substr(position), attrs, lastChar, true);
    return out;
}

}  // namespace browser
