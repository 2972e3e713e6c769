/*
 * Checks effects, their identity table and effect regions on small property trees, without
 * processing any audio. A minimal effect and a recording listener write into one shared list of
 * strings, so a test can compare the whole order of hook and listener calls at once. Constructing
 * an effect completes its tree with defaults and modulation entries, and the tests read these back
 * through the state or the accessors. That construction also records undo steps, so tests that ask
 * whether a setter is undoable clear the history first.
 */
#include <editor/editor_effect.h>
#include <editor/editor_effect_region.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
/** A stand-in effect with three automatable parameters that records the state hook. */
class ThreeParameterEffect : public EditorEffect
{
public:
    ThreeParameterEffect (juce::ValueTree&& tree, juce::UndoManager* um) : EditorEffect (std::move (tree), um, 3) {}

    void process (EditorAudio&, int, const EditorEffectRegion&) override {}
    bool crossfadesAtRegionEdges() const override { return true; }
    juce::String getName() const override { return "Three Params"; }
    juce::Identifier getType() const override { return "THREE"; }
    juce::Colour getColour() const override { return juce::Colours::red; }
    juce::String getParameterName (int index) const override { return index == 0 ? "A" : "?"; }

    std::unique_ptr<EditorEffect> clone (juce::UndoManager* um) const override
    {
        // Copies the tree deeply and runs the normal constructor on it, so only what is stored in
        // the tree reaches the clone. Plain members such as the log pointer start afresh.
        return std::make_unique<ThreeParameterEffect> (state.createCopy(), um);
    }

    void stateChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        if (log != nullptr)
            log->push_back ("state " + property.toString());
    }

    // Not owned, and null until a test sets it. Changes made before that, such as those during
    // construction, are not recorded.
    std::vector<juce::String>* log = nullptr;
};

/** Records the calls it gets, optionally removing itself from its effect on the first one. */
struct RecordingListener : public EditorEffect::Listener
{
    RecordingListener (juce::String listenerName, std::vector<juce::String>& sharedLog)
        : name (std::move (listenerName)), log (sharedLog)
    {
    }

    void effectDeleted (EditorEffect*) override { log.push_back (name + " deleted"); }
    void presetSaved (EditorEffect*) override { log.push_back (name + " saved"); }

    void effectParametersChanged (EditorEffect* effect) override
    {
        // The effect pointer can be null, and the log keeps the two kinds of call apart.
        log.push_back (name + (effect == nullptr ? " changed null" : " changed"));

        // Leaves the list while the effect is still going through it. Clearing the pointer limits
        // this to one removal.
        if (removeOnCall != nullptr)
        {
            removeOnCall->removeListener (this);
            removeOnCall = nullptr;
        }
    }

    juce::String name;
    // Shared with the effect and the other listeners, which is what makes the order between them
    // visible. The list has to outlive the listener.
    std::vector<juce::String>& log;
    EditorEffect* removeOnCall = nullptr;
};

// Builds an effect tree as if loaded from storage, with its mod entries in the order given. An
// empty list still gives a param child, only without entries.
juce::ValueTree makeParamWithModIds (std::initializer_list<int> ids)
{
    juce::ValueTree tree ("THREE");
    juce::ValueTree param ("param");

    for (auto id : ids)
    {
        juce::ValueTree mod ("mod");
        mod.setProperty ("mod_id", id, nullptr);
        mod.setProperty ("mod_type", 0, nullptr);
        param.appendChild (mod, nullptr);
    }

    tree.appendChild (param, nullptr);
    return tree;
}

// Returns the ids in tree order, not sorted, so tests can see where new entries were added.
// Without a param child the result is empty.
std::vector<int> modIdsOf (const juce::ValueTree& state)
{
    std::vector<int> ids;

    for (const auto& mod : state.getChildWithName ("param"))
        ids.push_back ((int) mod.getProperty ("mod_id"));

    return ids;
}
} // namespace

//==============================================================================
TEST (EditorEffect, PresetNameAndLinkDefaultsAreNotUndoable)
{
    juce::UndoManager um;

    ThreeParameterEffect fresh (juce::ValueTree ("THREE"), &um);
    EXPECT_EQ (fresh.getPresetName(), "untitled");
    EXPECT_TRUE (fresh.getState().hasProperty ("_linkedmod"));
    EXPECT_FALSE (fresh.isLinkedModulation());
    EXPECT_FALSE (fresh.getState().hasProperty ("_presetfile"));

    // Undoing everything the construction recorded (the param and mod children) must leave the
    // two defaults in place.
    while (um.canUndo())
        um.undo();

    EXPECT_EQ (fresh.getState()["_presetname"].toString(), "untitled");
    EXPECT_TRUE (fresh.getState().hasProperty ("_linkedmod"));

    // Values already in the tree must win over the defaults.
    juce::ValueTree named ("THREE");
    named.setProperty ("_presetname", "warm", nullptr);
    named.setProperty ("_linkedmod", true, nullptr);
    ThreeParameterEffect kept (std::move (named), &um);
    EXPECT_EQ (kept.getPresetName(), "warm");
    EXPECT_TRUE (kept.isLinkedModulation());
    EXPECT_FALSE (named.isValid()); // the caller's handle was taken over
}

TEST (EditorEffect, ModulationEntriesFillGapsUpToTheCount)
{
    struct Case
    {
        std::initializer_list<int> storedIds;
        std::vector<int> expectedIds; // tree order after construction
        // Counts the ids that run from 0 without a gap. With 0, 1, 2, 5 the run ends at 2, giving
        // three entries, although id 5 stays in the tree.
        int expectedEntries;
    };

    const Case cases[] = {
        { {}, { 0, 1, 2 }, 3 },
        { { 0, 2 }, { 0, 2, 1 }, 3 },     // only the gap below the count is filled
        { { 0, 1, 2, 3, 4 }, { 0, 1, 2, 3, 4 }, 5 }, // consecutive extra entries are kept
        { { 0, 1, 2, 5 }, { 0, 1, 2, 5 }, 3 },       // an id after a gap past the count is unused
    };

    for (const auto& c : cases)
    {
        juce::UndoManager um;
        ThreeParameterEffect effect (makeParamWithModIds (c.storedIds), &um);
        SCOPED_TRACE (juce::String (c.storedIds.size()) + " stored ids");

        EXPECT_EQ (modIdsOf (effect.getState()), c.expectedIds);
        ASSERT_EQ (effect.getModulations().size(), c.expectedEntries);

        // Entries are found by id, not by their place in the tree: with 0, 2, 1 stored in that
        // order, index 1 has to give the third child.
        for (int i = 0; i < c.expectedEntries; ++i)
            EXPECT_EQ (effect.getModulation (i)->getModId(), i);

        EXPECT_EQ (effect.getModulation (c.expectedEntries), nullptr);
        EXPECT_EQ (effect.getModulation (-1), nullptr);
    }
}

TEST (EditorEffect, LinkIsUndoableMuteIsNot)
{
    juce::UndoManager um;
    ThreeParameterEffect effect (juce::ValueTree ("THREE"), &um);
    // Drops the steps recorded by the constructor; otherwise canUndo would be true before any
    // setter ran.
    um.clearUndoHistory();

    effect.setMuted (true);
    EXPECT_TRUE (effect.isMuted());
    EXPECT_FALSE (um.canUndo());

    // Gives the link a transaction of its own, so that the single undo below takes back just this
    // change.
    um.beginNewTransaction();
    effect.setLinkedModulation (true);
    EXPECT_TRUE (effect.isLinkedModulation());
    ASSERT_TRUE (um.canUndo());
    um.undo();
    EXPECT_FALSE (effect.isLinkedModulation());
    EXPECT_TRUE (effect.isMuted());
}

TEST (EditorEffect, ListenersRunLastFirstAndMayRemoveThemselves)
{
    juce::UndoManager um;
    std::vector<juce::String> log;
    ThreeParameterEffect effect (juce::ValueTree ("THREE"), &um);
    effect.log = &log;

    RecordingListener a ("a", log), b ("b", log), c ("c", log);
    effect.addListener (&a);
    effect.addListener (&b);
    effect.addListener (&c);
    // Adding a listener again neither doubles its calls nor moves it: b still runs between c and a
    // below.
    effect.addListener (&b);      // already there
    effect.addListener (nullptr); // ignored
    b.removeOnCall = &effect;

    // A change deep in the tree (a parameter's child) reaches the hook first, then the
    // listeners from the last registered; b leaves during its call without a skip.
    effect.getState().getOrCreateChildWithName ("drive", nullptr).setProperty ("value", 0.5, nullptr);
    EXPECT_EQ (log, (std::vector<juce::String> { "state value", "c changed", "b changed", "a changed" }));

    log.clear();
    effect.setLinkedModulation (true);
    // Changing the link gives two rounds: one for the property itself, then one with a null
    // effect. b left during the earlier change and is missing from both.
    EXPECT_EQ (log, (std::vector<juce::String> { "state _linkedmod", "c changed", "a changed", "c changed null",
                                                 "a changed null" }));

    log.clear();
    // callListeners takes any callable and goes through the list in the same order, last
    // registered first.
    effect.callListeners ([&] (EditorEffect::Listener& l) { l.effectDeleted (&effect); });
    EXPECT_EQ (log, (std::vector<juce::String> { "c deleted", "a deleted" }));

    effect.removeListener (&c);
    effect.removeListener (&c); // no longer there
    log.clear();
    // This test never muted the effect, yet the write is reported. Unlike the link, it gives one
    // round only, without a null call.
    effect.setMuted (false);
    EXPECT_EQ (log, (std::vector<juce::String> { "state _muted", "a changed" }));
}

TEST (EditorEffect, ListenerRemovingOthersStopsTheirCalls)
{
    std::vector<juce::String> log;
    ThreeParameterEffect effect (juce::ValueTree ("THREE"), nullptr);
    RecordingListener a ("a", log), b ("b", log);

    struct Remover : public RecordingListener
    {
        using RecordingListener::RecordingListener;

        void effectParametersChanged (EditorEffect* e) override
        {
            // Records its own call before removing the others, so the log shows that the removal
            // really took place during a round.
            RecordingListener::effectParametersChanged (e);

            for (auto* other : others)
                owner->removeListener (other);

            // Later calls then find nothing left to remove.
            others.clear();
        }

        EditorEffect* owner = nullptr;
        std::vector<EditorEffect::Listener*> others;
    } remover ("remover", log);

    remover.owner = &effect;
    remover.others = { &a, &b };
    effect.addListener (&a);
    effect.addListener (&b);
    // Registered last and therefore called first, while a and b are still waiting for their turn
    // in the same round.
    effect.addListener (&remover);

    effect.setMuted (true); // must neither reach a removed listener nor read past the list
    EXPECT_EQ (std::count (log.begin(), log.end(), juce::String ("a changed")), 0);
    EXPECT_EQ (std::count (log.begin(), log.end(), juce::String ("b changed")), 0);
    // Without this the two counts of zero would also pass if no listener had been called at all.
    EXPECT_FALSE (log.empty());
}

TEST (EditorEffect, CloneIsADeepCopyWithoutUndo)
{
    juce::UndoManager um;
    juce::ValueTree tree ("THREE");
    tree.getOrCreateChildWithName ("drive", nullptr).setProperty ("value", 0.25, nullptr);
    ThreeParameterEffect effect (std::move (tree), &um);
    // The selection is not part of the tree, so the clone is expected to start at 0 again.
    effect.setSelectedParameter (2);
    um.clearUndoHistory();

    const auto copy = effect.clone (nullptr);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (copy->getUndoManager(), nullptr);
    // Compares content, not identity. The copied tree already has its three modulation entries, so
    // the clone's constructor must not add more.
    EXPECT_TRUE (copy->getState().isEquivalentTo (effect.getState()));
    EXPECT_EQ (copy->getModulations().size(), 3);
    EXPECT_EQ (copy->getSelectedParameter(), 0);

    copy->getState().getChildWithName ("drive").setProperty ("value", 0.75, copy->getUndoManager());
    copy->setLinkedModulation (true);
    // Had the two effects shared one tree, the value would now read 0.75. The original's undo
    // manager must not have recorded the clone's changes either.
    EXPECT_EQ ((double) effect.getState().getChildWithName ("drive")["value"], 0.25);
    EXPECT_FALSE (effect.isLinkedModulation());
    EXPECT_FALSE (um.canUndo());
}

//==============================================================================
TEST (EffectIdentity, TableOfTheTenClasses)
{
    struct Case
    {
        const char* type;
        const char* name;
        int numParameters;
        // Held by position, so the fifth name belongs to index 5 and the sixth to -1. What an
        // index out of range gives differs between the classes: Panner answers POSITION even for
        // -1, while Delay gives a question mark.
        std::vector<juce::String> names; // indices 0, 1, 2, 3, 5, -1
        bool crossfades;
        juce::uint32 colour;
    };

    // Reverb and Grain Stretch have derived colours: a rotated hue, then half the saturation.
    // Doing the same steps here avoids rounding differences from a written-out value.
    const auto reverb = juce::Colour (0xffffa500).withRotatedHue (0.25f);
    const auto grain = juce::Colour (0xffffa500).withRotatedHue (0.4f);

    const Case cases[] = {
        { "Convolution", "ToneBox", 2, { "DRIVE", "MIX", "?", "?", "?", "?" }, true, 0xfff27f3f },
        { "DELAY", "Delay", 3, { "TIME", "FEEDBACK", "MIX", "?", "?", "?" }, true, 0xfff2ca74 },
        { "REVERB1", "Reverb", 2, { "SIZE", "MIX", "?", "?", "?", "?" }, true,
          reverb.withSaturation (reverb.getSaturation() * 0.5f).getARGB() },
        { "COMPRESSOR_TWO", "Compressor", 0, { "?", "?", "?", "?", "?", "?" }, true, 0xffff443f },
        { "PANNER", "Panner", 1, { "POSITION", "POSITION", "POSITION", "POSITION", "POSITION", "POSITION" }, true,
          0xff5ae7df },
        { "FILTER_SIMPLE", "Filter", 1, { "CUTOFF", "?", "?", "?", "?", "?" }, true, 0xff6ee6de },
        { "GRAINSTRETCH", "Grain Stretch", 2, { "STRETCH", "GRAIN SPEED", "", "", "", "" }, true,
          grain.withSaturation (grain.getSaturation() * 0.5f).getARGB() },
        { "STOPREVERSE", "Stop Reverse", 0, { "", "", "", "", "", "" }, false, 0xff8fa1af },
        { "TAPESTOP", "Tape Stop", 0, { "", "", "", "", "", "" }, true, 0xff9b9bd4 },
        { "Eq", "Eq", 0, { "?", "?", "?", "?", "?", "?" }, true, 0xfff6a076 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const auto* identity = findEffectIdentity (c.type);
        ASSERT_NE (identity, nullptr);
        EXPECT_STREQ (identity->name, c.name);
        EXPECT_EQ (identity->numAutomatableParameters, c.numParameters);
        EXPECT_EQ (identity->crossfadesAtRegionEdges, c.crossfades);
        EXPECT_EQ (identity->getColour().getARGB(), c.colour);

        // Has to stay in the same order as the names in the table, since both are read with the
        // same i.
        const int indices[] = { 0, 1, 2, 3, 5, -1 };

        for (size_t i = 0; i < std::size (indices); ++i)
            EXPECT_EQ (identity->getParameterName (indices[i]), c.names[i]) << "index " << indices[i];
    }

    EXPECT_EQ (findEffectIdentity ("REVERB2"), nullptr);
    EXPECT_EQ (findEffectIdentity ("convolution"), nullptr); // types are case-sensitive
}

//==============================================================================
TEST (EditorEffectRegion, ParameterPointsFollowTheLink)
{
    juce::UndoManager um;
    ThreeParameterEffect effect (juce::ValueTree ("THREE"), &um);

    juce::ValueTree regionTree ("effectregion");
    regionTree.setProperty ("playbackPosition", 4.0, nullptr);
    regionTree.setProperty ("length", 2.5, nullptr);
    // A ValueTree is a handle to shared data, so regionTree sees what the region adds. The tree
    // came without a param child, and the region creates one with an entry for each of the
    // effect's three parameters.
    EditorEffectRegion region (regionTree, &um, &effect);

    EXPECT_EQ (region.getLength(), 2.5);
    EXPECT_EQ (region.getPosition(), 4.0);
    EXPECT_EQ (regionTree.getChildWithName ("param").getNumChildren(), 3);

    auto* own = region.getParameterPoint (1);
    ASSERT_NE (own, nullptr);
    // Unlinked, the region answers with its own point and not with the effect's modulation of the
    // same index.
    EXPECT_NE (own, effect.getModulation (1));
    EXPECT_EQ (region.getParameterPoint (3), nullptr);
    EXPECT_EQ (region.getParameterPoint (-1), nullptr);

    effect.setLinkedModulation (true);
    // Linked, it returns the effect's own object, so every linked region of this effect would
    // share the same curve. The region asks at each call; nothing has to be rebuilt after the
    // switch.
    EXPECT_EQ (region.getParameterPoint (1), effect.getModulation (1));

    // Without an effect there is no link to follow and no parameter count, so even index 0 gives
    // null.
    EditorEffectRegion detached (juce::ValueTree ("effectregion"), nullptr, nullptr);
    EXPECT_FALSE (detached.isLinked());
    EXPECT_EQ (detached.getParameterPoint (0), nullptr);
}
