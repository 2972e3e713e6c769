// The rows of the Audio Filters dock against a live search query: what they write once the user
// lets go, how they follow the query without writing back, which rows a query shows, the tempo
// scale and Match Tempo, and the release-date presets and labels under a fixed clock.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_audio_attribute_table.h>
#include <sidebars/filters/sv_audio_filter_rows.h>
#include <sidebars/properties/sv_properties_viewport.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_release_dates.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/tag_test_helpers.h>

#include <ui/colour_table_guard.h>

#include <gtest/gtest.h>

#include <limits>

namespace audiofilterrowstest
{
using namespace AudioFilters;

constexpr float lowestFloat = std::numeric_limits<float>::lowest();
constexpr float highestFloat = std::numeric_limits<float>::max();

/** Counts the query's notifications. */
struct QueryWatcher : public svsdk::SearchQuery::Listener
{
    explicit QueryWatcher (svsdk::SearchQuery& q) : query (q) { query.addListener (this); }
    ~QueryWatcher() override { query.removeListener (this); }
    void searchQueryChanged() override { ++notifications; }

    svsdk::SearchQuery& query;
    int notifications = 0;
};

/** Lets the slider report a change as the user's mouse would, then lets the row's timer tick. */
template <typename RowType>
void userMoves (RowType& row, float low, float high)
{
    row.getSlider().lowValue = low;
    row.getSlider().highValue = high;
    row.getSlider().updateHandlePositions();
    row.getSlider().onChange();
}

TEST (AudioFilterRowsTest, TheLengthRowWritesItsWindowOnceTheButtonIsReleased)
{
    svsdk::SearchQuery query (nullptr, nullptr);
    LengthRow row (query);
    row.setSize (260, 68);
    const auto& range = row.getRange();
    bool held = true;
    row.isButtonHeld = [&held] { return held; };

    userMoves (row, 0.0f, 0.6f);
    EXPECT_TRUE (row.isTimerRunning());

    // However often the timer ticks while the button is held, the query stays as it was.
    for (int tick = 0; tick < 50; ++tick)
        row.timerCallback();

    EXPECT_FALSE (query.hasAttributeFilter (6));
    EXPECT_TRUE (row.isTimerRunning());

    held = false;
    row.timerCallback();
    EXPECT_FALSE (row.isTimerRunning());
    ASSERT_TRUE (query.hasAttributeFilter (6));
    EXPECT_EQ (query.getAttributeFilterRange (6).first, lowestFloat);
    EXPECT_FLOAT_EQ (query.getAttributeFilterRange (6).second, range.convertFrom0to1 (0.6f));

    // Back at the top end: the full range is no filter at all.
    userMoves (row, 0.0f, 1.0f);
    row.timerCallback();
    EXPECT_FALSE (query.hasAttributeFilter (6));

    // Both ends moved in: both bounds are attribute values.
    userMoves (row, 0.25f, 0.75f);
    row.timerCallback();
    EXPECT_FLOAT_EQ (query.getAttributeFilterRange (6).first, range.convertFrom0to1 (0.25f));
    EXPECT_FLOAT_EQ (query.getAttributeFilterRange (6).second, range.convertFrom0to1 (0.75f));
}

TEST (AudioFilterRowsTest, SliderRowsFollowTheQueryWithoutWritingBack)
{
    svsdk::SearchQuery query (nullptr, nullptr);
    StereoRow row (query);
    row.setSize (260, 68);
    const auto& range = row.getRange();
    auto& slider = row.getSlider();

    struct Case
    {
        const char* what;
        float min, max;
        bool filter;
        float low, high; // the slider afterwards
    };

    const Case cases[] = {
        {"an upper bound only", lowestFloat, range.convertFrom0to1 (0.6f), true, 0.0f, 0.6f},
        {"both bounds", range.convertFrom0to1 (0.2f), range.convertFrom0to1 (0.4f), true, 0.2f, 0.4f},
        {"no filter", 0.0f, 0.0f, false, 0.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.filter)
            query.setAttributeFilter (12, c.min, c.max);
        else
            query.removeAttributeFilter (12);

        row.updateFromQuery();
        EXPECT_NEAR (slider.lowValue, c.low, 1e-5f);
        EXPECT_NEAR (slider.highValue, c.high, 1e-5f);
        EXPECT_FALSE (row.isTimerRunning()) << "following the query never schedules a write";
    }
}

TEST (AudioFilterRowsTest, TempoScaleAndItsWrites)
{
    struct Point
    {
        float position, bpm;
    };

    for (auto p : {Point{0.0f, 10.0f}, Point{0.05f, 50.0f}, Point{0.25f, 50.0f + 0.2f / 0.45f * 75.0f},
                   Point{0.5f, 125.0f}, Point{0.95f, 170.0f}, Point{1.0f, 999.0f}})
    {
        SCOPED_TRACE (p.position);
        EXPECT_NEAR (tempoForPosition (p.position), p.bpm, 1e-3f);
        EXPECT_NEAR (positionForTempo (p.bpm), p.position, 1e-5f);
    }

    EXPECT_LT (positionForTempo (5.0f), 0.0f);
    EXPECT_EQ (positionForTempo (2000.0f), 1.0f);

    svsdk::SearchQuery query (nullptr, nullptr);
    RowServices services;
    services.auditionTempo = [] { return 128.0; };
    BpmSelectorRow row (query, services);
    row.setSize (260, 68);
    row.isButtonHeld = [] { return false; };

    // The slider writes whole tempos.
    userMoves (row, 0.05f, 0.5f);
    row.timerCallback();
    EXPECT_TRUE (query.getPropertyAsBool (svsdk::Ids::useBpm));
    EXPECT_TRUE (query.getProperty (svsdk::Ids::minBpm).isInt());
    EXPECT_EQ ((int)query.getProperty (svsdk::Ids::minBpm), 50);
    EXPECT_EQ ((int)query.getProperty (svsdk::Ids::maxBpm), 125);

    // Both ends back: the range is out of the search, its bounds the scale's ends as doubles.
    userMoves (row, 0.0f, 1.0f);
    row.timerCallback();
    EXPECT_FALSE (query.getPropertyAsBool (svsdk::Ids::useBpm));
    EXPECT_TRUE (query.getProperty (svsdk::Ids::minBpm).isDouble());
    EXPECT_EQ ((double)query.getProperty (svsdk::Ids::minBpm), 10.0);
    EXPECT_EQ ((double)query.getProperty (svsdk::Ids::maxBpm), 999.0);

    // Match Tempo: 6 BPM either side of the audition tempo, unrounded; the slider follows.
    row.getMatchTempoButton().triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return query.getPropertyAsBool (svsdk::Ids::useBpm); }));
    EXPECT_TRUE (query.getProperty (svsdk::Ids::minBpm).isDouble());
    EXPECT_EQ ((double)query.getProperty (svsdk::Ids::minBpm), 122.0);
    EXPECT_EQ ((double)query.getProperty (svsdk::Ids::maxBpm), 134.0);
    row.updateFromQuery();
    EXPECT_NEAR (row.getSlider().lowValue, positionForTempo (122.0f), 1e-6f);
    EXPECT_NEAR (row.getSlider().highValue, positionForTempo (134.0f), 1e-6f);
    EXPECT_FALSE (row.isTimerRunning());

    // A range whose minimum is above its maximum leaves the slider where it was.
    query.setProperty (svsdk::Ids::minBpm, 150);
    query.setProperty (svsdk::Ids::maxBpm, 100);
    row.updateFromQuery();
    EXPECT_NEAR (row.getSlider().lowValue, positionForTempo (122.0f), 1e-6f);

    // Value texts: the rounded tempo inside, nothing at the ends.
    EXPECT_EQ (row.getSlider().valueToText (0.5f), "125");
    EXPECT_EQ (row.getSlider().valueToText (0.0f), "");
    EXPECT_EQ (row.getSlider().valueToText (1.0f), "");
}

TEST (AudioFilterRowsTest, ReleaseDatePresetsAndLabelsUnderAFixedClock)
{
    const auto now = juce::Time (2024, 3, 20, 15, 30, 12, 345, true).toMilliseconds(); // 20 April 2024, local
    svsdk::SearchQuery query (nullptr, nullptr);
    RowServices services;
    services.clock = [now] { return now; };
    ReleasedDateSelectorRow row (query, services);
    row.setSize (260, 68);
    row.isButtonHeld = [] { return false; };

    struct Preset
    {
        int item;
        double min;
    };

    for (auto p : {Preset{ReleasedDateSelectorRow::lastWeek, 0.9}, Preset{ReleasedDateSelectorRow::lastMonth, 0.8},
                   Preset{ReleasedDateSelectorRow::lastYear, 0.5}})
    {
        SCOPED_TRACE (p.item);
        row.applyPreset (p.item);
        EXPECT_TRUE (query.getPropertyAsBool (svsdk::Ids::useReleasedDate));
        EXPECT_DOUBLE_EQ ((double)query.getProperty (svsdk::Ids::minReleasedDate), p.min);
        EXPECT_EQ ((double)query.getProperty (svsdk::Ids::maxReleasedDate), 1.0);
        row.updateFromQuery();
        EXPECT_NEAR (row.getSlider().lowValue, (float)p.min, 1e-6f);
    }

    // "All" takes the range out of the search and the slider back to the full range.
    row.applyPreset (ReleasedDateSelectorRow::all);
    EXPECT_FALSE (query.getPropertyAsBool (svsdk::Ids::useReleasedDate));
    row.updateFromQuery();
    EXPECT_EQ (row.getSlider().lowValue, 0.0f);
    EXPECT_EQ (row.getSlider().highValue, 1.0f);

    // The menu offers the presets in this order.
    const auto menu = ReleasedDateSelectorRow::makePresetMenu();
    juce::StringArray names;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        names.add (it.getItem().text);

    EXPECT_EQ (names, juce::StringArray ({"Last week", "Last month", "Last year", "All"}));

    // The slider stores positions, not dates.
    userMoves (row, 0.25f, 0.75f);
    row.timerCallback();
    EXPECT_TRUE (query.getPropertyAsBool (svsdk::Ids::useReleasedDate));
    EXPECT_DOUBLE_EQ ((double)query.getProperty (svsdk::Ids::minReleasedDate), 0.25);
    EXPECT_DOUBLE_EQ ((double)query.getProperty (svsdk::Ids::maxReleasedDate), 0.75);

    // A stored range whose low end is above its high end leaves the slider alone.
    query.setProperty (svsdk::Ids::minReleasedDate, 0.8);
    query.setProperty (svsdk::Ids::maxReleasedDate, 0.6);
    row.updateFromQuery();
    EXPECT_NEAR (row.getSlider().lowValue, 0.25f, 1e-6f);
    EXPECT_NEAR (row.getSlider().highValue, 0.75f, 1e-6f);

    // Labels by day within 30 days, by month within the year, else the year; none at the ends.
    struct Label
    {
        float position;
        const char* text;
    };

    for (auto l : {Label{0.95f, "17 Apr 2024"}, Label{0.85f, "2 Apr 2024"}, Label{0.75f, "Feb 2024"},
                   Label{0.6f, "Oct 2023"},
                   Label{0.2f, "2012"}, Label{0.0f, ""}, Label{1.0f, ""}})
    {
        SCOPED_TRACE (l.position);
        EXPECT_EQ (row.getSlider().valueToText (l.position), l.text);
    }

    // 29 February, more than 30 days ago but within the month window: month and year.
    EXPECT_EQ (svsdk::releaseDateLabel (juce::Time (2024, 1, 29, 12, 0, 0, 0, true).toMilliseconds(), now),
               "Feb 2024");
}

//==============================================================================
/** A key catalogue with every note, and a page context for a query over it. */
struct DockFixture
{
    DockFixture()
    {
        catalogue.add (SpecialUuids::keyCategory, juce::Uuid::null(), "KEY");
        catalogue.add (SpecialUuids::contentTypeCategory, juce::Uuid::null(), "CONTENT TYPE");
        catalogue.add (SpecialUuids::loop, SpecialUuids::contentTypeCategory, "loop");
        catalogue.add (SpecialUuids::oneShot, SpecialUuids::contentTypeCategory, "one shot");

        for (auto& note : KeySelectionComponents::getNoteNames())
            catalogue.add (juce::Uuid(), SpecialUuids::keyCategory, note);

        system.tagManager = catalogue.get();
        context.query = &query;
        context.services = &system;
    }

    juce::StringArray shownRows (AudioAttributesSidebar::Inner& inner) const
    {
        juce::StringArray names;

        for (auto& row : inner.getRows())
            if (row->isVisible())
                names.add (row->getName().isEmpty() ? "padding " + juce::String (row->getHeight()) : row->getName());

        return names;
    }

    svtagtest::HandMadeCatalogue catalogue;
    SystemContext system;
    svsdk::SearchQuery query{nullptr, catalogue.get()};
    PageSearchContext context;
};

TEST (AudioFilterRowsTest, TheDockShowsTheRowsTheQueryAllows)
{
    DockFixture f;
    AudioAttributesSidebar::Inner inner (f.context);
    inner.setSize (260, 10);

    const juce::StringArray all{"Key",   "Tone",   "Length",           "Stereo Width", "Released Date",
                                "Loops", "Bpm",    "Swing",            "Rhythmic Density", "One Shots",
                                "Attack", "Decay", "padding 4",        "padding 14"};
    EXPECT_EQ (f.shownRows (inner), all);

    int sum = 0;

    for (auto& row : inner.getRows())
        sum += row->getHeight();

    EXPECT_EQ (inner.getRowsHeight(), sum);

    struct Case
    {
        const char* what;
        std::function<void (svsdk::SearchQuery&)> change;
        juce::StringArray rows;
    };

    const Case cases[] = {
        {"one-shots only: no tempo, swing, density or loop heading",
         [] (svsdk::SearchQuery& q) { q.setTagState (SpecialUuids::oneShot, 1); },
         {"Key", "Tone", "Length", "Stereo Width", "Released Date", "One Shots", "Attack", "Decay", "padding 4",
          "padding 14"}},
        {"loops only: no one-shot heading, attack or decay",
         [] (svsdk::SearchQuery& q)
         {
             q.setTagState (SpecialUuids::oneShot, 0);
             q.setTagState (SpecialUuids::loop, 1);
         },
         {"Key", "Tone", "Length", "Stereo Width", "Released Date", "Loops", "Bpm", "Swing", "Rhythmic Density",
          "padding 4", "padding 14"}},
        {"a similarity search: key, tempo and the final padding",
         [] (svsdk::SearchQuery& q)
         {
             q.setTagState (SpecialUuids::loop, 0);
             q.setProperty (svsdk::Ids::jamahookMode, 2);
         },
         {"Key", "Bpm", "padding 14"}},
        {"back to a plain search: every row again",
         [] (svsdk::SearchQuery& q) { q.setProperty (svsdk::Ids::jamahookMode, 0); }, all},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QueryWatcher watcher (f.query);
        c.change (f.query);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return watcher.notifications > 0; }));
        svtest::deliverPendingMessages();
        EXPECT_EQ (f.shownRows (inner), c.rows);
        EXPECT_EQ (inner.getHeight(), inner.getRowsHeight());
    }
}

TEST (AudioFilterRowsTest, AQueryChangeElsewhereMovesOnlyTheRowsItConcerns)
{
    DockFixture f;
    AudioAttributesSidebar::Inner inner (f.context);
    inner.setSize (260, 10);

    auto findRow = [&inner] (const juce::String& name) -> Row*
    {
        for (auto& row : inner.getRows())
            if (row->getName() == name)
                return row.get();

        return nullptr;
    };

    auto* length = dynamic_cast<LengthRow*> (findRow ("Length"));
    auto* swing = dynamic_cast<SwingRow*> (findRow ("Swing"));
    ASSERT_NE (length, nullptr);
    ASSERT_NE (swing, nullptr);
    QueryWatcher watcher (f.query);
    f.query.setAttributeFilter (20, swing->getRange().convertFrom0to1 (0.3f), highestFloat);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return watcher.notifications == 1; }));
    EXPECT_NEAR (swing->getSlider().lowValue, 0.3f, 1e-5f);

    f.query.setAttributeFilter (6, lowestFloat, length->getRange().convertFrom0to1 (0.5f));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return watcher.notifications == 2; }));

    EXPECT_NEAR (length->getSlider().highValue, 0.5f, 1e-5f);
    EXPECT_NEAR (swing->getSlider().lowValue, 0.3f, 1e-5f);
    EXPECT_EQ (swing->getSlider().highValue, 1.0f);
    EXPECT_FALSE (length->isTimerRunning() || swing->isTimerRunning());
}
TEST (AudioFilterRowsTest, TheToneGradientFollowsTheWaveformColoursAndTheTheme)
{
    svtest::ColourTableGuard colours;
    auto allAre = [] (const std::vector<juce::Colour>& stops, juce::Colour c)
    { return std::all_of (stops.begin(), stops.end(), [c] (juce::Colour s) { return s == c; }); };

    // A light sidebar, or mode 4, greys every stop.
    SvColours::sidebarBg = juce::Colour (0xfff0f0f0);
    EXPECT_TRUE (allAre (ToneRow::gradientColours (0), SvColours::searchWaveformFgLight));

    SvColours::sidebarBg = juce::Colour (0xff202428);
    EXPECT_TRUE (allAre (ToneRow::gradientColours (4), SvColours::searchWaveformFgLight));

    // Mode 1: the base colours' own hues at full brightness, red first and blue last.
    const auto spectrum = ToneRow::gradientColours (1);
    ASSERT_EQ (spectrum.size(), 5u);
    EXPECT_NEAR (spectrum[0].getHue(), 0.0f, 0.02f);
    EXPECT_NEAR (spectrum[4].getHue(), 42.0f / 63.0f, 0.001f);
    EXPECT_EQ (spectrum[2].getBrightness(), 1.0f);

    // Modes 0 and 2 take their hues from the bass-to-high band colours, mode 2 the other way round.
    const auto normal = ToneRow::gradientColours (0);
    const auto reversed = ToneRow::gradientColours (2);
    EXPECT_NE (normal[0].getHue(), reversed[0].getHue());
    EXPECT_FALSE (allAre (normal, normal[0]));
}
} // namespace audiofilterrowstest
