#pragma once

#include "editor_region.h"
#include "region_factory.h"

#include <utility>

//==============================================================================
/**
    The ordered regions of one lane: the audio regions of a track, or the effect regions of an
    effect's automation lane.

    The sequence owns a "sequence" tree and one region object per "region" or "effectregion"
    child. The tree is the only truth: edits are tree writes through the undo manager, and the
    tree callbacks build or delete the objects, so undo and redo work on the trees alone and
    the sequence follows. Objects are always found by the tree they wrap, never by position
    alone, and the list is kept in the tree's order (sortRegions() reorders both), so a removal
    or a reorder can never reach the wrong object.

    Regions are kept ordered by start where they are inserted (addRegion(), splitAt()); moving
    a region afterwards re-sorts nothing until sortRegions() is called.

    Message thread only. The listener list is locked, so listeners may be added or removed from
    any thread; they are called on the thread that changes the tree.
*/
class RegionSequence : private juce::ValueTree::Listener,
                       private EditorRegion::Listener
{
public:
    /** Parts of a split shorter than this are dropped. */
    static constexpr double minimumSplitLength = 1.0 / 64.0;

    /**
        Starts with an empty "sequence" tree. Neither argument is owned; both may be null. Without
        a factory, children that appear in the tree get no object; without an undo manager, edits
        are not undoable (a detached copy).
    */
    RegionSequence (RegionFactory* factory, juce::UndoManager* undoManager);

    /** Tells the listeners (sequenceBeingDeleted), then deletes every region object. */
    ~RegionSequence() override;

    //==============================================================================
    int getNumRegions() const noexcept { return regions.size(); }

    /** The region at a list index, or null outside 0 … getNumRegions() − 1. */
    EditorRegion* getRegion (int index) const noexcept { return regions[index]; }

    /** The index of the object that wraps the tree, or −1. */
    int indexOfRegionFor (const juce::ValueTree& regionTree) const;

    /**
        Takes the region and inserts it, after every region that starts at the same time, adding
        its tree as a child at the same index (undoable). A region that is not valid is deleted
        and the sequence stays unchanged.
    */
    void addRegion (std::unique_ptr<EditorRegion> region, bool notify);

    /** Adds a new region from the factory, then sends one more change message. */
    void addNewRegion();

    /** Removes the region's tree (undoable); the object is deleted. Null is ignored. */
    void removeRegion (EditorRegion* region);

    /** Removes every region shorter than 1/1024 beat or whose length is not a number. */
    void removeShortRegions();

    /**
        Splits the region under the (quantised) time in two. Parts shorter than 1/64 beat are
        dropped: a short left part is removed from the sequence and returned as null, a short
        right part is never added. Returns (null, null) when no region lies under the time and
        (region, null) when the time is the region's start.
    */
    std::pair<EditorRegion*, EditorRegion*> splitAt (double time);

    /** The first region with start ≤ time < end; a region never counts at its own end. */
    EditorRegion* getRegionAt (double time) const;

    /** From the least start to the greatest end; (0, 0) when empty. */
    juce::Range<double> getRange() const;

    /** Removes every child tree (undoable) and deletes every object. */
    void clear (bool notify);

    /**
        Takes another tree as the sequence's state: the current tree's children are removed
        (undoable), then an object is built for each child of the new tree. Handing the
        sequence its own tree again rebuilds the objects and leaves the tree alone; an invalid
        tree leaves the sequence with a new empty one.
    */
    void setState (juce::ValueTree newState);

    juce::ValueTree getState() const noexcept { return state; }

    /**
        A new sequence with copies of the regions, in list order, and the same factory. A
        detached copy has no undo manager and its regions are detached too.
    */
    std::unique_ptr<RegionSequence> clone (bool detached) const;

    /**
        Orders the regions by start. The tree children are moved along with the list (through
        the undo manager), so the two orders stay the same.
    */
    void sortRegions();

    /** How many change messages were sent; compare before and after an edit to see a change. */
    int getChangeCount() const noexcept { return changeCount; }

    RegionFactory* getFactory() const noexcept { return factory; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    //==============================================================================
    /** Told about changes to a sequence, on the thread that changed it. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Anything in the sequence changed. */
        virtual void sequenceChanged (RegionSequence& sequence) = 0;

        /** The region's tree is gone and the object is about to be deleted. */
        virtual void regionAboutToBeRemoved (RegionSequence& sequence, EditorRegion& region);

        /** The sequence is being destroyed; its regions are still there. */
        virtual void sequenceBeingDeleted (RegionSequence& sequence);
    };

    /** Null is ignored; a listener is held once. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /**
        Counts the change and calls sequenceChanged on every listener, the last registered first,
        under the listener lock; a listener may remove itself while it is called.
    */
    void sendChangeMessage();

private:
    void insertSorted (std::unique_ptr<EditorRegion> region);
    void adoptRegion (EditorRegion* region);
    void deleteRegionObject (int listIndex);
    int listIndexForTreeIndex (int treeIndex) const;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;
    void regionChanged (EditorRegion& region) override;

    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    int changeCount = 0;
    juce::UndoManager* undoManager = nullptr;
    juce::ValueTree state;
    juce::OwnedArray<EditorRegion> regions;
    RegionFactory* factory = nullptr;

    // Bulk edits (clear, setState) send one change message at the end instead of one per child.
    bool holdChangeMessages = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegionSequence)
};
