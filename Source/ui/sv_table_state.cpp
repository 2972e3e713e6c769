/*
 * Turns a table header's column layout into a value tree and back, and keeps that tree in a file.
 * Saving builds the tree, serialises it in memory and replaces the file's contents; loading reads
 * the file within fixed limits, checks it and only then applies it to the header. File problems
 * are logged as warnings and come back as false or an invalid tree. The functions that touch a
 * header belong on the message thread.
 */
#include "sv_table_state.h"

#include <foundation/sv_bounded_value_tree_reader.h>
#include <foundation/sv_log_event.h>
#include <zel/zel_file_replacement.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** A layout is a few hundred bytes; anything far larger is not one of ours. */
constexpr juce::int64 maxTableStateFileSize = 1024 * 1024;

/** A "table_state" tree is two levels deep with six properties per column; these leave room for
    headers far wider than any we make while keeping a damaged file cheap to refuse.
*/
constexpr ValueTreeReadLimits tableStateReadLimits{4, 64, 1024, 16384};

void warnAboutTableStateFile (const juce::String& message, const juce::File& file)
{
    SV_LOG_EVENT ({}, Criticality::warning, message).withAdditionalData (file.getFullPathName()).post();
}

/** The "table_state" tree in file, or an invalid tree when the file cannot be read or is not a
    whole, sensible layout. Reads no more than the file's size and never more than the cap.
*/
juce::ValueTree readTableStateFile (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (!in.openedOk())
    {
        warnAboutTableStateFile ("could not open table state", file);
        return {};
    }

    const auto size = in.getTotalLength();

    // Checked before anything is read, so that an oversized file costs no memory; an empty file is
    // refused here too.
    if (size <= 0 || size > maxTableStateFileSize)
    {
        warnAboutTableStateFile ("table state of unexpected size " + juce::String (size), file);
        return {};
    }

    juce::MemoryBlock bytes;

    // A short read counts as a failure, so that a partial layout never reaches the parser.
    if (in.readIntoMemoryBlock (bytes, (ssize_t)size) != (size_t)size)
    {
        warnAboutTableStateFile ("could not read table state", file);
        return {};
    }

    juce::ValueTree tree;
    size_t bytesUsed = 0;
    const auto result =
        readBoundedValueTree (bytes.getData(), bytes.getSize(), tableStateReadLimits, tree, bytesUsed);

    // A tree that parses well but has another root type is refused as well, and the warning then
    // names that type.
    if (result.failed() || !tree.hasType (TableStateIds::tableState))
    {
        warnAboutTableStateFile ("damaged table state: " +
                                     (result.failed() ? result.getErrorMessage() : tree.getType().toString()),
                                 file);
        return {};
    }

    return tree;
}
} // namespace

//==============================================================================
juce::ValueTree createTableState (const juce::TableHeaderComponent& header,
                                  const std::vector<int>& excludedIds)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::ValueTree state{TableStateIds::tableState};

    // Hidden columns are counted too. For A, hidden B and C, the index runs 0, 1, 2 and the
    // visible index 0, -1, 1. An excluded column is left out but still uses up its index.
    for (int i = 0; i < header.getNumColumns (false); ++i)
    {
        const auto id = header.getColumnIdOfIndex (i, false);

        if (std::find (excludedIds.begin(), excludedIds.end(), id) != excludedIds.end())
            continue;

        juce::ValueTree column{TableStateIds::column};
        column.setProperty (TableStateIds::visible, header.isColumnVisible (id), nullptr);
        column.setProperty (TableStateIds::width, header.getColumnWidth (id), nullptr);
        column.setProperty (TableStateIds::index, i, nullptr);
        column.setProperty (TableStateIds::visibleIndex, header.getIndexOfColumnId (id, true), nullptr);
        column.setProperty (TableStateIds::columnId, id, nullptr);
        column.setProperty (TableStateIds::columnName, header.getColumnName (id), nullptr);
        state.appendChild (column, nullptr);
    }

    return state;
}

bool saveTableState (const juce::TableHeaderComponent& header, const juce::File& file,
                     const std::vector<int>& excludedIds)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::MemoryOutputStream bytes;
    // Serialised in full before the file is touched, so the replacement gets the finished bytes in
    // one call.
    createTableState (header, excludedIds).writeToStream (bytes);

    if (!zel::replaceFileContents (file, bytes.getData(), bytes.getDataSize()))
    {
        warnAboutTableStateFile ("could not save table state", file);
        return false;
    }

    return true;
}

// The fallback is used only when the first file does not exist: one that exists but cannot be read
// or is damaged gives false without a second try. On false the header has not been changed.
bool loadTableState (juce::TableHeaderComponent& header, const juce::File& file,
                     const juce::File& fallbackFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto load = [&header] (const juce::File& source)
    {
        const auto tree = readTableStateFile (source);

        if (!tree.isValid())
            return false;

        restoreTableState (tree, header);
        return true;
    };

    if (file.getFullPathName().isNotEmpty() && file.exists())
        return load (file);

    if (fallbackFile.getFullPathName().isNotEmpty() && fallbackFile.exists())
        return load (fallbackFile);

    return false;
}

// Columns are applied in the order of the tree, which createTableState() writes from left to
// right. To bring a header A, B, C to the stored order C, A, B, C moves to 0, after which A and B
// already stand at 1 and 2. Ids that the header does not have are passed over.
void restoreTableState (const juce::ValueTree& tree, juce::TableHeaderComponent& header)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& column : tree)
    {
        const auto id = readStoredInt (column[TableStateIds::columnId]);
        const auto shouldBeVisible = (bool)column[TableStateIds::visible];

        // Visibility comes before the move, because moveColumn() counts positions among the
        // visible columns. It is set only where it differs, which avoids needless change
        // notifications.
        if (header.getIndexOfColumnId (id, false) >= 0 && header.isColumnVisible (id) != shouldBeVisible)
            header.setColumnVisible (id, shouldBeVisible);

        header.setColumnWidth (id, readStoredInt (column[TableStateIds::width]));

        const auto visibleIndex = readStoredInt (column[TableStateIds::visibleIndex]);

        // -1 is what a hidden column was stored with; it has no visible position to move to.
        if (visibleIndex != -1)
            header.moveColumn (id, visibleIndex);
    }

    // Without a stored sort column the header's present sorting stays.
    if (tree.hasProperty (TableStateIds::sortColumn))
        header.setSortColumnId (readStoredInt (tree[TableStateIds::sortColumn]), true);
}
