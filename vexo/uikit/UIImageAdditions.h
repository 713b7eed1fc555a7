#pragma once
// Image drawing of the component: placing an image in a rectangle by content mode (optionally clipped to
// rounded corners), scaling with or without its ratio (letterboxed on black), cropping, orientation
// redraws, reflections faded by a grey mask, PNG saving, images from raw pixels, tiling and merging.
// Results are new images at scale 1 (one point is one pixel); a null image gives null results.
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace platform {
class GraphicsContext;
class Image;
}  // namespace platform

namespace vexo::UIImageAdditions {

using ImagePtr = std::shared_ptr<platform::Image>;

// Where the image lands when drawn into the rectangle with the content mode (0…12). The aspect modes
// compare the image's ratio with the rectangle's: fit (1) always stays inside, fill (2) always covers.
platform::Rect convertRect(const platform::Image* image, const platform::Rect& rect, int contentMode);
// Draws into the current context at the converted rectangle, clipped to the rectangle except in modes 1
// and 2; no conversion or clipping when the image is the rectangle's size.
void drawInRect(const platform::Image* image, const platform::Rect& rect, int contentMode);
void drawInRect(const platform::Image* image, const platform::Rect& rect, double radius, int contentMode);
void drawInRect(const platform::Image* image, const platform::Rect& rect, double radius);
// Replaces the context's path by the rectangle with corners rounded to the radius.
void addRoundedRectToPath(platform::GraphicsContext& context, const platform::Rect& rect, double radius);

// Image orientations: 0 up, 1 down, 2 left, 3 right. Platform images carry none (they are upright), so
// the caller names it.
ImagePtr transformWidth(const platform::Image* image, double width, double height, bool rotate,
                        int orientation = 0);
ImagePtr scaleWithSize(const platform::Image* image, platform::Size size);
// With keepRatio: the image fitted and centred on a black canvas of the size.
ImagePtr scaleWithSize(const platform::Image* image, platform::Size size, bool keepRatio);
// A canvas of the image's size with the whole image drawn into the rectangle.
ImagePtr cutImageWithRect(const platform::Image* image, const platform::Rect& rect);
// The bitmap pixels inside the rectangle.
ImagePtr cropWithFrame(const platform::Image* image, const platform::Rect& rect);
// Scaled to the width keeping the ratio, then the middle rows of the height kept.
ImagePtr scaleToFitSizeCropIfNeed(const platform::Image* image, platform::Size size);
ImagePtr scaleWithWidth(const platform::Image* image, double width);
ImagePtr scaleWithHeight(const platform::Image* image, double height);
ImagePtr setSize(platform::Size size, const platform::Image* image);

// The bottom `height` rows mirrored into the top rows, opaque at the top edge and fading out (-1: the
// whole height; 0: null).
ImagePtr reflectionWithHeight(const platform::Image* image, int height);
// The whole image mirrored, from opacity `alpha` at the top fading to 0 at the bottom.
ImagePtr reflectionWithAlpha(const platform::Image* image, double alpha);
// Upright, transparent at the top and reaching `alpha` at the bottom.
ImagePtr reflectionRotatedWithAlpha(const platform::Image* image, double alpha);
// A grey image (no alpha) of width × height pixels: black fading to white over |length| rows from the
// bottom edge up (from the top edge down when length is negative), white beyond.
ImagePtr VXCreateGradientMask(int width, int height, double length);

// Writes the PNG atomically to the documents folder under the name; a failure is only logged.
void saveImage2DocumentWithName(const platform::Image* image, const std::string& name);
// An opaque image from RGBA bytes (width × 4 bytes a row); the fourth byte is ignored.
ImagePtr imageWithRGBA(const unsigned char* pixels, double width, double height);
// One upright tile of the image covering a canvas of the size.
ImagePtr imageWithTiledImage(const platform::Image* image, platform::Size size);
// The receiver with the other image drawn over it: centred for mode 4, over the whole canvas otherwise.
ImagePtr mergeAnotherImage(const platform::Image* image, const platform::Image* other, int contentMode);

}  // namespace vexo::UIImageAdditions
