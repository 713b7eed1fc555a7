/*
 * Gives each article of a page its title, picture and text rectangles in portrait and landscape.
 * templateGenerate picks a table by group size; for each article a cell is copied, the title is
 * fitted, the picture and text areas are joined or re-divided, and small pictures are widened or
 * heightened. The steps build on each other through article.layout, so their order matters. The
 * tables start out empty and must have been filled by a subclass's initlayoutgroup before a page
 * is laid out.
 */
#include "browser/reader/TemplateGenerator.h"

#include <algorithm>
#include <cmath>

namespace browser {
namespace {

const LayoutRect kLandscapeRefer{0, 0, 1024, 612};

// Moves an area's top up by d, keeping its bottom.
void raise(LayoutRect& rect, float d) {
    // With y 72, height 272 and d 10 this gives y 62 and height 282; the bottom stays at 344.
    rect.y -= d;
    rect.height += d;
}

}  // namespace

// A null measurer selects the shared platform one, so the pointer can be dereferenced without
// checks later.
TemplateGenerator::TemplateGenerator(std::shared_ptr<TemplateTextMeasurer> measurer)
    : _measurer(measurer ? std::move(measurer) : TemplateTextMeasurer::platformMeasurer()) {}

_tagArticleLayoutGroup TemplateGenerator::makeCell(const CellRow& row, const LayoutRect& portraitRefer) {
    _tagArticleLayoutGroup cell{};
    cell.portraitLayout.frame = {row.portraitFrame, portraitRefer};
    cell.portraitLayout.titleFrame = row.portraitTitle;
    cell.portraitLayout.imageFrame = row.portraitImage;
    cell.portraitLayout.textFrame = row.portraitText;
    cell.landscapeLayout.frame = {row.landscapeFrame, kLandscapeRefer};
    cell.landscapeLayout.titleFrame = row.landscapeTitle;
    cell.landscapeLayout.imageFrame = row.landscapeImage;
    cell.landscapeLayout.textFrame = row.landscapeText;
    return cell;
}

// The count must not exceed the line arrays of _tagThumbnailLayout, as it is not checked here.
// Each line has the same type in both orientations.
_tagThumbnailLayout TemplateGenerator::makeLines(const LineRow* rows, int count) {
    _tagThumbnailLayout lines{};
    for (int i = 0; i < count; ++i) {
        lines.portraitLines[i] = {rows[i].lineType, rows[i].portrait};
        lines.landscapeLines[i] = {rows[i].lineType, rows[i].landscape};
    }
    lines.linesCount = count;
    return lines;
}

// A total other than 4 or 5 falls back to the three-cell table, and the index is clamped: in a
// group of seven, articles 2 to 6 all get the third cell. thumbnailLayoutGenerate must choose by
// the same rule, or lines and cells would not belong together.
const _tagArticleLayoutGroup& TemplateGenerator::templateCell(int total, int index) const {
    if (total == 5) return layoutgroup5[std::clamp(index, 0, 4)];
    if (total == 4) return layoutgroup4[std::clamp(index, 0, 3)];
    return layoutgroup3[0][std::clamp(index, 0, 2)];
}

_tagThumbnailLayout TemplateGenerator::thumbnailLayoutGenerate(int total) const {
    if (total == 5) return thumbnaillayout5;
    if (total == 4) return thumbnaillayout4;
    return thumbnaillayout3[0];
}

void TemplateGenerator::templateGenerate(ArticleGroup& group) {
    const int n = static_cast<int>(group.articles().size());
    for (int i = 0; i < n; ++i) intelligentLayoutGroupGenerate(*group.articles()[i], n, i);
    group.layout = thumbnailLayoutGenerate(n);
}

// The title goes first because the height it frees is handed to the picture and text areas, which
// the later steps then divide. An empty teaser counts as no text. An article with neither text nor
// picture keeps both areas of the cell.
void TemplateGenerator::intelligentLayoutGroupGenerate(Article& article, int total, int index) {
    layoutGroupGenerate(article, total, index);
    if (article.title) layoutArticleTitle(article);
    const bool hasText = article.thumbnailText && !article.thumbnailText->empty();
    const bool hasPicture = article.thumbnailImage != nullptr;
    if (hasText && hasPicture) {
        layoutRssArticle(article);
    } else if (hasPicture) {
        article.layout.portraitLayout = mergePictureOnly(article.layout.portraitLayout);
        article.layout.landscapeLayout = mergePictureOnly(article.layout.landscapeLayout);
    } else if (hasText) {
        article.layout.portraitLayout = mergeTextOnly(article.layout.portraitLayout);
        article.layout.landscapeLayout = mergeTextOnly(article.layout.landscapeLayout);
    }
    layoutPicture(article);
}

void TemplateGenerator::layoutGroupGenerate(Article& article, int total, int index) const {
    // Copying the cell overwrites the whole layout, so the portrait style is saved and put back.
    // For articles of type 1 layoutArticle then replaces it with 2.
    const std::int32_t style = article.layout.portraitLayout.style;
    article.layout = templateCell(total, index);
    article.layout.portraitLayout.style = style;
    layoutArticle(article);
}

void TemplateGenerator::layoutArticle(Article& article) {
    if (article.articleType == 1) article.layout.portraitLayout.style = 2;
}

void TemplateGenerator::layoutArticleTitle(Article& article) const {
    const std::string title = article.title.value_or("");
    article.layout.portraitLayout = layoutArticle(article.layout.portraitLayout, title);
    article.layout.landscapeLayout = layoutArticle(article.layout.landscapeLayout, title);
}

// Shrinks the title box to the text plus 20 points and gives the rest to the areas beneath. A
// title that is too tall gets the largest number of whole lines, at most four, that stays under
// the limit. With a box of 100 the limit is 80; at a line height of 35, four lines (140) and three
// (105) fail, two (70) fit, the box becomes 90 and d is 10.
_tagArticleLayout TemplateGenerator::layoutArticle(_tagArticleLayout layout, const std::string& title) const {
    LayoutRect& titleFrame = layout.titleFrame;
    const float limit = titleFrame.height - 20;
    const ArticleImageSize measured = _measurer->titleSize(title, titleFrame.width, 500);
    ArticleImageSize fitted{0, 0};
    if (measured.height < limit) {
        fitted = measured;
    } else {
        const float lineHeight = _measurer->titleLineHeight();
        for (int lines = 4; lines >= 1; --lines) {
            if (lines * lineHeight < limit) {
                fitted = {titleFrame.width, lines * lineHeight};
                break;
            }
        }
    }
    layout.titleFontSize = 30;
    // Reached with an empty title or a box too low for even one line: the frames stay as the
    // template set them.
    if (fitted.width == 0 && fitted.height == 0) return layout;
    const float d = titleFrame.height - (fitted.height + 20);
    titleFrame.height = fitted.height + 20;
    LayoutRect& image = layout.imageFrame;
    LayoutRect& text = layout.textFrame;
    // When the areas are stacked, only the upper one can grow into the freed space; raising the
    // lower one too would push it into the upper. Tops within 10 points of each other count as
    // side by side, and both are raised.
    if (image.isZero()) {
        if (text.y > 0) raise(text, d);
    } else if (text.isZero()) {
        if (image.y > 0) raise(image, d);
    } else if (text.y - image.y > 10) {
        raise(image, d);
    } else if (image.y - text.y > 10) {
        raise(text, d);
    } else {
        raise(image, d);
        raise(text, d);
    }
    return layout;
}

void TemplateGenerator::layoutRssArticle(Article& article) {
    if (!article.thumbnailImage) return;
    // A zero picture area has no aspect ratio, which the fitting below divides by.
    if (!article.layout.portraitLayout.imageFrame.isZero())
        article.layout.portraitLayout = layoutArticle(article.layout.portraitLayout, *article.thumbnailImage);
    if (!article.layout.landscapeLayout.imageFrame.isZero())
        article.layout.landscapeLayout =
            layoutArticle(article.layout.landscapeLayout, *article.thumbnailImage);
}

// Compares the aspect ratio of the picture with that of its area. If they differ by more than a
// factor of 1.5, the combined picture and text area is divided afresh; otherwise the existing
// division is only shifted.
_tagArticleLayout TemplateGenerator::layoutArticle(_tagArticleLayout layout, const ArticleImage& image) {
    const ArticleImageSize picture = image.size();
    // A picture of size 0 x 0 has no aspect: it is not fitted.
    if (picture.width == 0 && picture.height == 0) return layout;
    LayoutRect& frame = layout.imageFrame;
    LayoutRect& text = layout.textFrame;
    const double a = static_cast<double>(picture.width) / picture.height;
    const double f = static_cast<double>(frame.width) / frame.height;
    if (a > 1.5 * f || f > 1.5 * a) {
        const LayoutRect area = text.isZero() ? frame : frame.unionWith(text);
        // An 800 x 200 picture in a combined area of 284 x 398 at y 72 is fitted to 284 x 71. That
        // leaves 327 points of height, so the text starts at 72 + 16 + 71 = 159 and is 398 - 16 -
        // 71 = 311 high.
        const ArticleImageSize fit = sizeFit(area, picture);
        bool fitted = false;
        // Equal heights mean the picture fills the area from top to bottom and the spare room is
        // beside it. Whole points are compared so that rounding in the fit does not matter.
        if (static_cast<long>(fit.height) == static_cast<long>(area.height)) {
            if (area.width - fit.width > 100) {
                frame.width = fit.width;
                frame.height = fit.height;
                text = {area.x + fit.width + 16, area.y, area.width - 16 - fit.width, fit.height};
                fitted = true;
            }
        } else if (area.height - fit.height > 100) {
            frame.width = fit.width;
            frame.height = fit.height;
            text = {area.x, area.y + 16 + fit.height, fit.width, area.height - 16 - fit.height};
            fitted = true;
        }
        // With 100 points or less to spare, the picture takes the whole area and the text gets
        // none.
        if (!fitted) {
            frame = area;
            text = {};
        }
        return layout;
    }
    const ArticleImageSize fit = sizeFit(frame, picture);
    const float dw = frame.width - fit.width;
    const float dh = frame.height - fit.height;
    // Equal tops mark the text as standing next to the picture rather than under it.
    const bool beside = text.y == frame.y;
    if (dw > dh) {
        if (beside) {
            frame.width = fit.width;
            frame.height = fit.height;
            // The picture's unused width goes to the text: if it narrows from 234 to 200, a text
            // at x 266 and 292 wide moves to 232 and becomes 326 wide, with its right edge still
            // at 558.
            text.x -= dw;
            text.width += dw;
        } else {
            // Keeps the full width and lets the picture grow downwards, provided the text loses
            // less than 30% of its height. A fit of 340 x 204 in a width of 388 grows to about
            // 232.8; a text 178 high loses 28.8, or 16%.
            const float nh = fit.height * frame.width / fit.width;
            if (text.height > 0 && (nh - fit.height) / text.height < 0.3f) {
                frame.height = nh;
                text.y += nh - fit.height;
                text.height -= nh - fit.height;
            }
        }
    } else if (beside) {
        // The same trade sideways: the picture keeps its full height and widens if that costs the
        // text less than 30% of its width.
        const float nw = fit.width * frame.height / fit.height;
        if ((nw - fit.width) / text.width < 0.3f) {
            frame.width = nw;
            text.x += nw - fit.width;
            text.width -= nw - fit.width;
        }
    } else if (text.isZero()) {
        if (dh > 100) {
            frame.width = fit.width;
            frame.height = fit.height;
            text = {frame.x, frame.y + fit.height + 16, fit.width, dh};
        }
    } else {
        frame.width = fit.width;
        frame.height = fit.height;
        raise(text, dh);
    }
    return layout;
}

// Scales the picture, up or down, until the tighter side meets the area. From four times the
// area's size on, the other side is doubled if it still fits, so the result no longer has the
// picture's aspect ratio: 1000 x 100 in 200 x 100 gives 200 x 40 instead of 200 x 20.
ArticleImageSize TemplateGenerator::sizeFit(const LayoutRect& area, ArticleImageSize size) {
    const double W = area.width, H = area.height, w = size.width, h = size.height;
    const double rw = w / W, rh = h / H;
    double fw, fh;
    if (std::max(rw, rh) < 4) {
        if (rw > rh) {
            fw = W;
            fh = h * W / w;
        } else {
            fw = w * H / h;
            fh = H;
        }
    } else if (rw > rh) {
        fw = W;
        fh = 2 * h * W / w;
        if (fh > H) fh = h * W / w;
    } else {
        fh = H;
        fw = 2 * w * H / h;
        if (fw > W) fw = w * H / h;
    }
    return {static_cast<float>(fw), static_cast<float>(fh)};
}

_tagArticleLayout TemplateGenerator::mergePictureOnly(_tagArticleLayout layout) {
    if (layout.imageFrame.isZero())
        layout.imageFrame = layout.textFrame;
    else if (!layout.textFrame.isZero())
        layout.imageFrame = layout.imageFrame.unionWith(layout.textFrame);
    layout.textFrame = {};
    return layout;
}

_tagArticleLayout TemplateGenerator::mergeTextOnly(_tagArticleLayout layout) {
    // Without a picture area there is nothing to join, and the text keeps its own.
    if (layout.imageFrame.isZero()) return layout;
    layout.textFrame =
        layout.textFrame.isZero() ? layout.imageFrame : layout.textFrame.unionWith(layout.imageFrame);
    layout.imageFrame = {};
    return layout;
}

void TemplateGenerator::layoutPicture(Article& article) {
    if (!article.layout.portraitLayout.imageFrame.isZero())
        article.layout.portraitLayout = layoutArticlePicture(article.layout.portraitLayout);
    if (!article.layout.landscapeLayout.imageFrame.isZero())
        article.layout.landscapeLayout = layoutArticlePicture(article.layout.landscapeLayout);
}

// Brings a picture side below 100 points up to 100 and takes the difference from the text next to
// it. A picture 70 wide at x 16 with a text at x 102, 300 wide, becomes 100 wide; the text moves
// to 132 and shrinks to 270. A picture to the right of or below the text grows towards it instead,
// keeping its far edge.
_tagArticleLayout TemplateGenerator::layoutArticlePicture(_tagArticleLayout layout) {
    LayoutRect& image = layout.imageFrame;
    LayoutRect& text = layout.textFrame;
    if (image.width < 100) {
        const float g = 100 - image.width;
        if (image.x < text.x) {
            image.width = 100;
            text.x += g;
            text.width -= g;
        } else if (image.x > text.x) {
            image.width = 100;
            image.x -= g;
            text.width -= g;
        }
    }
    if (image.height < 100) {
        const float g = 100 - image.height;
        if (image.y < text.y) {
            image.height = 100;
            text.y += g;
            text.height -= g;
        } else if (image.y > text.y) {
            image.height = 100;
            image.y -= g;
            text.height -= g;
        }
    }
    return layout;
}

}  // namespace browser
