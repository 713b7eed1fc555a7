#pragma once

#include "p2p/core/VexoNet.h"
#include "tests/p2p/engine/EngineFixture.h"

// An engine started through the facade over the recording services; released after the case.
class FacadeFixture : public EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates a task of an own link for content whose seed is installed first; its hash text.
    std::string CreateLinkTask(const std::vector<uint8_t>& content, const std::string& name, uint32_t pieceLength,
                               int mode = 2);
    // Creates such a task from a task row that holds a refer URL, as a stored row brings one back; its hash
    // text.
    std::string CreateReferredTask(const std::vector<uint8_t>& content, const std::string& name,
                                   uint32_t pieceLength, const std::string& referUrl);

    IVexoNet* net = nullptr;
};
