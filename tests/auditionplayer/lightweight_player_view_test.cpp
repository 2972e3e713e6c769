// The view of a lightweight player over a file player on the "Null Audio" device: what it shows
// before a sound, for an unreadable sound and for a real one (written to
// test-output/lightweight_player_view.png for a person to look at), the play cursor, a click
// that seeks and plays, and positions that never divide by a zero width or length.

#include <ui/image_checks.h>

#include <audio/sv_null_audio_device_type.h>
#include <auditionplayer/lightweight_player_view.h>
#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace lightweightviewtest
{
/** Writes a 16-bit stereo WAV file of a 100 Hz sine whose level rises from 0.1 to 0.9. */
void writeSwellingSine (const juce::File& file, double sampleRate, int numFrames)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 16, {}, 0));
    ASSERT_NE (writer, nullptr);

    juce::AudioBuffer<float> samples (2, juce::jmax (1, numFrames));

    for (int i = 0; i < numFrames; ++i)
    {
        const auto level = 0.1 + 0.8 * i / juce::jmax (1, numFrames - 1);
        const auto value =
            (float)(level * std::sin (juce::MathConstants<double>::twoPi * 100.0 * i / sampleRate));
        samples.setSample (0, i, value);
        samples.setSample (1, i, value);
    }

    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, numFrames));
}

/** A player that never gets its sound, as a download that has not begun. */
class WaitingPlayer : public LightweightPlayer
{
public:
    using LightweightPlayer::LightweightPlayer;
    bool isReadyToPlay() override { return false; }
    void stopBackgroundWork() override {}
    bool canBeDeleted() override { return true; }
};

juce::MouseEvent clickAt (juce::Component& target, int x)
{
    const juce::Point<float> at ((float)x, (float)target.getHeight() / 2.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &target, &target, juce::Time (2000), at, juce::Time (2000), 1,
                             false);
}

juce::Image snapshotOf (juce::Component& view)
{
    return view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
}

/** The columns of the image holding the colour over the full height. */
juce::Array<int> fullHeightColumnsOf (const juce::Image& image, juce::Colour colour)
{
    juce::Array<int> columns;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        bool full = true;

        for (int y = 0; y < image.getHeight() && full; ++y)
            full = image.getPixelAt (x, y) == colour;

        if (full)
            columns.add (x);
    }

    return columns;
}

//==============================================================================
class LightweightPlayerViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager.getAvailableDeviceTypes();
        manager.addAudioDeviceType (std::make_unique<SvNullAudioDeviceType>());
        manager.setCurrentAudioDeviceType (SvNullAudioDeviceType::nullTypeName, true);

        auto setup = manager.getAudioDeviceSetup();
        setup.inputDeviceName.clear();
        setup.outputDeviceName = SvNullAudioDeviceType::nullOutputName;
        setup.sampleRate = 48000.0;
        setup.bufferSize = 256;
        setup.useDefaultOutputChannels = true;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    }

    void TearDown() override
    {
        for (auto& player : players)
            if (player != nullptr)
                player->stopAndDelete();

        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&]
            {
                for (auto& player : players)
                    if (player != nullptr)
                        return false;
                return true;
            }));
        manager.closeAudioDevice();
    }

    /** A file player on a swelling sine at 44.1 kHz, so that the 48 kHz device resamples it. */
    FilePlayer& makeFilePlayer (int numFrames)
    {
        const auto file = folder / ("sound" + juce::String (players.size()) + ".wav");
        writeSwellingSine (file, 44100.0, numFrames);
        return keep (new FilePlayer (manager, supervisor, file, false));
    }

    template <typename PlayerType> PlayerType& keep (PlayerType* player)
    {
        players.add (player);
        return *player;
    }

    /** The view's picture once the waveform is complete (the thumbnail reads in the background). */
    juce::Image settledSnapshotOf (LightweightPlayerView& view)
    {
        juce::Image image;
        int previous = -1;
        svtest::pumpMessagesUntil (
            [&]
            {
                image = snapshotOf (view);
                const auto ink = imagecheck::countPixels (image, [] (juce::Colour c)
                                                          { return c == SvColours::editorRegionWaveform; });
                const bool settled = ink > 0 && ink == previous;
                previous = ink;
                svtest::pumpMessagesFor (50);
                return settled;
            });
        return image;
    }

    svtest::TempFolder folder;
    juce::AudioDeviceManager manager;
    AudioDevicePowerSavingSupervisor supervisor{manager};
    juce::Array<juce::WeakReference<LightweightPlayer>> players;
};

//==============================================================================
TEST_F (LightweightPlayerViewTest, ShowsLoadingUntilTheSoundArrivesAndSaysSoWhenItCannotBeRead)
{
    auto& waiting = keep (new WaitingPlayer (manager, supervisor));
    (folder / "broken.wav").replaceWithText ("RIFF not a sound");
    auto& broken = keep (new FilePlayer (manager, supervisor, folder / "broken.wav", false));

    LightweightPlayerView loadingView (waiting), brokenView (broken);

    // The text's width tells the two texts apart.
    int textWidths[2] = {};
    int index = 0;

    for (auto* view : {&loadingView, &brokenView})
    {
        SCOPED_TRACE (index);
        view->setSize (400, 80);
        view->timerCallback();
        EXPECT_EQ (view->getCursorX(), 0);
        EXPECT_EQ (view->positionToX (1000), 0) << "no length to divide by";
        EXPECT_EQ (view->xToPosition (200), 0);

        const auto image = snapshotOf (*view);
        const auto textInk = imagecheck::countPixels (
            image,
            [] (juce::Colour c) { return imagecheck::coloursAreClose (c, SvColours::editorTextFg, 30); });
        EXPECT_GT (textInk, 20) << "a text is drawn";
        EXPECT_TRUE (image.getPixelAt (2, 2) == SvColours::editorBg);

        // Its ink, found as everything that is not the background.
        juce::Rectangle<int> inkBounds;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != SvColours::editorBg)
                    inkBounds = inkBounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                    : inkBounds.getUnion ({x, y, 1, 1});

        EXPECT_NEAR (inkBounds.getCentreX(), 200, 3) << "centred";
        EXPECT_NEAR (inkBounds.getCentreY(), 40, 3);
        textWidths[index++] = inkBounds.getWidth();

        // A click without a sound plays nothing.
        view->mouseDown (clickAt (*view, 300));
        EXPECT_FALSE (view->getPlayer()->isPlaying());
    }

    EXPECT_GT (textWidths[1], textWidths[0] + 40)
        << "the unreadable sound shows its own, longer text, not \"Loading...\"";
}

TEST_F (LightweightPlayerViewTest, AClickSeeksToThePointClickedAndPlaysAndTheCursorFollows)
{
    auto& player = makeFilePlayer (88200); // 2 s, 96000 samples on the device
    LightweightPlayerView view (player);
    view.setSize (400, 60);
    ASSERT_EQ (player.getTotalLength(), 96000);

    view.mouseDown (clickAt (view, 300));
    EXPECT_TRUE (player.isPlaying());
    EXPECT_NEAR ((double)player.getNextReadPosition(), 72000.0, 2.0) << "three quarters of the sound";

    player.stop();
    view.timerCallback();
    EXPECT_EQ (view.getCursorX(), view.positionToX (player.getNextReadPosition()));
    EXPECT_NEAR (view.getCursorX(), 300, 2);

    // The cursor moves as the sound plays.
    player.seekAndPlay (0);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return view.getCursorX() > 10; }))
        << "the view's own timer moves the cursor";
    player.stop();
}

// A user's file whose header claims far more than it holds: an MP3 of 40 silent frames whose tag
// counts 2^31 - 1. The waveform is read as the sound is played, to where the file's audio ends,
// not for years of silence up to the claim.
TEST_F (LightweightPlayerViewTest, TheWaveformOfADamagedFileEndsWhereItsAudioDoes)
{
    // MPEG-1 layer III, 128 kbit/s, 44.1 kHz, mono: 417 bytes a frame, 1152 samples. All-zero
    // side information and data decode to silence; the first frame holds the tag instead.
    constexpr size_t frameLength = 417;
    constexpr int frames = 40;
    juce::MemoryBlock mp3 ((frames + 1) * frameLength, true);
    auto* bytes = static_cast<juce::uint8*> (mp3.getData());

    for (size_t frame = 0; frame <= frames; ++frame)
    {
        const juce::uint8 header[] = {0xff, 0xfb, 0x90, 0xc4};
        std::memcpy (bytes + frame * frameLength, header, sizeof (header));
    }

    const juce::uint8 tag[] = {'X', 'i', 'n', 'g', 0, 0, 0, 1, 0x7f, 0xff, 0xff, 0xff};
    std::memcpy (bytes + 4 + 17, tag, sizeof (tag)); // after the header and mono side information

    const auto file = folder / "claims more.mp3";
    ASSERT_TRUE (file.replaceWithData (mp3.getData(), mp3.getSize()));

    auto& player = keep (new FilePlayer (manager, supervisor, file, false));
    LightweightPlayerView view (player);
    view.setSize (400, 60);
    ASSERT_EQ (player.getTotalLength(), std::llround (frames * 1152 * 48000.0 / 44100.0))
        << "the frames' audio on the 48 kHz device";

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return view.getWaveformSeconds() > 0.0; }));
    EXPECT_NEAR (view.getWaveformSeconds(), frames * 1152 / 44100.0, 0.01);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return view.hasWholeWaveform(); }));
}

TEST_F (LightweightPlayerViewTest, PositionsAndXsConvertWithoutEverDividingByZero)
{
    auto& player = makeFilePlayer (88200);
    auto& empty = makeFilePlayer (0);
    LightweightPlayerView view (player), emptyView (empty);

    const struct
    {
        LightweightPlayerView* view;
        int width;
        juce::int64 position;
        int x;                     // positionToX (position)
        juce::int64 positionAtX50; // xToPosition (50)
    } cases[] = {
        {&view, 400, 48000, 200, 12000}, {&view, 400, 95999, 399, 12000}, {&view, 0, 48000, 0, 0},
        {&emptyView, 400, 100, 0, 0},    {&emptyView, 0, 100, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " " + juce::String (c.position));
        c.view->setSize (c.width, 40);
        EXPECT_EQ (c.view->positionToX (c.position), c.x);
        EXPECT_EQ (c.view->xToPosition (50), c.positionAtX50);

        // Painting and clicking are as safe.
        snapshotOf (*c.view);
        c.view->timerCallback();
        c.view->mouseDown (clickAt (*c.view, 0));
        c.view->getPlayer()->stop();
    }
}

TEST (LightweightPlayerViewColours, TheCursorIsThePlayCursorColourDarkenedToFiveSevenths)
{
    const struct
    {
        juce::uint32 colour, expected;
    } cases[] = {
        {0xffff8c00, 0xffb66400}, // (255, 140, 0) gives (182, 100, 0)
        {0x80070e15, 0x80050a0f}, // alpha kept, components truncated
        {0xff000000, 0xff000000},
    };

    for (const auto& c : cases)
        EXPECT_EQ (LightweightPlayerView::cursorColourFor (juce::Colour (c.colour)).getARGB(), c.expected)
            << juce::String::toHexString ((int)c.colour);
}

TEST_F (LightweightPlayerViewTest, PictureOfASoundWithTheCursorHalfWay)
{
    auto& player = makeFilePlayer (88200);
    LightweightPlayerView view (player);
    view.setSize (480, 96);

    player.seekAndPlay (48000);
    player.stop();
    view.timerCallback();

    const auto image = settledSnapshotOf (view);
    const auto outputFolder = svtest::getTestOutputFolder();
    outputFolder.createDirectory();
    const auto file = outputFolder.getChildFile ("lightweight_player_view.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // One cursor line, one pixel wide, over the full height in the darkened colour.
    const auto cursorColumns =
        fullHeightColumnsOf (image, LightweightPlayerView::cursorColourFor (SvColours::editorPlayCursor));
    ASSERT_EQ (cursorColumns.size(), 1);
    EXPECT_NEAR (cursorColumns[0], 240, 1);

    // The waveform swells: the right quarter holds more of it than the left quarter.
    const auto inkIn = [&] (int fromX)
    {
        return imagecheck::countPixels (image.getClippedImage ({fromX, 0, 120, 96}),
                                        [] (juce::Colour c) { return c == SvColours::editorRegionWaveform; });
    };
    EXPECT_GT (inkIn (0), 100);
    EXPECT_GT (inkIn (360), inkIn (0) * 2);
    EXPECT_FALSE (image.getPixelAt (240, 2) == SvColours::editorTextFg);
}

TEST_F (LightweightPlayerViewTest, APlayerBeingDeletedLetsGoOfItsView)
{
    auto& player = makeFilePlayer (4410);
    LightweightPlayerView view (player);
    view.setSize (200, 40);
    settledSnapshotOf (view);

    player.stopAndDelete();
    EXPECT_EQ (view.getPlayer(), nullptr);

    // Only the background is left, and the view outlives the player safely.
    const auto image = snapshotOf (view);
    EXPECT_EQ (imagecheck::countPixels (image, [] (juce::Colour c) { return c != SvColours::editorBg; }), 0);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return players.getFirst() == nullptr; }));
    view.timerCallback();
    view.mouseDown (clickAt (view, 100));
    snapshotOf (view);
}

} // namespace lightweightviewtest
