#pragma once

#include <memory>

#include "p2p/core/NetServices.h"

// The local media server and the HTTP agent as the engine core reaches them.
std::unique_ptr<IHttpServerMgr> MakeHttpServerService();
std::unique_ptr<IHttpAgent> MakeHttpAgentService();
