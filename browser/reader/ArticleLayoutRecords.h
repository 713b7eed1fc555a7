#pragma once
// The page-layout records the templates write, the layout file stores byte for byte and the thumbnail
// pages read: 32-bit floats and integers, no padding, so the in-memory image is the stored form.
#include <cstddef>
#include <cstdint>

namespace browser {

// x, y, width, height in points; all zeros means "no such area".
struct LayoutRect {
    float x = 0, y = 0, width = 0, height = 0;

    bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    // The smallest rectangle containing both.
    LayoutRect unionWith(const LayoutRect& other) const;
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

struct _tagArticleFrame {
    LayoutRect frame;
    LayoutRect referFrame;
};

struct _tagArticleLayout {
    _tagArticleFrame frame;
    LayoutRect titleFrame;
    LayoutRect imageFrame;
    LayoutRect textFrame;
    float titleFontSize = 0;
    float textFontSize = 0;
    std::int32_t style = 0;  // 1 picture cell, 2 microblog cell, otherwise article cell
};

struct _tagArticleLayoutGroup {
    _tagArticleLayout portraitLayout;
    _tagArticleLayout landscapeLayout;
};

struct _tagThumbnailSeparatorLine {
    std::int32_t lineType = 0;
    LayoutRect frame;  // on a 768 x 1004 portrait reference; landscape lines stored transposed
};

struct _tagThumbnailLayout {
    _tagThumbnailSeparatorLine portraitLines[5];
    _tagThumbnailSeparatorLine landscapeLines[5];
    std::int32_t linesCount = 0;
};

// One group record of the layout file.
struct _tagSerializedArticleGroup {
    std::int32_t articleCount = 0;
    _tagArticleLayoutGroup articleLayouts[5];
    _tagThumbnailLayout thumbnailLayout;
};

static_assert(sizeof(LayoutRect) == 16);
static_assert(sizeof(_tagArticleFrame) == 32 && offsetof(_tagArticleFrame, referFrame) == 16);
static_assert(sizeof(_tagArticleLayout) == 92);
static_assert(offsetof(_tagArticleLayout, titleFrame) == 32 &&
              offsetof(_tagArticleLayout, imageFrame) == 48 && offsetof(_tagArticleLayout, textFrame) == 64 &&
              offsetof(_tagArticleLayout, titleFontSize) == 80 &&
              offsetof(_tagArticleLayout, textFontSize) == 84 && offsetof(_tagArticleLayout, style) == 88);
static_assert(sizeof(_tagArticleLayoutGroup) == 184 &&
              offsetof(_tagArticleLayoutGroup, landscapeLayout) == 92);
static_assert(sizeof(_tagThumbnailSeparatorLine) == 20 && offsetof(_tagThumbnailSeparatorLine, frame) == 4);
static_assert(sizeof(_tagThumbnailLayout) == 204 && offsetof(_tagThumbnailLayout, landscapeLines) == 100 &&
              offsetof(_tagThumbnailLayout, linesCount) == 200);
static_assert(sizeof(_tagSerializedArticleGroup) == 1128 &&
              offsetof(_tagSerializedArticleGroup, articleLayouts) == 4 &&
              offsetof(_tagSerializedArticleGroup, thumbnailLayout) == 924);

}  // namespace browser
