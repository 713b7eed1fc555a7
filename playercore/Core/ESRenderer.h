#pragma once
// The drawing side of the video view: one process-wide renderer, made by VexoPlayerGetRenderer from the
// makers that the OpenGL ES renderers register.
#include <functional>

namespace ios_vexo_player {

class ESRenderer {
public:
    virtual ~ESRenderer() = default;
    // 1 or 2: the OpenGL ES version it draws with.
    virtual int OpenglVersion() = 0;
};

// An ES2 maker answers null when its set-up fails; an ES1 maker may too.
using ESRendererMaker = std::function<ESRenderer*()>;
void SetRendererMakers(ESRendererMaker es2, ESRendererMaker es1);

}  // namespace ios_vexo_player
