#pragma once
// The toolbar: a row of bar button items laid out from the left; fixed spaces take their width and
// flexible spaces share what is left.
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/NavigationBar.h"

namespace platform {

class BarButtonItem;

class Toolbar : public View {
public:
    static std::shared_ptr<Toolbar> create(const Rect& frame = {}) { return make<Toolbar>(frame); }
    static constexpr double height = 44;
    void initWithFrame(const Rect& frame) override;

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s);
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool t);
    void setBackgroundImage(std::shared_ptr<Image> image, BarMetrics metrics);
    const std::shared_ptr<Image>& backgroundImage() const { return background_; }

    Size sizeThatFits(Size size) const override { return {size.width, height}; }
    void layoutSubviews() override;

private:
    void rebuild();
    void applyAppearance();

    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<View>> views_;  // one per item (null for spaces)
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> tint_;
    bool translucent_ = false;
    std::shared_ptr<Image> background_;
};

}  // namespace platform
