#pragma once
// The cloud worker: one thread "cloud_storage" that takes queued commands one at a time and runs them
// through the one VXIPSession, calling each command's finish handler on the thread, outside the queue's
// lock. Refreshes enter at the front of the queue (the latest first), adds and removes at the back. The
// idle thread looks at the queue every 200 microseconds.
#include <cstdint>
#include <memory>
#include <string>

#include "vexo/member/VXIPSessionCmd.h"

namespace vexo {

int cloud_storage_start(const std::string& session, std::int32_t key);
int cloud_storage_update(const std::string& session, std::int32_t key);
// Withdraws the target's waiting commands (they complete as 7) and its running command's handler call.
int cloud_storage_cancel_target(const void* target);
int cloud_storage_request_refresh(std::shared_ptr<void> target, VXIPFinishHandler handler);
int cloud_storage_request_refresh_space(std::shared_ptr<void> target, VXIPFinishHandler handler);
// Queues the add at the back; the result says nothing about that (-1 either way).
int cloud_storage_request_add_nodes(std::shared_ptr<void> target, VXIPFinishHandler handler,
                                    std::shared_ptr<VXIPNodeList> files);
int cloud_storage_request_remove_nodes(std::shared_ptr<void> target, VXIPFinishHandler handler,
                                       std::shared_ptr<VXIPNodeList> nodes);
// Takes the file of that hash out of the queued add lists; an emptied list becomes command 7.
// 0 when something was withdrawn.
int inner_calcel_add_new_file(const char* hash);
int inner_calcel_all_request();

// Stops and joins the thread and forgets the queue and the session (the process-wide reset).
void cloud_storage_stop();
// Whether the worker thread runs.
bool cloud_storage_is_running();

}  // namespace vexo
