/*
 * Provides modules whose members are reached through parameter rows: each class has a static rows
 * table, and its constructor hands that table to the engine, mostly with an array of member
 * addresses in the same order. Values then arrive through setParameter, which TestNode and
 * TestEffect override to grow a row, check children or keep a log. Destructors call freeTexts
 * where a class has text rows. ModelTest makes the classes creatable by name during a test, and
 * TestLeaf reports its destruction to a list shared by the whole program.
 */
#pragma once

// Small module classes for the model and state text tests: one of each row form, lists that
// accept one child class each, an effect with modulators, and a zone-named type for the writer's
// one-line rule. The fixture registers them for one test and forgets them afterwards, so that
// other tests of the program may register the engine's own classes under the same names.

#include <engine/effect.h>
#include <engine/module.h>
#include <engine/module_factory.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace model_test
{
using namespace OndrelEngine;

/** Records destruction order across instances. */
inline std::vector<std::string>& destroyedNames()
{
    // A static local of an inline function is one object for every source file that includes this
    // header. Nothing locks it, so modules must be destroyed on one thread at a time.
    static std::vector<std::string> names;
    return names;
}

class TestLeaf : public Module
{
public:
    explicit TestLeaf (void* parentObject) : Module (parentObject)
    {
        // One entry for each row, in row order. The module type row has no member behind it, hence
        // the null. The default member initialisers have already run here, so they cannot
        // overwrite what setup stores.
        void* storage[] = {nullptr, &value, &tag};
        setupParameters (rows, storage, false);
    }

    ~TestLeaf() override
    {
        // Has to come before freeTexts, since it reads the text in tag; the list keeps its own
        // std::string copy. A leaf without a tag is recorded as "leaf".
        destroyedNames().push_back (tag != nullptr ? tag : "leaf");
        freeTexts();
    }

    double value = 0.0;
    char* tag = nullptr;

    static constexpr Param rows[] = {
        moduleTypeRow ("TestLeaf"),
        {"Value", nullptr, 0.0, 1.0, 10.0, 0u, 1, ParameterType::Real, 0, nullptr, nullptr},
        {"Tag", nullptr, 0.0, 0.0, 0.0, 0u, 1, ParameterType::Text, 0, nullptr, nullptr},
        endOfParams,
    };
};

/** One row of every form. "Children" holds TestNode modules only, "Leaves" any other module;
    "Data" is a variable-length row that grows when its next slot is set. */
class TestNode : public Module
{
public:
    // The enumerators index rows, storage and values, so all must keep the same order; dataRow,
    // for instance, is 8 in each. A row added in one place must be added in the others.
    enum Row
    {
        moduleRow,
        nameRow,
        labelRow,
        gainRow,
        tuneRow,
        modeRow,
        bendRow,
        offsetsRow,
        dataRow,
        voicesRow,
        soloRow,
        shiftRow,
        childrenRow,
        leavesRow
    };

    explicit TestNode (void* parentObject) : Module (parentObject)
    {
        // The data row gets null because its vector has no elements yet and its buffer moves as it
        // grows; bindData supplies the address after setup.
        void* storage[] = {nullptr, &name,   &label,  &gain, &tune,  &mode,     &bend,
                           offsets, nullptr, &voices, &solo, &shift, &children, &leaves};
        setupParameters (rows, storage, false);
        bindData();
    }

    ~TestNode() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override
    {
        // Counts refused calls as well as successful ones.
        ++setCalls;

        // Only the slot just past the end grows the row: with two elements, slot 2 appends a zero,
        // and the base call below then finds a third slot to set. Slot 3, or a null value, adds
        // nothing.
        if (row == dataRow && ref.value != nullptr && ref.slot == static_cast<int32_t> (data.size()))
        {
            data.push_back (0);
            bindData();
        }

        // Child rows are settled here and do not reach Module::setParameter.
        if (row == childrenRow || row == leavesRow)
            return setChild (row == childrenRow ? children : leaves, row == childrenRow, ref);

        return Module::setParameter (row, ref);
    }

    char* name = nullptr;
    char* label = nullptr;
    double gain = 0.0;
    double tune = 0.0;
    int32_t mode = 0;
    int32_t bend = 0;
    double offsets[4] = {};
    std::vector<int32_t> data;
    int32_t voices = 0;
    int32_t solo = 0;
    int32_t shift = 0;
    ModuleList children;
    ModuleList leaves;
    int setCalls = 0;

    // Two integer rows have a fractional middle number, 12.9 and -1.7. Truncation gives 12 and -1,
    // rounding 13 and -2, so the stored value tells which conversion was used.
    static constexpr Param rows[] = {
        moduleTypeRow ("TestNode"),
        {"Name", nullptr, 0.0, 0.0, 0.0, 0u, 1, ParameterType::Text, 0, nullptr, nullptr},
        {"Label", nullptr, 0.0, 0.0, 0.0, 0u, 1, ParameterType::Text, 0, "untitled", nullptr},
        {"Gain", "dB", -100.0, 0.629961, 12.04, 0u, 1, ParameterType::Normalized, 6, nullptr, nullptr},
        {"Tune", nullptr, -36.0, 0.0, 36.0, 0u, 1, ParameterType::Real, 23, nullptr, nullptr},
        {"Mode", nullptr, 0.0, 1.0, 2.0, 0u, 1, ParameterType::Integer, 0, "Off|On|Auto", nullptr},
        {"Pitch Bend Range", "semi", 0.0, 12.9, 96.0, 0u, 1, ParameterType::Integer, 0, nullptr, nullptr},
        {"Offsets", nullptr, -1.0, 0.25, 1.0, 0u, 4, ParameterType::Real, 0, nullptr, nullptr},
        {"Data", nullptr, -1.0e9, 0.0, 1.0e9, 0u, 0, ParameterType::Integer, 0, nullptr, nullptr},
        {"Voices", nullptr, 0.0, 0.0, 999.0, 0u, 1, ParameterType::Integer, ParameterKind::Status, nullptr,
         nullptr},
        {"Solo", nullptr, 0.0, 0.0, 1.0, 0u, 1, ParameterType::Integer, ParameterKind::Internal, "Off|On",
         nullptr},
        {"Shift", nullptr, -2.0, -1.7, 0.0, 0u, 1, ParameterType::Integer, 0, "Low|Mid|High", nullptr},
        {"Children", nullptr, 0.0, 0.0, 0.0, ParameterFlags::RebuildsRendering, 0, ParameterType::ModuleRef,
         0, nullptr, nullptr},
        {"Leaves", nullptr, 0.0, 0.0, 0.0, ParameterFlags::RebuildsRendering, 0, ParameterType::ModuleRef, 0,
         nullptr, nullptr},
        endOfParams,
    };

private:
    // Must run after every change of the vector's size, because push_back may move the elements
    // and leave the old address dangling.
    void bindData()
    {
        values[dataRow].values = data.data();
        values[dataRow].count = static_cast<int32_t> (data.size());
    }

    bool setChild (ModuleList& list, bool wantsNode, const ValueRef& ref)
    {
        // The value points to a Module pointer, so callers must store the child as Module* and not
        // as a pointer to its own class. A null value counts as no child.
        auto* child = ref.value != nullptr ? *static_cast<Module* const*> (ref.value) : nullptr;

        // A TestLeaf offered to children is refused, as is a TestNode offered to leaves; the list
        // is left untouched. A null child skips the check.
        if (child != nullptr && (dynamic_cast<TestNode*> (child) != nullptr) != wantsNode)
            return false;

        Module* removed = nullptr;

        if (!list.applyChange (ref, removed))
            return false;

        // The list hands back the module it dropped, and deleting it falls to this class. It stays
        // null if nothing was dropped, which delete accepts.
        delete removed;
        return true;
    }
};

/** Written on one line, as zones are. */
class TestZone : public Module
{
public:
    explicit TestZone (void* parentObject) : Module (parentObject)
    {
        void* storage[] = {nullptr, &rootKey, &volume, &sample};
        setupParameters (rows, storage, false);
    }

    ~TestZone() override { freeTexts(); }

    int32_t rootKey = 0;
    double volume = 0.0;
    char* sample = nullptr;

    // The type row says "Zone", not the class name, and must match the name under which ModelTest
    // registers the class.
    static constexpr Param rows[] = {
        moduleTypeRow ("Zone"),
        {"Root Key", nullptr, 0.0, 60.0, 127.0, 0u, 1, ParameterType::Integer, 10, nullptr, nullptr},
        {"Volume", "dB", -100.0, 0.5, 12.0, 0u, 1, ParameterType::Normalized, 6, nullptr, nullptr},
        {"Sample", nullptr, 0.0, 0.0, 0.0, 0xc8000000u, 1, ParameterType::Text, 0, nullptr, nullptr},
        endOfParams,
    };
};

class TestModulator : public EffectModBase
{
public:
    explicit TestModulator (void* parentObject) : EffectModBase (parentObject)
    {
        // No storage is needed, as the only row is the module type.
        setupParameters (rows, nullptr, false);
    }

    void bindToEffect() override { ++bindings; }

    int bindings = 0;

    static constexpr Param rows[] = {moduleTypeRow ("TestModulator"), endOfParams};
};

/** An effect that records the scalar rows passed to setParameter while it is set up. */
class TestEffect : public Effect
{
public:
    explicit TestEffect (void* parentObject) : Effect (parentObject)
    {
        // The first three rows, type, bypass and modulators, have no member in this class. tune
        // decays to the address of its first element and covers two slots.
        void* storage[] = {nullptr, nullptr, nullptr, &mix, &label, &tune};
        bindParameters (rows, storage);
    }

    ~TestEffect() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override
    {
        // Logged before the base class handles the call, so refused values appear too, and a row
        // set twice is listed twice.
        if (row != effectModsRow)
            appliedRows.push_back (row);

        return Effect::setParameter (row, ref);
    }

    void process (AudioBus&, int32_t) override {}

    double mix = 0.0;
    char* label = nullptr;
    double tune[2] = {};
    std::vector<int32_t> appliedRows;

    static constexpr Param rows[] = {
        moduleTypeRow ("TestEffect"),
        effectBypassParam,
        effectModsParam,
        {"Mix", "%", 0.0, 0.75, 100.0, 0u, 1, ParameterType::Normalized, 0, nullptr, nullptr},
        {"Label", nullptr, 0.0, 0.0, 0.0, 0u, 1, ParameterType::Text, 0, "fx", nullptr},
        {"Tune", nullptr, 0.0, 0.0, 1.0, 0u, 2, ParameterType::Real, 0, nullptr, nullptr},
        endOfParams,
    };
};

/** Registers the test classes for one test and forgets them afterwards. */
class ModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed registration ends SetUp at once and GoogleTest skips the test body, but
        // TearDown still runs and goes through all the names.
        for (const auto& type : types)
            ASSERT_TRUE (registerModuleType (type.name, type.create)) << type.name;

        // Drops names left by modules that earlier tests destroyed.
        destroyedNames().clear();
    }

    void TearDown() override
    {
        for (const auto& type : types)
            unregisterModuleType (type.name);
    }

    struct Type
    {
        const char* name;
        ModuleCreateFunction create;
    };

    // Both SetUp and TearDown walk this list, so a class added here is registered and forgotten
    // without further changes.
    const std::vector<Type> types{
        {"TestNode", &createModuleOf<TestNode>},
        {"TestLeaf", &createModuleOf<TestLeaf>},
        {"Zone", &createModuleOf<TestZone>},
        {"TestEffect", &createModuleOf<TestEffect>},
        {"TestModulator", &createModuleOf<TestModulator>},
    };
};
} // namespace model_test
