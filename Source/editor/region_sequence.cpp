/*
 * Keeps a list of region objects in step with the children of a value tree. Most edits go to the
 * tree, and the tree callbacks then make, delete or move the matching objects, which is also how
 * undo and redo reach the list. insertSorted() works the other way round, listing the object
 * before its tree arrives. Bulk changes set holdChangeMessages, so the callbacks stay quiet and
 * one message can follow at the end.
 */
#include "region_sequence.h"

#include "region_ordering.h"

#include <cmath>

namespace
{
bool isRegionTreeType (const juce::ValueTree& tree)
{
    return tree.hasType (RegionIds::region) || tree.hasType (RegionIds::effectregion);
}
} // namespace

void RegionSequence::Listener::regionAboutToBeRemoved (RegionSequence&, EditorRegion&) {}
void RegionSequence::Listener::sequenceBeingDeleted (RegionSequence&) {}

RegionSequence::RegionSequence (RegionFactory* regionFactory, juce::UndoManager* um)
    : undoManager (um), state (RegionIds::sequence), factory (regionFactory)
{
    state.addListener (this);
}

RegionSequence::~RegionSequence()
{
    // Listeners are told first, while the regions can still be read. The sequence then stops
    // listening to the tree and the regions, so nothing calls back into it while the objects are
    // deleted.
    listeners.call ([this] (Listener& l) { l.sequenceBeingDeleted (*this); });
    state.removeListener (this);

    for (auto* region : regions)
        region->removeListener (this);

    regions.clear (true);
}

//==============================================================================
int RegionSequence::indexOfRegionFor (const juce::ValueTree& regionTree) const
{
    for (int i = 0; i < regions.size(); ++i)
        if (regions.getUnchecked (i)->getState() == regionTree)
            return i;

    return -1;
}

// Takes ownership either way: a null or invalid region is dropped without a message. Adding the
// tree sends none of its own, because the child-added callback returns early for a listed object.
void RegionSequence::addRegion (std::unique_ptr<EditorRegion> region, bool notify)
{
    if (region == nullptr || ! region->isValid())
        return;

    insertSorted (std::move (region));

    if (notify)
        sendChangeMessage();
}

void RegionSequence::insertSorted (std::unique_ptr<EditorRegion> region)
{
    // A region that already sits in a tree (a tree taken from elsewhere) must leave it first, or
    // the tree would get two parents.
    auto tree = region->getState();

    if (auto oldParent = tree.getParent(); oldParent.isValid())
        oldParent.removeChild (tree, undoManager);

    const auto index = findRegionInsertIndex (regions, *region, regions.size());
    auto* raw = regions.insert (index, region.release());

    // The object is in the list before its tree arrives, so the child-added callback finds it
    // and makes no second one.
    state.addChild (tree, index, undoManager);
    raw->addListener (this);
}

void RegionSequence::addNewRegion()
{
    if (factory != nullptr)
        addRegion (factory->createNewRegion (undoManager), true);

    sendChangeMessage();
}

void RegionSequence::removeRegion (EditorRegion* region)
{
    if (region == nullptr || ! regions.contains (region))
        return;

    region->removeListener (this);
    // The child-removed callback deletes the object during this call, so the caller's pointer is
    // dead afterwards.
    state.removeChild (region->getState(), undoManager);
    sendChangeMessage();
}

void RegionSequence::removeShortRegions()
{
    // Collected first, because each removal shrinks the list that the loop walks over.
    juce::Array<EditorRegion*> shortOnes;

    for (auto* region : regions)
    {
        const auto length = region->getLength();

        if (std::isnan (length) || length < EditorRegion::minimumValidLength)
            shortOnes.add (region);
    }

    for (auto* region : shortOnes)
        removeRegion (region);
}

// Returns the two pieces that remain in the sequence, which owns them. Both are null when no
// region covers the time; right is null when the region refuses the split or the right piece is
// too short; left is null when the left piece was too short and has been removed.
std::pair<EditorRegion*, EditorRegion*> RegionSequence::splitAt (double time)
{
    time = EditorRegion::quantise (time);
    auto* left = getRegionAt (time);

    if (left == nullptr)
        return { nullptr, nullptr };

    auto right = left->splitAt (time);

    if (right == nullptr)
        return { left, nullptr };

    if (left->getLength() < minimumSplitLength)
    {
        left->removeListener (this);
        left->removeFromSequence(); // the tree callback deletes the object
        left = nullptr;
        sendChangeMessage();
    }

    // The right piece is not in the list or the tree yet, so returning here simply destroys it.
    if (right->getLength() < minimumSplitLength)
        return { left, nullptr };

    auto* rightRaw = right.get();
    insertSorted (std::move (right));
    sendChangeMessage();
    return { left, rightRaw };
}

// The end is exclusive: a region from 2 to 4 is found at 2 and 3.9 but not at 4, so of two
// adjoining regions the later one answers at the seam. Where regions overlap, the first in the
// list wins, and one that ends before it starts covers nothing.
EditorRegion* RegionSequence::getRegionAt (double time) const
{
    for (auto* region : regions)
    {
        const auto position = region->getPosition();

        if (position <= time && time < std::max (region->getEnd(), position))
            return region;
    }

    return nullptr;
}

juce::Range<double> RegionSequence::getRange() const
{
    if (regions.isEmpty())
        return {};

    auto start = regions.getUnchecked (0)->getPosition();
    auto end = regions.getUnchecked (0)->getEnd();

    // Every region is visited because the last to start need not be the last to end: regions 0 to
    // 8 and 2 to 4 give 0 to 8.
    for (auto* region : regions)
    {
        start = std::min (start, region->getPosition());
        end = std::max (end, region->getEnd());
    }

    return { start, std::max (start, end) };
}

void RegionSequence::clear (bool notify)
{
    {
        const juce::ScopedValueSetter<bool> hold (holdChangeMessages, true);

        // Each removal deletes its object through the child-removed callback and can be undone.
        // Going backwards keeps the remaining indices valid.
        for (int i = state.getNumChildren(); --i >= 0;)
            state.removeChild (i, undoManager);

        // Picks up objects whose trees were not among the children, so that the list ends up empty
        // in any case.
        for (int i = regions.size(); --i >= 0;)
            deleteRegionObject (i);
    }

    if (notify)
        sendChangeMessage();
}

void RegionSequence::setState (juce::ValueTree newState)
{
    if (! newState.isValid())
        newState = juce::ValueTree (RegionIds::sequence);

    {
        const juce::ScopedValueSetter<bool> hold (holdChangeMessages, true);

        // Emptying the tree we are handed back would throw away the very regions to load.
        if (newState != state)
            for (int i = state.getNumChildren(); --i >= 0;)
                state.removeChild (i, undoManager);

        // When the current tree is handed back, its children were kept above and their objects
        // still exist. They go here, so that the loop below does not list each region twice.
        for (int i = regions.size(); --i >= 0;)
            deleteRegionObject (i);

        state.removeListener (this);
        state = newState;
        state.addListener (this);

        if (factory != nullptr)
        {
            for (auto child : state)
            {
                // A child the factory refuses stays in the tree without an object. The others are
                // listed in the tree's order; loading does not sort them.
                if (auto region = factory->createRegion (child, undoManager))
                {
                    region->addListener (this);
                    regions.add (region.release());
                }
            }
        }
    }

    sendChangeMessage();
}

// The copy shares the factory, and the undo manager too unless detached. Regions go in through
// addRegion(), so they are sorted by start on the way, invalid ones are left out, and children
// without an object are not copied.
std::unique_ptr<RegionSequence> RegionSequence::clone (bool detached) const
{
    auto copy = std::make_unique<RegionSequence> (factory, detached ? nullptr : undoManager);

    for (auto* region : regions)
        copy->addRegion (region->clone (detached), false);

    return copy;
}

void RegionSequence::sortRegions()
{
    // The sorted order is worked out on a copy of the list; the tree children are then moved one
    // by one and the order callback moves each object with its tree, so list and tree never
    // disagree, not even halfway through.
    juce::Array<EditorRegion*> sorted;
    sorted.addArray (regions);
    ::sortRegions (sorted, sorted.size() - 1);

    // Fills the places from the front, so a finished place is not disturbed again. Starts 5, 1, 3
    // become 1, 5, 3 and then 1, 3, 5, after two undoable moves; regions already in place cause
    // none.
    for (int target = 0; target < sorted.size(); ++target)
    {
        const auto treeIndex = state.indexOf (sorted.getUnchecked (target)->getState());

        if (treeIndex >= 0 && treeIndex != target)
            state.moveChild (treeIndex, target, undoManager);
    }
}

//==============================================================================
void RegionSequence::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void RegionSequence::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void RegionSequence::sendChangeMessage()
{
    // Counted before the calls, so a listener that reads the count sees the new value.
    ++changeCount;
    listeners.call ([this] (Listener& l) { l.sequenceChanged (*this); });
}

//==============================================================================
void RegionSequence::deleteRegionObject (int listIndex)
{
    if (auto* region = regions[listIndex])
    {
        // Sent while the object is still alive and listed, which is the last moment for a listener
        // to let go of its pointer. It goes out even while change messages are held.
        listeners.call ([this, region] (Listener& l) { l.regionAboutToBeRemoved (*this, *region); });
        region->removeListener (this);
        regions.remove (listIndex, true);
    }
}

// With the children region, other type, region, the last one has tree index 2 and list index 1.
int RegionSequence::listIndexForTreeIndex (int treeIndex) const
{
    // Children without an object (other types, or refused by the factory) take no list slot, so
    // the list index is the number of wrapped children in front of this one.
    int listIndex = 0;

    for (int i = 0; i < treeIndex && i < state.getNumChildren(); ++i)
        if (indexOfRegionFor (state.getChild (i)) >= 0)
            ++listIndex;

    return listIndex;
}

void RegionSequence::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // Nested trees count too, so a change deep inside a region's tree is also reported.
    if ((tree == state || tree.isAChildOf (state)) && ! holdChangeMessages)
        sendChangeMessage();
}

void RegionSequence::valueTreeParentChanged (juce::ValueTree& tree)
{
    if (tree == state && ! holdChangeMessages)
        sendChangeMessage();
}

void RegionSequence::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Ignores children added inside a region's own tree, types that are not regions, and trees
    // whose object insertSorted() has already listed. What is left, such as a removal being
    // undone, needs a new object.
    if (parent != state || ! isRegionTreeType (child) || indexOfRegionFor (child) >= 0)
        return;

    if (factory == nullptr)
        return;

    auto region = factory->createRegion (child, undoManager);

    if (region == nullptr)
        return;

    auto* raw = regions.insert (listIndexForTreeIndex (parent.indexOf (child)), region.release());
    raw->addListener (this);

    if (! holdChangeMessages)
        sendChangeMessage();
}

void RegionSequence::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent != state)
        return;

    // Found by its tree, not by the index the tree had: whatever order the list is in, the
    // object deleted is the one whose tree went away.
    const auto listIndex = indexOfRegionFor (child);

    if (listIndex < 0)
        return;

    // Undoing the removal later brings back the same tree but a new object, so region pointers
    // must not be kept across it.
    deleteRegionObject (listIndex);

    if (! holdChangeMessages)
        sendChangeMessage();
}

void RegionSequence::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    if (parent != state)
        return;

    if (oldIndex != newIndex)
    {
        // The tree has already moved the child, so it is looked up at newIndex, while the list
        // still has its object at the old place. Moving child 2 to 0 in A, B, C finds C at child 0
        // and at list index 2, and the list becomes C, A, B.
        const auto from = indexOfRegionFor (parent.getChild (newIndex));

        if (from >= 0)
            regions.move (from, juce::jmin (listIndexForTreeIndex (newIndex), regions.size() - 1));
    }

    if (! holdChangeMessages)
        sendChangeMessage();
}

void RegionSequence::regionChanged (EditorRegion&)
{
    sendChangeMessage();
}
