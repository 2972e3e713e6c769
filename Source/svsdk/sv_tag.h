#pragma once

#include <database/local_sample_database_schema.h>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

namespace svsdk
{

/** One tag of the catalogue, copied freely. */
struct SvTag
{
    juce::Uuid uuid{juce::Uuid::null()};
    juce::Uuid parentId{SpecialUuids::tagTreeRoot}; ///< a tag without a parent hangs below the top root
    juce::String name;
    bool readOnly = false;
    bool hidden = false;   ///< computed by the catalogue; never stored in any file
    int sortOrder = 0;     ///< position in the order by tag type, then name; 0 until computed
    int gridSortOrder = 0; ///< position in the hierarchical order; 0 until computed
    juce::Colour colour;

    bool operator== (const SvTag& other) const noexcept
    {
        return uuid == other.uuid && parentId == other.parentId && name == other.name &&
               readOnly == other.readOnly && hidden == other.hidden && sortOrder == other.sortOrder &&
               gridSortOrder == other.gridSortOrder && colour == other.colour;
    }

    bool operator!= (const SvTag& other) const noexcept { return !operator== (other); }
};

/** The "SvTag" tree of a record, as the tag cache and the queued tag edits store it: uuid and
    parentId as dashed text, name, readOnly, colour as lower-case hexadecimal without leading
    zeros, sortOrder, gridSortOrder. The hidden flag is never stored.
*/
juce::ValueTree tagToTree (const SvTag& tag);

/** The record of such a tree: a missing name reads "uninitialized", hidden is false. The colour
    is hexadecimal; one written as a decimal number of more than eight digits (how queued tag
    edits stored it before) reads back as that number, as no hexadecimal colour has that many.
*/
SvTag tagFromTree (const juce::ValueTree& tree);

} // namespace svsdk
