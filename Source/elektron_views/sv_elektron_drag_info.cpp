/*
 * Resolves a drag to its drive entry, testing for a tree first because there the entry belongs to
 * the selected item and not to the source component.
 */
#include "sv_elektron_drag_info.h"

namespace ElektronDragDescriptions
{
std::optional<ElektronDriveEntry> findDraggedEntry (const juce::DragAndDropTarget::SourceDetails& details)
{
    // Null once the source component is gone; both casts then give null and the answer is nothing.
    auto* source = details.sourceComponent.get();

    if (auto* tree = dynamic_cast<juce::TreeView*> (source))
    {
        if (auto* info = dynamic_cast<ElektronDragInfo*> (tree->getSelectedItem (0)))
            return info->getDriveEntry();

        return std::nullopt;
    }

    if (auto* info = dynamic_cast<ElektronDragInfo*> (source))
        return info->getDriveEntry();

    return std::nullopt;
}
} // namespace ElektronDragDescriptions
