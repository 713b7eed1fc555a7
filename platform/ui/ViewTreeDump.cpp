/*
 * Builds a plain text listing of view trees and writes it to a file. viewTreeText prints the
 * screen's size as shown, then describe walks the tree depth first, writing a view's line before
 * it goes into the subviews. Frames pass through shownRect, so positions follow the interface
 * orientation at the time of the call. The clip region travels down the recursion, and
 * writeViewTree joins the listings of the application's windows.
 */
#include "platform/ui/ViewTreeDump.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <typeinfo>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewClassName.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

// A name from viewClassName wins; otherwise the name of the view's dynamic type is demangled, with
// the raw name as fallback. __cxa_demangle returns a malloc'ed buffer, so it is copied into a
// string before being freed.
std::string className(const View& view) {
    std::string set = viewClassName(view);
    if (!set.empty()) return set;
    const char* mangled = typeid(view).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    std::free(readable);
    return name;
}

// A newline becomes a backslash and an n, which keeps a multi-line label on its view's single
// line. Quotes and backslashes get a backslash in front, so a reader can tell them from the
// closing quote.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string shownText(const View& view) {
    if (auto label = dynamic_cast<const Label*>(&view)) return label->text();
    if (auto button = dynamic_cast<const Button*>(&view)) return button->currentTitle().value_or("");
    if (auto field = dynamic_cast<const TextField*>(&view))
        return field->text().empty() ? field->placeholder() : field->text();
    return "";
}

// A screen point as it shows in the turned picture of the screen (the desktop window's picture).
Point shownPoint(Point s) {
    Size screen = Screen::mainScreen()->bounds().size;
    switch (Application::sharedApplication()->statusBarOrientation()) {
        case InterfaceOrientation::LandscapeRight:
            return {screen.height - s.y, s.x};
        case InterfaceOrientation::LandscapeLeft:
            return {s.y, screen.width - s.x};
        case InterfaceOrientation::PortraitUpsideDown:
            return {screen.width - s.x, screen.height - s.y};
        default:
            return s;
    }
}

// Turning can swap which corner is top left, so both corners are mapped and the rectangle is
// rebuilt from their minimum and distance. On a 768 by 1024 screen in LandscapeRight, origin (10,
// 20) with size 100 by 50 maps to corners (1004, 10) and (954, 110), giving origin (954, 10) and
// size 50 by 100.
Rect shownRect(const Rect& r) {
    Point a = shownPoint(r.origin);
    Point b = shownPoint({r.origin.x + r.size.width, r.origin.y + r.size.height});
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
}

// `visible` is the part of the screen the view's ancestors leave it (clipping or scrolling ancestors).
void describe(const View& view, int depth, Rect visible, std::string& out) {
    if (view.isHidden() || view.alpha() <= 0.01) return;
    Rect frame = shownRect(view.convertRectToView(view.bounds(), nullptr));
    // A view with zero width or height is not marked, since its intersection would be empty
    // wherever it lies.
    bool clipped = frame.size.width > 0 && frame.size.height > 0 && visible.intersection(frame).isEmpty();
    char line[160];
    std::snprintf(line, sizeof line, "%d %s %.0f %.0f %.0f %.0f", depth, className(view).c_str(), frame.origin.x,
                  frame.origin.y, frame.size.width, frame.size.height);
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + line;
    if (dynamic_cast<const Control*>(&view)) out += " control";
    if (clipped) out += " clipped";
    if (std::string text = shownText(view); !text.empty()) out += " " + quoted(text);
    out += "\n";
    // Scroll views clip unless told not to; a view that does not clip leaves its subviews' parts outside it shown.
    if (view.clipsToBounds()) visible = visible.intersection(frame);
    for (const auto& sub : view.subviews())
        if (sub) describe(*sub, depth + 1, visible, out);
}

}  // namespace

std::string viewTreeText(const View& root) {
    Rect screen = shownRect(Screen::mainScreen()->bounds());
    char head[64];
    std::snprintf(head, sizeof head, "screen %.0f %.0f\n", screen.size.width, screen.size.height);
    std::string out = head;
    // The starting region is far larger than a screen, so merely lying off screen does not count
    // as clipped.
    describe(root, 0, Rect(-1e6, -1e6, 2e6, 2e6), out);
    return out;
}

bool writeViewTree(const std::string& path) {
    std::string text;
    // Each window brings its own screen line; a hidden window adds that line and nothing else,
    // because describe returns at once.
    for (const auto& window : Application::sharedApplication()->windows())
        if (window) text += viewTreeText(*window);
    // Written beside and renamed, so a reader never meets half a tree.
    std::string partial = path + ".partial";
    {
        // The inner block ends the stream's life, closing the file before it is renamed.
        std::ofstream file(partial, std::ios::trunc);
        file << text;
        if (!file) return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace platform
