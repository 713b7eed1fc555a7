#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class BinaryReader;
class BinaryWriter;

// The numbered commands a controlling program may send the engine: each id maps to one handler that reads
// its request from a BinaryReader and writes its answer into a BinaryWriter. Numbers the table marks
// big-endian are swapped by the handlers. There is no channel: Dispatch is the one in-process entry, used
// by the engine program and the tests. A later channel must be private to the user, since the commands
// move the media folder, delete tasks and read task data.
class CProcessCmd {
public:
    using Handler = std::function<void(BinaryReader&, BinaryWriter&)>;

    static CProcessCmd* Instance();
    static void FreeInstance();

    // Fills the table with the engine's commands.
    void Init();
    size_t Count() const { return m_handlers.size(); }
    // Runs the command with the request bytes. True with the answer (the writer's bytes after its header)
    // when the id is known; false for an unknown id. A handler may answer nothing (empty answer).
    bool Dispatch(uint32_t id, const void* request, size_t length, std::vector<uint8_t>* answer);

private:
    CProcessCmd() = default;
    std::map<uint32_t, Handler> m_handlers;
};
