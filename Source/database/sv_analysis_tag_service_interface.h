#pragma once

#include <juce_core/juce_core.h>

class CloudItem;

//==============================================================================
/**
    The analysis subsystem's tag service, as a request for a new analysis uses it: before an item
    is marked for analysis again, the tags that the earlier analysis gave it are taken off, each
    removal an undoable edit on the service's own undo manager.

    The analysis subsystem implements it; until it exists the application uses a stand-in that
    holds no tag lists and so removes nothing. Called on the thread that runs the request's items.
*/
class AnalysisTagServiceInterface
{
public:
    AnalysisTagServiceInterface() = default;
    virtual ~AnalysisTagServiceInterface() = default;

    /** Sets or removes the item-type tags (tempo, loop, one-shot) as one undoable transaction,
        before a tempo analysis.
    */
    virtual void applyItemTypeTags (const CloudItem& item) = 0;

    /** Removes the tags of the earlier key analysis from the item, before a key analysis. */
    virtual void removeKeyAnalysisTags (const CloudItem& item) = 0;

    /** Removes the tags of the earlier classifier analysis, before a classifier analysis. */
    virtual void removeClassifierTags (const CloudItem& item) = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (AnalysisTagServiceInterface)
};
