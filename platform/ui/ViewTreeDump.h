#pragma once
// A text listing of what a window shows, for scripts that drive the program and check its screens: one
// line per shown view (hidden or fully transparent subtrees are left out), indented by depth, with its
// class, its frame in points of the screen's picture as it shows turned to the interface's orientation (as
// the desktop window shows it), whether it is a control, and its text (a label's, a button's title, a text
// field's text or placeholder).
//
//   screen 768 1024            (1024 768 in landscape)
//   <depth> <class> <x> <y> <width> <height> [control] [clipped] ["text"]
//
// "clipped" marks a view lying wholly outside an ancestor that clips its content or scrolls (so not on
// screen even when its frame leaves the screen).
#include <string>

namespace platform {

class View;

std::string viewTreeText(const View& root);
// The tree of every window of the application; false when the file cannot be written.
bool writeViewTree(const std::string& path);

}  // namespace platform
