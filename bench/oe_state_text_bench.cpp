// Reading and writing the state text of an instrument of 20,000 zones, beside nlohmann-json parsing
// the same bytes. The instrument is built through the module factory and written once; every read
// builds the whole tree again (and frees it), every write makes the whole text.

#include <engine/containers/container_types.h>
#include <engine/engine_text.h>
#include <engine/instrument.h>
#include <engine/module.h>
#include <engine/state_text.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace
{
using namespace OndrelEngine;

// Should be a multiple of each group count used: makeInstrument divides in integers and drops the
// remainder. 100 groups get 200 zones each, but 3 would get 6666 each, 19998 in all.
constexpr int totalZones = 20000;

// The value is handed over by address, so the variable behind it must have the parameter's own
// type: an int32_t for an integer row, a double for the others. The cast cuts off any fraction.
// The row has to exist in the module, because the index found is used directly on its parameter
// table.
void setNumber (Module& module, const char* row, double value)
{
    const auto index = Module::findParameter (module.parameters, row, -1);
    const auto type = module.parameters[index].type;

    if (type == ParameterType::Integer)
    {
        const auto integer = static_cast<int32_t> (value);
        module.setParameter (index, {&integer, 0});
    }
    else
    {
        module.setParameter (index, {&value, 0});
    }
}

void setText (Module& module, const char* row, const char* text)
{
    module.setParameter (Module::findParameter (module.parameters, row, -1), {&text, 0});
}

void append (Module& owner, const char* row, Module* child)
{
    const auto index = Module::findParameter (owner.parameters, row, -1);
    // The row's current count is used as the position, which puts the child after those already
    // there: with three zones present (0 to 2) the new one goes in at 3.
    owner.setParameter (index, {&child, owner.getValueEntries()[index].count});
}

/** An instrument of `groups` groups sharing the zones evenly: each zone a sample on its own key
    and velocity layer, as a multi-sampled instrument maps them. */
std::unique_ptr<Module> makeInstrument (int groups)
{
    // Registration comes first because the factory below makes modules by type name. It is
    // repeated for each instrument built, so twice in a run that uses the fixtures.
    registerContainerTypes();
    Instrument::registerType();

    std::unique_ptr<Module> instrument (Module::create ("Instrument", nullptr));
    append (*instrument, "Voice Groups", Module::create ("VoiceGroup", instrument.get()));
    append (*instrument, "Scripts", Module::create ("Script", instrument.get()));
    // Counts zones across all groups, whereas z starts again in each. Keys and layers therefore
    // carry on from one group to the next.
    int made = 0;

    for (int g = 0; g < groups; ++g)
    {
        auto* group = Module::create ("Group", instrument.get());
        char name[32];
        std::snprintf (name, sizeof (name), "Articulation %d", g + 1);
        setText (*group, "Name", name);
        append (*instrument, "Groups", group);

        for (int z = 0; z < totalZones / groups; ++z, ++made)
        {
            auto* zone = Module::create ("Zone", group);
            // The key runs through 0 to 127, the layer moves up after each 128 zones, and the take
            // number in the file name after each 1024. Zone 300 gets key 300 % 128 = 44 and layer
            // 300 / 128 = 2, so its file is "Note 044 Layer 3 RR1.wav" and its velocities are 33
            // to 48.
            const int key = made % 128;
            const int layer = (made / 128) % 8;
            char sample[96];
            std::snprintf (sample, sizeof (sample), "Samples\\Articulation %d\\Note %03d Layer %d RR%d.wav",
                           g + 1, key, layer + 1, made / 1024 + 1);
            setText (*zone, "Sample", sample);
            setNumber (*zone, "Root Key", key);
            setNumber (*zone, "Low Key", key);
            setNumber (*zone, "High Key", key);
            setNumber (*zone, "Low Vel", layer * 16 + 1);
            setNumber (*zone, "High Vel", layer * 16 + 16);
            // Volume cycles over 61 steps and tune over 17, so a pair of values comes back only
            // after 1037 zones, and the text carries many different fractions to write and read.
            setNumber (*zone, "Volume", -0.1 * (made % 61));
            setNumber (*zone, "Tune", 0.01 * (made % 17));
            setNumber (*zone, "End", 44100 + made % 5000);
            append (*group, "Zones", zone);
        }
    }

    return instrument;
}

struct Fixture
{
    explicit Fixture (int groups) : instrument (makeInstrument (groups))
    {
        std::size_t length = 0;
        // The writer returns a buffer of its own, to be given back through freeText. The length it
        // reports is used for the copy, so the string is sized without searching for a terminator.
        char* written = writeModuleTree (instrument.get(), &length);
        text.assign (written, length);
        freeText (written);
    }

    std::unique_ptr<Module> instrument;
    std::string text;
};

// The first call builds both instruments, whichever is asked for, and they live until exit. The
// benchmarks call this ahead of their loops, so the building is not timed. An argument other than
// 1 gets the instrument of 100 groups.
Fixture& fixture (int groups)
{
    static Fixture inGroups (100);
    static Fixture inOneGroup (1);
    return groups == 1 ? inOneGroup : inGroups;
}

void BM_ReadStateText (benchmark::State& state)
{
    const auto& text = fixture (static_cast<int> (state.range (0))).text;

    for (auto _ : state)
    {
        // The tree is owned inside the loop body, so freeing it is part of the time, as freeing
        // the document is in BM_NlohmannParse.
        std::unique_ptr<Module> root (readModuleTree (text.c_str(), nullptr));
        benchmark::DoNotOptimize (root.get());

        if (root == nullptr)
            state.SkipWithError ("the text did not read");
    }

    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (text.size()));
    state.counters["text_MB"] = static_cast<double> (text.size()) / 1.0e6;
}

void BM_WriteStateText (benchmark::State& state)
{
    auto& bench = fixture (static_cast<int> (state.range (0)));

    for (auto _ : state)
    {
        std::size_t length = 0;
        char* written = writeModuleTree (bench.instrument.get(), &length);
        benchmark::DoNotOptimize (written);

        // A cheap check that a repeated write gives a text of the same length as the first; the
        // characters themselves are not compared.
        if (length != bench.text.size())
            state.SkipWithError ("the text changed");

        freeText (written);
    }

    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) *
                             static_cast<int64_t> (bench.text.size()));
}

void BM_NlohmannParse (benchmark::State& state)
{
    const auto& text = fixture (static_cast<int> (state.range (0))).text;

    for (auto _ : state)
    {
        auto json = nlohmann::json::parse (text);
        benchmark::DoNotOptimize (json);
    }

    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (text.size()));
}

void BM_NlohmannDump (benchmark::State& state)
{
    // Parsed once before the loop, so that only the writing is timed.
    const auto json = nlohmann::json::parse (fixture (static_cast<int> (state.range (0))).text);

    for (auto _ : state)
    {
        auto text = json.dump (2);
        benchmark::DoNotOptimize (text);
    }
}

// The argument is the number of groups the 20,000 zones are spread over.
BENCHMARK (BM_ReadStateText)->Arg (100)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WriteStateText)->Arg (100)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_NlohmannParse)->Arg (100)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_NlohmannDump)->Arg (100)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
