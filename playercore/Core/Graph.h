#pragma once
// A fixed-capacity directed graph of identifiers with an adjacency matrix; vertices keep insertion order.
#include <array>
#include <cstring>

namespace ios_vexo_player {

template <class T>
class CGraph {
public:
    static constexpr int kCapacity = 20;

    CGraph() { Clear(); }
    virtual ~CGraph() = default;

    // 1 when added at the next index; 0 when present already or the table is full.
    int InsertV(const T& id) {
        if (Find(id) || m_vertexCount >= kCapacity) return 0;
        m_vertices[m_vertexCount] = id;
        m_Edges[m_vertexCount].fill(0);
        ++m_vertexCount;
        return 1;
    }

    // 1 when the edge is new; 0 when a vertex is missing or the edge exists.
    int InsertE(const T& from, const T& to) {
        int f = -1;
        int t = -1;
        if (!Find(from, f) || !Find(to, t) || m_Edges[f][t]) return 0;
        m_Edges[f][t] = 1;
        ++m_edgeCount;
        return 1;
    }

    int Find(const T& id, int& index) const {
        for (int i = 0; i < m_vertexCount; ++i) {
            if (std::memcmp(&m_vertices[i], &id, sizeof(T)) == 0) {
                index = i;
                return 1;
            }
        }
        index = -1;
        return 0;
    }

    int Find(const T& id) const {
        int index;
        return Find(id, index);
    }

    // The vertex at `index`, or null outside the inserted vertices.
    const T* GetV(int index) const {
        if (index < 0 || index >= m_vertexCount) return nullptr;
        return &m_vertices[index];
    }

    int HasEdge(int from, int to) const {
        if (from < 0 || to < 0 || from >= m_vertexCount || to >= m_vertexCount) return 0;
        return m_Edges[from][to];
    }

    int VertexCount() const { return m_vertexCount; }
    int EdgeCount() const { return m_edgeCount; }

private:
    void Clear() {
        m_vertexCount = 0;
        m_edgeCount = 0;
        for (auto& row : m_Edges) row.fill(0);
    }

    int m_vertexCount;
    int m_edgeCount;
    std::array<T, kCapacity> m_vertices{};
    std::array<std::array<int, kCapacity>, kCapacity> m_Edges;
};

}  // namespace ios_vexo_player
