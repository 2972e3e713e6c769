#pragma once

#include <elektron/sv_elektron_drive_entry.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

//==============================================================================
/**
    What every drag source of the device views stands for: one file or folder of the instrument's
    drive. A receiver finds it through the drag's source component (or, for the drive tree, the
    tree's first selected item) and asks for a copy of the entry.
*/
class ElektronDragInfo
{
public:
    virtual ~ElektronDragInfo() = default;

    /** A copy of the drive entry that the drag source stands for. */
    virtual ElektronDriveEntry getDriveEntry() const = 0;
};

/** The drag descriptions of the device views, and the library's selection drag. */
namespace ElektronDragDescriptions
{
/** A drive tree item; the source component is the tree. */
inline const juce::String driveItem{"dragElektronDriveItem"};
/** A RAM row; the source component is the row, an ElektronDragInfo. */
inline const juce::String ramItem{"dragElektronRamItem"};
/** A track row; the source component is the row, an ElektronDragInfo. */
inline const juce::String trackItem{"dragElektronTrackItem"};
/** Library items: no payload, the receiver reads the browser's current selection. */
inline const juce::String cloudItemSelection{"cloudItemSelection"};

/** The entry a drag of one of the device views stands for: the source component's own for a row,
    the first selected item's for the drive tree; nothing when the source is neither.
*/
std::optional<ElektronDriveEntry> findDraggedEntry (const juce::DragAndDropTarget::SourceDetails& details);
} // namespace ElektronDragDescriptions
