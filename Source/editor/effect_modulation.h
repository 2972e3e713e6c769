#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    The modulation of one effect parameter: a wave of a chosen kind, period and amount around a
    chosen level, kept in one "mod" tree ("mod_id", "mod_type", "mod_start", "mod_period",
    "mod_amp").

    The four settings are cached values that follow every change of the tree, undo included.
    Threads: built and edited on the message thread; the render thread reads a detached copy's
    cached values through getValue() and getKind() only.
*/
class EffectModulationSettings
{
public:
    /** The kinds of wave; any other stored number behaves and shows as None. */
    enum Modulation
    {
        None = 0,
        Sweep = 1,
        Sine = 2,
        Saw = 3,
        Square = 4,
        Triangle = 5
    };

    /** Binds to a "mod" tree for the given parameter index. A tree without "mod_type" first
        gets the defaults (setDefaults()), written through the undo manager; while the undo
        manager replays an action (an object rebuilt by undo or redo) they are written without
        it, since the manager would drop a write recorded during its replay.
    */
    EffectModulationSettings (juce::UndoManager* undoManager, const juce::ValueTree& modTree, int parameterIndex);

    ~EffectModulationSettings();

    //==============================================================================
    /** Kind Sweep, period 1 beat, start 0.5, amount 0, then "mod_id" = the index: a setting
        that leaves the parameter where it is. Each write is undoable.
    */
    void setDefaults();

    /** Writes "mod_type". */
    void setKind (int newKind);

    /** Writes "mod_period" in beats, never below 1/64 beat (a value that is not finite as 1/64). */
    void setPeriod (double beats);

    /** Writes "mod_start", the level in the parameter's 0..1 scale; 0.5 means no shift. */
    void setStart (double newStart);

    /** Writes "mod_amp", the peak of the wave in the parameter's 0..1 scale (negative inverts). */
    void setAmount (double newAmount);

    int getKind() const noexcept;
    double getPeriod() const noexcept;
    double getStart() const noexcept;
    double getAmount() const noexcept;

    /** True for the kinds Sweep to Triangle, the ones that move a parameter. */
    bool isActive() const noexcept;

    //==============================================================================
    /**
        The offset this modulation adds to the parameter's position at a time within a region.

        0 for None (and any unknown kind); otherwise amount * wave (time) + start - 0.5, the wave
        being Sweep time / length, Sine (1 - cos (2 pi time / period)) / 2, Saw frac (time /
        period), Square 1 when that fraction is above 0.5 (else 0), Triangle 2 frac below 0.5 and
        2 - 2 frac from 0.5. Times and lengths are in the same unit as the region's length.

        Stored trees can hold anything, and the result is finite whatever they hold: a length
        that is 0, negative or not finite counts as 1/64 beat, and so does a period below 1/64
        (or not finite); an amount that is not finite counts as 0, a start as 0.5, a time as 0;
        a sum too large for a float is limited to the float range. Safe on the render thread.
    */
    float getValue (double regionLength, double time) const noexcept;

    /** "None", "Sweep", "Sine", "Saw", "Square", "Triangle"; "None" for any other number. */
    static juce::String getModulationKindName (int kind);

    /** The "mod" tree this entry is bound to. */
    juce::ValueTree getState() const { return state; }

    /** The parameter index the entry modulates. */
    int getModId() const noexcept { return modId; }

    /** The shortest period stored or used, in beats. */
    static constexpr double minimumPeriod = 1.0 / 64.0;

private:
    juce::CachedValue<double> start, period, amount;
    juce::CachedValue<int> kind;
    juce::ValueTree state;
    juce::UndoManager* undoManager = nullptr;
    int modId = 0;

    void writeDefaults (juce::UndoManager* undoManagerToUse);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectModulationSettings)
};

//==============================================================================
/**
    The modulation entries of an effect's parameters, one per parameter index, over a "param"
    tree whose "mod" children carry the index in "mod_id".

    Built from the tree: for i = 0, 1, 2, ... the child whose "mod_id" is i becomes entry i; a
    missing child below the declared count is made (appended, "mod_id" written, both through the
    undo manager, or without it while it replays); the first missing index at or beyond the count
    ends the list. The list thus holds max (count, consecutive ids present) entries.
*/
class EffectModulationList
{
public:
    EffectModulationList (juce::UndoManager* undoManager, const juce::ValueTree& paramTree, int declaredCount);
    ~EffectModulationList();

    /** The number of entries. */
    int size() const noexcept { return (int) entries.size(); }

    /** The entry of a parameter index, or nullptr when the index is outside the list. */
    EffectModulationSettings* getEntry (int index) const noexcept;

    /** The number of parameters the list was made for. */
    int getDeclaredCount() const noexcept { return declaredCount; }

    /** The "param" tree. */
    juce::ValueTree getState() const { return state; }

    /**
        Makes this list carry the other's settings: entries beyond the other's declared count are
        deleted (their trees stay), missing ones are added, the declared count becomes the
        other's, and each entry below it gets the other's kind, amount, period (at least 1/64
        beat) and start, in that order, all written through this list's undo manager.

        A missing entry reuses a "mod" tree of its index that is still in "param" (left there by
        an earlier shrink) before making a new one, so the tree never holds two trees of one
        index, which would let a reload pick up the stale one.
    */
    void copyFrom (const EffectModulationList& other);

    /** Deletes the entry at the index (later entries move down); its tree stays in "param".
        An index outside the list is ignored.
    */
    void removeEntry (int index);

private:
    EffectModulationSettings& appendEntryFor (int index);

    std::vector<std::unique_ptr<EffectModulationSettings>> entries;
    juce::UndoManager* undoManager = nullptr;
    juce::ValueTree state;
    int declaredCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectModulationList)
};
