/*
 * Keeps the nodes in two forms: a graph of vertices and edges that gives the walking order, and a
 * table that turns an identifier back into its node pointer. Nodes and edges go in first, then
 * Finalize picks the state node, and Broadcast sends commands along the same breadth-first path.
 * Both walks begin at the source node, so nodes that no edge path connects to it are not reached.
 */
#include "playercore/Core/MediaGraph.h"

#include <deque>
#include <set>

#include "playercore/Core/MediaObject.h"

namespace ios_vexo_player {

CMediaGraph::CMediaGraph(IDependency* owner) : CDependencyObject(owner) {}

CMediaGraph::~CMediaGraph() = default;

int CMediaGraph::AddNode(CMediaObject* node) {
    if (!node || !m_graph.InsertV(node->Id())) return 0;
    m_nodes[node->Id()] = node;
    if (node->Kind() == NODE_SOURCE) m_root = node;
    return 1;
}

int CMediaGraph::AddEdge(CMediaObject* from, CMediaObject* to) {
    if (!from || !to) return 0;
    from->Downstream().push_back(to);
    to->Upstream().push_back(from);
    return m_graph.InsertE(from->Id(), to->Id());
}

CMediaObject* CMediaGraph::FindNode(const _GUID& id) const {
    auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : it->second;
}

int CMediaGraph::Finalize() {
    if (!m_root) return 0;
    std::deque<CMediaObject*> queue{m_root};
    std::set<CMediaObject*> visited;
    while (!queue.empty()) {
        CMediaObject* node = queue.front();
        queue.pop_front();
        int index;
        if (!node || !m_graph.Find(node->Id(), index)) return 0;
        // A node with two upstream nodes is queued twice; the second entry is skipped and does not
        // move the state node. With edges 0 to 1, 0 to 2, 1 to 3 and 2 to 3, the order is 0, 1, 2,
        // 3 and vertex 3 ends as the state node.
        if (!visited.insert(node).second) continue;
        m_stateNode = node;
        for (int j = 0; j < m_graph.VertexCount(); ++j) {
            if (m_graph.HasEdge(index, j)) queue.push_back(FindNode(*m_graph.GetV(j)));
        }
    }
    return 1;
}

int CMediaGraph::Run(CMediaObject* node, int command, int* value) {
    switch (command) {
        case GRAPH_CMD_LOAD: return node->Load();
        case GRAPH_CMD_SET_BUFFERING: return node->SetBuffering(value ? *value : 0);
        case GRAPH_CMD_PREPARE: return node->Prepare();
        case GRAPH_CMD_PLAY: return node->Play();
        case GRAPH_CMD_PAUSE: return node->Pause();
        case GRAPH_CMD_BEGIN_FLUSH: return node->BeginFlush();
        case GRAPH_CMD_END_FLUSH: return node->EndFlush();
        case GRAPH_CMD_STOP: return node->Stop();
        case GRAPH_CMD_CLOSE: return node->Close();
        default: return PLAYER_UNRECOGNISED;
    }
}

void CMediaGraph::Broadcast(int command, int* value, int* result) {
    int outcome = PLAYER_FAILED;
    std::deque<CMediaObject*> queue;
    if (m_root) queue.push_back(m_root);
    std::set<CMediaObject*> visited;
    while (!queue.empty()) {
        CMediaObject* node = queue.front();
        queue.pop_front();
        int index;
        if (!node || !m_graph.Find(node->Id(), index)) break;
        // Each node runs once and is expanded once, so a cycle cannot make the walk endless.
        if (!visited.insert(node).second) continue;
        outcome = Run(node, command, value);
        // Nodes already run keep the effect of the command; those still queued never get it.
        if (outcome != 0) break;
        for (int j = 0; j < m_graph.VertexCount(); ++j) {
            if (m_graph.HasEdge(index, j)) queue.push_back(FindNode(*m_graph.GetV(j)));
        }
    }
    if (result) *result = outcome;
}

}  // namespace ios_vexo_player
