#pragma once
// A tab bar controller with a tinted, optionally glossy gradient under the tab buttons and, on phones, an
// arrow on the bar's top edge under the selected tab (more than four tabs count as five, the fifth being
// the overflow tab). The arrow moves only after a rotation. Rotation is refused while the settings lock the
// orientation, except on a selected screen that decides rotation for itself.
#include <memory>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TabBarController.h"

namespace vexo {

class ArrowView;
class GradientView;

class MBTabBarController : public platform::TabBarController {
public:
    static constexpr double kGradientHeight = 49;
    static constexpr platform::Size kArrowSize{14, 7};

    static std::shared_ptr<MBTabBarController> create() { return make<MBTabBarController>(); }

    // Puts the gradient (0, 0, view width, 49) beneath the tab buttons and the arrow on the bar's top edge.
    void viewDidLoad() override;

    const std::optional<platform::Color>& tabBarTintColor() const { return _tabBarTintColor; }
    // Tints the arrow and the gradient.
    void setTabBarTintColor(const platform::Color& color);
    bool tabBarGradient() const { return _tabBarGradient; }
    void setTabBarGradient(bool gradient);
    bool arrowHidden() const { return _arrowHidden; }
    // Stores the flag and shows the arrow by alpha (0 hidden, 1 shown).
    void setArrowHidden(bool hidden);
    // The arrow's centre x in the controller view's coordinates.
    int pos() const { return _pos; }

    void calculateArrowPos();
    void moveArrow(bool animated);

    const std::shared_ptr<GradientView>& gradientView() const { return _gradientView; }
    const std::shared_ptr<ArrowView>& arrow() const { return _arrow; }

    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

private:
    // The selected screen, or the top of it when it is a navigation controller.
    std::shared_ptr<platform::ViewController> selectedScreen() const;

    std::shared_ptr<GradientView> _gradientView;
    std::optional<platform::Color> _tabBarTintColor;
    bool _tabBarGradient = false;
    std::shared_ptr<ArrowView> _arrow;
    int _pos = 0;
    bool _arrowHidden = false;
};

}  // namespace vexo
