#pragma once

// The engine's clients of the maker's servers that start and stop with the engine and that no engine
// core code calls otherwise: the cache-server client, the start report and the local-network search.
// Their implementations install factories at engine start; without one the step is skipped.

#include <cstdint>

#include "p2p/core/EngineService.h"

class ICacheClient {
public:
    virtual ~ICacheClient() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};
using CCacheClientInterface = EngineService<ICacheClient>;

// The start report, called at every start with the device id text, the version text and the start time;
// the implementation sends it from one start in a hundred.
class IStartReport {
public:
    virtual ~IStartReport() = default;
    virtual void Report(const char* deviceId, const char* version, uint32_t startTime) = 0;
};
using CUlogInterface = EngineService<IStartReport>;

class ILanSearch {
public:
    virtual ~ILanSearch() = default;
};
using CLanSearchInterface = EngineService<ILanSearch>;
