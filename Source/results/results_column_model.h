#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    What a column id of a results table stands for, beyond the fixed columns: the tag group of a
    tag-group column (1000 + i) and the attribute of a stored-attribute (2000 + i) or
    audio-attribute (3000 + i) column. The cell renderer answers for its table; the sorter asks
    once, when it is made.
*/
class ResultsColumnModel
{
public:
    virtual ~ResultsColumnModel();

    /** The tag group of a tag-group column; null for any other id. */
    virtual juce::Uuid getTagGroupForColumn (int columnId) const = 0;

    /** The attribute of an attribute column; "undefined" for any other id. */
    virtual juce::Identifier getAttributeForColumn (int columnId) const = 0;
};
