#pragma once

#include "editor_region.h"

//==============================================================================
/**
    Makes the region objects of a sequence: one implementation per kind of region.

    A sequence asks it whenever a tree appears that has no object yet (undo, redo, loading), so
    createRegion() must rebuild everything from the tree alone.
*/
class RegionFactory
{
public:
    virtual ~RegionFactory() = default;

    /** A region object for an existing tree, or null when the tree is not of this factory's kind. */
    virtual std::unique_ptr<EditorRegion> createRegion (juce::ValueTree state, juce::UndoManager* undoManager) = 0;

    /** A region over a newly made tree that carries the factory's defaults. */
    virtual std::unique_ptr<EditorRegion> createNewRegion (juce::UndoManager* undoManager) = 0;
};
