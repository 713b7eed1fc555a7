#pragma once
// Appends downloaded bytes to a file, opened "a+" (created when missing).
#include <cstdio>
#include <memory>
#include <string>

#include "platform/base/Data.h"

namespace vexo {

class VXHttpFileHandle {
public:
    static std::shared_ptr<VXHttpFileHandle> fileHandelWithPath(const std::string& path);
    explicit VXHttpFileHandle(const std::string& path);
    ~VXHttpFileHandle();
    VXHttpFileHandle(const VXHttpFileHandle&) = delete;
    VXHttpFileHandle& operator=(const VXHttpFileHandle&) = delete;

    const std::string& filePath() const { return _filePath; }
    bool isOpen() const { return _file != nullptr; }
    // Writes every byte at the end of the file; false when the file is not open or the write failed.
    bool writeData(const platform::Data& data);
    // Empties the file (a server that ignored the range sends the whole body again).
    bool truncate();
    void close();

private:
    std::string _filePath;
    std::FILE* _file = nullptr;
};

}  // namespace vexo
