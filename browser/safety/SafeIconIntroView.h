#pragma once
// A plain view explaining one safety state: a heading over the intro background, the state's icon, its
// coloured title and a detail line. Its index order is 0 unchecked, 1 no verdict, 2 safe, 3 risk; any other
// index explains the unchecked state.
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

namespace browser {

class SafeIconIntroView : public platform::View {
public:
    static std::shared_ptr<SafeIconIntroView> create(const platform::Rect& frame, int safeState);
    int safeState() const { return _safeState; }

    const std::shared_ptr<platform::Label>& headingLabel() const { return _heading; }
    const std::shared_ptr<platform::ImageView>& iconView() const { return _iconView; }
    const std::shared_ptr<platform::Label>& labelTitle() const { return _labelTitle; }
    const std::shared_ptr<platform::Label>& labelDetail() const { return _labelDetail; }

private:
    void build();

    int _safeState = 0;
    std::shared_ptr<platform::ImageView> _background;
    std::shared_ptr<platform::Label> _heading;
    std::shared_ptr<platform::ImageView> _iconView;
    std::shared_ptr<platform::Label> _labelTitle;
    std::shared_ptr<platform::Label> _labelDetail;
};

}  // namespace browser
