#pragma once
// The component's knowledge of the sandbox folders: the documents, library and caches folders, its data
// folder, the download folder (kept in the user defaults), free space, media searches, bundle copies,
// file attributes and the link inside a seed file. Failures answer false, nullopt, an empty list or 0
// and are written to the component's error log.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace platform {
struct FileSystemAttributes;
}

namespace vexo::FileManagerCategory {

// The user-defaults key of the download folder.
inline constexpr const char* kDownloadPathKey = "Key_Download_path";
// Free space kept back from downloads.
inline constexpr std::uint64_t kFreeSpaceReserve = 209715200;  // 200 MiB
// The file that, on the simulator, names a folder to search for media instead of the documents folder.
inline constexpr const char* kSimulatorDocumentPathFile = "/VideoFileDocumentPath.cfg";

// File attribute keys of getFileAttr: the item's size (integer), modification and creation dates
// (dates) and type ("NSFileTypeDirectory", "NSFileTypeRegular", "NSFileTypeSymbolicLink" or
// "NSFileTypeUnknown").
inline constexpr const char* NSFileSize = "NSFileSize";
inline constexpr const char* NSFileModificationDate = "NSFileModificationDate";
inline constexpr const char* NSFileCreationDate = "NSFileCreationDate";
inline constexpr const char* NSFileType = "NSFileType";

std::string documentsPath();
std::string libraryPath();
std::string cachesPath();
// The library folder + "Private Documents/VexoPlayer", created when missing.
std::string systemDataPath();
// The data folder + "Log".
std::string logPath();

std::string filePathInDocumentsWithFileName(const std::optional<std::string>& name);
std::optional<std::string> filePathInBundleWithFileName(const std::string& name);
bool fileExistsInPath(const std::string& path);
bool fileExistsInDocumentsWithName(const std::string& name);
bool createDirectory(const std::string& path);
bool createFileAtPath(const std::optional<std::string>& path);
bool removeFilePath(const std::string& path);
// nullopt removes the documents folder itself with everything in it.
bool removeFileAtDocumentWithName(const std::optional<std::string>& name);
bool removeAllFilesAtDocument();
// Every entry below the documents folder, relative to it.
std::vector<std::string> filesAtDocument();

bool copyBundleFile(const std::string& resourceName, const std::string& destination, bool overwrite);
bool copyBundleFileToDocument(const std::string& resourceName, const std::string& documentName);
bool copyBundleFileToDocumentPrefixPath(const std::string& resourceName, const std::string& documentName);
bool copyBundleFileToDocumentIfNeed(const std::string& name);

// The attribute `key` of documents folder + name (null when either is missing or nothing is there).
platform::Value getFileAttrWithAttr(const std::string& name, const std::string& key);
// The attribute `key` of the item at `path` (null when either is empty or nothing is there).
platform::Value getFileAttrAtPath(const std::string& key, const std::string& path);
// The attributes of the item at `path` as a dictionary under the keys above.
std::optional<platform::Value::Dictionary> attributesOfItemAtPath(const std::string& path);

// Bytes free for downloads on the documents folder's file system, less the reserve when more than the
// reserve is free; 0 when the file system cannot be read.
std::uint64_t freeDisksapce();
// The same arithmetic over given file-system figures (nullopt: unreadable).
std::uint64_t usableFreeSpace(const std::optional<platform::FileSystemAttributes>& attributes);

// The stored download folder re-anchored at the current home folder; the caches folder when none is set.
std::string getDownloadPath();
void setDownloadPath(const std::string& path);

// Full paths of the folder's entries of the kind `list` (every entry when nullopt), descending into
// sub-folders when `recursion`; the download folder gives its top-level video and audio files.
std::vector<std::string> searchFilesAtPath(const std::string& folder, const std::optional<std::string>& list,
                                           bool recursion);
// The documents folder's search, then the download folder's, then the log folder's.
std::vector<std::string> searchFilesAtDocumentWithExtension(const std::optional<std::string>& list, bool recursion);

// The component link written in a seed file (href="..."), line breaks and tabs removed; nullopt when
// the file is missing or holds none.
std::optional<std::string> getURLFromSeed(const std::optional<std::string>& path);

}  // namespace vexo::FileManagerCategory
