/*
 * Runs a screen that pages sideways through four media lists of one shared model, shown as a table
 * or a grid. The model keeps two list types: the last one is the list the screen has settled on,
 * the current one moves to a neighbour while a finger drags. The drag moves still pictures while
 * the live views are already loaded with the neighbour; its end makes the current type the last
 * one and brings the labels, sort flag and bar items into line. Sort directions live in the user
 * defaults under a key chosen by the current type, so the type must be set before a direction is
 * read. Refreshing is held off during a drag.
 */
#include "vexo/medialists/VXFilesManagerViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "vexo/analysis/VXAnalyticEvent.h"
#include "vexo/analysis/VXAnalyticManager.h"
#include "vexo/files/VXFilesManagerModel.h"
#include "vexo/files/VXGridViewCell.h"
#include "vexo/files/VXRecordText.h"
#include "vexo/files/VXTableViewCellFileManager.h"
#include "vexo/foundation/FileManagerCategory.h"
#include "vexo/foundation/StringFile.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXText.h"
#include "vexo/medialists/VXFileManagerToolbarItems.h"
#include "vexo/uikit/MBTabBarItem.h"
#include "vexo/uikit/UIViewAnimationAdditions.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXLayout.h"

namespace vexo {

using namespace platform;

namespace {

constexpr int kHistory = VXRecordManagerModel::kListHistory;

// The double remainder keeps the index in 0 to 3 for negative types too: -1 gives -1 + 4 = 3,
// "History", and 5 gives 1, "Seed".
std::string typeName(int type) {
    static const char* const keys[] = {"Video", "Seed", "Music", "History"};
    return VXText::localString(keys[((type % 4) + 4) % 4]);
}

std::shared_ptr<VXFilesManagerModel> filesModel() { return VXFilesManagerModel::sharedVXFilesManagerModel(); }

}  // namespace

// The model is set straight away, because the list type, and with it the sort key, is read from
// it.
std::shared_ptr<VXFilesManagerViewController> VXFilesManagerViewController::create() {
    auto screen = make<VXFilesManagerViewController>();
    screen->setRecordManagerModel(filesModel());
    screen->setTabBarItem(MBTabBarItem::create(VXText::localString("FilesManager"),
                                               VXImage::tabbarFileManager(false),
                                               VXImage::tabbarFileManager(true), 0));
    return screen;
}

// Handlers hold the screen weakly, so one already posted to the main loop finds nothing to run on.
VXFilesManagerViewController::~VXFilesManagerViewController() {
    for (auto token : _tokens) NotificationCenter::defaultCenter()->removeObserver(token);
}

// Without a model the type falls back to 0, the video list.
int VXFilesManagerViewController::currentListType() const {
    auto model = recordManagerModel();
    return model ? model->currentListType() : 0;
}

int VXFilesManagerViewController::lastListType() const {
    auto model = recordManagerModel();
    return model ? model->lastListType() : 0;
}

// ---- building ----

void VXFilesManagerViewController::loadView() {
    // The base call comes first: view() and _contentView are used below but not created here.
    VXRecordManagerViewController::loadView();
    view()->setAutoresizesSubviews(true);
    buildTypeStrip();
    std::weak_ptr<VXFilesManagerViewController> weak = self<VXFilesManagerViewController>();
    // The screen owns the recognizer, so a strong pointer in its handler would keep both alive for
    // good.
    _pan = PanGestureRecognizer::create([weak](GestureRecognizer& recognizer) {
        auto s = weak.lock();
        if (!s) return;
        auto& pan = static_cast<PanGestureRecognizer&>(recognizer);
        s->didPan(pan.state(), pan.translationInView(s->_contentView.get()).x);
    });
    // With minimum and maximum both 1, a drag with two fingers does not page.
    _pan->setMinimumNumberOfTouches(1);
    _pan->setMaximumNumberOfTouches(1);
    _contentView->addGestureRecognizer(_pan);
}

// Everything is derived from the strip height H and the view width. With H 40 and width 320 a
// label is 2 * 40 + 2 = 82 wide, the middle one starts at (320 - 82) / 2 = 119 and the right one
// at 320 - 82 - 20 = 218.
void VXFilesManagerViewController::buildTypeStrip() {
    const double H = viewOffsetY, width = view()->bounds().width();
    _typeView = ImageView::create(Rect(0, 0, width, H));
    _typeView->setImage(VXImage::showTypeCurrent());
    _typeView->setAutoresizingMask(FlexibleWidth);
    view()->addSubview(_typeView);
    auto arrow = [&](std::shared_ptr<Image> image, long tag, bool right) {
        auto v = ImageView::create();
        // A missing image still gets a frame, a square of half the strip height.
        const Size size = image ? image->size() : Size(H / 2, H / 2);
        v->setImage(image);
        v->setTag(tag);
        v->setFrame(Rect(right ? width - size.width : 0, (H - size.height) / 2, size.width, size.height));
        _typeView->addSubview(v);
        return v;
    };
    arrow(VXImage::showTypeLeft(), 1, false);
    _rightArrow = arrow(VXImage::showTypeRight(), 2, true);
    const double L = 2 * H + 2;
    auto label = [&](double x, double fontSize) {
        auto l = Label::create(Rect(x, 0, L, H));
        l->setTextColor(Color::whiteColor());
        l->setBackgroundColor(Color::clearColor());
        l->setTextAlignment(TextAlignment::Center);
        l->setFont(Font::systemFontOfSize(fontSize));
        _typeView->addSubview(l);
        return l;
    };
    const double side = VXIsPad() ? 20 : 15;
    _labelLeft = label(20, side);
    _labelMiddle = label((width - L) / 2, H - 3);
    _labelRigth = label(width - L - 20, side);
    // The starting texts fit type 0, whose neighbours in the ring are 3 and 1.
    _labelLeft->setText(typeName(3));
    _labelMiddle->setText(typeName(0));
    _labelRigth->setText(typeName(1));
}

// Only parts whose position depends on the width are placed again; the left label and arrow keep
// their fixed x. At width 480 and H 40 the middle label moves to 199. Returns early if the strip
// is not built yet.
void VXFilesManagerViewController::resetTypeLabel() {
    if (!_typeView) return;
    const double H = viewOffsetY, width = view()->bounds().width(), L = 2 * H + 2;
    _labelMiddle->setFrame(Rect((width - L) / 2, 0, L, H));
    _labelRigth->setFrame(Rect(width - L - 20, 0, L, H));
    const Rect arrow = _rightArrow->frame();
    _rightArrow->setFrame(Rect(width - 20, arrow.y(), arrow.width(), arrow.height()));
}

// The indicator is gone once refresh() has taken it down, hence the check.
void VXFilesManagerViewController::centreActivity() {
    if (_activityView) _activityView->setCenter(Point(view()->bounds().midX(), view()->bounds().midY()));
}

// Lays the strip out for the bounds of the moment; didRotateFromInterfaceOrientation repeats it
// once the new bounds hold.
bool VXFilesManagerViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    resetTypeLabel();
    centreActivity();
    return VXRecordManagerViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

void VXFilesManagerViewController::didRotateFromInterfaceOrientation(InterfaceOrientation from) {
    VXRecordManagerViewController::didRotateFromInterfaceOrientation(from);
    resetTypeLabel();
    centreActivity();
}

// Adding 3 steps back one list without going negative: type 0 has 3 on its left, and type 3 has (3
// + 1) % 4 = 0 on its right.
void VXFilesManagerViewController::updateTypeLabels() {
    const int c = currentListType();
    _labelMiddle->setText(typeName(c));
    _labelLeft->setText(typeName((c + 3) % 4));
    _labelRigth->setText(typeName((c + 1) % 4));
}

void VXFilesManagerViewController::viewDidLoad() {
    VXRecordManagerViewController::viewDidLoad();
    if (VXIsPad()) setTitle(VXText::localString("FilesManager"));
    // Loaded here because the history sort button draws its direction from this field, not from
    // the defaults.
    _timeAscending = UserDefaults::standardUserDefaults()->boolForKey("PlayHistorySort");
    view()->setAutoresizesSubviews(true);
    std::weak_ptr<VXFilesManagerViewController> weak = self<VXFilesManagerViewController>();
    // Handlers run on the main thread whatever thread posts.
    auto on = [&](const char* name, void (VXFilesManagerViewController::*method)()) {
        // The tokens are kept so that the destructor can take the observers off again.
        _tokens.push_back(NotificationCenter::defaultCenter()->addObserver(
            name, nullptr, [weak, method](const Notification&) {
                // The weak pointer is locked when the work runs, not when it is posted, so a
                // screen destroyed in between is skipped.
                auto run = [weak, method] {
                    if (auto s = weak.lock()) ((*s).*method)();
                };
                if (RunLoop::isMainThread())
                    run();
                else
                    RunLoop::main().post(run);
            }));
    };
    on("VXNoti_HideFileExtension", &VXFilesManagerViewController::fileShowStyleDidChange);
    on("FILE_CHANGED_THROUGH_WIFI", &VXFilesManagerViewController::refresh);
    on("VXNN_ClearLocalFile", &VXFilesManagerViewController::handleDiskNotEnoughAlert);
}

void VXFilesManagerViewController::viewWillAppear(bool animated) {
    VXRecordManagerViewController::viewWillAppear(animated);
    // A reload sorts the records anew, which would move rows under an edit in progress.
    if (!_tableView->isEditing() && !_gridView->isEditing()) reloadData();
    resetTypeLabel();
}

// ---- lists ----

void VXFilesManagerViewController::reloadData() {
    // Sorting precedes the base reload, so the views are redrawn from the new order.
    if (auto model = filesModel()) model->sortCurrentRecordsWithAscending(getAscending());
    VXRecordManagerViewController::reloadData();
}

// Both views get the same records, so either can be shown next; a model without records for the
// type gives them an empty list. The closing reload sorts by the stored direction.
void VXFilesManagerViewController::setModel() {
    auto model = filesModel();
    setRecordManagerModel(model);
    auto records = model->currentRecordsWithAscending(_ascending).value_or(VXRecordItems{});
    _gridView->setItems(records);
    _tableView->setItems(records);
    reloadData();
}

void VXFilesManagerViewController::resetListView() {
    _gridView->removeFromSuperview();
    reloadData();
}

void VXFilesManagerViewController::resetSnapshotView() {
    _tableView->removeFromSuperview();
    reloadData();
}

// Redraws the cells without sorting or fetching, which is enough because a grid cell's display
// name is worked out each time the cell is filled.
void VXFilesManagerViewController::fileShowStyleDidChange() {
    _tableView->reloadData();
    _gridView->reloadData();
}

std::shared_ptr<TableViewCell> VXFilesManagerViewController::tableViewCellForRowAtIndexPath(
    VXTableView& tableView, const IndexPath& ip) {
    const auto& items = tableView.items();
    // A row beyond the items gets a plain cell instead of null. It carries the same reuse
    // identifier, so a dequeued cell may be of the wrong class; the cast below then yields null
    // and a new one is made.
    if (ip.row < 0 || ip.row >= static_cast<long>(items.size()))
        return TableViewCell::create(TableViewCellStyle::Default, "CellFile");
    auto record = items[static_cast<std::size_t>(ip.row)];
    auto cell = std::dynamic_pointer_cast<VXTableViewCellFileManager>(
        tableView.dequeueReusableCellWithIdentifier("CellFile"));
    if (!cell) cell = VXTableViewCellFileManager::tableViewCellWithReuseIdentifier("CellFile", record);
    // Reused cells pass here too, so the record they showed before is replaced.
    if (currentListType() == kHistory)
        cell->setHistoryRecord(record);
    else
        cell->setVideoRecord(record);
    return cell;
}

std::shared_ptr<kit::GridViewCell> VXFilesManagerViewController::gridViewCellForItemAtIndex(
    VXGridView& gridView, long index) {
    const auto& items = gridView.items();
    // Unlike the table, the grid gets null for an index out of range.
    if (index < 0 || index >= static_cast<long>(items.size())) return nullptr;
    auto record = items[static_cast<std::size_t>(index)];
    auto cell = std::dynamic_pointer_cast<VXVideoGridViewCell>(
        gridView.dequeueReusableCellWithIdentifier("CellIdentifier"));
    if (!cell) {
        cell = VXVideoGridViewCell::create(
            Rect(0, 0, VXLayout::fileGridViewImageWidth(), VXLayout::fileGridViewImageHeight()),
            "CellIdentifier");
        cell->setSelectionGlowColor(Color::whiteColor());
    }
    // Set on new and reused cells alike, since a reused one still holds its former record and
    // name.
    cell->setRecord(record);
    cell->setName(VXRecordText::displayName(record->name()));
    return cell;
}

// ---- sorting ----

const char* VXFilesManagerViewController::sortKeyForType(int type) {
    // Type 3 shares its key with the time sort accessors, so both pairs read and write one setting
    // there. Types not listed fall to the key of list 0.
    switch (type) {
        case 1:
            return "OthersSort";
        case 2:
            return "MusicSort";
        case 3:
            return "PlayHistorySort";
        default:
            return "FilesSort";
    }
}

// Read afresh on each call, so the answer changes as soon as a drag moves the current type, and
// the neighbour is sorted by its own direction.
bool VXFilesManagerViewController::getAscending() {
    return UserDefaults::standardUserDefaults()->boolForKey(sortKeyForType(currentListType()));
}

// Stored for the list that is current at the time of the call, so switch lists before or after,
// not in between.
void VXFilesManagerViewController::setAscending(bool ascending) {
    VXRecordManagerViewController::setAscending(ascending);
    UserDefaults::standardUserDefaults()->setBool(ascending, sortKeyForType(currentListType()));
}

bool VXFilesManagerViewController::getTimeAscending() {
    return UserDefaults::standardUserDefaults()->boolForKey("PlayHistorySort");
}

// Field and stored value change together, as the button image follows the field and sorting
// follows the stored value.
void VXFilesManagerViewController::setTimeAscending(bool ascending) {
    _timeAscending = ascending;
    UserDefaults::standardUserDefaults()->setBool(ascending, "PlayHistorySort");
}

// Has to run again whenever list type, direction or display mode changes, because the buttons are
// built with fixed images and callbacks. The callbacks hold the screen weakly, as it owns the bar
// that holds them.
void VXFilesManagerViewController::rebuildLeftItems() {
    std::weak_ptr<VXFilesManagerViewController> weak = self<VXFilesManagerViewController>();
    auto call = [weak](void (VXFilesManagerViewController::*method)()) {
        return [weak, method] {
            if (auto s = weak.lock()) ((*s).*method)();
        };
    };
    const bool history = currentListType() == kHistory;
    navigationItem()->setLeftBarButtonItem(VXFileManagerToolbarItems::itemsWithTarget(
        history ? call(&VXFilesManagerViewController::sortWithTimeAction)
                : call(&VXFilesManagerViewController::sortAction),
        call(&VXFilesManagerViewController::showListAction),
        call(&VXFilesManagerViewController::snapshotAction), _displayMode,
        history ? _timeAscending : getAscending(), history));
}

// The flipped flag is stored before the reload, because reloadData() takes the direction from the
// defaults through getAscending(). In the opposite order the list would keep its old order while
// the button showed the new one.
void VXFilesManagerViewController::sortWithTimeAction() {
    _timeAscending = !_timeAscending;
    rebuildLeftItems();
    setAscending(_timeAscending);
    reloadData();
}

void VXFilesManagerViewController::setupNavigationBarItems(bool editing) {
    VXRecordManagerViewController::setupNavigationBarItems(editing);
    // Replaces the left set from the base call with the one that sorts by time; while editing, the
    // base's items stay.
    if (!editing && currentListType() == kHistory) rebuildLeftItems();
}

void VXFilesManagerViewController::setEditButtonStatus(bool enabled) {
    auto item = navigationItem()->rightBarButtonItem();
    if (!item) return;
    // Button and bar item are switched together. An item whose custom view is not a control is
    // left as it is.
    if (auto button = std::dynamic_pointer_cast<Control>(item->customView())) {
        button->setEnabled(enabled);
        item->setEnabled(enabled);
    }
}

// ---- playing and refreshing ----

void VXFilesManagerViewController::playMovieWithRecord(std::shared_ptr<VXMediaRecord> record) {
    if (!record) return;
    // A seed file needs its address before the base class plays it. It is read from the file only
    // if the record has none yet.
    if (StringMovie::isSeedFile(record->fullPath().value_or("")) && !record->url())
        record->setUrl(FileManagerCategory::getURLFromSeed(record->fullPath()));
    VXRecordManagerViewController::playMovieWithRecord(record);
    VXAnalyticManager::addEvent({{VXAnalyticEvent::localPlay(), Value(1)}});
}

void VXFilesManagerViewController::refresh() {
    // Does nothing during a drag, which would otherwise have its lists changed underneath, or
    // until the model reports that it is ready.
    if (!_bShouldRefresh || !VXFilesManagerModel::filemanagerModelInit()) return;
    // The first call that gets through fills the views. If the activity indicator is up, that call
    // also removes it and stops; later calls reload only when synLocalFiles() returns true.
    if (!_listsFilled) {
        _listsFilled = true;
        setModel();
    }
    if (_activityView) {
        _activityView->stopAnimating();
        _activityView->removeFromSuperview();
        _activityView.reset();
        return;
    }
    if (filesModel()->synLocalFiles()) reloadData();
}

void VXFilesManagerViewController::handleDiskNotEnoughAlert() {
    // Both types go back to 0 together, since scrollDidEnd() takes a difference between them as a
    // switch to complete.
    if (auto model = recordManagerModel()) {
        model->setCurrentListType(0);
        model->setLastListType(0);
    }
    _labelLeft->setText(typeName(3));
    _labelMiddle->setText(typeName(0));
    _labelRigth->setText(typeName(1));
    // Read after the types are reset, so it is the direction of list 0.
    _ascending = getAscending();
    setupNavigationBarItems(isEditingList());
    reloadData();
}

// ---- the swipe ----

void VXFilesManagerViewController::didPan(GestureRecognizerState state, double translationX) {
    _bShouldRefresh = false;
    if (_tableView->isEditing() || _gridView->isEditing()) return;
    if (state == GestureRecognizerState::Began) {
        // Distances count from the translation at the start: a start of 4 and a later 54 make 50.
        // The picture taken here covers the live view, which can then load another list unseen.
        scrollOffset = translationX;
        if (_currentView) _currentView->removeFromSuperview();
        _currentView = snapshotOf(_contentView);
        _contentView->addSubview(_currentView);
        return;
    }
    scrollDistance = translationX - scrollOffset;
    // A cancelled drag is settled like a finished one.
    if (state == GestureRecognizerState::Ended || state == GestureRecognizerState::Cancelled)
        scrollDidEnd();
    else
        didScroll();
}

void VXFilesManagerViewController::didScroll() {
    auto model = recordManagerModel();
    if (!model || !_currentView) return;
    const double W = _contentView->bounds().width(), d = scrollDistance;
    // The neighbour is counted from the settled type, not the current one. From list 0, dragging
    // right loads 3; crossing back to the left then loads 1, not the list after 3.
    const int last = model->lastListType();
    if (d > 0) {
        // The flags let the neighbour load once per direction instead of on every move, as loading
        // reloads and photographs the whole view.
        if (!isFirstBackward) {
            model->setCurrentListType((last + 3) % 4);
            resetView();
            isFirstBackward = true;
            isFirstForward = false;
        }
        // The neighbour sits edge to edge with the current picture: with W 320 and d 50 it is at
        // -270, with d -50 at 270.
        if (_nextView) _nextView->setFrame(Rect(d - W, 0, W, _contentView->bounds().height()));
    } else if (d < 0) {
        if (!isFirstForward) {
            model->setCurrentListType((last + 1) % 4);
            resetView();
            isFirstForward = true;
            isFirstBackward = false;
        }
        if (_nextView) _nextView->setFrame(Rect(W + d, 0, W, _contentView->bounds().height()));
    }
    _currentView->setFrame(Rect(d, 0, W, _contentView->bounds().height()));
}

void VXFilesManagerViewController::resetView() {
    if (_nextView) _nextView->removeFromSuperview();
    // The items must be loaded before the picture is taken, or it would show the previous list.
    resetItems();
    _nextView = snapshotOf(_displayMode == 1 ? std::static_pointer_cast<View>(_tableView)
                                             : std::static_pointer_cast<View>(_gridView));
    _contentView->addSubview(_nextView);
}

void VXFilesManagerViewController::resetItems() {
    auto records = currentRecords();
    _tableView->setItems(records);
    _gridView->setItems(records);
    reloadData();
    // The top is the view's minimum offset, which need not be 0; without this the new list would
    // open at the old one's scroll position.
    _tableView->setContentOffset(Point(0, _tableView->minimumContentOffset().y));
    _gridView->setContentOffset(Point(0, _gridView->minimumContentOffset().y));
    _tableView->reloadData();
    _gridView->reloadData();
}

// Drops both pictures without animation and clears the flags, so the next drag loads its neighbour
// anew.
void VXFilesManagerViewController::removeSnapshots() {
    if (_currentView) _currentView->removeFromSuperview();
    if (_nextView) _nextView->removeFromSuperview();
    _currentView.reset();
    _nextView.reset();
    isFirstForward = isFirstBackward = false;
}

void VXFilesManagerViewController::scrollDidEnd() {
    auto model = recordManagerModel();
    if (!model) return;
    // Equal types mean that no neighbour was loaded, so there is nothing to switch. Otherwise the
    // switch completes however short the drag was.
    if (model->currentListType() == model->lastListType()) {
        removeSnapshots();
        _bShouldRefresh = true;
        return;
    }
    const double W = _contentView->bounds().width(), H = _contentView->bounds().height();
    std::weak_ptr<VXFilesManagerViewController> weak = self<VXFilesManagerViewController>();
    auto current = _currentView, next = _nextView;
    // Works on its own copies of the pictures and clears a member only if it still holds the same
    // one, so a picture taken by a new drag during the animation is kept.
    auto done = [weak, current, next] {
        if (current) current->removeFromSuperview();
        if (next) next->removeFromSuperview();
        auto s = weak.lock();
        if (!s) return;
        if (s->_currentView == current) s->_currentView.reset();
        if (s->_nextView == next) s->_nextView.reset();
        s->isFirstForward = s->isFirstBackward = false;
    };
    // The old picture leaves the way it was dragged. Clean-up hangs on the incoming picture's
    // animation, or runs at once if there is none.
    if (current)
        UIViewAnimationAdditions::animationToFrame(current, Rect(scrollDistance < 0 ? -W : W, 0, W, H), 0.3,
                                                   {});
    if (next)
        UIViewAnimationAdditions::animationToFrame(next, Rect(0, 0, W, H), 0.3, done);
    else
        done();
    auto shown = _displayMode == 1 ? std::static_pointer_cast<View>(_tableView)
                                   : std::static_pointer_cast<View>(_gridView);
    // The live view already holds the new list; at index 0 it lies beneath the pictures and
    // appears when they are removed.
    if (!shown->superview()) _contentView->insertSubview(shown, 0);
    // This settles the switch: from here the next drag counts its neighbours from the new list.
    model->setLastListType(model->currentListType());
    updateTypeLabels();
    // The new list's stored direction becomes the sort flag, so the sort button flips what the bar shows.
    _ascending = getAscending();
    rebuildLeftItems();
    _bShouldRefresh = true;
}

// The picture takes the size of the content view, whatever the source's size, so that it lines up
// with the frames set during a drag.
std::shared_ptr<ImageView> VXFilesManagerViewController::snapshotOf(const std::shared_ptr<View>& source) {
    auto image =
        ImageView::create(Rect(0, 0, _contentView->bounds().width(), _contentView->bounds().height()));
    image->setImage(source->snapshotImage());
    image->layer().setBorderWidth(1);
    image->layer().setBorderColor(Color::grayColor());
    return image;
}

}  // namespace vexo
