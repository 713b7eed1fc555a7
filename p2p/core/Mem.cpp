/*
 * Keeps a task's download state in one memory image that is also the exact content of its ".mem"
 * file. The image holds the total length, one bit per piece, the downloaded byte count and the
 * agent byte count, with the numbers as 8-byte little-endian values. Init or InitFull must build
 * it first; until then, and after Remove, the buffer is empty and the updating methods change
 * nothing in it. Piece bits and downloaded bytes change in memory and reach the disk with the next
 * write, whereas a change of the agent count saves the whole image at once.
 */
#include "p2p/core/Mem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"

namespace {

// Rounds up without adding to length, which could overflow. The margin of 7 keeps m_pieceCount + 7
// in buildLocked from wrapping around.
bool pieceCountFits(uint64_t length, uint32_t pieceLength) {
    return length / pieceLength + (length % pieceLength != 0) <= UINT32_MAX - 7;
}

uint64_t loadLE64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Reads the whole file when it is at most limit bytes; answers -1 on error, else the bytes read. A file
// larger than the limit answers limit + 1.
long readSmallFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // The extra byte is what reveals a file that is too long: reading stops at limit + 1 without
    // loading the rest.
    out.assign(limit + 1, 0);
    size_t total = 0;
    while (total < out.size()) {
        ssize_t n = read(fd, out.data() + total, out.size() - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return -1;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    close(fd);
    return static_cast<long>(total);
}

}  // namespace

CMem::CMem(const std::string& name) : m_name(name) {}

std::string CMem::FilePath() const { return EngineFolders::TorrentPath() + m_name + ".mem"; }

// Methods ending in Locked expect the caller to hold m_lock, which is not recursive. For 100000
// bytes in pieces of 16384 there are 7 pieces and 1 bit field byte, so the image has 25 bytes:
// length at 0, bits at 8, downloaded at 9, agent bytes at 17.
void CMem::buildLocked(uint64_t length, uint32_t pieceLength) {
    m_length = length;
    m_pieceLength = pieceLength;
    m_pieceCount = static_cast<uint32_t>(length / pieceLength + (length % pieceLength != 0));
    m_bitFieldBytes = (m_pieceCount + 7) / 8;
    m_buffer.assign(static_cast<size_t>(m_bitFieldBytes) + 24, 0);
    m_downloaded = 0;
    m_agentBytes = 0;
    storeLocked(0, length);
}

void CMem::storeLocked(size_t offset, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) m_buffer[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

int CMem::Init(uint64_t length, uint32_t pieceLength) {
    if (length == 0 || pieceLength == 0 || !pieceCountFits(length, pieceLength)) return 0;
    std::string path = FilePath();
    std::lock_guard<std::mutex> guard(m_lock);
    // The empty image is built before the file is read, so a missing, empty or rejected file
    // leaves a valid state with no pieces.
    buildLocked(length, pieceLength);
    size_t expected = m_buffer.size();

    std::vector<uint8_t> image;
    long got = readSmallFile(path, image, expected);
    if (got < 0 && errno == ENOENT) {
        // A missing file is created empty: its presence tells the next start that the task was set up.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            m_loadState = kMissing;
            return 1;
        }
    }
    if (got < 0) {
        // An unreadable file is not treated as a fresh start: with the buffer cleared, later
        // writes do nothing and cannot replace the file on disk.
        m_buffer.clear();
        m_loadState = kNotLoaded;
        WriteLog(1, "CMem: cannot read %s: %d\n", path.c_str(), errno);
        return 0;
    }
    // An empty file is what an earlier Init created for a task whose state was never written, so
    // it counts as missing and not as damaged.
    if (got == 0) {
        m_loadState = kMissing;
        return 1;
    }
    const char* reason = nullptr;
    if (static_cast<size_t>(got) != expected) {
        reason = static_cast<size_t>(got) < expected ? "too short" : "too long";
    } else if (loadLE64(image.data()) != length) {
        reason = "length differs from the seed";
    } else {
        // With 10 pieces the last byte uses its top 2 bits, and 0xFF >> 2 = 0x3F selects the six
        // that must be zero. A multiple of 8 leaves no spare bits to check.
        uint32_t tailBits = m_pieceCount % 8;
        uint8_t last = image[8 + m_bitFieldBytes - 1];
        if (tailBits != 0 && (last & static_cast<uint8_t>(0xFFu >> tailBits)) != 0) {
            reason = "bits set past the last piece";
        } else if (loadLE64(image.data() + 16 + m_bitFieldBytes) > length) {
            reason = "agent bytes above the length";
        }
    }
    if (reason) {
        // The rejected file stays on disk until the next write replaces it; the task goes on with
        // the empty image.
        m_loadState = kDiscarded;
        WriteLog(1, "CMem: state file %s not used (%s, %ld bytes)\n", path.c_str(), reason, got);
        return 1;
    }
    // Drops the spare byte that readSmallFile added, so the buffer has the exact file size again.
    image.resize(expected);
    m_buffer = std::move(image);
    m_downloaded = loadLE64(m_buffer.data() + 8 + m_bitFieldBytes);
    m_agentBytes = loadLE64(m_buffer.data() + 16 + m_bitFieldBytes);
    m_loadState = kLoaded;
    return 1;
}

// Marks every piece as present in memory only; WriteMemFile has to follow if the state is to be
// kept.
void CMem::InitFull(uint64_t length, uint32_t pieceLength) {
    if (length == 0 || pieceLength == 0 || !pieceCountFits(length, pieceLength)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    buildLocked(length, pieceLength);
    // Bits run from the highest down: piece 10 is mask 0x80 >> 2 = 0x20 in the second bit field
    // byte.
    for (uint32_t i = 0; i < m_pieceCount; ++i) m_buffer[8 + i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    m_downloaded = length;
    storeLocked(8 + m_bitFieldBytes, m_downloaded);
}

bool CMem::MemFileExists() const { return access(FilePath().c_str(), F_OK) == 0; }

// Answers 1 when written, 0 when there is no image and -1 when the write failed. It takes no lock
// itself, so the agent byte methods can save while holding it.
int CMem::writeLocked() {
    if (m_buffer.empty()) return 0;
    if (WriteFileAtomically(FilePath(), m_buffer.data(), m_buffer.size()) != 0) {
        WriteLog(1, "CMem: cannot write %s: %d\n", FilePath().c_str(), errno);
        return -1;
    }
    return 1;
}

int CMem::WriteMemFile() {
    std::lock_guard<std::mutex> guard(m_lock);
    return writeLocked();
}

void CMem::Remove() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Emptying the buffer under the lock also keeps a late WriteMemFile or AddAgentBytes from
    // creating the file again.
    m_buffer.clear();
    m_downloaded = 0;
    std::string path = FilePath();
    if (access(path.c_str(), F_OK) == 0) DeleteFileOrDirectory(path.c_str());
}

bool CMem::HasPiece(uint32_t index) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (index >= m_pieceCount || m_buffer.empty()) return false;
    return (m_buffer[8 + index / 8] & (0x80u >> (index % 8))) != 0;
}

// Answers 1 only when the bit changes from clear to set, so a piece that arrives twice can be told
// apart by the 0.
int CMem::SetPiece(uint32_t index) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (index >= m_pieceCount || m_buffer.empty()) return 0;
    uint8_t& byte = m_buffer[8 + index / 8];
    uint8_t mask = static_cast<uint8_t>(0x80u >> (index % 8));
    if (byte & mask) return 0;
    byte |= mask;
    return 1;
}

// Adds count to the total instead of replacing it, and does not look at the piece bits, so the
// same bytes must not be reported twice.
int CMem::SetDownLength(uint64_t count) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_buffer.empty()) return 0;
    m_downloaded += count;
    storeLocked(8 + m_bitFieldBytes, m_downloaded);
    return 1;
}

// Goes by the byte count alone, not by the piece bits. A total above the length is cut back to it
// and counts as complete.
int CMem::IsComplete() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_downloaded == 0) return 0;
    if (m_downloaded == m_length) return 1;
    if (m_downloaded > m_length) {
        m_downloaded = m_length;
        return 1;
    }
    return 0;
}

int CMem::AddAgentBytes(uint32_t count) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A count that would pass the length is refused whole, which keeps the saved value within the
    // limit that Init checks on loading.
    if (m_buffer.empty() || m_agentBytes + count > m_length) return 0;
    m_agentBytes += count;
    storeLocked(16 + m_bitFieldBytes, m_agentBytes);
    writeLocked();
    return 1;
}

int CMem::ResetAgentBytes() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_agentBytes = 0;
    if (!m_buffer.empty()) {
        storeLocked(16 + m_bitFieldBytes, 0);
        writeLocked();
    }
    return 1;
}

uint32_t CMem::GetBitFieldBytes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bitFieldBytes;
}

const uint8_t* CMem::GetBitField() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_buffer.empty() ? nullptr : m_buffer.data() + 8;
}

// Copies under the lock, so the caller gets one consistent state; a smaller out receives just the
// first size bytes, and the answer is the number copied.
uint32_t CMem::CopyBitField(uint8_t* out, uint32_t size) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_buffer.empty() || !out) return 0;
    uint32_t n = size < m_bitFieldBytes ? size : m_bitFieldBytes;
    std::copy_n(m_buffer.data() + 8, n, out);
    return n;
}

uint64_t CMem::GetDownloaded() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_downloaded;
}

uint64_t CMem::GetAgentBytes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_agentBytes;
}

uint64_t CMem::GetLength() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_length;
}

uint32_t CMem::GetPieceCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pieceCount;
}

CMem::LoadState CMem::LastLoadState() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loadState;
}
