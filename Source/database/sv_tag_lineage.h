#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    What the library needs to know of the tag catalogue to count tags: the catalogue lives in a
    layer above the database, so the database sees it only through this interface.

    Implementations are read from any thread and take their own lock per call.
*/
class TagLineage
{
public:
    virtual ~TagLineage() = default;

    /** The tag and its ancestors up to its top-level tag; empty for a tag the catalogue lacks. */
    virtual std::vector<juce::Uuid> getParentChain (const juce::Uuid& tag) const = 0;

    /** The first tag named exactly so, else a uuid that no tag carries. */
    virtual juce::Uuid findTagByName (const juce::String& name) const = 0;
};
