/*
 * Builds and copies the nodes of the cloud tree and keeps a directory's child lists and size
 * total. Nodes refer to each other by number, not by pointer, so adding or removing a child
 * changes the directory alone. The short factories and both clones go through the full factories,
 * which set the fields one by one because nodes cannot be copied.
 */
#include "vexo/member/VXIPRemoteNode.h"

#include <algorithm>

#include "platform/base/Format.h"

namespace vexo {

std::string VXIPRemoteNode::description() const {
    return platform::stringWithFormat("<%s>, name:%@, nodeid:%d, parentid:%d, commitResult:%d",
                                      isDirectory() ? "VXIPRemoteDirectory" : "VXIPRemoteFile", _name,
                                      nodeid(), _parentid, commitResult());
}

std::shared_ptr<VXIPRemoteDirectory> VXIPRemoteDirectory::create(std::int32_t parentid,
                                                                 const std::string& name) {
    return create(-1, parentid, name, 0, 1);
}

std::shared_ptr<VXIPRemoteDirectory> VXIPRemoteDirectory::create(std::int32_t nodeid, std::int32_t parentid,
                                                                 const std::string& name, std::uint64_t total,
                                                                 std::int32_t status,
                                                                 std::vector<std::int32_t> subdir,
                                                                 std::vector<std::int32_t> subfile) {
    // Commit result and page number are not parameters, so a directory made here starts with -1
    // and 0 for them.
    auto d = std::make_shared<VXIPRemoteDirectory>();
    d->_nodeid = nodeid;
    d->_parentid = parentid;
    d->_name = name;
    d->_totalsize = total;
    d->_status = status;
    d->_listSubDirIndex = std::move(subdir);
    d->_listSubFileIndex = std::move(subfile);
    return d;
}

// The list is not searched first: adding an index twice stores it twice and counts both sizes.
bool VXIPRemoteDirectory::addInChildFile(std::int32_t index, std::uint64_t size) {
    _totalsize += size;
    _listSubFileIndex.push_back(index);
    return true;
}

// Counts a file without listing its index; removeChildFileSizeOnly is the matching way to take it
// off again.
bool VXIPRemoteDirectory::addInChildFileSizeOnly(std::uint64_t size) {
    _totalsize += size;
    return true;
}

bool VXIPRemoteDirectory::addInChildDir(std::int32_t index) {
    _listSubDirIndex.push_back(index);
    return true;
}

// Pass the size the file was added with, because the unsigned total is reduced whether or not the
// index is listed. From a total of 500, removing a file of 200 leaves 300.
bool VXIPRemoteDirectory::removeChildFile(std::int32_t index, std::uint64_t size) {
    _totalsize -= size;
    std::erase(_listSubFileIndex, index);
    return true;
}

bool VXIPRemoteDirectory::removeChildFileSizeOnly(std::uint64_t size) {
    _totalsize -= size;
    return true;
}

// Drops every entry equal to the index and does nothing if there is none. The total stays as it
// is.
bool VXIPRemoteDirectory::removeChildDir(std::int32_t index) {
    std::erase(_listSubDirIndex, index);
    return true;
}

std::shared_ptr<VXIPRemoteDirectory> VXIPRemoteDirectory::clone() const {
    // The lists are passed by value, so the clone's children can change without touching this
    // directory's.
    return create(nodeid(), _parentid, _name, _totalsize, _status, _listSubDirIndex, _listSubFileIndex);
}

std::shared_ptr<VXIPRemoteFile> VXIPRemoteFile::create(std::int32_t parentid, const std::string& name,
                                                       const std::string& hash, std::uint64_t size,
                                                       const Media& media) {
    return create(-1, parentid, name, hash, size, media, 1);
}

std::shared_ptr<VXIPRemoteFile> VXIPRemoteFile::create(std::int32_t nodeid, std::int32_t parentid,
                                                       const std::string& name, const std::string& hash,
                                                       std::uint64_t size, const Media& media,
                                                       std::int32_t status) {
    auto f = std::make_shared<VXIPRemoteFile>();
    f->_nodeid = nodeid;
    f->_parentid = parentid;
    f->_name = name;
    f->_hash = hash;
    f->_filesize = size;
    f->_media = media;
    f->_status = status;
    return f;
}

std::shared_ptr<VXIPRemoteFile> VXIPRemoteFile::clone() const {
    return create(nodeid(), _parentid, _name, _hash, _filesize, _media, _status);
}

}  // namespace vexo
