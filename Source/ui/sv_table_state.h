#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/*
    Keeps the column layout of a juce::TableHeaderComponent (which columns are shown, their
    widths, their order and the sort column) in a file between runs.

    The layout is a "table_state" value tree with one "column" child per stored column, in the
    header's order, hidden columns included; the file holds it in juce::ValueTree's binary stream
    form. The caller picks the file and the columns that are not to be stored (typically columns
    whose presence the application decides, not the user).

    Message thread only: the header is a component and announces every change at once.
*/

/** The tree type and property names of a stored layout, spelled once. */
namespace TableStateIds
{
inline const juce::Identifier tableState{"table_state"};
inline const juce::Identifier column{"column"};
inline const juce::Identifier sortColumn{"sort_column"};
inline const juce::Identifier visible{"visible"};
inline const juce::Identifier width{"width"};
inline const juce::Identifier index{"index"};
inline const juce::Identifier visibleIndex{"visible_index"};
inline const juce::Identifier columnId{"column_id"};
inline const juce::Identifier columnName{"column_name"};
} // namespace TableStateIds

//==============================================================================
/** The header's layout as a "table_state" tree: a "column" child for each column whose id is not
    in excludedIds, in the header's order, each with "visible", "width", "index" (among all
    columns), "visible_index" (among the shown ones, -1 when hidden), "column_id" and
    "column_name", in that order. The sort column is never written: only a caller that wants the
    sort kept adds "sort_column" itself.
*/
juce::ValueTree createTableState (const juce::TableHeaderComponent& header,
                                  const std::vector<int>& excludedIds);

/** Writes createTableState (header, excludedIds) to file.

    The new layout goes to a temporary file beside the target and replaces the target only once
    it is written whole, so a failed save (a full disk, a folder that cannot be written) leaves
    the previous layout in place. Returns false, with a warning logged, when the file could not be
    written.
*/
bool saveTableState (const juce::TableHeaderComponent& header, const juce::File& file,
                     const std::vector<int>& excludedIds);

/** Restores the layout stored in file, or in fallbackFile when file does not exist (a fallback
    typically holds the shipped default layout).

    A file that exists is the only one tried, even when it cannot be opened or read. The file
    is read within strict limits: a damaged, truncated or foreign file (anything that is not a
    whole "table_state" tree of sensible size) restores nothing, returns promptly and allocates
    no more than the file's own small size. Returns true when a layout was restored.
*/
bool loadTableState (juce::TableHeaderComponent& header, const juce::File& file,
                     const juce::File& fallbackFile);

/** Applies a "table_state" tree to the header.

    For each child in order: shows or hides the column with that "column_id" as
    "visible" says, sets its "width" (the header keeps it within the column's limits), and unless
    "visible_index" is -1 moves it to that position among the shown columns. Ids the header does
    not have are ignored. Then, when the tree has "sort_column", the header sorts by that column,
    forwards. A missing property reads as 0 or false, so a child without "visible_index" moves
    its column to the front.
*/
void restoreTableState (const juce::ValueTree& tree, juce::TableHeaderComponent& header);
