#include "vexo/member/CloudStorageSession.h"

#include <set>

#include "platform/foundation/Singletons.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/member/CloudStorageWorker.h"
#include "vexo/member/VXAddCloudModel.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"

namespace vexo {

namespace {
constexpr std::uint32_t kLog = 0x100;

// Walks the directories below id depth first in list order, each directory once (a server's tree may
// name a directory as its own ancestor).
template <class Visit>
void walk(const std::map<std::int32_t, VXIPNodeList>& nodes, std::int32_t id, std::set<std::int32_t>& seen,
          const Visit& visit) {
    if (!seen.insert(id).second) return;
    auto found = nodes.find(id);
    if (found == nodes.end()) return;
    for (const auto& node : found->second) {
        visit(node);
        if (node->isDirectory()) walk(nodes, node->nodeid(), seen, visit);
    }
}
}  // namespace

std::shared_ptr<CloudStorageSession> CloudStorageSession::shareInstance() {
    return platform::Singletons::get<CloudStorageSession>(
        [] { return create(kPlaceholderSession, kPlaceholderKey, {}); });
}

std::shared_ptr<CloudStorageSession> CloudStorageSession::create(
    const std::string& session, std::int32_t key, std::weak_ptr<CloudStorageCompleteDelegate> delegate) {
    auto s = std::make_shared<CloudStorageSession>();
    // The delegate is in place before the first command can complete.
    s->setDelegate(std::move(delegate));
    cloud_storage_start(session, key);
    s->refreshStorage();
    return s;
}

CloudStorageSession::~CloudStorageSession() { cloud_storage_cancel_target(this); }

void CloudStorageSession::setDelegate(std::weak_ptr<CloudStorageCompleteDelegate> d) {
    std::lock_guard<std::mutex> guard(_delegateLock);
    _delegate = std::move(d);
}

bool CloudStorageSession::updateSession(const std::string& session, std::int32_t key) {
    if (session.empty() || key == 0) {
        VXLOG(kLog, "WHY updateSession is NULL ?? \n");
        return false;
    }
    cloud_storage_update(session, key);
    return true;
}

bool CloudStorageSession::refresh() {
    return cloud_storage_request_refresh(shared_from_this(), session_finish_callback) == 0;
}

void CloudStorageSession::refreshStorage() {
    cloud_storage_request_refresh_space(shared_from_this(), session_finish_callback);
}

bool CloudStorageSession::addNodes(const VXIPNodeList& files) {
    cloud_storage_request_add_nodes(shared_from_this(), session_finish_callback,
                                    std::make_shared<VXIPNodeList>(files));
    return true;
}

bool CloudStorageSession::addRecords(const std::vector<std::shared_ptr<VXP2PDownloadRecord>>& records) {
    if (records.empty()) return false;
    VXIPNodeList files;
    for (const auto& record : records) {
        if (!record) continue;
        files.push_back(VXIPRemoteFile::create(0, record->name().value_or(""), record->hash().value_or(""),
                                               static_cast<std::uint64_t>(record->fileLen()),
                                               cloudMediaOfRecord(*record)));
    }
    return addNodes(files);
}

void CloudStorageSession::removeNodes(const VXIPNodeList& nodes) {
    auto list = std::make_shared<VXIPNodeList>();
    for (const auto& node : nodes) {
        if (!node) continue;
        list->push_back(node);
        if (node->isDirectory()) {
            VXIPNodeList below = containedNodesWithParentNodeID(node->nodeid());
            list->insert(list->end(), below.begin(), below.end());
        }
    }
    cloud_storage_request_remove_nodes(shared_from_this(), session_finish_callback, list);
}

bool CloudStorageSession::clear() {
    {
        std::lock_guard<std::mutex> guard(_lock);
        _nodes.clear();
        _space = std::make_shared<VXIPCloudSpace>();
    }
    inner_calcel_all_request();
    return true;
}

bool CloudStorageSession::calcelAddNewFile(const std::string& hash) {
    return !hash.empty() && inner_calcel_add_new_file(hash.c_str()) == 0;
}

void CloudStorageSession::cancelAllCommands() { inner_calcel_all_request(); }

std::shared_ptr<VXIPRemoteDirectory> CloudStorageSession::rootDir() {
    return VXIPRemoteDirectory::create(0, 0, "ROOT", 0, 1);
}

std::optional<VXIPNodeList> CloudStorageSession::nodesWithParentNodeID(std::int32_t id) const {
    std::lock_guard<std::mutex> guard(_lock);
    auto found = _nodes.find(id);
    if (found == _nodes.end()) return std::nullopt;
    return found->second;
}

VXIPNodeList CloudStorageSession::subnodesForNodeID(std::int32_t id, const VXIPNodeList& list) {
    VXIPNodeList out;
    for (const auto& node : list) {
        if (node && node->parentid() == id) out.push_back(node);
    }
    return out;
}

VXIPNodeList CloudStorageSession::containedNodesWithParentNodeID(std::int32_t id) const {
    std::lock_guard<std::mutex> guard(_lock);
    VXIPNodeList out;
    collectFiles(id, out);
    return out;
}

void CloudStorageSession::collectFiles(std::int32_t id, VXIPNodeList& out) const {
    std::set<std::int32_t> seen;
    walk(_nodes, id, seen, [&](const std::shared_ptr<VXIPRemoteNode>& node) {
        if (!node->isDirectory()) out.push_back(node);
    });
}

std::int32_t CloudStorageSession::fileCountForParendID(std::int32_t id) const {
    std::lock_guard<std::mutex> guard(_lock);
    return fileCount(id);
}

std::int32_t CloudStorageSession::fileCount(std::int32_t id) const {
    std::int32_t count = 0;
    std::set<std::int32_t> seen;
    walk(_nodes, id, seen,
         [&](const std::shared_ptr<VXIPRemoteNode>& node) { count += !node->isDirectory(); });
    return count;
}

std::int32_t CloudStorageSession::dirCountForParendID(std::int32_t id) const {
    std::lock_guard<std::mutex> guard(_lock);
    return dirCount(id);
}

std::int32_t CloudStorageSession::dirCount(std::int32_t id) const {
    std::int32_t count = 0;
    std::set<std::int32_t> seen;
    walk(_nodes, id, seen,
         [&](const std::shared_ptr<VXIPRemoteNode>& node) { count += node->isDirectory(); });
    return count;
}

std::uint64_t CloudStorageSession::sizeForDir(const VXIPRemoteDirectory& dir) const {
    std::lock_guard<std::mutex> guard(_lock);
    return sizeOf(dir.nodeid());
}

std::uint64_t CloudStorageSession::sizeOf(std::int32_t id) const {
    std::uint64_t size = 0;
    std::set<std::int32_t> seen;
    walk(_nodes, id, seen, [&](const std::shared_ptr<VXIPRemoteNode>& node) {
        if (auto* file = dynamic_cast<const VXIPRemoteFile*>(node.get())) size += file->filesize();
    });
    return size;
}

std::shared_ptr<VXIPRemoteNode> CloudStorageSession::nodeWithID(std::int32_t id) const {
    std::lock_guard<std::mutex> guard(_lock);
    for (const auto& [parent, list] : _nodes) {
        for (const auto& node : list) {
            if (node->nodeid() == id) return node;
        }
    }
    return nullptr;
}

std::shared_ptr<VXIPRemoteFile> CloudStorageSession::getFileInfoWithNodeId(std::int32_t id) const {
    return std::dynamic_pointer_cast<VXIPRemoteFile>(nodeWithID(id));
}

std::shared_ptr<VXIPRemoteFile> CloudStorageSession::getFileInfoWithHash(const std::string& hash) const {
    std::lock_guard<std::mutex> guard(_lock);
    for (const auto& [parent, list] : _nodes) {
        for (const auto& node : list) {
            auto file = std::dynamic_pointer_cast<VXIPRemoteFile>(node);
            if (file && file->hash() == hash) return file;
        }
    }
    return nullptr;
}

std::map<std::int32_t, VXIPNodeList> CloudStorageSession::nodes() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _nodes;
}

void CloudStorageSession::setNodes(std::map<std::int32_t, VXIPNodeList> nodes) {
    std::lock_guard<std::mutex> guard(_lock);
    _nodes = std::move(nodes);
}

std::shared_ptr<VXIPCloudSpace> CloudStorageSession::space() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _space;
}

void CloudStorageSession::setSpace(std::shared_ptr<VXIPCloudSpace> space) {
    std::lock_guard<std::mutex> guard(_lock);
    _space = space ? std::move(space) : std::make_shared<VXIPCloudSpace>();
}

int CloudStorageSession::session_finish_callback(const std::shared_ptr<void>& target, std::int32_t cmd,
                                                 const SessionCallbackObject& result) {
    if (!target) return -1;
    auto* session = static_cast<CloudStorageSession*>(target.get());
    switch (cmd) {
        case SESSION_FUNC_REFRESH:
            session->refreshComplete(result);
            break;
        case SESSION_FUNC_REFRESH_SPACE:
            session->refreshStorageComplete(result);
            break;
        case SESSION_FUNC_REMOVE_NODES:
            session->removeNodesComplete(result);
            break;
        case SESSION_FUNC_ADD_NODES:
            session->addNodesComplete(result);
            break;
        default:
            VXLOG(kLog, "UNKNOWN nFeather ID :%d\n", cmd);
            break;
    }
    return 0;
}

void CloudStorageSession::processRefreshResult(const VXIPNodeList& result) {
    std::lock_guard<std::mutex> guard(_lock);
    _nodes[0] = subnodesForNodeID(0, result);
    for (const auto& node : result) {
        if (node->isDirectory()) _nodes[node->nodeid()] = subnodesForNodeID(node->nodeid(), result);
    }
}

void CloudStorageSession::refreshComplete(const SessionCallbackObject& o) {
    if (o.nCallbackResult == 0 && o.nodes) processRefreshResult(*o.nodes);
    if (auto d = delegate()) d->sessionDidRefreshWithResult(*this, o.nCallbackResult);
}

void CloudStorageSession::refreshStorageComplete(const SessionCallbackObject& o) {
    if ((o.nCallbackResult == 0 || o.nCallbackResult == 1) && o.space) {
        std::lock_guard<std::mutex> guard(_lock);
        _space = o.space;
    }
    if (auto d = delegate()) d->sessionDidRefreshStorageWithResult(*this, o.nCallbackResult);
}

void CloudStorageSession::addNodesComplete(const SessionCallbackObject& o) {
    static const VXIPNodeList none;
    if (o.nCallbackResult == 0 && o.nodes) {
        for (const auto& node : *o.nodes) {
            if (node->commitResult() == 0) addNode2Dict(node);
        }
    }
    if (auto d = delegate()) d->sessionDidAddNodesWithResult(*this, o.nodes ? *o.nodes : none);
}

void CloudStorageSession::removeNodesComplete(const SessionCallbackObject& o) {
    static const VXIPNodeList none;
    if (o.nCallbackResult == 0 && o.nodes) {
        for (const auto& node : *o.nodes) {
            if (node->commitResult() == 0) removeNodeFromDict(node);
        }
    }
    if (auto d = delegate()) d->sessionDidRemoveNodesWithResult(*this, o.nodes ? *o.nodes : none);
}

void CloudStorageSession::addNode2Dict(const std::shared_ptr<VXIPRemoteNode>& node) {
    if (!node || node->isDirectory()) return;
    std::lock_guard<std::mutex> guard(_lock);
    _nodes[node->parentid()].push_back(node);
}

void CloudStorageSession::removeNodeFromDict(const std::shared_ptr<VXIPRemoteNode>& node) {
    if (!node || node->nodeid() == 0) return;
    std::lock_guard<std::mutex> guard(_lock);
    if (node->isDirectory()) _nodes.erase(node->nodeid());
    auto& siblings = _nodes[node->parentid()];
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if ((*it)->nodeid() == node->nodeid()) {
            siblings.erase(it);
            return;
        }
    }
    VXLOG_ERROR(kLog, "failed 2 remove aNode:%@", node->name());
}

}  // namespace vexo
