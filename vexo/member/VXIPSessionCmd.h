#pragma once
// One queued command of the cloud worker: what to run, for whom, with what, and whom to tell.
#include <cstdint>
#include <memory>
#include <string>

#include "vexo/member/SessionCallbackObject.h"
#include "vexo/member/VXIPRemoteNode.h"

namespace vexo {

enum : std::int32_t {
    SESSION_FUNC_REFRESH = 1,
    SESSION_FUNC_REFRESH_SPACE = 2,
    SESSION_FUNC_MODIFY_DIR = 3,
    SESSION_FUNC_REMOVE_NODES = 4,
    SESSION_FUNC_ADD_NODES = 5,
    SESSION_FUNC_MODIFY_FILE = 6,
    SESSION_FUNC_NO_USED = 7,
};

// Called on the worker thread with the command's target, its number and its outcome; the value
// returned is only printed.
using VXIPFinishHandler = int (*)(const std::shared_ptr<void>& target, std::int32_t cmd,
                                  const SessionCallbackObject& result);

struct VXIPSessionCmd {
    VXIPFinishHandler finisheHandler = nullptr;
    std::int32_t cmd = 0;
    std::uint32_t tryCount = 0;
    std::int32_t retValue = 0;
    std::shared_ptr<VXIPNodeList> responseData;
    std::shared_ptr<void> pBaseThis;

    std::string description() const;
    static const char* commandName(std::int32_t cmd);
};

}  // namespace vexo
