// The waveform of a library item: what it starts with, how it waits for its preview, and what it
// draws (screenshots in the test output folder).

#include <ui/colour_table_guard.h>
#include <ui/image_checks.h>

#include <api/fake_generic_api.h>
#include <browser/sv_waveform_component.h>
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

#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace
{
/** A client that knows no waveform, and counts how often it is asked. */
class CountingWaveformApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    // The result list is left untouched, so a successful call means that the service has no such
    // waveform, while a failed one gives no answer at all.
    int getWaveforms (const juce::StringArray&, std::vector<WaveformInfo>*) override
    {
        ++calls;
        return outcome.load();
    }

    // Both are atomic, so a test can read the count or change the outcome while requests are
    // running.
    std::atomic<int> calls{0}, outcome{ServerOutcome::success};
};

// The hashes differ in their first byte alone, and the others run from 0x41 to 0x5f. Seeds that
// are 256 apart would give the same hash, so the seeds used within one test must differ in their
// low byte.
juce::MemoryBlock hashOf (int seed)
{
    juce::MemoryBlock hash (32);

    for (int i = 0; i < 32; ++i)
        hash[(size_t)i] = (char)(i == 0 ? seed : 0x40 + i);

    return hash;
}

juce::String textOf (const juce::MemoryBlock& hash)
{
    // A group size of 0 leaves out the blanks, so 32 bytes become 64 lower-case digits, the form a
    // fingerprint needs.
    return juce::String::toHexString (hash.getData(), (int)hash.getSize(), 0);
}

/** Levels rising from silence on the left to full scale on the right, hues across the range. */
WaveformPreviewData rampPreview()
{
    WaveformPreviewData preview (1);

    // The integer division gives 0 at point 0, 31 at point 100 and 63 at point 199, so the whole
    // range of levels is covered and both ends are exact.
    for (int k = 0; k < WaveformPreviewData::numColumns; ++k)
        preview.columns[(size_t)k] = {(juce::uint8) (k * 63 / 199), (juce::uint8) (k * 63 / 199), 15};

    return preview;
}

/** The height of the inked run in one pixel column of the image. */
int inkHeight (const juce::Image& image, int x)
{
    // Ink is counted wherever it lies in the column. Together with inkTop this tells whether a bar
    // has the right size and sits in the right place.
    int height = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getAlpha() > 0)
            ++height;

    return height;
}

/** A present record whose points are all level 0 but the given ones. */
WaveformPreviewData spikes (std::initializer_list<std::pair<int, int>> levelOfPoint)
{
    WaveformPreviewData preview (1);

    for (auto [point, level] : levelOfPoint)
        preview.columns[(size_t)point].level = (juce::uint8)level;

    return preview;
}

/** A present record with every point the same. */
WaveformPreviewData uniform (WaveformPreviewData::Column point)
{
    WaveformPreviewData preview (1);
    // With all points alike it does not matter which of them a sampled pixel column shows.
    preview.columns.fill (point);
    return preview;
}

/** The first inked row of a pixel column, or -1 when the column has no ink. */
int inkTop (const juce::Image& image, int x)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getAlpha() > 0)
            return y;

    return -1;
}

/** A fingerprint of 64 hexadecimal digits. */
const juce::String validFingerprint = textOf (hashOf (70));

class WaveformComponentTest : public ::testing::Test
{
protected:
    // The cache refers to the fixture's client and library, so it has to go before them, as it
    // does when a test holds it in a local variable.
    std::unique_ptr<WaveformPreviewCache> makeCache()
    {
        WaveformPreviewCache::Setup setup;
        // Small timings let the queue send its requests well within the time the tests wait for
        // them.
        setup.queueTiming = {5, 5, 5};
        return std::make_unique<WaveformPreviewCache> (api, library,
                                                       folder.get().getChildFile ("waveforms.db"), setup);
    }

    CloudItem addItem (const juce::String& name, bool isFolder, juce::uint64 flags,
                       const juce::String& fingerprint)
    {
        // Each call makes a new identifier, so a test can add several items of the same name.
        const juce::Uuid uuid;
        // The function returns a value, so it cannot use ASSERT_TRUE, which returns without one. A
        // failed insert is reported here and the test goes on.
        EXPECT_TRUE (
            svtest::insertLibraryRow (library.getDb(), uuid, SpecialUuids::rootItem, name, isFolder, flags));
        auto item = CloudItem::forUuid (library, uuid);

        // An empty fingerprint leaves the attribute unset, which is how the tests make an item
        // that has none.
        if (fingerprint.isNotEmpty())
            item.setAttribute (DatabaseIds::fingerprint, fingerprint);

        return item;
    }

    // The record is written straight into the cache's table under its hash, so a test can make a
    // preview arrive without the service.
    void storePreview (WaveformPreviewCache& cache, const juce::MemoryBlock& hash,
                       const WaveformPreviewData& preview)
    {
        juce::MemoryBlock blob;
        preview.writeBlock (blob);
        StatementResetter statement (cache.getDatabase(),
                                     "insert into cachedata (hash, lastTouched, data) values (?, 1, ?)");
        statement->bindBlob (1, hash.getData(), hash.getSize());
        statement->bindBlob (2, blob.getData(), blob.getSize());
        // A failure here ends this helper but not the test that called it.
        ASSERT_TRUE (statement->step());
    }

    /** Renders the component, waiting for its merged re-render, and writes the picture. */
    juce::Image snapshot (WaveformComponent& component, const juce::String& pngName)
    {
        juce::Image image;
        // A resize is rendered later, from the message loop, so pictures are taken until one has
        // ink. If none ever has, the wait runs out and the last, blank picture is returned for the
        // test to fail on.
        svtest::pumpMessagesUntil (
            [&]
            {
                image = component.createComponentSnapshot (component.getLocalBounds());
                return imagecheck::countPixels (image, [] (juce::Colour c) { return c.getAlpha() > 0; }) > 0;
            });

        const auto folderForPictures = svtest::getTestOutputFolder();
        folderForPictures.createDirectory();
        const auto file = folderForPictures.getChildFile (pngName);
        // A file stream continues at the end of an existing file, so a picture left by an earlier
        // run has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out)) << pngName;
        return image;
    }

    /** The item form of a component for the record, sized and rendered at once. */
    std::unique_ptr<WaveformComponent> rendered (WaveformPreviewCache& cache,
                                                 const WaveformPreviewData& preview, int width, int height)
    {
        // The record is handed to the component directly and nothing is stored, so the same hash
        // can serve every drawing.
        const auto hash = hashOf (60);
        auto component = std::make_unique<WaveformComponent> (preview, cache, hash,
                                                              addItem ("drawn.wav", false, 0, textOf (hash)));
        component->setSize (width, height);
        // Rendering by a direct call spares the test from waiting for the merged render that the
        // resize asks for.
        component->renderImage();
        return component;
    }

    // The order of these members matters: the option below takes its path from the folder, the
    // client uses the status, and the library gets a pointer to the notifier. Each is built before
    // its user and destroyed after it.
    svtest::TempFolder folder;
    svtest::RecordingStatus status;
    CountingWaveformApi api{status, nullptr};
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, folder.get().getFullPathName()};
    svtest::ScopedAppOption mode{SettingsKeys::spectrum_waveforms_2, 0};
    // Several tests change entries of the shared colour table. The guard keeps such a change from
    // reaching the next test.
    svtest::ColourTableGuard colours;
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

    const Case cases[] = {
        {"a folder", addItem ("Drums", true, 0, valid)},
        {"no fingerprint", addItem ("a.wav", false, 0, {})},
        {"a fingerprint that is no SHA-256", addItem ("b.wav", false, 0, valid.dropLastCharacters (2))},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto component = createWaveformComponent (*cache, c.item);
        // The placeholder carries no item, and that is how the tests tell it from a waveform that
        // is still waiting.
        EXPECT_TRUE (component->getItem().isNull());
        EXPECT_FALSE (component->isWaitingForPreview());
    }

    // In mode 3 even an item with a valid fingerprint gets the placeholder. The option stays set
    // to the end of the test, so the item is made and the wait passes under it.
    const svtest::ScopedAppOption noWaveforms (SettingsKeys::spectrum_waveforms_2, 3);
    EXPECT_TRUE (createWaveformComponent (*cache, addItem ("c.wav", false, 0, valid))->getItem().isNull());

    // The wait is longer than the 250 ms to a component's first look, so a request made by mistake
    // would have been counted.
    svtest::pumpMessagesFor (600);
    EXPECT_EQ (api.calls.load(), 0);
}

TEST_F (WaveformComponentTest, AMissingPreviewIsRequestedOnceAndPolledUntilItArrives)
{
    auto cache = makeCache();
    const auto item = addItem ("kick.wav", false, 0, textOf (hashOf (2)));

    const auto component = createWaveformComponent (*cache, item);
    ASSERT_EQ (component->getItem(), item);
    // The states in these tests are 0 for nothing known yet, 1 for a present waveform and 2 for
    // the marker that there is none.
    EXPECT_EQ (component->getPreview().state, 0);
    EXPECT_TRUE (component->isWaitingForPreview());

    // The service knows no preview: the marker arrives, and the polling stops on it.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !component->isWaitingForPreview(); }));
    EXPECT_EQ (component->getPreview().state, 2);
    EXPECT_EQ (api.calls.load(), 1);
}

TEST_F (WaveformComponentTest, PollingGivesUpWhenNothingArrives)
{
    // A failed request stores no marker, unlike a successful one with an empty result, so the
    // component has nothing to stop on but its own limit.
    api.outcome = ServerOutcome::failed;
    auto cache = makeCache();
    const auto component =
        createWaveformComponent (*cache, addItem ("kick.wav", false, 0, textOf (hashOf (3))));

    // The component looks first after 250 ms and then for another 7500 ms, 7750 in all, so this
    // wait is given a generous limit of its own.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !component->isWaitingForPreview(); }, 30000));
    EXPECT_EQ (component->getPreview().state, 0);
    EXPECT_GE (api.calls.load(), 1) << "asked, and asked again by the queue, not by the component";
}

TEST_F (WaveformComponentTest, AnItemWaitsForItsAnalysisBeforeAsking)
{
    auto cache = makeCache();
    // The item starts with a fingerprint that is valid in form but not final, so it is the
    // analysis flag alone that holds the request back.
    const auto item =
        addItem ("new.wav", false, juce::uint64 (1) << CloudItemFlags::ANALYSE_HASH, textOf (hashOf (9)));

    const auto component = createWaveformComponent (*cache, item);
    ASSERT_EQ (component->getItem(), item);

    // This covers the first look at 250 ms and the next one 1000 ms later, at 1250, and both must
    // pass without a request.
    svtest::pumpMessagesFor (1500);
    EXPECT_TRUE (component->isWaitingForPreview());
    EXPECT_EQ (api.calls.load(), 0);

    // The analysis ends with the item's real fingerprint.
    item.setAttribute (DatabaseIds::fingerprint, textOf (hashOf (4)));
    // The flag is cleared last. Once it is gone the component may ask, and by then the final
    // fingerprint has to be in place.
    item.setFlagBit (CloudItemFlags::ANALYSE_HASH, false);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !component->isWaitingForPreview(); }));
    EXPECT_EQ (component->getPreview().state, 2);
    // The answer lies under the new fingerprint and not under the one the component was made with,
    // so the fingerprint was read again before asking.
    EXPECT_EQ (cache->getDataFromCache (hashOf (4)).state, 2);
}

TEST_F (WaveformComponentTest, DrawsThePreviewCentredAndInTheSchemeColours)
{
    auto cache = makeCache();
    // The record is in the cache before the component is made, so it is there from the start and
    // no polling begins.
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
    // Column 150 of 300 shows a level of about 31 of 63, so its bar takes about half of the 48
    // rows and stays clear of the top.
    EXPECT_EQ (light.getPixelAt (150, 0).getAlpha(), 0) << "half scale leaves the top clear";

    // A dark background colours the bars by their spectrum; the bars stay centred.
    SvColours::searchRowBg = juce::Colour (0xff202020);
    const svtest::ScopedAppOption spectrum (SettingsKeys::spectrum_waveforms_2, 1);
    // A new component is made after the background and the mode have changed, so its first
    // rendering already uses both.
    const auto coloured = createWaveformComponent (*cache, item);
    coloured->setSize (200, 48);
    const auto dark = snapshot (*coloured, "waveform_component_dark.png");
    ASSERT_EQ (dark.getWidth(), 200);

    // At a width of 200 these columns show points near 20 and 190, whose spectral values are about
    // 6 and 60, far enough apart to differ in hue.
    const auto left = dark.getPixelAt (20, 24), right = dark.getPixelAt (190, 24);
    EXPECT_GT (left.getAlpha(), 0);
    EXPECT_GT (right.getAlpha(), 0);
    EXPECT_NE (left.getHue(), right.getHue()) << "low and high points differ in colour";
    EXPECT_EQ (inkHeight (dark, 100) % 2, 0) << "bars are symmetric about the middle";
}

TEST_F (WaveformComponentTest, ColumnsFallOnPointsInSinglePrecision)
{
    struct Case
    {
        int width, x, point;
    };

    // A column falls on the whole part of x * (1 / width) * 200, worked out in this order in
    // single precision. Column 6 of 100 gives 12, but column 5 gives 9, as the product stays just
    // below 10. Exact arithmetic would give 10 and move peaks to other columns. Results are
    // limited to 199, which is what column 100 of 100 gets.
    const Case cases[] = {
        {100, 0, 0},
        {100, 5, 9},
        {100, 6, 12},
        {100, 99, 197}, // 5 * (1 / 100) * 200 is just
                        // below 10
        {200, 5, 4},
        {200, 6, 6},
        {200, 199, 199}, // likewise 5 * (1 / 200) * 200 just below 5
        {400, 200, 100},
        {400, 201, 100},
        {400, 399, 199},
        {100, 100, 199},
        {1, 0, 0},
        {0, 0, 0}, // past the last column and no width stay in range
    };

    for (const auto& c : cases)
        EXPECT_EQ (WaveformComponent::pointForColumn (c.x, c.width), c.point)
            << "width " << c.width << ", column " << c.x;
}

TEST_F (WaveformComponentTest, EachColumnShowsTheLargestPeakSinceThePreviousColumn)
{
    // At a height of 128 a peak p draws a bar of exactly 2p + 2 pixels, centred; level-0 points
    // draw the 2-pixel line.
    constexpr int height = 128;
    auto cache = makeCache();

    struct Case
    {
        const char* what;
        int width;
        WaveformPreviewData preview;
        std::map<int, int> barHeights; // every column not named draws the 2-pixel line
    };

    // A column shows the largest peak of the points after the previous column's point up to its
    // own. At 100 pixels column 5 ends at point 9 and column 6 at 12, so a spike at 10 is drawn by
    // column 6. The last column takes the rest as well: at 50 pixels column 49 falls on 196 yet
    // shows a spike at 198, with 2 * 30 + 2 = 62 pixels. In wide images a column without a new
    // point repeats the previous one.
    const Case cases[] = {
        {"100 px: column 5 ends at point 9", 100, spikes ({{9, 40}}), {{5, 82}}},
        {"100 px: point 10 belongs to column 6", 100, spikes ({{10, 40}}), {{6, 82}}},
        {"100 px: a skipped point keeps its peak", 100, spikes ({{1, 40}, {2, 10}}), {{1, 82}}},
        {"100 px: the points after the last column's own", 100, spikes ({{199, 63}}), {{99, 128}}},
        {"50 px: the points after the last column's own", 50, spikes ({{198, 30}}), {{49, 62}}},
        {"200 px: column 5 repeats point 4", 200, spikes ({{4, 30}}), {{4, 62}, {5, 62}}},
        {"200 px: point 5 is drawn by column 6", 200, spikes ({{5, 40}}), {{6, 82}}},
        {"400 px: neighbours repeat a point", 400, spikes ({{100, 40}}), {{200, 82}, {201, 82}}},
        {"400 px: the first point", 400, spikes ({{0, 63}}), {{0, 128}, {1, 128}}},
        {"400 px: the last point", 400, spikes ({{199, 20}}), {{398, 42}, {399, 42}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto component = rendered (*cache, c.preview, c.width, height);
        const auto& image = component->getImage();
        // The size is checked first, so that the loop below does not read pixels outside the
        // image.
        ASSERT_EQ (image.getWidth(), c.width);
        ASSERT_EQ (image.getHeight(), height);

        for (int x = 0; x < c.width; ++x)
        {
            const auto named = c.barHeights.find (x);
            // The columns that are not named are checked too, so a peak that spills into a
            // neighbour fails the test.
            const int expected = named != c.barHeights.end() ? named->second : 2;
            EXPECT_EQ (inkHeight (image, x), expected) << "column " << x;
            // A bar of 82 pixels has to start at row (128 - 82) / 2 = 23, which leaves 23 clear
            // rows above and below it.
            EXPECT_EQ (inkTop (image, x), (height - expected) / 2) << "column " << x;
        }
    }
}

TEST_F (WaveformComponentTest, BarColoursFollowTheWaveformMode)
{
    auto cache = makeCache();
    const auto dark = juce::Colour (0xff202020);

    struct Case
    {
        const char* what;
        int mode;
        juce::uint8 spectral, saturation;
        bool lightRows;
        juce::Colour expected;
        bool hueOnly; // the gradient modes are checked by the hue they take
    };

    // Light rows win over the mode, and mode 4 gives the light colour on dark rows too. In mode 1
    // the spectral value is the hue as a part of 63, so 21 is a third of the circle, pure green,
    // and a saturation of 0 gives white. Modes outside 0 to 5 count as the nearer end, so 9 draws
    // like 5 and -1 like 0.
    const Case cases[] = {
        {"light rows: the light colour", 0, 63, 15, true, SvColours::searchWaveformFgLight, false},
        {"mode 4: the light colour", 4, 63, 15, false, SvColours::searchWaveformFgLight, false},
        {"mode 1: hue from the spectral byte", 1, 21, 15, false, juce::Colour (0xff00ff00), false},
        {"mode 1: no saturation is white", 1, 42, 0, false, juce::Colour (0xffffffff), false},
        {"mode 0: low spectrum is the bass colour", 0, 0, 15, false, SvColours::waveformBassColour, true},
        {"mode 0: high spectrum is the high colour", 0, 63, 15, false, SvColours::waveformHighColour, true},
        {"mode 2 swaps: low spectrum", 2, 0, 15, false, SvColours::waveformHighColour, true},
        {"mode 2 swaps: high spectrum", 2, 63, 15, false, SvColours::waveformBassColour, true},
        {"mode 5 is a gradient mode", 5, 0, 15, false, SvColours::waveformBassColour, true},
        {"a mode above 5 counts as 5", 9, 0, 15, false, SvColours::waveformBassColour, true},
        {"a negative mode counts as 0", -1, 63, 15, false, SvColours::waveformHighColour, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const svtest::ScopedAppOption caseMode (SettingsKeys::spectrum_waveforms_2, c.mode);
        // The brightness of the row background decides between the light and the dark drawing, so
        // it is set again for each case.
        SvColours::searchRowBg = c.lightRows ? juce::Colour (0xfff9f9f9) : dark;

        const auto component = rendered (*cache, uniform ({63, c.spectral, c.saturation}), 40, 20);
        const auto pixel = component->getImage().getPixelAt (20, 10);
        // At full level the bar covers the middle pixel. The check makes sure that ink was hit,
        // because the hue of an empty pixel would mean nothing.
        ASSERT_EQ (pixel.getAlpha(), 255);

        if (c.hueOnly)
            EXPECT_NEAR (pixel.getHue(), c.expected.getHue(), 0.02f) << pixel.toDisplayString (true);
        else
            EXPECT_EQ (pixel, c.expected) << pixel.toDisplayString (true);
    }
}

TEST_F (WaveformComponentTest, ModeThreeShowsTheDashForAPresentPreview)
{
    auto cache = makeCache();
    const svtest::ScopedAppOption noWaveforms (SettingsKeys::spectrum_waveforms_2, 3);

    // The component is built directly, since createWaveformComponent would give the placeholder in
    // this mode and the case of a present record would not be reached.
    const auto component = rendered (*cache, uniform ({63, 30, 15}), 60, 24);
    const auto& image = component->getImage();

    EXPECT_EQ (image.getPixelAt (0, 0), SvColours::searchRowBg);
    EXPECT_EQ (image.getPixelAt (59, 23), SvColours::searchRowBg);
    const auto dash =
        imagecheck::countPixels (image, [] (juce::Colour c)
                                 { return imagecheck::coloursAreClose (c, SvColours::searchRowTextFg, 60); });
    EXPECT_GT (dash, 0) << "the dash is drawn";
    // The bound is 360 of the 1440 pixels. The record has every point at full level, so a drawn
    // waveform would cover far more than a dash does.
    EXPECT_LT (dash, 60 * 24 / 4) << "and no waveform";
}

TEST_F (WaveformComponentTest, OutOfRangeBytesDrawAsTheirLimits)
{
    // Records come from files, so any byte may hold anything: each draws like its largest valid
    // value (a spectral byte beyond 63 would otherwise wrap the hue round, a saturation beyond 15
    // oversaturate the gradient's paler middle colours).
    auto cache = makeCache();
    SvColours::searchRowBg = juce::Colour (0xff202020);

    struct Case
    {
        const char* what;
        int mode;
        WaveformPreviewData::Column raw, limited;
    };

    // The limits are 63 for the level and the spectral value and 15 for the saturation, in that
    // order, so {255, 255, 255} has to draw like {63, 63, 15}. Each case uses a mode in which the
    // byte in question affects the colour.
    const Case cases[] = {
        {"spectral byte, HSB mode", 1, {40, 100, 15}, {40, 63, 15}},
        {"saturation byte, gradient", 0, {40, 30, 200}, {40, 30, 15}},
        {"every byte at 255", 1, {255, 255, 255}, {63, 63, 15}},
        {"peak and saturation at 255, swapped gradient", 2, {255, 30, 255}, {63, 30, 15}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const svtest::ScopedAppOption caseMode (SettingsKeys::spectrum_waveforms_2, c.mode);
        // Both pictures are made with the same size, mode and background, so any difference
        // between them comes from the bytes alone.
        const auto raw = rendered (*cache, uniform (c.raw), 50, 30);
        const auto limited = rendered (*cache, uniform (c.limited), 50, 30);
        EXPECT_TRUE (imagecheck::imagesAreEqual (raw->getImage(), limited->getImage()));
    }
}

TEST_F (WaveformComponentTest, ChecksGrowAfterTheRequestAndStopAfterTheFifth)
{
    api.outcome = ServerOutcome::failed; // nothing ever arrives
    auto cache = makeCache();
    const auto hash = hashOf (11);
    // A record of state 0 makes the component start waiting as soon as it is built.
    WaveformComponent component (WaveformPreviewData (0), *cache, hash,
                                 addItem ("late.wav", false, 0, textOf (hash)));

    ASSERT_EQ (component.getCheckIntervalForTests(), 250) << "the first look";

    // The request, then five checks 500 to 2500 ms apart; the fifth empty answer ends it.
    const int expected[] = {500, 1000, 1500, 2000, 2500, 0};
    int sinceRequest = 0;

    for (auto interval : expected)
    {
        // Running the checks by hand lets the test read the planned intervals without waiting for
        // them.
        component.checkForPreviewForTests();
        EXPECT_EQ (component.getCheckIntervalForTests(), interval);
        sinceRequest += interval;
    }

    // The sum is 500 + 1000 + 1500 + 2000 + 2500. The 250 ms before the first look are not part of
    // it, as they pass before the request.
    EXPECT_EQ (sinceRequest, 7500);
    EXPECT_FALSE (component.isWaitingForPreview());
    EXPECT_EQ (component.getPreview().state, 0) << "the last record stays";
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return api.calls.load() > 0; })) << "it was asked for";
}

TEST_F (WaveformComponentTest, PendingAnalysisHoldsTheRequestBack)
{
    api.outcome = ServerOutcome::failed;
    auto cache = makeCache();

    struct Case
    {
        int bit;
        bool pending;
    };

    // The first five bits stand for analysis still to be done, and any one of them is enough to
    // hold the request back. The others must not delay it, even the one for a read error.
    const Case cases[] = {
        {CloudItemFlags::ANALYSIS_BIT_1, true},
        {CloudItemFlags::ANALYSE_HASH, true},
        {CloudItemFlags::ANALYSE_PITCH, true},
        {CloudItemFlags::ANALYSIS_BIT_40, true},
        {CloudItemFlags::PREVIEW_AI, true},
        {CloudItemFlags::SYNCED, false},
        {CloudItemFlags::HIDDEN, false},
        {44, false},
        {CloudItemFlags::ANALYSIS_READ_ERROR, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("flag bit " + juce::String (c.bit));
        // Each bit gets a hash of its own, so no case finds a record or a request left by another.
        const auto hash = hashOf (100 + c.bit);
        const auto item = addItem ("new.wav", false, CloudItemFlags::mask (c.bit), textOf (hash));
        WaveformComponent component (WaveformPreviewData (0), *cache, hash, item);

        if (c.pending)
        {
            // The interval stays at 1000 ms while the analysis is pending. These looks do not
            // count towards the five, so a long analysis does not use up the waiting time for the
            // preview.
            for (int check = 0; check < 3; ++check)
            {
                component.checkForPreviewForTests();
                EXPECT_EQ (component.getCheckIntervalForTests(), 1000);
            }

            item.setFlagBit (c.bit, false);
        }

        // Asked once the analysis is done; the checks then start at 500 ms.
        component.checkForPreviewForTests();
        EXPECT_EQ (component.getCheckIntervalForTests(), 500);
        // The look after the request finds nothing, as every request fails here, and so the
        // interval grows from 500 to 1000.
        component.checkForPreviewForTests();
        EXPECT_EQ (component.getCheckIntervalForTests(), 1000);
    }
}

TEST_F (WaveformComponentTest, AnArrivingRecordEndsTheChecks)
{
    api.outcome = ServerOutcome::failed;
    auto cache = makeCache();

    struct Case
    {
        const char* what;
        WaveformPreviewData arriving;
        bool drawn;
    };

    // The second record is the marker for an item without a waveform. It ends the checks just as a
    // waveform does, but there is no picture to wait for.
    const Case cases[] = {
        {"a waveform", uniform ({63, 30, 15}), true},
        {"no waveform", WaveformPreviewData (2), false},
    };

    int seed = 20;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto hash = hashOf (++seed);
        WaveformComponent component (WaveformPreviewData (0), *cache, hash,
                                     addItem ("arrives.wav", false, 0, textOf (hash)));
        // The component needs a size, or the arriving waveform would have no area to be rendered
        // in.
        component.setSize (80, 20);

        component.checkForPreviewForTests(); // the request
        component.checkForPreviewForTests(); // an empty answer
        // The interval of 1000 ms shows that the request and one empty look are over and that the
        // component is still waiting when the record is stored.
        ASSERT_EQ (component.getCheckIntervalForTests(), 1000);

        // The failing client cannot deliver anything, so the record is placed in the cache between
        // two checks, and the next check has to find it there.
        storePreview (*cache, hash, c.arriving);
        component.checkForPreviewForTests();
        EXPECT_EQ (component.getCheckIntervalForTests(), 0);
        EXPECT_EQ (component.getPreview().state, c.arriving.state);

        if (c.drawn)
        {
            EXPECT_TRUE (svtest::pumpMessagesUntil (
                [&]
                { return component.getImage().isValid() && !imagecheck::isBlank (component.getImage()); }))
                << "the arrival is rendered";
        }
    }
}

TEST_F (WaveformComponentTest, AFingerprintThatIsNoSha256IsNeverAskedFor)
{
    // The key comes empty (or wrong) when the item's analysis had still to run, so the fingerprint
    // is read at the first check; anything but 64 hexadecimal digits stops the checks unasked.
    auto cache = makeCache();
    const auto digits = validFingerprint;

    struct Case
    {
        const char* what;
        juce::String fingerprint;
        int keySize;
        bool asked;
    };

    // The letter, the blank and the 0x prefix keep the length at 64, so counting characters is not
    // enough to refuse them. The 33-byte key shows that a key cannot stand in for a missing
    // fingerprint, and the 31-byte one that a wrong key does no harm when the fingerprint is
    // valid. The three accepted fingerprints differ, so each needs an answer of its own.
    const Case cases[] = {
        {"empty", {}, 0, false},
        {"63 digits", digits.dropLastCharacters (1), 0, false},
        {"65 digits", digits + "a", 0, false},
        {"a letter that is no digit", digits.replaceSection (10, 1, "g"), 0, false},
        {"a blank among the digits", digits.replaceSection (10, 1, " "), 0, false},
        {"a 0x prefix", "0x" + digits.substring (2), 0, false},
        {"a key of 33 bytes and no fingerprint", {}, 33, false},
        {"64 digits", digits, 0, true},
        {"64 upper-case digits", textOf (hashOf (71)).toUpperCase(), 0, true},
        {"64 digits, a short key", textOf (hashOf (72)), 31, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto item = addItem ("odd.wav", false, 0, c.fingerprint);
        // The client counts over all cases, so each one compares with the count at its own start.
        const int callsBefore = api.calls.load();
        WaveformComponent component (WaveformPreviewData (0), *cache,
                                     juce::MemoryBlock ((size_t)c.keySize, true), item);

        component.checkForPreviewForTests();
        // An interval of 500 means that the request was made, and 0 that the checks have ended
        // without one.
        EXPECT_EQ (component.getCheckIntervalForTests(), c.asked ? 500 : 0);

        if (c.asked)
        {
            EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return api.calls.load() > callsBefore; }));
            // The client succeeds with an empty result here, so the marker of state 2 is what gets
            // stored. Looking it up by the key made from the fingerprint shows that the
            // component's own key, empty or too short, was not used.
            const auto expectedKey = WaveformPreviewCache::hashFromFingerprint (c.fingerprint);
            EXPECT_TRUE (
                svtest::pumpMessagesUntil ([&] { return cache->getDataFromCache (expectedKey).state == 2; }))
                << "the answer is stored under the fingerprint's own key";
        }
        else
        {
            // A request queued by mistake gets time to reach the client before the count is
            // compared.
            svtest::pumpMessagesFor (100);
            EXPECT_EQ (api.calls.load(), callsBefore);
        }
    }
}

TEST_F (WaveformComponentTest, AColourSchemeChangeRendersAgainAtOnce)
{
    auto cache = makeCache();
    const auto hash = hashOf (80);
    WaveformComponent component (uniform ({63, 30, 15}), *cache, hash,
                                 addItem ("scheme.wav", false, 0, textOf (hash)));
    // The bars are drawn in the light colour because the fixture sets mode 0 and leaves the light
    // row background in place.
    component.setSize (40, 20); // the merged render of the resize is its only one
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return component.getImage().isValid(); }));
    ASSERT_EQ (component.getImage().getPixelAt (20, 10), SvColours::searchWaveformFgLight);

    // No resize follows: only the scheme change can bring the new colour in.
    SvColours::searchWaveformFgLight = juce::Colour (0xffc02040);
    // The colour is changed before the option, because the option sets off the rendering and the
    // new colour has to be in the table by then.
    const svtest::ScopedAppOption scheme (SettingsKeys::colour_scheme_2, "another scheme");

    // The pixel lies in the middle of a bar at full level, so it takes the new colour as soon as
    // the picture has been drawn again.
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&] { return component.getImage().getPixelAt (20, 10) == juce::Colour (0xffc02040); }));
}
