/*
 * Flows a document into a flat list of positioned items, then paints from that list and finds
 * nodes by point in it. layout walks the tree once, passing a State by reference as the pen: text
 * and replaced elements add items at the pen, while block elements break lines and shift the
 * edges. Each visited node also gets a layoutBox, which nodeAtPoint falls back on where no item
 * lies. The object keeps raw pointers to the document and its nodes, so the document must outlive
 * any hit test, and a changed tree needs a new layout.
 */
#include "platform/web/PageLayout.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/StringDrawing.h"
#include "platform/web/DOM.h"

namespace platform {

namespace {

constexpr double kBaseFontSize = 16;
constexpr double kPageMargin = 8;
constexpr double kBlockMargin = 8;
constexpr double kListIndent = 40;
constexpr double kDefaultMediaWidth = 300, kDefaultMediaHeight = 150;
constexpr double kDefaultImageSize = 24;

// An element skipped here takes its whole subtree with it, since layoutNode returns before
// visiting the children.
bool isSkipped(const Node* n) {
    static const char* const tags[] = {"head",     "script", "style", "title",  "meta",  "link",  "noscript",
                                       "template", "base",   "param", "source", "track", "option"};
    for (const char* t : tags)
        if (n->localName() == t) return true;
    if (n->hasAttribute("hidden")) return true;
    if (n->hasTag("input") && n->attributeOr("type") == "hidden") return true;
    const std::string* style = n->attribute("style");
    if (style) {
        // Blanks and tabs are dropped and letters lowered so that one search finds every spacing:
        // "Display : None" becomes "display:none".
        std::string compact;
        for (char c : *style)
            if (c != ' ' && c != '\t')
                compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (compact.find("display:none") != std::string::npos) return true;
    }
    return false;
}

bool isBlock(const Node* n) {
    static const char* const tags[] = {
        "html",   "body",   "div",        "p",        "h1",         "h2",      "h3",      "h4",
        "h5",     "h6",     "ul",         "ol",       "li",         "dl",      "dt",      "dd",
        "table",  "thead",  "tbody",      "tfoot",    "tr",         "form",    "section", "article",
        "header", "footer", "nav",        "aside",    "blockquote", "pre",     "hr",      "center",
        "main",   "figure", "figcaption", "fieldset", "address",    "caption", "frameset"};
    for (const char* t : tags)
        if (n->localName() == t) return true;
    return false;
}

// layoutNode adds the margin both above and below such an element, and neighbouring margins add
// up: two paragraphs in a row stand 8 + 8 = 16 apart.
bool hasMargins(const Node* n) {
    static const char* const tags[] = {"p",  "h1",    "h2",   "h3",     "h4",         "h5",
                                       "h6", "ul",    "ol",   "dl",     "blockquote", "pre",
                                       "hr", "table", "form", "figure", "fieldset"};
    for (const char* t : tags)
        if (n->localName() == t) return true;
    return false;
}

// These become a single box in the line; their children are not laid out.
bool isReplaced(const Node* n) {
    static const char* const tags[] = {"img",    "video", "embed",    "object", "iframe", "audio",
                                       "canvas", "input", "textarea", "select", "button"};
    for (const char* t : tags)
        if (n->localName() == t) return true;
    return false;
}

// h4 has no entry because it keeps the base size of 16; layoutNode still makes it bold.
double headingSize(const std::string& tag) {
    if (tag == "h1") return 32;
    if (tag == "h2") return 24;
    if (tag == "h3") return 19;
    if (tag == "h5") return 13;
    if (tag == "h6") return 11;
    return kBaseFontSize;
}

// Reads the number an attribute starts with, so "120px" gives 120. A missing, empty, non-numeric,
// negative or over-large value gives the fallback, and so does a percentage, as no containing
// width is known here.
double dimension(const Node* n, const char* name, double fallback) {
    const std::string* v = n->attribute(name);
    if (!v || v->empty()) return fallback;
    char* end = nullptr;
    double d = std::strtod(v->c_str(), &end);
    if (end == v->c_str() || d < 0 || d > 100000) return fallback;
    if (*end == '%') return fallback;
    return d;
}

}  // namespace

// The pen of a running layout. x is where the next item goes, y the top of the current line, and
// lineHeight the tallest thing on that line so far. These move on through the whole document,
// whereas the edges and the font fields belong to an element and are put back when it ends.
struct PageLayout::State {
    double left = 0, right = 0;
    double x = 0, y = 0;
    double lineHeight = 0;
    double fontSize = kBaseFontSize;
    bool bold = false;
    bool link = false;
    bool pre = false;
    bool pendingSpace = false;
    std::map<std::pair<std::string, int>, double>* widths = nullptr;  // shared by the copies a layout makes

    double lineSpacing() const { return fontSize * 1.25; }
    // Widths are measured once per word, size and weight in a layout.
    double width(const std::string& text) {
        // Size and weight share one integer: the size in quarter units, doubled, plus one for
        // bold. Size 16 gives 128 for regular and 129 for bold, so the two never share a width.
        auto key = std::make_pair(text, static_cast<int>(fontSize * 4) * 2 + (bold ? 1 : 0));
        auto found = widths->find(key);
        if (found != widths->end()) return found->second;
        return (*widths)[key] = PageLayout::measureText(text, fontSize, bold);
    }
    void newLine() {
        // Does not move y on a line that is still empty, so nested blocks that open or close
        // together add no blank lines.
        if (x > left || lineHeight > 0) y += std::max(lineHeight, 0.0);
        x = left;
        lineHeight = 0;
        pendingSpace = false;
    }
    // Makes room for `width` on the current line, wrapping when it does not fit.
    void fit(double width) {
        // At the left edge an item stays even when it is too wide, because a fresh line would
        // offer no more room.
        if (x > left && x + width > right) newLine();
    }
};

double PageLayout::measureText(const std::string& text, double fontSize, bool bold) {
    Font font = bold ? Font::boldSystemFontOfSize(fontSize) : Font::systemFontOfSize(fontSize);
    return sizeWithFont(text, font).width;
}

void PageLayout::layout(Document& document, double width) {
    _document = &document;
    _items.clear();
    document.layoutBox = Rect();
    // Boxes are cleared for the whole tree because the walk passes over skipped subtrees, which
    // would otherwise keep boxes from an earlier layout.
    document.forEachDescendant([](Node* n) { n->layoutBox = Rect(); });
    std::map<std::pair<std::string, int>, double> widths;
    State state;
    state.widths = &widths;
    state.left = kPageMargin;
    // Keeps the right edge at least 1 beyond the left one: a width of 10 gives 9 against a left
    // edge of 8.
    state.right = std::max(width - kPageMargin, kPageMargin + 1);
    state.x = state.left;
    state.y = kPageMargin;
    Node* root = document.documentElement();
    if (root) layoutNode(root, state);
    state.newLine();
    double height = state.y + kPageMargin;
    _contentSize = Size{width, height};
    // Replaces the box the walk gave the root, so that points in the page margins still hit it.
    if (root) root->layoutBox = Rect(0, 0, width, height);
    document.layoutBox = Rect(0, 0, width, height);
}

void PageLayout::layoutChildren(Node* node, State& state) {
    for (Node* child : node->childNodes()) layoutNode(child, state);
}

// Places one node and its subtree at the pen. The cases run from most to least specific, and each
// returns when done: text, skipped nodes, line breaks, replaced elements, rules, then blocks, with
// inline elements as the remainder.
void PageLayout::layoutNode(Node* node, State& state) {
    if (node->isText()) {
        const std::string& text = node->data();
        std::size_t i = 0;
        std::size_t firstItem = _items.size();
        double startX = state.x, startY = state.y;
        while (i < text.size()) {
            char c = text[i];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                if (state.pre && c == '\n') state.newLine();
                // A run of white space is only remembered here and turned into a gap by the next
                // word or replaced element. The flag outlives the node, so a blank between two
                // inline elements survives, while one at the end of a line costs nothing.
                state.pendingSpace = true;
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < text.size() && !(text[j] == ' ' || text[j] == '\t' || text[j] == '\n' ||
                                        text[j] == '\r' || text[j] == '\f'))
                ++j;
            std::string word = text.substr(i, j - i);
            double w = state.width(word);
            double space = state.pendingSpace && state.x > state.left ? state.width(" ") : 0;
            state.pendingSpace = false;
            // The gap counts towards the fit: with the right edge at 108, x at 90, a gap of 4 and
            // a word of 20 reach 114, so the word starts the next line and the gap is dropped.
            if (state.x > state.left && state.x + space + w > state.right) {
                state.newLine();
                space = 0;
            }
            state.x += space;
            PageDrawItem item;
            item.kind = PageDrawItem::Text;
            item.rect = Rect(state.x, state.y, w, state.lineSpacing());
            item.text = std::move(word);
            item.node = node;
            item.fontSize = state.fontSize;
            item.bold = state.bold;
            item.link = state.link;
            _items.push_back(std::move(item));
            state.x += w;
            state.lineHeight = std::max(state.lineHeight, state.lineSpacing());
            i = j;
        }
        // Text that holds only white space adds no items and keeps an empty box at the pen's
        // starting place.
        Rect box(startX, startY, 0, 0);
        for (std::size_t k = firstItem; k < _items.size(); ++k)
            box = k == firstItem ? _items[k].rect : box.unionWith(_items[k].rect);
        node->layoutBox = box;
        return;
    }
    if (!node->isElement() || isSkipped(node)) return;

    State saved = state;
    // Puts back the style and the edges but not x, y or lineHeight, which record how far the flow
    // has come.
    auto restoreStyle = [&] {
        state.fontSize = saved.fontSize;
        state.bold = saved.bold;
        state.link = saved.link;
        state.pre = saved.pre;
        state.left = saved.left;
        state.right = saved.right;
    };
    const std::string& tag = node->localName();
    if (tag == "br") {
        // Giving the line a height first makes newLine move down even when nothing is on it, so a
        // second break in a row leaves a blank line, 20 high at size 16.
        state.lineHeight = std::max(state.lineHeight, state.lineSpacing());
        node->layoutBox = Rect(state.x, state.y, 0, state.lineSpacing());
        state.newLine();
        return;
    }
    if (isReplaced(node)) {
        bool media =
            tag != "img" && tag != "input" && tag != "textarea" && tag != "select" && tag != "button";
        // Images default to 24 by 24, form controls to 120 by the line spacing plus 4 (24 at size
        // 16), and the other kinds to the media size.
        double defW = media ? kDefaultMediaWidth : (tag == "img" ? kDefaultImageSize : 120);
        double defH =
            media ? kDefaultMediaHeight : (tag == "img" ? kDefaultImageSize : state.lineSpacing() + 4);
        double w = dimension(node, "width", defW), h = dimension(node, "height", defH);
        // The pending gap has to be added before the fit test, so that it counts in the width; if
        // the box wraps, newLine resets x and the gap disappears.
        if (state.pendingSpace && state.x > state.left) state.x += state.width(" ");
        state.pendingSpace = false;
        state.fit(w);
        PageDrawItem item;
        item.kind = PageDrawItem::Image;
        item.rect = Rect(state.x, state.y, w, h);
        item.node = node;
        item.link = state.link;
        // A control's label travels with its box because its children are never visited; other
        // replaced elements keep an empty text, and draw paints just the box.
        if (tag == "input" || tag == "button" || tag == "textarea" || tag == "select")
            item.text =
                tag == "button" ? collapseWhitespace(node->textContent()) : node->attributeOr("value");
        _items.push_back(item);
        node->layoutBox = item.rect;
        state.x += w;
        state.lineHeight = std::max(state.lineHeight, h);
        return;
    }
    if (tag == "hr") {
        // The rule takes 17 in height altogether: 8 above, 1 for itself and 8 below.
        state.newLine();
        state.y += kBlockMargin;
        PageDrawItem item;
        item.kind = PageDrawItem::Rule;
        item.rect = Rect(state.left, state.y, state.right - state.left, 1);
        item.node = node;
        _items.push_back(item);
        node->layoutBox = item.rect;
        state.y += 1 + kBlockMargin;
        return;
    }

    if (tag == "h1" || tag == "h2" || tag == "h3" || tag == "h4" || tag == "h5" || tag == "h6") {
        state.fontSize = headingSize(tag);
        state.bold = true;
    } else if (tag == "b" || tag == "strong" || tag == "th") {
        state.bold = true;
    } else if (tag == "small") {
        // Nested elements keep shrinking the text down to a floor of 8: 16, 13, 10, then 8.
        state.fontSize = std::max(8.0, state.fontSize - 3);
    } else if (tag == "a" && node->hasAttribute("href")) {
        state.link = true;
    } else if (tag == "pre") {
        state.pre = true;
    }

    if (isBlock(node)) {
        // The line left open by earlier inline content must end before the margin is added and the
        // top is recorded, or the block would overlap it.
        state.newLine();
        if (hasMargins(node) && tag != "hr") state.y += kBlockMargin;
        if (tag == "ul" || tag == "ol" || tag == "blockquote" || tag == "dd") {
            state.left += kListIndent;
            // A quotation is indented on both sides; the limit keeps the line at least 1 wide
            // however deeply quotations nest.
            if (tag == "blockquote") state.right = std::max(state.left + 1, state.right - kListIndent);
        }
        state.x = state.left;
        double top = state.y;
        double boxLeft = state.left;
        if (tag == "li") {
            // The item's marker hangs in the list's indent.
            PageDrawItem bullet;
            bullet.kind = PageDrawItem::Text;
            bullet.text = "\xE2\x80\xA2";
            // Placed without moving x or lineHeight, so the item's own text starts at the left
            // edge on the same line.
            bullet.rect = Rect(state.left - 14, state.y, 10, state.lineSpacing());
            // With no node, nodeAtPoint passes over the marker and goes on to what lies beneath.
            bullet.node = nullptr;
            bullet.fontSize = state.fontSize;
            _items.push_back(bullet);
        }
        layoutChildren(node, state);
        state.newLine();
        // The box leaves out both margins: top was taken after the upper one, and the lower one is
        // added afterwards.
        node->layoutBox = Rect(boxLeft, top, std::max(0.0, state.right - boxLeft), state.y - top);
        if (hasMargins(node)) state.y += kBlockMargin;
        restoreStyle();
        // restoreStyle has just moved the left edge back to the parent's, and x must follow, or
        // the next line would start indented.
        state.x = state.left;
        return;
    }

    // Inline: the box covers the fragments of its content.
    std::size_t firstItem = _items.size();
    double startX = state.x, startY = state.y;
    layoutChildren(node, state);
    Rect box(startX, startY, 0, 0);
    bool any = false;
    // Content that wraps gets one rectangle around all its lines, so the box can also cover space
    // beside the words.
    for (std::size_t k = firstItem; k < _items.size(); ++k) {
        box = any ? box.unionWith(_items[k].rect) : _items[k].rect;
        any = true;
    }
    node->layoutBox = box;
    restoreStyle();
}

// May return a text node, since text items carry the node they came from; elementAtPoint turns
// that into an element.
Node* PageLayout::nodeAtPoint(Point p) const {
    // Later items lie on top of earlier ones.
    for (auto it = _items.rbegin(); it != _items.rend(); ++it)
        if (it->node && it->rect.containsPoint(p)) return it->node;
    if (!_document) return nullptr;
    Node* best = nullptr;
    std::vector<Node*> stack{_document->documentElement()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (!n || !n->isElement()) continue;
        // A parent is tested before its children, so a deeper hit replaces it. The stack takes the
        // last child first, so where siblings overlap, the earlier one in the document wins.
        // Children are searched even when the parent's box misses the point, as they may reach
        // outside it.
        if (!n->layoutBox.isEmpty() && n->layoutBox.containsPoint(p)) best = n;
        for (Node* c : n->childNodes()) stack.push_back(c);
    }
    return best;
}

// Climbs from a text hit to the element holding it; null when nothing lies at the point.
Node* PageLayout::elementAtPoint(Point p) const {
    Node* n = nodeAtPoint(p);
    while (n && !n->isElement()) n = n->parentNode();
    return n;
}

void PageLayout::draw(GraphicsContext& ctx, const Rect& visible) const {
    for (const PageDrawItem& item : _items) {
        // Item rectangles are in page coordinates, so `visible` must be too.
        if (!item.rect.intersects(visible)) continue;
        switch (item.kind) {
            case PageDrawItem::Text: {
                ctx.setFillColor(item.link ? Color::rgb255(0, 0, 238) : Color::blackColor());
                // Has to choose the same font as measureText, or words would no longer fill the
                // widths they were placed with.
                Font font = item.bold ? Font::boldSystemFontOfSize(item.fontSize)
                                      : Font::systemFontOfSize(item.fontSize);
                drawAtPoint(&ctx, item.text, item.rect.origin, font);
                // The underline is a bar 1 high, whose top is 2 above the bottom of the word's
                // box.
                if (item.link) ctx.fillRect(Rect(item.rect.x(), item.rect.maxY() - 2, item.rect.width(), 1));
                break;
            }
            case PageDrawItem::Image:
                ctx.setFillColor(Color::colorWithWhite(0.85));
                ctx.fillRect(item.rect);
                ctx.setStrokeColor(item.link ? Color::rgb255(0, 0, 238) : Color::colorWithWhite(0.6));
                ctx.strokeRect(item.rect, 1);
                if (!item.text.empty()) {
                    ctx.setFillColor(Color::blackColor());
                    drawAtPoint(&ctx, item.text, Point{item.rect.x() + 2, item.rect.y() + 2},
                                Font::systemFontOfSize(13));
                }
                break;
            case PageDrawItem::Rule:
                ctx.setFillColor(Color::colorWithWhite(0.6));
                ctx.fillRect(item.rect);
                break;
        }
    }
}

}  // namespace platform
