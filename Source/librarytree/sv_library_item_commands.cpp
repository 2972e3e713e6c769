/*
 * Runs the browser's commands on library items: add a folder, rename, hide, show and pin. Each
 * command takes its items from a selection provider, hands a per-item step to a background
 * operation, and that step makes its change as an undoable edit through performItemEdit. Adding
 * and renaming first pass through a shared dialog, whose answer is checked for a usable name and
 * then for a clash with existing names before any operation starts. The dialog and its editor
 * pointer are set and cleared together, so one such dialog exists at a time. Follow-up work, such
 * as refreshing parents or revealing a new folder, is given to the operation as its completion
 * step.
 */
#include "sv_library_item_commands.h"

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_items_background_operation.h>
#include <browser/sv_selection_manager.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_scoped_log_timer.h>
#include <sync/cloud_item_inbound_synchroniser.h>
#include <sync/sv_undoable_db_actions.h>
#include <ui/sv_full_screen_dialog.h>
#include <ui/sv_layout_holder.h>

#include <set>

namespace
{
/** Bus message 20: the library page selects the item and shows it. */
using ShowItemInLibrary = SimpleMessageManager::Message<20, juce::Uuid>;

// The usage log names the browser, whose menus the commands are in.
void logItemCommandValue (int line, const juce::String& value)
{
    // The line comes from the caller, so the log points at the command and not at this helper. It
    // is a __LINE__ value and shifts whenever lines are added above the call.
    logAnalyticsValue ("sample_browser", line, "commandManager", value);
}

/** Flags of the item commands' operations: folders are handed to the per-item step too, and
    with itemCommandSingleLevel what lies below them is not visited.
*/
constexpr int itemCommandWithFolders = SvItemsBackgroundOperation::includeFolders;
constexpr int itemCommandSingleLevel =
    SvItemsBackgroundOperation::includeFolders | SvItemsBackgroundOperation::noDescent;

// True for the top-level storage folders, whose parent is the root item itself. Renaming refuses
// them all; hiding refuses two kinds of them.
bool isDirectlyBelowLibraryRoot (const CloudItem& item)
{
    return item.getParentUuid() == SpecialUuids::rootItem;
}

bool isControlCharacter (juce::juce_wchar c)
{
    // Covers the range below the space, and DEL up to 0x9f. A tab (0x09) is refused, while a space
    // (0x20) and a no-break space (0xa0) pass.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}
} // namespace

//==============================================================================
LibraryItemCommands::LibraryItemCommands (const SystemContext& servicesToUse) : services (servicesToUse)
{
}

// Defined here because the header only forward-declares the dialog class, and the unique_ptr needs
// the complete type to delete it.
LibraryItemCommands::~LibraryItemCommands() = default;

void LibraryItemCommands::addTo (CommandCallbacks& table)
{
    // The selection provider is looked up when the command runs, not when it is added, so the
    // command follows whichever provider is current. The stored callbacks hold this object's
    // address, so they must not be called after it is destroyed.
    table[120] = [this] { createFolderInCloudStorage (getSelectionProvider()); };

    table[123] = [this]
    {
        logItemCommandValue (__LINE__, "kRenameInCloudStorage");
        renameCloudStorageItem (getSelectionProvider());
    };

    table[137] = [this]
    {
        logItemCommandValue (__LINE__, "hide item");
        hideItems (getSelectionProvider());
    };

    table[138] = [this]
    {
        logItemCommandValue (__LINE__, "show item");
        showItems (getSelectionProvider());
    };

    table[5207] = [this] { togglePinned (getSelectionProvider()); };
}

CloudItemSelectionProvider* LibraryItemCommands::getSelectionProvider() const
{
    // Null without a selection manager; every command tests its provider for null before using it.
    return services.selectionManager != nullptr ? services.selectionManager->getSelectionProvider() : nullptr;
}

//==============================================================================
juce::String LibraryItemCommands::checkNewItemName (const juce::String& name)
{
    // The name is joined to the folder's place on disk: anything but one plain name would put the
    // item somewhere else, or give it a name the file system or the service cannot keep.
    if (name == "." || name == ".." || name.containsChar ('/'))
        return "A name cannot be \".\" or \"..\" and cannot contain \"/\".";

    // Steps through whole characters, not bytes. U+0100, for instance, is stored in UTF-8 as C4
    // 80, and a test of single bytes would take the 80 for a control character.
    for (auto t = name.getCharPointer(); !t.isEmpty();)
        if (isControlCharacter (t.getAndAdvance()))
            return "A name cannot contain control characters.";

    // An empty name also ends up here and passes; takeItemDialogName deals with it before calling
    // this check.
    return {};
}

bool LibraryItemCommands::performItemEdit (std::unique_ptr<juce::UndoableAction> edit)
{
    // On an operation's worker the edit joins the operation's undo step, which enters the undo
    // manager on the message thread once the walk is over.
    if (auto* operations = services.itemOperations)
        return operations->performUndoableEdit (std::move (edit));

    // With no operations object the edit is performed at once and then destroyed, so it leaves no
    // undo step. A null edit counts as failed.
    return edit != nullptr && edit->perform();
}

//==============================================================================
void LibraryItemCommands::showItemDialog (const juce::String& title, const juce::String& editorName,
                                    const juce::String& text, std::function<void (int)> onAnswer)
{
    // An earlier dialog has to leave the overlay slot while itemDialog still points to it;
    // replacing the pointer first would destroy a component the slot still shows.
    closeItemDialog();

    auto editor = std::make_unique<juce::TextEditor> (editorName);
    editor->setSize (300, 30);
    editor->setText (text, false);
    // The plain pointer is kept before release() passes the editor to the dialog. From then on it
    // is valid only as long as the dialog lives.
    itemDialogEditor = editor.get();

    itemDialog = std::make_unique<FullScreenDialogWithButtons> (title, 1);
    itemDialog->setContent (editor.release(), true);
    itemDialog->onResult = std::move (onAnswer);
    if (services.layoutHolder != nullptr)
        services.layoutHolder->showOverlay (itemDialog.get());

    // Focus is asked for last because a JUCE component can take it only once it is on screen.
    itemDialogEditor->grabKeyboardFocus();
}

void LibraryItemCommands::closeItemDialog()
{
    if (itemDialog == nullptr)
        return;

    // The slot is emptied only if it still holds this dialog, so an overlay that has since taken
    // its place stays up. This comes before the reset below, which destroys the dialog.
    if (auto* overlaySlot = services.layoutHolder; overlaySlot != nullptr && overlaySlot->getOverlay() == itemDialog.get())
        overlaySlot->removeOverlay();

    // Cleared together with the dialog that owns the editor; other methods test this pointer to
    // learn whether there is still a text to read.
    itemDialogEditor = nullptr;
    itemDialog.reset();
}

//==============================================================================
void LibraryItemCommands::renameCloudStorageItem (CloudItemSelectionProvider* selection)
{
    if (selection == nullptr)
        return;

    const auto items = selection->getSelectedItems (0);

    // An empty or multiple selection does nothing, without a message.
    if (items.size() != 1)
        return;

    const auto item = items.front();

    if (isDirectlyBelowLibraryRoot (item))
    {
        SvNotify::getInstance()->notify (0, SvNotify::kindInformation, "Cannot rename root",
                                         "You cannot rename the root storage folder.", 0);
        return;
    }

    // The item is captured by value because the answer comes later, when the selection may have
    // changed.
    showItemDialog ("Rename to", "New name", item.getName(), [this, item] (int answer) { renameItemTo (answer, item); });
}

juce::String LibraryItemCommands::takeItemDialogName (int answer, const juce::String& refusalTitle)
{
    // Any answer but OK ends the dialog here. Callers see an empty name and simply return, so they
    // need not tell a cancel from a refusal.
    if (answer != FullScreenDialogWithButtons::okResult || itemDialogEditor == nullptr)
    {
        closeItemDialog();
        return {};
    }

    // An empty name does nothing and leaves the dialog open.
    const auto name = itemDialogEditor->getText();

    if (name.isEmpty())
        return {};

    // A refused name such as "a/b" leaves the dialog and its text in place, so the user can
    // correct it and confirm again.
    if (const auto problem = checkNewItemName (name); problem.isNotEmpty())
    {
        SvNotify::getInstance()->notify (0, SvNotify::kindError, refusalTitle, problem, 0);
        return {};
    }

    return name;
}

// The item passed in may be the copy held by the dialog's own callback, which goes away with the
// dialog. Do not use it, or anything else the callback captured, after closeItemDialog().
void LibraryItemCommands::renameItemTo (int answer, const CloudItem& item)
{
    // Confirming an empty editor keeps the current name; with no name at all there is nothing
    // to rename.
    if (answer == FullScreenDialogWithButtons::okResult && itemDialogEditor != nullptr
        && itemDialogEditor->getText().isEmpty())
    {
        if (item.getName().isEmpty())
        {
            closeItemDialog();
            return;
        }

        // Puts the current name back so that takeItemDialogName reads it like a typed one. With
        // the editor emptied for "kick.wav", the rename goes on with "kick.wav".
        itemDialogEditor->setText (item.getName(), false);
    }

    const auto name = takeItemDialogName (answer, "Cannot rename");

    if (name.isEmpty())
        return;

    // Names are compared exactly: a file may be renamed to a sibling's name in other letter
    // case. The clash offers a free variant to confirm instead.
    for (const auto& sibling : item.getParent().getChildren (CloudItem::allChildren))
    {
        // The item is among its parent's children, so it must be skipped or keeping its own name
        // would count as a clash.
        if (sibling != item && sibling.getName() == name)
        {
            SvNotify::getInstance()->notify (0, SvNotify::kindError, "Name not unique",
                                             "A file called " + name + " already exists in this folder", 0);

            // If "snare" is taken, the editor now offers "snare(copy)". Nothing is renamed yet:
            // the next OK runs all the checks again, so a variant that is taken as well is caught
            // too.
            if (itemDialogEditor != nullptr)
                itemDialogEditor->setText (name + "(copy)", true);

            return;
        }
    }

    auto* operations = services.itemOperations;

    if (operations == nullptr)
        return;

    SvItemsBackgroundOperation::Callbacks operation;
    // The name is captured by value because the step runs on the operation's worker, by which time
    // the dialog and this call may be gone.
    operation.perItem = [this, name] (CloudItem* target)
    { performItemEdit (std::make_unique<UndoableRenameCloudItem> (*target, name, services.serverQueue)); };

    // The dialog closes only once the operation has been accepted; otherwise it stays with the
    // typed name, ready for another try.
    if (operations->startOperation (std::move (operation), itemCommandSingleLevel, {item}, 1))
        closeItemDialog();
}

//==============================================================================
void LibraryItemCommands::createFolderInCloudStorage (CloudItemSelectionProvider* selection)
{
    logAnalyticsValue ("sample_browser", __LINE__, "commandManager", "kCreateFolderInCloudStorage");

    const auto items = selection != nullptr ? selection->getSelectedItems (0) : std::vector<CloudItem>();

    // The new folder needs one definite parent, so no selection, or more than one item, is logged
    // as an error and ends the command.
    if (items.size() != 1)
    {
        SV_LOG_EVENT ({}, Criticality::error, "Expected exactly one item to be selected").post();
        return;
    }

    const auto folder = items.front();

    // A file cannot hold a folder; the command ends before any dialog is shown.
    if (!folder.isDirectory())
        return;

    showItemDialog ("Add folder", "Name", {}, [this, folder] (int answer) { createFolderNamed (answer, folder); });
}

void LibraryItemCommands::createFolderNamed (int answer, const CloudItem& folder)
{
    const auto name = takeItemDialogName (answer, "Cannot create folder");

    if (name.isEmpty())
        return;

    // Folders on disk may live on a file system that ignores case, so names that differ only
    // in case are kept apart here too.
    for (const auto& child : folder.getChildren (CloudItem::allChildren))
    {
        // With "Drums" present, "drums" is refused. Renaming is less strict, as it compares names
        // exactly.
        if (child.getName().equalsIgnoreCase (name))
        {
            SvNotify::getInstance()->notify (0, SvNotify::kindError, "Cannot create folder",
                                             "A file or folder with that name already exists", 0);
            return;
        }
    }

    auto* operations = services.itemOperations;

    if (operations == nullptr)
        return;

    SvItemsBackgroundOperation::Callbacks operation;
    operation.perItem = [this, name] (CloudItem* parent)
    {
        performItemEdit (std::make_unique<UndoableCreateCloudStorageFolder> (*parent, name, services.serverQueue,
                                                                            services.localDatabase));
    };
    // Folder and name are captured by value for the completion step, which runs after the dialog
    // that held them has been closed.
    operation.onComplete = [this, folder, name] { revealCreatedFolder (folder, name); };

    if (operations->startOperation (std::move (operation), itemCommandSingleLevel, {folder}, 1))
        closeItemDialog();
}

void LibraryItemCommands::revealCreatedFolder (const CloudItem& folder, const juce::String& name)
{
    // The folder is looked up again by uuid, since the captured copy dates from before the new
    // folder was made. Without a database the captured copy has to do.
    const auto fresh = folder.getDatabase() != nullptr ? CloudItem::forUuid (*folder.getDatabase(), folder.getUuid())
                                                       : folder;

    // The new folder's uuid is not handed back by the edit, so it is found by name, ignoring case
    // as the clash check did. If the creation failed, nothing matches and no message is posted.
    for (const auto& child : fresh.getChildren (CloudItem::foldersOnly))
        if (child.getName().equalsIgnoreCase (name))
            if (services.messageManager != nullptr)
                services.messageManager->post<ShowItemInLibrary> (child.getUuid());
}

//==============================================================================
void LibraryItemCommands::togglePinned (CloudItemSelectionProvider* selection)
{
    if (selection == nullptr)
        return;

    selection->startItemsBackgroundOperation (
        [this] (CloudItem* item)
        {
            // Decided in the item's own step, from the value at that moment: 1 becomes an empty
            // text, which unpins, and any other value becomes "1".
            const auto value = item->getAttributeInt ("pinned") == 1 ? juce::String() : juce::String ("1");
            performItemEdit (std::make_unique<UndoableSetAttribute> (*item, "pinned", value, services.serverQueue));
        },
        [this]
        {
            if (services.messageManager != nullptr)
                services.messageManager->post<CloudItemInboundSynchroniser::DatabaseChanged>();
        },
        itemCommandSingleLevel, 1);
}

//==============================================================================
void LibraryItemCommands::hideItems (CloudItemSelectionProvider* selection)
{
    if (selection == nullptr)
        return;

    // The selection is copied before the operation starts, so the completion step refreshes the
    // parents of the items chosen then, even if the user has since selected others.
    const auto items = selection->getSelectedItems (itemCommandWithFolders);

    SvItemsBackgroundOperation::Callbacks operation;
    operation.onStart = [this] { showHiddenItemsNotice(); };
    operation.perItem = [this] (CloudItem* item) { hideItem (*item); };
    operation.onComplete = [this, items] { refreshParentsOf (items); };
    selection->startOperationOnSelection (std::move (operation), itemCommandWithFolders);
}

void LibraryItemCommands::showHiddenItemsNotice()
{
    // The flag is tested first so that, once the notice has been shown, later hides skip the count
    // in the database.
    if (hiddenItemsNoticeShown.load() || services.localDatabase == nullptr)
        return;

    juce::int64 hidden = 0;

    {
        // The block ends the timer right after the count, so the logged time leaves out the
        // notice.
        const ScopedLogTimer timer ("countHidden", -1);
        hidden = services.localDatabase->countHiddenItems();
    }

    // With 99 hidden items the notice appears; with 100 it does not, and the flag stays unset, so
    // the next hide counts again.
    if (hidden >= hiddenItemsNoticeLimit)
        return;

    hiddenItemsNoticeShown = true;
    SvNotify::getInstance()->notify (0, SvNotify::kindInformation, "Hidden Items",
                                     "These items no longer appear in search results or the Library view.\n\n"
                                     "To find these items in future click Show Hidden Items in the View menu.",
                                     450);
}

// Hides one item without looking at its parent. False means that the item is a protected root or
// that the edit failed, and hideItem then leaves the parent alone.
bool LibraryItemCommands::hideOneItem (const CloudItem& item)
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

void LibraryItemCommands::hideItem (const CloudItem& item)
{
    if (!hideOneItem (item))
        return;

    // A folder whose last visible child went is hidden with it; only the direct parent.
    const auto parent = item.getParent();

    if (!parent.isValid() || parent.isHidden())
        return;

    // Read after the item's own edit, so the item just hidden no longer counts as visible. In a
    // folder of two files, hiding the first leaves the folder visible; hiding the second hides the
    // folder too.
    for (const auto& child : parent.getChildren (CloudItem::allChildren))
        if (!child.isHidden())
            return;

    // Goes through hideOneItem so that the user content and cloud storage roots stay visible even
    // when everything in them is hidden.
    hideOneItem (parent);
}

//==============================================================================
void LibraryItemCommands::showItems (CloudItemSelectionProvider* selection)
{
    if (selection == nullptr)
        return;

    const auto items = selection->getSelectedItems (itemCommandWithFolders);

    SvItemsBackgroundOperation::Callbacks operation;
    operation.perItem = [this] (CloudItem* item) { showItem (*item); };
    operation.onComplete = [this, items] { refreshParentsOf (items); };
    selection->startOperationOnSelection (std::move (operation), itemCommandWithFolders);
}

void LibraryItemCommands::showItem (const CloudItem& item)
{
    // Must be read before the edit changes it. An item that was already visible leaves the folders
    // above it as they are.
    const auto wasHidden = item.isHidden();

    if (!performItemEdit (std::make_unique<UndoableSetHidden> (item, false, services.serverQueue)) || !wasHidden)
        return;

    // A shown item inside hidden folders would still not be seen: each hidden folder above it
    // is shown too, up to the first visible one. Each uuid is visited once, so rows whose
    // parents form a loop end the walk.
    std::set<juce::Uuid> visited{item.getUuid()};

    // For a hidden file in C, with C inside B inside A, where B and C are hidden and A is visible,
    // the walk shows C, then B, and stops at A. Hidden folders above A would stay hidden.
    for (auto parent = item.getParent(); parent.isValid() && !parent.isRoot() && parent.isHidden();
         parent = parent.getParent())
    {
        if (!visited.insert (parent.getUuid()).second)
            break;

        performItemEdit (std::make_unique<UndoableSetHidden> (parent, false, services.serverQueue));
    }
}

void LibraryItemCommands::refreshParentsOf (const std::vector<CloudItem>& items)
{
    if (services.itemNotifier == nullptr)
        return;

    std::set<juce::Uuid> parents;

    // Inserting into the set tells whether a parent is new, so five files from one folder cause
    // one notification, not five.
    for (const auto& item : items)
        if (parents.insert (item.getParentUuid()).second)
            services.itemNotifier->itemChanged (item.getParentUuid(), 2);
}
