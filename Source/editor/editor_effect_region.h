#pragma once

#include "editor_region.h"
#include "effect_modulation.h"

#include <memory>

class EditorEffect;
class EditorTrackEffect;

//==============================================================================
/**
    A span of a track in which an effect works, with the modulation of each of the effect's
    parameters across it: an "effectregion" tree with the common region properties and a
    "param" child of "mod" entries, one per automatable parameter of the effect.

    The region belongs to an effect's automation lane and keeps plain pointers to the lane's
    entry and to its effect (neither owned; both null for a detached copy). While the effect's
    modulation is linked ("_linkedmod"), every region of the effect reads and edits the effect's
    own list instead of its own; the region's own list stays as it was meanwhile.

    Threads: made and edited on the message thread; the render thread reads a detached copy,
    whose own list carries the modulation that was in force when it was copied.
*/
class EditorEffectRegion : public EditorRegion
{
public:
    /**
        Binds to a region tree. The "param" child is made (through the undo manager) when missing
        and holds one entry per automatable parameter of the effect (none without an effect).

        @param effect  the effect whose lane the region lies in, or nullptr
        @param owner   the lane's entry, or nullptr (a detached copy, or a region used on its
                       own); the entry may set it later with setOwner()
    */
    EditorEffectRegion (juce::ValueTree state, juce::UndoManager* undoManager, EditorEffect* effect,
                        EditorTrackEffect* owner = nullptr);

    /** Deletes the region's own entries, the last first. */
    ~EditorEffectRegion() override;

    //==============================================================================
    /**
        A new region over a deep copy of the tree, with the same undo manager, entry and effect,
        or with none of them when detached. A detached copy of a linked region first copies the
        effect's shared list into its own (copyFrom()), so that it carries the modulation in
        force. The copy takes this region's colour. Nothing of the copy is recorded for undo.
    */
    std::unique_ptr<EditorRegion> clone (bool detached) const override;

    /** Effect regions hold no audio: nothing is mixed. */
    void renderInto (EditorAudio& destination) override;

    //==============================================================================
    /** The lane entry that owns the region, or nullptr. */
    EditorTrackEffect* getTrackEffect() const noexcept { return trackEffect; }

    /** The effect whose parameters the region modulates, or nullptr. */
    EditorEffect* getEffect() const noexcept { return effect; }

    /**
        Points the region at its lane entry and that entry's effect: the entry calls this for the
        regions it adopts (copies made for it, for instance). The region's own list keeps the
        entries it was built with, so the effect should be of the same class as before.
    */
    void setOwner (EditorTrackEffect* owner, EditorEffect* effectOfOwner) noexcept;

    //==============================================================================
    /** True when the region has an effect and that effect's "_linkedmod" is set. */
    bool isLinked() const;

    /**
        Writes the effect's "_linkedmod" through the effect's undo manager, then tells the
        effect's listeners (effectParametersChanged with no effect), the last registered first.
        Nothing without an effect.
    */
    void setLinked (bool shouldBeLinked);

    /** The effect's list while linked, else the region's own. */
    const EffectModulationList& getModulationList() const;

    /** The region's own list, whatever the link: what it reads while not linked. */
    EffectModulationList& getOwnModulationList() noexcept { return *modulations; }
    const EffectModulationList& getOwnModulationList() const noexcept { return *modulations; }

    /**
        Makes the region's own list carry the effect's shared settings (copyFrom(), through the
        region's undo manager). When the link is switched off, every region of the lane does this,
        so that each continues from the settings it showed while linked. Nothing without an
        effect.
    */
    void adoptSharedModulation();

    /**
        The modulation entry of a parameter index from getModulationList(), or nullptr when the
        index is outside it; callers then leave that parameter unmodulated.
    */
    EffectModulationSettings* getParameterPoint (int parameterIndex) const;

    /**
        Gives every entry of the region's own list below its declared count the defaults (also
        while linked), then tells the listeners that the region's looks changed.
    */
    void resetModulation();

    /**
        Sets the kind of the effect's selected parameter (EditorEffect::getSelectedParameter())
        in getModulationList(). A periodic kind (Sine to Triangle) whose absolute amount is below
        0.02 also gets the amount 0.2, so that the wave is visible. Nothing when the region has no
        effect, the effect has no parameters or the selected index is outside the list.
    */
    void chooseModulationKind (int kind);

private:
    EditorTrackEffect* trackEffect = nullptr;
    EditorEffect* effect = nullptr;
    std::unique_ptr<EffectModulationList> modulations;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorEffectRegion)
};
