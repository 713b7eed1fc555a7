#pragma once
// How the page templates measure texts: titles in "Arial-BoldMT" 30 (and that font's line height), microblog
// texts in the system font at 18, word-wrapped within a box. The program measures with the platform's text
// layout; table tests give fixed sizes.
#include <memory>
#include <string>

#include "browser/reader/ArticleImage.h"

namespace browser {

class TemplateTextMeasurer {
public:
    virtual ~TemplateTextMeasurer() = default;
    virtual ArticleImageSize titleSize(const std::string& title, float width, float height) const;
    virtual float titleLineHeight() const;
    virtual ArticleImageSize contentSize(const std::string& text, float width, float height) const;

    static std::shared_ptr<TemplateTextMeasurer> platformMeasurer();
};

}  // namespace browser
