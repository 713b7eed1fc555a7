/*
 * Turns one local file into a bencoded torrent file. The name decides whether the file may be
 * shared and how it is hashed; the content is then read piece by piece into a table of SHA-1
 * digests, and the finished text is written in one go at the end. Progress and the stop flag are
 * process-wide variables, so they describe one build at a time. For the engine's own data files,
 * the digest of the table must match the file name before a seed is written.
 */
#include "p2p/core/MakeSeed.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "p2p/core/EngineFolders.h"
#include "p2p/core/EngineLog.h"
#include "p2p/core/EngineSettings.h"
#include "p2p/core/NetServices.h"
#include "p2p/core/Sha1.h"
#include "p2p/core/Utility.h"

const char g_strMediaExtList[] =
    ".wav.wmv.asf.rm.rmvb.mov.avi.mpg.mpeg.mpe.3gp.mp4.flv.wm.rpm.rt.rsc.smi.smil.tim.swf.csf.scm.ts.tp.mkv."
    "dat."
    "vob.qt.ram.zam.3gp2.3gpp.acc.aif.amr.aifc.aiff.asx.bik.flc.roq.d2v.dsa.dss.dsv.m1v.f4v.m2p.m2v.m4b.m4v."
    "mkv."
    "mod.ogm.pmp.pm2.pss.m4p.mv.m2ts.evo.3g2.wmp.wm.ivf.rmm.mjp.pva.rat.dvd.smk.tpr.vg2.vid.vp6.vp7.amv.fli."
    "pmp2."
    "mts.drc.fsp.smv.spx.au.flac.ra.m4a.mp2.mpga.mp5.dsm.mpa.mac.dts.mpga.wma.mp3.midi.ac3.aac.ogg.mid.ape."
    "cda.rmi."
    "tta.tta.hlv.";

std::atomic<int> g_iMakeSeedPercent{0};
// MakeSeed reads this flag but does not set it, so while it is false a new build stops before its
// first piece.
std::atomic<bool> g_bMakeSeedContinue{true};

namespace {

// Guards the path below, because a std::string cannot be read on one thread while another assigns
// it.
std::mutex g_makeSeedFileLock;
std::string g_strMakeSeedFile;

constexpr uint64_t kMaxSharedLength = 2147483646;
constexpr uint32_t kDataFileBlock = 16384;  // scramble block of ".data" files
constexpr uint32_t kZDataFileBlock = 8192;  // scramble block of ".zdata" files

enum FileKind { kMedia = 0, kDataFile = 1, kZDataFile = 2 };

// The kind of a file that may be shared, or -1.
int shareKind(const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return -1;
    // Seven characters are one more than ".zdata" has, so a longer extension that merely starts
    // with ".zdata" does not match below.
    std::string ext = fileName.substr(dot, 7);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (ext.find('!') != std::string::npos) return -1;
    // The added dot forces a match on a whole list entry: ".mp4" is searched as ".mp4.", while
    // ".mp" becomes ".mp." and is not found.
    if (strstr(g_strMediaExtList, (ext + ".").c_str())) return kMedia;
    // 46 is 40 hash digits plus the 6 characters of ".zdata"; the ".data" form is one shorter.
    if (fileName.size() == 46 && ext == ".zdata") return kZDataFile;
    if (fileName.size() == 45 && ext == ".data") return kDataFile;
    return -1;
}

bool readFully(int fd, uint8_t* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = read(fd, buffer + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        // End of file before length bytes counts as a failure too, which covers a file that
        // shrinks during the build.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes a bencoded string, the byte count before the text: "a.mp4" becomes "5:a.mp4". The text
// may hold zero bytes, as the digest table does.
void appendText(std::string& seed, const std::string& text) {
    seed += std::to_string(text.size());
    seed += ':';
    seed += text;
}

}  // namespace

std::string GetMakeSeedFile() {
    std::lock_guard<std::mutex> guard(g_makeSeedFileLock);
    return g_strMakeSeedFile;
}

void SetMakeSeedFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_makeSeedFileLock);
    g_strMakeSeedFile = path;
}

// For 100 MiB, length / 4096 is 25600 and its root 160; the highest bit in 160 is 128, so pieces
// are 128 KiB. The result shapes the digest table, so a different rule here would make data files
// of several pieces fail the name check in MakeSeed, which deletes them.
uint32_t ChoosePieceSize(uint64_t length) {
    if (length <= 2097152) return 16384;
    float scaled = static_cast<float>(length) * (1.0f / 4096.0f);
    auto s = static_cast<uint32_t>(sqrtf(scaled));
    for (uint32_t bit = 4096; bit >= 1; bit >>= 1) {
        if (s & bit) return 1024 * bit;
    }
    return 16384;
}

int MakeSeed(const std::string& filePath, const std::string& fileName, const std::string& seedBasePath,
             const std::string& adurl, const std::string& trackerUrl, const std::string& textadurl,
             const std::string& pauseadurl) {
    const std::string seedPath = seedBasePath + ".torrent";
    int kind = shareKind(fileName);
    if (kind < 0) {
        WriteLog(2, "MakeSeed: %s is not a file that can be shared\n", fileName.c_str());
        return -1;
    }
    uint32_t key = 0;
    if (kind != kMedia) {
        // The scramble key is the first four bytes of the hash decoded from the file name; media
        // files are hashed as they are and need none.
        uint8_t named[20] = {0};
        HexToHash(fileName.c_str(), named);
        memcpy(&key, named, sizeof key);
    }

    int fd = open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        unlink(seedPath.c_str());
        WriteLog(1, "MakeSeed: cannot open %s\n", filePath.c_str());
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > kMaxSharedLength) {
        close(fd);
        WriteLog(1, "MakeSeed: %s is empty or too large\n", filePath.c_str());
        return -1;
    }
    const auto length = static_cast<uint64_t>(st.st_size);
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    const uint32_t pieceLength = ChoosePieceSize(length);
    // Rounds up so that a short last piece counts: 2097153 bytes in pieces of 16384 give 129
    // pieces, the last holding one byte.
    const auto pieceCount = static_cast<uint32_t>((length + pieceLength - 1) / pieceLength);
    // The percentage is cleared before the path changes, so a reader that sees the new path and
    // then asks for the percentage does not get the previous build's figure.
    g_iMakeSeedPercent.store(0);
    SetMakeSeedFile(filePath);

    std::string table(static_cast<size_t>(pieceCount) * 20, '\0');
    std::unique_ptr<uint8_t[]> piece(new uint8_t[pieceLength]);
    const uint32_t block = kind == kZDataFile ? kZDataFileBlock : kDataFileBlock;
    std::unique_ptr<uint8_t[]> scrambled(kind != kMedia ? new uint8_t[block] : nullptr);
    uint64_t done = 0;
    for (uint32_t index = 0; index < pieceCount; ++index) {
        if (!g_bMakeSeedContinue.load()) {
            close(fd);
            unlink(seedPath.c_str());
            WriteLog(2, "MakeSeed: stopped for %s\n", filePath.c_str());
            return -1;
        }
        auto size = static_cast<uint32_t>(std::min<uint64_t>(pieceLength, length - done));
        if (!readFully(fd, piece.get(), size)) {
            close(fd);
            WriteLog(1, "MakeSeed: cannot read %s\n", filePath.c_str());
            return -1;
        }
        Sha1Context context;
        Sha1Reset(&context);
        if (kind == kMedia) {
            Sha1Input(&context, piece.get(), size);
        } else {
            // Each block is scrambled by its own call, and only the last block of the file can be
            // short. Piece lengths are powers of two of at least 16384, so a piece always starts
            // on a block boundary for both block sizes.
            for (uint32_t offset = 0; offset < size; offset += block) {
                uint32_t count = std::min(block, size - offset);
                ScrambleBuffer(piece.get() + offset, scrambled.get(), count, key);
                Sha1Input(&context, scrambled.get(), count);
            }
        }
        Sha1Result(&context, reinterpret_cast<uint8_t*>(table.data()) + static_cast<size_t>(index) * 20);
        done += size;
        // 100 means that all pieces are hashed; the name check and the writing of the seed still
        // follow.
        g_iMakeSeedPercent.store(static_cast<int>(done * 100 / length));
    }
    close(fd);

    if (kind != kMedia) {
        uint8_t digest[20];
        // The name carries the SHA-1 of the whole digest table, not of the file's bytes. Only the
        // 40 digits are compared, in either letter case.
        Sha1Digest(table.data(), table.size(), digest);
        if (strncasecmp(HashToHex(digest).c_str(), fileName.c_str(), 40) != 0) {
            WriteLog(1, "MakeSeed: %s does not hold the content its name gives; it is deleted\n",
                     filePath.c_str());
            unlink(filePath.c_str());
            return -1;
        }
    }

    std::string seed = "d8:encoding3:GBK4:infod";
    seed += "6:lengthi" + std::to_string(length) + "e";
    seed += "4:name";
    appendText(seed, fileName);
    seed += "12:piece lengthi" + std::to_string(pieceLength) + "e";
    seed += "6:pieces";
    appendText(seed, table);
    // The leading "e" closes the info dictionary, so announce and the keys after it belong to the
    // outer one.
    seed += "e8:announce";
    appendText(seed, trackerUrl + "/");
    seed += "5:adurl";
    appendText(seed, adurl);
    seed += "9:textadurl";
    appendText(seed, textadurl);
    seed += "10:pauseadurl";
    appendText(seed, pauseadurl);
    seed += "13:creation date";
    // The time is stored as a length-prefixed string, not as a bencoded integer.
    appendText(seed, std::to_string(GetEngineSettings()->currentTime()));
    seed += "e";
    if (WriteFileAtomically(seedPath, seed.data(), seed.size()) != 0) {
        WriteLog(1, "MakeSeed: cannot write %s\n", seedPath.c_str());
        return -1;
    }
    return 0;
}
