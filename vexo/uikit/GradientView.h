#pragma once
// A view filled with a tint colour; with `gradient` on, a white gloss fades over its upper half and a
// 2-point line in the tint runs along its top edge.
#include <memory>

#include "platform/ui/View.h"

namespace vexo {

class GradientView : public platform::View {
public:
    static std::shared_ptr<GradientView> create(const platform::Rect& frame = {}) {
        return make<GradientView>(frame);
    }

    const platform::Color& tintColor() const { return _tintColor; }
    void setTintColor(const platform::Color& color);
    bool gradient() const { return _gradient; }
    void setGradient(bool gradient);

    void drawRect(const platform::Rect& rect) override;

private:
    platform::Color _tintColor = platform::Color::blackColor();
    bool _gradient = true;
};

// A filled triangle pointing up, in the tint colour, on a clear background.
class ArrowView : public platform::View {
public:
    static std::shared_ptr<ArrowView> create(const platform::Rect& frame = {}) {
        return make<ArrowView>(frame);
    }
    void initWithFrame(const platform::Rect& frame) override;

    const platform::Color& tintColor() const { return _tintColor; }
    void setTintColor(const platform::Color& color);

    void drawRect(const platform::Rect& rect) override;

private:
    platform::Color _tintColor = platform::Color::blackColor();
};

}  // namespace vexo
