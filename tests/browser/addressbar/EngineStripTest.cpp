// The engine strip of a result page and the engine panel, over a small engine list of two types.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/addressbar/LMSearchEngineMarginView.h"
#include "browser/addressbar/LMSearchEnginePanel.h"
#include "browser/addressbar/LMSearchEnginesManager.h"
#include "browser/shell/LMHelper.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "tests/support/KesuTest.h"

using browser::LMSearchEngineMarginView;
using browser::LMSearchEnginePanel;
using browser::LMSearchEnginesManager;
using platform::Value;

namespace {

Value engine(const std::string& host, long long pos, const std::string& type, const std::string& offer) {
    return Value::dictionary({{"name", "N-" + host}, {"entry", "http://" + host + "/s?q=%@"}, {"host", host},
                              {"type", type}, {"pos", pos}, {"identify", true}, {"statistics", 7}, {"offer", offer},
                              {"regex", "^http://" + host + "/s\\?q=([^&]*)"}});
}

class EngineStripTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        ASSERT_TRUE(platform::PropertyList::writeFile(
            Value::dictionary({
                {"version", 1},
                {"sites", Value::dictionary({{"a.test", engine("a.test", 2, "sites", "a.test")},
                                             {"b.test", engine("b.test", 1, "sites", "b.test")},
                                             {"c.test", engine("c.test", 0, "sites", "a.test")}})},
                {"video", Value::dictionary({{"v1.test", engine("v1.test", 1, "video", "v1.test")},
                                             {"v2.test", engine("v2.test", 0, "video", "v2.test")},
                                             {"v3.test", engine("v3.test", 2, "video", "")},
                                             {"../evil", engine("../evil", 3, "video", "../evil")},
                                             {"v4.test", engine("v4.test", 4, "video", "gone.test")}})},
            }),
            LMSearchEnginesManager::cacheFilePath()));
        LMSearchEnginesManager::sharedInstance()->setSearchEngine(LMSearchEnginesManager::sharedInstance()->engineForHost("b.test"));
    }
    static platform::URL url(const std::string& text) { return *platform::URL::URLWithString(text); }
    static std::string imagePath(const std::string& name) {
        return browser::LMHelper::sharedInstance()->hiddenCachePath() + "/searchEnginesImg/" + name;
    }
};

TEST_F(EngineStripTest, StripOffersTheEnginesOfThePageTypeCentredWithThePageEngineSelected) {
    auto strip = LMSearchEngineMarginView::create(platform::Rect(0, 0, 1024, 35), url("http://v1.test/s?q=x"));
    strip->layoutSubviews();
    ASSERT_EQ(strip->buttons().size(), 3u);
    EXPECT_EQ(strip->buttons().at("N-v2.test")->frame(), platform::Rect(347, 0, 110, 35));
    EXPECT_EQ(strip->buttons().at("N-v1.test")->frame(), platform::Rect(457, 0, 110, 35));
    EXPECT_EQ(strip->currentEngine()->host(), "v1.test");
    EXPECT_TRUE(std::filesystem::exists(imagePath("v1.test.btn")));
    EXPECT_TRUE(std::filesystem::exists(imagePath("v1.test.btn.sel")));
    EXPECT_FALSE(std::filesystem::exists(imagePath("v3.test.btn")));  // offers nothing: no button
    // A host that would leave the folder gets its images in memory only.
    EXPECT_FALSE(LMSearchEngineMarginView::filePathWithEngine(
        *LMSearchEnginesManager::sharedInstance()->engineForHost("../evil"), false));
    EXPECT_TRUE(strip->buttons().at("N-../evil")->imageForState(platform::ControlStateNormal));

    // A tap moves the selection but not the engine of typed searches.
    strip->buttons().at("N-v2.test")->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(strip->currentEngine()->host(), "v2.test");
    EXPECT_EQ(LMSearchEnginesManager::sharedInstance()->currentSearchEngine()->host(), "b.test");
    // The selected and the plain image differ.
    EXPECT_NE(strip->buttons().at("N-v2.test")->imageForState(platform::ControlStateNormal)->pngData().toString(),
              strip->buttons().at("N-v1.test")->imageForState(platform::ControlStateNormal)->pngData().toString());
}

TEST_F(EngineStripTest, EnginesOfferingTheSameEngineShareOneButton) {
    auto strip = LMSearchEngineMarginView::create(platform::Rect(0, 0, 1024, 35), url("http://c.test/s?q=x"));
    EXPECT_EQ(strip->buttons().size(), 2u);
    // Only those two buttons are in the strip: no second button for the shared engine.
    std::size_t shown = 0;
    for (const auto& view : strip->subviews())
        if (std::dynamic_pointer_cast<platform::Button>(view)) ++shown;
    EXPECT_EQ(shown, 2u);
    EXPECT_EQ(strip->currentEngine()->host(), "a.test");
    strip->setUrl(url("http://b.test/s?q=y"));
    EXPECT_EQ(strip->currentEngine()->host(), "b.test");
}

// A result page whose engine offers an engine that is not listed has no button of its own: the engine of the
// previous page is drawn plain again and none is selected.
TEST_F(EngineStripTest, APageWhoseOfferIsNotListedLeavesNoEngineSelected) {
    auto strip = LMSearchEngineMarginView::create(platform::Rect(0, 0, 1024, 35), url("http://v1.test/s?q=x"));
    ASSERT_EQ(strip->currentEngine()->host(), "v1.test");
    EXPECT_EQ(strip->buttons().size(), 3u);  // v4.test offers nothing listed: no button
    strip->setUrl(url("http://v4.test/s?q=x"));
    EXPECT_FALSE(strip->currentEngine());
    auto plain = platform::Image::imageWithContentsOfFile(imagePath("v1.test.btn"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(strip->buttons().at("N-v1.test")->imageForState(platform::ControlStateNormal)->pngData().toString(),
              plain->pngData().toString());
    EXPECT_FALSE(LMSearchEnginesManager::sharedInstance()->engineForHost("v1.test")->isCurrentEngine());
    // The next page of a listed engine selects its button again.
    strip->setUrl(url("http://v2.test/s?q=x"));
    ASSERT_TRUE(strip->currentEngine());
    EXPECT_EQ(strip->currentEngine()->host(), "v2.test");
}

TEST_F(EngineStripTest, PanelSetsTheCurrentEngine) {
    struct Recorder : browser::LMSearchEnginePanelDelegate {
        std::string chosen;
        void searchEnginePanelDidSelectEngine(LMSearchEnginePanel&, const std::shared_ptr<browser::LMSearchEngine>& e) override {
            chosen = e->host();
        }
    };
    EXPECT_EQ(LMSearchEnginePanel::preferedSize(), (platform::Size{130, 44}));
    auto panel = LMSearchEnginePanel::create(platform::Rect(platform::Point{0, 0}, LMSearchEnginePanel::preferedSize()));
    auto recorder = std::make_shared<Recorder>();
    panel->setDelegate(recorder);
    panel->layoutSubviews();
    ASSERT_EQ(panel->buttons().size(), 2u);
    EXPECT_EQ(panel->buttons()[0]->frame(), platform::Rect(10, 5, 50, 34));
    EXPECT_EQ(panel->buttons()[1]->frame(), platform::Rect(70, 5, 50, 34));
    // Orange buttons; the shadow marks the engine that was current when the panel was made.
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panel->buttons()[i]->layer().backgroundColor(), platform::Color::orangeColor());
        EXPECT_EQ(panel->buttons()[i]->layer().shadowOpacity(), i == 0 ? 1 : 0);
    }
    panel->buttons()[1]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(recorder->chosen, "a.test");
    EXPECT_EQ(LMSearchEnginesManager::sharedInstance()->currentSearchEngine()->host(), "a.test");
}

}  // namespace
