#include "row_script.h"

#include <engine/instrument.h>
#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>
#include <engine/parameter_change.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace OndrelEngine;
using engine_test::controlRow;
using engine_test::RowScript;

namespace
{
using PT = ParameterType;

/** One script of the given rows in an otherwise empty instrument, published. */
struct PublishedInstance
{
    explicit PublishedInstance (const std::vector<std::vector<Param>>& scripts)
    {
        pub.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");

        for (const auto& rows : scripts)
            added.push_back (&RowScript::addTo (*pub.getInstrument(), rows));

        pub.rebuildPublishedParameters();
    }

    OEParameter& parameter (int index) { return *pub.getPublishedParameters()[static_cast<size_t> (index)]; }

    OEPub pub;
    std::vector<RowScript*> added;
};

std::string formatted (const Param& row, double value)
{
    char text[256];
    Param::formatValue (row, text, value);
    return text;
}
} // namespace

TEST (PublishedParameters, RowsBecomeParametersWithKeysRangesAndSteps)
{
    struct Case
    {
        Param row;
        const char* key;
        const char* name;
        double minimum, maximum, defaultValue;
        bool inverted;
        int stepCount;
        std::vector<std::string> stepNames;
    };

    const Case cases[] = {
        {controlRow ("Pitch Bend Range", PT::Integer, 0, 12, 24, 0, "semi"),
         "pitch_bend_range",
         "Pitch Bend Range",
         0,
         24,
         0.5,
         false,
         25,
         {}},
        {controlRow ("Sustain", PT::Integer, 0, 1, 3, 0, nullptr, "Off|On|Latch|Damper"),
         "sustain",
         "Sustain",
         0,
         3,
         1.0 / 3.0,
         false,
         4,
         {"Off", "On", "Latch", "Damper"}},
        // A step text shorter than the range leaves the rest unnamed; entry i names value min + i.
        {controlRow ("Mode", PT::Integer, 2, 2, 5, 0, nullptr, "Two|Three"),
         "mode",
         "Mode",
         2,
         5,
         0.0,
         false,
         4,
         {"Two", "Three", "", ""}},
        {controlRow ("Level", PT::Normalized, -100, 0.7, 12.04, 6, "dB"),
         "level",
         "Level",
         0,
         1,
         0.7,
         false,
         0,
         {}},
        {controlRow ("Drive_Amount", PT::Normalized, -100, 0.2, 12.04, 5),
         "drive_amount",
         "Drive Amount",
         0,
         1,
         0.2,
         false,
         0,
         {}},
        {controlRow ("Attack", PT::Normalized, 0.01, 0.3, 5, 11),
         "attack",
         "Attack",
         0,
         1,
         0.3,
         false,
         0,
         {}},
        {controlRow ("Cutoff", PT::Normalized, 20, 0.4, 20000, 12),
         "cutoff",
         "Cutoff",
         0,
         1,
         0.4,
         false,
         0,
         {}},
        {controlRow ("Flat", PT::Normalized, 3, 0.5, 3, 21), "flat", "Flat", 0, 1, 0.5, false, 0, {}},
        // Other kinds of normalised rows keep their range, as the value texts read it.
        {controlRow ("Pan Width", PT::Normalized, -64, 0.5, 63, 9),
         "pan_width",
         "Pan Width",
         -64,
         63,
         0.5,
         false,
         0,
         {}},
        {controlRow ("Reverse Depth", PT::Real, 10, 2.5, 0),
         "reverse_depth",
         "Reverse Depth",
         10,
         0,
         0.75,
         true,
         0,
         {}},
        {controlRow ("Gain", PT::Real, 0, 25, 100, 0, "dB"), "gain", "Gain", 0, 100, 0.25, false, 0, {}},
        {controlRow ("Fixed", PT::Real, 4, 4, 4), "fixed", "Fixed", 4, 4, 4.0, false, 0, {}},
    };

    std::vector<Param> rows;

    for (const auto& c : cases)
        rows.push_back (c.row);

    PublishedInstance instance ({rows});
    ASSERT_EQ (instance.pub.getPublishedParameters().size(), std::size (cases));

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.row.name);
        auto& p = instance.parameter (static_cast<int> (i));
        EXPECT_EQ (p.index, static_cast<int> (i));
        EXPECT_EQ (p.key, c.key);
        EXPECT_EQ (p.getName(), c.name);
        EXPECT_EQ (p.unit, c.row.unit != nullptr ? c.row.unit : "");
        EXPECT_DOUBLE_EQ (p.getMinValue(), c.minimum);
        EXPECT_DOUBLE_EQ (p.getMaxValue(), c.maximum);
        EXPECT_NEAR (p.getDefaultValue(), c.defaultValue, 1e-12);
        EXPECT_EQ (p.inverted, c.inverted);
        EXPECT_EQ (p.stepCount, c.stepCount);
        EXPECT_EQ (p.stepNames, c.stepNames);
        // Nothing declared: private, no controller, no category.
        EXPECT_EQ (p.persistence, 0);
        EXPECT_EQ (p.midiController, -1);
        EXPECT_EQ (p.getCategory(), "");
        // The value set at construction is the stored one.
        EXPECT_DOUBLE_EQ (p.getPendingValue(), p.getNormalizedValue());
    }
}

TEST (PublishedParameters, DeclarationsDecidePersistenceAndRoles)
{
    struct Case
    {
        uint32_t flags;
        int32_t kind;
        int32_t controller;
        const char* category;
        int persistence;
        bool automatable, meta, silent;
        int midiController;
    };

    const Case cases[] = {
        {0x00u, 3, 0, "", 0, false, false, false, -1},
        {0x20u, 3, 1, "", 1, true, false, false, 1},
        {0x10u, 3, 119, "Tone", 2, false, false, false, 119},
        {0x04u, 3, 120, "", 4, false, false, false, -1},
        {0x34u, 3, -1, "", 7, true, false, false, -1},
        {0x0au, 2, 0, "", 0, false, true, false, -1},
        {0x02u, 2, 0, "", 0, false, false, false, -1},
        {0x08u, 5, 0, "Meters", 0, false, false, true, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags);
        PublishedInstance instance ({{controlRow ("Knob", PT::Integer, 0, 0, 10)}});
        OEParameter p (instance.added[0], Script::numFixedRows, nullptr, "");
        EXPECT_EQ (p.persistence, 7); // until a declaration is applied
        applyDeclaration (p, {"", c.category, c.flags, c.kind, c.controller});
        EXPECT_EQ (p.persistence, c.persistence);
        EXPECT_EQ (p.automatable, c.automatable);
        EXPECT_EQ (p.meta, c.meta);
        EXPECT_EQ (p.silent, c.silent);
        EXPECT_EQ (p.midiController, c.midiController);
        EXPECT_EQ (p.getCategory(), c.category);
    }

    // A display name replaces the name, never the key.
    PublishedInstance instance ({{controlRow ("Pitch Bend Range", PT::Integer, 0, 12, 24)}});
    OEParameter renamed (instance.added[0], Script::numFixedRows, nullptr, "Bend");
    EXPECT_EQ (renamed.getName(), "Bend");
    EXPECT_EQ (renamed.key, "pitch_bend_range");
}

TEST (PublishedParameters, AScriptsDeclarationWordsDecideWhatTheHostSeesAndSaves)
{
    // The words may come in any order; a variable without a control publishes nothing.
    OEPub pub;
    pub.loadInstrumentState (
        "{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}], 'Scripts':[{'Module':'Script', "
        "'Script':'on init\\n  declare plain\\n  declare automatable cutoff\\n  declare session drive\\n"
        "  declare persistent tone\\n  declare session sync automatable persistent all\\n"
        "  declare automatable unbound\\n"
        "  ui_knob(plain, 0, 10, 1)\\n  ui_knob(cutoff, 0, 10, 1)\\n  ui_knob(drive, 0, 10, 1)\\n"
        "  ui_knob(tone, 0, 10, 1)\\n  ui_knob(all, 0, 10, 1)\\nend on'}] }");

    const std::pair<const char*, int> expected[] = {{"plain", 0}, {"cutoff", 1}, {"drive", 2}, {"tone", 4}, {"all", 7}};
    ASSERT_EQ (pub.getPublishedParameters().size(), std::size (expected));

    for (const auto& [key, persistence] : expected)
    {
        SCOPED_TRACE (key);
        const auto* p = pub.findPublishedParameter (key);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->persistence, persistence);
        EXPECT_EQ (p->automatable, (persistence & 1) != 0);
    }

    // The words are kept: a variable cannot take one as its name.
    ::testing::internal::CaptureStdout();
    pub.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}], "
                             "'Scripts':[{'Module':'Script', 'Script':'on init\\n  declare session\\nend on'}] }");
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE (printed.find ("Script failed to load!"), std::string::npos) << printed;
    EXPECT_TRUE (pub.getPublishedParameters().empty());
}

TEST (PublishedParameters, ALoadWaitsWhileAReaderHoldsLoadsOff)
{
    PublishedInstance instance ({{controlRow ("Tone", PT::Integer, 0, 5, 10)}});
    auto& pub = instance.pub;
    const auto* before = pub.getPublishedParameters()[0].get();
    std::atomic<bool> loaded{false};
    std::thread loader;

    {
        const auto noLoads = pub.holdOffLoads();
        loader = std::thread (
            [&]
            {
                pub.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
                loaded = true;
            });

        // Whatever the loader does meanwhile, the reader sees one instrument and its parameters.
        for (int i = 0; i < 20; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            ASSERT_FALSE (loaded.load());
            ASSERT_EQ (pub.getPublishedParameters().size(), 1u);
            EXPECT_EQ (pub.getPublishedParameters()[0].get(), before);
        }
    }

    loader.join();
    EXPECT_TRUE (loaded.load());
    EXPECT_TRUE (pub.getPublishedParameters().empty());
}

TEST (PublishedParameters, ValuesAreReadAndWrittenInTheModuleStorage)
{
    PublishedInstance instance ({{
        controlRow ("Level", PT::Normalized, -100, 0.5, 12.04, 6),
        controlRow ("Reverse Depth", PT::Real, 10, 5, 0),
        controlRow ("Amount", PT::Real, -1, 0, 3),
        controlRow ("Steps", PT::Integer, 0, 0, 10),
        controlRow ("Down", PT::Integer, 8, 8, 0),
        controlRow ("Values", PT::Integer, 0, 0, 4, 0, nullptr, nullptr, 3),
        controlRow ("Caption", PT::Text, 0, 0, 0, 0, nullptr, nullptr),
    }});
    auto& script = *instance.added[0];
    auto& s = script.storage;

    struct Write
    {
        int parameter;
        double normalized;
        double stored;
        double readBack;
    };

    const Write writes[] = {
        {0, 0.3, 0.3, 0.3},   // normalised: as given
        {1, 0.25, 7.5, 0.25}, // real: minimum + range x value, over an inverted range too
        {2, 0.5, 1.0, 0.5},   // real
        {3, 0.34, 3.0, 0.3},  // integer: the nearest step
        {3, 0.36, 4.0, 0.4},  //
        {4, 0.3, 6.0, 0.25},  // an inverted integer row rounds to its nearest step too
        {4, 0.8, 2.0, 0.75},  //
    };

    for (const auto& w : writes)
    {
        SCOPED_TRACE (w.parameter);
        auto& p = instance.parameter (w.parameter);
        p.setNormalizedValue (w.normalized);
        const auto& storage = s[static_cast<size_t> (w.parameter)];
        const double stored = p.getRow()->type == PT::Integer ? storage.integers[0] : storage.numbers[0];
        EXPECT_DOUBLE_EQ (stored, w.stored);
        EXPECT_DOUBLE_EQ (p.getPendingValue(), w.normalized);
        EXPECT_DOUBLE_EQ (p.getNormalizedValue(), w.readBack);
    }

    // Plain values go through the published range.
    auto& amount = instance.parameter (2);
    amount.setValue (2.0);
    EXPECT_DOUBLE_EQ (s[2].numbers[0], 2.0);
    EXPECT_DOUBLE_EQ (amount.getValue(), 2.0);
    EXPECT_DOUBLE_EQ (amount.toNormalized (-1.0), 0.0);

    // Elements of an array; -4711 outside.
    auto& values = instance.parameter (5);
    s[5].integers[0] = 1;
    s[5].integers[1] = 2;
    s[5].integers[2] = 4;
    EXPECT_EQ (values.getCount(), 3);

    for (const auto& [element, expected] : std::vector<std::pair<int, double>>{
             {0, 0.25}, {1, 0.5}, {2, 1.0}, {-1, -4711.0}, {3, -4711.0}, {1000000, -4711.0}})
        EXPECT_DOUBLE_EQ (values.getNormalizedValueAt (element), expected) << element;

    // A text row writes nothing and reads " " while empty.
    auto& caption = instance.parameter (6);
    EXPECT_EQ (caption.getText(), " ");
    EXPECT_DOUBLE_EQ (caption.getNormalizedValue(), 0.0);
    const char* text = "Hello";
    script.setParameter (Script::numFixedRows + 6, {&text, 0});
    EXPECT_EQ (caption.getText(), "Hello");
    EXPECT_EQ (caption.getTextForValue (0.5), "Hello");
    caption.setNormalizedValue (1.0);
    EXPECT_STREQ (s[6].texts[0], "Hello");
    EXPECT_EQ (instance.parameter (0).getText(), "");

    // Without a value-changed function a write is the standard error.
    OEParameter bare (&script, Script::numFixedRows, nullptr, "");
    EXPECT_THROW (bare.setNormalizedValue (0.5), std::bad_function_call);
}

TEST (PublishedParameters, TextsGoBothWays)
{
    PublishedInstance instance ({{
        controlRow ("Sustain", PT::Integer, 0, 1, 3, 0, nullptr, "Off|On|Latch|Damper"),
        controlRow ("Percent", PT::Integer, 0, 0, 100, 0, nullptr, "Off|Low"),
        controlRow ("Gain", PT::Real, -10, 0, 10, 0, "dB"),
        controlRow ("Level", PT::Normalized, -100, 0.5, 12.04, 6, "dB"),
        controlRow ("Count", PT::Integer, 1, 1, 9),
        controlRow ("Single", PT::Integer, 0, 0, 0, 0, nullptr, "Only"),
    }});
    auto& rows = instance.added[0]->rows;
    auto row = [&] (int n) -> const Param& { return rows[static_cast<size_t> (Script::numFixedRows + n)]; };

    auto& sustain = instance.parameter (0);
    EXPECT_DOUBLE_EQ (sustain.getValueForText ("Latch"), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ (sustain.getValueForText ("Damper"), 1.0);
    EXPECT_DOUBLE_EQ (sustain.getValueForText ("Off"), 0.0);
    EXPECT_EQ (sustain.getTextForValue (2.0 / 3.0), "Latch");
    // No name matches (names compare exactly): the text is read as a number over the range.
    EXPECT_DOUBLE_EQ (sustain.getValueForText ("latch"), 0.0);
    EXPECT_DOUBLE_EQ (sustain.getValueForText ("2"), 2.0 / 3.0);

    // The number path holds its result to the range.
    auto& percent = instance.parameter (1);
    EXPECT_DOUBLE_EQ (percent.getValueForText ("150"), 1.0);
    EXPECT_DOUBLE_EQ (percent.getValueForText ("-20"), 0.0);
    // Steps past the step text are unnamed: an empty text is the number 0, not one of them.
    EXPECT_DOUBLE_EQ (percent.getValueForText (""), 0.0);
    EXPECT_DOUBLE_EQ (percent.getValueForText ("Low"), 1.0 / 100.0);

    // Rows without step names show and parse as the row does, normalised both ways.
    auto& gain = instance.parameter (2);
    EXPECT_EQ (gain.getTextForValue (0.75), formatted (row (2), 5.0));
    EXPECT_EQ (gain.getTextForValue (0.0), formatted (row (2), -10.0));
    EXPECT_DOUBLE_EQ (gain.getValueForText ("5"), 0.75);
    EXPECT_DOUBLE_EQ (gain.getValueForText ("50"), 1.0);

    auto& level = instance.parameter (3);
    EXPECT_EQ (level.getTextForValue (0.5), formatted (row (3), 0.5));
    EXPECT_NEAR (level.getValueForText (level.getTextForValue (0.5)), 0.5, 0.01);

    auto& count = instance.parameter (4);
    EXPECT_EQ (count.getTextForValue (0.5), formatted (row (4), 5.0));
    EXPECT_DOUBLE_EQ (count.getValueForText ("5"), 0.5);

    EXPECT_DOUBLE_EQ (instance.parameter (5).getValueForText ("Only"), 0.0);
}

TEST (PublishedParameters, ScriptsPublishTheirRowsInOrderWithOffsets)
{
    auto rowsNamed = [] (std::vector<const char*> names)
    {
        std::vector<Param> rows;

        for (auto* name : names)
            rows.push_back (controlRow (name, PT::Integer, 0, 0, 10));

        return rows;
    };

    // Scripts of 8 and 6 rows (five of them fixed in each), and a key that occurs twice.
    PublishedInstance instance ({rowsNamed ({"Tone", "Shape", "Drive"}), rowsNamed ({"Tone"})});
    auto& pub = instance.pub;
    const auto& published = pub.getPublishedParameters();
    auto* first = instance.added[0];
    auto* second = instance.added[1];
    ASSERT_EQ (first->parameterCount, 8);
    ASSERT_EQ (second->parameterCount, 6);
    ASSERT_EQ (published.size(), 4u);

    const std::vector<std::pair<int, Module*>> rows{{0, first}, {1, first}, {2, first}, {0, second}};
    EXPECT_EQ (pub.getPublishedRows(), rows);
    EXPECT_EQ (pub.getPublishedModules(), (std::vector<Module*>{first, second}));

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (published[static_cast<size_t> (i)]->index, i);
        EXPECT_EQ (published[static_cast<size_t> (i)]->getModule(), rows[static_cast<size_t> (i)].second);
    }

    // Both "tone" parameters stay listed; the key leads to the later one.
    EXPECT_EQ (published[0]->key, "tone");
    EXPECT_EQ (published[3]->key, "tone");
    EXPECT_EQ (pub.findPublishedParameter ("tone"), published[3].get());
    EXPECT_EQ (pub.findPublishedParameter ("drive"), published[2].get());
    EXPECT_EQ (pub.findPublishedParameter ("nothing"), nullptr);

    // The change callback finds the same parameters from (module, row).
    auto& callback = pub.getChangeCallback();
    EXPECT_EQ (callback.findPublishedIndex (first, 7), 2);
    EXPECT_EQ (callback.findPublishedIndex (second, 5), 3);
    EXPECT_EQ (callback.findPublishedIndex (second, 6), -1);

    // A controller on row 5 of the second script belongs to parameter 3.
    pub.assignMidiControllerAtPath (21, "Scripts/1/Tone");
    EXPECT_EQ (pub.getMidiControllerOfParameter (3), 21);
    EXPECT_EQ (pub.getMidiControllerOfParameter (0), 0);
    pub.assignMidiControllerAtPath (22, "Scripts/0/Tone");
    EXPECT_EQ (pub.getMidiControllerOfParameter (0), 22);
    EXPECT_EQ (pub.getMidiControllerOfParameter (3), 21);
    EXPECT_EQ (pub.getMidiControllerOfParameter (4), 0);
    EXPECT_EQ (pub.getMidiControllerOfParameter (-1), 0);
}

TEST (PublishedParameters, EarlierBuildsOutliveTheirInstrumentDetached)
{
    PublishedInstance instance ({{controlRow ("Tone", PT::Integer, 0, 5, 10)}});
    auto& pub = instance.pub;
    OEParameter* held = pub.getPublishedParameters()[0].get();
    held->setNormalizedValue (0.8);
    EXPECT_EQ (instance.added[0]->storage[0].integers[0], 8);

    // A new instrument without scripts publishes nothing and tells the callback so.
    pub.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
    EXPECT_TRUE (pub.getPublishedParameters().empty());
    EXPECT_TRUE (pub.getPublishedModules().empty());
    EXPECT_TRUE (pub.getChangeCallback().getModules().empty());
    EXPECT_EQ (pub.findPublishedParameter ("tone"), nullptr);

    // The holder's parameter is still there; its module is gone, so it only keeps its value.
    EXPECT_EQ (held->key, "tone");
    EXPECT_EQ (held->getRow(), nullptr);
    EXPECT_DOUBLE_EQ (held->getNormalizedValue(), 0.8);
    held->setNormalizedValue (0.2);
    EXPECT_DOUBLE_EQ (held->getNormalizedValue(), 0.2);
    EXPECT_DOUBLE_EQ (held->getNormalizedValueAt (0), -4711.0);
    EXPECT_EQ (held->getTextForValue (0.5), "");
}

TEST (PublishedParameters, ChangingTheScriptsByPathRepublishes)
{
    PublishedInstance instance (
        {{controlRow ("Tone", PT::Integer, 0, 5, 10)},
         {controlRow ("Mix", PT::Integer, 0, 5, 10), controlRow ("Wet", PT::Integer, 0, 5, 10)}});
    auto& pub = instance.pub;
    ASSERT_EQ (pub.getPublishedParameters().size(), 3u);
    OEParameter* tone = pub.getPublishedParameters()[0].get();

    // Removing the first script: its parameter is cut off, the others move up.
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE (pub.writeValueAtPath ("Scripts/0", {PT::Text, 1, nullptr}));
    ::testing::internal::GetCapturedStdout();

    ASSERT_EQ (pub.getPublishedParameters().size(), 2u);
    EXPECT_EQ (pub.getPublishedParameters()[0]->key, "mix");
    EXPECT_EQ (pub.getPublishedParameters()[0]->index, 0);
    EXPECT_EQ (pub.getChangeCallback().findPublishedIndex (instance.added[1], 6), 1);
    EXPECT_EQ (tone->getRow(), nullptr);
    EXPECT_EQ (pub.findPublishedParameter ("tone"), nullptr);

    // A new source recompiles the script: an empty one declares nothing, so nothing is left.
    char empty[] = "";
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE (pub.writeValueAtPath ("Scripts/0/Script", {PT::Text, 1, empty}));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ (instance.added[1]->parameterCount, Script::numFixedRows);
    EXPECT_TRUE (pub.getPublishedParameters().empty());
    EXPECT_EQ (pub.getChangeCallback().findPublishedIndex (instance.added[1], 5), -1);
}

TEST (PublishedParameters, HostWritesAndAudioReadsNeverSeeHalfAValue)
{
    PublishedInstance instance ({{controlRow ("Level", PT::Normalized, 0, 0, 1)}});
    auto& level = instance.parameter (0);

    // Two values whose halves differ, so that a torn read would be neither.
    const double values[2] = {0.1, 0.9};
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};

    std::thread audio (
        [&]
        {
            while (!done.load())
            {
                const auto seen = level.getNormalizedValue();

                if (seen != values[0] && seen != values[1] && seen != 0.0)
                    wrong.fetch_add (1);
            }
        });

    for (int i = 0; i < 200000; ++i)
        level.setNormalizedValue (values[i & 1]);

    done.store (true);
    audio.join();
    EXPECT_EQ (wrong.load(), 0);
}

namespace
{
/** What the instance's listener heard: the keys of changed parameters, "(renamed)" for names. */
struct HeardChanges : OEPub::ParameterChangeListener
{
    void parameterChanged (OEParameter* parameter) override { heard.push_back (parameter->key); }
    void publishedParametersRenamed() override { heard.push_back ("(renamed)"); }

    std::vector<std::string> take() { return std::exchange (heard, {}); }

    std::vector<std::string> heard;
};
} // namespace

// A script names its control's parameter (CONTROL_PAR_AUTOMATION_NAME, PROP_NAME), gives it a
// category (PROP_GROUP), hides parts of it and changes its range and default. In "on init" the
// parameter is published so; in a callback on the audio thread the changes allocate nothing, and
// reach the parameter once the instance takes them up off the audio thread: renamed (the listener
// hears that names changed), its value texts over the new range, its value moved where the range
// puts it (heard too). A rename by another script stays until the declared name changes again.
TEST (PublishedParameters, WhatAScriptDeclaresOfItsControlsReachesTheirParameters)
{
    OEPub pub;
    pub.loadInstrumentState (
        "{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}], 'Scripts':[{'Module':'Script', "
        "'Script':'on init\n"
        "  declare automatable mode\n  declare automatable cutoff\n  declare automatable drive\n"
        "  ui_switch(mode)\n  ui_knob(cutoff, 0, 100, 1)\n  ui_knob(drive, 0, 10, 1)\n"
        "  set_knob_unit(cutoff, KNOB_UNIT_HZ)\n"
        "  set_control_par_str(get_ui_id(cutoff), CONTROL_PAR_AUTOMATION_NAME, \"Filter Cutoff\")\n"
        "  set_prop_param(get_ui_id(cutoff), PROP_GROUP, \"Filter\")\n"
        "  set_prop_param(get_ui_id(drive), PROP_NAME, \"Drive Amount\")\n"
        "  hide_part(drive, HIDE_PART_BG)\n"
        "  cutoff = 50\n"
        "end on\n"
        "on ui_control(mode)\n"
        "  if mode == 1\n"
        "    set_prop_param(get_ui_id(cutoff), PROP_NAME, \"Brightness\")\n"
        "    set_prop_param(get_ui_id(cutoff), PROP_GROUP, \"Tone\")\n"
        "    set_control_par(get_ui_id(cutoff), CONTROL_PAR_MAX_VALUE, 200)\n"
        "    set_knob_defval(cutoff, 100)\n"
        "    hide_part(cutoff, HIDE_PART_VALUE + HIDE_PART_TITLE)\n"
        "  else\n"
        "    set_control_par(get_ui_id(cutoff), CONTROL_PAR_MAX_VALUE, 100)\n"
        "    hide_part(cutoff, HIDE_PART_NOTHING)\n"
        "  end if\n"
        "end on'}] }");

    auto* cutoff = pub.findPublishedParameter ("cutoff");
    auto* drive = pub.findPublishedParameter ("drive");
    auto* mode = pub.findPublishedParameter ("mode");
    ASSERT_TRUE (cutoff != nullptr && drive != nullptr && mode != nullptr);

    // As "on init" declared them.
    EXPECT_EQ (cutoff->getName(), "Filter Cutoff");
    EXPECT_EQ (cutoff->key, "cutoff") << "the name is shown, the key stays";
    EXPECT_EQ (cutoff->getCategory(), "Filter");
    EXPECT_EQ (drive->getName(), "Drive Amount");
    EXPECT_EQ (drive->getCategory(), "");
    EXPECT_EQ (drive->hiddenParts.load(), 8);
    EXPECT_EQ (cutoff->hiddenParts.load(), 0);
    EXPECT_EQ (cutoff->getTextForValue (cutoff->getNormalizedValue()), "50 Hz");
    EXPECT_EQ (cutoff->getTextForValue (1.0), "100 Hz");
    EXPECT_FALSE (pub.updatePublishedDeclarations()) << "nothing changed since the load";

    // As a load from content does, the script's own changes are told to the instance's listener;
    // room is made for what it hears on the audio thread.
    HeardChanges heard;
    heard.heard.reserve (16);
    pub.setParameterChangeListener (&heard);
    pub.getInstrument()->getScriptRuntime().setChangeCallback (&pub.getChangeCallback());
    float buffers[2][64] = {};
    float* pointers[] = {buffers[0], buffers[1]};
    const int layout[] = {2, 0};
    pub.setSampleRate (48000.0f);
    pub.setupOutputBuses (pointers, layout);
    pub.prepareAndReleaseLoadLock();

    // The host switches the mode; its callback runs in the next block, on the audio thread.
    const auto runCallback = [&] (double modeValue)
    {
        mode->setNormalizedValue (modeValue);
#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
        EXPECT_EQ (svtest_alloc::countAllocationsDuring ([&] { pub.render (0, 64); }), 0u);
#else
        pub.render (0, 64);
#endif
        pub.advance (64);
    };

    runCallback (1.0);
    EXPECT_EQ (cutoff->getName(), "Filter Cutoff") << "taken up off the audio thread, not before";
    // The row follows at once, and the host hears the value move (at the range's change and at
    // the default's): 50 of 0 to 200.
    EXPECT_EQ (heard.take(), (std::vector<std::string>{"cutoff", "cutoff"}));
    EXPECT_EQ (cutoff->getTextForValue (cutoff->getNormalizedValue()), "50 Hz");
    heard.heard.reserve (16);

    EXPECT_TRUE (pub.updatePublishedDeclarations());
    EXPECT_EQ (heard.take(), (std::vector<std::string>{"(renamed)", "cutoff"}));
    EXPECT_EQ (cutoff->getName(), "Brightness");
    EXPECT_EQ (cutoff->getCategory(), "Tone");
    EXPECT_DOUBLE_EQ (cutoff->getMaxValue(), 200.0);
    EXPECT_DOUBLE_EQ (cutoff->getNormalizedValue(), 0.25);
    EXPECT_DOUBLE_EQ (cutoff->getDefaultValue(), 0.5);
    EXPECT_EQ (cutoff->getTextForValue (cutoff->getNormalizedValue()), "50 Hz");
    EXPECT_EQ (cutoff->getTextForValue (1.0), "200 Hz");
    EXPECT_EQ (cutoff->hiddenParts.load(), 3);
    EXPECT_EQ (drive->getName(), "Drive Amount") << "the other controls keep theirs";
    EXPECT_FALSE (pub.updatePublishedDeclarations());
    EXPECT_TRUE (heard.take().empty());

    // A name another script gave stays while the declared one does not change.
    const auto shape = cutoff->getShapeVersion();
    cutoff->setName ("Mine");
    heard.heard.reserve (16);
    runCallback (0.0);
    EXPECT_TRUE (pub.updatePublishedDeclarations());
    EXPECT_EQ (cutoff->getName(), "Mine");
    EXPECT_EQ (cutoff->getTextForValue (1.0), "100 Hz");
    EXPECT_DOUBLE_EQ (cutoff->getNormalizedValue(), 0.5);
    EXPECT_EQ (cutoff->hiddenParts.load(), 0);
    EXPECT_NE (cutoff->getShapeVersion(), shape) << "the windows showing it hear of the new shape";

    pub.setParameterChangeListener (nullptr);
}
