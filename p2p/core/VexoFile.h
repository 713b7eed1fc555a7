#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

// One data file of a task. While incomplete its name carries the suffix ".!mv"; Rename gives it the final
// name. Writes go through one descriptor opened for update and reach the kernel at once; reads use an
// open descriptor too (pread), so neither path opens and closes the file per call.
class CVexoFile {
public:
    CVexoFile(const std::string& path, uint64_t size, bool keepName);
    virtual ~CVexoFile();
    CVexoFile(const CVexoFile&) = delete;
    CVexoFile& operator=(const CVexoFile&) = delete;

    virtual uint64_t GetSize();
    // The length on success; -1 on failure. A write that cannot be completed reports event 3 with the
    // system error number to the status callback.
    virtual int32_t Write(uint64_t offset, const void* data, uint32_t length);
    // The bytes read (short at the end of the file); -1 when the file cannot be opened or read.
    virtual int32_t Read(uint64_t offset, void* buffer, uint32_t length);

    // Opens the file for writing, creating it (holding the single character "0") when it is missing.
    // False when it is already open or cannot be opened.
    bool Create();
    bool Rename();
    void RemoveIfTemporary();
    std::string GetPath() const;
    uint64_t GetWrittenBytes() const { return m_writtenBytes.load(); }
    uint64_t GetPresentBytes() const { return m_presentBytes.load(); }
    void SetPresentBytes(uint64_t bytes) { m_presentBytes.store(bytes); }

protected:
    uint64_t m_size;

private:
    bool createLocked();
    void closeLocked();

    mutable std::shared_mutex m_lock;  // guards the descriptors and the path
    std::string m_path;
    std::atomic<uint64_t> m_writtenBytes{0};
    std::atomic<uint64_t> m_presentBytes{0};
    int m_fd = -1;      // open for update while writing
    int m_readFd = -1;  // read-only descriptor used when no write descriptor is open
};

// A data file whose first bytes (up to a head limit) live only in memory; task byte n (n >= head size)
// sits at disk offset n - head size.
class CTmpVexoFile : public CVexoFile {
public:
    CTmpVexoFile(const std::string& path, uint64_t size, uint64_t headLimit);
    ~CTmpVexoFile() override;

    uint64_t GetSize() override;
    int32_t Write(uint64_t offset, const void* data, uint32_t length) override;
    int32_t Read(uint64_t offset, void* buffer, uint32_t length) override;

private:
    uint64_t m_headSize;
    std::unique_ptr<uint8_t[]> m_head;
    std::shared_mutex m_headLock;
};
