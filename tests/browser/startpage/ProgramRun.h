#pragma once
// Runs the built browser program headless on a home of its own, driven by a touch script: no first-start
// alert, and every outside service on a closed loopback port unless the test points a setting at a fake.
// The settings are merged into what an earlier run saved, so a second run is a restart of the first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/Value.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Image.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FreePort.h"

class ProgramRun {
public:
    ProgramRun(std::string program, const std::string& name) : _program(std::move(program)) {
        _folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        std::error_code ec;
        std::filesystem::remove_all(_folder, ec);
        std::filesystem::create_directories(_folder / "home/Library/Preferences");
        settings["kAgreementAlertShown"] = platform::Value(true);
        for (const char* key : {"KesuUpdateServerURL", "KesuReleaseServerURL", "KesuPushServiceURL",
                                "KesuVideoRecommendServiceURL", "KesuVideoChannelServiceURL"})
            settings[key] = platform::Value("http://127.0.0.1:9");
        settings["KesuURLCheckServerHost"] = platform::Value("127.0.0.1");
        settings["KesuURLCheckHTTPPort"] = platform::Value(9);
        settings["KesuURLCheckUDPPort"] = platform::Value(9);
        settings["KesuEngineServerAddress"] = platform::Value("127.0.0.1");
        settings["KesuEngineMediaServerPort"] = platform::Value(kesu_test::freeTcpPort());
    }
    ~ProgramRun() {
        std::error_code ec;
        std::filesystem::remove_all(_folder, ec);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    std::filesystem::path home() const { return _folder / "home"; }
    std::string shot(const std::string& name) const { return (_folder / name).string(); }

    // One run of the program with `script`; what it printed on its standard output.
    std::string play(const std::string& script, const std::string& orientation = "portrait",
                     double runFor = 1) {
        const auto plist = home() / "Library/Preferences/com.kesu.browser.plist";
        auto saved = platform::PropertyList::readDictionaryFile(plist.string());
        platform::Value::Dictionary merged;
        if (saved && saved->dictionaryValue()) merged = *saved->dictionaryValue();
        for (const auto& [key, value] : settings) merged[key] = value;
        EXPECT_TRUE(platform::PropertyList::writeFile(platform::Value(merged), plist.string()));
        std::ofstream(_folder / "touches.txt") << script;
        const std::string command = "timeout 300 '" + _program + "' --home '" + home().string() +
                                    "' --orientation " + orientation + " --run-for " +
                                    std::to_string(runFor) + " --touches '" +
                                    (_folder / "touches.txt").string() + "' 2>&1";
        return kesu_test::commandOutput(command);
    }

    // The picture, read back; also copied into `keepFolder` for a look after the run.
    std::shared_ptr<platform::Image> picture(const std::string& name, const std::string& keepFolder) const {
        std::error_code ec;
        std::filesystem::create_directories(keepFolder, ec);
        std::filesystem::copy_file(_folder / name, std::filesystem::path(keepFolder) / name,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        return platform::Image::imageWithContentsOfFile(shot(name));
    }

    // Settings written before each run (merged over the saved ones).
    platform::Value::Dictionary settings;

private:
    std::string _program;
    std::filesystem::path _folder;
};
