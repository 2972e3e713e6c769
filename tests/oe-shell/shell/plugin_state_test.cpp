// The plug-in state as the host keeps it: what a saved state holds, that it restores into an
// instance of the same instrument (data files, preloaded zones, saved parameters, learned
// controllers) and saves again to the same bytes, and that a state that is not whole is refused
// with the instrument left as it was.

#include "row_script.h"

#include <shell/plugin_state.h>

#include <engine/containers/data_file.h>
#include <engine/containers/mapping.h>
#include <engine/containers/zone.h>
#include <engine/instrument.h>
#include <engine/oe_pub.h>
#include <engine/sample_pool.h>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace OndrelEngine;
using engine_test::controlRow;
using engine_test::RowScript;
using Json = nlohmann::ordered_json;

namespace
{
using PT = ParameterType;

// The second value of Steps is 2 here, so -20 after a load can only have come from a state, and 2
// after a refused load shows that nothing was written. With two zones a test can preload one and
// see that the other stays at 0.
const char* const instrumentState =
    "{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}],"
    " 'Groups':[{'Module':'Group', 'Zones':[{'Module':'Zone'}, {'Module':'Zone'}]}],"
    " 'Data Files':[{'Module':'DataFile', 'Name':'Steps', 'Data':[1, 2, 3, 4], 'Save Changes':'Session'},"
    "               {'Module':'DataFile', 'Name':'Fixed', 'Data':[5], 'Save Changes':'Off'}]}";

/** The instrument above with one script publishing a row of each kind the state tells apart; the
    first three are saved with the plug-in state. */
struct Instance
{
    Instance()
    {
        // The order matters: the script joins the loaded instrument, the rebuild publishes its
        // rows, and only then can parameters be found by key and given their persistence.
        pub.loadInstrumentState (instrumentState);
        script = &RowScript::addTo (
            *pub.getInstrument(),
            {controlRow ("Volume", PT::Normalized, 0, 0.5, 1), controlRow ("Depth", PT::Real, 0.1, 0.4, 0.7),
             controlRow ("Mode", PT::Integer, 0, 1, 3, 0, nullptr, "A|B|C|D"),
             controlRow ("Caption", PT::Text, 0, 0, 0), controlRow ("Private", PT::Normalized, 0, 0.5, 1)});
        pub.rebuildPublishedParameters();

        // Caption gets the same persistence as the three saved rows, so its absence from a state
        // comes from its being text, not from this setting.
        for (const auto* key : {"volume", "depth", "mode", "caption"})
            parameter (key).persistence = 7;

        // With 1 the row stays out of the state, while the array test below sets 2 and expects its
        // rows to be saved.
        parameter ("private").persistence = 1;
    }

    // The key must be that of a published parameter, as the pointer is dereferenced at once. Keys
    // are the control names in lower case: "volume" for Volume.
    OEParameter& parameter (const char* key) { return *pub.findPublishedParameter (key); }
    Instrument& instrument() { return *pub.getInstrument(); }
    DataFile& steps()
    {
        // Relies on Steps being the first entry of 'Data Files' in the instrument text; reordering
        // that list would hand out Fixed instead.
        return *static_cast<DataFile*> (instrument().getList (Instrument::List::dataFiles)[0]);
    }

    // Index 0 or 1, counted within the instrument's single group.
    Zone& zone (int index)
    {
        auto& group = *static_cast<Mapping*> (instrument().getList (Instrument::List::groups)[0]);
        return *static_cast<Zone*> (group.zones[index]);
    }

    /** The script's row of a control, as the instrument numbers it. */
    int row (int control) const { return Script::numFixedRows + control; }

    std::string save() const { return PluginState::save (pub); }
    std::string load (const std::string& state)
    {
        // The size goes along with the pointer, so a state with a NUL inside arrives whole. The
        // result is empty on success and some other text when the state is refused.
        return PluginState::load (pub, state.data(), state.size());
    }

    OEPub pub;
    // Refers to the script inside the instrument of pub and is not deleted here; it must not be
    // used once that instrument is gone.
    RowScript* script = nullptr;
};

/** An instance whose state differs from a new one's in every part the state carries. */
void changeEverything (Instance& instance, double depthPlain)
{
    instance.parameter ("volume").setNormalizedValue (0.3);
    // As the script itself sets it: the plain value straight into the row.
    instance.script->storage[1].numbers[0] = depthPlain;
    // Normalised 1.0 is the top of the range 0 to 3, so the row then holds the integer 3.
    instance.parameter ("mode").setNormalizedValue (1.0);
    // Moved away from 0.5 so that a target still at 0.5 after a load proves that this row was not
    // carried over.
    instance.parameter ("private").setNormalizedValue (0.9);

    instance.steps().data.data[1] = -20;
    instance.zone (1).forcePreload = 1;
    instance.pub.getSamplePool()->purged = true;

    // Rows 0 and 1 get the controllers; row 2 stays free for tests that need an assignment of
    // their own. A failing ASSERT leaves only this function, and the calling test runs on.
    ASSERT_TRUE (instance.instrument().assignController (7, instance.script, instance.row (0)));
    ASSERT_TRUE (instance.instrument().assignController (74, instance.script, instance.row (1)));
}

// Undoes what save did to the engine's bytes, with a base64 loop of its own, so that the saved
// text is checked against a second implementation and not against the plug-in's own decoder.
std::vector<uint8_t> inflated (const Json& engineState)
{
    const auto text = engineState["data"].get<std::string>();
    std::vector<uint8_t> compressed;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint32_t bits = 0;
    int count = 0;

    for (const char c : text)
    {
        if (c == '=')
            break;

        // Each character adds six bits at the low end. Older bits run off the top of the 32, which
        // does no harm because their bytes have already been taken out.
        bits = bits << 6 | static_cast<uint32_t> (alphabet.find (c));

        // count is the number of bits not yet written out. For "Bw==", B is 1 and w is 48: bits
        // becomes 1 * 64 + 48 = 112 with count 12, count drops to 4, and 112 >> 4 gives the byte
        // 7. The four bits left over are padding.
        if ((count += 6) >= 8)
            compressed.push_back (static_cast<uint8_t> (bits >> (count -= 8)));
    }

    // The buffer has exactly the size the state claims. A stream that holds more does not return
    // Z_OK, and one that holds less leaves zeros at the end, which the caller's comparison
    // notices.
    std::vector<uint8_t> bytes (engineState["uncompressedSize"].get<size_t>());
    auto size = static_cast<uLongf> (bytes.size());
    EXPECT_EQ (uncompress (bytes.data(), &size, compressed.data(), static_cast<uLong> (compressed.size())),
               Z_OK);
    return bytes;
}

// The counterpart of inflated's decoding, for building states by hand. The byte 7 becomes "Bw==":
// its top six bits give 1, B, and the last two, shifted up by four, give 48, w.
std::string base64 (const std::vector<uint8_t>& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    uint32_t bits = 0;
    int count = 0;

    for (const auto byte : bytes)
    {
        bits = bits << 8 | byte;

        // Takes six bits at a time from the top of the pending ones; at most four stay behind for
        // the next byte.
        for (count += 8; count >= 6; count -= 6)
            text += alphabet[(bits >> (count - 6)) & 63];
    }

    // Two or four bits can remain here; they are filled up with zeros on the right to make a last
    // character.
    if (count > 0)
        text += alphabet[(bits << (6 - count)) & 63];

    while (text.size() % 4 != 0)
        text += '=';

    return text;
}

std::vector<uint8_t> deflated (const std::vector<uint8_t>& bytes)
{
    // compressBound gives the worst case, compress then writes the true length into size, and the
    // resize below cuts the vector to it. Without that cut, stray zeros would follow the stream,
    // and a state with bytes after its stream is refused.
    auto size = compressBound (static_cast<uLong> (bytes.size()));
    std::vector<uint8_t> compressed (size);
    EXPECT_EQ (compress (compressed.data(), &size, bytes.data(), static_cast<uLong> (bytes.size())), Z_OK);
    compressed.resize (size);
    return compressed;
}

// Lays the words out with the lowest byte first, whatever the machine's own order: 7 becomes 07 00
// 00 00.
std::vector<uint8_t> words (std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;

    for (auto value : values)
        for (int i = 0; i < 4; ++i)
            bytes.push_back (static_cast<uint8_t> (value >> (8 * i)));

    return bytes;
}

// The left side is taken by value and extended, so a chain of chunks keeps its order from left to
// right.
std::vector<uint8_t> operator+ (std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The size is given, not measured, so zero bytes count: "Steps\0" with 6 is five letters and one
// zero.
std::vector<uint8_t> text (const char* bytes, size_t size)
{
    return {bytes, bytes + size};
}
} // namespace

//==============================================================================
TEST (PluginState, SavesTheAdditionalStateCompressedTheSavedParametersByKeyAndTheLearnedControllers)
{
    Instance source;
    changeEverything (source, 0.4);
    // The pending learn is no assignment of its own.
    ASSERT_TRUE (source.instrument().assignController (0, source.script, source.row (2)));

    const auto saved = source.save();
    const auto state = Json::parse (saved);

    // Only the instrument's additional state is compressed, and it holds exactly the engine's bytes.
    ASSERT_TRUE (state["additionalState"]["ondrelEngine"].is_object()) << saved;
    EXPECT_EQ (inflated (state["additionalState"]["ondrelEngine"]), source.pub.getAdditionalState (0));

    // Saved with the plug-in state and holding a number: not the text row, not the private one.
    const auto& parameters = state["parameters"];
    EXPECT_EQ (parameters.size(), 3u) << parameters.dump();
    EXPECT_DOUBLE_EQ (parameters["volume"].get<double>(), 0.3);
    // Depth runs from 0.1 to 0.7, so the plain 0.4 is saved as (0.4 - 0.1) / 0.6 = 0.5, up to
    // rounding.
    EXPECT_NEAR (parameters["depth"].get<double>(), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ (parameters["mode"].get<double>(), 1.0);

    // An assignment names its row by the script's index and the control's own name, "Volume",
    // where the parameters use the key "volume". The pending learn on controller 0 must leave no
    // entry.
    EXPECT_EQ (state["midiAssignments"], Json::parse (R"([{"path":"Scripts/0/Volume","cc":7},
                                                          {"path":"Scripts/0/Depth","cc":74}])"));

    // A new instance of the default instrument has nothing to carry.
    const OEPub empty;
    // Compared as text: the three members are written even when they have nothing in them.
    EXPECT_EQ (PluginState::save (empty), R"({"additionalState":{},"parameters":{},"midiAssignments":[]})");
}

TEST (PluginState, ARestoredInstanceHasTheSavedInstrumentStateAndSavesTheSameBytes)
{
    // Plain values near the ends, and one whose normalised form does not come back exactly once
    // set and read again.
    for (const double depth : {0.25, 0.48969058826967815, 0.1000000000001, 0.6999999999999})
    {
        SCOPED_TRACE (depth);
        Instance source;
        changeEverything (source, depth);
        const auto saved = source.save();

        Instance target;
        // What the target had before: a controller of its own and a pending learn.
        ASSERT_TRUE (target.instrument().assignController (1, target.script, target.row (2)));
        // Controller 0 is the slot of the pending learn. It is set on a row that the state also
        // assigns, so a learn left behind would show up in the loop below.
        ASSERT_TRUE (target.instrument().assignController (0, target.script, target.row (0)));

        ASSERT_EQ (target.load (saved), "");

        EXPECT_EQ (target.steps().data.data[1], -20);
        EXPECT_EQ (target.zone (1).forcePreload, 1);
        EXPECT_EQ (target.zone (0).forcePreload, 0);
        EXPECT_TRUE (target.pub.getSamplePool()->purged);

        EXPECT_DOUBLE_EQ (target.parameter ("volume").getNormalizedValue(), 0.3);
        EXPECT_NEAR (target.parameter ("depth").getValue(), depth, 1e-9);
        // Mode was saved as 1.0, and over 0 to 3 that has to come back as the integer 3.
        EXPECT_EQ (target.script->storage[2].integers[0], 3);
        EXPECT_DOUBLE_EQ (target.parameter ("private").getNormalizedValue(), 0.5)
            << "not saved, not restored";

        // Every assignment was replaced, the pending learn included.
        for (int controller = 0; controller < Instrument::numControllers; ++controller)
        {
            const auto& assignment = target.instrument().getController (controller);
            // Row 0 stands for "no assignment" here, which works only as long as
            // Script::numFixedRows is above 0, so that no control has row 0.
            const int expectedRow = controller == 7 ? target.row (0) : controller == 74 ? target.row (1) : 0;
            EXPECT_EQ (assignment.module, expectedRow != 0 ? target.script : nullptr)
                << "controller " << controller;
            EXPECT_EQ (assignment.row, expectedRow) << "controller " << controller;
        }

        // The depth may be off by a rounding error, yet the text must be the same. That holds when
        // numbers are written short enough to hide the error, as 2/3 is written 0.666666667 in the
        // array test.
        EXPECT_EQ (target.save(), saved);

        // The restored controllers drive their rows.
        target.instrument().handleMidi (0xB0, 74, 127, 0.0f);
        // 127 is the highest controller value and takes Depth to its maximum. This has to follow
        // the comparison of the saved texts, because it changes a saved parameter.
        EXPECT_DOUBLE_EQ (target.parameter ("depth").getValue(), 0.7);
    }
}

// A script's array row (a step pattern) is saved whole, element by element, and comes back
// whole; a state that holds a number for it (saved before arrays were kept whole) still loads,
// into element 0; a list of another length sets the elements both have.
TEST (PluginState, AnArrayRowIsSavedWholeAndAStateWithANumberForItStillLoads)
{
    // An instance with two array rows, Pattern of four integers from 0 to 3 and Levels of three
    // numbers from 0 to 1.
    struct Arrays
    {
        Arrays()
        {
            pub.loadInstrumentState (instrumentState);
            script = &RowScript::addTo (*pub.getInstrument(),
                                        {controlRow ("Pattern", PT::Integer, 0, 0, 3, 0, nullptr, nullptr, 4),
                                         controlRow ("Levels", PT::Normalized, 0, 0, 1, 0, nullptr, nullptr, 3)});
            pub.rebuildPublishedParameters();

            for (const auto* key : {"pattern", "levels"})
                pub.findPublishedParameter (key)->persistence = 2;
        }

        std::vector<int> pattern() const
        {
            const auto* values = script->storage[0].integers;
            // Four values because Pattern is declared with four elements; the two have to change
            // together.
            return {values[0], values[1], values[2], values[3]};
        }

        std::string load (const std::string& state) { return PluginState::load (pub, state.data(), state.size()); }

        OEPub pub;
        RowScript* script = nullptr;
    };

    Arrays source;
    const int pattern[] = {3, 0, 2, 1};
    // Written straight into the row's storage, as changeEverything does for Depth, so save has to
    // read the values from there.
    std::copy (std::begin (pattern), std::end (pattern), source.script->storage[0].integers);
    source.script->storage[1].numbers[2] = 0.25;
    const auto saved = PluginState::save (source.pub);
    const auto state = Json::parse (saved);

    // Each element is normalised by itself: 3, 0, 2, 1 over the range 0 to 3 give 1, 0, 2/3 and
    // 1/3. Loading 0.666666667 gives 2.000000001, which has to end up as 2 again.
    EXPECT_EQ (state["parameters"].dump(),
               R"({"pattern":[1.0,0.0,0.666666667,0.333333333],"levels":[0.0,0.0,0.25]})");

    Arrays restored;
    ASSERT_EQ (restored.load (saved), "");
    EXPECT_EQ (restored.pattern(), (std::vector<int>{3, 0, 2, 1}));
    EXPECT_DOUBLE_EQ (restored.script->storage[1].numbers[2], 0.25);
    EXPECT_EQ (PluginState::save (restored.pub), saved);

    struct Case
    {
        const char* name;
        const char* parameters;
        std::vector<int> pattern;
    };

    // Each target starts with four ones. 1.0 sets element 0 to 3 and leaves the rest; the shorter
    // list sets 0 and 2; of the longer one the first four are used and the two values of 1.0 past
    // the row's end are dropped; an empty list changes nothing.
    const Case cases[] = {
        {"a number: element 0 alone", R"({"pattern":1.0})", {3, 1, 1, 1}},
        {"a shorter list", R"({"pattern":[0.0,0.666666667]})", {0, 2, 1, 1}},
        {"a longer list", R"({"pattern":[0.0,0.0,0.0,0.0,1.0,1.0]})", {0, 0, 0, 0}},
        {"an empty list", R"({"pattern":[]})", {1, 1, 1, 1}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Arrays target;
        // The ones differ from the row's initial 0, so an element that the load skipped can be
        // told from one it reset.
        std::fill_n (target.script->storage[0].integers, 4, 1);
        // A state with "parameters" alone is accepted; the other two members may be absent.
        ASSERT_EQ (target.load (std::string (R"({"parameters":)") + c.parameters + "}"), "");
        EXPECT_EQ (target.pattern(), c.pattern);
    }

    // A list that is not of numbers from 0 to 1 is refused whole.
    for (const auto* parameters : {R"({"levels":[0.5],"pattern":[0.0,"1"]})", R"({"pattern":[0.0,1.5]})",
                                   R"({"pattern":[[0.0]]})", R"({"pattern":[null]})"})
    {
        SCOPED_TRACE (parameters);
        Arrays target;
        EXPECT_NE (target.load (std::string (R"({"parameters":)") + parameters + "}"), "");
        EXPECT_EQ (target.pattern(), (std::vector<int>{0, 0, 0, 0}));
        // In the first state a valid "levels" stands before the bad "pattern". Its element 0
        // staying at 0.0 and not 0.5 shows that the whole state is checked before a value is set.
        EXPECT_DOUBLE_EQ (target.script->storage[1].numbers[0], 0.0);
    }
}

// The meter hangs on the very script whose controllers the load replaces. The display's pointer to
// the module, the script's pointer back to the display and the number of meters must all survive.
TEST (PluginState, RestoringReplacesTheAssignmentsButLeavesTheMetersAttached)
{
    /** A display of a module's level; it keeps the module it was last attached to. */
    struct Meter final : ModuleMeter
    {
        void attach (Module* newModule, double, double) override { module = newModule; }
        void update() override {}

        Module* module = nullptr;
    };

    Instance source;
    changeEverything (source, 0.4);

    Instance target;
    auto meter = std::make_unique<Meter>();
    // Taken before the unique_ptr is moved into the instrument, which owns the meter from then on;
    // shown is valid only while the target keeps it.
    auto* shown = meter.get();
    shown->attach (target.script, 0.0, 0.0);
    target.script->meter = shown;
    target.instrument().addMeter (std::move (meter), target.script);

    ASSERT_EQ (target.load (source.save()), "");

    EXPECT_EQ (shown->module, target.script);
    EXPECT_EQ (target.script->meter, shown);
    EXPECT_EQ (target.instrument().getNumMeters(), 1);
}

// Marks the line between the two ways to treat a state: well-formed entries that match nothing in
// the instrument are skipped and the load succeeds, while entries of the wrong form refuse the
// whole state, as the next test shows.
TEST (PluginState, WhatTheInstrumentNoLongerHasIsPassedOver)
{
    Instance source;
    changeEverything (source, 0.5);
    auto state = Json::parse (source.save());
    state["parameters"]["gone"] = 0.5;
    // The only script is number 0, so Scripts/3 leads nowhere. Scripts/0/Caption below is found,
    // but it is a text row.
    state["midiAssignments"].push_back ({{"path", "Scripts/3/Volume"}, {"cc", 20}});
    state["midiAssignments"].push_back ({{"path", "Scripts/0/Caption"}, {"cc", 21}});
    state["somethingElse"] = {1, 2};

    Instance target;
    ASSERT_EQ (target.load (state.dump()), "");

    EXPECT_EQ (target.instrument().getController (7).module, target.script);
    EXPECT_EQ (target.instrument().getController (20).module, nullptr) << "a path not found";
    EXPECT_EQ (target.instrument().getController (21).module, nullptr) << "a row no controller may take";
    // Equal texts show both that the known parts were all restored and that the skipped entries
    // were not kept for the next save.
    EXPECT_EQ (target.save(), source.save());
}

TEST (PluginState, AStateThatIsNotWholeIsRefusedAndTheInstrumentKept)
{
    Instance source;
    changeEverything (source, 0.3);
    const auto good = Json::parse (source.save());
    const auto goodBytes = source.pub.getAdditionalState (0);

    // Packs the given bytes as proper base64 beside a size of the caller's choice, so that a
    // refusal comes from the stream, its size or its content and not from the encoding.
    const auto withEngineState = [&good] (const std::vector<uint8_t>& compressed, size_t size)
    {
        auto state = good;
        state["additionalState"]["ondrelEngine"] = {{"uncompressedSize", size},
                                                    {"data", base64 (compressed)}};
        return state.dump();
    };

    // Replaces one place of the good state, named by a JSON pointer such as
    // "/midiAssignments/1/cc", and leaves the rest valid.
    const auto with = [&good] (const char* pointer, Json value)
    {
        auto state = good;
        state[Json::json_pointer (pointer)] = std::move (value);
        return state.dump();
    };

    auto truncated = deflated (goodBytes);
    // A zlib stream ends with a four-byte checksum. Losing three bytes of it leaves the data
    // itself complete, so this must be noticed by the stream not reaching its end.
    truncated.resize (truncated.size() - 3);
    // 8 MiB of zeros shrink to a few kilobytes; the case below claims that they inflate to 64
    // bytes.
    const std::vector<uint8_t> bomb (8u << 20, 0);

    // An object inside an object, deeper than any state of ours.
    std::string nested = "1";

    for (int level = 0; level < 40; ++level)
        nested = "{\"x\":" + nested + "}";

    struct Case
    {
        const char* name;
        std::string state;
    };

    // The NUL case has 17 characters of valid JSON, then the NUL and an x, hence the explicit 19;
    // a reader stopping at the NUL would accept it. The sizes that are too small or too large
    // differ by one whole word. The unknown chunk is compressed and sized correctly, so only a
    // check of its content can refuse it. Controller 0 is the slot of the pending learn, and MIDI
    // keeps 120 to 127 for channel mode messages.
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "{\"additionalState\":"},
        {"text after the object", good.dump() + " {}"},
        {"a NUL inside", std::string ("{\"parameters\":{}}\0x", 19)},
        {"an array", "[]"},
        {"nested too deeply", nested},
        {"too large", std::string (PluginState::maxStateSize + 1, ' ')},
        {"\"additionalState\" an array", with ("/additionalState", Json::array())},
        {"\"ondrelEngine\" a text", with ("/additionalState/ondrelEngine", "x")},
        {"no \"uncompressedSize\"", with ("/additionalState/ondrelEngine", {{"data", "AAAA"}})},
        {"\"uncompressedSize\" negative", with ("/additionalState/ondrelEngine/uncompressedSize", -4)},
        {"\"uncompressedSize\" a fraction", with ("/additionalState/ondrelEngine/uncompressedSize", 4.5)},
        {"\"uncompressedSize\" a text", with ("/additionalState/ondrelEngine/uncompressedSize", "56")},
        {"\"uncompressedSize\" zero", withEngineState (deflated ({}), 0)},
        {"\"uncompressedSize\" over the limit",
         withEngineState (deflated (goodBytes), PluginState::maxAdditionalStateSize + 1)},
        {"\"uncompressedSize\" too small", withEngineState (deflated (goodBytes), goodBytes.size() - 4)},
        {"\"uncompressedSize\" too large", withEngineState (deflated (goodBytes), goodBytes.size() + 4)},
        {"inflating far past its size", withEngineState (deflated (bomb), 64)},
        {"\"data\" a number", with ("/additionalState/ondrelEngine/data", 12)},
        {"\"data\" not base64", with ("/additionalState/ondrelEngine/data", "!!!!")},
        {"\"data\" cut short", withEngineState (truncated, goodBytes.size())},
        {"\"data\" with bytes after its stream",
         withEngineState (deflated (goodBytes) + words ({7}), goodBytes.size())},
        {"\"data\" not a zlib stream", withEngineState (goodBytes, goodBytes.size())},
        {"additional state of an unknown chunk", withEngineState (deflated (words ({0x12345678u, 0})), 8)},
        {"\"parameters\" an array", with ("/parameters", Json::array())},
        {"a parameter value a text", with ("/parameters/volume", "0.5")},
        {"a parameter value above 1", with ("/parameters/volume", 1.5)},
        {"a parameter value below 0", with ("/parameters/depth", -0.25)},
        {"a parameter value null", with ("/parameters/mode", nullptr)},
        {"\"midiAssignments\" an object", with ("/midiAssignments", Json::object())},
        {"an assignment a number", with ("/midiAssignments/0", 7)},
        {"an assignment without \"path\"", with ("/midiAssignments/0", {{"cc", 7}})},
        {"an assignment's path a number", with ("/midiAssignments/0/path", 3)},
        {"an assignment's cc a text", with ("/midiAssignments/1/cc", "74")},
        {"an assignment's cc a fraction", with ("/midiAssignments/1/cc", 74.5)},
        {"an assignment's cc 0", with ("/midiAssignments/1/cc", 0)},
        {"an assignment's cc 120", with ("/midiAssignments/1/cc", 120)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Instance target;
        ASSERT_TRUE (target.instrument().assignController (1, target.script, target.row (2)));
        // 0.75 is neither the initial 0.5 nor the 0.3 of the good state, so both a reset and a
        // partly applied load would show in the saved text.
        target.parameter ("volume").setNormalizedValue (0.75);
        const auto before = target.save();

        EXPECT_NE (target.load (c.state), "");

        EXPECT_EQ (target.save(), before);
        // Looks at the instrument itself as well as at the saved text: the good state would have
        // brought -20, a purged pool and controllers 7 and 74 in place of 1.
        EXPECT_EQ (target.steps().data.data[1], 2);
        EXPECT_FALSE (target.pub.getSamplePool()->purged);
        EXPECT_EQ (target.instrument().getController (1).module, target.script);
    }
}

TEST (PluginState, AdditionalStateIsWellFormedWhenItsChunksAreWholeAndEndAtItsZeroWord)
{
    // Builds a tag word, the name with its zero bytes, and then the tail: a count, that many
    // values, and whatever follows the chunk.
    const auto dataChunk = [] (const char* name, std::initializer_list<uint32_t> tail)
    {
        const auto length = std::char_traits<char>::length (name);
        auto bytes = words ({0x64617461u}) + text (name, length);
        // Adds one to four zeros, never none, so the name is always ended and the next word
        // aligned. "Steps" gets three and "Beat" four, both making eight bytes.
        bytes.resize (bytes.size() + 4 - length % 4, 0);
        return bytes + words (tail);
    };

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool wellFormed;
    };

    // In the second case the tail 2, 1, 2, 0 is a count of two, the values 1 and 2, and the
    // closing zero word. A zones chunk runs to its own zero word, which also ends the state. For
    // the huge count, 0xffffffff * 4 added to position 16 would wrap to 12 in 32 bits and seem to
    // lie inside the 20 bytes, so the count must not be checked that way.
    const Case cases[] = {
        {"the zero word alone", words ({0}), true},
        {"a data chunk", dataChunk ("Steps", {2, 1, 2, 0}), true},
        {"a name of four letters pads a whole word", dataChunk ("Beat", {0, 0}), true},
        {"two data chunks, then zones",
         dataChunk ("A", {1, 9}) + dataChunk ("", {0}) +
             words ({0x70757267u, 0x1000000u, 2, 0x2000000u, 1, 0}),
         true},
        {"nothing", {}, false},
        {"no zero word", dataChunk ("Steps", {1, 5}), false},
        {"bytes after the zero word", words ({0, 0}), false},
        {"zones not ended", words ({0x70757267u, 0x1000000u, 2}), false},
        {"bytes after the zones' end", words ({0x70757267u, 0, 1}), false},
        {"a name without its zero", words ({0x64617461u}) + text ("Step", 4), false},
        {"a name whose padding is cut", words ({0x64617461u}) + text ("Steps\0", 6), false},
        {"a count past the end", dataChunk ("Steps", {3, 1, 0}), false},
        {"a huge count", dataChunk ("Steps", {0xffffffffu, 0}), false},
        {"an unknown tag", words ({0x12345678u, 0}), false},
        {"half a word", text ("\0\0", 2), false},
    };

    // The bytes go in directly, without JSON, base64 or zlib, and EXPECT lets the remaining cases
    // run after a failure.
    for (const auto& c : cases)
        EXPECT_EQ (PluginState::isWellFormedAdditionalState (c.bytes), c.wellFormed) << c.name;
}
