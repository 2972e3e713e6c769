/*
 * Gives the container tests a fixture, small modules to nest in the containers and helpers that
 * write rows by name. Each module pairs a static row table with a storage array in the same order
 * and binds the two in its constructor, so a row added to one needs an entry in the other. Child
 * edits go through setParameter to a ModuleList, which hands back the displaced child for
 * deletion. The types can be created by name only between the fixture's SetUp and TearDown.
 */
#pragma once

// An instrument stand-in for the container tests: a module with the instrument's child lists that
// records what the containers ask of it, plus an effect, a per-voice module and a modulation
// source with a few rows. The fixture registers the container types and these for one test and
// forgets them afterwards, so the program's other tests may register classes under the same names.

#include <engine/containers/container_host.h>
#include <engine/containers/container_types.h>
#include <engine/containers/effect_bus.h>
#include <engine/containers/group.h>
#include <engine/edition.h>
#include <engine/effect.h>
#include <engine/modulation/mod_source.h>
#include <engine/module_factory.h>

#include <gtest/gtest.h>

#include <vector>

namespace containers_test
{
using namespace OndrelEngine;

// A child list has no numeric range and a count of 0, which tells it apart from scalar rows with
// count 1.
constexpr Param listRow (const char* name)
{
    return {name, nullptr, 0,      0, 0, ParameterFlags::RebuildsRendering, 0, ParameterType::ModuleRef,
            0,    nullptr, nullptr};
}

class TestInstrument : public Module, public ContainerHost
{
public:
    // The order must match rows, the storage array and the wanted names in setParameter. Row 0 is
    // the type name, so numbering starts at 1, and list i belongs to row i + groupsRow.
    enum Row
    {
        bendRow = 1,
        groupsRow,
        mappingsRow,
        voiceGroupsRow,
        bussesRow,
        wavetablesRow,
        midiFilesRow,
        dataFilesRow,
        scriptsRow,
        numRows
    };

    // Row 10 minus row 2 gives 8 lists.
    static constexpr int32_t numLists = numRows - groupsRow;

    explicit TestInstrument (void* parentObject = nullptr) : Module (parentObject)
    {
        // The first entry is null because the type name row has no field here; the others follow
        // the row order.
        void* storage[] = {nullptr,   &bendRange, &lists[0], &lists[1], &lists[2],
                           &lists[3], &lists[4],  &lists[5], &lists[6], &lists[7]};
        setupParameters (rows, storage, false);
    }

    ~TestInstrument() override
    {
        // Runs from list 7 down to 0, so groups go last. Clearing in the destructor body means
        // that a child calling the host while it goes away still reaches these overrides and live
        // members.
        for (int32_t i = numLists; --i >= 0;)
            lists[i].clear();
    }

    // Returning false leaves the child with the caller. The type is checked before the list is
    // touched, so a refused child changes nothing.
    bool setParameter (int32_t row, const ValueRef& ref) override
    {
        if (row < groupsRow || row >= numRows)
            return Module::setParameter (row, ref);

        Module* removed = nullptr;
        // The value is the address of a module pointer, hence the double indirection. A null
        // address and an address holding null both mean that no child is given, which skips the
        // type check and goes on to the list as a removal.
        auto* child = ref.value != nullptr ? *static_cast<Module* const*> (ref.value) : nullptr;
        // Indexed by row - groupsRow: the voice groups row, 4, looks up entry 2.
        const char* wanted[] = {"Group",     "Mapping",  "VoiceGroup", "EffectBus",
                                "Wavetable", "MidiFile", "DataFile",   "Script"};

        if (child != nullptr && !hasTypeName (*child, wanted[row - groupsRow]))
            return false;

        if (!lists[row - groupsRow].applyChange (ref, removed))
            return false;

        // Deleted only after the list has let go of it; when nothing was displaced this deletes
        // null, which does nothing.
        delete removed;
        return true;
    }

    // Compares the characters, not the addresses, and a module without a type name matches
    // nothing.
    static bool hasTypeName (const Module& module, const char* name)
    {
        return module.typeName != nullptr && std::string (module.typeName) == name;
    }

    bool isGroupSoloActive() const noexcept override { return groupSolo; }
    bool isBusSoloActive() const noexcept override { return busSolo; }
    void groupSoloChanged() override { ++groupSoloChanges; }
    void busSoloChanged() override { ++busSoloChanges; }
    void conditionsChanged() override { ++conditionChanges; }
    // Records the address in call order and keeps repeats. Use the entries for comparison only, as
    // they do not keep the module alive.
    void forgetModule (Module& module) override { forgotten.push_back (&module); }
    void mappingsBecameDirty() override { ++dirtyMappings; }
    void countChange() override { ++changes; }
    float getPitchBendRangeOctaves() const noexcept override
    {
        // Twelve semitones make an octave, so 12 gives 1.0 and 6 gives 0.5. The cast comes first
        // because integer division would turn 6 / 12 into 0.
        return static_cast<float> (bendRange) / 12.0f;
    }
    float getPitchModRangeOctaves() const noexcept override { return 0.5f; }

    int32_t bendRange = 12;
    ModuleList lists[numLists];

    // Tests set these two flags to choose what the host answers; the counters below only go up.
    bool groupSolo = false, busSolo = false;
    int groupSoloChanges = 0, busSoloChanges = 0, conditionChanges = 0, dirtyMappings = 0, changes = 0;
    std::vector<Module*> forgotten;

    static constexpr Param rows[] = {
        moduleTypeRow ("TestInstrument"),
        {"Pitch Bend Range", "semi", 0, 12, 96, 0u, 1, ParameterType::Integer, 0, nullptr, nullptr},
        listRow ("Groups"),
        listRow ("Mappings"),
        listRow ("Voice Groups"),
        listRow ("FX Busses"),
        listRow ("Wavetables"),
        listRow ("MIDI Files"),
        listRow ("Data Files"),
        listRow ("Scripts"),
        endOfParams,
    };
};

/** An effect with two Normalized rows between other kinds, as the modulators' "Dest" list sees. */
class TestDelayEffect : public Effect
{
public:
    explicit TestDelayEffect (void* parentObject) : Effect (parentObject)
    {
        // This class supplies no field for the type, bypass and modulator rows, so its own values
        // begin at row 3.
        void* storage[] = {nullptr, nullptr, nullptr, &time, &mix, &taps, &feedback};
        bindParameters (rows, storage);
    }

    ~TestDelayEffect() override { freeTexts(); }

    void process (AudioBus&, int32_t) override {}

    // The base class prepares first; the counter then lets a test see how often the effect was
    // prepared.
    void prepare (EngineContext& engineContext) override
    {
        Effect::prepare (engineContext);
        ++prepareCount;
    }

    double time = 0.0, mix = 0.0, feedback = 0.0;
    int32_t taps = 0;
    int prepareCount = 0;

    // Mix and Feedback sit at rows 4 and 6 but are entries 0 and 1 among the Normalized rows, so
    // code that confuses list position with row number is caught.
    static constexpr Param rows[] = {
        moduleTypeRow ("EffectTestDelay"),
        effectBypassParam,
        effectModsParam,
        {"Time", "s", 0, 0.5, 2, 0u, 1, ParameterType::Real, 0, nullptr, nullptr},
        {"Mix", "%", 0, 0.5, 100, 1u, 1, ParameterType::Normalized, 0, nullptr, nullptr},
        {"Taps", nullptr, 1, 1, 8, 0u, 1, ParameterType::Integer, 0, nullptr, nullptr},
        {"Feedback", "%", 0, 0.25, 100, 0u, 1, ParameterType::Normalized, 0, nullptr, nullptr},
        endOfParams,
    };
};

/** Applies an edit of a test module's routing list; a routing it removes is deleted. */
inline bool editRoutings (ModuleList& routings, const ValueRef& ref)
{
    // Starts as null so that an edit which displaces nothing deletes nothing. Unlike
    // TestInstrument, this function does not check the child's type.
    Module* removed = nullptr;
    const bool done = routings.applyChange (ref, removed);
    delete removed;
    return done;
}

/** A per-voice module whose rows 3 to 6 are a cutoff (Normalized, up to 25000 Hz), a mode
    (Integer), a tune (Real up to 24, modulatable through its flag) and a level (Normalized,
    multiplying). */
class TestVoiceFilter : public Module
{
public:
    explicit TestVoiceFilter (void* parentObject) : Module (parentObject)
    {
        void* storage[] = {nullptr, &bypass, &routings, &cutoff, &mode, &tune, &level};
        setupParameters (rows, storage, true);
    }

    ~TestVoiceFilter() override
    {
        routings.clear();
        freeTexts();
    }

    bool setParameter (int32_t row, const ValueRef& ref) override
    {
        // Row 2 is the routing list and needs the list edit; every other row is a plain value for
        // the base class.
        return row == 2 ? editRoutings (routings, ref) : Module::setParameter (row, ref);
    }

    int32_t bypass = 0, mode = 0;
    double cutoff = 1.0, tune = 0.0, level = 1.0;
    ModuleList routings;

    // Tune and Level carry different flags, while Cutoff and Mode have none, so each row reaches
    // modulation code with its own combination of type and flag.
    static constexpr Param rows[] = {
        moduleTypeRow ("FilterTestLadder"),
        {"Bypass", nullptr, 0, 0, 1, 0u, 1, ParameterType::Integer, 1, "Off|On", nullptr},
        {"ModRoutings", nullptr, 0, 0, 0, ParameterFlags::RebuildsRendering, 0, ParameterType::ModuleRef, 0,
         nullptr, nullptr},
        {"Cutoff", "Hz", 20, 1, 25000, 0u, 1, ParameterType::Normalized, 12, nullptr, nullptr},
        {"Mode", nullptr, 0, 0, 2, 0u, 1, ParameterType::Integer, 0, "LP|BP|HP", nullptr},
        {"Tune", nullptr, -24, 0, 24, ParameterFlags::ModulationDestination, 1, ParameterType::Real, 23,
         nullptr, nullptr},
        {"Level", "dB", -100, 1, 12, ParameterFlags::Modulated, 1, ParameterType::Normalized, 6, nullptr,
         nullptr},
        endOfParams,
    };
};

/** A modulation source of the ADSR form (its tenth type character is 'A'). */
class TestEnvelope : public ModSource
{
public:
    explicit TestEnvelope (void* parentObject) : ModSource (parentObject)
    {
        // The name and routing fields come from ModSource; only the attack is declared here.
        void* storage[] = {nullptr, &name, &routings, &attack};
        setupParameters (rows, storage, true);
    }

    double attack = 0.0;

    static constexpr Param rows[] = {
        moduleTypeRow ("ModSourceADSR"),
        nameParam,
        modRoutingsParam,
        {"Attack", "s", 0.001, 0.1, 10, 0u, 1, ParameterType::Normalized, 11, nullptr, nullptr},
        endOfParams,
    };
};

/** Registers the container types and the classes above for one test; restores the drum edition. */
class ContainersTest : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running, but GoogleTest still calls
    // TearDown.
    void SetUp() override
    {
        ASSERT_TRUE (registerContainerTypes());

        for (const auto& type : types)
            ASSERT_TRUE (registerModuleType (type.name, type.create)) << type.name;
    }

    void TearDown() override
    {
        for (const auto& type : types)
            unregisterModuleType (type.name);

        unregisterContainerTypes();
        // The edition is global state, so a test that switched it must not pass the change on to
        // the next one.
        setEdition (Edition::drum);
    }

    struct Type
    {
        const char* name;
        ModuleCreateFunction create;
    };

    // Each name repeats the one in row 0 of the class's table and is the name Module::create looks
    // up.
    const std::vector<Type> types{
        {"TestInstrument", &createModuleOf<TestInstrument>},
        {"EffectTestDelay", &createModuleOf<TestDelayEffect>},
        {"FilterTestLadder", &createModuleOf<TestVoiceFilter>},
        {"ModSourceADSR", &createModuleOf<TestEnvelope>},
    };
};

/** Hands a module to a list row as a state text does. */
inline bool insertChild (Module& owner, const char* rowName, Module* child, int32_t slot)
{
    const int32_t row = Module::findParameter (owner.parameters, rowName, -1);
    // Passes the address of the local pointer, which is valid only during this call. A null child
    // asks for a removal at the slot.
    return owner.setParameter (row, {&child, slot});
}

inline bool setNumber (Module& module, const char* rowName, double value, int32_t slot = 0)
{
    const int32_t row = Module::findParameter (module.parameters, rowName, -1);

    if (row < 0)
        return false;

    // The reference carries an untyped address, so the pointed-to type must match the row: int32_t
    // for Integer rows and double for the others.
    switch (module.parameters[row].type)
    {
        case ParameterType::Integer:
        {
            // Cuts toward zero, 0.75 becoming 0; the value must fit in an int32_t.
            const auto integer = static_cast<int32_t> (value);
            return module.setParameter (row, {&integer, slot});
        }
        default:
            return module.setParameter (row, {&value, slot});
    }
}

inline double getNumber (Module& module, const char* rowName, int32_t slot = 0)
{
    return module.getNumber (Module::findParameter (module.parameters, rowName, -1), slot);
}
} // namespace containers_test
