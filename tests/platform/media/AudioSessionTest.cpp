/*
 * Checks the shared audio session, the system volume and the log of system sounds. The session and
 * volume tests register an observer with the default notification center that appends to a local
 * vector, change the state, then compare what was heard. The sound test reads back the events that
 * play, alert and vibrate calls leave behind.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemSound.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/KesuTest.h"

using namespace platform;

namespace {

using AudioSessionTest = KesuTest;

TEST_F(AudioSessionTest, CategoryActiveAndInterruptions) {
    auto session = AudioSession::sharedInstance();
    std::string error;
    EXPECT_TRUE(session->setCategory(AVAudioSessionCategoryPlayback, &error));
    EXPECT_EQ(session->category(), AVAudioSessionCategoryPlayback);
    EXPECT_FALSE(session->setCategory("Loud", &error));
    EXPECT_FALSE(error.empty());
    // A refused category leaves the one set before in force.
    EXPECT_EQ(session->category(), AVAudioSessionCategoryPlayback);
    EXPECT_TRUE(session->setActive(true));

    std::vector<int> types;
    NotificationCenter::defaultCenter()->addObserver(
        AVAudioSessionInterruptionNotification, nullptr, [&](const Notification& n) {
            types.push_back(n.userInfo[AVAudioSessionInterruptionTypeKey].intValue());
        });
    session->beginInterruption();
    EXPECT_FALSE(session->isActive());
    // Activation is refused as long as the interruption lasts and works again once it has ended.
    EXPECT_FALSE(session->setActive(true, &error));
    session->endInterruption();
    EXPECT_TRUE(session->setActive(true));
    // The notification carries 1 when an interruption begins and 0 when it ends.
    EXPECT_EQ(types, (std::vector<int>{1, 0}));
}

// Three calls give two notifications, because the repeated 0.2 changes nothing. The first one
// counts only if the volume did not already stand at 0.2.
TEST_F(AudioSessionTest, SystemVolumeClampsAndNotifiesOnChange) {
    std::vector<double> heard;
    NotificationCenter::defaultCenter()->addObserver(
        SystemVolumeDidChangeNotification, nullptr,
        [&](const Notification& n) { heard.push_back(n.userInfo[SystemVolumeParameterKey].doubleValue()); });
    SystemVolume::setVolume(0.2f);
    SystemVolume::setVolume(0.2f);  // no change, no notification
    SystemVolume::setVolume(3.0f);
    EXPECT_FLOAT_EQ(SystemVolume::volume(), 1.0f);
    EXPECT_TRUE(runUntil([&] { return heard.size() == 2; }));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(heard[0], 0.2, 1e-6);
    // The notification carries the clamped value, not the 3.0 that was asked for.
    EXPECT_EQ(heard[1], 1.0);
}

TEST_F(AudioSessionTest, SystemSoundsAreRecordedInOrder) {
    std::string tone = home() + "/tone.wav";
    ASSERT_TRUE(mediatest::makeTone(tone, 0.2));
    std::string error;
    SystemSoundID id = SystemSound::create(tone, &error);
    ASSERT_NE(id, 0u) << error;
    // An id of 0 means failure, so a file that cannot be loaded gives 0 and an error text.
    EXPECT_EQ(SystemSound::create(home() + "/missing.wav", &error), 0u);
    EXPECT_FALSE(error.empty());
    SystemSound::play(id);
    SystemSound::alert(1007);
    SystemSound::vibrate();
    auto events = SystemSound::events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, SystemSoundEvent::Kind::Play);
    EXPECT_EQ(events[0].path, tone);
    EXPECT_EQ(events[1].kind, SystemSoundEvent::Kind::Alert);
    EXPECT_EQ(events[1].soundID, 1007u);
    EXPECT_EQ(events[2].kind, SystemSoundEvent::Kind::Vibrate);
    // A vibration has no sound of its own and is logged under the fixed id 4095.
    EXPECT_EQ(events[2].soundID, 4095u);
    SystemSound::dispose(id);
    SystemSound::play(id);
    // Playing a disposed id is still logged, but the id no longer leads to a file, so the path is
    // empty.
    EXPECT_TRUE(SystemSound::events().back().path.empty());
}

}  // namespace
