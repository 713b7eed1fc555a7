#pragma once
// The page-template machinery: template tables of three, four and five cells with their separator lines,
// and the per-article pass that copies a template cell and adapts it to the article's title, picture and
// teaser (feed articles). Subclasses fill the tables and may replace the per-article pass.
#include <memory>
#include <string>

#include "browser/reader/Article.h"
#include "browser/reader/ArticleGroup.h"
#include "browser/reader/ArticleLayoutRecords.h"
#include "browser/reader/TemplateTextMeasurer.h"

namespace browser {

class TemplateGenerator {
public:
    explicit TemplateGenerator(std::shared_ptr<TemplateTextMeasurer> measurer);
    virtual ~TemplateGenerator() = default;
    // Fills the template tables (the base class has none).
    virtual void initlayoutgroup() {}
    // Lays out every article of the group and the group's separator lines.
    virtual void templateGenerate(ArticleGroup& group);

    virtual void intelligentLayoutGroupGenerate(Article& article, int total, int index);
    void layoutGroupGenerate(Article& article, int total, int index) const;
    static void layoutArticle(Article& article);
    _tagThumbnailLayout thumbnailLayoutGenerate(int total) const;
    void layoutArticleTitle(Article& article) const;
    _tagArticleLayout layoutArticle(_tagArticleLayout layout, const std::string& title) const;
    static void layoutRssArticle(Article& article);
    static _tagArticleLayout layoutArticle(_tagArticleLayout layout, const ArticleImage& image);
    static ArticleImageSize sizeFit(const LayoutRect& area, ArticleImageSize size);
    static void layoutPicture(Article& article);
    static _tagArticleLayout layoutArticlePicture(_tagArticleLayout layout);
    // Joins the picture and text areas when the article has only one kind of content.
    static _tagArticleLayout mergePictureOnly(_tagArticleLayout layout);
    static _tagArticleLayout mergeTextOnly(_tagArticleLayout layout);

    const TemplateTextMeasurer& measurer() const { return *_measurer; }

protected:
    // One template cell: frames in portrait and landscape.
    struct CellRow {
        LayoutRect portraitFrame, portraitTitle, portraitImage, portraitText;
        LayoutRect landscapeFrame, landscapeTitle, landscapeImage, landscapeText;
    };
    struct LineRow {
        int lineType;
        LayoutRect portrait, landscape;
    };
    static _tagArticleLayoutGroup makeCell(const CellRow& row, const LayoutRect& portraitRefer);
    static _tagThumbnailLayout makeLines(const LineRow* rows, int count);

    _tagThumbnailLayout thumbnaillayout3[2]{};
    _tagArticleLayoutGroup layoutgroup3[2][3]{};
    _tagThumbnailLayout thumbnaillayout4{};
    _tagArticleLayoutGroup layoutgroup4[4]{};
    _tagThumbnailLayout thumbnaillayout5{};
    _tagArticleLayoutGroup layoutgroup5[5]{};

private:
    const _tagArticleLayoutGroup& templateCell(int total, int index) const;

    std::shared_ptr<TemplateTextMeasurer> _measurer;
};

// The feed templates.
class RSSTemplateGenerator : public TemplateGenerator {
public:
    using TemplateGenerator::TemplateGenerator;
    void initlayoutgroup() override;
    void initTemplate3_1();
    void initTemplate4();
    void initTemplate5();
};

class RSSIntelligentTemplateGenerator : public RSSTemplateGenerator {
public:
    static std::shared_ptr<RSSIntelligentTemplateGenerator> sharedInstance();
    static std::shared_ptr<RSSIntelligentTemplateGenerator> create(
        std::shared_ptr<TemplateTextMeasurer> measurer);
    using RSSTemplateGenerator::RSSTemplateGenerator;
};

}  // namespace browser
