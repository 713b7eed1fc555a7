/*
 * Keeps a tree of file nodes as a map from parent id to child list and lists the children of the
 * current node. Both factories end in the same constructor, which starts at the root;
 * initWithDirectories then fills the map through addNote. Moving through the tree means changing
 * the current id, which is not checked against the map.
 */
#include "vexo/foundation/VXFilesManager.h"

#include <algorithm>

namespace vexo {

std::shared_ptr<VXRootNode> VXRootNode::rootNodeWithID(std::string id, std::string name, std::string parentID) {
    auto node = std::make_shared<VXRootNode>();
    node->setID(std::move(id));
    node->setName(std::move(name));
    node->setParentID(std::move(parentID));
    return node;
}

// The root id is copied into the current id before it is moved. This relies on _currentNodeID
// being declared ahead of _rootNodeID, as members are initialised in declaration order.
VXFilesManager::VXFilesManager(std::map<std::string, NodeList> dict, std::string rootNodeID)
    : _dict(std::move(dict)), _currentNodeID(rootNodeID), _rootNodeID(std::move(rootNodeID)) {}

VXFilesManager VXFilesManager::initWithDictionay(std::map<std::string, NodeList> dict, std::string rootNodeID) {
    return VXFilesManager(std::move(dict), std::move(rootNodeID));
}

VXFilesManager VXFilesManager::initWithDirectories(const NodeList& directories, const NodeList& files,
                                                   std::string rootNodeID) {
    VXFilesManager manager({}, std::move(rootNodeID));
    for (const NodeList* list : {&directories, &files})
        for (const Node& node : *list)
            if (node) manager.addNote(node);
    return manager;
}

std::optional<VXFilesManager::NodeList> VXFilesManager::subNodesOfCurrentNode() const {
    const auto found = _dict.find(_currentNodeID);
    if (found == _dict.end()) return std::nullopt;
    return found->second;
}

// The node must not be null. A missing parent list is created, and adding the same node twice
// lists it twice.
bool VXFilesManager::addNote(const Node& node) {
    _dict[node->parentID()].push_back(node);
    return true;
}

bool VXFilesManager::deleteNode(const Node& node) {
    const auto siblings = _dict.find(node->parentID());
    if (siblings != _dict.end() && !siblings->second.empty()) {
        auto& list = siblings->second;
        // A list emptied here stays in the map, so subNodesOfCurrentNode then gives an empty list,
        // not nullopt. The node's own child list is not touched on this path.
        list.erase(std::remove(list.begin(), list.end(), node), list.end());
        return true;
    }
    return _dict.erase(node->ID()) > 0;
}

VXFilesManager::NodeList VXFilesManager::_subnotesForArray(const NodeList& nodes, const std::string& parentID) {
    NodeList result;
    for (const Node& node : nodes)
        if (node && node->parentID() == parentID) result.push_back(node);
    return result;
}

}  // namespace vexo
