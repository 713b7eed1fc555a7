#pragma once
// The guide picture laid over the window the first time the search screen opens; it turns with the
// status bar.
#include <memory>

#include "platform/ui/ImageView.h"

namespace vexo {

class VXSmartPlayGuidSetupView : public platform::ImageView {
public:
    static std::shared_ptr<VXSmartPlayGuidSetupView> createWithImage(std::shared_ptr<platform::Image> image);
    static std::shared_ptr<VXSmartPlayGuidSetupView> create(const platform::Rect& frame);
    ~VXSmartPlayGuidSetupView() override;

    void initWithFrame(const platform::Rect& frame) override;
    void adjustImageWithInterfaceOrientation(int orientation);
};

}  // namespace vexo
