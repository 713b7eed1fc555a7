/*
 * Holds the engine's folder paths under one mutex and supplies the file operations built on POSIX
 * calls. The setters end each non-empty path in "/", so file paths are formed by plain
 * concatenation. MoveLocalFile and WriteFileAtomically fill a temporary file beside the target and
 * rename it into place, which needs both on one file system; CopyLocalFile writes straight into
 * its target. WriteAll carries the bytes for all three.
 */
#include "p2p/core/EngineFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "p2p/core/EngineSettings.h"

namespace {

std::mutex g_folderLock;
std::string g_strCurrentRoot;
std::string g_strtorrentpath;
std::string g_strMediaPath;
std::string g_strTempPath;

// An empty path stays empty, so an unset folder does not turn into the root "/".
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

constexpr size_t kCopyBlock = 4096;
constexpr size_t kMaxDirectoryPath = 255;

// Copies source into an open target descriptor in 4096-byte blocks.
bool copyInto(int in, int out) {
    char block[kCopyBlock];
    for (;;) {
        ssize_t n = read(in, block, sizeof block);
        // A signal before any byte was read is no error; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(out, block, static_cast<size_t>(n))) return false;
    }
}

}  // namespace

int EngineFolders::SetDataFolder(const std::string& path) {
    if (path.empty()) return -1;
    std::string root = withSlash(path);
    {
        // The paths are published together, so no reader sees a new root beside an old media
        // folder. The folders are made after the lock is released, to keep disk work out of it.
        std::lock_guard<std::mutex> guard(g_folderLock);
        g_strCurrentRoot = root;
        g_strtorrentpath = root + "Data/";
        g_strMediaPath = root + "Media/";
    }
    // The result is not used: CreateDirectoryPath also answers -1 when the folder already exists,
    // the usual case after the first start.
    CreateDirectoryPath(root.c_str());
    CreateDirectoryPath((root + "Data/").c_str());
    return 0;
}

std::string EngineFolders::CurrentRoot() {
    std::lock_guard<std::mutex> guard(g_folderLock);
    return g_strCurrentRoot;
}

std::string EngineFolders::TorrentPath() {
    std::lock_guard<std::mutex> guard(g_folderLock);
    return g_strtorrentpath;
}

std::string EngineFolders::MediaPath() {
    std::lock_guard<std::mutex> guard(g_folderLock);
    return g_strMediaPath;
}

void EngineFolders::SetMediaPath(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_folderLock);
    g_strMediaPath = withSlash(path);
}

// CurrentRoot takes the folder lock, which is not recursive, so these three must not be called
// with it held. Before SetDataFolder the root is empty and they answer relative paths.
std::string EngineFolders::ConfigFilePath() { return CurrentRoot() + "VexoCfg.ini"; }
std::string EngineFolders::TaskDbPath() { return CurrentRoot() + "TaskCfg.info"; }
std::string EngineFolders::LoginFilePath() { return CurrentRoot() + "Playlist/udh.bin"; }

void EngineFolders::Reset() {
    std::lock_guard<std::mutex> guard(g_folderLock);
    g_strCurrentRoot.clear();
    g_strtorrentpath.clear();
    g_strMediaPath.clear();
    g_strTempPath.clear();
}

void EngineFolders::SetTempPath(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_folderLock);
    g_strTempPath = withSlash(path);
}

std::string EngineFolders::TempPath() {
    std::lock_guard<std::mutex> guard(g_folderLock);
    return g_strTempPath;
}

int DeleteFileOrDirectory(const char* path) {
    if (!path || !*path) return -1;
    if (remove(path) == 0) return 0;
    // A folder with entries fails with either code, depending on the system; only then is the
    // whole tree walked.
    if (errno == ENOTEMPTY || errno == EEXIST) return RemoveDirectoryTree(path);
    if (errno == EROFS) return -4;
    return -1;
}

// Works depth first, since rmdir takes only empty folders. The first failure ends the walk with
// -1, and entries deleted up to then stay deleted. Each nesting level keeps one directory handle
// open.
int RemoveDirectoryTree(const char* path) {
    if (!path || !*path) return -1;
    DIR* dir = opendir(path);
    if (!dir) return -1;
    std::string base = path;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        std::string child = base.back() == '/' ? base + entry->d_name : base + "/" + entry->d_name;
        struct stat st {};
        // lstat does not follow links, so a symbolic link to a folder is unlinked itself and the
        // folder it points to keeps its contents.
        if (lstat(child.c_str(), &st) != 0) {
            closedir(dir);
            return -1;
        }
        int rc = S_ISDIR(st.st_mode) ? RemoveDirectoryTree(child.c_str()) : unlink(child.c_str());
        if (rc != 0) {
            closedir(dir);
            return -1;
        }
    }
    closedir(dir);
    return rmdir(path) == 0 ? 0 : -1;
}

int CreateDirectoryPath(const char* path) {
    if (!path || !*path) return -1;
    // Longer paths than the walk's limit are refused rather than cut, so no folder is made at a shortened
    // (wrong) path.
    if (strlen(path) > kMaxDirectoryPath) return -1;
    std::string p = path;
    int rc = -1;
    // Each "/" after the first character ends one parent to create: "/data/x/" makes "/data", then
    // "/data/x". Failures on the way are passed over because parents often exist; the answer is
    // that of the last mkdir alone, so an existing final folder gives -1.
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] == '/') rc = mkdir(p.substr(0, i).c_str(), 0777) == 0 ? 0 : -1;
    }
    if (p.back() != '/') rc = mkdir(p.c_str(), 0777) == 0 ? 0 : -1;
    return rc;
}

long long GetFileSizeByFd(int fd) {
    struct stat st {};
    // A bad descriptor and an empty file both give 0, so a caller cannot tell them apart.
    if (fd < 0 || fstat(fd, &st) != 0) return 0;
    return static_cast<long long>(st.st_size);
}

int CopyLocalFile(const char* source, const char* target, bool keepExisting) {
    if (!source || !target) return -1;
    if (keepExisting && access(target, R_OK) == 0) return -2;
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    // The source is opened first, so a missing source leaves the target untouched. From here on
    // the old contents are gone, and a failed copy removes the target.
    int out = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        close(in);
        return -1;
    }
    bool ok = copyInto(in, out);
    close(in);
    // close can report a write error that was delayed until then, so it counts as a failed copy.
    if (close(out) != 0) ok = false;
    if (!ok) {
        unlink(target);
        return -1;
    }
    return 0;
}

int MoveLocalFile(const char* source, const char* target) {
    if (!source || !target) return -1;
    // A move onto the file itself (the same path, or another link to it) leaves it as it is: the copy
    // would empty it and removing the source would then delete it.
    struct stat from {}, to {};
    if (stat(source, &from) == 0 && stat(target, &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino)
        return 0;
    // The copy goes beside the target and is renamed over it once whole, so a failed move (a source that
    // cannot be read, such as a folder) leaves the old target as it was.
    std::string temporary = std::string(target) + ".XXXXXX";
    // mkstemp writes the chosen name over the X's in the string, which the later chmod, rename and
    // unlink rely on. It creates the file with mode 0600, hence the chmod to 0644.
    int out = mkstemp(temporary.data());
    if (out < 0) return -1;
    int in = open(source, O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0 && copyInto(in, out);
    if (in >= 0) close(in);
    if (close(out) != 0) ok = false;
    if (ok && chmod(temporary.c_str(), 0644) != 0) ok = false;
    if (!ok || rename(temporary.c_str(), target) != 0) {
        unlink(temporary.c_str());
        return -1;
    }
    unlink(source);
    return 0;
}

std::string GetHomeDirectory() {
    auto settings = GetEngineSettings();
    if (!settings->homeFolder.empty()) return withSlash(settings->homeFolder);
    const char* home = getenv("HOME");
    return withSlash(home && *home ? home : "/");
}

std::string GetOldDataDirectory() {
    auto settings = GetEngineSettings();
    std::string caches = settings->cachesFolder.empty() ? GetHomeDirectory() + "Library/Caches/"
                                                        : withSlash(settings->cachesFolder);
    return caches + "VexoPlayer/";
}

// The folder set through SetTempPath wins, then the settings' folder, then TMPDIR, then "/tmp".
// The size must include the terminator: "/tmp/" has 5 characters and just fits the smallest
// accepted size, 6.
int GetTempDirectory(int size, char* buffer) {
    if (size < 6 || !buffer) return 0;
    auto settings = GetEngineSettings();
    std::string temp = EngineFolders::TempPath();
    if (temp.empty()) temp = settings->tempFolder;
    if (temp.empty()) {
        const char* env = getenv("TMPDIR");
        temp = env && *env ? env : "/tmp";
    }
    temp = withSlash(temp);
    if (temp.size() + 1 > static_cast<size_t>(size)) return 0;
    memcpy(buffer, temp.c_str(), temp.size() + 1);
    return static_cast<int>(temp.size());
}

int WriteFileAtomically(const std::string& path, const void* data, size_t length) {
    if (path.empty() || (length > 0 && !data)) return -1;
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return -1;
    bool ok = WriteAll(fd, static_cast<const char*>(data), length);
    if (fchmod(fd, 0644) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    // The rename comes only after a successful close, so the old file is never replaced by a
    // partly written one.
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return -1;
    }
    return 0;
}

// A write may take fewer bytes than asked: after 1000 of 4096, the loop continues with the
// remaining 3096. A result of 0 counts as failure, which keeps the loop from spinning without
// progress.
bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}
