#pragma once
// A files tree kept as parent id -> child nodes (in insertion order), with a current node whose children
// are listed. Nodes are compared by identity. One thread owns a tree.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/foundation/VXRootNode.h"

namespace vexo {

class VXFilesManager {
public:
    using Node = std::shared_ptr<VXFileNode>;
    using NodeList = std::vector<Node>;

    VXFilesManager(std::map<std::string, NodeList> dict, std::string rootNodeID);
    static VXFilesManager initWithDictionay(std::map<std::string, NodeList> dict, std::string rootNodeID);
    // The tree of the folders and files, each listed under its parent's id (folders first); the current
    // node is the root.
    static VXFilesManager initWithDirectories(const NodeList& directories, const NodeList& files,
                                              std::string rootNodeID);

    // The current node's children; nullopt when it has none listed.
    std::optional<NodeList> subNodesOfCurrentNode() const;
    bool addNote(const Node& node);
    // True when the node's parent lists children (every entry of the node leaves that list), or else
    // when the node's own child list was there and is removed.
    bool deleteNode(const Node& node);
    static NodeList _subnotesForArray(const NodeList& nodes, const std::string& parentID);

    const std::map<std::string, NodeList>& dict() const { return _dict; }
    void setDict(std::map<std::string, NodeList> dict) { _dict = std::move(dict); }
    const std::string& currentNodeID() const { return _currentNodeID; }
    void setCurrentNodeID(std::string id) { _currentNodeID = std::move(id); }
    const std::string& rootNodeID() const { return _rootNodeID; }
    void setRootNodeID(std::string id) { _rootNodeID = std::move(id); }

private:
    std::map<std::string, NodeList> _dict;
    std::string _currentNodeID;
    std::string _rootNodeID;
};

}  // namespace vexo
