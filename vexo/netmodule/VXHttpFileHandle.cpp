/*
 * Wraps one stdio stream in append mode, so that bytes already in the file survive opening and
 * later writes continue behind them. The stream pointer is null after a failed open or a close,
 * and writing, emptying and closing test it first.
 */
#include "vexo/netmodule/VXHttpFileHandle.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/Log.h"

namespace vexo {

namespace {
const platform::log::Logger kLog("vexo.http");
}

std::shared_ptr<VXHttpFileHandle> VXHttpFileHandle::fileHandelWithPath(const std::string& path) {
    return std::make_shared<VXHttpFileHandle>(path);
}

VXHttpFileHandle::VXHttpFileHandle(const std::string& path) : _filePath(path) {
    if (!path.empty()) _file = std::fopen(path.c_str(), "a+");
    if (!_file) kLog.error("failed 2 open file\n{}", std::strerror(errno));
}

VXHttpFileHandle::~VXHttpFileHandle() { close(); }

bool VXHttpFileHandle::writeData(const platform::Data& data) {
    if (!_file) return false;
    if (data.empty()) return true;
    // The flush is part of success: fwrite may only fill the stdio buffer, and a full disk then
    // shows up first in fflush.
    const bool ok =
        std::fwrite(data.bytes(), 1, data.length(), _file) == data.length() && std::fflush(_file) == 0;
    if (!ok) kLog.error("cannot write {}: {}", _filePath, std::strerror(errno));
    return ok;
}

bool VXHttpFileHandle::truncate() {
    if (!_file) return false;
    // Bytes left in the buffer would otherwise reach the file after it was emptied.
    std::fflush(_file);
    return ftruncate(fileno(_file), 0) == 0;
}

void VXHttpFileHandle::close() {
    if (_file) std::fclose(_file);
    _file = nullptr;
}

}  // namespace vexo
