#pragma once
// The photo album: a folder of the sandbox ("Media/DCIM/100APPLE" under the home folder) where saved
// pictures land as "IMG_0001.JPG", "IMG_0002.JPG"... Access can be denied to exercise the callers' paths.
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Image;

enum ALAuthorizationStatus {
    ALAuthorizationStatusNotDetermined = 0,
    ALAuthorizationStatusRestricted = 1,
    ALAuthorizationStatusDenied = 2,
    ALAuthorizationStatusAuthorized = 3,
};

class PhotoAlbum {
public:
    static std::string folder();
    static ALAuthorizationStatus authorizationStatus();
    static void setAuthorizationStatus(ALAuthorizationStatus status);  // the user's choice (tests)
    // Writes the image as JPEG (quality 0.9) and calls the completion on the main thread's next pass with
    // the saved path, or with an empty path and an error text (access denied, nothing to save, disk error).
    static void saveImage(const std::shared_ptr<Image>& image,
                          std::function<void(const std::string& path, const std::string& error)> completion);
};

}  // namespace platform
