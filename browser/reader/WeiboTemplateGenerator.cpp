/*
 * Holds the cell and line tables for microblog pages of three, four and five posts, and the pass
 * that adapts a cell to a post. That pass copies the cell, joins the areas if the post has only
 * text or only a picture, insets the text, and finally may swap title and picture. The group
 * dispatcher at the end chooses between this generator and the feed one. The tables are filled
 * once, in create, and are read from then on.
 */
#include "browser/reader/WeiboTemplateGenerator.h"

#include <cmath>

namespace browser {
namespace {

const LayoutRect kPortraitRefer{0, 0, 768, 848};
// The four-cell table is drawn up against a width of 748, the other two against 768, so its cells
// must be built with this reference.
const LayoutRect kFourPortraitRefer{0, 0, 748, 848};

float ceilPoints(double value) { return static_cast<float>(std::ceil(value)); }

}  // namespace

void WeiboTemplateGenerator::initlayoutgroup() {
    initTemplate3();
    initTemplate4();
    initTemplate5();
}

// Each cell lists frame, title, picture and text for portrait, then the same four for landscape.
// The frame is placed on the page, while the other three count from the cell's own corner: the
// second cell starts at y 360, yet its title is at y 16. Only the first of the two three-cell sets
// is filled, the one templateCell reads.
void WeiboTemplateGenerator::initTemplate3() {
    static const CellRow cells[3] = {
        {{16, 0, 736, 360},
         {16, 16, 704, 40},
         {16, 72, 284, 272},
         {316, 72, 404, 272},
         {16, 0, 419, 612},
         {16, 16, 387, 40},
         {16, 72, 387, 317},
         {16, 405, 387, 191}},
        {{16, 360, 420, 486},
         {16, 16, 388, 40},
         {16, 72, 388, 204},
         {16, 292, 388, 178},
         {434, 0, 574, 347},
         {16, 16, 542, 40},
         {16, 72, 234, 259},
         {266, 72, 292, 259}},
        {{436, 360, 316, 486},
         {16, 16, 284, 40},
         {16, 72, 284, 204},
         {16, 292, 284, 185},
         {434, 349, 574, 264},
         {16, 16, 542, 40},
         {16, 72, 234, 176},
         {266, 72, 292, 176}},
    };
    static const LineRow lines[2] = {
        {4, {32, 420, 700, 10}, {9, 420, 745, 10}},
        {5, {430, 435, 10, 550}, {430, 435, 10, 530}},
    };
    for (int i = 0; i < 3; ++i) layoutgroup3[0][i] = makeCell(cells[i], kPortraitRefer);
    // The number passed must match the row array; makeLines has no other way to know its length.
    thumbnaillayout3[0] = makeLines(lines, 2);
}

// The third cell has no text area in either orientation: a post with text alone gets the picture
// area through mergeTextOnly, and for a post with both no text is laid out. The halves come from
// sharing a height: 335 less a gap of 16 leaves 159.5 each, and 72 + 159.5 + 16 = 247.5.
void WeiboTemplateGenerator::initTemplate4() {
    static const CellRow cells[4] = {
        {{16, 0, 298, 423},
         {16, 16, 266, 40},
         {16, 72, 266, 159.5f},
         {16, 247.5f, 266, 159.5f},
         {16, 0, 494, 255},
         {16, 16, 462, 40},
         {16, 72, 223, 167},
         {255, 72, 223, 167}},
        {{314, 0, 426, 423},
         {16, 16, 394, 40},
         {16, 72, 189, 335},
         {221, 72, 189, 335},
         {16, 255, 494, 350},
         {16, 16, 462, 40},
         {16, 72, 223, 262},
         {255, 72, 223, 262}},
        {{16, 423, 417, 425},
         {16, 16, 385, 40},
         {16, 72, 385, 337},
         {0, 0, 0, 0},
         {510, 0, 498, 353},
         {16, 16, 466, 40},
         {16, 72, 466, 265},
         {0, 0, 0, 0}},
        {{433, 423, 307, 425},
         {16, 16, 275, 40},
         {16, 72, 275, 160.5f},
         {16, 248.5f, 275, 160.5f},
         {510, 354, 498, 251},
         {16, 16, 466, 40},
         {16, 72, 225, 163},
         {257, 72, 225, 163}},
    };
    static const LineRow lines[3] = {
        {3, {35, 496, 710, 10}, {5, 496, 740, 10}},
        {4, {315, 9, 10, 487}, {310, 30, 10, 467}},
        {5, {438, 510, 10, 480}, {435, 510, 10, 460}},
    };
    for (int i = 0; i < 4; ++i) layoutgroup4[i] = makeCell(cells[i], kFourPortraitRefer);
    thumbnaillayout4 = makeLines(lines, 3);
}

// The fourth cell lacks a text area in landscape only, so the same post can show its text in
// portrait and just the picture in landscape.
void WeiboTemplateGenerator::initTemplate5() {
    static const CellRow cells[5] = {
        {{16, 0, 350, 509},
         {16, 16, 318, 40},
         {16, 72, 318, 284},
         {16, 372, 318, 121},
         {16, 0, 599, 291},
         {16, 16, 567, 40},
         {16, 72, 264, 203},
         {296, 72, 287, 203}},
        {{16, 510, 349, 336},
         {16, 16, 317, 40},
         {16, 72, 317, 134},
         {16, 222, 317, 98},
         {615, 0, 393, 301},
         {16, 16, 361, 40},
         {16, 72, 361, 134},
         {16, 222, 361, 63}},
        {{365, 0, 387, 362},
         {16, 16, 355, 40},
         {16, 72, 355, 134},
         {16, 222, 355, 124},
         {16, 291, 421, 315},
         {16, 16, 389, 40},
         {16, 72, 194, 227},
         {226, 72, 179, 227}},
        {{365, 362, 387, 258},
         {16, 16, 355, 40},
         {16, 72, 134, 170},
         {166, 72, 205, 170},
         {437, 291, 310, 315},
         {16, 16, 278, 40},
         {16, 72, 278, 227},
         {0, 0, 0, 0}},
        {{365, 621, 387, 226},
         {16, 16, 355, 40},
         {16, 72, 134, 138},
         {166, 72, 205, 138},
         {747, 291, 262, 315},
         {16, 16, 230, 40},
         {16, 72, 230, 124},
         {16, 212, 230, 87}},
    };
    static const LineRow lines[4] = {
        {3, {32, 600, 328, 10}, {6, 600, 350, 10}},
        {4, {360, 6, 10, 975}, {360, 32, 10, 943}},
        {5, {370, 423, 366, 10}, {372, 423, 366, 10}},
        {6, {370, 730, 366, 10}, {372, 730, 366, 10}},
    };
    for (int i = 0; i < 5; ++i) layoutgroup5[i] = makeCell(cells[i], kPortraitRefer);
    thumbnaillayout5 = makeLines(lines, 4);
}

std::shared_ptr<WeiboIntelligentTemplateGenerator> WeiboIntelligentTemplateGenerator::create(
    std::shared_ptr<TemplateTextMeasurer> measurer) {
    auto generator = std::make_shared<WeiboIntelligentTemplateGenerator>(std::move(measurer));
    // The constructor leaves the tables empty, so they are filled here before anyone can use the
    // generator.
    generator->initlayoutgroup();
    return generator;
}

std::shared_ptr<WeiboIntelligentTemplateGenerator> WeiboIntelligentTemplateGenerator::sharedInstance() {
    static const auto generator = create(nullptr);
    return generator;
}

void WeiboIntelligentTemplateGenerator::templateGenerate(ArticleGroup& group) {
    const int n = static_cast<int>(group.articles().size());
    for (int i = 0; i < n; ++i) {
        intelligentLayoutGroupGenerate(*group.articles()[i], n, i);
        // Has to follow the per-article pass, because it decides by the final picture and text
        // frames.
        layoutTitleViewFrame(*group.articles()[i]);
    }
    group.layout = thumbnailLayoutGenerate(n);
}

// Unlike the feed pass, this one fits neither the title nor the picture, and it does not enforce a
// minimum picture size.
void WeiboIntelligentTemplateGenerator::intelligentLayoutGroupGenerate(Article& article, int total,
                                                                       int index) {
    layoutGroupGenerate(article, total, index);
    // A post's text of length 0 still counts as text here.
    if (article.thumbnailImage && !article.thumbnailText) {
        article.layout.portraitLayout = mergePictureOnly(article.layout.portraitLayout);
        article.layout.landscapeLayout = mergePictureOnly(article.layout.landscapeLayout);
    } else if (article.thumbnailText && !article.thumbnailImage) {
        article.layout.portraitLayout = mergeTextOnly(article.layout.portraitLayout);
        article.layout.landscapeLayout = mergeTextOnly(article.layout.landscapeLayout);
    }
    layoutArticleContent(article);
}

void WeiboIntelligentTemplateGenerator::layoutArticleContent(Article& article) const {
    if (!article.thumbnailText) return;
    if (!article.layout.portraitLayout.textFrame.isZero())
        article.layout.portraitLayout =
            layoutArticleContentFrame(article.layout.portraitLayout, *article.thumbnailText);
    if (!article.layout.landscapeLayout.textFrame.isZero())
        article.layout.landscapeLayout =
            layoutArticleContentFrame(article.layout.landscapeLayout, *article.thumbnailText);
}

// Insets the text by a sixth of the height at top and bottom, and by a sixth of the width at both
// sides too if the measured text is lower than two thirds of the area. For an area at 316, 72 of
// 404 x 272, a short text gets 384, 118, 270 x 182 and a long one 316, 118, 404 x 182, each value
// rounded up.
_tagArticleLayout WeiboIntelligentTemplateGenerator::layoutArticleContentFrame(
    _tagArticleLayout layout, const std::string& content) const {
    const LayoutRect text = layout.textFrame;
    const double x = text.x, y = text.y, w = text.width, h = text.height;
    const ArticleImageSize measured =
        measurer().contentSize(content, text.width, static_cast<float>(h * 2 / 3));
    if (1.5 * static_cast<double>(measured.height) < h)
        layout.textFrame = {ceilPoints(x + w / 6), ceilPoints(y + h / 6), ceilPoints(w * 2 / 3),
                            ceilPoints(h * 2 / 3)};
    else
        layout.textFrame = {ceilPoints(x), ceilPoints(y + h / 6), ceilPoints(w), ceilPoints(h * 2 / 3)};
    return layout;
}

void WeiboIntelligentTemplateGenerator::layoutTitleViewFrame(Article& article) {
    article.layout.portraitLayout = changeTitleViewFrame(article.layout.portraitLayout);
    article.layout.landscapeLayout = changeTitleViewFrame(article.layout.landscapeLayout);
}

// Puts the picture at the top and the title below it, but only where picture and text are stacked;
// side by side, or with one of them missing, the cell stays as it is. With the title at y 16, 40
// high, and the picture at y 72, 204 high, the picture moves to 16 and the title to 72 + 204 - 40
// = 236, which keeps the gap of 16 between them.
_tagArticleLayout WeiboIntelligentTemplateGenerator::changeTitleViewFrame(_tagArticleLayout layout) {
    const LayoutRect image = layout.imageFrame;
    const LayoutRect text = layout.textFrame;
    if (image.isZero() || text.isZero()) return layout;
    const bool separated = text.y + text.height < image.y || image.y + image.height < text.y;
    if (!separated) return layout;
    layout.imageFrame.y = layout.titleFrame.y;
    // Uses the copy taken at the start, since the picture's own y has just been overwritten.
    layout.titleFrame.y = image.y + image.height - layout.titleFrame.height;
    return layout;
}

// The first article decides for the whole group, so a mixed group is laid out by one generator. An
// empty group, or a first article of another type, leaves the layouts unchanged.
void TemplateGeneratorManger::templateGeneratorlayout(ArticleGroup& group) {
    auto first = group.firstArticle();
    if (!first) return;
    if (first->articleType == 0)
        RSSIntelligentTemplateGenerator::sharedInstance()->templateGenerate(group);
    else if (first->articleType == 1)
        WeiboIntelligentTemplateGenerator::sharedInstance()->templateGenerate(group);
}

}  // namespace browser
