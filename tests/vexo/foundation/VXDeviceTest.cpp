#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/StringUrlAddition.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/foundation/VXListSearch.h"
#include "vexo/foundation/VXUtility.h"

namespace {

struct FakeDevice : vexo::VXDeviceEnvironment {
    std::optional<bool> pad = false;
    std::string modelText = "iPhone";
    std::string version = "6.1";
    std::string machineText = "iPhone4,1";
    std::string carrier;
    int statusBar = 0;
    int controller = 0;
    std::optional<bool> isPadIdiom() const override { return pad; }
    std::string model() const override { return modelText; }
    std::string systemVersion() const override { return version; }
    std::string machine() const override { return machineText; }
    std::string carrierName() const override { return carrier; }
    int statusBarOrientation() const override { return statusBar; }
    int keyWindowViewControllerOrientation() const override { return controller; }
};

class VXDeviceTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        device = std::make_shared<FakeDevice>();
        vexo::VXDeviceEnvironment::setCurrent(device);
    }
    std::shared_ptr<FakeDevice> device;
};

TEST_F(VXDeviceTest, HighResolutionByHardwareIdentifier) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"iFPGA", true},      {"iPhone1,1", false}, {"iPhone1,2", false}, {"iPhone2,1", false},
        {"iPhone3,1", true},  {"iPhone4,1", true},  {"iPod1,1", false},   {"iPod4,1", false},
        {"iPod5,1", true},    {"iPad1,1", false},   {"iPad2,5", false},   {"iPad3,4", true},
        {"AppleTV2,1", true}, {"x86_64", true},     {"iPhone5,2", true},
    };
    for (const auto& [machine, expected] : cases) {
        device->machineText = machine;
        EXPECT_EQ(vexo::VXIsHighResolutionPhone(), expected) << machine;
    }
    device->pad = true;
    device->machineText = "iPhone4,1";
    EXPECT_FALSE(vexo::VXIsHighResolutionPhone());
}

TEST_F(VXDeviceTest, CellularNetworkFollowsModelVersionAndCarrier) {
    device->modelText = "iPhone";
    EXPECT_TRUE(vexo::VXHasCellularNetwork());
    device->modelText = "iPod touch";
    EXPECT_FALSE(vexo::VXHasCellularNetwork());
    device->modelText = "iPad";
    device->pad = true;
    EXPECT_FALSE(vexo::VXHasCellularNetwork());  // no carrier
    device->carrier = "Carrier";
    EXPECT_TRUE(vexo::VXHasCellularNetwork());
    device->carrier.clear();
    device->version = "3.2";
    EXPECT_TRUE(vexo::VXHasCellularNetwork());
    device->modelText = "iPad Simulator";
    device->version = "6.1";
    EXPECT_TRUE(vexo::VXIsSimulator());
    EXPECT_TRUE(vexo::VXHasCellularNetwork());
    device->version = "4.3.2";
    EXPECT_FLOAT_EQ(vexo::VXSystemVersion(), 4.3f);
}

TEST_F(VXDeviceTest, IdiomAndOrientation) {
    device->pad = std::nullopt;
    EXPECT_FALSE(vexo::VXIsPad());
    device->pad = true;
    EXPECT_TRUE(vexo::VXIsPad());
    device->statusBar = 0;
    device->controller = 3;
    EXPECT_EQ(vexo::VXCurrentInterfaceOrientation(), 3);
    EXPECT_FALSE(vexo::VXIsPortrait());
    device->statusBar = 2;
    EXPECT_TRUE(vexo::VXIsPortrait());
}

TEST_F(VXDeviceTest, PreferredLocaleAndNonEmptyString) {
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value::array({"zh-Hans", "en"}),
                                                              "AppleLanguages");
    EXPECT_EQ(vexo::VXPreferredLocale(), "zh-Hans");
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value::array({}), "AppleLanguages");
    EXPECT_FALSE(vexo::VXPreferredLocale().empty());
    EXPECT_TRUE(vexo::VXIsNonEmptyString(platform::Value("a")));
    EXPECT_FALSE(vexo::VXIsNonEmptyString(platform::Value("")));
    EXPECT_FALSE(vexo::VXIsNonEmptyString(platform::Value(3)));
}

TEST(UrlAddition, EncodesDecodesAndParsesQueries) {
    using namespace vexo::UrlAddition;
    EXPECT_EQ(urlEncode("a b-c"), "a%20b%2Dc");
    EXPECT_EQ(urlEncode("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(urlEncodeGB2312("\xE4\xB8\xAD" "a"), "%D6%D0a");
    EXPECT_EQ(urlDecode("x%20y+z"), "x y z");
    EXPECT_EQ(urlDecode("%e4%b8%ad"), "\xE4\xB8\xAD");
    EXPECT_EQ(urlDecode("%FF"), std::nullopt);
    EXPECT_EQ(urlDecode("50%"), "50%");
    const auto params = queryParams("a=1&b=x%20y&a=2");
    EXPECT_EQ(params.size(), 2u);
    EXPECT_EQ(params.at("a"), "2");
    EXPECT_EQ(params.at("b"), "x y");
    EXPECT_EQ(queryParams("k=1=2").at("k"), "1");
    EXPECT_TRUE(queryParams("").empty());
    EXPECT_TRUE(queryParams("flag").empty());
    EXPECT_EQ(queryParams("a=1&a=%FF").count("a"), 0u);
    // Only the first 2047 bytes take part.
    EXPECT_EQ(urlEncode(std::string(3000, 'a')).size(), 2047u);
}

TEST(VXListSearch, KeepsEarlierResultsInFront) {
    const auto search = vexo::VXListSearch::create({platform::Value(1), platform::Value(2), platform::Value(3)});
    const auto odd = [](const platform::Value& v) { return v.intValue() % 2 == 1; };
    EXPECT_EQ(search->searchItemsUsingBlock(odd).size(), 2u);
    const auto twice = search->searchItemsUsingBlock(odd);
    ASSERT_EQ(twice.size(), 4u);
    EXPECT_EQ(twice[2].intValue(), 1);
    EXPECT_EQ(twice[3].intValue(), 3);
}

}  // namespace
