#include "vexo/member/CloudStorageWorker.h"

#include <pthread.h>
#include <sys/select.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/Format.h"
#include "platform/foundation/Singletons.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/member/VXIPSession.h"

namespace vexo {

namespace {

constexpr std::uint32_t kLog = 0x100;

using CommandPtr = std::shared_ptr<VXIPSessionCmd>;

struct Worker {
    std::mutex mutex;
    std::deque<CommandPtr> requests;
    std::vector<const void*> abandoned;
    bool stopping = false;
    std::unique_ptr<VXIPSession> session;
    std::thread thread;
};

std::mutex g_startLock;  // guards g_worker's creation and end
std::shared_ptr<Worker> g_worker;

std::shared_ptr<Worker> worker() {
    std::lock_guard<std::mutex> guard(g_startLock);
    return g_worker;
}

void runCommand(VXIPSession& session, VXIPSessionCmd& command, SessionCallbackObject& out) {
    switch (command.cmd) {
        case SESSION_FUNC_REFRESH: {
            auto nodes = std::make_shared<VXIPNodeList>();
            nodes->reserve(100);
            out.nCallbackResult = session.refresh(*nodes);
            out.nodes = nodes;
            break;
        }
        case SESSION_FUNC_REFRESH_SPACE: {
            auto space = std::make_shared<VXIPCloudSpace>();
            out.nCallbackResult = session.refreshStorage(space);
            out.space = space;
            break;
        }
        // An absent payload is an empty list: nothing goes out and the command completes with 0.
        case SESSION_FUNC_REMOVE_NODES:
            out.nCallbackResult =
                session.removeNotes(command.responseData ? *command.responseData : VXIPNodeList{});
            out.nodes = command.responseData;
            break;
        case SESSION_FUNC_ADD_NODES:
            out.nCallbackResult =
                session.addNodes(command.responseData ? *command.responseData : VXIPNodeList{});
            out.nodes = command.responseData;
            break;
        case SESSION_FUNC_NO_USED:
            out.nCallbackResult = 0;
            break;
        default:  // 3, 6: nothing queues them
            out.nCallbackResult = -1;
            break;
    }
}

void routine(std::shared_ptr<Worker> w) {
    pthread_setname_np(pthread_self(), "cloud_storage");
    // A write to a cloud connection the server has closed must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    for (;;) {
        bool idle = false;
        {
            std::lock_guard<std::mutex> guard(w->mutex);
            if (w->stopping) return;
            idle = w->requests.empty();
        }
        if (idle) {
            // An empty queue is looked at again after 200 microseconds (a wait on no descriptors).
            timeval pause{0, 200};
            select(0, nullptr, nullptr, nullptr, &pause);
            continue;
        }
        if (!w->session->isValid()) w->session->login();

        CommandPtr command;
        {
            std::lock_guard<std::mutex> guard(w->mutex);
            if (w->requests.empty()) continue;
            command = w->requests.front();
            w->requests.pop_front();
        }
        // A session opened with other values (another member's, or values handed over while it was being
        // opened) is opened afresh, so that no command runs on the previous member's cloud.
        if (w->session->isOpenWithOtherValues()) w->session->resetSession();
        VXLOG(kLog, "currentProcessCmd:%@\n", command->description());
        SessionCallbackObject result;
        runCommand(*w->session, *command, result);
        const int code = result.nCallbackResult;
        if (code != 0 && code != 1) {
            w->session->logout();
            VXLOG(kLog, "really false! id:%d try:%d\n", command->cmd, static_cast<int>(command->tryCount));
        }
        bool abort = false;
        {
            std::lock_guard<std::mutex> guard(w->mutex);
            for (const void* target : w->abandoned) {
                for (auto& waiting : w->requests) {
                    if (waiting->pBaseThis.get() != target) continue;
                    waiting->cmd = SESSION_FUNC_NO_USED;
                    waiting->tryCount = 1;
                    VXLOG(kLog, "delegate:%p", target);
                }
                if (command->pBaseThis.get() == target) {
                    abort = true;
                    VXLOG(kLog, "nNeedAbort, delegate:%p", target);
                }
            }
            w->abandoned.clear();
        }
        if (abort) {
            VXLOG(kLog, "callback container ALREADY BEEN REMOVE!!\n");
        } else if (!command->finisheHandler || !command->pBaseThis) {
            VXLOG(kLog, "WHY cmd->pBaseCallback or cmd->pBaseThis is NULL???\n");
        } else {
            const int handled = command->finisheHandler(command->pBaseThis, command->cmd, result);
            VXLOG(kLog, "session thread end to pBaseCallback. %d\n", handled);
        }
    }
}

int enqueue(std::shared_ptr<void> target, VXIPFinishHandler handler, std::int32_t cmd,
            std::shared_ptr<VXIPNodeList> payload, bool atFront) {
    auto w = worker();
    if (!w) return -1;
    auto command = std::make_shared<VXIPSessionCmd>();
    command->pBaseThis = std::move(target);
    command->finisheHandler = handler;
    command->cmd = cmd;
    command->responseData = std::move(payload);
    {
        std::lock_guard<std::mutex> guard(w->mutex);
        if (atFront) {
            w->requests.push_front(std::move(command));
        } else {
            w->requests.push_back(std::move(command));
        }
    }
    return 0;
}

}  // namespace

const char* VXIPSessionCmd::commandName(std::int32_t cmd) {
    switch (cmd) {
        case SESSION_FUNC_REFRESH:
            return "SESSION_FUNC_REFRESH";
        case SESSION_FUNC_REFRESH_SPACE:
            return "SESSION_FUNC_REFRESH_SPACE";
        case SESSION_FUNC_MODIFY_DIR:
            return "SESSION_FUNC_MODIFY_DIR";
        case SESSION_FUNC_REMOVE_NODES:
            return "SESSION_FUNC_REMOVE_NODES";
        case SESSION_FUNC_ADD_NODES:
            return "SESSION_FUNC_ADD_NODES";
        case SESSION_FUNC_MODIFY_FILE:
            return "SESSION_FUNC_MODIFY_FILE";
        case SESSION_FUNC_NO_USED:
            return "SESSION_FUNC_NO_USED";
        default:
            return "";
    }
}

std::string VXIPSessionCmd::description() const {
    return platform::stringWithFormat("<VXIPSessionCmd: %p>, cmd:%s", static_cast<const void*>(this),
                                      commandName(cmd));
}

int cloud_storage_update(const std::string& session, std::int32_t key) {
    if (auto w = worker()) w->session->updateSession(session, key);
    return 0;
}

int cloud_storage_start(const std::string& session, std::int32_t key) {
    static std::once_flag hook;
    std::call_once(hook, [] { platform::Singletons::addResetHook(cloud_storage_stop); });
    cloud_storage_update(session, key);
    std::lock_guard<std::mutex> guard(g_startLock);
    if (g_worker) {
        VXLOG(kLog, "cloud storage thread already running.\n");
        return 0;
    }
    auto w = std::make_shared<Worker>();
    w->session = std::make_unique<VXIPSession>(session, key);
    try {
        w->thread = std::thread(routine, w);
    } catch (const std::system_error& error) {
        VXLOG(kLog, "WHY pthread_create FALSE?? %d \n", error.code().value());
        return 0;
    }
    g_worker = std::move(w);
    return 0;
}

void cloud_storage_stop() {
    std::shared_ptr<Worker> w;
    {
        std::lock_guard<std::mutex> guard(g_startLock);
        w = std::move(g_worker);
    }
    if (!w) return;
    {
        std::lock_guard<std::mutex> guard(w->mutex);
        w->stopping = true;
        w->requests.clear();
    }
    if (w->thread.joinable()) w->thread.join();
    w->session.reset();
}

bool cloud_storage_is_running() { return worker() != nullptr; }

int cloud_storage_cancel_target(const void* target) {
    if (!target) return -1;
    auto w = worker();
    if (!w) return 0;
    VXLOG(kLog, " prepare to cancel this request. \n");
    {
        std::lock_guard<std::mutex> guard(w->mutex);
        w->abandoned.push_back(target);
    }
    VXLOG(kLog, " end to cancel this request. \n");
    return 0;
}

int cloud_storage_request_refresh(std::shared_ptr<void> target, VXIPFinishHandler handler) {
    if (!target) return -1;
    return enqueue(std::move(target), handler, SESSION_FUNC_REFRESH, nullptr, true);
}

int cloud_storage_request_refresh_space(std::shared_ptr<void> target, VXIPFinishHandler handler) {
    if (!target) return -1;
    return enqueue(std::move(target), handler, SESSION_FUNC_REFRESH_SPACE, nullptr, true);
}

int cloud_storage_request_add_nodes(std::shared_ptr<void> target, VXIPFinishHandler handler,
                                    std::shared_ptr<VXIPNodeList> files) {
    if (target && handler)
        enqueue(std::move(target), handler, SESSION_FUNC_ADD_NODES, std::move(files), false);
    return -1;
}

int cloud_storage_request_remove_nodes(std::shared_ptr<void> target, VXIPFinishHandler handler,
                                       std::shared_ptr<VXIPNodeList> nodes) {
    if (!target || !handler || !nodes || nodes->empty()) return -1;
    return enqueue(std::move(target), handler, SESSION_FUNC_REMOVE_NODES, std::move(nodes), false);
}

int inner_calcel_add_new_file(const char* hash) {
    if (!hash || !*hash) return -1;
    auto w = worker();
    if (!w) return -1;
    const std::string wanted(hash);
    int result = -1;
    std::lock_guard<std::mutex> guard(w->mutex);
    for (auto& command : w->requests) {
        if (command->cmd != SESSION_FUNC_ADD_NODES || !command->responseData) continue;
        auto& list = *command->responseData;
        const auto before = list.size();
        std::erase_if(list, [&](const std::shared_ptr<VXIPRemoteNode>& node) {
            auto* file = dynamic_cast<VXIPRemoteFile*>(node.get());
            return file && !file->hash().empty() && file->hash() == wanted;
        });
        if (list.size() == before) continue;
        result = 0;
        VXLOG(kLog, "REMOVE ADD FILE request, hash:%@\n", wanted);
        if (list.empty()) command->cmd = SESSION_FUNC_NO_USED;
    }
    return result;
}

int inner_calcel_all_request() {
    auto w = worker();
    if (!w) return 0;
    std::lock_guard<std::mutex> guard(w->mutex);
    VXLOG(kLog, "inner_calcel_all_request \n");
    w->requests.clear();
    return 0;
}

}  // namespace vexo
