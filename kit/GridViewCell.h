#pragma once
// A cell of the grid view: a content view, a reuse identifier, selected and editing states, and the layer
// the grid draws its selection glow on.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace kit {

class GridViewCell : public platform::View {
public:
    template <class T = GridViewCell>
    static std::shared_ptr<T> make(const platform::Rect& frame, const std::string& reuseIdentifier) {
        auto cell = std::make_shared<T>();
        cell->initWithFrame(frame, reuseIdentifier);
        return cell;
    }
    static std::shared_ptr<GridViewCell> create(const platform::Rect& frame,
                                                const std::string& reuseIdentifier) {
        return make<GridViewCell>(frame, reuseIdentifier);
    }
    // Builds the content view; subclasses add their views to it (calling the base first).
    virtual void initWithFrame(const platform::Rect& frame, const std::string& reuseIdentifier);
    using View::initWithFrame;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<platform::View>& contentView() const { return contentView_; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    // Called when the grid takes the cell from its reuse queue.
    virtual void prepareForReuse();

    // The layer that shows the selection glow (the content view's by default).
    virtual platform::Layer& glowSelectionLayer();
    const platform::Color& selectionGlowColor() const { return glowColor_; }
    void setSelectionGlowColor(const platform::Color& c) { glowColor_ = c; }
    // Applies or removes the glow on glowSelectionLayer().
    void showGlow(bool on);
    bool isGlowing() const { return glowing_; }

private:
    std::string reuseIdentifier_;
    std::shared_ptr<platform::View> contentView_;
    platform::Color glowColor_ = platform::Color(0.2, 0.5, 1, 1);
    bool selected_ = false;
    bool editing_ = false;
    bool glowing_ = false;
};

}  // namespace kit
