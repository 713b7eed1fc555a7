// kesu-draw-images <resources folder>: draws the video component's packaged images (the files its
// named-image table uses, the message panel's result images and the player controls' pictures) into the
// application package.
#include <cstdio>
#include <string>

#include "vexo/player/common/VXPlayerArtwork.h"
#include "vexo/uikit/RDProgressHUDArtwork.h"
#include "vexo/uikit/VXImageArtwork.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!vexo::VXImageArtwork::drawPackagedImages(argv[1], &error) ||
        !vexo::RDProgressHUDArtwork::drawResultImages(argv[1], &error) ||
        !vexo::VXPlayerArtwork::drawPlayerImages(argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
