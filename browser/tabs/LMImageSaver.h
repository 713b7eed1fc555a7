#pragma once
// Saves a page's picture to the photo album: with access granted (or not yet asked) the picture is
// downloaded on a thread of its own and written to the album, and a toast says how it went; with access
// refused an alert says so.
#include <string>

namespace browser {

namespace LMImageSaver {

void downloadAndSaveImage(const std::string& imageUrl);

}  // namespace LMImageSaver
}  // namespace browser
