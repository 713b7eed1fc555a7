/*
 * Strokes the two result images as vector lines and stores them as PNG files in the folder the
 * panel itself names, so writer and reader share one path. The drawing yields one image in memory,
 * or null without a bitmap context; the writing calls it for both outcomes and gives up at the
 * first failure, leaving an earlier file in place.
 */
#include "vexo/uikit/RDProgressHUDArtwork.h"

#include <filesystem>

#include "platform/foundation/FileManager.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "vexo/uikit/RDProgressHUD.h"

namespace vexo::RDProgressHUDArtwork {

std::shared_ptr<platform::Image> drawResultImage(bool success) {
    auto context = platform::GraphicsContext::bitmap({37, 37}, 1.0);
    if (!context) return nullptr;
    context->setStrokeColor(platform::Color::whiteColor());
    context->setLineWidth(5);
    context->setLineCap(platform::LineCap::Round);
    context->setLineJoin(platform::LineJoin::Round);
    context->beginPath();
    if (success) {
        context->moveTo(7, 19);
        context->addLineTo(15, 27);
        context->addLineTo(30, 10);
    } else {
        context->moveTo(9, 9);
        context->addLineTo(28, 28);
        // A second moveTo keeps the two diagonals apart; a line here would join them.
        context->moveTo(28, 9);
        context->addLineTo(9, 28);
    }
    context->strokePath();
    return context->makeImage();
}

bool drawResultImages(const std::string& resourceFolder, std::string* error) {
    const std::filesystem::path folder = std::filesystem::path(resourceFolder) / RDProgressHUD::kImageFolder;
    // The error code keeps a failed folder creation from throwing; the write below decides the
    // result.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (bool success : {true, false}) {
        const std::filesystem::path path = folder / (success ? "done-good.png" : "done-fail.png");
        auto image = drawResultImage(success);
        if (!image || !platform::FileManager::writeToFile(image->pngData(), path.string(), true)) {
            if (error) *error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace vexo::RDProgressHUDArtwork
