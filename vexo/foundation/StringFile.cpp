/*
 * Answers questions about the item a path names, removes or renames it, and tells file kinds by
 * extension. Paths are split textually by two local helpers, and the extension comes from the last
 * component. The kind tests hand one of four comma-enclosed lists to a single lookup. Disk work
 * goes through the shared file manager or its category, except the creation date, which is asked
 * of the system directly.
 */
#include "vexo/foundation/StringFile.h"
#include "platform/base/AsciiText.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "platform/foundation/FileManager.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {

// The adjacent literals join into one text, so the comma closing each piece must stay: without the
// one after "rt", it would merge with "smil" into one entry.
const char* const kVXVideoExtensions =
    ",avi,mkv,ogm,mp4,m4p,m4b,dat,mpg,mpeg,tp,ts,tpr,pva,pss,vob,mpe,wv,m2ts,mt2,evo,dvd,ram,rm,rmvb,rp,rpm,rsc,rt,"
    "smil,aif,aiff,aifc,amr,3gp,3g2,3gp2,3gpp,qt,mov,wmv,wmp,wm,asf,amv,dsa,dsv,dss,m1v,m2v,m2p,mp2,pmp,smk,bik,rat,"
    "vg2,ivf,vp6,vp7,d2v,mod,vid,pmp2,mts,fli,flc,roq,tim,csf,pm2,smv,zam,flv,m4v,f4v,";
const char* const kVXAudioExtensions =
    ",mp3,ogg,cda,wav,ape,au,dts,midi,rmi,mp5,mpa,mpga,dsm,flac,mac,tta,m4a,aac,ac3,mid,";
const char* const kVXImageExtensions = ",bmp,jpg,tiff,gif,pcx,tga,exif,fpx,svg,psd,cdr,pcd,dxf,ufo,eps,ai,raw,";
const char* const kVXSeedExtensions = ",zefa,";

namespace {

using platform::asciiLower;
using platform::trimmed;

constexpr std::uint32_t kLogArea = 0x08000000;

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // A closing slash is already gone, so "/a/b/" gives "b"; a lone "/" gives an empty text.
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folderOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives an empty text.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace

std::optional<platform::Date> StringFile::fileCreateDate(const std::string& path) {
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0) return std::nullopt;
    // The call can succeed on a file system without birth times; the mask tells whether the field
    // was filled, and if not the modification date stands in.
    if (!(info.stx_mask & STATX_BTIME)) return fileModificationDate(path);
    return platform::Date(static_cast<double>(info.stx_btime.tv_sec) + info.stx_btime.tv_nsec / 1e9);
}

std::optional<platform::Date> StringFile::fileModificationDate(const std::string& path) {
    const auto attributes = platform::FileManager::defaultManager()->attributesOfItemAtPath(path);
    if (!attributes) return std::nullopt;
    return attributes->modificationDate;
}

std::string StringFile::fileType(const std::string& path) {
    // Tested first, so a folder named "x.app" gives the marker and not "app".
    if (isDirectory(path)) return " 1st directory";
    return asciiLower(pathExtension(path));
}

bool StringFile::isDirectory(const std::string& path) {
    const auto attributes = platform::FileManager::defaultManager()->attributesOfItemAtPath(path);
    return attributes && attributes->type == platform::FileAttributes::Type::Directory;
}

std::string StringFile::pathExtension(std::string_view path) {
    const std::string name = lastPathComponent(path);
    // Only the last component is searched, so "/a.b/c" has no extension; ".abc" gives "abc".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    return name.substr(dot + 1);
}

bool StringFile::isFileWithExtention(std::string_view path, const std::optional<std::string>& list) {
    if (!list) return false;
    const std::string extension = trimmed(asciiLower(pathExtension(path)), " \t\r\n\v\f");
    if (extension.empty()) return false;
    // The added commas force a whole-entry match: "x.MP4" looks for ",mp4,", while "x.mp" looks
    // for ",mp," and is not found inside "mp4".
    return list->find("," + extension + ",") != std::string::npos;
}

bool StringFile::removeFile(const std::string& path) {
    return platform::FileManager::defaultManager()->removeItemAtPath(path);
}

bool StringFile::removeFileAtDocument(const std::string& name) {
    return FileManagerCategory::removeFileAtDocumentWithName(name);
}

bool StringFile::createDirectory(const std::string& path) { return FileManagerCategory::createDirectory(path); }

bool StringFile::modifyNameToString(const std::string& path, const std::string& newName) {
    // The new name must be a plain file name, so the item stays inside its folder under the name asked.
    if (newName.empty() || newName == "." || newName == ".." || newName.find('/') != std::string::npos ||
        newName.find('\0') != std::string::npos) {
        VXLOG_ERROR(kLogArea, "failed 2 get %@ type, error:%@\n", path, "the new name is no file name");
        return false;
    }
    const std::string folder = folderOf(path);
    // The root already is a slash, so none is added to it. With the new name "c.txt", "/a/b.txt"
    // becomes "/a/c.txt", "/b" becomes "/c.txt", and a bare "b" stays relative.
    const std::string prefix = folder.empty() ? "" : (folder == "/" ? "/" : folder + "/");
    platform::FileError error;
    if (platform::FileManager::defaultManager()->moveItemAtPath(prefix + lastPathComponent(path), prefix + newName,
                                                                &error)) {
        return true;
    }
    VXLOG_ERROR(kLogArea, "failed 2 get %@ type, error:%@\n", path, error.message);
    return false;
}

bool StringMovie::isVideoFile(std::string_view path) {
    return StringFile::isFileWithExtention(path, std::string(kVXVideoExtensions));
}
bool StringMovie::isAudioFile(std::string_view path) {
    return StringFile::isFileWithExtention(path, std::string(kVXAudioExtensions));
}
bool StringMovie::isImageFile(std::string_view path) {
    return StringFile::isFileWithExtention(path, std::string(kVXImageExtensions));
}
bool StringMovie::isSeedFile(std::string_view path) {
    return StringFile::isFileWithExtention(path, std::string(kVXSeedExtensions));
}

bool StringMovie::isSystemSupportedMovieFormmat(std::string_view path) {
    const std::string extension = asciiLower(StringFile::pathExtension(path));
    return extension == "mp4" || extension == "m4v" || extension == "mpv";
}

std::optional<std::string> StringMovie::movieName(std::string_view link) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // Cutting stops at the third field, so the rest of the link is not looked at: "x|file|a.avi|9"
    // gives "a.avi". "x|file" has two fields and gives nullopt, while "x|file|" has an empty third
    // field and gives an empty text.
    while (fields.size() < 3) {
        const std::size_t at = link.find('|', start);
        if (at == std::string_view::npos) {
            fields.push_back(link.substr(start));
            break;
        }
        fields.push_back(link.substr(start, at - start));
        start = at + 1;
    }
    if (fields.size() < 3) return std::nullopt;
    return std::string(fields[2]);
}

}  // namespace vexo
