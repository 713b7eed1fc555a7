#pragma once
// A text field whose shown and typed text both sit inside settable edge insets.
#include <memory>

#include "platform/ui/TextField.h"

namespace vexo {

class SSTextField : public platform::TextField {
public:
    static std::shared_ptr<SSTextField> create(const platform::Rect& frame = {}) {
        return make<SSTextField>(frame);
    }

    const platform::EdgeInsets& textEdgeInsets() const { return _textEdgeInsets; }
    void setTextEdgeInsets(const platform::EdgeInsets& insets);

    // The bounds inset by textEdgeInsets; the editing rectangle is the same, so text does not jump.
    platform::Rect textRectForBounds(const platform::Rect& bounds) const override;
    platform::Rect editingRectForBounds(const platform::Rect& bounds) const override;

private:
    platform::EdgeInsets _textEdgeInsets;
};

}  // namespace vexo
