#include "platform/device/PhotoAlbum.h"

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Writes the picture whole under a temporary name beside the album, then links it to the first free
// "IMG_%04d.JPG": a link never replaces a file, so saves running at once each get a name of their own, and no
// half-written picture ever stands under a final name. Empty, with the reason, when nothing was saved.
std::string claimNextName(const Data& jpeg, std::string* error) {
    const std::string folder = PhotoAlbum::folder();
    std::string pending = std::filesystem::path(folder).parent_path().string() + "/.saving-XXXXXX";
    const int fd = ::mkstemp(pending.data());
    if (fd < 0) {
        *error = "cannot write beside " + folder + ": " + std::strerror(errno);
        return {};
    }
    ::fchmod(fd, 0644);
    ::close(fd);
    std::string path;
    FileError fileError;
    if (!FileManager::writeToFile(jpeg, pending, false, &fileError)) {
        *error = fileError.message.empty() ? "cannot write " + pending : fileError.message;
    } else {
        for (int n = 1; path.empty() && n < 100000; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/IMG_%04d.JPG", n);
            std::string candidate = folder + name;
            if (::link(pending.c_str(), candidate.c_str()) == 0) {
                path = candidate;
            } else if (errno != EEXIST) {
                *error = "cannot save " + candidate + ": " + std::strerror(errno);
                break;
            }
        }
        if (path.empty() && error->empty()) *error = "the photo album is full";
    }
    ::unlink(pending.c_str());
    return path;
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
        if (jpeg.empty())
            error = "the image cannot be encoded";
        else
            path = claimNextName(jpeg, &error);
    }
    if (!completion) return;
    RunLoop::main().post([completion, path, error] { completion(path, error); });
}

}  // namespace platform
