#pragma once
// The graph manager's requests, first in first out, under the queue's own lock.
#include <cstdint>
#include <list>

#include "playercore/Core/Lock.h"

namespace ios_vexo_player {

enum {
    GRAPH_MSG_LOAD = 0,
    GRAPH_MSG_CLOSE = 1,
    GRAPH_MSG_PLAY = 2,
    GRAPH_MSG_PAUSE = 3,
    GRAPH_MSG_SEEK = 4,
    GRAPH_MSG_BUFFERING = 5,
    GRAPH_MSG_NONE = 7,
};

struct Message {
    int32_t type = GRAPH_MSG_NONE;
    // 1 when a later message of the same kind may purge this one (seeks).
    int32_t supersedable = 0;
    int32_t param1 = 0;
    int32_t param2 = 0;
    int32_t param3 = 0;
};

class CMessageQueue : public CLock {
public:
    int Post(const Message& message);
    // Removes the first message into `out`; an empty queue yields GRAPH_MSG_NONE.
    int Get(Message* out);
    int Count();
    // all != 0: every message; all == 0: only supersedable ones.
    int Purge(int all);
    // Removes every message except those of `keepType`.
    int PurgeExcept(int keepType);

private:
    std::list<Message> m_messages;
};

}  // namespace ios_vexo_player
