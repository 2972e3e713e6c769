// The beat ruler's grid: which division the zoom picks, where the lines fall and which carry
// labels, the line limit, the texts, and who is told about changes.

#include <common/sv_test_support.h>

#include <editor_views/editor_ruler_model.h>
#include <foundation/z_crash_submitter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
int countMajor (const zel::DataViewSnapLocations& lines)
{
    int n = 0;

    for (const auto& line : lines.locations)
        n += line.major ? 1 : 0;

    return n;
}
} // namespace

TEST (BeatBarRulerModel, DivisionTableNamesAndLengths)
{
    BeatBarRulerModel model;
    const auto& divisions = model.getDivisions();
    ASSERT_EQ (divisions.size(), 17u);

    const struct
    {
        int index;
        const char* name;
        double beats;
        int labelMultiple;
        bool listed, automatic;
    } cases[] = {
        {0, "1/64", 0.0625, 16, true, true}, {1, "1/48", 4.0 / 48, 12, true, false},
        {3, "1/24", 4.0 / 24, 6, true, false}, {4, "1/16", 0.25, 4, true, true},
        {5, "1/12", 4.0 / 12, 6, true, false}, {6, "1/8", 0.5, 2, true, true},
        {8, "1/2", 2.0, 4, true, true},        {9, "1/1", 4.0, 1, true, true},
        {12, "8/1", 32.0, 1, true, true},      {13, "16/1", 64.0, 1, false, true},
        {16, "128/1", 512.0, 1, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& d = divisions[(size_t)c.index];
        EXPECT_EQ (d.getName(), c.name);
        EXPECT_DOUBLE_EQ (d.getLengthInBeats(), c.beats);
        EXPECT_EQ (d.labelMultiple, c.labelMultiple);
        EXPECT_EQ (d.listed, c.listed);
        EXPECT_EQ (d.automatic, c.automatic);
    }

    EXPECT_EQ (model.getFixedDivision().getName(), "None");
    EXPECT_DOUBLE_EQ (model.getFixedDivision().getLengthInBeats(), 1.0);

    // Labelled lines: every (step x multiple)-th division, with a tolerance for rounding.
    const auto& sixteenth = divisions[4];
    EXPECT_TRUE (sixteenth.isLabelledLine (4.0, 0.25, 1.0));
    EXPECT_TRUE (sixteenth.isLabelledLine (2.0 + 1e-7, 0.25, 2.0));
    EXPECT_FALSE (sixteenth.isLabelledLine (2.0 - 1e-7, 0.25, 2.0)) << "the tolerance lies above the line only";
    EXPECT_FALSE (sixteenth.isLabelledLine (1.0, 0.25, 2.0));
    EXPECT_FALSE (sixteenth.isLabelledLine (0.25, 0.25, 1.0));
}

TEST (BeatBarRulerModel, AutomaticChoiceFollowsTheZoomNotTheTempo)
{
    const struct
    {
        int width;
        double length;
        double tempo;
        const char* name;
        double majorEverySeconds; // between labelled lines
    } cases[] = {
        // 1/64 is 1.9 px wide at 100 px/s, 1/4 (30 px) is the first above 25; x4 gives 120 px.
        {1000, 10.0, 60.0, "1/4", 4.0},
        // The same zoom at another tempo picks the same division.
        {1000, 10.0, 120.0, "1/4", 2.0},
        // Very close: 1/64 is 37.5 px wide; its multiple 16 already gives 600 px.
        {1000, 0.5, 60.0, "1/64", 1.0},
        // 1/8 is 30 px; its multiple 2 already gives 60 px, so every second line is labelled.
        {1000, 5.0, 60.0, "1/8", 1.0},
        // No division reaches 25 px: 128 bars, and the label step stops doubling at 128.
        {100, 1.0e6, 60.0, "128/1", 128.0 * 512.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.width) + " px over " + std::to_string (c.length) + " s at " +
                      std::to_string (c.tempo));
        BeatBarRulerModel model;
        model.setTempo (c.tempo);
        const auto lines = model.getSnapLocations (c.width, 0.0, c.length);
        EXPECT_EQ (lines.name, c.name);
        ASSERT_GT (lines.locations.size(), 1);

        // The first labelled line after 0 lies one label interval on (or a doubling of it).
        std::vector<double> majors;

        for (const auto& line : lines.locations)
            if (line.major)
                majors.push_back (line.position);

        ASSERT_GE (majors.size(), 1u);
        EXPECT_DOUBLE_EQ (majors[0], 0.0);

        if (majors.size() > 1)
        {
            EXPECT_NEAR (majors[1] - majors[0], c.majorEverySeconds, 1e-9);
        }
    }
}

TEST (BeatBarRulerModel, FixedDivisionLinesLabelsAndEnd)
{
    BeatBarRulerModel model;
    model.setTempo (120.0);
    model.selectDivision (7); // 1/4: a line every beat, 0.5 s at 120 bpm

    // From the division at or before the start to one division past the end.
    const auto lines = model.getSnapLocations (1000, 0.2, 2.0);
    EXPECT_EQ (lines.name, "1/4");
    ASSERT_EQ (lines.locations.size(), 6); // 0, 0.5 ... 2.5; the end 2.2 + 0.5 stops before 3.0

    const char* labels[] = {"1.1.00", "1.2.00", "1.3.00", "1.4.00", "2.1.00", "2.2.00"};

    for (int i = 0; i < lines.locations.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (lines.locations[i].position, 0.5 * i, 1e-12);
        EXPECT_EQ (lines.locations[i].label, labels[i]);
    }

    // 250 px per beat: every 4th line (a bar) is labelled.
    EXPECT_TRUE (lines.locations[0].major);
    EXPECT_FALSE (lines.locations[1].major);
    EXPECT_TRUE (lines.locations[4].major);

    // A view starting before 0 floors towards minus infinity.
    const auto before = model.getSnapLocations (1000, -0.7, 1.0);
    ASSERT_FALSE (before.locations.isEmpty());
    EXPECT_NEAR (before.locations[0].position, -1.0, 1e-12);

    // The label step doubles until labelled lines are 50 px apart: bars of 1/4 lines on 100 px
    // over 16 s are 12.5 px apart, so only every fourth bar is labelled.
    const auto far = model.getSnapLocations (100, 0.0, 16.0);
    ASSERT_EQ (far.locations.size(), 33);
    EXPECT_TRUE (far.locations[0].major);
    EXPECT_FALSE (far.locations[4].major);
    EXPECT_FALSE (far.locations[8].major);
    EXPECT_TRUE (far.locations[16].major);

    // A width of 0 falls back to 128 bars and still gives lines.
    model.setAutoGrid();
    const auto noWidth = model.getSnapLocations (0, 0.0, 10.0);
    EXPECT_EQ (noWidth.name, "128/1");
    EXPECT_FALSE (noWidth.locations.isEmpty());
    model.selectDivision (7);

    // Indexes outside the table are refused and leave the grid as it is.
    model.selectDivision (-1);
    model.selectDivision (17);
    EXPECT_EQ (model.getGridName(), "1/4");
}

TEST (BeatBarRulerModel, TempoOrSpanWithoutMeaningGivesNoLines)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    const struct
    {
        const char* label;
        double tempo, start, length;
    } cases[] = {
        {"tempo 0", 0.0, 0.0, 10.0},       {"negative tempo", -120.0, 0.0, 10.0},
        {"tempo not a number", nan, 0.0, 10.0}, {"infinite tempo", inf, 0.0, 10.0},
        {"span 0", 120.0, 0.0, 0.0},       {"negative span", 120.0, 0.0, -4.0},
        {"span not a number", 120.0, 0.0, nan}, {"infinite span", 120.0, 0.0, inf},
        {"start not a number", 120.0, nan, 10.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        BeatBarRulerModel model;
        model.setTempo (c.tempo);
        model.selectDivision (0);
        const auto lines = model.getSnapLocations (1920, c.start, c.length);
        EXPECT_TRUE (lines.locations.isEmpty());
        EXPECT_EQ (lines.name, "1/64");
    }
}

TEST (BeatBarRulerModel, LineLimitReturnsExactlyTheCapAndLogsOncePerCall)
{
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};

    BeatBarRulerModel model;
    model.setTempo (120.0);
    model.selectDivision (0); // 1/64: 32 lines a second at 120 bpm

    const auto lines = model.getSnapLocations (1920, 0.0, 10000.0);
    EXPECT_EQ (lines.locations.size(), BeatBarRulerModel::maximumLines);
    EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(), "problem creating ruler grid for editor").size(), 1);

    const auto logged = svtest::usageLogLinesWith (logFolder.get(), "problem creating ruler grid for editor");
    ASSERT_EQ (logged.size(), 1);
    EXPECT_TRUE (logged[0].contains ("0 0 120 4 4 ")) << logged[0];
    EXPECT_TRUE (logged[0].contains (" int=0.03125 0.0625 pix=1920 10000")) << logged[0];

    // Just under the cap: no record.
    const auto under = model.getSnapLocations (1920, 0.0, 3000.0);
    EXPECT_LT (under.locations.size(), BeatBarRulerModel::maximumLines);
    EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(), "problem creating ruler grid for editor").size(), 1);

    model.getSnapLocations (1920, 0.0, 10000.0);
    EXPECT_EQ (svtest::usageLogLinesWith (logFolder.get(), "problem creating ruler grid for editor").size(), 2);
}

TEST (BeatBarRulerModel, BarBeatTexts)
{
    const struct
    {
        double beats;
        int beatsPerBar;
        const char* text;
    } cases[] = {
        {0.0, 4, "1.1.00"},   {9.5, 4, "3.2.50"},  {3.999999999, 4, "2.1.00"}, {0.25, 4, "1.1.25"},
        {-1.0, 4, "0.4.00"},  {7.0, 3, "3.2.00"},  {400.0, 4, "101.1.00"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (BeatBarRulerModel::formatBarBeat (c.beats, c.beatsPerBar), c.text) << c.beats;
}

TEST (BeatBarRulerModel, ListenersAreToldOfTempoAndGridChangesAndNeverSnap)
{
    BeatBarRulerModel model;

    struct Counter : public BeatBarRulerModel::Listener
    {
        void gridChanged() override { ++calls; }
        int calls = 0;
    } first, second;

    model.addListener (&first);
    model.addListener (&first);
    model.addListener (nullptr);
    model.addListener (&second);

    model.setTempo (90.0);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);

    model.setAutoGrid(); // already automatic
    EXPECT_EQ (first.calls, 1);

    model.selectDivision (4);
    model.selectDivision (4); // the same entry again still tells
    EXPECT_EQ (first.calls, 3);
    EXPECT_EQ (model.getGridName(), "1/16");

    model.selectDivision (99);
    EXPECT_EQ (first.calls, 3);

    model.setAutoGrid();
    EXPECT_EQ (first.calls, 4);
    EXPECT_EQ (model.getGridName(), "AUTO");

    // A listener that removes itself while told.
    struct Leaver : public BeatBarRulerModel::Listener
    {
        BeatBarRulerModel* model = nullptr;
        int calls = 0;
        void gridChanged() override
        {
            ++calls;
            model->removeListener (this);
        }
    } leaver;
    leaver.model = &model;
    model.addListener (&leaver);
    model.setTempo (100.0);
    model.setTempo (110.0);
    EXPECT_EQ (leaver.calls, 1);
    EXPECT_EQ (first.calls, 6);

    model.removeListener (&first);
    model.removeListener (&second);

    for (auto direction : {-1, 0, 1})
        EXPECT_FALSE (model.getSnapLocation (0.5, direction).has_value());

    // The lines are what snapping uses, through a ruler.
    model.selectDivision (7);
    EXPECT_GT (countMajor (model.getSnapLocations (1000, 0.0, 4.0)), 0);
}
