#pragma once

#include <browser/sv_cloud_item_selection_provider.h>
#include <ui/sv_text_entry_dialog.h>

#include <database/cloud_item.h>

struct SystemContext;

//==============================================================================
/**
    Gives library folders a name of their own without touching the folders on disk: the name is
    kept as the items' "display_name" attribute with their DISPLAY_NAME flag, and nothing is sent
    to the web service. A name of nothing but blanks gives the folders their own names back.

    Opened for the first item selected in a view, whose shown name it proposes; confirming renames
    every item selected in that view at that moment, on the view's background operation, so the
    work goes on after the dialog is closed or deleted. Message thread only.
*/
class SvRenameUserContentFolderDialog : public SvTextEntryDialog
{
public:
    /** Shows the dialog at once as the sample browser's overlay.

        @param context    the browser's services record: its overlay slot shows the dialog, its
                          catalogue (when there is one) gives catalogue folders their titles. It
                          must outlive the dialog.
        @param selection  the view whose selected items are renamed; it may go before the dialog,
                          and then confirming renames nothing
    */
    SvRenameUserContentFolderDialog (const SystemContext& context, CloudItemSelectionProvider& selection);
    ~SvRenameUserContentFolderDialog() override;

    /** The item the dialog was opened for: the first selected one at the time; may be null. */
    const CloudItem& getFolder() const noexcept { return folder; }

    /** What renaming one item to the given text does: the text without surrounding blanks
        becomes its display name, or, when nothing is left, its display name is removed. A null
        item is skipped. Runs on the operation's thread.
    */
    static void renameItem (const CloudItem& item, const juce::String& text);

    /** The flags of the rename operation: folders are renamed themselves, not descended into. */
    static constexpr int operationFlags = 18;

private:
    void startRename();

    CloudItem folder;
    juce::WeakReference<CloudItemSelectionProvider> selection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvRenameUserContentFolderDialog)
};
