#pragma once
// The caption bar of the picture cells: the title, then the date 10 points after it, inside a bar along
// the bottom of a picture of size (w, h). A picture too small for the date leaves the labels as they are.
namespace platform {
class Label;
}

namespace browser {

// Either label may be missing. False (and a console line) when the picture is too small.
bool layoutPictureCaption(platform::Label* title, platform::Label* date, double width, double height);

}  // namespace browser
