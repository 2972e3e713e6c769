#pragma once

#include "region_ids.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>

class EditorAudio;

//==============================================================================
/**
    A span on a lane's timeline: the base of audio regions and effect regions.

    A region is a view on one "region" or "effectregion" tree. Positions and lengths count in
    beats of the session tempo and are stored quantised to 1/96000 beat, so that two regions
    placed edge to edge by arithmetic really meet; the end is always computed from the stored
    position and length with the same quantisation, never as a plain sum.

    The tree is the only truth: getters read it, setters write it through the undo manager, and
    undo or redo may replace the object altogether (the owning sequence rebuilds it from the
    tree through its factory). So a subclass keeps nothing that cannot be rebuilt from the tree,
    apart from caches.

    A region knows nothing of how it is shown: it tells its listeners when its looks change and
    when it goes, and the views keep whatever they draw it with.

    Message thread only, except renderInto(), which the render thread calls on detached copies.
*/
class EditorRegion
{
public:
    /** The grid on which positions and lengths are stored: 96000 steps per beat. */
    static constexpr double quantisationStepsPerBeat = 96000.0;

    /** A region shorter than this is not valid and is swept from its sequence. */
    static constexpr double minimumValidLength = 1.0 / 1024.0;

    /** Rounds beats to the storage grid, halves away from zero. */
    static double quantise (double beats) noexcept;

    //==============================================================================
    /**
        Wraps a tree. Writes "muted" = false through the undo manager when the tree lacks it.
        The undo manager is not owned and may be null (a detached region, whose edits are not
        undoable); it must outlive the region.
    */
    EditorRegion (juce::ValueTree state, juce::UndoManager* undoManager);

    /** Tells the listeners first (Listener::regionBeingDeleted), while they are all still there. */
    virtual ~EditorRegion();

    //==============================================================================
    /** Writes the default properties that the tree lacks; the base writes "muted". */
    virtual void initialiseState();

    /**
        A new region over a deep copy of the tree. A detached copy has no undo manager and no
        owner, so its edits stay out of the undo history; the caller owns the result.
    */
    virtual std::unique_ptr<EditorRegion> clone (bool detached) const = 0;

    /** Mixes the region's audio into the destination, at the destination's own timebase. */
    virtual void renderInto (EditorAudio& destination) = 0;

    /** Whether the region is long enough to keep: at least minimumValidLength beats. */
    virtual bool isValid() const;

    /** Sets the length; with keepEnd the position first moves so that the end stays put. */
    virtual void resize (double newLength, bool keepEnd);

    /** Moves the start right by the amount while the end stays. */
    virtual void trimStart (double amount);

    /** Shortens the region by the amount at its end. */
    virtual void trimEnd (double amount);

    //==============================================================================
    /** "playbackPosition" in beats; 0 when absent. Not clamped: it may be negative. */
    double getPosition() const;

    /** "length" in beats; 0 when absent. */
    double getLength() const;

    /** The quantised sum of position and length. */
    double getEnd() const;

    /** Stores the quantised position (undoable). */
    void setPosition (double beats);

    /** Stores the quantised length, a negative one as 0 (undoable). */
    void setLength (double beats);

    /** Sets the length so that the region ends at the given time. */
    void setEnd (double beats);

    bool isMuted() const;
    void setMuted (bool shouldBeMuted);

    /** The colour the region is drawn with, when it was given one (none by default: the views
        then draw it in their own region colour); not stored in the tree.
    */
    std::optional<juce::Colour> getColour() const noexcept { return colour; }

    /** Stores the colour and tells the listeners that the region's looks changed. */
    void setColour (juce::Colour newColour);

    /** −1 when this region starts before the other, 1 when after, 0 when both start together. */
    int compareTo (const EditorRegion& other) const;

    /** Trims the start up to the time when it lies within the region (edges included). */
    void trimStartAt (double time);

    /** Trims the end back to the time when it lies within the region (edges included). */
    void trimEndAt (double time);

    /**
        Splits at a time strictly inside the region: this region keeps the left part and the
        right part is returned (a non-detached clone, owned by the caller, not yet in any
        sequence). Null when the time is not inside.
    */
    std::unique_ptr<EditorRegion> splitAt (double time);

    /**
        Removes the other region's span from this one. When the cut covers the whole region its
        length becomes 0 and the caller must remove it; when the cut lies inside, this region
        keeps the left remainder and the right one is returned for the caller to add to the
        sequence. Null in every other case.
    */
    std::unique_ptr<EditorRegion> cutOut (const EditorRegion& other);

    /** The same as cutOut() for a span given as a range of beats. */
    std::unique_ptr<EditorRegion> cutOut (juce::Range<double> range);

    static bool overlaps (const EditorRegion& a, const EditorRegion& b);
    bool overlapsRange (juce::Range<double> range) const;

    /** Whether the other region's span covers the whole of the region's span. */
    static bool isCoveredBy (const EditorRegion& region, const EditorRegion& other);

    bool isWithinRange (juce::Range<double> range) const;

    /**
        Removes the region's tree from its parent through the undo manager. The owning sequence
        then deletes this object, so do not touch it after the call.
    */
    void removeFromSequence();

    //==============================================================================
    juce::ValueTree getState() const noexcept { return state; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    //==============================================================================
    /** Told when a region's content changed in a way its tree does not show (new audio). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void regionChanged (EditorRegion& region) = 0;

        /** The region's looks changed (its colour, its audio, its modulation): whatever shows
            it should repaint. Message thread.
        */
        virtual void regionNeedsRepaint (EditorRegion&) {}

        /** The region is being deleted: whatever a listener keeps for it must go now, and the
            region must not be touched after the call. Called from the region's destructor, on
            the thread that deletes it, after its subclass's part is gone; a listener may remove
            itself while it is called.
        */
        virtual void regionBeingDeleted (EditorRegion&) {}
    };

    /** Null is ignored; a listener is held once. May be called from any thread. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

protected:
    /** Calls regionChanged on every listener, the last registered first. */
    void notifyRegionChanged();

    /** Calls regionNeedsRepaint on every listener. */
    void notifyNeedsRepaint();

    /** The span from start to max (end, start): a region of negative length covers nothing. */
    juce::Range<double> getSpan() const;

    /** Writes a default value; while the undo manager replays, without recording it. */
    void writeDefault (const juce::Identifier& property, const juce::var& value);

    juce::UndoManager* undoManager = nullptr;
    juce::ValueTree state;
    std::optional<juce::Colour> colour;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

private:
    std::unique_ptr<EditorRegion> cutOutSpan (double cutStart, double cutEnd);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorRegion)
};
