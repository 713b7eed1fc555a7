/*
 * A small value type: copies are independent except that they share the pattern image. Components
 * are stored as given, without clamping; hexString() limits them when it writes text. Equality and
 * the clear test take the pattern into account as well as the numbers.
 */
#pragma once
// An RGBA colour (components 0…1, not premultiplied), or a pattern that tiles an image.
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Image;

class Color {
public:
    Color() = default;  // clear
    Color(double r, double g, double b, double a = 1.0) : r_(r), g_(g), b_(b), a_(a) {}

    static Color rgba(double r, double g, double b, double a = 1.0) { return {r, g, b, a}; }
    // Scales the colour channels from 0…255 to 0…1, but alpha is already 0…1: pass 0.5, not 128.
    static Color rgb255(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
    static Color colorWithWhite(double w, double a = 1.0) { return {w, w, w, a}; }
    // "#RGB", "#RRGGBB", "#RRGGBBAA", also without "#" or with "0x"; nullopt for anything else.
    static std::optional<Color> fromHex(const std::string& text);
    static Color patternImage(std::shared_ptr<Image> image);

    static Color blackColor() { return {0, 0, 0}; }
    static Color whiteColor() { return {1, 1, 1}; }
    static Color clearColor() { return {0, 0, 0, 0}; }
    static Color grayColor() { return {0.5, 0.5, 0.5}; }
    // 2/3 of 255 is 170, so this prints as #AAAAAA.
    static Color lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3}; }
    static Color darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3}; }
    static Color redColor() { return {1, 0, 0}; }
    static Color greenColor() { return {0, 1, 0}; }
    static Color blueColor() { return {0, 0, 1}; }
    static Color yellowColor() { return {1, 1, 0}; }
    static Color orangeColor() { return {1, 0.5, 0}; }

    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return a_; }
    Color withAlpha(double a) const;
    // "#RRGGBB", or "#RRGGBBAA" when not opaque.
    std::string hexString() const;
    const std::shared_ptr<Image>& pattern() const { return pattern_; }
    // A pattern is never clear, whatever its alpha.
    bool isClear() const { return !pattern_ && a_ <= 0; }

    // Compares the doubles exactly and patterns by pointer, so two separate images with the same
    // pixels make unequal colours.
    bool operator==(const Color& o) const {
        return r_ == o.r_ && g_ == o.g_ && b_ == o.b_ && a_ == o.a_ && pattern_ == o.pattern_;
    }

private:
    double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
    std::shared_ptr<Image> pattern_;
};

}  // namespace platform
