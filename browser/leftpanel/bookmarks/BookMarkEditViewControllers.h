#pragma once
// The panel's edit screens: one bookmark (title, address, folder) and one folder (title, parent folder,
// or a new folder). Done stores the change through the bookmark manager; a title the target folder already
// holds shows the same-name alert and keeps the screen, so no edit is lost silently.
#include <memory>
#include <string>
#include <vector>

#include "browser/leftpanel/ShownTitleScreen.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
}  // namespace platform

namespace browser {

class AbstractBookmark;
class BookmarkComposite;
class LMButton;

class BookMarkEditScreen : public platform::ViewController,
                           public platform::AlertViewDelegate,
                           public platform::TextFieldDelegate,
                           public ShownTitleScreen {
public:
    ~BookMarkEditScreen() override;
    const std::shared_ptr<BookmarkComposite>& parentBookMark() const { return _parentBookMark; }
    void setParentBookMark(std::shared_ptr<BookmarkComposite> f) { _parentBookMark = std::move(f); }
    void setBookMarkType(int type) { _bookMarkType = type; }
    void setIsEditState(bool edit) { _isEditState = edit; }
    const std::shared_ptr<platform::TextField>& titleField() const { return _titleField; }
    const std::shared_ptr<platform::Button>& favSelectionButton() const { return _favSelectionButton; }
    const std::shared_ptr<platform::Button>& clearTitle() const { return _clearTitle; }
    const std::shared_ptr<LMButton>& doneButton() const { return _doneButton; }
    // The same-name alert while shown.
    const std::shared_ptr<platform::AlertView>& alert() const { return _alert; }

    virtual void saveButtonPressed() = 0;
    virtual void textFieldDidValueChanged() = 0;
    // The folder picker's choice.
    virtual void didSelectParentGroup(const std::shared_ptr<BookmarkComposite>& folder) = 0;
    void favSelectionButttonPressed();
    void backAction();
    // Ends editing in every field of the screen.
    void willCloseLeftPanel();
    // A clear button's action: empties its field.
    virtual void clearText(platform::Button& sender) = 0;
    void alertViewClickedButtonAtIndex(platform::AlertView&, long) override { _alert.reset(); }

    // A field's clear button shows while the field is being edited.
    void textFieldDidBeginEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;

protected:
    // The common look: bar buttons, the title field, the folder button and the background.
    void buildScreen(const std::string& titleKey, double folderButtonY);
    // A field at y with its clear button, both added to the view.
    std::shared_ptr<platform::TextField> makeField(double y, std::shared_ptr<platform::Button>& clear);
    std::shared_ptr<platform::Button> clearButtonOf(const platform::TextField& field) const;
    void showFolderTitle();
    void showAlert(const std::string& titleKey, const std::string& messageKey);
    void setDoneEnabled(bool enabled);
    virtual std::shared_ptr<BookmarkComposite> ignoredFolder() const { return nullptr; }

    std::shared_ptr<platform::TextField> _titleField;
    std::shared_ptr<platform::Button> _favSelectionButton;
    std::shared_ptr<platform::Button> _clearTitle;
    std::shared_ptr<LMButton> _doneButton;
    std::shared_ptr<BookmarkComposite> _parentBookMark;
    std::shared_ptr<platform::AlertView> _alert;
    bool _isEditState = false;
    int _bookMarkType = 0;

private:
    // Every field with its clear button, in the order made.
    std::vector<std::pair<std::shared_ptr<platform::TextField>, std::shared_ptr<platform::Button>>> _inputs;
};

class BookMarkAddItemViewController : public BookMarkEditScreen {
public:
    static std::shared_ptr<BookMarkAddItemViewController> create() {
        return make<BookMarkAddItemViewController>();
    }
    void setCurrentBookMark(std::shared_ptr<AbstractBookmark> b) { _currentBookMark = std::move(b); }
    const std::shared_ptr<platform::TextField>& urlField() const { return _urlField; }
    const std::shared_ptr<platform::Button>& clearUrl() const { return _clearUrl; }

    void viewDidLoad() override;
    void saveButtonPressed() override;
    void textFieldDidValueChanged() override;
    void didSelectParentGroup(const std::shared_ptr<BookmarkComposite>& folder) override;
    // Empties the field and tells it as a text change: Done ends disabled.
    void clearText(platform::Button& sender) override;
    // Return in the title moves to the address; in the address it ends editing.
    bool textFieldShouldReturn(platform::TextField& field) override;

private:
    std::shared_ptr<platform::TextField> _urlField;
    std::shared_ptr<platform::Button> _clearUrl;
    std::shared_ptr<AbstractBookmark> _currentBookMark;
};

class BookMarkEditDicViewController : public BookMarkEditScreen {
public:
    static std::shared_ptr<BookMarkEditDicViewController> create() {
        return make<BookMarkEditDicViewController>();
    }
    void setCurrentBookMark(std::shared_ptr<BookmarkComposite> f) { _currentBookMark = std::move(f); }

    void viewDidLoad() override;
    void saveButtonPressed() override;
    void textFieldDidValueChanged() override;
    void didSelectParentGroup(const std::shared_ptr<BookmarkComposite>& folder) override;
    // Empties the title only: Done keeps its state.
    void clearText(platform::Button& sender) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

protected:
    std::shared_ptr<BookmarkComposite> ignoredFolder() const override { return _currentBookMark; }

private:
    std::shared_ptr<BookmarkComposite> _currentBookMark;
};

}  // namespace browser
