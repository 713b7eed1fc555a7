#pragma once
// The host's entry for a player screen: forwards to the component's player factory with each value in
// the parameter of the same name, and hands back the factory's screen (or nothing, with the error set)
// unchanged. The host presents the returned screen modally.
#include <memory>
#include <vector>

#include "vexo/player/VXPlayerViewController.h"

namespace vexo {

class VexoPlayerDelegate {
public:
    static std::shared_ptr<VXPlayerMediaRecordsViewController> playViewControllerWithArray(
        const std::vector<VXPlayEntry>& array, int32_t playIndex, int32_t interfaceOrientation,
        platform::Error* error, VXPlayerMediaRecordsViewController::DismissBlock didDismissBlock) {
        return VXPlayerViewController::createPlayerViewControllerWithRecords(
            array, playIndex, interfaceOrientation, std::move(didDismissBlock), error);
    }
};

}  // namespace vexo
