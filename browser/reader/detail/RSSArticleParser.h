#pragma once
// Turns an article body (plain text with embedded picture tags) into one attributed string for the text
// layout and a list of the usable pictures. Tag k stands for picture k. In mixed mode the first usable
// picture stays out of the text (the front page shows it) and every later one becomes a placeholder character
// on a line of its own; in multi-photo mode pictures are only collected.
#include <memory>
#include <string>

#include "browser/reader/detail/RSSCTImage.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"

namespace browser {

class Article;

class RSSArticleParser {
public:
    static std::shared_ptr<RSSArticleParser> create() { return std::make_shared<RSSArticleParser>(); }

    platform::AttributedString parse(const Article& article, RSSCTImageList& images, bool isMixedMode,
                                     platform::Size maxFrontImage, platform::Size maxImage) const;

    // Appends a piece without leading or doubled line breaks and without lone blanks or tabs; `lastChar`
    // is the last UTF-16 unit appended so far.
    void appendConsolidatedStrTo(platform::AttributedString& target, const std::string& src,
                                 const platform::TextAttributes& attribute, char16_t& lastChar,
                                 bool applyParagraphAttr) const;
    void appendLineBreak(platform::AttributedString& target, const platform::TextAttributes& attributes,
                         char16_t& lastChar) const;
    void addParagraphAttribute(platform::AttributedString& text) const;
    platform::ParagraphStyle paragraphStyle() const;

    std::string fontNameArticle;
    double fontSizeArticle = 18;
    platform::Color colorArticle = platform::Color::blackColor();
    double linespace = 0;
    double paragraphSpace = 0;
    double lineheadIndent = 0;
};

// The byte ranges of the picture tags ("<img" up to the next ">", any case, across line ends) in order.
std::vector<std::pair<size_t, size_t>> findImageTags(const std::string& body);

}  // namespace browser
