// kesu-draw-nscreen-images <resources folder>: draws the television remote's pictures into the package.
#include <cstdio>
#include <string>

#include "vexo/multiscreen/VXNScreenArtwork.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!vexo::VXNScreenArtwork::drawImages(argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
