#pragma once
// Operations on the file a path names, and the file kinds by extension. The receiver path is the first
// argument.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Date.h"

namespace vexo {

// The kind lists: every lower-case extension enclosed by commas.
extern const char* const kVXVideoExtensions;
extern const char* const kVXAudioExtensions;
extern const char* const kVXImageExtensions;
extern const char* const kVXSeedExtensions;

namespace StringFile {
std::optional<platform::Date> fileCreateDate(const std::string& path);
std::optional<platform::Date> fileModificationDate(const std::string& path);
// " 1st directory" for a folder, else the lower-case path extension.
std::string fileType(const std::string& path);
bool isDirectory(const std::string& path);
// Whether the path's extension, lower-cased and trimmed, is one entry of the comma-enclosed list.
bool isFileWithExtention(std::string_view path, const std::optional<std::string>& list);
bool removeFile(const std::string& path);
bool removeFileAtDocument(const std::string& name);
bool createDirectory(const std::string& path);
// Renames the item within its folder.
bool modifyNameToString(const std::string& path, const std::string& newName);
// The text after the last "." of the last path component ("" when none).
std::string pathExtension(std::string_view path);
}  // namespace StringFile

namespace StringMovie {
bool isVideoFile(std::string_view path);
bool isAudioFile(std::string_view path);
bool isImageFile(std::string_view path);
bool isSeedFile(std::string_view path);
// mp4, m4v or mpv in any letter case: formats the platform's own movie player plays.
bool isSystemSupportedMovieFormmat(std::string_view path);
// The third "|"-separated field of a link text (its file name); nullopt with fewer than three fields.
std::optional<std::string> movieName(std::string_view link);
}  // namespace StringMovie

}  // namespace vexo
