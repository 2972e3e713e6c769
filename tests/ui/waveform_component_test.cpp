// The waveform of a library item: what it starts with, how it waits for its preview, and what it
// draws (screenshots in the test output folder).

#include "colour_table_guard.h"
#include "image_checks.h"

#include <api/fake_generic_api.h>
#include <common/sv_message_pump.h>
#include <common/sv_recording_status.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <database/z_sqlite.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_waveform_component.h>

#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <atomic>

namespace
{
/** A client that knows no waveform, and counts how often it is asked. */
class CountingWaveformApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    // Leaves the result list untouched, so a successful outcome means that the service answered
    // but has no waveform.
    int getWaveforms (const juce::StringArray&, std::vector<WaveformInfo>*) override
    {
        ++calls;
        return outcome.load();
    }

    // Atomic, so that the test can read the count and set the outcome even if the request runs on
    // another thread.
    std::atomic<int> calls{0}, outcome{ServerOutcome::success};
};

// Makes 32 bytes, the length of a SHA-256, that differ between seeds in the first byte only: seed
// 2 gives 02 41 42 up to 5f.
juce::MemoryBlock hashOf (int seed)
{
    juce::MemoryBlock hash (32);

    for (int i = 0; i < 32; ++i)
        hash[(size_t)i] = (char)(i == 0 ? seed : 0x40 + i);

    return hash;
}

juce::String textOf (const juce::MemoryBlock& hash)
{
    // Group size 0 puts no spaces between the bytes, so 32 bytes become 64 hex digits.
    return juce::String::toHexString (hash.getData(), (int)hash.getSize(), 0);
}

/** Levels rising from silence on the left to full scale on the right, hues across the range. */
WaveformPreviewData rampPreview()
{
    WaveformPreviewData preview (1);

    // Integer division maps column 0 to 0, column 100 to 31 and column 199 to 63.
    for (int k = 0; k < WaveformPreviewData::numColumns; ++k)
        preview.columns[(size_t)k] = {(juce::uint8) (k * 63 / 199), (juce::uint8) (k * 63 / 199), 15};

    return preview;
}

/** The height of the inked run in one pixel column of the image. */
int inkHeight (const juce::Image& image, int x)
{
    // Counts every pixel that is not fully transparent, so the result is a bar's height only if
    // the bar has no gaps.
    int height = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getAlpha() > 0)
            ++height;

    return height;
}

class WaveformComponentTest : public ::testing::Test
{
protected:
    // Tests hold the cache as a local, so it is destroyed before the fixture's api, library and
    // folder.
    std::unique_ptr<WaveformPreviewCache> makeCache()
    {
        WaveformPreviewCache::Setup setup;
        setup.queueTiming = {5, 5, 5};
        return std::make_unique<WaveformPreviewCache> (api, library,
                                                       folder.get().getChildFile ("waveforms.db"), setup);
    }

    CloudItem addItem (const juce::String& name, bool isFolder, juce::uint64 flags,
                       const juce::String& fingerprint)
    {
        const juce::Uuid uuid;
        // A fatal assertion cannot be used in a function that returns a value, so a failed insert
        // is reported and the helper goes on.
        EXPECT_TRUE (
            svtest::insertLibraryRow (library.getDb(), uuid, SpecialUuids::rootItem, name, isFolder, flags));
        auto item = CloudItem::forUuid (library, uuid);

        // An empty fingerprint leaves the attribute unset, which is how a test gets an item
        // without one.
        if (fingerprint.isNotEmpty())
            item.setAttribute (DatabaseIds::fingerprint, fingerprint);

        return item;
    }

    // Writes the row straight into the cache's table, so a component created afterwards finds its
    // preview without a request.
    void storePreview (WaveformPreviewCache& cache, const juce::MemoryBlock& hash,
                       const WaveformPreviewData& preview)
    {
        juce::MemoryBlock blob;
        preview.writeBlock (blob);
        StatementResetter statement (cache.getDatabase(),
                                     "insert into cachedata (hash, lastTouched, data) values (?, 1, ?)");
        statement->bindBlob (1, hash.getData(), hash.getSize());
        // Index 2 is the data column, because lastTouched is a literal in the statement and takes
        // no parameter.
        statement->bindBlob (2, blob.getData(), blob.getSize());
        ASSERT_TRUE (statement->step());
    }

    /** Renders the component, waiting for its merged re-render, and writes the picture. */
    juce::Image snapshot (WaveformComponent& component, const juce::String& pngName)
    {
        juce::Image image;
        // Each try takes a new snapshot, and messages run in between so that the re-render can
        // arrive. The result is not checked: after a timeout the blank image goes on to the
        // caller's pixel checks.
        svtest::pumpMessagesUntil (
            [&]
            {
                image = component.createComponentSnapshot (component.getLocalBounds());
                return imagecheck::countPixels (image, [] (juce::Colour c) { return c.getAlpha() > 0; }) > 0;
            });

        const auto folderForPictures = svtest::getTestOutputFolder();
        folderForPictures.createDirectory();
        const auto file = folderForPictures.getChildFile (pngName);
        // A JUCE FileOutputStream appends to an existing file, so the picture of an earlier run
        // has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out)) << pngName;
        return image;
    }

    // Comes first because the library location below is taken from it, and so it is also destroyed
    // after everything that may use it.
    svtest::TempFolder folder;
    svtest::RecordingStatus status;
    CountingWaveformApi api{status, nullptr};
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, folder.get().getFullPathName()};
    svtest::ScopedAppOption mode{SettingsKeys::spectrum_waveforms_2, 0};
    svtest::ColourTableGuard colours;
    // The library is given this object's address, so it has to be built before the library and
    // destroyed after it.
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
};
} // namespace

TEST_F (WaveformComponentTest, ItemsTheCacheCannotServeGetThePlaceholder)
{
    auto cache = makeCache();
    const auto valid = textOf (hashOf (1));

    struct Case
    {
        const char* what;
        CloudItem item;
    };

    // The folder carries a valid fingerprint, so only its being a folder can rule it out. The last
    // case drops two hex digits and leaves 31 bytes.
    const Case cases[] = {
        {"a folder", addItem ("Drums", true, 0, valid)},
        {"no fingerprint", addItem ("a.wav", false, 0, {})},
        {"a fingerprint that is no SHA-256", addItem ("b.wav", false, 0, valid.dropLastCharacters (2))},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto component = createWaveformComponent (*cache, c.item);
        EXPECT_TRUE (component->getItem().isNull());
        EXPECT_FALSE (component->isWaitingForPreview());
    }

    // Replaces the fixture's 0 for the rest of the test. The item itself could be served, so the
    // placeholder comes from the setting alone.
    const svtest::ScopedAppOption noWaveforms (SettingsKeys::spectrum_waveforms_2, 3);
    EXPECT_TRUE (createWaveformComponent (*cache, addItem ("c.wav", false, 0, valid))->getItem().isNull());

    // Requests go out through a queue, so a count read at once could be 0 even with one waiting.
    svtest::pumpMessagesFor (600);
    EXPECT_EQ (api.calls.load(), 0);
}

TEST_F (WaveformComponentTest, AMissingPreviewIsRequestedOnceAndPolledUntilItArrives)
{
    auto cache = makeCache();
    const auto item = addItem ("kick.wav", false, 0, textOf (hashOf (2)));

    const auto component = createWaveformComponent (*cache, item);
    ASSERT_EQ (component->getItem(), item);
    EXPECT_EQ (component->getPreview().state, 0);
    EXPECT_TRUE (component->isWaitingForPreview());

    // The service knows no preview: the marker arrives, and the polling stops on it.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !component->isWaitingForPreview(); }));
    // State 2 is stored for a preview the service does not have, and it ends the waiting just as a
    // real preview, state 1, does.
    EXPECT_EQ (component->getPreview().state, 2);
    EXPECT_EQ (api.calls.load(), 1);
}

TEST_F (WaveformComponentTest, PollingGivesUpWhenNothingArrives)
{
    // A failed request stores no marker, so the state stays 0 and the waiting can end only by the
    // component giving up.
    api.outcome = ServerOutcome::failed;
    auto cache = makeCache();
    const auto component =
        createWaveformComponent (*cache, addItem ("kick.wav", false, 0, textOf (hashOf (3))));

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !component->isWaitingForPreview(); }, 30000));
    EXPECT_EQ (component->getPreview().state, 0);
    EXPECT_GE (api.calls.load(), 1) << "asked, and asked again by the queue, not by the component";
}

TEST_F (WaveformComponentTest, AnItemWaitsForItsAnalysisBeforeAsking)
{
    auto cache = makeCache();
    // The flag constant is a bit position, so it is shifted into place, in 64 bits to match the
    // flags type.
    const auto item =
        addItem ("new.wav", false, juce::uint64 (1) << CloudItemFlags::ANALYSE_HASH, textOf (hashOf (9)));

    const auto component = createWaveformComponent (*cache, item);
    ASSERT_EQ (component->getItem(), item);

    svtest::pumpMessagesFor (1500);
    EXPECT_TRUE (component->isWaitingForPreview());
    EXPECT_EQ (api.calls.load(), 0);

    // The analysis ends with the item's real fingerprint.
    item.setAttribute (DatabaseIds::fingerprint, textOf (hashOf (4)));
    item.setFlagBit (CloudItemFlags::ANALYSE_HASH, false);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !component->isWaitingForPreview(); }));
    EXPECT_EQ (component->getPreview().state, 2);
    // The marker lies under the new fingerprint, which shows that the request was made for seed 4
    // and not for seed 9.
    EXPECT_EQ (cache->getDataFromCache (hashOf (4)).state, 2);
}

TEST_F (WaveformComponentTest, DrawsThePreviewCentredAndInTheSchemeColours)
{
    auto cache = makeCache();
    // Stored before the component exists, so the preview is there from the start and nothing has
    // to be waited for.
    storePreview (*cache, hashOf (5), rampPreview());
    const auto item = addItem ("ramp.wav", false, 0, textOf (hashOf (5)));

    const auto component = createWaveformComponent (*cache, item);
    ASSERT_EQ (component->getPreview().state, 1);
    EXPECT_FALSE (component->isWaitingForPreview());
    component->setSize (300, 48);

    // The light row background draws every bar in the one light waveform colour.
    const auto light = snapshot (*component, "waveform_component_light.png");
    ASSERT_TRUE (light.isValid());
    EXPECT_EQ (inkHeight (light, 299), 48) << "full scale fills the height";
    EXPECT_EQ (inkHeight (light, 0), 2) << "silence is a 2-pixel line";
    EXPECT_EQ (light.getPixelAt (299, 24), SvColours::searchWaveformFgLight);
    // Pixel 150 of 300 is the middle of the ramp, level 31 of 63. Its bar is about 24 pixels high
    // and centred, so about 12 rows stay clear above it.
    EXPECT_EQ (light.getPixelAt (150, 0).getAlpha(), 0) << "half scale leaves the top clear";

    // A dark background colours the bars by their spectrum; the bars stay centred.
    SvColours::searchRowBg = juce::Colour (0xff202020);
    const svtest::ScopedAppOption spectrum (SettingsKeys::spectrum_waveforms_2, 1);
    // A new component, created after the colour and the option were set, so that it starts out
    // with both.
    const auto coloured = createWaveformComponent (*cache, item);
    coloured->setSize (200, 48);
    const auto dark = snapshot (*coloured, "waveform_component_dark.png");
    ASSERT_EQ (dark.getWidth(), 200);

    // Row 24 lies at the middle of the 48, so even the low bar on the left covers it. The two
    // points stand near the ends of the ramp, where the hue values are far apart.
    const auto left = dark.getPixelAt (20, 24), right = dark.getPixelAt (190, 24);
    EXPECT_GT (left.getAlpha(), 0);
    EXPECT_GT (right.getAlpha(), 0);
    EXPECT_NE (left.getHue(), right.getHue()) << "low and high points differ in colour";
    // The image has an even height, so a centred bar has as many rows above the middle as below
    // it, and an odd count would mean that it is off centre.
    EXPECT_EQ (inkHeight (dark, 100) % 2, 0) << "bars are symmetric about the middle";
}
