#pragma once

#include "effect_modulation.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

class EditorAudio;
class EditorEffectRegion;

//==============================================================================
/**
    What identifies one class of loop editor effect: its type identifier (the state tree's
    type and a preset's root tag), display name, automatable parameters, whether the renderer
    crossfades it at region edges, and its display colour.
*/
struct EffectIdentity
{
    const char* className;                 ///< the C++ class, e.g. "ConvolutionEffect"
    const char* type;                      ///< getType(), e.g. "Convolution"
    const char* name;                      ///< getName(), e.g. "ToneBox"
    int numAutomatableParameters;          ///< how many parameters effect regions modulate
    std::array<const char*, 3> parameterNames; ///< labels of the automatable parameters
    const char* otherParameterName;        ///< the label of an index outside the list
    bool crossfadesAtRegionEdges;
    juce::uint32 colour;                   ///< ARGB; 0 for the colours turned from a base colour
    float hueTurn;                         ///< for those: the hue turn of the shared base colour

    /** The label of an automatable parameter; otherParameterName outside the list. */
    juce::String getParameterName (int index) const;

    /** The display colour. */
    juce::Colour getColour() const;
};

/** The identities of the ten effect classes. */
const std::array<EffectIdentity, 10>& getEffectIdentities();

/** The identity whose type equals the given one, or nullptr. */
const EffectIdentity* findEffectIdentity (const juce::Identifier& type);

//==============================================================================
/**
    The base of every effect of the loop editor.

    An effect's whole state (parameter positions, preset name and file, mute, linked
    modulation, the effect-level modulation entries, per-type settings) is one juce::ValueTree,
    a child of the track's document tree, so saving, undo, presets and copying all work on the
    tree. The base keeps the effect-level modulation entries (used by every effect region while
    modulation is linked) and tells its listeners about changes.

    Threads: built, edited and listened to on the message thread. process() runs on the render
    thread on clones made with clone (nullptr), never on the effect the user edits; it takes no
    lock of this class and reads positions through the values' cached copies.
*/
class EditorEffect : public juce::ValueTree::Listener
{
public:
    class Listener;

    /** Takes the tree over (the caller's handle is left empty), builds the effect-level
        modulation entries over the "param" child (made through the undo manager when missing)
        and sets "_presetname" to "untitled" and "_linkedmod" to false where they are absent;
        those two writes bypass the undo manager, so building an effect leaves nothing of them to
        undo.

        @param numAutomatableParameters  how many parameters effect regions can modulate
    */
    EditorEffect (juce::ValueTree&& stateToTakeOver, juce::UndoManager* undoManager, int numAutomatableParameters);

    /** Stops listening to the tree. Does not tell the listeners: the owner calls effectDeleted
        on them (callListeners()) before deleting the effect.
    */
    ~EditorEffect() override;

    //==============================================================================
    /** Calls stateChanged(), then effectParametersChanged (this) on every listener. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    /**
        Renders one effect region in place.

        @param audio           the region's samples (cut at the end of the track's audio),
                               preceded by preRollSamples samples; the channel count and length
                               must stay as they are
        @param preRollSamples  how many samples come before the region's first one
        @param region          its length and getParameterPoint() give each automatable
                               parameter's modulation across the buffer: sample n stands for time
                               n * length / audio length
    */
    virtual void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion& region) = 0;

    /** Whether the renderer blends the effect in and out over 10 ms at each region's edges (the
        effect then gets 10 ms of pre-roll).
    */
    virtual bool crossfadesAtRegionEdges() const = 0;

    /** The display name. */
    virtual juce::String getName() const = 0;

    /** "_presetname", empty when absent. */
    virtual juce::String getPresetName() const;

    /** The type identifier, which is also the state tree's type. */
    virtual juce::Identifier getType() const = 0;

    /** The display colour. */
    virtual juce::Colour getColour() const = 0;

    /** A new effect of the same class on a deep copy of the state, with the given undo manager
        (nullptr for the render thread's copies, which nobody undoes).
    */
    virtual std::unique_ptr<EditorEffect> clone (juce::UndoManager* undoManagerToUse) const = 0;

    /** The label of an automatable parameter; "?" (or an empty text for some classes) for an
        index outside the class's list.
    */
    virtual juce::String getParameterName (int index) const = 0;

    /** Called on every property change anywhere in the tree, before the listeners hear of it;
        does nothing here.
    */
    virtual void stateChanged (juce::ValueTree& tree, const juce::Identifier& property);

    //==============================================================================
    /** A handle to the state tree. */
    juce::ValueTree getState() const { return state; }

    /** The undo manager given at construction (nullptr for a copy made without one). */
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    /** How many parameters effect regions can modulate. */
    int getNumAutomatableParameters() const noexcept { return numAutomatableParameters; }

    /** "_muted", false when absent. */
    bool isMuted() const;

    /** Writes "_muted" without the undo manager: muting is not undoable. */
    void setMuted (bool shouldBeMuted);

    /** "_linkedmod", false when absent. */
    bool isLinkedModulation() const;

    /** Writes "_linkedmod" through the undo manager, then calls effectParametersChanged (nullptr)
        on every listener.
    */
    void setLinkedModulation (bool shouldBeLinked);

    /** "_presetfile", empty when absent. */
    juce::String getPresetFile() const;

    /** The effect-level modulation entry of an automatable parameter, or nullptr when the index is
        not below the list's size.
    */
    EffectModulationSettings* getModulation (int index) const noexcept;

    /** The effect-level modulation entries, which every region uses while modulation is linked. */
    const EffectModulationList& getModulations() const noexcept { return *modulations; }

    /** The index of the automatable parameter that the region views show and edit; 0 at first. */
    int getSelectedParameter() const noexcept { return selectedParameter; }

    /** Sets the selected parameter. This does not notify: whoever changes it calls
        selectedParameterChanged on every listener (callListeners()).
    */
    void setSelectedParameter (int index) noexcept { selectedParameter = index; }


    //==============================================================================
    /**
        Loads a preset file into the effect: its tree's properties are copied over the state
        (copyStateFrom()) and "_presetname" and "_presetfile" become the file's name without
        extension and its full path, all through the undo manager.

        @returns an error text, empty on success; a failed load changes nothing:
                 "Error, file <name> does not exist!" (no path, a missing file or a folder),
                 "Error, file <name> is not a .preset file!" and
                 "Error, file <name> preset type mismatch!" (another type, or no XML at all)
    */
    juce::String loadPreset (const juce::String& path);

    /**
        Saves the state as a preset file at the path, after setting "_presetname" and
        "_presetfile" to the file's name without extension and its full path (through the undo
        manager), then calls presetSaved on every listener, whether or not the write succeeded.

        @returns an error text, empty on success: "Error, file <name> already exists!" when a
                 file or folder is at the path (nothing written, nothing changed), or "Save
                 failed to <path>" when the file could not be written; "_presetname" and
                 "_presetfile" then get back what they held before.
    */
    juce::String savePreset (const juce::String& path);

    /**
        Copies a tree's properties onto a tree of the effect, recursively, through the undo
        manager: destination properties the source lacks are removed, then every source property
        is set. Children are matched by position and recursed into when their types agree; source
        children beyond the destination's are ignored, and destination children without a
        matching source child keep their properties.
    */
    void copyStateFrom (const juce::ValueTree& source, juce::ValueTree destination);

    //==============================================================================
    /** Adds a listener; nullptr and listeners already present are ignored. */
    void addListener (Listener* listener);

    /** Removes a listener if present; may be called from inside a callback. */
    void removeListener (Listener* listener);

    /**
        Calls a function with every listener, from the last registered to the first, holding the
        listener lock for the whole walk. The index is limited to the current size before each
        call, so a listener may remove itself (or others) from inside its callback.
    */
    template <typename Callback>
    void callListeners (Callback&& callback)
    {
        const juce::ScopedLock sl (listenerLock);

        for (int i = listeners.size(); --i >= 0;)
        {
            callback (*listeners.getUnchecked (i));
            i = juce::jmin (i, listeners.size());
        }
    }

    //==============================================================================
    /** Hears of an effect's events, on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The effect is about to be deleted: drop every pointer to it. */
        virtual void effectDeleted (EditorEffect* effect) = 0;

        /** A preset was just saved from the effect. */
        virtual void presetSaved (EditorEffect* effect) = 0;

        /** A property of the effect changed; nullptr after a change of linked modulation. */
        virtual void effectParametersChanged (EditorEffect* effect) = 0;

        /** The selected parameter changed. */
        virtual void selectedParameterChanged (EditorEffect*) {}
    };

protected:
    /** The effect's state; the derived classes build their parameter values on it. */
    juce::ValueTree state;

    /** The session's undo manager (not owned), or nullptr. */
    juce::UndoManager* undoManager = nullptr;

private:
    int numAutomatableParameters = 0;
    std::unique_ptr<EffectModulationList> modulations;
    int selectedParameter = 0;
    const juce::Identifier mutedId { "_muted" };
    const juce::Identifier linkedModId { "_linkedmod" };
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners; // guarded by listenerLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorEffect)
};
