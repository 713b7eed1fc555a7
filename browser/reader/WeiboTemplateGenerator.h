#pragma once
// Page templates for microblog posts: the feed templates' cells and lines with a 40-point author line, no
// title or picture fitting; the text area shrinks to the post's text and the author line moves below a
// picture that stands above or below the text.
#include <memory>
#include <string>

#include "browser/reader/TemplateGenerator.h"

namespace browser {

class WeiboTemplateGenerator : public TemplateGenerator {
public:
    using TemplateGenerator::TemplateGenerator;
    void initlayoutgroup() override;
    void initTemplate3();
    void initTemplate4();
    void initTemplate5();
};

class WeiboIntelligentTemplateGenerator : public WeiboTemplateGenerator {
public:
    static std::shared_ptr<WeiboIntelligentTemplateGenerator> sharedInstance();
    static std::shared_ptr<WeiboIntelligentTemplateGenerator> create(
        std::shared_ptr<TemplateTextMeasurer> measurer);
    using WeiboTemplateGenerator::WeiboTemplateGenerator;

    void templateGenerate(ArticleGroup& group) override;
    void intelligentLayoutGroupGenerate(Article& article, int total, int index) override;
    void layoutArticleContent(Article& article) const;
    _tagArticleLayout layoutArticleContentFrame(_tagArticleLayout layout, const std::string& content) const;
    static void layoutTitleViewFrame(Article& article);
    static _tagArticleLayout changeTitleViewFrame(_tagArticleLayout layout);
};

// Hands a group to the generator its first article's kind asks for.
class TemplateGeneratorManger {
public:
    static void templateGeneratorlayout(ArticleGroup& group);
};

}  // namespace browser
