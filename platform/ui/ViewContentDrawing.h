#pragma once
// Marks the stretch in which a view draws its own content (drawRect) into a context that already holds the
// views beneath it. The view layer brackets each drawRect so; the context's clearing reads the mark.

namespace platform {

class GraphicsContext;

void beginViewContent(const GraphicsContext& context);
void endViewContent(const GraphicsContext& context);
bool isDrawingViewContent(const GraphicsContext& context);

}  // namespace platform
