/*
 * Finds, creates, copies, removes and lists files in the app's folders, and reads file attributes,
 * free space and seed links. Most helpers build a path with join() and go through the shared file
 * manager; the folder search reads directories itself. getDownloadPath() matters beyond its own
 * callers, because searchFilesAtPath() compares each folder with it and applies other rules on a
 * match. Failures come back as false, zero, an empty value or an empty list, and some are also
 * logged.
 */
#include "vexo/foundation/FileManagerCategory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/base/Log.h"
#include "platform/base/TextEncoding.h"
#include "platform/base/Utf16.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/UserDefaults.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXLog.h"

namespace vexo::FileManagerCategory {

namespace {

constexpr std::uint32_t kLogArea = 0x08000000;

std::shared_ptr<platform::FileManager> files() { return platform::FileManager::defaultManager(); }

// Adds a slash if the folder lacks one: "/a" and "/a/" with "b" both give "/a/b". An empty folder
// returns the name unchanged.
std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string trimmed(std::string text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    // Text made of blanks alone becomes empty, which callers can treat like a missing value.
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

void makeFolder(const std::string& path) {
    if (!files()->fileExistsAtPath(path)) files()->createDirectoryAtPath(path, true);
}

const char* typeName(platform::FileAttributes::Type type) {
    switch (type) {
        case platform::FileAttributes::Type::Directory:
            return "NSFileTypeDirectory";
        case platform::FileAttributes::Type::Regular:
            return "NSFileTypeRegular";
        case platform::FileAttributes::Type::SymbolicLink:
            return "NSFileTypeSymbolicLink";
        default:
            return "NSFileTypeUnknown";
    }
}

// The text of a seed file: UTF-8, else GB 18030, else UTF-16.
std::optional<std::string> seedText(const std::string& bytes) {
    // The strict check comes first because valid UTF-8 bytes can also pass as GB 18030 and would
    // then come out as the wrong characters.
    if (platform::isValidUtf8(bytes)) return bytes;
    if (auto gb = platform::TextEncoding::toUTF8(bytes, "GB18030")) return gb;
    return platform::TextEncoding::toUTF8(bytes, "UTF-16");
}

}  // namespace

std::string documentsPath() { return platform::FileManager::documentsDirectory(); }
std::string libraryPath() { return platform::FileManager::libraryDirectory(); }
std::string cachesPath() { return platform::FileManager::cachesDirectory(); }

// Creates the folder on the way if it is missing, so asking for the path, or for logPath() below
// it, can write to disk. The "Log" folder itself isn't created here.
std::string systemDataPath() {
    const std::string path = join(libraryPath(), "Private Documents/VexoPlayer");
    makeFolder(path);
    return path;
}

std::string logPath() { return join(systemDataPath(), "Log"); }

std::string filePathInDocumentsWithFileName(const std::optional<std::string>& name) {
    // No name means the documents folder itself, which removeAllFilesAtDocument() depends on.
    return name ? join(documentsPath(), *name) : documentsPath();
}

std::optional<std::string> filePathInBundleWithFileName(const std::string& name) {
    const std::string path = platform::Bundle::mainBundle()->pathForResource(name, "");
    // The bundle's empty path for an unknown resource is turned into no value.
    if (path.empty()) return std::nullopt;
    return path;
}

bool fileExistsInPath(const std::string& path) { return files()->fileExistsAtPath(path); }

bool fileExistsInDocumentsWithName(const std::string& name) {
    const bool exists = fileExistsInPath(filePathInDocumentsWithFileName(name));
    VXLOG(kLogArea, "[fileExistsInDocumentsWithName] aName:%@, ret:%d\n", name, exists);
    return exists;
}

bool createDirectory(const std::string& path) {
    // Something already at the path counts as success, so repeated calls are harmless and log
    // nothing.
    if (fileExistsInPath(path)) return true;
    platform::FileError error;
    if (files()->createDirectoryAtPath(path, true, &error)) return true;
    VXLOG_ERROR(kLogArea, " failed 2 create dir:%@\n", path);
    return false;
}

bool createFileAtPath(const std::optional<std::string>& path) {
    if (!path || path->empty()) return false;
    // An existing file keeps its contents; an empty one is created just when nothing is there.
    if (fileExistsInPath(*path)) return true;
    return files()->createFileAtPath(*path, platform::Data());
}

bool removeFilePath(const std::string& path) { return files()->removeItemAtPath(path); }

bool removeFileAtDocumentWithName(const std::optional<std::string>& name) {
    platform::FileError error;
    if (files()->removeItemAtPath(filePathInDocumentsWithFileName(name), &error)) return true;
    VXLOG_ERROR(kLogArea, "[removeFileAtDocumentWithName] failed 2 remove file:%@\n", name.value_or("(null)"));
    return false;
}

// Passing no name makes the path the documents folder, so the folder is removed together with its
// contents, not file by file.
bool removeAllFilesAtDocument() { return removeFileAtDocumentWithName(std::nullopt); }

std::vector<std::string> filesAtDocument() {
    return files()->subpathsAtPath(documentsPath()).value_or(std::vector<std::string>());
}

bool copyBundleFile(const std::string& resourceName, const std::string& destination, bool overwrite) {
    // Without overwrite an existing destination is a success, and the bundle isn't even checked
    // for the resource.
    if (fileExistsInPath(destination) && !overwrite) return true;
    const std::string source = join(platform::Bundle::mainBundle()->resourcePath(), resourceName);
    // Tested before the removal below, so a missing resource doesn't cost the caller the existing
    // file.
    if (!fileExistsInPath(source)) return false;
    // The copy doesn't replace an existing item, so the old one has to go first. The result is
    // ignored because there may be nothing to remove.
    if (overwrite) files()->removeItemAtPath(destination);
    platform::FileError error;
    if (files()->copyItemAtPath(source, destination, &error)) return true;
    VXLOG_ERROR(kLogArea, "Failed to copy file:%@ to doc:%@, error:%@\n", resourceName, destination, error.message);
    return false;
}

bool copyBundleFileToDocument(const std::string& resourceName, const std::string& documentName) {
    return copyBundleFile(resourceName, filePathInDocumentsWithFileName(documentName), false);
}

// Differs from copyBundleFileToDocument() in replacing an existing file.
bool copyBundleFileToDocumentPrefixPath(const std::string& resourceName, const std::string& documentName) {
    return copyBundleFile(resourceName, filePathInDocumentsWithFileName(documentName), true);
}

bool copyBundleFileToDocumentIfNeed(const std::string& name) { return copyBundleFileToDocument(name, name); }

std::optional<platform::Value::Dictionary> attributesOfItemAtPath(const std::string& path) {
    const std::optional<platform::FileAttributes> attributes = files()->attributesOfItemAtPath(path);
    if (!attributes) return std::nullopt;
    platform::Value::Dictionary result;
    result[NSFileSize] = platform::Value(static_cast<long long>(attributes->size));
    result[NSFileModificationDate] = platform::Value(attributes->modificationDate);
    result[NSFileType] = platform::Value(typeName(attributes->type));
    // The creation date is looked up separately and its key is left out when there is none, so
    // readers must expect it to be absent.
    if (const std::optional<platform::Date> created = StringFile::fileCreateDate(path)) {
        result[NSFileCreationDate] = platform::Value(*created);
    }
    return result;
}

platform::Value getFileAttrWithAttr(const std::string& name, const std::string& key) {
    if (name.empty() || key.empty()) return {};
    // Mind the argument order: here the name comes before the key, while getFileAttrAtPath() takes
    // the key first.
    return getFileAttrAtPath(key, filePathInDocumentsWithFileName(name));
}

platform::Value getFileAttrAtPath(const std::string& key, const std::string& path) {
    if (key.empty() || path.empty() || !fileExistsInPath(path)) return {};
    const std::optional<platform::Value::Dictionary> attributes = attributesOfItemAtPath(path);
    if (!attributes) return {};
    const auto found = attributes->find(key);
    // An unknown key gives the same empty value as a missing file, so callers can't tell the two
    // apart.
    return found == attributes->end() ? platform::Value() : found->second;
}

std::uint64_t usableFreeSpace(const std::optional<platform::FileSystemAttributes>& attributes) {
    if (!attributes) return 0;
    constexpr std::uint64_t kMiB = 1u << 20;
    // Both sizes are read through a single-precision float, so large counts come rounded (the very largest,
    // rounded past the 64-bit range, stay at its top).
    const auto viaFloat = [](std::uint64_t bytes) {
        // A float keeps 24 significant bits, so around 100 GB the result moves in steps of 8192
        // bytes.
        const float rounded = static_cast<float>(bytes);
        // The largest 64-bit count rounds up to 2^64, which no longer fits; converting it back
        // would be undefined behaviour, hence the cap.
        return rounded >= 0x1p64f ? UINT64_MAX : static_cast<std::uint64_t>(rounded);
    };
    const std::uint64_t size = viaFloat(attributes->size), freeSize = viaFloat(attributes->freeSize);
    platform::log::write(
        kVXLogSubsystem, platform::log::Level::Info,
        platform::stringWithFormat("Memory Capacity of %llu MiB with %llu MiB Free memory available.",
                                   size / kMiB, freeSize / kMiB));
    if (freeSize > kFreeSpaceReserve) return freeSize - kFreeSpaceReserve;
    return freeSize;
}

std::uint64_t freeDisksapce() {
    platform::FileError error;
    // Measures the volume that holds the documents folder. A failed query returns 0, which looks
    // the same to callers as a full disk.
    const std::optional<platform::FileSystemAttributes> attributes =
        files()->attributesOfFileSystemForPath(documentsPath(), &error);
    if (!attributes) {
        platform::log::write(kVXLogSubsystem, platform::log::Level::Error,
                             platform::stringWithFormat("Error Obtaining System Memory Info: Domain = %@, Code = %@",
                                                        "NSPOSIXErrorDomain", std::to_string(error.code)));
        return 0;
    }
    return usableFreeSpace(attributes);
}

std::string getDownloadPath() {
    const std::optional<std::string> stored =
        platform::UserDefaults::standardUserDefaults()->stringForKey(kDownloadPathKey);
    // With nothing stored, the caches folder is the default and is created if missing.
    if (!stored || stored->empty()) {
        const std::string caches = cachesPath();
        makeFolder(caches);
        return caches;
    }
    // Re-anchor at the current home: drop everything up to the old container after "Applications/".
    static const std::string kApplications = "Applications/";
    // The stored path is absolute, but the name of the app's container folder can change. With
    // "/x/Applications/ABC/Documents/Down" the rest is "ABC/Documents/Down", and "/Documents/Down"
    // is appended to the current home. A path ending at the container gives the home itself, and
    // one without the marker is returned as stored.
    const std::size_t at = stored->find(kApplications);
    if (at == std::string::npos) return *stored;
    const std::string rest = stored->substr(at + kApplications.size());
    const std::size_t slash = rest.find('/');
    const std::string home = platform::homeDirectory();
    return slash == std::string::npos ? home : home + rest.substr(slash);
}

void setDownloadPath(const std::string& path) {
    const std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standardUserDefaults();
    // The path is stored as given, and getDownloadPath() adapts it when it is read.
    defaults->setString(path, kDownloadPathKey);
    defaults->synchronize();
    makeFolder(path);
}

std::vector<std::string> searchFilesAtPath(const std::string& folder, const std::optional<std::string>& list,
                                           bool recursion) {
    std::vector<std::string> result;
    // One pass over the folder gives names and kinds: the entry's own type spares a look-up per file
    // (a symbolic link still answers for what it points to).
    std::vector<std::pair<std::string, bool>> entries;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) {
        VXLOG_ERROR(kLogArea, "error:%@\n", std::string(std::strerror(errno)) + ": " + folder);
        return result;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Kinds matter just for recursion, so a flat search skips this. Some file systems report
        // no type, and a link doesn't say what it points to; both need a look-up.
        if (recursion && (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)) {
            struct stat info;
            // Flag 0 follows links, so a link to a folder is searched like a folder. A link whose
            // target is missing fails the call and is listed as a file.
            isFolder = ::fstatat(::dirfd(directory), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        entries.emplace_back(std::string(name), recursion && isFolder);
    }
    ::closedir(directory);
    // readdir() gives no fixed order, so sorting makes the result repeatable. The directory is
    // closed by now, and nested calls don't pile up open handles.
    std::sort(entries.begin(), entries.end());
    // In the download folder the extension list and the recursion flag are ignored: its direct
    // entries are returned if their names are video or audio. Nested calls make this test too, so
    // the rule also holds when the folder is reached from above.
    if (folder == getDownloadPath()) {
        for (const auto& entry : entries) {
            std::string path = join(folder, entry.first);
            if (StringMovie::isVideoFile(path) || StringMovie::isAudioFile(path)) result.push_back(std::move(path));
        }
        return result;
    }
    // Files of a subfolder appear at the subfolder's place: "a.mp4", folder "b" with "x.mp4" and
    // "c.mp4" give a.mp4, b/x.mp4, c.mp4. Without a list each remaining name is accepted.
    for (const auto& [name, isFolder] : entries) {
        std::string path = join(folder, name);
        if (isFolder) {
            std::vector<std::string> inner = searchFilesAtPath(path, list, recursion);
            result.insert(result.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
        } else if (!list || StringFile::isFileWithExtention(name, list)) {
            result.push_back(std::move(path));
        }
    }
    return result;
}

std::vector<std::string> searchFilesAtDocumentWithExtension(const std::optional<std::string>& list, bool recursion) {
    std::string root = documentsPath();
    // On the simulator a text file can name another root. It is trimmed because such files often
    // end in a line break; blank or non-UTF-8 contents keep the documents folder.
    if (VXIsSimulator()) {
        if (const std::optional<platform::Data> data = platform::FileManager::contentsAtPath(kSimulatorDocumentPathFile)) {
            const std::string configured = trimmed(data->toString());
            if (!configured.empty() && platform::isValidUtf8(configured)) root = configured;
        }
    }
    // Results come in blocks: the root, then the download folder, then the logs. Each block is
    // sorted by itself, and the whole isn't sorted again.
    std::vector<std::string> result = searchFilesAtPath(root, list, recursion);
    const std::vector<std::string> downloads = searchFilesAtPath(getDownloadPath(), list, recursion);
    result.insert(result.end(), downloads.begin(), downloads.end());
    const std::string logs = logPath();
    // Tested first because searching a missing folder would log an error.
    if (fileExistsInPath(logs)) {
        const std::vector<std::string> logged = searchFilesAtPath(logs, list, recursion);
        result.insert(result.end(), logged.begin(), logged.end());
    }
    return result;
}

std::optional<std::string> getURLFromSeed(const std::optional<std::string>& path) {
    if (!path || !fileExistsInPath(*path)) return std::nullopt;
    const std::optional<platform::Data> data = platform::FileManager::contentsAtPath(*path);
    if (!data) return std::nullopt;
    const std::optional<std::string> text = seedText(data->toString());
    if (!text) return std::nullopt;
    static const std::string kMarker = "href=\"";
    // Takes the first href value and ends it at the next double quote; without either, there is no
    // link.
    const std::size_t start = text->find(kMarker);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t from = start + kMarker.size();
    const std::size_t end = text->find('"', from);
    if (end == std::string::npos) return std::nullopt;
    std::string link;
    for (const char c : std::string_view(*text).substr(from, end - from)) {
        // A link broken over several lines is joined again: "ab", a line break and "cd" become
        // "abcd". An empty href returns an empty text, not a missing value.
        if (c != '\r' && c != '\n' && c != '\t') link.push_back(c);
    }
    return link;
}

}  // namespace vexo::FileManagerCategory
