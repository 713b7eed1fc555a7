#pragma once
// A decoded picture kept for the life of the frame pool; planes are reallocated only on a size change.
#include <cstdint>

#include "playercore/Core/DependencyObject.h"

struct AVFrame;

namespace ios_vexo_player {

class CFrame : public CDependencyObject {
public:
    explicit CFrame(IDependency* owner = nullptr);
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;
    ~CFrame() override;

    // Releases the planes, if any, and resets the picture to defaults.
    void Free();
    // Stores the format, then frees and allocates planes; -1 when the allocation fails.
    int Realloc(int32_t width, int32_t height, int32_t pixelFormat);
    // Allocates planes of the stored format; -1 when the allocation fails.
    int Alloc(int32_t width, int32_t height);

    AVFrame* Picture() const { return m_picture; }

    int32_t decodeMode = 0;
    int32_t presentable = 0;
    int32_t duration = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelFormat;

private:
    AVFrame* m_picture;
    bool m_ownsPlanes = false;
};

}  // namespace ios_vexo_player
