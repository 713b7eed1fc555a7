#pragma once

// The link-hash scramble lives in the engine core, where the task records use it too.
#include "p2p/core/LinkHash.h"
