/*
 * Checks the parameter model that modules share: a static table of rows describes a module, and a
 * value entry per row gives the address and count of what is stored. Values go in through
 * setParameter as a pointer and a slot, and the tests follow them through numbers, texts and child
 * lists, including who owns a child after success or refusal. Further tests cover name lookup,
 * meters and the factory, which tries registered types before it asks a custom registry. Type
 * registrations, the custom registry and the edition are process-wide state, so a test that
 * changes them has to put them back.
 */
#include "model_test_types.h"

#include <engine/containers/container_host.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/engine_text.h>

#include <cstring>
#include <memory>

using namespace model_test;

namespace
{
template <typename T> T valueAt (Module& module, int32_t row, int32_t slot = 0)
{
    return static_cast<T*> (module.getValueEntries()[row].values)[slot];
}

/** A meter that records what it was attached to. */
struct RecordingMeter : ModuleMeter
{
    // A null module is recorded too, since that is how a meter learns it has been detached.
    void attach (Module* module, double, double) override { attachments.push_back (module); }
    void update() override {}
    std::vector<Module*> attachments;
};

/** The three forms of a custom-module registry entry, answering from a script of results. */
struct FakeCustomRegistry : CustomModuleRegistry
{
    struct Entry
    {
        // A null name stands for an entry that has to be asked about any type; a named one is
        // asked about its own name.
        const char* name;
        bool makes;
    };

    std::vector<Entry> entries;
    // Indices in the order of the requests, including those answered with null, so a test can see
    // where the search stopped.
    std::vector<int32_t> asked;

    int32_t getNumEntries() const override { return static_cast<int32_t> (entries.size()); }
    const char* getEntryName (int32_t index) const override { return entries[(size_t)index].name; }

    Module* createModule (int32_t index, const char*, void* parent) override
    {
        // Both create functions write to the same list, so a test sees which entry was asked but
        // not through which function. A module made here belongs to the caller.
        asked.push_back (index);
        return entries[(size_t)index].makes ? new TestLeaf (parent) : nullptr;
    }

    Module* createPluginModule (int32_t index, const char*, void* parent) override
    {
        asked.push_back (index);
        return entries[(size_t)index].makes ? new TestLeaf (parent) : nullptr;
    }
};

/** An instrument stand-in that records which modules it was told to forget, and whether each
    was still whole then. */
struct RecordingHost : Module, ContainerHost
{
    RecordingHost() : Module (nullptr) { setupParameters (rows, nullptr, false); }

    bool isGroupSoloActive() const noexcept override { return false; }
    bool isBusSoloActive() const noexcept override { return false; }
    void groupSoloChanged() override {}
    void busSoloChanged() override {}
    void conditionsChanged() override {}
    void mappingsBecameDirty() override {}
    void countChange() override {}
    float getPitchBendRangeOctaves() const noexcept override { return 1.0f; }
    float getPitchModRangeOctaves() const noexcept override { return 1.0f; }

    // The text is copied into a string during the call because the module is about to be removed
    // and must not be looked at later.
    void forgetModule (Module& module) override { forgotten.push_back (module.getText (0)); }

    std::vector<std::string> forgotten;

    static constexpr Param rows[] = {moduleTypeRow ("TestHost"), endOfParams};
};

// Installs a registry for one scope. The destructor sets none rather than the one before, so
// scopes must not be nested. Declare it after the registry it installs: locals go in reverse
// order, so the global pointer is cleared before the registry is destroyed.
struct ScopedCustomRegistry
{
    explicit ScopedCustomRegistry (CustomModuleRegistry& registry) { setCustomModuleRegistry (&registry); }
    ~ScopedCustomRegistry() { setCustomModuleRegistry (nullptr); }
};
} // namespace

//==============================================================================
TEST_F (ModelTest, SetupFillsEveryRowWithItsDefault)
{
    // The parent is passed as an untyped pointer, so the address of any object will do for a
    // comparison.
    int parentObject = 0;
    TestNode node (&parentObject);

    EXPECT_EQ (node.parent, &parentObject);
    // The row that ends the table is not counted: valid rows are 0 to 13.
    EXPECT_EQ (node.parameterCount, 14);
    EXPECT_EQ (node.parameters, TestNode::rows);
    EXPECT_STREQ (node.typeName, "TestNode");
    EXPECT_EQ (node.typeName, TestNode::rows[0].items) << "the type name is the static text, not a copy";
    EXPECT_EQ (node.name, nullptr);
    // This compares addresses, not characters: until a text is set, the module points at the
    // table's own default, which it therefore must not free.
    EXPECT_EQ (node.label, TestNode::rows[TestNode::labelRow].items);
    EXPECT_DOUBLE_EQ (node.gain, 0.629961);
    EXPECT_EQ (node.mode, 1);
    EXPECT_EQ (node.bend, 12) << "Integer defaults are truncated toward zero";
    EXPECT_EQ (node.shift, -1);

    for (double offset : node.offsets)
        EXPECT_DOUBLE_EQ (offset, 0.25);

    auto* entries = node.getValueEntries();
    // A fixed array's entry points straight at the member with its full count, while a list starts
    // with no storage and a count of 0. The list also knows its entry, which lets it keep the
    // count up to date by itself.
    EXPECT_EQ (entries[TestNode::offsetsRow].count, 4);
    EXPECT_EQ (entries[TestNode::offsetsRow].values, node.offsets);
    EXPECT_EQ (entries[TestNode::childrenRow].count, 0);
    EXPECT_EQ (entries[TestNode::childrenRow].values, nullptr);
    EXPECT_EQ (node.children.entry, &entries[TestNode::childrenRow]);
    EXPECT_EQ (node.setCalls, 0) << "set up without apply";

    TestModulator oneRow (nullptr);
    EXPECT_EQ (oneRow.parameterCount, 1);
    EXPECT_STREQ (oneRow.getText (0), "TestModulator");
}

TEST_F (ModelTest, SetupWithApplyPassesEachScalarNumericRowInOrder)
{
    // The effect records the rows that reach it during construction, which shows both the choice
    // of rows and their order.
    TestEffect effect (nullptr);

    // Bypass and Mix are scalar numbers; the module row, the list, the text and the array are not.
    EXPECT_EQ (effect.appliedRows, (std::vector<int32_t>{1, 3}));
    EXPECT_DOUBLE_EQ (effect.mix, 0.75);
    EXPECT_EQ (effect.bypass, 0);
    EXPECT_FALSE (effect.hasModulators);
    EXPECT_EQ (effect.getValueEntries()[Effect::effectModsRow].values, effect.effectMods.items);
}

TEST_F (ModelTest, SetParameterStoresEachTypeAndRefusesSlotsOutsideTheRow)
{
    TestNode node (nullptr);
    // Values are passed by address without a type, so each variable must have the type its row
    // stores: double for real and normalized rows, int32_t for integer ones.
    const double half = 0.5;
    const double five = 5.0;
    const int32_t two = 2;

    struct Case
    {
        const char* what;
        int32_t row;
        const void* value;
        int32_t slot;
        bool stored;
    };

    // The order matters for the array: the last slot gets 0.5 first, and the refused writes carry
    // 5.0. If slot 4 were limited to slot 3 or slot -1 to slot 0 instead of being refused, 5.0
    // would show up in the checks after the loop.
    const Case cases[] = {
        {"a normalized scalar", TestNode::gainRow, &half, 0, true},
        {"a real scalar, slot ignored", TestNode::tuneRow, &five, 3, true},
        {"an integer scalar", TestNode::modeRow, &two, 0, true},
        {"the last slot of a fixed array", TestNode::offsetsRow, &half, 3, true},
        {"one past a fixed array", TestNode::offsetsRow, &five, 4, false},
        {"a negative slot of a fixed array", TestNode::offsetsRow, &five, -1, false},
        {"a slot of an empty variable row", TestNode::dataRow, &two, 0, false},
        {"a row past the table", 14, &two, 0, false},
        {"a negative row", -1, &two, 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The qualified call goes past any override in the derived class, so the base's own
        // storing is what gets tested.
        EXPECT_EQ (node.Module::setParameter (c.row, {c.value, c.slot}), c.stored);
    }

    EXPECT_DOUBLE_EQ (node.gain, 0.5);
    EXPECT_DOUBLE_EQ (node.tune, 5.0);
    EXPECT_EQ (node.mode, 2);
    EXPECT_DOUBLE_EQ (node.offsets[3], 0.5);
    EXPECT_DOUBLE_EQ (node.offsets[0], 0.25) << "refused slots change nothing";

    // A list row has no slot to store into while it is empty; adding and removing children is left
    // to overrides of setParameter.
    Module* child = nullptr;
    EXPECT_FALSE (node.Module::setParameter (TestNode::childrenRow, {&child, 0}))
        << "the base stores only into existing list slots";
}

TEST_F (ModelTest, TextValuesAreCopiedAndStaticDefaultsNeverFreed)
{
    TestNode node (nullptr);
    // A writable array, so that the text can be changed after it was stored.
    char source[] = "first";
    const char* text = source;

    // For a text the reference holds the address of the pointer, not the characters themselves.
    ASSERT_TRUE (node.setParameter (TestNode::nameRow, {&text, 0}));
    source[0] = 'X';
    EXPECT_STREQ (node.name, "first") << "the module keeps its own copy";

    const char* none = nullptr;
    ASSERT_TRUE (node.setParameter (TestNode::nameRow, {&none, 0}));
    EXPECT_EQ (node.name, nullptr);
    // Here there is no pointer to read at all, so the null has to be noticed before it is
    // followed.
    ASSERT_TRUE (node.setParameter (TestNode::nameRow, {nullptr, 0}));
    EXPECT_EQ (node.name, nullptr) << "a null reference stands for a null text";

    // Replacing the static default must not free it (a sanitizer build catches that), and later
    // modules of the class still start from it.
    const char* other = "mine";
    ASSERT_TRUE (node.setParameter (TestNode::labelRow, {&other, 0}));
    // The second call replaces a copy the module owns, the first one replaced the static default:
    // one has to be freed, the other must not.
    ASSERT_TRUE (node.setParameter (TestNode::labelRow, {&other, 0}));
    EXPECT_STREQ (node.label, "mine");

    TestNode later (nullptr);
    EXPECT_STREQ (later.label, "untitled");
    EXPECT_STREQ (node.getText (TestNode::labelRow), "mine");
    // A numeric row has no text, and asking for it gives null rather than a formatted number.
    EXPECT_EQ (node.getText (TestNode::gainRow), nullptr);
}

TEST_F (ModelTest, ListInsertRemoveAndClearKeepTheEntryInStep)
{
    // The list is used without a module here, with an entry made by hand, to show that it updates
    // the entry on its own.
    ModuleList list;
    ValueEntry entry{nullptr, 0};
    list.bind (entry);

    auto makeLeaf = [] (const char* tag)
    {
        auto* leaf = new TestLeaf (nullptr);
        leaf->tag = duplicateText (tag);
        return leaf;
    };

    auto* a = makeLeaf ("a");
    auto* b = makeLeaf ("b");
    auto* c = makeLeaf ("c");
    ASSERT_TRUE (list.insert (0, a));
    ASSERT_TRUE (list.insert (1, c)) << "an index equal to the length appends";
    // Inserting at 1 moves "c" up, which gives a, b, c although "c" was added before "b".
    ASSERT_TRUE (list.insert (1, b));

    // A refused insert does not take the module over, so the test still owns it and deletes it.
    auto* stray = makeLeaf ("stray");
    EXPECT_FALSE (list.insert (4, stray)) << "past the end";
    EXPECT_FALSE (list.insert (-1, stray));
    EXPECT_FALSE (list.insert (0, nullptr));
    delete stray;

    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (entry.count, 3);
    // The entry must point at the list's present array; a pointer kept from before a change of the
    // list could be out of date.
    EXPECT_EQ (entry.values, list.items);
    EXPECT_EQ (list[0], a);
    EXPECT_EQ (list[1], b);
    EXPECT_EQ (list[2], c);

    // With three children the valid indices are 0 to 2, so 3 is refused for removal although
    // insert would accept it as an append.
    EXPECT_EQ (list.remove (3), nullptr);
    EXPECT_EQ (list.remove (-1), nullptr);
    // remove() hands the child back instead of destroying it, so the caller has to delete it.
    auto* removed = list.remove (0);
    EXPECT_EQ (removed, a);
    EXPECT_EQ (entry.count, 2);
    EXPECT_EQ (list[0], b);
    delete removed;

    // The names of modules deleted earlier in this test would otherwise stand in front of those
    // the clear() adds.
    destroyedNames().clear();
    list.clear();
    EXPECT_EQ (destroyedNames(), (std::vector<std::string>{"c", "b"})) << "children go last first";
    EXPECT_EQ (entry.count, 0);
    EXPECT_EQ (entry.values, nullptr);
}

TEST_F (ModelTest, ListChangesFromValueRefs)
{
    TestNode node (nullptr);
    Module* first = new TestNode (&node);
    Module* second = new TestNode (&node);
    Module* leaf = new TestLeaf (&node);
    Module* none = nullptr;

    EXPECT_TRUE (node.setParameter (TestNode::childrenRow, {&first, 0}));
    // The slot is the position to insert at, not one to overwrite: the child already at 0 moves to
    // 1.
    EXPECT_TRUE (node.setParameter (TestNode::childrenRow, {&second, 0})) << "inserted before the first";
    EXPECT_FALSE (node.setParameter (TestNode::childrenRow, {&leaf, 2})) << "the list holds nodes only";
    // The refused leaf still belongs to the test, which is why it can be given to the row that
    // accepts leaves.
    EXPECT_TRUE (node.setParameter (TestNode::leavesRow, {&leaf, 0}));

    ASSERT_EQ (node.children.size(), 2);
    EXPECT_EQ (node.children[0], second);
    EXPECT_EQ (node.getValueEntries()[TestNode::childrenRow].count, 2);

    EXPECT_TRUE (node.setParameter (TestNode::childrenRow, {&none, 5})) << "no child there: nothing changes";
    EXPECT_EQ (node.children.size(), 2);
    // A reference to a null module means removal. Slot 0 holds the second node, so the first one
    // moves down to its place; the removed node must not be used again.
    EXPECT_TRUE (node.setParameter (TestNode::childrenRow, {&none, 0}));
    ASSERT_EQ (node.children.size(), 1);
    EXPECT_EQ (node.children[0], first);
}

TEST_F (ModelTest, EffectModulatorsAreBoundAndCounted)
{
    TestEffect effect (nullptr);
    auto* first = new TestModulator (&effect);
    auto* second = new TestModulator (&effect);
    // The effect takes the address of a Module pointer, so the typed pointers, kept for reading
    // the bindings, cannot be passed directly.
    Module* firstModule = first;
    Module* secondModule = second;
    Module* none = nullptr;

    ASSERT_TRUE (effect.setParameter (Effect::effectModsRow, {&firstModule, 0}));
    EXPECT_TRUE (effect.hasModulators);
    // Binding happens once, when the modulator is added; later changes to the list do not repeat
    // it in this test.
    EXPECT_EQ (first->bindings, 1);

    ASSERT_TRUE (effect.setParameter (Effect::effectModsRow, {&secondModule, 1})) << "at the length: appends";
    EXPECT_EQ (effect.effectMods[1], second);
    EXPECT_EQ (second->bindings, 1);

    Module* leaf = new TestLeaf (&effect);
    EXPECT_FALSE (effect.setParameter (Effect::effectModsRow, {&leaf, 0})) << "not a modulator";
    // Appending works just at the length, here 2. A slot beyond that would leave a gap and is
    // refused.
    EXPECT_FALSE (effect.setParameter (Effect::effectModsRow, {&secondModule, 5})) << "outside the list";
    delete leaf;

    // The second modulator moves down to slot 0, so the flag stays set and the next removal uses
    // the same slot again.
    ASSERT_TRUE (effect.setParameter (Effect::effectModsRow, {&none, 0}));
    EXPECT_TRUE (effect.hasModulators);
    ASSERT_TRUE (effect.setParameter (Effect::effectModsRow, {&none, 0}));
    EXPECT_FALSE (effect.hasModulators) << "removing the last modulator";
    EXPECT_EQ (effect.effectMods.size(), 0);

    // A row that is not the modulator list still has to reach the base and be stored there.
    const int32_t on = 1;
    ASSERT_TRUE (effect.setParameter (Effect::bypassRow, {&on, 0}));
    EXPECT_EQ (effect.bypass, 1);
}

TEST_F (ModelTest, ARemovedModulatorIsForgottenByTheInstrumentBeforeItGoes)
{
    // The host is declared before the effect and so outlives it, which matters because the effect
    // keeps a pointer to it as its parent.
    RecordingHost host;
    TestEffect effect (&host);
    Module* modulator = new TestModulator (&effect);
    Module* none = nullptr;

    ASSERT_TRUE (effect.setParameter (Effect::effectModsRow, {&modulator, 0}));
    EXPECT_TRUE (host.forgotten.empty());
    // The modulator's own parent is the effect, so the notice has to find its way up to the
    // instrument from there.
    ASSERT_TRUE (effect.setParameter (Effect::effectModsRow, {&none, 0}));
    EXPECT_EQ (host.forgotten, (std::vector<std::string>{"TestModulator"}));

    // Removing from an empty list counts as success, but the instrument must not be told about a
    // module that was never there.
    ASSERT_TRUE (effect.setParameter (Effect::effectModsRow, {&none, 0}));
    EXPECT_EQ (host.forgotten.size(), 1u) << "nothing removed, nothing to forget";
}

TEST_F (ModelTest, EffectPrepareKeepsTheContextAndItsMinuteFactor)
{
    TestEffect effect (nullptr);
    EngineContext context;
    context.samplePeriod = 1.0f / 48000.0f;
    effect.prepare (context);

    // The effect keeps the address and not a copy, so the context has to stay alive for as long as
    // the effect uses it.
    EXPECT_EQ (effect.context, &context);
    EXPECT_EQ (effect.preparedMarker, 0xffffffffu);
    // The factor is 60 seconds times the sample period: 60 / 48000 = 0.00125.
    EXPECT_FLOAT_EQ (effect.minuteFactor, 60.0f / 48000.0f);
    EXPECT_FLOAT_EQ (effect.effectScale, 1.0f);
}

TEST_F (ModelTest, FindParameterMatchesNamesAsWrittenInPathsAndTexts)
{
    struct Case
    {
        const char* text;
        // -1 takes the text up to its end; any other length takes that many characters, so a name
        // can be matched inside a path without being cut out first.
        int32_t length;
        int32_t row;
    };

    // The match is not simply blind to case: a small letter in the text may stand for a capital in
    // the row's name, and an underscore for a space, but a capital does not match a small letter.
    // With length 5, "Voices" is compared as "Voice" and finds nothing, since a name has to match
    // in full.
    const Case cases[] = {
        {"Pitch Bend Range", -1, TestNode::bendRow},
        {"pitch bend range", -1, TestNode::bendRow},
        {"pitch_bend_range", -1, TestNode::bendRow},
        {"Pitch_Bend Range", -1, TestNode::bendRow},
        {"PITCH BEND RANGE", -1, -1},
        {"Pitch Bend", -1, -1},
        {"Pitch Bend Range2", -1, -1},
        {"pitch-bend-range", -1, -1},
        {"Voices/0/Name", 6, TestNode::voicesRow},
        {"Voices", 6, TestNode::voicesRow},
        {"Voice", -1, -1},
        {"Voices", 5, -1},
        {"VOICES", -1, -1},
        {"module", -1, TestNode::moduleRow},
        {"", -1, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Module::findParameter (TestNode::rows, c.text, c.length), c.row);
    }

    EXPECT_EQ (Module::findParameter (TestNode::rows, nullptr, -1), -1);
}

TEST_F (ModelTest, AMeterIsDetachedWhenReplacedAndWhenTheModuleGoes)
{
    // The meters stand outside the block so that they are still alive when the leaf's destructor
    // detaches the second one.
    RecordingMeter first, second;
    {
        TestLeaf leaf (nullptr);
        leaf.setMeter (&first);
        leaf.setMeter (&second);
        // Checked inside the block, while the leaf exists: the first meter got the leaf and then
        // null when the second one took over.
        EXPECT_EQ (first.attachments, (std::vector<Module*>{&leaf, nullptr}));
        EXPECT_EQ (leaf.meter, &second);
    }
    EXPECT_EQ (second.attachments.size(), 2u);
    EXPECT_EQ (second.attachments.back(), nullptr);
}

//==============================================================================
TEST_F (ModelTest, FactoryFindsRegisteredTypesAndChoosesConditionsByTheirTenthCharacter)
{
    std::vector<std::string> made;
    // The creator has no captures, so that it can be registered as a plain function, and it
    // reaches the test's list through this static pointer. The pointer is set anew on each run
    // because the list is a local.
    static std::vector<std::string>* record = nullptr;
    record = &made;
    const auto makeCondition = [] (const char* typeName, void* parent) -> Module*
    {
        record->push_back (typeName);
        return new TestLeaf (parent);
    };

    for (const char* name :
         {"ConditionAlternate", "ConditionController", "ConditionKeyswitch", "ConditionRandom"})
        ASSERT_TRUE (registerModuleType (name, makeCondition));

    FakeCustomRegistry custom;
    // One entry that takes any name and makes nothing: it leaves a trace in asked whenever the
    // factory turns to the custom registry.
    custom.entries = {{nullptr, false}};
    ScopedCustomRegistry scope (custom);

    int parentObject = 0;
    // "Condition" has nine characters, so the tenth decides: "ConditionCx" has a C there and gives
    // the controller, "ConditionKey" a K and gives the keyswitch, whatever follows.
    const char* conditionNames[] = {"ConditionAlternate", "ConditionCx", "ConditionKey", "ConditionRandom"};

    for (const char* name : conditionNames)
    {
        std::unique_ptr<Module> module (Module::create (name, &parentObject));
        ASSERT_NE (module, nullptr) << name;
        EXPECT_EQ (module->parent, &parentObject);
    }

    EXPECT_EQ (made, (std::vector<std::string>{"ConditionAlternate", "ConditionController",
                                               "ConditionKeyswitch", "ConditionRandom"}));

    EXPECT_EQ (Module::create ("ConditionXray", nullptr), nullptr);
    // Here the tenth character is the end of the text, which matches no condition.
    EXPECT_EQ (Module::create ("Condition", nullptr), nullptr);
    EXPECT_TRUE (custom.asked.empty()) << "another kind of condition makes nothing, not even a custom module";

    std::unique_ptr<Module> node (Module::create ("TestNode", nullptr));
    EXPECT_NE (dynamic_cast<TestNode*> (node.get()), nullptr);
    EXPECT_EQ (Module::create ("testnode", nullptr), nullptr) << "names are case-sensitive";
    EXPECT_EQ (Module::create (nullptr, nullptr), nullptr);

    // The registrations would outlast the test, and their creator writes to a list that is gone
    // once the test returns.
    for (const char* name :
         {"ConditionAlternate", "ConditionController", "ConditionKeyswitch", "ConditionRandom"})
        unregisterModuleType (name);
}

TEST_F (ModelTest, FactoryRegistrationKeepsTheFirstCreatorOfAName)
{
    EXPECT_TRUE (registerModuleType ("TestNode", &createModuleOf<TestNode>)) << "the same pair again";
    // A name that is taken keeps its creator; a silent exchange would change what every later
    // create() of that name gives.
    EXPECT_FALSE (registerModuleType ("TestNode", &createModuleOf<TestLeaf>));
    EXPECT_FALSE (registerModuleType (nullptr, &createModuleOf<TestLeaf>));
    EXPECT_FALSE (registerModuleType ("TestOther", nullptr));

    std::unique_ptr<Module> node (Module::create ("TestNode", nullptr));
    EXPECT_NE (dynamic_cast<TestNode*> (node.get()), nullptr);
}

TEST_F (ModelTest, UnknownTypesGoToTheCustomRegistryInListOrder)
{
    struct Case
    {
        const char* what;
        std::vector<FakeCustomRegistry::Entry> entries;
        const char* typeName;
        // The indices expected to be asked, in order. An entry that is passed over because of its
        // name does not appear, even if it would have made a module.
        std::vector<int32_t> asked;
        bool made;
    };

    // Unnamed entries are tried one after another until one makes a module: with answers none,
    // yes, yes the third is not reached, so asked is 0, 1. A matching name is final even when its
    // entry makes nothing, so the willing entry behind it is left out.
    const std::vector<Case> cases = {
        {"unnamed entries until one makes it",
         {{nullptr, false}, {nullptr, true}, {nullptr, true}},
         "EffectNovel",
         {0, 1},
         true},
        {"a named entry of another name is passed over",
         {{"EffectOther", true}, {nullptr, true}},
         "EffectNovel",
         {1},
         true},
        {"a named entry's answer ends the search, even none",
         {{"EffectNovel", false}, {nullptr, true}},
         "EffectNovel",
         {0},
         false},
        {"a family name the family does not hold", {{nullptr, true}}, "FilterNovel", {0}, true},
        {"nobody makes it", {{nullptr, false}}, "Novel", {0}, false},
        {"no entries", {}, "Novel", {}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new registry for each case keeps the indices of one case out of the next.
        FakeCustomRegistry custom;
        custom.entries = c.entries;
        ScopedCustomRegistry scope (custom);

        std::unique_ptr<Module> module (Module::create (c.typeName, nullptr));
        EXPECT_EQ (module != nullptr, c.made);
        EXPECT_EQ (custom.asked, c.asked);
    }

    // This entry would make a leaf for any name, so a factory that asked it first would give the
    // wrong class and leave an index in asked.
    FakeCustomRegistry custom;
    custom.entries = {{nullptr, true}};
    ScopedCustomRegistry scope (custom);
    std::unique_ptr<Module> node (Module::create ("TestNode", nullptr));
    EXPECT_TRUE (custom.asked.empty()) << "registered types come first";
}

TEST_F (ModelTest, ThePlayEditionLeavesItsMissingTypesToTheCustomRegistry)
{
    // The names are registered as plain leaves, so what is tested is the factory's choice by name
    // and edition and not the real modules.
    for (const char* name : {"EffectRhodesAutopan", "FilterCrossfade", "EffectChorus"})
        ASSERT_TRUE (registerModuleType (name, &createModuleOf<TestLeaf>));

    FakeCustomRegistry custom;
    custom.entries = {{nullptr, false}};
    ScopedCustomRegistry scope (custom);

    struct Case
    {
        Edition edition;
        const char* typeName;
        // Whether the registered creator is used. Where it is not, the custom registry must have
        // been asked once instead, and its single entry makes nothing.
        bool registeredOne;
    };

    // The first two names are tried in both editions, which shows that the edition and not the
    // registration makes the difference. The last row shows that the play edition still uses other
    // registered types.
    const Case cases[] = {
        {Edition::drum, "EffectRhodesAutopan", true},  {Edition::drum, "FilterCrossfade", true},
        {Edition::play, "EffectRhodesAutopan", false}, {Edition::play, "FilterCrossfade", false},
        {Edition::play, "EffectChorus", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typeName);
        setEdition (c.edition);
        // The registry is shared by the cases, so the requests of the case before have to go or
        // the count would add up.
        custom.asked.clear();
        std::unique_ptr<Module> module (Module::create (c.typeName, nullptr));
        EXPECT_EQ (module != nullptr, c.registeredOne);
        EXPECT_EQ (custom.asked.size(), c.registeredOne ? 0u : 1u);
    }

    // The edition is process-wide; left at play, it would make later tests find fewer types.
    setEdition (Edition::drum);

    for (const char* name : {"EffectRhodesAutopan", "FilterCrossfade", "EffectChorus"})
        unregisterModuleType (name);
}
