/*
 * Carries out the commands that act on selected library items: rename, new folder, pin, hide, show
 * and bulk tagging. Rename and new folder first ask for a name in one shared dialog, whose answer
 * handler checks the name before any work starts. The work itself runs as a background operation
 * that calls a per-item step, and the steps hand undoable edits to performItemEdit, or to the same
 * operations object for bulk tagging, so that one run becomes one undo step. Completion callbacks
 * then refresh or reveal what changed. Callbacks hold their own copies of items and names, because
 * they run after the method that made them has returned.
 */
#include "sample_browser.h"

#include "sv_main_content_component.h"

#include <browser/sv_items_background_operation.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_user_content_interface.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_scoped_log_timer.h>
#include <sync/cloud_item_inbound_synchroniser.h>
#include <sync/server_queue.h>
#include <sync/sv_undoable_db_actions.h>
#include <ui/sv_full_screen_dialog.h>
#include <usercontent/sv_bulk_tagger_rules.h>
#include <usercontent/sv_user_content.h>

#include <set>

namespace
{
/** Flags of the item commands' operations: folders are handed to the per-item step too, and
    with itemCommandSingleLevel what lies below them is not visited.
*/
constexpr int itemCommandWithFolders = SvItemsBackgroundOperation::includeFolders;
constexpr int itemCommandSingleLevel =
    SvItemsBackgroundOperation::includeFolders | SvItemsBackgroundOperation::noDescent;

// Compares the parent's uuid alone, without loading the parent. Renaming is refused for such
// items, and hiding is refused for those among them that are user content or cloud storage roots.
bool isDirectlyBelowLibraryRoot (const CloudItem& item)
{
    return item.getParentUuid() == SpecialUuids::rootItem;
}

// Covers 0x00 to 0x1f and 0x7f to 0x9f. A tab (0x09) is a control character, while a space (0x20),
// a no-break space (0xa0) and an accented letter such as 0xe9 are not.
bool isControlCharacter (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}
} // namespace

//==============================================================================
juce::String SampleBrowser::checkNewItemName (const juce::String& name)
{
    // The name is joined to the folder's place on disk: anything but one plain name would put the
    // item somewhere else, or give it a name the file system or the service cannot keep.
    if (name == "." || name == ".." || name.containsChar ('/'))
        return "A name cannot be \".\" or \"..\" and cannot contain \"/\".";

    // getAndAdvance moves the pointer on, so the loop header has no step of its own. Walking the
    // pointer also avoids indexing a juce::String, which searches from the start for each
    // character.
    for (auto t = name.getCharPointer(); !t.isEmpty();)
        if (isControlCharacter (t.getAndAdvance()))
            return "A name cannot contain control characters.";

    // An empty result means the name is accepted. An empty name gets this result too, so
    // takeItemDialogName deals with that case before calling here.
    return {};
}

bool SampleBrowser::performItemEdit (std::unique_ptr<juce::UndoableAction> edit)
{
    // On an operation's worker the edit joins the operation's undo step, which enters the undo
    // manager on the message thread once the walk is over.
    if (itemOperations != nullptr)
        return itemOperations->performUndoableEdit (std::move (edit));

    // Without an operations object the edit is performed at once and destroyed on return, so it
    // enters no undo manager. A null edit counts as a failure.
    return edit != nullptr && edit->perform();
}

//==============================================================================
void SampleBrowser::showItemDialog (const juce::String& title, const juce::String& editorName,
                                    const juce::String& text, std::function<void (int)> onAnswer)
{
    // An earlier dialog has to go first, because itemDialogEditor is a plain pointer into
    // whichever dialog is open.
    closeItemDialog();

    auto editor = std::make_unique<juce::TextEditor> (editorName);
    editor->setSize (300, 30);
    editor->setText (text, false);
    // The pointer is kept before release() hands the editor over to the dialog below. From then on
    // it is valid only as long as the dialog lives, which is why closeItemDialog clears it.
    itemDialogEditor = editor.get();

    itemDialog = std::make_unique<FullScreenDialogWithButtons> (title, 1);
    itemDialog->setContent (editor.release(), true);
    itemDialog->onResult = std::move (onAnswer);
    layoutHolder.showOverlay (itemDialog.get());
    // Focus is asked for last, since a JUCE component can take the keyboard only once it is
    // showing on screen.
    itemDialogEditor->grabKeyboardFocus();
}

void SampleBrowser::closeItemDialog()
{
    // May be called with no dialog open, as showItemDialog does each time it starts.
    if (itemDialog == nullptr)
        return;

    // Another overlay may have taken the dialog's place in the meantime; that one is left alone.
    if (layoutHolder.getOverlay() == itemDialog.get())
        layoutHolder.removeOverlay();

    itemDialogEditor = nullptr;
    itemDialog.reset();
}

//==============================================================================
void SampleBrowser::renameCloudStorageItem (CloudItemSelectionProvider* selection)
{
    if (selection == nullptr)
        return;

    const auto items = selection->getSelectedItems (0);

    if (items.size() != 1)
        return;

    const auto item = items.front();

    if (isDirectlyBelowLibraryRoot (item))
    {
        SvNotify::getInstance()->notify (0, SvNotify::kindInformation, "Cannot rename root",
                                         "You cannot rename the root storage folder.", 0);
        return;
    }

    // The item is captured by value: the dialog answers later, when the selection may have
    // changed, and the rename must still apply to the item whose name was offered.
    showItemDialog ("Rename to", "New name", item.getName(), [this, item] (int answer) { renameItemTo (answer, item); });
}

// Returns the confirmed name, or an empty string when the caller has to stop. Cancelling closes
// the dialog; an empty or refused name leaves it open so that the user can correct the text. A
// valid name leaves it open as well, and the caller closes it once its operation has started.
juce::String SampleBrowser::takeItemDialogName (int answer, const juce::String& refusalTitle)
{
    if (answer != FullScreenDialogWithButtons::okResult || itemDialogEditor == nullptr)
    {
        closeItemDialog();
        return {};
    }

    // An empty name does nothing and leaves the dialog open.
    const auto name = itemDialogEditor->getText();

    if (name.isEmpty())
        return {};

    if (const auto problem = checkNewItemName (name); problem.isNotEmpty())
    {
        SvNotify::getInstance()->notify (0, SvNotify::kindError, refusalTitle, problem, 0);
        return {};
    }

    return name;
}

void SampleBrowser::renameItemTo (int answer, const CloudItem& item)
{
    // Confirming an empty editor keeps the current name; with no name at all there is nothing
    // to rename.
    if (answer == FullScreenDialogWithButtons::okResult && itemDialogEditor != nullptr
        && itemDialogEditor->getText().isEmpty())
    {
        // With "Kick.wav" as the current name, an emptied editor is filled with "Kick.wav" again
        // and the rename carries on with that text.
        if (item.getName().isEmpty())
        {
            closeItemDialog();
            return;
        }

        itemDialogEditor->setText (item.getName(), false);
    }

    const auto name = takeItemDialogName (answer, "Cannot rename");

    if (name.isEmpty())
        return;

    // Names are compared exactly: a file may be renamed to a sibling's name in other letter
    // case. The clash offers a free variant to confirm instead.
    for (const auto& sibling : item.getParent().getChildren (CloudItem::allChildren))
    {
        // The item is among its parent's children, so it is left out of the comparison; otherwise
        // keeping the current name would be reported as a clash with itself.
        if (sibling != item && sibling.getName() == name)
        {
            SvNotify::getInstance()->notify (0, SvNotify::kindError, "Name not unique",
                                             "A file called " + name + " already exists in this folder", 0);

            // "Kick.wav" becomes "Kick.wav(copy)". The dialog stays open, and the next
            // confirmation runs through all the checks again.
            if (itemDialogEditor != nullptr)
                itemDialogEditor->setText (name + "(copy)", true);

            return;
        }
    }

    if (itemOperations == nullptr)
        return;

    SvItemsBackgroundOperation::Callbacks operation;
    operation.perItem = [this, name] (CloudItem* target)
    { performItemEdit (std::make_unique<UndoableRenameCloudItem> (*target, name, services.serverQueue)); };

    // The single-level flags matter here: a walk that descended into a renamed folder would give
    // the same name to everything below it. If the operation does not start, the dialog stays open
    // with the typed name.
    if (itemOperations->startOperation (std::move (operation), itemCommandSingleLevel, {item}, 1))
        closeItemDialog();
}

//==============================================================================
void SampleBrowser::createFolderInCloudStorage (CloudItemSelectionProvider* selection)
{
    logAnalyticsValue ("sample_browser", __LINE__, "commandManager", "kCreateFolderInCloudStorage");

    // A missing selection is treated as an empty one, so both end in the log entry below.
    const auto items = selection != nullptr ? selection->getSelectedItems (0) : std::vector<CloudItem>();

    if (items.size() != 1)
    {
        SV_LOG_EVENT ({}, Criticality::error, "Expected exactly one item to be selected").post();
        return;
    }

    const auto folder = items.front();

    if (!folder.isDirectory())
        return;

    showItemDialog ("Add folder", "Name", {}, [this, folder] (int answer) { createFolderNamed (answer, folder); });
}

void SampleBrowser::createFolderNamed (int answer, const CloudItem& folder)
{
    const auto name = takeItemDialogName (answer, "Cannot create folder");

    if (name.isEmpty())
        return;

    // Folders on disk may live on a file system that ignores case, so names that differ only
    // in case are kept apart here too.
    for (const auto& child : folder.getChildren (CloudItem::allChildren))
    {
        // With an existing "Drums", the name "drums" is refused here, whereas renameItemTo would
        // accept it.
        if (child.getName().equalsIgnoreCase (name))
        {
            SvNotify::getInstance()->notify (0, SvNotify::kindError, "Cannot create folder",
                                             "A file or folder with that name already exists", 0);
            return;
        }
    }

    if (itemOperations == nullptr)
        return;

    SvItemsBackgroundOperation::Callbacks operation;
    // The step receives the chosen folder itself as the parent. Descending would create a folder
    // of this name in the folders below it too.
    operation.perItem = [this, name] (CloudItem* parent)
    {
        performItemEdit (std::make_unique<UndoableCreateCloudStorageFolder> (*parent, name, services.serverQueue,
                                                                            services.localDatabase));
    };
    operation.onComplete = [this, folder, name] { revealCreatedFolder (folder, name); };

    if (itemOperations->startOperation (std::move (operation), itemCommandSingleLevel, {folder}, 1))
        closeItemDialog();
}

void SampleBrowser::revealCreatedFolder (const CloudItem& folder, const juce::String& name)
{
    // The captured copy dates from when the dialog was opened, so the folder is looked up again by
    // uuid where it has a database. If no child folder has the name, nothing is posted.
    const auto fresh = folder.getDatabase() != nullptr ? CloudItem::forUuid (*folder.getDatabase(), folder.getUuid())
                                                       : folder;

    for (const auto& child : fresh.getChildren (CloudItem::foldersOnly))
        if (child.getName().equalsIgnoreCase (name))
            owner.getMessageBus().post<ShowItemInLibrary> (child.getUuid());
}

//==============================================================================
void SampleBrowser::togglePinned (CloudItemSelectionProvider* selection)
{
    if (selection == nullptr)
        return;

    selection->startItemsBackgroundOperation (
        [this] (CloudItem* item)
        {
            // Each item flips on its own, so a mixed selection swaps its states: a value of 1 is
            // replaced by an empty string, and anything else becomes "1".
            const auto value = item->getAttributeInt ("pinned") == 1 ? juce::String() : juce::String ("1");
            performItemEdit (std::make_unique<UndoableSetAttribute> (*item, "pinned", value, services.serverQueue));
        },
        [this] { owner.getMessageBus().post<CloudItemInboundSynchroniser::DatabaseChanged>(); },
        itemCommandSingleLevel, 1);
}

//==============================================================================
void SampleBrowser::hideItems (CloudItemSelectionProvider* selection)
{
    if (selection == nullptr)
        return;

    // Taken before the operation starts, so that completion refreshes the parents of the items
    // chosen now, whatever is selected by then. Unlike rename and pin, this walk also visits what
    // lies below a selected folder.
    const auto items = selection->getSelectedItems (itemCommandWithFolders);

    SvItemsBackgroundOperation::Callbacks operation;
    operation.onStart = [this] { showHiddenItemsNotice(); };
    operation.perItem = [this] (CloudItem* item) { hideItem (*item); };
    operation.onComplete = [this, items] { refreshParentsOf (items); };
    selection->startOperationOnSelection (std::move (operation), itemCommandWithFolders);
}

void SampleBrowser::showHiddenItemsNotice()
{
    if (hiddenItemsNoticeShown.load() || services.localDatabase == nullptr)
        return;

    juce::int64 hidden = 0;

    {
        const ScopedLogTimer timer ("countHidden", -1);
        hidden = services.localDatabase->countHiddenItems();
    }

    // Someone with this many hidden items gets no notice. The flag stays unset on this path, so
    // the items are counted again on the next run.
    if (hidden >= hiddenItemsNoticeLimit)
        return;

    hiddenItemsNoticeShown = true;
    SvNotify::getInstance()->notify (0, SvNotify::kindInformation, "Hidden Items",
                                     "These items no longer appear in search results or the Library view.\n\n"
                                     "To find these items in future click Show Hidden Items in the View menu.",
                                     450);
}

// Returns false when the item may not be hidden or the edit fails; hideItem then leaves the parent
// alone.
bool SampleBrowser::hideOneItem (const CloudItem& item)
{
    if (item.isRoot())
        return false;

    if (isDirectlyBelowLibraryRoot (item))
    {
        if (item.isUserContent())
        {
            logAnalyticsValue ("sample_browser", __LINE__, "commandManager", "User tried to hide user content root");
            return false;
        }

        if (item.isCloudStorage())
        {
            logAnalyticsValue ("sample_browser", __LINE__, "commandManager", "User tried to hide cloud storage root");
            return false;
        }
    }

    return performItemEdit (std::make_unique<UndoableSetHidden> (item, true, services.serverQueue));
}

void SampleBrowser::hideItem (const CloudItem& item)
{
    if (!hideOneItem (item))
        return;

    // A folder whose last visible child went is hidden with it; only the direct parent.
    const auto parent = item.getParent();

    if (!parent.isValid() || parent.isHidden())
        return;

    // The list includes hidden children, so one visible child is enough to keep the folder. In a
    // folder of three with two already hidden, hiding the third leaves none visible and the folder
    // follows.
    for (const auto& child : parent.getChildren (CloudItem::allChildren))
        if (!child.isHidden())
            return;

    // Going through hideOneItem applies the root checks to the parent as well: hiding the last
    // item of a cloud storage root does not hide that root.
    hideOneItem (parent);
}

//==============================================================================
void SampleBrowser::showItems (CloudItemSelectionProvider* selection)
{
    if (selection == nullptr)
        return;

    const auto items = selection->getSelectedItems (itemCommandWithFolders);

    SvItemsBackgroundOperation::Callbacks operation;
    operation.perItem = [this] (CloudItem* item) { showItem (*item); };
    operation.onComplete = [this, items] { refreshParentsOf (items); };
    selection->startOperationOnSelection (std::move (operation), itemCommandWithFolders);
}

void SampleBrowser::showItem (const CloudItem& item)
{
    // Read before the edit, which clears the state. An item that was already visible leaves the
    // folders above it untouched.
    const auto wasHidden = item.isHidden();

    if (!performItemEdit (std::make_unique<UndoableSetHidden> (item, false, services.serverQueue)) || !wasHidden)
        return;

    // A shown item inside hidden folders would still not be seen: each hidden folder above it
    // is shown too, up to the first visible one. Each uuid is visited once, so rows whose
    // parents form a loop end the walk.
    std::set<juce::Uuid> visited{item.getUuid()};

    for (auto parent = item.getParent(); parent.isValid() && !parent.isRoot() && parent.isHidden();
         parent = parent.getParent())
    {
        // insert reports false in second for a uuid already in the set, which means the walk has
        // come round to a row it has seen.
        if (!visited.insert (parent.getUuid()).second)
            break;

        performItemEdit (std::make_unique<UndoableSetHidden> (parent, false, services.serverQueue));
    }
}

void SampleBrowser::refreshParentsOf (const std::vector<CloudItem>& items)
{
    if (services.itemNotifier == nullptr)
        return;

    std::set<juce::Uuid> parents;

    // Each parent is reported once: 200 selected files from one folder cause a single report.
    for (const auto& item : items)
        if (parents.insert (item.getParentUuid()).second)
            services.itemNotifier->itemChanged (item.getParentUuid(), 2);
}

//==============================================================================
void SampleBrowser::runBulkTagger()
{
    logAnalyticsValue ("sample_browser", __LINE__, "commandManager", "kBulkTagger");

    // Nothing to tag: no chooser either.
    if (getSelectionProvider() == nullptr)
        return;

    // Kept in a member because launchAsync returns at once and the chooser must stay alive until
    // its callback has run.
    rulesFileChooser = std::make_unique<juce::FileChooser> ("Select a rules file", juce::File(), "*");
    rulesFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [this] (const juce::FileChooser& chooser)
                                   {
                                       const auto file = chooser.getResult();

                                       // A cancelled chooser yields an empty File, which does not
                                       // exist as a file. The selection is fetched anew, as it may
                                       // have changed while the chooser was open; startBulkTagging
                                       // accepts a null one.
                                       if (file.existsAsFile())
                                           runBulkTaggerRules (file.loadFileAsString(),
                                                               viewStack.getSelectionManager().getSelectionProvider());
                                   });
}

// Returns the error text, or an empty string once the rules have loaded. A load error is also
// shown to the user, and then no tagging starts.
juce::String SampleBrowser::runBulkTaggerRules (const juce::String& rulesText, CloudItemSelectionProvider* selection)
{
    if (services.tagManager == nullptr)
        return "No tag catalogue";

    auto list = std::make_unique<BulkTaggerRuleList>();
    const auto error = list->load (rulesText, *services.tagManager, nullptr);

    if (error.isNotEmpty())
    {
        SvNotify::getInstance()->notify (0, SvNotify::kindError, "Bulk tagger", error, 0);
        return error;
    }

    auto applier = std::make_shared<BulkTaggerRules> (&owner.getUndoManager(), std::move (list));
    startBulkTagging (selection, applier);
    return {};
}

// The callbacks share ownership of the applier, so a later run that replaces bulkTagger does not
// destroy rules still in use by this one.
bool SampleBrowser::startBulkTagging (CloudItemSelectionProvider* selection, std::shared_ptr<BulkTaggerRules> applier)
{
    if (applier == nullptr || selection == nullptr)
        return false;

    bulkTagger = applier;

    // The worker's edits join the operation's undo step instead of entering the undo manager
    // off the message thread.
    if (itemOperations != nullptr)
        applier->setEditPerformer ([operations = itemOperations.get()] (std::unique_ptr<juce::UndoableAction> edit)
                                   { return operations->performUndoableEdit (std::move (edit)); });

    auto* queue = services.serverQueue;
    SvItemsBackgroundOperation::Callbacks operation;

    operation.perItem = [applier, queue] (CloudItem* item)
    {
        // Items of a temporary database (store search results) have no queue to go to.
        if (item == nullptr || !item->isValid() || item->getDatabase() == nullptr
            || item->getDatabase()->getServerQueue() == nullptr)
            return;

        // Changes collect in the applier, and flush is offered the batch size after each item. The
        // final flush passes 0 so that a last, incomplete batch is written too.
        applier->applyToItem (*item, queue);
        applier->flush (queue, bulkTagBatchSize);
    };

    // The rest is written on the worker, inside the walk's transaction, so that it joins the
    // run's undo step; the change reports are then delivered on the message thread.
    operation.onFinish = [applier, queue] { applier->flush (queue, 0); };
    operation.onComplete = [notifier = services.itemNotifier]
    {
        if (notifier != nullptr)
            notifier->handlePendingChanges();
    };

    return selection->startOperationOnSelection (std::move (operation),
                                                 SvItemsBackgroundOperation::callerFlag);
}
