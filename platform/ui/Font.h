#pragma once
// A font by name and point size. Names the program asks for map to installed metric-compatible faces;
// metrics are unhinted so that sizes follow the font's design units exactly.
#include <memory>
#include <string>

namespace platform {

class Font {
public:
    enum class Weight { Light, Regular, Medium, Bold };

    Font();  // the system font at 17 points
    static Font fontWithName(const std::string& name, double pointSize);
    static Font systemFontOfSize(double pointSize);
    static Font boldSystemFontOfSize(double pointSize);
    static Font italicSystemFontOfSize(double pointSize);
    static double systemFontSize() { return 14; }
    static double labelFontSize() { return 17; }
    static double buttonFontSize() { return 18; }

    const std::string& fontName() const { return name_; }
    double pointSize() const { return size_; }
    Font withSize(double pointSize) const;
    // The installed family the name maps to ("Liberation Sans", "WenQuanYi Zen Hei", …).
    const std::string& familyName() const { return family_; }
    Weight weight() const { return weight_; }
    bool isBold() const { return weight_ == Weight::Bold; }
    bool isItalic() const { return italic_; }

    double ascender() const;    // above the baseline, positive
    double descender() const;   // below the baseline, negative
    double leading() const;     // the font's line gap
    double lineHeight() const;  // ascender − descender + leading, in 1/64 points
    double xHeight() const;
    double capHeight() const;

    bool operator==(const Font& o) const { return name_ == o.name_ && size_ == o.size_; }
    // A pango font description text for this font (family list with CJK fallback, weight, style, size).
    std::string descriptionString() const;

private:
    struct Metrics;
    const Metrics& metrics() const;

    std::string name_;
    std::string family_;
    Weight weight_ = Weight::Regular;
    bool italic_ = false;
    double size_ = 17;
    mutable std::shared_ptr<const Metrics> metrics_;
};

}  // namespace platform
