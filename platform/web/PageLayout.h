#pragma once
// The page's simple block layout: block elements stack, inline text flows in lines broken at spaces by its
// measured width, images and embedded media take their width and height attributes, links are inline.
// It gives every element a box (offsets for scripts, answers for a point) and the items that draw the
// page. It is not a style engine: only the tags and the hidden/display:none markers count.
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {

class Document;
class GraphicsContext;
class Node;

struct PageDrawItem {
    enum Kind { Text, Image, Rule };
    Kind kind = Text;
    Rect rect;
    std::string text;
    Node* node = nullptr;  // the text node, or the image or media element
    double fontSize = 16;
    bool bold = false;
    bool link = false;
};

class PageLayout {
public:
    // Lays the document out for a viewport `width` wide; sets every node's layoutBox.
    void layout(Document& document, double width);
    Size contentSize() const { return _contentSize; }
    const std::vector<PageDrawItem>& items() const { return _items; }
    // The innermost node drawn at `point` (a text node or a replaced element), else the innermost
    // element whose box holds it; null off the page.
    Node* nodeAtPoint(Point point) const;
    // The innermost element at the point (the text's parent for text).
    Node* elementAtPoint(Point point) const;
    // Draws the items meeting `visible` (page coordinates).
    void draw(GraphicsContext& context, const Rect& visible) const;

    // The width of text in the page's font of `fontSize` points.
    static double measureText(const std::string& text, double fontSize, bool bold);

private:
    struct State;
    void layoutChildren(Node* node, State& state);
    void layoutNode(Node* node, State& state);
    std::vector<PageDrawItem> _items;
    Size _contentSize;
    Document* _document = nullptr;
};

}  // namespace platform
