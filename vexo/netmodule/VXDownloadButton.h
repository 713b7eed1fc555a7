#pragma once
// A small image button in the download list's style: the module's button background (normal and
// highlighted) behind the given image, sized to fit.
#include <memory>

#include "platform/ui/Button.h"

namespace vexo {

class VXDownloadButton : public platform::Button {
public:
    static std::shared_ptr<VXDownloadButton> create(const platform::Rect& frame);
    static std::shared_ptr<VXDownloadButton> buttonWithImage(std::shared_ptr<platform::Image> image);
};

}  // namespace vexo
