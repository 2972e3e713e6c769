/*
 * Loads a small test effect library and checks how the effect module hosts it, from the rows made
 * of the plug-in's parameters to tails, refused records and saved state. SetUp() registers
 * probedEntry under typeName, so creating a module of that type calls the library's entry,
 * attaches the fixture's probe to the new record and passes the record through adjustRecord before
 * the module sees it. The plug-in writes what it is told into the probe, and the tests compare
 * that log with the module's own fields. nextProbe and adjustRecord are shared by the whole
 * program, so TearDown() clears them.
 */
#include "test_effect_probe.h"

#include <engine/audio_bus.h>
#include <engine/engine_context.h>
#include <engine/engine_text.h>
#include <engine/module_factory.h>
#include <engine/state_text.h>
#include <engine/vst/custom_module_vst.h>
#include <engine/vst/vst_effect_types.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace OndrelEngine;
using test_effect::TestEffectProbe;

namespace
{
// Begins with Effect and goes on after it, as registerVstEffect() demands.
constexpr const char* typeName = "EffectTestGain";
constexpr int32_t blockFrames = EngineContext::engineBlockSize;

/** Opens the test effect library by its build path once for the program. */
VstPluginEntry libraryEntry()
{
    // The static loads the library once, and nothing closes it, so the code behind a record stays
    // in place until the program ends. RTLD_NOW resolves the symbols here, so a library with
    // unresolved ones is reported by SetUp() and not in the middle of a test. RTLD_LOCAL keeps its
    // symbols out of later lookups by other libraries.
    static void* library = dlopen (OE_TEST_VST_EFFECT, RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? reinterpret_cast<VstPluginEntry> (dlsym (library, "VSTPluginMain")) : nullptr;
}

/** What the registered entry does to the library's record before the module sees it. */
TestEffectProbe* nextProbe = nullptr;
// May change the record, swap it or return null; while it is empty, the record passes as it is.
std::function<VstEffectRecord*(VstEffectRecord*)> adjustRecord;

/** The entry registered for the tests: the library's, with the probe attached. */
VstEffectRecord* probedEntry (VstHostCallback host)
{
    auto* record = libraryEntry() (host);

    // The probe is attached first, so that it also notes what adjustRecord or a refusing module
    // does to the record. The attaching itself stays out of the log.
    if (record != nullptr && nextProbe != nullptr)
        record->dispatcher (record, test_effect::attachProbeOpcode, 0, 0, nextProbe, 0.0f);

    return adjustRecord ? adjustRecord (record) : record;
}

/** A modulator that notes, as it goes, what it could still see of its effect. */
class WitnessModulator : public EffectModBase
{
public:
    WitnessModulator (void* parentObject, const TestEffectProbe& effectProbe, int32_t& rowsSeen,
                      bool& closedSeen)
        : EffectModBase (parentObject), probe (effectProbe), rows (rowsSeen), closed (closedSeen)
    {
        setupParameters (table, nullptr, false);
    }

    // The noting happens in the destructor, because the question is what is still there when the
    // effect deletes its modulators. The results go out through references, since the object is
    // gone when the test reads them; the variables behind them must outlive it.
    ~WitnessModulator() override
    {
        rows = static_cast<Module*> (parent)->parameterCount;
        closed = probe.closed;
    }

    // Empty, as the witness drives no parameter.
    void bindToEffect() override {}

    static constexpr Param table[] = {moduleTypeRow ("TestWitness"), endOfParams};

private:
    const TestEffectProbe& probe;
    int32_t& rows;
    bool& closed;
};

// Copies just the first numOpcodes entries, so setting numOpcodes to 0 is enough to start the log
// afresh.
std::vector<int32_t> opcodesOf (const TestEffectProbe& probe)
{
    return {probe.opcodes, probe.opcodes + probe.numOpcodes};
}

class VstEffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // probedEntry() calls the library's entry without a check, so the test stops here when
        // there is none, and dlerror() tells the reason.
        ASSERT_NE (libraryEntry(), nullptr) << dlerror();
        ASSERT_TRUE (registerVstEffect (typeName, &probedEntry));
        nextProbe = &probe;
        adjustRecord = nullptr;
    }

    void TearDown() override
    {
        // The registry, nextProbe and adjustRecord outlive the fixture, while the probe does not
        // and an adjustRecord may refer to locals of the test; hence all three are cleared.
        unregisterVstEffect (typeName);
        nextProbe = nullptr;
        adjustRecord = nullptr;
        bus.free();
    }

    // Gives null when nothing was created. A module of another class is deleted here, because the
    // caller gets no pointer to it.
    std::unique_ptr<CustomModuleVST> make()
    {
        auto* module = Module::create (typeName, nullptr);
        auto* effect = dynamic_cast<CustomModuleVST*> (module);

        if (module != nullptr && effect == nullptr)
            delete module;

        return std::unique_ptr<CustomModuleVST> (effect);
    }

    std::unique_ptr<CustomModuleVST> makePrepared (float sampleRate = 48000.0f)
    {
        auto effect = make();

        if (effect != nullptr)
        {
            context.sampleRate = sampleRate;
            // Rate and period are separate fields of the context, so they are kept in step by
            // hand.
            context.samplePeriod = 1.0f / sampleRate;
            effect->prepare (context);
        }

        bus.channels = 2;
        bus.allocate (blockFrames);
        return effect;
    }

    /** Runs one block through the effect: a signal of `level` on both channels, or none. */
    void runBlock (CustomModuleVST& effect, float level)
    {
        bus.clear (blockFrames);

        // For a level of 0 the mask stays as clear() left it, which the effect takes as no input.
        if (level != 0.0f)
        {
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t n = 0; n < blockFrames; ++n)
                    bus.channelPointers[c][n] = level;

            // Bits 0 and 1 mark the left and the right channel as holding signal.
            bus.usedMask = 3;
        }

        effect.process (bus, blockFrames);
    }

    void setValue (Module& module, int32_t row, double value)
    {
        // Passes a double, as the plug-in's rows take it; Bypass takes an int32_t and is set
        // without this helper. A failing ASSERT here leaves only the helper, not the calling test.
        ASSERT_TRUE (module.setParameter (row, {&value, 0}));
    }

    std::string textOf (CustomModuleVST& effect, int32_t row)
    {
        char out[256];
        // The 0.0 does not matter for the plug-in's rows: their text tells the plug-in's present
        // value, as the 6.0 dB expected after Gain is set to 1.0 shows.
        Param::formatValue (effect.parameters[row], out, 0.0);
        return out;
    }

    TestEffectProbe probe;
    EngineContext context;
    AudioBus bus;
};

//==============================================================================
TEST_F (VstEffectTest, RowsFollowTheEffectRowsWithThePluginParameters)
{
    // Rows 0 to 2 are the effect's own: type name, Bypass and EffectMods. Plug-in parameter i sits
    // in row 3 + i, and a row without a name ends the table. Names are cut to 32 characters, which
    // is where the third one stops.
    struct Case
    {
        int32_t numParams;
        std::vector<std::string> names; // rows 3 and up
    };

    const Case cases[] = {
        {0, {}},
        {2, {"Gain", "Hold"}},
        {3, {"Gain", "Hold", "Parameter 2 with a name past the"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numParams);
        // Changes the count before the module reads the record, so one library serves for 0, 2 and
        // 3 parameters. It refers to the loop's variables and is replaced in each round before the
        // next module is made.
        adjustRecord = [&] (VstEffectRecord* record)
        {
            record->numParams = c.numParams;
            return record;
        };

        auto effect = make();
        ASSERT_NE (effect, nullptr);
        ASSERT_EQ (effect->parameterCount, 3 + c.numParams);
        EXPECT_STREQ (effect->getText (0), typeName);
        EXPECT_STREQ (effect->parameters[1].name, "Bypass");
        EXPECT_STREQ (effect->parameters[2].name, "EffectMods");
        EXPECT_EQ (effect->parameters[effect->parameterCount].name, nullptr);

        for (int32_t i = 0; i < c.numParams; ++i)
        {
            const auto& row = effect->parameters[3 + i];
            EXPECT_EQ (row.name, c.names[static_cast<size_t> (i)]);
            EXPECT_EQ (row.type, ParameterType::Normalized);
            EXPECT_EQ (row.kind, ParameterKind::Custom);
            EXPECT_EQ (row.count, 1);
            EXPECT_EQ (row.unit, nullptr);
            EXPECT_EQ (row.minimum, 0.0);
            EXPECT_EQ (row.maximum, 100.0);
            ASSERT_NE (row.formatter, nullptr);
        }

        // The defaults are the plug-in's own values, and so are the stored values.
        const double expected[] = {0.5, 0.0, 0.25};

        for (int32_t i = 0; i < c.numParams; ++i)
        {
            EXPECT_DOUBLE_EQ (effect->parameters[3 + i].defaultValue, expected[i]);
            EXPECT_DOUBLE_EQ (effect->getNumber (3 + i), expected[i]);
        }

        // The search ignores case: hold finds row 4, and gives -1 when the count leaves that
        // parameter out.
        EXPECT_EQ (Module::findParameter (effect->parameters, "hold", -1), c.numParams >= 2 ? 4 : -1);
    }
}

TEST_F (VstEffectTest, ValueTextsJoinThePluginsDisplayAndLabelWithinThirtyTwoCharacters)
{
    // The cases keep bare pointers into these strings, so both are named locals that live longer
    // than the table.
    const std::string thirty (30, 'x');
    const std::string long200 (200, 'y');

    // Display and label are joined by one space and cut to 32 characters: the text 6.0 and its
    // space take 4, which leaves 28 for the label. An empty label brings no space with it. Gain
    // 1.0 doubles the level and reads 6.0, and gain 0.5 leaves the level alone and reads 0.0.
    struct Case
    {
        double gainValue;
        const char* gainLabel;
        const char* holdDisplay;
        std::string gainText;
        std::string holdText;
    };

    const Case cases[] = {
        {1.0, "dB", "hold", "6.0 dB", "hold"},
        {0.5, "", "", "0.0", ""},
        {1.0, thirty.c_str(), thirty.c_str(), "6.0 " + thirty.substr (0, 28), thirty},
        {0.5, long200.c_str(), long200.c_str(), "0.0 " + long200.substr (0, 28), long200.substr (0, 32)},
    };

    auto effect = make();
    ASSERT_NE (effect, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gainText);
        probe.gainLabel = c.gainLabel;
        probe.holdDisplay = c.holdDisplay;
        setValue (*effect, 3, c.gainValue);

        EXPECT_EQ (textOf (*effect, 3), c.gainText);
        EXPECT_EQ (textOf (*effect, 4), c.holdText);
    }

    // 0.5 is the row's default; reading the text back would have given 1.0.
    EXPECT_EQ (Param::parseValue (effect->parameters[3], "6.0 dB"), 0.5) << "texts are not read back";
}

TEST_F (VstEffectTest, ParameterRowsReachThePluginWithinItsRange)
{
    struct Case
    {
        int32_t row;
        double value;
        float pluginValue[2];
    };

    const Case cases[] = {
        {3, 0.75, {0.75f, -1.0f}},
        {4, 0.125, {-1.0f, 0.125f}},
        {3, 1.5, {1.0f, -1.0f}},
        {4, -2.0, {-1.0f, 0.0f}},
        {3, std::numeric_limits<double>::quiet_NaN(), {0.0f, -1.0f}},
        {1, 1.0, {-1.0f, -1.0f}},
    };

    auto effect = make();
    ASSERT_NE (effect, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // -1 lies outside the plug-in's range, so a value that was not sent can be told from one
        // sent as 0. The cases show the limits at work: 1.5 arrives as 1, while -2 and NaN arrive
        // as 0.
        probe.lastSetValue[0] = probe.lastSetValue[1] = -1.0f;

        if (c.row == 1)
        {
            // Bypass takes an integer and is the effect's own affair, so both plug-in values stay
            // at -1.
            const int32_t on = 1;
            ASSERT_TRUE (effect->setParameter (c.row, {&on, 0}));
        }
        else
        {
            setValue (*effect, c.row, c.value);
        }

        EXPECT_EQ (probe.lastSetValue[0], c.pluginValue[0]);
        EXPECT_EQ (probe.lastSetValue[1], c.pluginValue[1]);
    }

    // The library has two parameters, in rows 3 and 4, so row 5 must be refused.
    const double value = 0.5;
    EXPECT_FALSE (effect->setParameter (5, {&value, 0})) << "no row past the plug-in's parameters";
}

TEST_F (VstEffectTest, PreparingSwitchesThePluginOffAndOnAroundRateAndBlockSize)
{
    using Op = VstEffectOpcode;
    auto effect = make();
    ASSERT_NE (effect, nullptr);
    const std::vector<int32_t> creation{Op::open, Op::getParameterName, Op::getParameterName};
    EXPECT_EQ (opcodesOf (probe), creation) << "opened before it is asked for its parameters";
    // Creating a module only opens the plug-in; prepare() is what switches it on.
    EXPECT_FALSE (effect->active);

    // Emptied so that the indexes into probe.values below count from the first call made by
    // prepare().
    probe.numOpcodes = 0;

    probe.reportedTail = 300;
    context.sampleRate = 44100.0f;
    context.samplePeriod = 1.0f / 44100.0f;
    effect->prepare (context);

    const std::vector<int32_t> firstPrepare{Op::setSampleRate, Op::setBlockSize, Op::switchMains,
                                            Op::getTailSize};
    EXPECT_EQ (opcodesOf (probe), firstPrepare);
    // values[i] is the argument that came with opcode i. switchMains is the third call here, and 1
    // switches on.
    EXPECT_EQ (probe.values[2], 1);
    EXPECT_EQ (probe.sampleRate, 44100.0f);
    EXPECT_EQ (probe.blockSize, EngineContext::engineBlockSize);
    EXPECT_TRUE (effect->active);
    EXPECT_EQ (effect->tailLength, 300);
    // Below 0 means that no tail is running, as there has been no input yet; tailLength tells how
    // long one would last.
    EXPECT_EQ (effect->tailLeft, -1);
    EXPECT_EQ (effect->context, &context);
    EXPECT_EQ (effect->timeInfo.sampleRate, 44100.0);

    probe.numOpcodes = 0;
    context.sampleRate = 96000.0f;
    context.samplePeriod = 1.0f / 96000.0f;
    effect->prepare (context);

    // Rate and block size are set while the plug-in is off, so an active one first gets
    // switchMains with 0 and then 1 at the end. The first prepare() had nothing to switch off.
    const std::vector<int32_t> again{Op::switchMains, Op::setSampleRate, Op::setBlockSize, Op::switchMains,
                                     Op::getTailSize};
    EXPECT_EQ (opcodesOf (probe), again);
    EXPECT_EQ (probe.values[0], 0) << "switched off first";
    EXPECT_EQ (probe.values[3], 1);
    EXPECT_EQ (probe.sampleRate, 96000.0f);
    EXPECT_EQ (effect->timeInfo.sampleRate, 96000.0);

    // Its modulators go first, while the rows they are bound to and the plug-in are still there.
    int32_t rowsSeen = 0;
    // Both variables start at values the destructor has to change: 5 rows are the effect's 3 and
    // the plug-in's 2, and false means that the plug-in was still open.
    bool closedSeen = true;
    Module* modulator = new WitnessModulator (effect.get(), probe, rowsSeen, closedSeen);
    // The effect takes the modulator over and deletes it during its own destruction, so the test
    // does not.
    ASSERT_TRUE (effect->setParameter (Effect::effectModsRow, {&modulator, 0}));

    probe.numOpcodes = 0;
    effect.reset();
    EXPECT_EQ (opcodesOf (probe), std::vector<int32_t>{Op::close});
    EXPECT_TRUE (probe.closed);
    EXPECT_EQ (rowsSeen, 5);
    EXPECT_FALSE (closedSeen);
}

TEST_F (VstEffectTest, ProcessingRunsThePluginInPlaceOnTheBus)
{
    auto effect = makePrepared();
    ASSERT_NE (effect, nullptr);
    setValue (*effect, 3, 1.0); // twice the level

    // Slope and sign differ between the channels, so swapped or shared buffers would show in the
    // results.
    for (int32_t n = 0; n < blockFrames; ++n)
    {
        bus.channelPointers[0][n] = 0.01f * static_cast<float> (n);
        bus.channelPointers[1][n] = -0.02f * static_cast<float> (n);
    }

    bus.usedMask = 3;
    effect->process (bus, blockFrames);

    for (int32_t n = 0; n < blockFrames; ++n)
    {
        EXPECT_FLOAT_EQ (bus.channelPointers[0][n], 0.02f * static_cast<float> (n));
        EXPECT_FLOAT_EQ (bus.channelPointers[1][n], -0.04f * static_cast<float> (n));
    }

    EXPECT_EQ (probe.framesProcessed, blockFrames);

    // Signal on the left only: the plug-in's right output is kept, not left behind as unused.
    bus.clear (blockFrames);
    bus.channelPointers[0][0] = 0.5f;
    // Only the left bit is set, yet the plug-in writes both channels; the effect has to add bit 1,
    // or its right output would pass for an unused channel.
    bus.usedMask = 1;
    effect->process (bus, blockFrames);
    EXPECT_EQ (bus.usedMask, 3u);
    EXPECT_FLOAT_EQ (bus.channelPointers[0][0], 1.0f);
    EXPECT_FLOAT_EQ (bus.channelPointers[1][0], 0.0f);

    // A bus with fewer channels than the plug-in uses is left alone.
    AudioBus mono;
    mono.channels = 1;
    mono.allocate (blockFrames);
    mono.channelPointers[0][0] = 0.25f;
    mono.usedMask = 1;
    // The count shows that the plug-in was not called at all, which an unchanged sample alone
    // would not prove.
    const auto calls = probe.processCalls;
    effect->process (mono, blockFrames);
    EXPECT_EQ (probe.processCalls, calls);
    EXPECT_EQ (mono.channelPointers[0][0], 0.25f);
    mono.free();
}

TEST_F (VstEffectTest, TheTailRunsForTheReportedLengthOrOneSecondAndWhileThePluginSounds)
{
    // A positive reported tail is used as given, limited to what an int32_t holds, and 0 or less
    // means one second, 48000 frames at this rate. The tail starts over while the plug-in still
    // sounds, so 5000 sounding frames and a tail of 1000 make 6000, and 60000 with the default
    // make 108000. A tail of -1 marks the case that is checked by its length only, because running
    // it out would take far too many blocks.
    struct Case
    {
        intptr_t reportedTail;
        int32_t soundingFrames;
        int64_t tail; // frames the plug-in should see without input, at least
    };

    const Case cases[] = {
        {1000, 0, 1000},    {0, 0, 48000},      {-5, 0, 48000}, {std::numeric_limits<intptr_t>::max(), 0, -1},
        {1000, 5000, 6000}, {0, 60000, 108000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reportedTail);
        SCOPED_TRACE (c.soundingFrames);
        // Clears the counts of the round before; nextProbe still points at this same object.
        probe = {};
        probe.reportedTail = c.reportedTail;
        probe.soundingFrames = c.soundingFrames;

        auto effect = makePrepared();
        ASSERT_NE (effect, nullptr);

        if (c.tail < 0)
        {
            EXPECT_EQ (effect->tailLength, std::numeric_limits<int32_t>::max());
            continue;
        }

        // Row 4 is Hold, which is turned up only for the cases in which the plug-in sounds on
        // after its input.
        setValue (*effect, 4, c.soundingFrames > 0 ? 1.0 : 0.0);

        // Before any input the plug-in is not called at all.
        runBlock (*effect, 0.0f);
        EXPECT_EQ (probe.processCalls, 0);

        runBlock (*effect, 0.25f);

        // About four blocks more than the tail needs, so that a tail running on too long would
        // exceed the upper limit of two extra blocks.
        const int64_t blocks = (c.tail + 4 * blockFrames) / blockFrames;

        for (int64_t b = 0; b < blocks; ++b)
            runBlock (*effect, 0.0f);

        // Whole blocks run while any tail is left, so it may run into one more block after the
        // sounding and one at the end.
        EXPECT_GE (probe.framesWithoutInput, c.tail);
        EXPECT_LE (probe.framesWithoutInput, c.tail + 2 * blockFrames);
        EXPECT_EQ (effect->tailLeft < 0, true);

        // Input brings it back.
        const auto calls = probe.processCalls;
        // One block with input and one block of tail, hence two calls.
        runBlock (*effect, 0.25f);
        runBlock (*effect, 0.0f);
        EXPECT_EQ (probe.processCalls, calls + 2);
        EXPECT_EQ (bus.usedMask, 3u) << "a tail block counts as signal";
    }
}

TEST_F (VstEffectTest, TheHostCallbackAnswersVersionAndTheRefreshedTimeRecord)
{
    auto effect = make();
    ASSERT_NE (effect, nullptr);
    auto* record = effect->plugin;
    // The plug-in itself is made to call the host back, so the question takes the whole way from
    // the record through vstHostCallback() to the module. The answer points at the effect's own
    // timeInfo, which the next question overwrites.
    const auto askTime = [record]
    {
        return reinterpret_cast<VstTimeInfo*> (
            record->dispatcher (record, test_effect::askHostTimeOpcode, 0, 0, nullptr, 0.0f));
    };

    // 2400 is how a host says that it speaks VST 2.4.
    EXPECT_EQ (record->dispatcher (record, test_effect::askHostVersionOpcode, 0, 0, nullptr, 0.0f), 2400);
    // The callback is handed only a record and has to find the module that holds it, so no record
    // gives 0, and so does an opcode it does not answer.
    EXPECT_EQ (vstHostCallback (nullptr, VstHostOpcode::getTime, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ (vstHostCallback (record, 3, 0, 0, nullptr, 0.0f), 0);

    VstEffectRecord stranger{};
    EXPECT_EQ (vstHostCallback (&stranger, VstHostOpcode::getTime, 0, 0, nullptr, 0.0f), 0)
        << "a record that no module holds";

    // Before prepare: the cleared record with its valid flags.
    auto* time = askTime();
    ASSERT_EQ (time, &effect->timeInfo);
    EXPECT_EQ (time->flags, 0x2e00);
    EXPECT_EQ (time->tempo, 0.0);

    context.setTempo (90.0);
    context.sampleRate = 48000.0f;
    effect->prepare (context);

    context.sampleClock = 123456u;
    context.beatPosition = 7.5;
    context.barStart = 4.0;
    context.beatsPerBar = 3;
    context.beatUnit = 8;
    context.playing = 1;

    struct Case
    {
        // A script bar start above 0 replaces the one of the context: 6.0 is passed on, while -1.0
        // and 0.0 leave 4.0. In the flags, 2 stands for playing and 1 for a change since the last
        // question. The 1 goes away once it has been told, so the second case lacks it although
        // its settings equal those of the first.
        double scriptBarStart;
        uint8_t playing;
        bool change;
        double barStart;
        int32_t flags;
    };

    const Case cases[] = {
        {-1.0, 1, false, 4.0, 0x2e00 | 2 | 1}, // the first query after prepare tells of a change
        {-1.0, 1, false, 4.0, 0x2e00 | 2},
        {6.0, 0, true, 6.0, 0x2e00 | 1},
        {0.0, 0, false, 4.0, 0x2e00},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags);
        context.scriptBarStart = c.scriptBarStart;
        context.playing = c.playing;

        if (c.change)
            ++context.changeCount;

        time = askTime();
        ASSERT_EQ (time, &effect->timeInfo);
        EXPECT_EQ (time->samplePosition, 123456.0);
        EXPECT_EQ (time->sampleRate, 48000.0);
        EXPECT_EQ (time->ppqPosition, 7.5);
        EXPECT_EQ (time->tempo, 90.0);
        EXPECT_EQ (time->barStartPosition, c.barStart);
        EXPECT_EQ (time->timeSigNumerator, 3);
        EXPECT_EQ (time->timeSigDenominator, 8);
        EXPECT_EQ (time->flags, c.flags);
    }
}

TEST_F (VstEffectTest, RecordsThatDoNotFitAreRefusedAndLetGo)
{
    // A record with the expected magic but unusable contents is closed without being opened, so
    // that the plug-in can let go of what it holds. With another magic the record cannot be taken
    // for a plug-in, so not even its dispatcher is called.
    struct Case
    {
        const char* what;
        std::function<void (VstEffectRecord&)> change;
        bool closed;
    };

    const Case cases[] = {
        {"negative parameter count", [] (VstEffectRecord& r) { r.numParams = -1; }, true},
        {"parameter count past the rows",
         [] (VstEffectRecord& r) { r.numParams = CustomModuleVST::maxPluginParameters + 1; }, true},
        {"largest parameter count",
         [] (VstEffectRecord& r) { r.numParams = std::numeric_limits<int32_t>::max(); }, true},
        {"more outputs than a bus", [] (VstEffectRecord& r) { r.numOutputs = AudioBus::maxChannels + 1; },
         true},
        {"negative inputs", [] (VstEffectRecord& r) { r.numInputs = -2; }, true},
        {"no in-place process", [] (VstEffectRecord& r) { r.processReplacing = nullptr; }, true},
        {"another magic", [] (VstEffectRecord& r) { r.magic = 0x56737451; }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        probe = {};
        VstEffectRecord* given = nullptr;
        adjustRecord = [&] (VstEffectRecord* record)
        {
            c.change (*record);
            // Kept because create() returns null here and gives the test no other way to the
            // record.
            given = record;
            return record;
        };

        EXPECT_EQ (Module::create (typeName, nullptr), nullptr);
        EXPECT_EQ (probe.closed, c.closed);
        EXPECT_EQ (opcodesOf (probe),
                   c.closed ? std::vector<int32_t>{VstEffectOpcode::close} : std::vector<int32_t>{})
            << "never opened";

        // The module left this record alone, so the test closes it. A record that was already
        // closed must not be touched again, hence the check of c.closed.
        if (!c.closed && given != nullptr)
            given->dispatcher (given, VstEffectOpcode::close, 0, 0, nullptr, 0.0f);
    }

    // Closes the record itself, because the module gets null and has nothing to close. It also
    // replaces the lambda that refers to the loop's variables.
    adjustRecord = [] (VstEffectRecord* record) -> VstEffectRecord*
    {
        record->dispatcher (record, VstEffectOpcode::close, 0, 0, nullptr, 0.0f);
        return nullptr;
    };
    EXPECT_EQ (Module::create (typeName, nullptr), nullptr) << "an entry that gives no record";
}

TEST_F (VstEffectTest, RegistrationTakesEffectNamesOnly)
{
    // Captures nothing, so it converts to the plain function pointer that the registration takes.
    const auto otherEntry = [] (VstHostCallback) -> VstEffectRecord* { return nullptr; };

    // Repeating the same pair is accepted, but a name in use cannot get another entry. The other
    // names each break one rule: no Effect in front, nothing after it, no entry, and a length of
    // 306 characters.
    EXPECT_TRUE (registerVstEffect (typeName, &probedEntry)) << "the same pair again";
    EXPECT_FALSE (registerVstEffect (typeName, otherEntry));
    EXPECT_FALSE (registerVstEffect ("TestGain", &probedEntry));
    EXPECT_FALSE (registerVstEffect ("Effect", &probedEntry));
    EXPECT_FALSE (registerVstEffect ("EffectOther", nullptr));
    EXPECT_FALSE (registerVstEffect (std::string (300, 'E').insert (0, "Effect").c_str(), &probedEntry));

    // A name another creator holds is not taken.
    const auto otherCreator = [] (const char*, void*) -> Module* { return nullptr; };
    ASSERT_TRUE (registerModuleType ("EffectHeld", otherCreator));
    EXPECT_FALSE (registerVstEffect ("EffectHeld", &probedEntry));
    unregisterModuleType ("EffectHeld");

    // With the type gone, create() finds no creator; the empty log shows that probedEntry() was
    // not reached.
    unregisterVstEffect (typeName);
    EXPECT_EQ (Module::create (typeName, nullptr), nullptr);
    EXPECT_EQ (probe.numOpcodes, 0) << "the library is not asked once the type is gone";
}
} // namespace

TEST_F (VstEffectTest, StateTextsMakeAndKeepTheEffectByItsTypeName)
{
    // The plug-in's rows exist only once the effect is made, so the type named under Module has to
    // be created before Gain and Hold can be applied.
    std::unique_ptr<Module> read (
        readModuleTree ("{'Module':'EffectTestGain', 'Bypass':1, 'Gain':0.75, 'Hold':3.5}", nullptr));
    // Borrowed from read, which owns the module.
    auto* effect = dynamic_cast<CustomModuleVST*> (read.get());
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->bypass, 1);
    EXPECT_EQ (effect->getNumber (3), 0.75);
    EXPECT_EQ (effect->getNumber (4), 3.5) << "stored as given";
    // Compared before the second module is made, because that one writes into the same probe.
    EXPECT_EQ (probe.lastSetValue[0], 0.75f);
    EXPECT_EQ (probe.lastSetValue[1], 1.0f) << "the plug-in gets it within 0..1";

    std::size_t length = 0;
    // The caller owns the text and gives it back through freeText() once the second module has
    // been read from it.
    char* text = writeModuleTree (effect, &length);
    ASSERT_NE (text, nullptr);
    std::unique_ptr<Module> again (readModuleTree (text, nullptr));
    freeText (text);
    auto* copy = dynamic_cast<CustomModuleVST*> (again.get());
    ASSERT_NE (copy, nullptr);
    EXPECT_STREQ (copy->getText (0), typeName);
    EXPECT_EQ (copy->getNumber (3), 0.75);
    EXPECT_EQ (copy->bypass, 1);

    // A library nobody registered is never looked for.
    EXPECT_EQ (readModuleTree ("{'Module':'EffectNotRegistered', 'Gain':0.5}", nullptr), nullptr);
}
