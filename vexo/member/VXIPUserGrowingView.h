#pragma once
// The member's two bars for the second row of the account screen: the cloud space and the experience
// towards the next level, each with a caption at the left, over a background. The host builds the rows
// once and finds the bars by their tags to set values and captions; on a phone it re-lays the rows each
// time the status bar is about to turn.
#include <memory>

#include "platform/ui/ScrollView.h"

namespace vexo {

class VXIPUserGrowingView : public platform::ScrollView {
public:
    enum Tag : long { kCloudCaption = 14, kCloudBar = 2, kGrowCaption = 15, kGrowBar = 4, kBackground = 7 };

    static std::shared_ptr<VXIPUserGrowingView> create(const platform::Rect& frame) {
        return make<VXIPUserGrowingView>(frame);
    }

    void growViewlayout();
    void addSubviewsInPortrait();
    void addSubviewsInLandscape();
    void addSubviewsOnIPad();
    // Gives the rows the frames of the orientation a phone turns to: the orientation read now is the
    // one being left, so landscape gives the portrait widths and anything else the landscape ones.
    void growViewlayoutSubViews();

private:
    void build(const platform::Rect& view, double barWidth, double backgroundWidth);
};

}  // namespace vexo
