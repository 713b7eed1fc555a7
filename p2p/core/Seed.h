#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One seed in memory: the bencoded metadata of a task (lengths, piece digests, name, files, trackers and
// the engine's own advertisement addresses and creation date). It reads, parses, saves and deletes the
// seed file (seed folder + name + ".torrent") and answers the task's questions about it. No lock: it
// belongs to its task.
class CSeed {
public:
    struct fileinfo {
        std::string path;  // "/" + the elements of the file's path list joined with "/"
        uint64_t length = 0;
    };

    enum Encoding { ENCODING_GBK = 0, ENCODING_BIG5 = 1, ENCODING_UTF8 = 2 };

    // Bounds a seed must keep to be accepted.
    static constexpr size_t kMaxSeedBytes = 64u << 20;
    static constexpr int kMaxNesting = 64;
    static constexpr uint32_t kMaxPieceLength = 64u << 20;

    explicit CSeed(const std::string& name);
    ~CSeed();
    CSeed(const CSeed&) = delete;
    CSeed& operator=(const CSeed&) = delete;

    // Reads the seed file of this name; false for a missing, empty or oversized file.
    bool Read();
    // The same for a seed file at an explicit path.
    bool ReadFromFile(const std::string& path);
    // 1 when the bytes were taken; 0 when a buffer of another length is already set or the bytes are
    // empty or oversized.
    int SetBuffer(const void* data, uint32_t length);
    // Writes the buffer to the seed file (atomically); 1 when written, 0 otherwise.
    int Save();
    // True when the buffer parses and its pieces were found; sets the loaded flag. GetError() says why
    // a parse failed.
    bool Parse();
    bool Load();
    bool SeedFileExists() const;
    bool RemoveSeedFile();
    // Back to no buffer and no parsed values; the files, the texts and the name stay.
    void Clear();

    uint64_t GetLength() const { return m_length; }
    void SetLength(uint32_t length);
    uint32_t GetPieceCount() const { return m_pieceCount; }
    uint32_t GetPieceLength() const { return m_pieceLength; }
    uint32_t GetCreationDate() const { return m_creationDate; }
    const std::string& GetAdUrl() const { return m_adurl; }
    const std::string& GetAnnounce() const { return m_announce; }
    const std::string& GetTextAdUrl() const { return m_textadurl; }
    const std::string& GetPauseAdUrl() const { return m_pauseadurl; }
    const uint8_t* GetBuffer() const { return m_buffer.empty() ? nullptr : m_buffer.data(); }
    uint32_t GetBufferLength() const { return m_bufferLength; }
    int GetEncoding() const { return m_encoding; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetTorrentName() const { return m_torrentName; }
    const std::vector<fileinfo>& GetFiles() const { return m_files; }
    const std::vector<std::string>& GetAnnounceList() const { return m_announceList; }
    bool IsLoaded() const { return m_loaded; }
    const std::string& GetError() const { return m_error; }
    // The piece digests (piece count x 20 bytes) and the info dictionary's bytes as they stand in the
    // seed; null when not parsed.
    const uint8_t* GetPieces() const;
    const uint8_t* GetInfo() const;
    size_t GetInfoLength() const { return m_infoLength; }

    bool IsPieceHash(uint32_t index, const uint8_t digest[20]) const;
    // Torrent name + the file's path for an index within the file list, otherwise the torrent name.
    std::string GetFilePath(size_t index) const;

    // SHA-1 of the piece table (own links and tasks on the own tracker); false when not loaded.
    bool GetPiecesHash(uint8_t out[20]) const;
    // SHA-1 of the info dictionary's bytes (the BitTorrent info hash); false when there is none.
    bool GetInfoHash(uint8_t out[20]) const;
    // Whether the announce address holds the own tracker's URL (from the engine settings).
    bool AnnounceHoldsOwnTracker() const;
    // The content hash that names a task of this type (1 to 4) built from this seed.
    bool GetContentHash(int taskType, uint8_t out[20]) const;

    // The parser fills these.
    friend class SeedParser;

private:
    bool readPath(const std::string& path);
    void resetParsed();

    std::vector<fileinfo> m_files;
    std::vector<std::string> m_announceList;
    std::vector<uint8_t> m_buffer;  // bufferLength + 1 bytes, the last one zero
    uint32_t m_bufferLength = 0;
    int m_encoding = ENCODING_GBK;
    std::string m_name;
    std::string m_torrentName;
    uint64_t m_length = 0;
    uint64_t m_presetLength = 0;  // set through SetLength; a parsed "length" must agree with it
    uint32_t m_pieceCount = 0;
    uint32_t m_pieceLength = 0;
    uint32_t m_creationDate = 0;
    std::string m_adurl;
    std::string m_announce;
    std::string m_textadurl;
    std::string m_pauseadurl;
    bool m_loaded = false;
    size_t m_piecesOffset = 0;
    size_t m_infoOffset = 0;
    size_t m_infoLength = 0;
    std::string m_error;
};
