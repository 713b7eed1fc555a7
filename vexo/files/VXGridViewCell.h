#pragma once
// The media grid cells. VXGridViewCell shows a 4:3 picture with a grey border, a name and a duration, and
// a delete mark while it is selected in edit mode; the grid's selection glow is drawn on the picture.
// VXVideoGridViewCell fills itself from a local record and flips in the thumbnail when the record's parse
// ends.
#include <memory>
#include <string>

#include "kit/GridViewCell.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {
class Image;
class ImageView;
class Label;
}  // namespace platform

namespace vexo {

class VXMediaRecord;

class VXGridViewCell : public kit::GridViewCell {
public:
    static std::shared_ptr<VXGridViewCell> create(const platform::Rect& frame,
                                                  const std::string& identifier) {
        return make<VXGridViewCell>(frame, identifier);
    }
    void initWithFrame(const platform::Rect& frame, const std::string& reuseIdentifier) override;
    using kit::GridViewCell::initWithFrame;

    std::shared_ptr<platform::Image> image() const;
    void setImage(std::shared_ptr<platform::Image> image);
    std::string name() const;
    void setName(const std::string& name);
    std::string duration() const;
    void setDuration(const std::string& duration);

    void layoutSubviews() override;
    platform::Layer& glowSelectionLayer() override;
    void setSelected(bool selected, bool animated) override;
    void setEditing(bool editing, bool animated) override;

    const std::shared_ptr<platform::ImageView>& imageView() const { return _imageView; }
    const std::shared_ptr<platform::Label>& nameLabel() const { return _nameLabel; }
    const std::shared_ptr<platform::Label>& durationLabel() const { return _durationLabel; }
    const std::shared_ptr<platform::ImageView>& deleteMark() const { return prepareForDeleteView; }

protected:
    std::shared_ptr<platform::ImageView> _imageView;
    std::shared_ptr<platform::Label> _nameLabel, _durationLabel;
    std::shared_ptr<platform::ImageView> prepareForDeleteView;
};

class VXVideoGridViewCell : public VXGridViewCell {
public:
    static std::shared_ptr<VXVideoGridViewCell> create(const platform::Rect& frame,
                                                       const std::string& identifier) {
        return make<VXVideoGridViewCell>(frame, identifier);
    }
    ~VXVideoGridViewCell() override;
    std::shared_ptr<VXMediaRecord> record() const { return _record; }
    std::shared_ptr<VXMediaRecord> getRecord() const { return _record; }
    void setRecord(std::shared_ptr<VXMediaRecord> record);
    void initFileManagerTypeView();
    // The parse of the record ended (on any thread): the view work runs on the main thread.
    void didParseVideoInfo(const platform::Notification& notification);
    bool isWatchingParse() const { return _parseToken != 0; }

private:
    void stopWatching();
    void finishParse();
    std::shared_ptr<VXMediaRecord> _record;
    platform::NotificationCenter::Token _parseToken = 0;
};

}  // namespace vexo
