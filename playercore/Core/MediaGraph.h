#pragma once
// The graph of nodes with its node table; runs one node operation across all nodes in breadth-first
// order from the root, stopping at the first failure. The graph does not own the nodes.
#include <map>

#include "playercore/Core/DependencyObject.h"
#include "playercore/Core/Graph.h"
#include "playercore/Core/Guid.h"

namespace ios_vexo_player {

class CMediaObject;

enum {
    GRAPH_CMD_LOAD = 0,
    GRAPH_CMD_SET_BUFFERING = 1,
    GRAPH_CMD_PREPARE = 2,
    GRAPH_CMD_PLAY = 3,
    GRAPH_CMD_PAUSE = 4,
    GRAPH_CMD_BEGIN_FLUSH = 5,
    GRAPH_CMD_END_FLUSH = 6,
    GRAPH_CMD_STOP = 7,
    GRAPH_CMD_CLOSE = 8,
};

class CMediaGraph : public CDependencyObject {
public:
    explicit CMediaGraph(IDependency* owner = nullptr);
    ~CMediaGraph() override;

    // 1, or 0 when the identifier is present already, the table is full or the node is null.
    int AddNode(CMediaObject* node);
    int AddEdge(CMediaObject* from, CMediaObject* to);
    // Walks from the root; the state node becomes the last node reached. 0 when a node is missing.
    int Finalize();
    // Runs `command` on every node once; `result` gets 0, the first failing value, or -1 for a root
    // that is not in the graph (-2 for an unknown command).
    void Broadcast(int command, int* value, int* result);

    CMediaObject* GetRoot() const { return m_root; }
    CMediaObject* GetStateNode() const { return m_stateNode; }
    CMediaObject* FindNode(const _GUID& id) const;
    const CGraph<_GUID>& Graph() const { return m_graph; }

private:
    static int Run(CMediaObject* node, int command, int* value);

    CMediaObject* m_root = nullptr;
    CMediaObject* m_stateNode = nullptr;
    CGraph<_GUID> m_graph;
    // The node table orders and matches identifiers by their first 32-bit field alone (unsigned); the
    // identifiers of one graph differ in that field.
    struct FirstFieldLess {
        bool operator()(const _GUID& a, const _GUID& b) const { return a.Data1 < b.Data1; }
    };
    std::map<_GUID, CMediaObject*, FirstFieldLess> m_nodes;
};

}  // namespace ios_vexo_player
