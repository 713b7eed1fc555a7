/*
 * Stores a task's data on disk through descriptors that are opened on first use and shared by
 * later calls. The public methods take m_lock themselves, while the helpers whose names end in
 * Locked expect the caller to hold it exclusively. Rename and RemoveIfTemporary close the
 * descriptors first, and a later read or write opens the file again at whatever m_path then holds.
 * The derived class splits each request at the head boundary, serves the first part from memory
 * under its own lock and passes the remainder to the base class.
 */
#include "p2p/core/VexoFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "p2p/core/EngineStatus.h"

namespace {
const char kTemporarySuffix[] = ".!mv";
}

CVexoFile::CVexoFile(const std::string& path, uint64_t size, bool keepName)
    : m_size(size), m_path(keepName ? path : path + kTemporarySuffix) {}

CVexoFile::~CVexoFile() {
    std::unique_lock<std::shared_mutex> guard(m_lock);
    closeLocked();
}

uint64_t CVexoFile::GetSize() { return m_size; }

void CVexoFile::closeLocked() {
    if (m_fd >= 0) close(m_fd);
    if (m_readFd >= 0) close(m_readFd);
    m_fd = -1;
    m_readFd = -1;
}

// Needs m_lock held exclusively. An existing file is opened without truncation, so data from an
// earlier run survives.
bool CVexoFile::createLocked() {
    if (m_fd >= 0) return false;
    if (access(m_path.c_str(), F_OK) != 0) {
        // O_EXCL keeps the placeholder byte from landing on a file that appeared after the access
        // check. In that case this open fails and the update open below simply uses the existing
        // file.
        int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            bool ok = write(fd, "0", 1) == 1;
            close(fd);
            if (!ok) return false;
        }
    }
    m_fd = open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    // Reads prefer m_fd, so the read-only descriptor has no further use once the update descriptor
    // is open.
    if (m_fd >= 0 && m_readFd >= 0) {
        close(m_readFd);
        m_readFd = -1;
    }
    return m_fd >= 0;
}

bool CVexoFile::Create() {
    std::unique_lock<std::shared_mutex> guard(m_lock);
    return createLocked();
}

int32_t CVexoFile::Write(uint64_t offset, const void* data, uint32_t length) {
    if (!data && length > 0) return -1;
    // Subtracting on the right avoids overflow in offset + length. The length is capped at
    // INT32_MAX because a successful call returns it as an int32_t.
    if (offset > static_cast<uint64_t>(INT64_MAX) - length || length > static_cast<uint32_t>(INT32_MAX))
        return -1;
    std::unique_lock<std::shared_mutex> guard(m_lock);
    if (m_fd < 0 && !createLocked()) return -1;
    const char* p = static_cast<const char*>(data);
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = pwrite(m_fd, p + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A pwrite that accepts no bytes sets no errno, so it is reported as a full disk.
            int error = n == 0 ? ENOSPC : errno;
            // The lock is released before the report, so a status callback that calls back into
            // this file does not deadlock.
            guard.unlock();
            ReportEngineStatus(ENGINE_EVENT_WRITE_FAILED, error, nullptr);
            return -1;
        }
        done += static_cast<uint32_t>(n);
    }
    // Both counters move only after the whole range has been written; a write that fails midway
    // adds nothing.
    m_writtenBytes += length;
    m_presentBytes += length;
    return static_cast<int32_t>(length);
}

int32_t CVexoFile::Read(uint64_t offset, void* buffer, uint32_t length) {
    if (!buffer && length > 0) return -1;
    if (offset > static_cast<uint64_t>(INT64_MAX) || length > static_cast<uint32_t>(INT32_MAX)) return -1;
    std::shared_lock<std::shared_mutex> shared(m_lock);
    int fd = m_fd >= 0 ? m_fd : m_readFd;
    std::unique_lock<std::shared_mutex> exclusive;
    if (fd < 0) {
        // A shared_mutex cannot be upgraded, so the shared lock is dropped before the exclusive
        // one is taken. Another thread may open the file in between, hence the second check of
        // both descriptors.
        shared.unlock();
        exclusive = std::unique_lock<std::shared_mutex>(m_lock);
        if (m_fd < 0 && m_readFd < 0) m_readFd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        fd = m_fd >= 0 ? m_fd : m_readFd;
        if (fd < 0) return -1;
    }
    char* p = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = pread(fd, p + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Bytes already read are returned as a short read; -1 is left for a failure before the
        // first byte.
        if (n < 0) return done > 0 ? static_cast<int32_t>(done) : -1;
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

bool CVexoFile::Rename() {
    std::unique_lock<std::shared_mutex> guard(m_lock);
    closeLocked();
    // For the derived class m_size counts only the disk part, so a file that fits wholly in the
    // head also gets its empty disk file here.
    if (m_size == 0 && access(m_path.c_str(), F_OK) != 0) {
        // An empty file never gets a write: it is made when its task completes.
        int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        close(fd);
    }
    size_t at = m_path.find(kTemporarySuffix);
    if (at == std::string::npos) return false;
    std::string finalPath = m_path.substr(0, at);
    if (rename(m_path.c_str(), finalPath.c_str()) != 0) return false;
    m_path = finalPath;
    return true;
}

void CVexoFile::RemoveIfTemporary() {
    std::unique_lock<std::shared_mutex> guard(m_lock);
    closeLocked();
    if (m_path.find(kTemporarySuffix) != std::string::npos) unlink(m_path.c_str());
}

std::string CVexoFile::GetPath() const {
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_path;
}

CTmpVexoFile::CTmpVexoFile(const std::string& path, uint64_t size, uint64_t headLimit)
    : CVexoFile(path, size, false), m_headSize(size < headLimit ? size : headLimit) {
    // From here on m_size is the disk part alone. With size 1000 and a limit of 256, the head
    // holds 256 bytes and m_size becomes 744.
    m_size -= m_headSize;
    // The trailing parentheses zero the array, so head bytes not yet written read as zeros.
    m_head.reset(new uint8_t[m_headSize]());
}

CTmpVexoFile::~CTmpVexoFile() = default;

uint64_t CTmpVexoFile::GetSize() { return m_headSize + m_size; }

int32_t CTmpVexoFile::Write(uint64_t offset, const void* data, uint32_t length) {
    if (!data && length > 0) return -1;
    if (offset >= m_headSize) return CVexoFile::Write(offset - m_headSize, data, length);
    // With a head of 100, a write of 30 bytes at offset 90 puts 10 in memory and the other 20 at
    // disk offset 0.
    uint64_t inHead = m_headSize - offset < length ? m_headSize - offset : length;
    {
        std::unique_lock<std::shared_mutex> guard(m_headLock);
        memcpy(m_head.get() + offset, data, inHead);
    }
    if (inHead == length) return static_cast<int32_t>(length);
    int32_t rest = CVexoFile::Write(0, static_cast<const uint8_t*>(data) + inHead,
                                    length - static_cast<uint32_t>(inHead));
    // A tail the disk did not take fails the whole write, so that its piece is fetched again rather than
    // counted present.
    return rest < 0 ? -1 : static_cast<int32_t>(inHead) + rest;
}

int32_t CTmpVexoFile::Read(uint64_t offset, void* buffer, uint32_t length) {
    if (!buffer && length > 0) return -1;
    if (offset >= m_headSize) return CVexoFile::Read(offset - m_headSize, buffer, length);
    uint64_t inHead = m_headSize - offset < length ? m_headSize - offset : length;
    {
        std::shared_lock<std::shared_mutex> guard(m_headLock);
        memcpy(buffer, m_head.get() + offset, inHead);
    }
    if (inHead == length) return static_cast<int32_t>(length);
    int32_t rest =
        CVexoFile::Read(0, static_cast<uint8_t*>(buffer) + inHead, length - static_cast<uint32_t>(inHead));
    // A disk part that cannot be read leaves the head's bytes, a short read.
    return rest < 0 ? static_cast<int32_t>(inHead) : static_cast<int32_t>(inHead) + rest;
}
