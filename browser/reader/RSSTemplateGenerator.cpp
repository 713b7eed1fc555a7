/*
 * Holds the cell and separator tables for pages of three, four and five articles and hands them to
 * makeCell and makeLines, which fill the generator's layout members. Each cell row has two sets of
 * four rectangles: a frame, then three areas measured from that frame's own corner. The first set
 * fits the portrait reference size, the second reaches about 1008 across. The intelligent
 * generator is built with its tables already filled, and one shared instance serves callers that
 * bring no text measurer.
 */
#include "browser/reader/TemplateGenerator.h"

namespace browser {
namespace {

const LayoutRect kPortraitRefer{0, 0, 768, 848};
// The four-article portrait cells end at 314 + 426 = 740 across, where the other tables end at 16
// + 736 = 752, and they are paired with a reference 20 narrower.
const LayoutRect kFourPortraitRefer{0, 0, 748, 848};

}  // namespace

void RSSTemplateGenerator::initlayoutgroup() {
    initTemplate3_1();
    initTemplate4();
    initTemplate5();
}

void RSSTemplateGenerator::initTemplate3_1() {
    static const CellRow cells[3] = {
        {{16, 0, 736, 360},
         {16, 16, 704, 64},
         {16, 96, 284, 248},
         {316, 96, 404, 248},
         {16, 0, 419, 612},
         {16, 16, 387, 74},
         {16, 106, 387, 317},
         {16, 439, 387, 157}},
        {{16, 360, 420, 486},
         {16, 16, 388, 74},
         {16, 106, 388, 204},
         {16, 326, 388, 144},
         {434, 0, 574, 347},
         {16, 16, 542, 74},
         {16, 106, 234, 225},
         {266, 106, 292, 225}},
        {{436, 360, 316, 486},
         {16, 16, 284, 74},
         {16, 106, 284, 204},
         {16, 326, 284, 151},
         {434, 349, 574, 264},
         {16, 16, 542, 74},
         {16, 106, 234, 142},
         {266, 106, 292, 142}},
    };
    // The separators do not use the cells' vertical positions: the portrait edge at 360 above has
    // its line at 420 here, so a moved cell edge cannot be copied over unchanged.
    static const LineRow lines[2] = {
        {4, {32, 420, 700, 10}, {9, 420, 745, 10}},
        {5, {430, 435, 10, 550}, {430, 435, 10, 530}},
    };
    // Cells and lines go in under the same first index, 0, which keeps a set of cells paired with
    // its own separators.
    for (int i = 0; i < 3; ++i) layoutgroup3[0][i] = makeCell(cells[i], kPortraitRefer);
    thumbnaillayout3[0] = makeLines(lines, 2);
}

void RSSTemplateGenerator::initTemplate4() {
    // An all-zero rectangle leaves the last area without size. In the third row the area before it
    // takes the whole inner width instead: 16 + 385 + 16 = 417, the frame's width.
    static const CellRow cells[4] = {
        {{16, 0, 298, 423},
         {16, 16, 266, 104},
         {16, 136, 266, 127.5f},
         {16, 279.5f, 266, 127.5f},
         {16, 0, 494, 255},
         {16, 16, 462, 74},
         {16, 106, 223, 133},
         {255, 106, 223, 133}},
        {{314, 0, 426, 423},
         {16, 16, 394, 104},
         {16, 136, 189, 271},
         {221, 136, 189, 271},
         {16, 255, 494, 350},
         {16, 16, 462, 104},
         {16, 136, 223, 198},
         {255, 136, 223, 198}},
        {{16, 423, 417, 425},
         {16, 16, 385, 104},
         {16, 136, 385, 273},
         {0, 0, 0, 0},
         {510, 0, 498, 353},
         {16, 16, 466, 74},
         {16, 106, 466, 231},
         {0, 0, 0, 0}},
        {{433, 423, 307, 425},
         {16, 16, 275, 104},
         {16, 136, 275, 128.5f},
         {16, 280.5f, 275, 128.5f},
         {510, 354, 498, 251},
         {16, 16, 466, 74},
         {16, 106, 225, 129},
         {257, 106, 225, 129}},
    };
    static const LineRow lines[3] = {
        {3, {35, 496, 710, 10}, {5, 496, 740, 10}},
        {4, {315, 9, 10, 487}, {310, 30, 10, 467}},
        {5, {438, 510, 10, 480}, {435, 510, 10, 460}},
    };
    // The 4 here and the 3 given to makeLines are written by hand and must match the lengths of
    // the two tables above.
    for (int i = 0; i < 4; ++i) layoutgroup4[i] = makeCell(cells[i], kFourPortraitRefer);
    thumbnaillayout4 = makeLines(lines, 3);
}

void RSSTemplateGenerator::initTemplate5() {
    static const CellRow cells[5] = {
        {{16, 0, 350, 509},
         {16, 16, 318, 104},
         {16, 136, 318, 284},
         {16, 436, 318, 57},
         {16, 0, 599, 291},
         {16, 16, 567, 64},
         {16, 96, 264, 179},
         {296, 96, 287, 179}},
        {{16, 510, 349, 336},
         {16, 16, 317, 104},
         {16, 136, 317, 134},
         {16, 286, 317, 34},
         {615, 0, 393, 301},
         {16, 16, 361, 74},
         {16, 106, 361, 134},
         {16, 256, 361, 29}},
        {{365, 0, 387, 362},
         {16, 16, 355, 74},
         {16, 106, 355, 134},
         {16, 256, 355, 90},
         {16, 291, 421, 315},
         {16, 16, 389, 74},
         {16, 106, 194, 193},
         {226, 106, 179, 193}},
        {{365, 362, 387, 258},
         {16, 16, 355, 74},
         {16, 106, 134, 136},
         {166, 106, 205, 136},
         {437, 291, 310, 315},
         {16, 16, 278, 104},
         {16, 136, 278, 163},
         {0, 0, 0, 0}},
        {{365, 621, 387, 226},
         {16, 16, 355, 74},
         {16, 106, 134, 104},
         {166, 106, 205, 104},
         {747, 291, 262, 315},
         {16, 16, 230, 104},
         {16, 136, 230, 124},
         {16, 276, 230, 23}},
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

std::shared_ptr<RSSIntelligentTemplateGenerator> RSSIntelligentTemplateGenerator::create(
    std::shared_ptr<TemplateTextMeasurer> measurer) {
    // The tables are filled before the generator is handed out, so callers of create need not run
    // initlayoutgroup themselves.
    auto generator = std::make_shared<RSSIntelligentTemplateGenerator>(std::move(measurer));
    generator->initlayoutgroup();
    return generator;
}

std::shared_ptr<RSSIntelligentTemplateGenerator> RSSIntelligentTemplateGenerator::sharedInstance() {
    // Built on the first call and kept until the process ends; the language runs this
    // initialisation once even if several threads arrive together.
    static const auto generator = create(nullptr);
    return generator;
}

}  // namespace browser
