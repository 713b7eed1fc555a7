// The page objects' sound service: sounds made once per file and kept, files without sound refused,
// the alert and vibration ids, and disposal of everything kept.
#include <gtest/gtest.h>

#include "browser/bridge/KSAudioSrvc.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/SystemSound.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/KesuTest.h"

using namespace browser;
using platform::SystemSound;
using platform::SystemSoundEvent;

namespace {

class SoundServiceTest : public KesuTest {};

TEST_F(SoundServiceTest, SoundsAreMadeOncePerFileAndReleasedTogether) {
    std::string tone = home() + "/tone.wav";
    ASSERT_TRUE(mediatest::makeTone(tone, 0.2));
    std::string text = home() + "/not-a-sound.wav";
    ASSERT_TRUE(platform::FileManager::writeToFile(platform::Data::fromString("no audio here"), text, true));
    KSAudioSrvc service;
    SystemSound::clearEvents();

    auto first = service.importSound(tone);
    ASSERT_TRUE(first);
    EXPECT_EQ(service.importSound(tone), first);
    EXPECT_EQ(service.dict().size(), 1u);
    EXPECT_FALSE(service.importSound(text));
    EXPECT_FALSE(service.importSound(""));
    EXPECT_FALSE(service.play(text));
    EXPECT_TRUE(service.play(tone));
    EXPECT_FALSE(service.playSysSound(1007));
    service.vibrate();

    auto events = SystemSound::events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, SystemSoundEvent::Kind::Play);
    EXPECT_EQ(events[0].path, tone);
    EXPECT_EQ(events[1].kind, SystemSoundEvent::Kind::Alert);
    EXPECT_EQ(events[1].soundID, 1007u);
    EXPECT_EQ(events[2].soundID, 4095u);

    // Released sounds are gone: playing the old id plays no file, and the file makes a new sound.
    service.releaseAllSounds();
    EXPECT_TRUE(service.dict().empty());
    SystemSound::play(*first);
    EXPECT_TRUE(SystemSound::events().back().path.empty());
    EXPECT_TRUE(service.importSound(tone));
}

}  // namespace
