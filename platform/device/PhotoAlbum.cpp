#include "platform/device/PhotoAlbum.h"

#include <cairo.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "platform/base/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Singletons.h"
#include "platform/foundation/UserPicturesFolder.h"
#include "platform/ui/Image.h"

namespace platform {
namespace {

std::atomic<int>& authorization() {
    static std::atomic<int> status{ALAuthorizationStatusAuthorized};
    static bool hooked = [] {
        Singletons::addResetHook([] { status = ALAuthorizationStatusAuthorized; });
        return true;
    }();
    (void)hooked;
    return status;
}

// A photo has no transparency: what a picture leaves clear shows white, as on paper, not the black a
// JPEG of it would otherwise hold (a QR code of black modules on a clear ground would be all black).
std::shared_ptr<Image> laidOnWhite(const std::shared_ptr<Image>& image) {
    cairo_surface_t* source = image->surface();
    if (!source || cairo_image_surface_get_format(source) != CAIRO_FORMAT_ARGB32) return image;
    cairo_surface_t* white = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->pixelWidth(), image->pixelHeight());
    cairo_t* cr = cairo_create(white);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto laid = Image::fromSurface(white, image->scale());
    cairo_surface_destroy(white);
    return laid;
}

}  // namespace

std::string PhotoAlbum::folder() { return savedPhotosFolder(); }

ALAuthorizationStatus PhotoAlbum::authorizationStatus() {
    return static_cast<ALAuthorizationStatus>(authorization().load());
}

void PhotoAlbum::setAuthorizationStatus(ALAuthorizationStatus status) { authorization() = status; }

void PhotoAlbum::saveImage(const std::shared_ptr<Image>& image,
                           std::function<void(const std::string&, const std::string&)> completion) {
    std::string path, error;
    if (authorizationStatus() == ALAuthorizationStatusDenied ||
        authorizationStatus() == ALAuthorizationStatusRestricted) {
        error = "access to the photo album is denied";
    } else if (!image) {
        error = "no image to save";
    } else {
        std::error_code ec;
        std::filesystem::create_directories(folder(), ec);
        Data jpeg = laidOnWhite(image)->jpegData(0.9);
        if (jpeg.empty()) error = "the image cannot be encoded";
        for (int n = 1; error.empty() && n < 100000; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/IMG_%04d.JPG", n);
            std::string candidate = folder() + name;
            if (std::filesystem::exists(candidate, ec)) continue;
            FileError fileError;
            if (FileManager::writeToFile(jpeg, candidate, true, &fileError)) {
                path = candidate;
            } else {
                error = fileError.message.empty() ? "cannot write " + candidate : fileError.message;
            }
            break;
        }
        if (error.empty() && path.empty()) error = "the photo album is full";
    }
    if (!completion) return;
    RunLoop::main().post([completion, path, error] { completion(path, error); });
}

}  // namespace platform
