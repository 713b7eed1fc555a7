#pragma once
// The nodes of the member's cloud tree: directories and files, each known by a server-given id and its
// parent's id (0 is the root). A node made on the device has id -1 until the server gives it one;
// `commitResult` says whether the last add or remove that carried the node went through (0) or not (-1).
// The id and the result are written by the cloud worker and read by screens, so they are atomic.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexo {

class VXIPRemoteNode {
public:
    VXIPRemoteNode() = default;
    virtual ~VXIPRemoteNode() = default;
    VXIPRemoteNode(const VXIPRemoteNode&) = delete;
    VXIPRemoteNode& operator=(const VXIPRemoteNode&) = delete;

    virtual bool isDirectory() const = 0;
    std::string description() const;

    const std::string& name() const { return _name; }
    void setName(const std::string& v) { _name = v; }
    std::int32_t nodeid() const { return _nodeid.load(); }
    void setNodeid(std::int32_t v) { _nodeid.store(v); }
    std::int32_t parentid() const { return _parentid; }
    void setParentid(std::int32_t v) { _parentid = v; }
    std::int32_t status() const { return _status; }
    void setStatus(std::int32_t v) { _status = v; }
    std::int32_t commitResult() const { return _commitResult.load(); }
    void setCommitResult(std::int32_t v) { _commitResult.store(v); }
    std::int32_t fileOrDirPageNumber() const { return _fileOrDirPageNumber; }
    void setFileOrDirPageNumber(std::int32_t v) { _fileOrDirPageNumber = v; }
    bool updateStatus(std::int32_t v) {
        _status = v;
        return true;
    }

protected:
    std::string _name;
    std::atomic<std::int32_t> _nodeid{0};
    std::int32_t _parentid = 0;
    std::int32_t _status = 0;
    std::atomic<std::int32_t> _commitResult{-1};
    std::int32_t _fileOrDirPageNumber = 0;
};

using VXIPNodeList = std::vector<std::shared_ptr<VXIPRemoteNode>>;

class VXIPRemoteDirectory : public VXIPRemoteNode {
public:
    // A directory made on the device: id -1, status 1, no size, no children.
    static std::shared_ptr<VXIPRemoteDirectory> create(std::int32_t parentid, const std::string& name);
    static std::shared_ptr<VXIPRemoteDirectory> create(std::int32_t nodeid, std::int32_t parentid,
                                                       const std::string& name, std::uint64_t total,
                                                       std::int32_t status,
                                                       std::vector<std::int32_t> subdir = {},
                                                       std::vector<std::int32_t> subfile = {});
    bool isDirectory() const override { return true; }

    bool addInChildFile(std::int32_t index, std::uint64_t size);
    bool addInChildFileSizeOnly(std::uint64_t size);
    bool addInChildDir(std::int32_t index);
    bool removeChildFile(std::int32_t index, std::uint64_t size);
    bool removeChildFileSizeOnly(std::uint64_t size);
    bool removeChildDir(std::int32_t index);
    std::vector<std::int32_t>& getSubFileIndexList() { return _listSubFileIndex; }
    std::vector<std::int32_t>& getSubDirIndexList() { return _listSubDirIndex; }
    std::uint64_t totalsize() const { return _totalsize; }
    // A new directory with the same fields; its commit result is -1 again.
    std::shared_ptr<VXIPRemoteDirectory> clone() const;

private:
    std::vector<std::int32_t> _listSubFileIndex;
    std::vector<std::int32_t> _listSubDirIndex;
    std::uint64_t _totalsize = 0;
};

class VXIPRemoteFile : public VXIPRemoteNode {
public:
    struct Media {
        std::int32_t duration = 0, rate = 0, playtime = 0, container = 0, height = 0, width = 0;
    };
    // A file made on the device: id -1, status 1.
    static std::shared_ptr<VXIPRemoteFile> create(std::int32_t parentid, const std::string& name,
                                                  const std::string& hash, std::uint64_t size,
                                                  const Media& media);
    static std::shared_ptr<VXIPRemoteFile> create(std::int32_t nodeid, std::int32_t parentid,
                                                  const std::string& name, const std::string& hash,
                                                  std::uint64_t size, const Media& media,
                                                  std::int32_t status);
    bool isDirectory() const override { return false; }

    const std::string& hash() const { return _hash; }
    std::uint64_t filesize() const { return _filesize; }
    std::int32_t duration() const { return _media.duration; }
    std::int32_t rate() const { return _media.rate; }
    std::int32_t playtime() const { return _media.playtime; }
    std::int32_t container() const { return _media.container; }
    std::int32_t height() const { return _media.height; }
    std::int32_t width() const { return _media.width; }
    std::int32_t videoheight() const { return 0; }
    std::int32_t videowidth() const { return 0; }
    const Media& media() const { return _media; }
    std::shared_ptr<VXIPRemoteFile> clone() const;

private:
    std::string _hash;
    std::uint64_t _filesize = 0;
    Media _media;
};

}  // namespace vexo
