#pragma once
// The one door of the screens to the member's cloud storage. It keeps the tree as lists of children by
// parent id (0 the root) and the space figures, queues the screens' wishes for the cloud worker, applies
// each finished command on the worker thread and then tells its one delegate there. The tree sits behind
// a lock and queries hand out copies. The space object is the one the last space refresh filled; when that
// refresh read new figures it is also the worker's kept space, which a later tree refresh that finds a new
// storage version updates in place.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vexo/member/SessionCallbackObject.h"
#include "vexo/member/VXIPCloudSpace.h"
#include "vexo/member/VXIPRemoteNode.h"

namespace vexo {

class CloudStorageSession;
class VXP2PDownloadRecord;

// Called on the worker thread "cloud_storage" after the session applied the result.
struct CloudStorageCompleteDelegate {
    virtual ~CloudStorageCompleteDelegate() = default;
    virtual void sessionDidRefreshWithResult(CloudStorageSession&, std::int32_t) {}
    virtual void sessionDidRefreshStorageWithResult(CloudStorageSession&, std::int32_t) {}
    virtual void sessionDidAddNodesWithResult(CloudStorageSession&, const VXIPNodeList&) {}
    virtual void sessionDidRemoveNodesWithResult(CloudStorageSession&, const VXIPNodeList&) {}
};

class CloudStorageSession : public std::enable_shared_from_this<CloudStorageSession> {
public:
    // Placeholder values of the first session, before a member hands over its own.
    static constexpr const char* kPlaceholderSession = "vip";
    static constexpr std::int32_t kPlaceholderKey = 123;

    static std::shared_ptr<CloudStorageSession> shareInstance();
    static std::shared_ptr<CloudStorageSession> create(const std::string& session, std::int32_t key,
                                                       std::weak_ptr<CloudStorageCompleteDelegate> delegate);
    CloudStorageSession() = default;
    ~CloudStorageSession();

    bool updateSession(const std::string& session, std::int32_t key);
    bool refresh();
    void refreshStorage();
    bool addNodes(const VXIPNodeList& files);
    bool addRecords(const std::vector<std::shared_ptr<VXP2PDownloadRecord>>& records);
    void removeNodes(const VXIPNodeList& nodes);
    // Forgets tree and space and drops the queued commands; the worker's user session stays open.
    bool clear();
    bool calcelAddNewFile(const std::string& hash);
    void cancelAllCommands();

    static std::shared_ptr<VXIPRemoteDirectory> rootDir();
    // Copies of the lists and figures as they stand.
    std::optional<VXIPNodeList> nodesWithParentNodeID(std::int32_t id) const;
    static VXIPNodeList subnodesForNodeID(std::int32_t id, const VXIPNodeList& list);
    VXIPNodeList containedNodesWithParentNodeID(std::int32_t id) const;
    std::int32_t fileCountForParendID(std::int32_t id) const;
    std::int32_t dirCountForParendID(std::int32_t id) const;
    std::uint64_t sizeForDir(const VXIPRemoteDirectory& dir) const;
    std::shared_ptr<VXIPRemoteNode> nodeWithID(std::int32_t id) const;
    std::shared_ptr<VXIPRemoteFile> getFileInfoWithNodeId(std::int32_t id) const;
    std::shared_ptr<VXIPRemoteFile> getFileInfoWithHash(const std::string& hash) const;
    std::map<std::int32_t, VXIPNodeList> nodes() const;
    void setNodes(std::map<std::int32_t, VXIPNodeList> nodes);
    // Never absent; its figures are read through its own lock.
    std::shared_ptr<VXIPCloudSpace> space() const;
    void setSpace(std::shared_ptr<VXIPCloudSpace> space);
    std::uint32_t sessionStatus() const { return 0; }

    std::shared_ptr<CloudStorageCompleteDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<CloudStorageCompleteDelegate> d);

    // The worker's finish handler: hands the outcome to the target session by command number.
    static int session_finish_callback(const std::shared_ptr<void>& target, std::int32_t cmd,
                                       const SessionCallbackObject& result);

    void refreshComplete(const SessionCallbackObject& o);
    void refreshStorageComplete(const SessionCallbackObject& o);
    void addNodesComplete(const SessionCallbackObject& o);
    void removeNodesComplete(const SessionCallbackObject& o);

private:
    void processRefreshResult(const VXIPNodeList& result);
    void addNode2Dict(const std::shared_ptr<VXIPRemoteNode>& node);
    void removeNodeFromDict(const std::shared_ptr<VXIPRemoteNode>& node);
    void collectFiles(std::int32_t id, VXIPNodeList& out) const;
    std::int32_t fileCount(std::int32_t id) const;
    std::int32_t dirCount(std::int32_t id) const;
    std::uint64_t sizeOf(std::int32_t id) const;

    mutable std::mutex _lock;
    std::map<std::int32_t, VXIPNodeList> _nodes;
    std::shared_ptr<VXIPCloudSpace> _space = std::make_shared<VXIPCloudSpace>();
    mutable std::mutex _delegateLock;
    std::weak_ptr<CloudStorageCompleteDelegate> _delegate;
};

}  // namespace vexo
