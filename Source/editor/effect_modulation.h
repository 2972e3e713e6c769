#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

class EditorEffect;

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
        gets the defaults (setDefaults()), written through the undo manager.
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

    /** Writes "mod_period" in beats, never below 1/64 beat. */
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

        Stored trees can hold anything: a length that is not positive gives a Sweep wave of 0, and
        a period below 1/64 beat (or not a number) is read as 1/64, so the result stays finite
        for finite settings. Safe on the render thread.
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectModulationSettings)
};

//==============================================================================
/**
    The modulation entries of an effect's parameters, one per parameter index, over a "param"
    tree whose "mod" children carry the index in "mod_id".

    Built from the tree: for i = 0, 1, 2, ... the child whose "mod_id" is i becomes entry i; a
    missing child below the declared count is made (appended, "mod_id" written, both through the
    undo manager); the first missing index at or beyond the count ends the list. The list thus
    holds max (count, consecutive ids present) entries.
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

private:
    std::vector<std::unique_ptr<EffectModulationSettings>> entries;
    juce::UndoManager* undoManager = nullptr;
    juce::ValueTree state;
    int declaredCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectModulationList)
};

//==============================================================================
/**
    A span of a track in which an effect works, with the modulation of each of the effect's
    parameters across it: an "effectregion" tree with "playbackPosition" and "length" (beats when
    the session has a tempo, else seconds) and a "param" child of "mod" entries.

    This holds what an effect's processing reads: the length and the modulation entry of each
    parameter. While the effect's modulation is linked, every region of the effect reads the
    effect's own entries instead of its own.

    Threads: made and edited on the message thread; the render thread reads its detached copy.
*/
class EditorEffectRegion
{
public:
    /** Binds to a region tree; the "param" child is made (through the undo manager) when missing
        and holds one entry per automatable parameter of the effect (none without an effect).

        @param effect  the effect whose lane the region lies in, not owned; may be nullptr
    */
    EditorEffectRegion (const juce::ValueTree& regionTree, juce::UndoManager* undoManager, EditorEffect* effect);
    ~EditorEffectRegion();

    /** "length", 0 when absent. */
    double getLength() const;

    /** "playbackPosition", 0 when absent. */
    double getPlaybackPosition() const;

    /** The effect, or nullptr. */
    EditorEffect* getEffect() const noexcept { return effect; }

    /** True when the region has an effect whose modulation is linked. */
    bool isLinked() const;

    /** The effect's list while linked, else the region's own. */
    const EffectModulationList& getModulationList() const;

    /** The modulation entry of a parameter index from getModulationList(), or nullptr when the
        index is outside it; callers then leave that parameter unmodulated.
    */
    EffectModulationSettings* getParameterPoint (int parameterIndex) const;

    /** The region tree. */
    juce::ValueTree getState() const { return state; }

private:
    juce::ValueTree state;
    EditorEffect* effect = nullptr;
    std::unique_ptr<EffectModulationList> modulations;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorEffectRegion)
};
