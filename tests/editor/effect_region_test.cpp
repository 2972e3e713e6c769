/*
 * Exercises the modulation of effect regions: the offset a settings entry adds to a parameter at a
 * given beat, the list that holds the entries, and the region that reads either its own list or
 * the one its effect shares. Trees are built by hand or filled by the code under test, then
 * checked through the getters and in the stored properties, since juce::ValueTree handles refer to
 * the same data. Where undo matters, a test clears the history or opens a new transaction before
 * the step it wants to take back, so that setup edits do not blur the result.
 */
#include <editor/delay_effect.h>
#include <editor/editor_effect_region.h>
#include <editor/eq_effect.h>
#include <editor/reverb_effect.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double regionTestInfinity = std::numeric_limits<double>::infinity();
constexpr double regionTestNaN = std::numeric_limits<double>::quiet_NaN();

// Returns a handle to reference-counted data, so a test that keeps the handle sees the children a
// region adds later. The properties are set with no undo manager, which keeps this setup out of
// the undo history.
juce::ValueTree makeRegionTree (double position, double length)
{
    juce::ValueTree tree ("effectregion");
    tree.setProperty ("playbackPosition", position, nullptr);
    tree.setProperty ("length", length, nullptr);
    return tree;
}

// Writes the properties raw, past the setters of EffectModulationSettings, so a tree can hold a
// NaN or a period below the minimum. After the id, the argument order is that of ModSetting, with
// the period ahead of the amount.
juce::ValueTree makeModTree (int id, int kind, double start, double period, double amount)
{
    juce::ValueTree mod ("mod");
    mod.setProperty ("mod_id", id, nullptr);
    mod.setProperty ("mod_type", kind, nullptr);
    mod.setProperty ("mod_start", start, nullptr);
    mod.setProperty ("mod_period", period, nullptr);
    mod.setProperty ("mod_amp", amount, nullptr);
    return mod;
}

// A plain aggregate, so a test can write a setting as { 3, 0.2, 2.0, 0.5 } for kind, start, period
// and amount. Reordering the three doubles would change the meaning of the literals below without
// a compile error.
struct ModSetting
{
    int kind;
    double start, period, amount;
};

// Goes through the setters, so their limits apply: a period under the minimum would be raised
// here, and a later expectSetting with the same numbers would fail. The periods passed in by the
// tests are 0.25 beats or longer.
void writeSetting (EffectModulationSettings& entry, const ModSetting& s)
{
    entry.setKind (s.kind);
    entry.setStart (s.start);
    entry.setPeriod (s.period);
    entry.setAmount (s.amount);
}

// Doubles are compared exactly because they are stored and read back, not computed. The ASSERT
// needs a void function and leaves just this helper, so the calling test goes on after a null
// entry.
void expectSetting (const EffectModulationSettings* entry, const ModSetting& s, const char* what)
{
    ASSERT_NE (entry, nullptr) << what;
    EXPECT_EQ (entry->getKind(), s.kind) << what;
    EXPECT_EQ (entry->getStart(), s.start) << what;
    EXPECT_EQ (entry->getPeriod(), s.period) << what;
    EXPECT_EQ (entry->getAmount(), s.amount) << what;
}

/** The "mod_id"s of the "mod" trees under a "param" tree, in tree order. */
std::vector<int> storedModIds (const juce::ValueTree& param)
{
    std::vector<int> ids;

    // Children are read whatever their type, and one without a "mod_id" would count as 0, since an
    // empty juce::var converts to 0.
    for (const auto& child : param)
        ids.push_back ((int) child["mod_id"]);

    return ids;
}

struct LinkRecorder : public EditorEffect::Listener
{
    void effectDeleted (EditorEffect*) override {}
    void presetSaved (EditorEffect*) override {}
    void effectParametersChanged (EditorEffect* effect) override
    {
        // The tests below see a change of the link reported with a null effect. Calls that name an
        // effect are ignored, so they cannot disturb the count.
        if (effect == nullptr)
            ++linkNotifications;
    }

    int linkNotifications = 0;
};
} // namespace

//==============================================================================
TEST (EffectRegionModulation, KindsAcrossTheRegionGiveGoldenOffsets)
{
    // Start 0.6, amount 0.8, period 2 beats, region of 4 beats: offset = 0.8 w (t) + 0.1.
    const double times[] = { 0.0, 0.5, 1.0, 1.5, 3.0, 4.0, -0.5 };

    struct Row
    {
        int kind;
        float expected[7];
    };

    // Each column belongs to the beat at the same index in times, so the two arrays must change
    // together. Sweep at beat 0.5 is 0.5 / 4 = 0.125, giving 0.8 * 0.125 + 0.1 = 0.2. Triangle at
    // that beat is a quarter into its period of 2, so w is 0.5 and the offset 0.5; at beat -0.5 w
    // is -0.5 and the offset -0.3.
    const Row rows[] = {
        { 0, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },   // None: the start counts for nothing
        { 1, { 0.1f, 0.2f, 0.3f, 0.4f, 0.7f, 0.9f, 0.0f } },   // Sweep: t / length
        { 2, { 0.1f, 0.5f, 0.9f, 0.5f, 0.9f, 0.1f, 0.5f } },   // Sine
        { 3, { 0.1f, 0.3f, 0.5f, 0.7f, 0.5f, 0.1f, -0.1f } },  // Saw: the fraction keeps its sign
        { 4, { 0.1f, 0.1f, 0.1f, 0.9f, 0.1f, 0.1f, 0.1f } },   // Square: high only above half
        { 5, { 0.1f, 0.5f, 0.9f, 0.5f, 0.9f, 0.1f, -0.3f } },  // Triangle
        { 6, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },   // unknown kinds are None
        { -1, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
    };

    // The region starts at beat 2, yet the table counts from 0: times passed to getValue are
    // relative to the start of the region. There is no effect to declare parameters, so the entry
    // comes from the stored tree with id 0.
    auto tree = makeRegionTree (2.0, 4.0);
    juce::ValueTree param ("param");
    param.appendChild (makeModTree (0, 1, 0.6, 2.0, 0.8), nullptr);
    tree.appendChild (param, nullptr);
    EditorEffectRegion region (tree, nullptr, nullptr);
    auto* point = region.getParameterPoint (0);
    ASSERT_NE (point, nullptr);

    for (const auto& row : rows)
    {
        // Changes the kind alone. Start, period and amount stay as stored, so one entry serves for
        // the whole table.
        point->setKind (row.kind);

        for (size_t i = 0; i < std::size (times); ++i)
            EXPECT_NEAR (point->getValue (region.getLength(), times[i]), row.expected[i], 1.0e-6)
                << "kind " << row.kind << " at beat " << times[i];
    }

    const std::pair<int, const char*> names[] = { { 0, "None" }, { 1, "Sweep" }, { 2, "Sine" },    { 3, "Saw" },
                                                  { 4, "Square" }, { 5, "Triangle" }, { 6, "None" }, { -3, "None" } };

    for (const auto& [kind, name] : names)
        EXPECT_EQ (EffectModulationSettings::getModulationKindName (kind), name) << kind;
}

//==============================================================================
TEST (EffectRegion, NewRegionGetsOneDefaultEntryPerParameter)
{
    juce::UndoManager undo;
    DelayEffect delay (juce::ValueTree ("DELAY"), &undo);
    ASSERT_EQ (delay.getNumAutomatableParameters(), 3);
    // Empties the history after the effect is built, so that the undo() at the end takes back what
    // the region's constructor did and nothing earlier.
    undo.clearUndoHistory();

    auto tree = makeRegionTree (0.0, 4.0);
    EditorEffectRegion region (tree, &undo, &delay);

    const auto param = tree.getChildWithName ("param");
    ASSERT_TRUE (param.isValid());
    EXPECT_EQ (storedModIds (param), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (region.getOwnModulationList().getDeclaredCount(), 3);

    for (int i = 0; i < 3; ++i)
    {
        // A start of 0.5 is the neutral level, because the offset adds start - 0.5, and an amount
        // of 0 cancels the wave. That makes the default sweep add 0 * t / 4 + 0 = 0.
        const auto mod = param.getChildWithProperty ("mod_id", i);
        EXPECT_EQ ((int) mod["mod_type"], 1) << i;
        EXPECT_EQ ((double) mod["mod_period"], 1.0) << i;
        EXPECT_EQ ((double) mod["mod_start"], 0.5) << i;
        EXPECT_EQ ((double) mod["mod_amp"], 0.0) << i;

        // Defaults leave the parameter where it is, anywhere in the region.
        for (const auto t : { 0.0, 1.3, 3.99 })
            EXPECT_EQ (region.getParameterPoint (i)->getValue (4.0, t), 0.0f) << i << " at " << t;
    }

    // An index outside the list gives null, so callers have to test the pointer before using it.
    EXPECT_EQ (region.getParameterPoint (3), nullptr);
    EXPECT_EQ (region.getParameterPoint (-1), nullptr);

    // The tree the region made is part of the undo history.
    EXPECT_TRUE (undo.undo());
    EXPECT_FALSE (tree.getChildWithName ("param").isValid());
}

TEST (EffectRegion, StoredEntriesKeepTheirSettings)
{
    // A stored entry with a kind is left alone; one without a kind is given the defaults.
    auto tree = makeRegionTree (0.0, 2.0);
    juce::ValueTree param ("param");
    param.appendChild (makeModTree (0, 3, 0.25, 0.5, -0.4), nullptr);
    // The missing "mod_type" is what marks this entry as unset. Its amount of 0.9 does not
    // survive: the defaults replace the whole setting and 0.0 is read back. The tree itself is
    // reused, not joined by a second one with id 1.
    juce::ValueTree bare ("mod");
    bare.setProperty ("mod_id", 1, nullptr);
    bare.setProperty ("mod_amp", 0.9, nullptr);
    param.appendChild (bare, nullptr);
    tree.appendChild (param, nullptr);

    ReverbEffect reverb (juce::ValueTree ("REVERB1"), nullptr);
    EditorEffectRegion region (tree, nullptr, &reverb);

    expectSetting (region.getParameterPoint (0), { 3, 0.25, 0.5, -0.4 }, "stored");
    expectSetting (region.getParameterPoint (1), { 1, 0.5, 1.0, 0.0 }, "defaults");
    EXPECT_EQ (param.getNumChildren(), 2);
}

TEST (EffectModulationList, BuildsFromTheStoredIds)
{
    struct Case
    {
        const char* name;
        std::vector<int> storedIds;
        int declared;
        int expectedEntries;
        std::vector<int> expectedTreeIds;
    };

    // The results follow from walking the indices from 0: an index below the declared count binds
    // its tree or gets a new one appended, and past the count the walk goes on while ids continue.
    // With { 0, 2 } and a count of 2, index 0 binds, index 1 is appended last and index 2 is then
    // found, so there are 3 entries in the tree order 0, 2, 1. With { 0, 3 } and a count of 1, the
    // walk stops at the missing 1.
    const Case cases[] = {
        { "missing entries are added", { 0, 1, 2 }, 5, 5, { 0, 1, 2, 3, 4 } },
        { "extra consecutive ids are kept", { 0, 1, 2, 3, 4, 5, 6 }, 5, 7, { 0, 1, 2, 3, 4, 5, 6 } },
        { "an id after a gap is not used", { 0, 3 }, 1, 1, { 0, 3 } },
        { "a gap below the count is filled", { 0, 2 }, 2, 3, { 0, 2, 1 } },
        { "order in the tree does not matter", { 1, 0 }, 2, 2, { 1, 0 } },
        { "no parameters, no ids", {}, 0, 0, {} },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree param ("param");

        // Each stored tree carries its own id as a start level, to see which entry binds to it.
        for (const auto id : c.storedIds)
            param.appendChild (makeModTree (id, 3, id / 10.0, 1.0, 0.5), nullptr);

        // The list is const, but its constructor still appends the missing trees to param through
        // the shared handle.
        const EffectModulationList list (nullptr, param, c.declared);
        EXPECT_EQ (list.size(), c.expectedEntries) << c.name;
        EXPECT_EQ (storedModIds (param), c.expectedTreeIds) << c.name;

        for (int i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ (list.getEntry (i)->getModId(), i) << c.name;
            EXPECT_EQ ((int) list.getEntry (i)->getState()["mod_id"], i) << c.name;

            // Entries the list added itself hold the default start of 0.5 and not the marker: an
            // added entry 3 would read 0.5 where 0.3 is expected, so they are left out here.
            if (std::find (c.storedIds.begin(), c.storedIds.end(), i) != c.storedIds.end())
            {
                EXPECT_EQ (list.getEntry (i)->getStart(), i / 10.0) << c.name << " entry " << i;
            }
        }
    }
}

//==============================================================================
TEST (EffectModulationList, CopyFromMatchesTheOthersCountAndSettings)
{
    struct Case
    {
        int ownCount, otherCount;
    };

    const Case cases[] = { { 3, 1 }, { 1, 3 }, { 2, 2 }, { 1, 0 }, { 3, 0 }, { 0, 2 } };
    // Indexed up to the other list's count, so no otherCount in the cases may exceed these three
    // rows. The last row pairs kind 0 with an amount of 1.0, which shows that all fields are
    // copied even where the kind gives no offset.
    const ModSetting settings[] = {
        { 2, 0.3, 0.5, 0.7 },
        { 5, 0.9, 4.0, -0.2 },
        { 0, 0.1, 0.25, 1.0 },
    };

    for (const auto& c : cases)
    {
        const auto what = "from " + std::to_string (c.otherCount) + " into " + std::to_string (c.ownCount);

        juce::ValueTree otherParam ("param");
        EffectModulationList other (nullptr, otherParam, c.otherCount);

        for (int i = 0; i < c.otherCount; ++i)
            writeSetting (*other.getEntry (i), settings[i]);

        juce::UndoManager undo;
        juce::ValueTree ownParam ("param");
        EffectModulationList own (&undo, ownParam, c.ownCount);
        // This has to be a deep copy, since a second handle would follow the edits and compare
        // equal to itself. It is taken once the list has added its default trees, so undoing the
        // copy must lead back to exactly that state.
        const auto before = ownParam.createCopy();
        undo.clearUndoHistory();

        own.copyFrom (other);

        EXPECT_EQ (own.size(), c.otherCount) << what;
        EXPECT_EQ (own.getDeclaredCount(), c.otherCount) << what;

        for (int i = 0; i < c.otherCount; ++i)
        {
            expectSetting (own.getEntry (i), settings[i], what.c_str());
            EXPECT_EQ (own.getEntry (i)->getModId(), i) << what;
        }

        // Entries dropped by the copy leave their trees; the copy itself is one undoable edit.
        EXPECT_EQ ((int) storedModIds (ownParam).size(), juce::jmax (c.ownCount, c.otherCount)) << what;
        undo.undo();
        EXPECT_TRUE (ownParam.isEquivalentTo (before)) << what;
    }
}

TEST (EffectModulationList, CopyFromStoresAtLeastTheMinimumPeriod)
{
    juce::ValueTree otherParam ("param");
    otherParam.appendChild (makeModTree (0, 3, 0.5, 0.001, 1.0), nullptr); // as a file may hold it
    const EffectModulationList other (nullptr, otherParam, 1);

    // The destination starts with a default period of 1.0, so reading the minimum afterwards
    // proves that the copy took place and that the limit was applied to the 0.001 on the way.
    juce::ValueTree ownParam ("param");
    EffectModulationList own (nullptr, ownParam, 1);
    own.copyFrom (other);
    EXPECT_EQ (own.getEntry (0)->getPeriod(), EffectModulationSettings::minimumPeriod);
}

// Guards the reuse of trees left behind. Copying one entry into a list of three leaves the trees
// with ids 1 and 2 in place, and growing back must bind to them. Appending instead would give the
// ids 0, 1, 2, 1, 2, and a reload that looks entries up by id could pick a stale one.
TEST (EffectModulationList, ShrinkingThenGrowingKeepsOneTreePerIndex)
{
    ModSetting fresh[] = { { 2, 0.2, 2.0, 0.4 }, { 3, 0.3, 3.0, 0.6 }, { 4, 0.4, 4.0, 0.8 } };

    juce::ValueTree threeParam ("param"), oneParam ("param");
    EffectModulationList three (nullptr, threeParam, 3), one (nullptr, oneParam, 1);

    for (int i = 0; i < 3; ++i)
        writeSetting (*three.getEntry (i), fresh[i]);

    juce::ValueTree ownParam ("param");
    EffectModulationList own (nullptr, ownParam, 3);
    own.copyFrom (one);
    own.copyFrom (three);

    EXPECT_EQ (storedModIds (ownParam), (std::vector<int> { 0, 1, 2 }));

    // Read back as after saving and reopening: every entry holds what was copied last.
    const EffectModulationList reloaded (nullptr, ownParam.createCopy(), 3);

    for (int i = 0; i < 3; ++i)
        expectSetting (reloaded.getEntry (i), fresh[i], "reloaded");
}

TEST (EffectModulationList, RemoveEntryKeepsTheTree)
{
    juce::ValueTree param ("param");
    EffectModulationList list (nullptr, param, 3);
    auto* last = list.getEntry (2);

    // Removing index 1 moves the last entry down without recreating it, so the pointer taken above
    // stays valid and is now found at index 1. The indices 7 and -1 are ignored. Removal touches
    // the entries, not the storage, hence the three trees at the end.
    list.removeEntry (1);
    list.removeEntry (7);
    list.removeEntry (-1);

    EXPECT_EQ (list.size(), 2);
    EXPECT_EQ (list.getEntry (1), last);
    EXPECT_EQ (param.getNumChildren(), 3);
}

//==============================================================================
TEST (EffectRegion, LinkingSharesTheEffectsListAndUnlinkingContinuesFromIt)
{
    juce::UndoManager undo;
    ReverbEffect reverb (juce::ValueTree ("REVERB1"), &undo);
    LinkRecorder recorder;
    reverb.addListener (&recorder);

    EditorEffectRegion first (makeRegionTree (0.0, 4.0), &undo, &reverb);
    EditorEffectRegion second (makeRegionTree (4.0, 4.0), &undo, &reverb);

    const ModSetting ownFirst { 3, 0.2, 2.0, 0.5 };
    const ModSetting ownSecond { 4, 0.7, 0.5, -0.3 };
    const ModSetting shared { 2, 0.4, 1.5, 0.9 };
    // Nothing is linked yet, so each write goes into that region's own list. The three settings
    // differ from one another, so a mix-up of lists shows in the values.
    writeSetting (*first.getParameterPoint (1), ownFirst);
    writeSetting (*second.getParameterPoint (1), ownSecond);

    // Linking: both regions read and edit the effect's entries; their own lists stay put.
    undo.beginNewTransaction();
    // The link lives in the effect's state, so setting it through one region links the other as
    // well, and the listener hears of it once rather than once per region.
    first.setLinked (true);
    EXPECT_EQ (recorder.linkNotifications, 1);
    EXPECT_TRUE (second.isLinked());
    EXPECT_TRUE ((bool) reverb.getState()["_linkedmod"]);

    for (auto* region : { &first, &second })
    {
        EXPECT_EQ (&region->getModulationList(), &reverb.getModulations());
        EXPECT_EQ (region->getParameterPoint (1), reverb.getModulation (1));
    }

    writeSetting (*second.getParameterPoint (1), shared);
    expectSetting (first.getParameterPoint (1), shared, "seen by the other region");
    expectSetting (first.getOwnModulationList().getEntry (1), ownFirst, "own list while linked");

    // Unlinking as the lane does it: each region continues from the shared settings.
    undo.beginNewTransaction();

    // Both regions copy the shared settings before the link is cleared, and all of it falls into
    // one transaction, which is why a single undo restores the link together with ownFirst and
    // ownSecond. Without the copies, the regions would fall back to those older settings as soon
    // as the link is gone.
    for (auto* region : { &first, &second })
        region->adoptSharedModulation();

    first.setLinked (false);
    EXPECT_EQ (recorder.linkNotifications, 2);

    for (auto* region : { &first, &second })
    {
        EXPECT_FALSE (region->isLinked());
        EXPECT_EQ (&region->getModulationList(), &region->getOwnModulationList());
        expectSetting (region->getParameterPoint (1), shared, "after unlinking");
    }

    // Undo brings the link and each region's own settings back; redo unlinks again.
    EXPECT_TRUE (undo.undo());
    EXPECT_TRUE (first.isLinked());
    expectSetting (first.getOwnModulationList().getEntry (1), ownFirst, "undone, first");
    expectSetting (second.getOwnModulationList().getEntry (1), ownSecond, "undone, second");

    EXPECT_TRUE (undo.redo());
    EXPECT_FALSE (second.isLinked());
    expectSetting (second.getParameterPoint (1), shared, "redone");

    // Without an effect there is nothing to link.
    EditorEffectRegion loose (makeRegionTree (0.0, 1.0), &undo, nullptr);
    loose.setLinked (true);
    loose.adoptSharedModulation();
    EXPECT_FALSE (loose.isLinked());
    EXPECT_EQ (loose.getModulationList().size(), 0);

    // The recorder is declared after the effect and is therefore destroyed before it. Left
    // registered, it would leave the effect with a pointer to a dead object.
    reverb.removeListener (&recorder);
}

//==============================================================================
TEST (EffectRegion, DetachedCloneCarriesTheModulationInForceWithoutUndo)
{
    juce::UndoManager undo;
    ReverbEffect reverb (juce::ValueTree ("REVERB1"), &undo);
    EditorEffectRegion region (makeRegionTree (1.0, 3.0), &undo, &reverb);
    region.setColour (juce::Colours::orange);

    const ModSetting own { 3, 0.2, 2.0, 0.5 };
    const ModSetting shared { 5, 0.8, 0.25, -0.6 };
    // The order matters: this write lands in the region's own list, while the one after setLinked
    // (true) lands in the effect's. The two settings then tell which list a clone was filled from.
    writeSetting (*region.getParameterPoint (0), own);
    region.setLinked (true);
    writeSetting (*region.getParameterPoint (0), shared);
    undo.clearUndoHistory();

    // The link is kept in the effect and not in the region, so switching it in the loop must leave
    // the region's tree equivalent to this deep copy.
    const auto originalTree = region.getState().createCopy();

    for (const auto linked : { true, false })
    {
        region.setLinked (linked);
        // Switching the link is undoable itself. Emptying the history again makes canUndo() below
        // answer for the clone and its edits alone.
        undo.clearUndoHistory();

        auto copy = region.clone (true);
        auto* detached = dynamic_cast<EditorEffectRegion*> (copy.get());
        ASSERT_NE (detached, nullptr);

        EXPECT_EQ (detached->getEffect(), nullptr);
        EXPECT_EQ (detached->getTrackEffect(), nullptr);
        EXPECT_EQ (detached->getUndoManager(), nullptr);
        EXPECT_FALSE (detached->isLinked());
        EXPECT_EQ (detached->getColour(), std::optional (juce::Colours::orange));
        EXPECT_EQ (detached->getPosition(), 1.0);
        EXPECT_EQ (detached->getLength(), 3.0);
        // A detached copy has no effect to read from, so whatever was in force when it was made
        // must sit in its own list: the shared setting while linked, the region's own one
        // otherwise.
        expectSetting (detached->getParameterPoint (0), linked ? shared : own, linked ? "linked" : "unlinked");
        ASSERT_NE (detached->getParameterPoint (1), nullptr);

        // Nothing of the copy, nor of editing it, reaches the original or the undo history.
        detached->getParameterPoint (0)->setAmount (0.05);
        detached->setLength (2.0);
        EXPECT_FALSE (undo.canUndo());
        // Comparing two juce::ValueTree handles asks whether they refer to the same data, not
        // whether the contents match, so this demands a tree of its own for the copy.
        EXPECT_NE (detached->getState(), region.getState());
    }

    EXPECT_EQ (region.getLength(), 3.0);
    EXPECT_EQ (region.getOwnModulationList().getEntry (0)->getAmount(), own.amount);
    EXPECT_TRUE (region.getState().isEquivalentTo (originalTree));

    // An attached copy keeps the effect and the undo manager, and so follows the link.
    auto attached = region.clone (false);
    auto* attachedRegion = dynamic_cast<EditorEffectRegion*> (attached.get());
    ASSERT_NE (attachedRegion, nullptr);
    EXPECT_EQ (attachedRegion->getEffect(), &reverb);
    EXPECT_EQ (attachedRegion->getUndoManager(), &undo);
    // The loop ended unlinked, so the link is set again here, this time through the copy.
    attachedRegion->setLinked (true);
    EXPECT_EQ (attachedRegion->getParameterPoint (0), reverb.getModulation (0));
}

//==============================================================================
TEST (EffectRegion, ChoosingAKindMakesAPeriodicWaveVisible)
{
    struct Case
    {
        int kind;
        double amountBefore, amountAfter;
    };

    // For the periodic kinds, an amount of a size below 0.02 is replaced by 0.2: both 0.01 and
    // -0.019 become +0.2, so the sign is lost. Exactly 0.02 stays, and -0.3 is large enough to
    // keep its sign. Sweep, None and the unknown kind 9 leave the amount alone.
    const Case cases[] = {
        { EffectModulationSettings::Sine, 0.01, 0.2 },     { EffectModulationSettings::Sine, 0.5, 0.5 },
        { EffectModulationSettings::Saw, -0.019, 0.2 },    { EffectModulationSettings::Square, -0.3, -0.3 },
        { EffectModulationSettings::Triangle, 0.0, 0.2 },  { EffectModulationSettings::Triangle, 0.02, 0.02 },
        { EffectModulationSettings::Sweep, 0.01, 0.01 },   { EffectModulationSettings::None, 0.0, 0.0 },
        { 9, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        DelayEffect delay (juce::ValueTree ("DELAY"), nullptr);
        // chooseModulationKind takes no index but acts on the effect's selected parameter, so
        // entry 2 changes below while entry 0 keeps its default sweep.
        delay.setSelectedParameter (2);

        for (const auto linked : { false, true })
        {
            // With the link set, getParameterPoint returns the effect's entry, so the second round
            // runs the same steps against the shared list.
            delay.setLinkedModulation (linked);
            EditorEffectRegion region (makeRegionTree (0.0, 4.0), nullptr, &delay);
            region.getParameterPoint (2)->setAmount (c.amountBefore);

            region.chooseModulationKind (c.kind);

            // The kind is stored as requested, even an unknown one: 9 is read back as 9, although
            // it gives no offset.
            EXPECT_EQ (region.getParameterPoint (2)->getKind(), c.kind) << c.kind << (linked ? " linked" : "");
            EXPECT_EQ (region.getParameterPoint (2)->getAmount(), c.amountAfter) << c.kind;
            EXPECT_EQ (region.getParameterPoint (0)->getKind(), EffectModulationSettings::Sweep) << c.kind;

            if (linked)
            {
                EXPECT_EQ (delay.getModulation (2)->getKind(), c.kind);
            }
        }
    }

    // No parameters, no effect, or a selection outside the list: nothing happens.
    EqEffect eq (juce::ValueTree ("Eq"), nullptr);
    EditorEffectRegion eqRegion (makeRegionTree (0.0, 4.0), nullptr, &eq);
    eqRegion.chooseModulationKind (EffectModulationSettings::Sine);
    EXPECT_EQ (eqRegion.getModulationList().size(), 0);

    auto looseTree = makeRegionTree (0.0, 4.0);
    juce::ValueTree looseParam ("param");
    looseParam.appendChild (makeModTree (0, 1, 0.5, 1.0, 0.0), nullptr);
    looseTree.appendChild (looseParam, nullptr);
    // There is an entry to edit here but no effect to say which parameter is selected, so the
    // stored kind has to stay.
    EditorEffectRegion loose (looseTree, nullptr, nullptr);
    loose.chooseModulationKind (EffectModulationSettings::Sine);
    EXPECT_EQ (loose.getParameterPoint (0)->getKind(), EffectModulationSettings::Sweep);

    ReverbEffect reverb (juce::ValueTree ("REVERB1"), nullptr);
    // The region has the entries 0 and 1, so 5 is past the end. Both entries are checked below,
    // because falling back to the first or to the nearest one would be wrong as well.
    reverb.setSelectedParameter (5);
    EditorEffectRegion reverbRegion (makeRegionTree (0.0, 4.0), nullptr, &reverb);
    reverbRegion.chooseModulationKind (EffectModulationSettings::Sine);
    EXPECT_EQ (reverbRegion.getParameterPoint (0)->getKind(), EffectModulationSettings::Sweep);
    EXPECT_EQ (reverbRegion.getParameterPoint (1)->getKind(), EffectModulationSettings::Sweep);
}

TEST (EffectRegion, ResetWritesTheDefaultsIntoTheOwnListOnly)
{
    juce::UndoManager undo;
    ReverbEffect reverb (juce::ValueTree ("REVERB1"), &undo);
    EditorEffectRegion region (makeRegionTree (0.0, 4.0), &undo, &reverb);

    const ModSetting edited { 4, 0.9, 3.0, 0.7 };

    for (int i = 0; i < 2; ++i)
    {
        writeSetting (*region.getOwnModulationList().getEntry (i), edited);
        writeSetting (*reverb.getModulation (i), edited);
    }

    // While linked, the list in force is the effect's. The reset must still go to the region's own
    // list, or it would change the settings of other regions on the same effect.
    reverb.setLinkedModulation (true);
    undo.beginNewTransaction();
    region.resetModulation();

    for (int i = 0; i < 2; ++i)
    {
        expectSetting (region.getOwnModulationList().getEntry (i), { 1, 0.5, 1.0, 0.0 }, "own");
        expectSetting (reverb.getModulation (i), edited, "shared");
    }

    EXPECT_TRUE (undo.undo());
    expectSetting (region.getOwnModulationList().getEntry (1), edited, "undone");
}

//==============================================================================
TEST (EffectRegionModulation, HostileStoredValuesStillGiveFiniteOffsets)
{
    struct Case
    {
        const char* name;
        // Held as juce::var so that a case can store text as well as numbers. The trees are built
        // by hand below for the same reason, as makeModTree takes doubles.
        juce::var start, period, amount;
        double length, time;
    };

    // Some cases are finite on input and overflow on the way. A sweep at beat 3 of 4 with an
    // amount of 1.0e300 gives 7.5e299, far beyond the largest float of about 3.4e38, and 1.0e300
    // divided by a length of 1.0e-300 is infinite even as a double.
    const Case cases[] = {
        { "period 0", 0.5, 0.0, 1.0, 4.0, 1.0 },
        { "negative period", 0.5, -2.0, 1.0, 4.0, 1.0 },
        { "period not a number", 0.5, regionTestNaN, 1.0, 4.0, 1.0 },
        { "infinite period", 0.5, regionTestInfinity, 1.0, 4.0, 1.0 },
        { "period as text", 0.5, "fast", 1.0, 4.0, 1.0 },
        { "length 0", 0.5, 1.0, 1.0, 0.0, 0.0 },
        { "length 0, later time", 0.5, 1.0, 1.0, 0.0, 2.0 },
        { "negative length", 0.5, 1.0, 1.0, -4.0, 1.0 },
        { "length not a number", 0.5, 1.0, 1.0, regionTestNaN, 1.0 },
        { "infinite length", 0.5, 1.0, 1.0, regionTestInfinity, 1.0 },
        { "amount not a number", 0.5, 1.0, regionTestNaN, 4.0, 1.0 },
        { "infinite amount", 0.5, 1.0, -regionTestInfinity, 4.0, 1.0 },
        { "huge amount", 0.5, 1.0, 1.0e300, 4.0, 3.0 },
        { "huge amount and start", -1.0e308, 1.0, 1.0e308, 4.0, 3.5 },
        { "start not a number", regionTestNaN, 1.0, 1.0, 4.0, 1.0 },
        { "time not a number", 0.5, 1.0, 1.0, 4.0, regionTestNaN },
        { "huge time", 0.5, 1.0, 1.0, 1.0e-300, 1.0e300 },
    };

    for (const auto& c : cases)
    {
        for (int kind = EffectModulationSettings::Sweep; kind <= EffectModulationSettings::Triangle; ++kind)
        {
            juce::ValueTree mod ("mod");
            mod.setProperty ("mod_id", 0, nullptr);
            mod.setProperty ("mod_type", kind, nullptr);
            mod.setProperty ("mod_start", c.start, nullptr);
            mod.setProperty ("mod_period", c.period, nullptr);
            mod.setProperty ("mod_amp", c.amount, nullptr);
            const EffectModulationSettings entry (nullptr, mod, 0);

            EXPECT_TRUE (std::isfinite (entry.getValue (c.length, c.time))) << c.name << ", kind " << kind;
        }
    }

    // What the stand-ins give: the minimum period and length, no amount, no shift.
    struct Golden
    {
        int kind;
        double start, period, amount, length, time;
        float expected;
    };

    // With the period read as 1/64, beat 1/128 is half a cycle and the saw gives 0.5. The short
    // valid length gives (1/1024) / (1/512) = 0.5; raised to 1/64 it would give 0.0625. A NaN
    // amount drops the wave but keeps the shift of 0.8 - 0.5 = 0.3, and a NaN start drops the
    // shift but keeps the triangle's peak of 1.0.
    const Golden golden[] = {
        { 3, 0.5, 0.0, 1.0, 4.0, 1.0 / 128.0, 0.5f },               // period 0 reads 1/64
        { 3, 0.5, -1.0, 1.0, 4.0, 1.0 / 256.0, 0.25f },
        { 1, 0.5, 1.0, 1.0, 0.0, 1.0 / 128.0, 0.5f },               // length 0 reads 1/64
        { 1, 0.7, 1.0, 1.0, 0.0, 0.0, 0.2f },
        { 1, 0.5, 1.0, 1.0, 1.0 / 512.0, 1.0 / 1024.0, 0.5f },      // a short valid length is its own
        { 2, 0.8, 1.0, regionTestNaN, 4.0, 0.5, 0.3f },
        { 5, regionTestNaN, 1.0, 1.0, 4.0, 0.5, 1.0f },
        { 3, 0.5, 1.0, 1.0, 4.0, regionTestNaN, 0.0f },
    };

    for (const auto& g : golden)
    {
        const EffectModulationSettings entry (nullptr, makeModTree (0, g.kind, g.start, g.period, g.amount), 0);
        EXPECT_NEAR (entry.getValue (g.length, g.time), g.expected, 1.0e-6) << "kind " << g.kind;
    }

    // Period requests that are not finite, or too short, are stored as the minimum.
    EffectModulationSettings entry (nullptr, juce::ValueTree ("mod"), 0);

    // Positive infinity belongs to this group too: it is not taken for a very long period but ends
    // at the minimum like the others.
    for (const auto request : { regionTestNaN, regionTestInfinity, -regionTestInfinity, -3.0, 0.0, 0.001 })
    {
        entry.setPeriod (request);
        EXPECT_EQ (entry.getPeriod(), EffectModulationSettings::minimumPeriod) << request;
    }
}
