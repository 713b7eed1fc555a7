#pragma once
// The older combined download record; its rows are read once and converted into the two task kinds.
#include "vexo/netmodule/VXNetDownloadRecord.h"

namespace vexo {

class VXDownloadRecord : public VXNetDownloadRecord {
public:
    std::string className() const override { return "VXDownloadRecord"; }
    std::vector<Property> storedProperties() const override;

    Text vexoURL() const;
    void setVexoURL(Text v);
    Text hash() const;
    void setHash(Text v);
    std::uint32_t acceleratedSpeed() const { return _acceleratedSpeed.load(); }
    void setAcceleratedSpeed(std::uint32_t v) { _acceleratedSpeed.store(v); }

private:
    Text _vexoURL, _hash;
    std::atomic<std::uint32_t> _acceleratedSpeed{0};
};

}  // namespace vexo
