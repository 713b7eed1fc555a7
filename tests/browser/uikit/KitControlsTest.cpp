// The kit's controls: resource paths, text box frames and editing questions, button schemas and sizes,
// the segmented control's layout and selection, and the navigation bar's buttons.
#include <gtest/gtest.h>

#include <cmath>

#include "browser/shell/categories/ColorHex.h"
#include "browser/uikit/LMButton.h"
#include "browser/uikit/LMNavigationBar.h"
#include "browser/uikit/LMSegmentedControl.h"
#include "browser/uikit/LMTextBox.h"
#include "browser/uikit/LMUIKIT.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/platform/ui/controllers/UiFixture.h"

using namespace browser;
using namespace platform;

namespace {

// The fixture adds nothing to UiTest; the tests take the window and the string log they use
// without declaring from it. A control that needs the keys or a tap goes into that window first.
// Box delegates write to the log through a pointer, so one comparison of vectors checks both which
// questions were asked and their order.
class KitControlsTest : public UiTest {};

TEST_F(KitControlsTest, ResourcePathsByType) {
    // No path is an empty optional, not an empty string. It is expected for a type on either side
    // of 0 to 3, and for an empty name even when the type is valid. Type 0 is the bundle's root,
    // with no folder between.
    struct Case {
        std::string name;
        int type;
        std::optional<std::string> path;
    } cases[] = {
        {"inputbox_normal.png", 1, "resLMUIKIT.bundle/Images/inputbox_normal.png"},
        {"a.plist", 0, "resLMUIKIT.bundle/a.plist"},
        {"click.wav", 2, "resLMUIKIT.bundle/Audios/click.wav"},
        {"list.plist", 3, "resLMUIKIT.bundle/Plists/list.plist"},
        {"x.png", 4, std::nullopt},
        {"x.png", -1, std::nullopt},
        {"", 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LMUIKIT::resourcePathOf(c.name, c.type), c.path) << c.name << c.type;
    // The kit's pictures are in the package.
    EXPECT_NE(Image::imageNamed(*LMUIKIT::resourcePathOf("inputbox_normal.png", 1)), nullptr);
}

// Says yes to each question it overrides and records it. The log pointer has no initial value, so
// a test must set it before the box can ask anything, and the vector must outlive the delegate's
// use.
struct BoxDelegate : LMTextBoxDelegate {
    std::vector<std::string>* log;
    bool lmTextBoxShouldClear(LMTextBox&) override {
        log->push_back("clear");
        return true;
    }
    // Writes the range as location+length and puts the text in quotes, so a deletion stays
    // readable: removing the first character gives "change 0+1 ''".
    bool lmTextBoxShouldChangeCharactersInRange(LMTextBox&, Utf16Range r, const std::string& s) override {
        log->push_back("change " + std::to_string(r.location) + "+" + std::to_string(r.length) + " '" + s +
                       "'");
        return true;
    }
    bool lmTextBoxShouldBeginEditing(LMTextBox&) override {
        log->push_back("begin");
        return true;
    }
    void lmTextBoxDidEndEditing(LMTextBox&) override { log->push_back("end"); }
};

// Both boxes get the same rectangle, so the differences below come from the multi-line flag alone.
// Each kind has just one inner editor, and the accessor for the other one gives null.
TEST_F(KitControlsTest, TextBoxFramesAndSingleLineSettings) {
    auto single = LMTextBox::create(Rect(0, 0, 300, 40));
    auto multi = LMTextBox::create(Rect(0, 0, 300, 40), true);
    ASSERT_TRUE(single->field());
    // In a box of 300 by 40 the field stands 14 points from the top and from the bottom (14 + 12 +
    // 14 = 40), and its width is the box's less 20.
    EXPECT_EQ(single->field()->frame(), Rect(14, 14, 280, 12));
    EXPECT_EQ(single->textView(), nullptr);
    ASSERT_TRUE(multi->textView());
    // The text view has equal side margins (10 + 280 + 10 = 300) but not equal ones above and
    // below: it starts at 5 and ends at 25 of the 40 points.
    EXPECT_EQ(multi->textView()->frame(), Rect(10, 5, 280, 20));
    EXPECT_EQ(multi->field(), nullptr);
    EXPECT_EQ(single->backgroundImageView()->frame(), Rect(0, 0, 300, 40));

    // A multi-line box ignores the one-line settings and gives fixed answers.
    for (auto& box : {single, multi}) {
        // The setters are called on both kinds on purpose: on a multi-line box they must be
        // harmless, and the getters must afterwards not give back what was passed in.
        box->setPlaceholder("hint");
        box->setAutocorrectionType(TextAutocorrectionType::Yes);
        box->setSecureTextEntry(true);
        box->setBorderStyle(TextBorderStyle::Line);
    }
    EXPECT_EQ(single->placeholder(), "hint");
    EXPECT_EQ(single->autocorrectionType(), TextAutocorrectionType::Yes);
    EXPECT_TRUE(single->isSecureTextEntry());
    // The placeholder has to be missing altogether, which differs from both "hint" and an empty
    // string.
    EXPECT_EQ(multi->placeholder(), std::nullopt);
    EXPECT_EQ(multi->autocorrectionType(), TextAutocorrectionType::No);
    EXPECT_FALSE(multi->isSecureTextEntry());
    EXPECT_EQ(multi->borderStyle(), TextBorderStyle::None);
    // Nothing in the loop sets this one; it is the multi-line box's fixed answer.
    EXPECT_EQ(multi->autocapitalizationType(), TextAutocapitalizationType::None);
}

TEST_F(KitControlsTest, MultiLineEditingAsksTheDelegateAndLightsTheFrame) {
    auto box = LMTextBox::create(Rect(10, 10, 300, 80), true);
    window->addSubview(box);
    auto delegate = std::make_shared<BoxDelegate>();
    delegate->log = &log;
    // The delegate must be in place before the box is asked to take the keys, or "begin" would not
    // reach the log.
    box->setDelegate(delegate);
    // Kept before editing starts, as the picture is swapped when the box takes the keys. The check
    // below compares the image pointers, not their pixels.
    auto idle = box->backgroundImageView()->image();
    ASSERT_TRUE(box->becomeFirstResponder());
    EXPECT_NE(box->backgroundImageView()->image(), idle) << "the editing frame picture shows";
    // Typing into the empty text asks about the empty range 0+0 with 'a'. Deleting then asks about
    // 0+1, the character just typed, with an empty replacement.
    box->textView()->insertText("a");
    box->textView()->deleteBackward();
    box->resignFirstResponder();
    // The test never calls clear itself, yet "clear" is expected after the question about the
    // deletion and before "end". The whole list is compared, so an extra or repeated question
    // fails too.
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "change 0+0 'a'", "change 0+1 ''", "clear", "end"}));
    EXPECT_EQ(box->backgroundImageView()->image()->size(), idle->size());
}

// A box asked to take the keys while outside any window cannot: its frame keeps the idle picture, and it
// lights up once asked in the window.
TEST_F(KitControlsTest, ABoxOutsideAWindowDoesNotLookFocused) {
    for (bool multiLine : {false, true}) {
        SCOPED_TRACE(multiLine ? "multi-line" : "one line");
        auto box = LMTextBox::create(Rect(10, 10, 300, 80), multiLine);
        // The PNG bytes are kept rather than the pointer, so two image objects with the same
        // picture count as equal.
        const Data idle = box->backgroundImageView()->image()->pngData();
        EXPECT_FALSE(box->becomeFirstResponder());
        EXPECT_EQ(box->backgroundImageView()->image()->pngData(), idle);
        // The same box is used again, so the refusal before must leave nothing behind that stops
        // it from taking the keys now.
        window->addSubview(box);
        ASSERT_TRUE(box->becomeFirstResponder());
        EXPECT_NE(box->backgroundImageView()->image()->pngData(), idle);
        // The window still holds this box when the next pass adds its own, so the keys are given
        // up first.
        box->resignFirstResponder();
    }
}

TEST_F(KitControlsTest, SingleLineBoxPassesTheFieldsQuestionsOn) {
    // Overrides the return question alone and inherits the other answers, so the log mixes entries
    // from both structs. Its false must come out again as the result of the field's returnKey().
    struct Refusing : BoxDelegate {
        bool lmtextFieldShouldReturn(LMTextBox&) override {
            log->push_back("return");
            return false;
        }
    };
    auto box = LMTextBox::create(Rect(10, 10, 300, 40));
    window->addSubview(box);
    auto delegate = std::make_shared<Refusing>();
    delegate->log = &log;
    box->setDelegate(delegate);
    ASSERT_TRUE(box->becomeFirstResponder());
    // Text inserted in one call is asked about once, as a whole: 'go' at 0+0, not one question for
    // each letter.
    box->field()->insertText("go");
    EXPECT_FALSE(box->field()->returnKey());
    // This also empties the text, which the check on "x" below relies on: with "go" still there
    // the box would hold more than the newly typed letter.
    EXPECT_TRUE(box->field()->clear());
    // There is no "end" in the list because the box still has the keys at this point.
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "change 0+0 'go'", "return", "clear"}));
    // Without a delegate the box answers yes.
    box->setDelegate({});
    box->field()->insertText("x");
    EXPECT_EQ(box->text(), "x");
    EXPECT_TRUE(box->field()->returnKey());
}

// Each schema's pictures for the normal, highlighted and disabled states, their stretch caps and the title
// colours.
TEST_F(KitControlsTest, ButtonSchemasPicturesCapsAndColours) {
    // A null name means that the button must have no background picture in that state. For the
    // white, blue and back schemas the disabled picture is the normal one again; the bar and light
    // blue ones have a picture of their own.
    struct Case {
        int schema;
        const char *normal, *highlighted, *disabled;
        int leftCap, topCap;
        Color title, disabledTitle;
    } cases[] = {
        {LMBUTTON_SCHEMA_WHITE, "button_white_normal.png", "button_white_highlight.png",
         "button_white_normal.png", 8, 20, Color::grayColor(), Color::grayColor()},
        {LMBUTTON_SCHEMA_BLUE, "button_blue_normal.png", "button_blue_highlight.png",
         "button_blue_normal.png", 8, 20, Color::whiteColor(), Color::grayColor()},
        {LMBUTTON_SCHEMA_BACK, "button_back.png", "button_back_pressed.png", "button_back.png", 20, 0,
         Color::grayColor(), Color::grayColor()},
        {LMBUTTON_SCHEMA_UNDERLINE, nullptr, nullptr, nullptr, 0, 0, Color::blueColor(), Color::grayColor()},
        {LMBUTTON_SCHEMA_BAR, "but_n.png", "but_p.png", "but_d.png", 8, 0, *ColorHex::colorForHex("#767367"),
         *ColorHex::colorForHex("#c9c9c9")},
        {LMBUTTON_SCHEMA_LIGHTBLUE, "button_lightBlue_normal.png", "button_lightBlue_highlight.png",
         "button_lightBlue_disable.png", 8, 0, *ColorHex::colorForHex("#FFFFFF"),
         *ColorHex::colorForHex("#3A3A3A")},
    };
    for (const auto& c : cases) {
        // Adds the schema's number to each failure message of this pass; the checks on the title
        // colours have no label of their own.
        SCOPED_TRACE(c.schema);
        auto button = LMButton::buttonWithSchema(c.schema);
        EXPECT_EQ(button->schema(), c.schema);
        const std::pair<unsigned, const char*> states[] = {{ControlStateNormal, c.normal},
                                                           {ControlStateHighlighted, c.highlighted},
                                                           {ControlStateDisabled, c.disabled}};
        for (auto [state, name] : states) {
            auto image = button->backgroundImageForState(state);
            if (!name) {
                EXPECT_EQ(image, nullptr) << state;
                continue;
            }
            // The lines below use the image, so a missing one has to end the test here. The same
            // goes for the kit's picture, which would be null if its name were not in the package.
            ASSERT_TRUE(image) << state;
            // The picture is loaded again by its resource path and matched by its PNG bytes. The
            // caps are checked apart from that, against the table, since they say how the image
            // stretches and not what it shows.
            auto kit = Image::imageNamed(*LMUIKIT::resourcePathOf(name, 1));
            ASSERT_TRUE(kit) << name;
            EXPECT_EQ(image->pngData(), kit->pngData()) << name;
            EXPECT_EQ(image->leftCapWidth(), c.leftCap) << name;
            EXPECT_EQ(image->topCapHeight(), c.topCap) << name;
        }
        EXPECT_EQ(button->titleColorForState(ControlStateNormal), c.title);
        EXPECT_EQ(button->titleColorForState(ControlStateDisabled), c.disabledTitle);
    }
}

TEST_F(KitControlsTest, ButtonSizeToFitBySchema) {
    for (int schema : {LMBUTTON_SCHEMA_BACK, LMBUTTON_SCHEMA_BAR, LMBUTTON_SCHEMA_WHITE}) {
        auto button = LMButton::buttonWithSchema(schema);
        // The starting width of 10 is far too small for the title, so the width found afterwards
        // must come from sizeToFit. The origin is away from zero to show that only the size
        // changes.
        button->setFrame(Rect(5, 6, 10, 10));
        button->setTitle("Settings", ControlStateNormal);
        button->sizeToFit();
        double label = button->titleLabel()->frame().width();
        // The label may differ from the measured text by up to a point, which leaves room for
        // rounding.
        EXPECT_NEAR(label, sizeWithFont("Settings", button->titleLabel()->font()).width, 1);
        // The padding is added to the label's real width, so this can be exact: a label 60 points
        // wide gives a button of 90 with the back schema and 88 with the other two.
        EXPECT_DOUBLE_EQ(button->frame().width(), label + (schema == LMBUTTON_SCHEMA_BACK ? 30 : 28))
            << schema;
        EXPECT_EQ(button->frame().origin, (Point{5, 6}));
    }
    // The back schema's title sits 5 points right of where a plain button puts it.
    auto back = LMButton::buttonWithSchema(LMBUTTON_SCHEMA_BACK);
    auto bar = LMButton::buttonWithSchema(LMBUTTON_SCHEMA_BAR);
    for (auto& b : {back, bar}) {
        // Frame and title are the same for both buttons, which leaves the schema as the only cause
        // of a shift. The labels must be laid out before their x values are read.
        b->setFrame(Rect(0, 0, 120, 37));
        b->setTitle("Back", ControlStateNormal);
        b->layoutIfNeeded();
    }
    EXPECT_DOUBLE_EQ(back->titleLabel()->frame().x(), bar->titleLabel()->frame().x() + 5);
    // Bar buttons made for a title.
    auto custom = LMButton::CustomLMbuttonWithTitle("Go", 7, Size{60, 37});
    // The given size becomes a frame at the origin, and the bar schema comes without being asked
    // for.
    EXPECT_EQ(custom->frame(), Rect(0, 0, 60, 37));
    EXPECT_EQ(custom->tag(), 7);
    EXPECT_EQ(custom->schema(), LMBUTTON_SCHEMA_BAR);
    EXPECT_TRUE(custom->titleLabel()->font().isBold());
}

TEST_F(KitControlsTest, UnderlineSchemaDrawsItsTitleCentredInBlue) {
    auto button = LMButton::buttonWithSchema(LMBUTTON_SCHEMA_UNDERLINE);
    button->setFrame(Rect(0, 0, 200, 40));
    button->setTitle("Terms", ControlStateNormal);
    // With its label outside the view tree, the button has to draw the title itself, so the rest
    // of the test looks at the pixels of a snapshot.
    EXPECT_EQ(button->titleLabel()->superview(), nullptr) << "no label";
    EXPECT_EQ(button->currentBackgroundImage(), nullptr) << "no picture";
    auto image = button->snapshotImage();
    // The bounds start out reversed, so the first blue pixel found replaces them all.
    double minX = 1e9, maxX = -1, maxY = -1;
    int blue = 0;
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) {
            Color c = image->pixelAt(x, y);
            // White and grey also have a blue part above one half, so the limit on red is what
            // keeps them out. The limit on alpha drops clear pixels and faint edges.
            if (c.alpha() > 0.5 && c.blue() > 0.5 && c.red() < 0.3) {
                ++blue;
                minX = std::min(minX, double(x));
                maxX = std::max(maxX, double(x));
                maxY = std::max(maxY, double(y));
            }
        }
    // Ends the test if hardly anything was drawn. Without a single blue pixel maxY would still be
    // -1, and the scan below would read a row outside the image.
    ASSERT_GT(blue, 20);
    EXPECT_NEAR((minX + maxX) / 2, 100, 3) << "centred";
    // The underline: a row of blue pixels as wide as the text.
    int row = 0;
    // y grows downwards, so maxY is the lowest blue row, where the underline lies. Letters alone
    // would leave gaps there; a line does not. If the blue runs from x 80 to 120, more than 32
    // pixels of the row must be blue.
    for (int x = 0; x < 200; ++x) {
        Color c = image->pixelAt(x, static_cast<int>(maxY));
        if (c.alpha() > 0.5 && c.blue() > 0.5) ++row;
    }
    EXPECT_GT(row, (maxX - minX) * 0.8);
    button->setEnabled(false);
    EXPECT_EQ(button->currentTitleColor(), Color::grayColor());
}

struct SegmentDelegate : LMSegmentedControlDelegate {
    std::vector<int> clicks;
    // Keeps every index in a list, so a tap reported twice would show.
    void onSegmentItemClickAtIndex(int index) override { clicks.push_back(index); }
};

TEST_F(KitControlsTest, SegmentsShareTheWidthAndTheArrowFollowsTheSelection) {
    auto control = LMSegmentedControl::create(Rect(0, 100, 100, 40));
    window->addSubview(control);
    auto delegate = std::make_shared<SegmentDelegate>();
    control->setDelegate(delegate);
    for (const char* t : {"A", "B", "C"}) control->addSegmentWithTitle(t);
    control->layoutIfNeeded();
    // A third of 100 is 33.33. The left edges are rounded down to whole points, so 66.67 becomes
    // 66 and not 67, while the widths keep their fraction.
    const double xs[] = {0, 33, 66};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(control->segments()[i]->frame().x(), xs[i]);
        EXPECT_NEAR(control->segments()[i]->frame().width(), 33.33, 0.01);
    }
    // The control starts at y 100, so this is 20 points down inside it. x 50 lies in the second
    // segment, which runs from 33 to about 66.
    window->tap({50, 120});
    EXPECT_EQ(delegate->clicks, std::vector<int>{1});
    EXPECT_EQ(control->selectedIndex(), 1);
    auto grey = *ColorHex::colorForHex("A5AAB3"), dark = *ColorHex::colorForHex("7C8B9D");
    EXPECT_EQ(control->segments()[0]->titleColorForState(ControlStateNormal), grey);
    EXPECT_EQ(control->segments()[1]->titleColorForState(ControlStateNormal), dark);
    // The arrow keeps its picture's size and is centred under the selected segment, with the
    // offset rounded up. A picture 10 points wide would get ceil((33.33 - 10) / 2) = 12 and stand
    // at x 45. Its top is at 36 of the control's 40 points.
    Size arrow = control->arrowImageView()->image()->size();
    Rect s = control->segments()[1]->frame();
    EXPECT_EQ(control->arrowImageView()->frame(),
              Rect(s.x() + std::ceil((s.width() - arrow.width) / 2), 36, arrow.width, arrow.height));
}

TEST_F(KitControlsTest, NavigationBarButtons) {
    auto bar = LMNavigationBar::create(Rect(0, 0, 500, 44));
    window->addSubview(bar);
    LMButton* clicked = nullptr;
    auto right = BarButtonItem::create("Done", BarButtonItemStyle::Plain);
    // The action is tied to the item before the bar has been given it, and must still reach the
    // button that the bar shows for that item.
    LMNavigationBar::setButtonAction(right, [&](LMButton& sender) { clicked = &sender; });
    int leftTaps = 0;
    // The left item carries an ordinary item action instead, which a tap on the kit button has to
    // run as well.
    auto left = BarButtonItem::create("Back", BarButtonItemStyle::Plain, [&](BarButtonItem&) { ++leftTaps; });
    // One item is set twice with titles of different lengths. The right edge must stay 10 points
    // inside the 500 wide bar, so a longer title makes the button grow to the left.
    for (const char* title : {"Done", "A much longer title"}) {
        right->setTitle(title);
        bar->setRightBarButtonItem(right);
        EXPECT_DOUBLE_EQ(bar->rightButton()->frame().maxX(), 490) << title;
        EXPECT_EQ(bar->rightButton()->frame().height(), 37);
    }
    bar->setLeftBarButtonItem(left);
    EXPECT_DOUBLE_EQ(bar->leftButton()->frame().x(), 10);
    EXPECT_EQ(bar->leftButton()->schema(), LMBUTTON_SCHEMA_BAR);
    // The bar lies at the window's origin, so a frame inside the bar can be used as a window point
    // without converting it.
    window->tap(bar->rightButton()->frame().center());
    EXPECT_EQ(clicked, bar->rightButton().get()) << "the action gets the clicked kit button";
    window->tap(bar->leftButton()->frame().center());
    EXPECT_EQ(leftTaps, 1);

    // Null removes a button, but the two sides differ afterwards: the right button can still be
    // reached and is merely out of the bar, while the left accessor gives null.
    bar->setRightBarButtonItem(nullptr);
    EXPECT_EQ(bar->rightButton()->superview(), nullptr);
    bar->setLeftBarButtonItem(nullptr);
    EXPECT_EQ(bar->leftButton(), nullptr);
}

}  // namespace
