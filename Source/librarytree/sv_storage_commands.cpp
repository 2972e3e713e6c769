/*
 * Connects numbered browser commands to cloud storage and collection operations. addTo() fills the
 * command table with closures that look up the selection and the services when they run, not when
 * they are registered. A command that needs a destination either opens the folder chooser and goes
 * on in its callback, or takes the last storage folder from the user content service. The closures
 * capture this object, so it must outlive the table and the operations it starts.
 */
#include "sv_storage_commands.h"

#include "sv_select_folder_dialog.h"

#include <browser/sv_browser_actions.h>
#include <browser/sv_items_background_operation.h>
#include <browser/sv_selection_manager.h>
#include <database/cloud_item.h>
#include <database/sv_user_content_interface.h>
#include <foundation/sv_log_event.h>
#include <sync/sv_undoable_db_actions.h>
#include <ui/sv_layout_holder.h>
#include <usercontent/sv_user_content.h>

namespace
{
/** Moves take the first selected item alone, as it is: folders are not descended into. */
constexpr int storageMoveFlags = SvItemsBackgroundOperation::includeFolders | SvItemsBackgroundOperation::noDescent;
constexpr int storageMoveLimit = 1;

const char* const storageNoRootError = "Cannot find cloud storage root.  Resync your library before trying again.  "
                                       "(See preferences 'show internal features')";

// Gives one entry per item in the same order, and an empty list for no items. Only the uuid and
// the directory flag come from the item; the field between them stays empty.
std::vector<CloudItemDropEntry> storageEntriesFor (const std::vector<CloudItem>& items)
{
    std::vector<CloudItemDropEntry> entries;

    for (const auto& item : items)
        entries.push_back ({item.getUuid(), {}, item.isDirectory()});

    return entries;
}
} // namespace

//==============================================================================
StorageCommands::StorageCommands (const SystemContext& servicesToUse) : services (servicesToUse)
{
}

StorageCommands::~StorageCommands() = default;

CloudItemSelectionProvider* StorageCommands::getSelectionProvider() const
{
    return services.selectionManager != nullptr ? services.selectionManager->getSelectionProvider() : nullptr;
}

// Clears the slot whatever it shows, unlike the chooser's own close(), which first checks that it
// is the overlay.
void StorageCommands::removeOverlay()
{
    if (auto* overlaySlot = services.layoutHolder)
        overlaySlot->removeOverlay();
}

//==============================================================================
bool StorageCommands::showFolderChooser (std::function<bool (const CloudItem&)> onFolderChosen)
{
    const auto root = services.userContent != nullptr ? services.userContent->getCloudStorageFolder() : CloudItem();

    // Missing user content yields a null item above, so that case ends in the same logged error as
    // a missing root.
    if (root.isNull() || root.getUuid().isNull())
    {
        SV_LOG_EVENT ({}, Criticality::error, storageNoRootError).post();
        return false;
    }

    // The dialog keeps a reference to the layout holder, so there must be one before it is built.
    if (services.layoutHolder == nullptr)
        return false;

    // The one before goes first: it may still be the overlay.
    folderChooser.reset();
    // Assigning alone would build the new dialog before destroying the old one, whose destructor
    // gives up the slot. The dialog stays in folderChooser after it closes. onFolderChosen must
    // not open another chooser, as that would delete the dialog that is still calling it.
    folderChooser = std::make_unique<SelectFolderAndApplyFullScreenDialog> (root, std::move (onFolderChosen),
                                                                            *services.layoutHolder);
    folderChooser->show();
    return true;
}

void StorageCommands::addToCloudStorage (CloudItemSelectionProvider* selection)
{
    // The selection is read when the folder is chosen; its view may have gone by then.
    juce::WeakReference<CloudItemSelectionProvider> chooser (selection);

    showFolderChooser (
        [this, chooser] (const CloudItem& folder)
        {
            // Also false when the command was run with no provider; then nothing is added and only
            // the dialog goes.
            if (chooser != nullptr)
                addItemsToFolder (chooser->getSelectedItems (0), folder);
            else
                removeOverlay();

            // The overlay has been removed by now, so the close() that follows in the dialog finds
            // nothing left to do.
            return true;
        });
}

void StorageCommands::addItemsToFolder (const std::vector<CloudItem>& items, const CloudItem& folder)
{
    if (services.userContent != nullptr)
        services.userContent->addToCloudStorage (folder.getUuid(), storageEntriesFor (items));

    removeOverlay();
}

void StorageCommands::moveSelectionTo (const CloudItem& folder)
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr)
        return;

    // The folder is captured by value because the operation may reach the item after the caller's
    // reference has ended.
    provider->startItemsBackgroundOperation (
        [this, folder] (CloudItem* item)
        {
            // Only what lies in cloud storage can move there, and an item already in the folder
            // stays as it is.
            if (!item->isCloudStorage() || item->getParentUuid() == folder.getUuid())
                return;

            // Ownership passes to the operation's undo step when itemOperations exists. Otherwise
            // the move is performed directly and then dropped, leaving no step to undo.
            auto move = std::make_unique<UndoableMoveCloudItem> (*item, folder, services.serverQueue);

            // On the operation's worker the move joins the operation's undo step, which enters
            // the undo manager on the message thread once the walk is over.
            if (auto* operations = services.itemOperations)
                operations->performUndoableEdit (std::move (move));
            else
                move->perform();
        },
        {}, storageMoveFlags, storageMoveLimit);
}

void StorageCommands::moveToChosenFolder()
{
    showFolderChooser (
        [this] (const CloudItem& folder)
        {
            // Without a provider nothing can move, and the folder is not remembered either. When
            // remembered, it becomes the destination for moveToLastFolder() and
            // quickAddToCloudStorage().
            if (getSelectionProvider() != nullptr)
            {
                if (services.userContent != nullptr)
                    services.userContent->setLastCloudStorageFolder (folder);

                moveSelectionTo (folder);
            }

            removeOverlay();
            return true;
        });
}

void StorageCommands::moveToLastFolder()
{
    const auto folder =
        services.userContent != nullptr ? services.userContent->getLastCloudStorageFolder() : CloudItem();

    // One test covers both missing user content, which gives a null item, and a last folder that
    // is not valid.
    if (!folder.isValid())
        return;

    moveSelectionTo (folder);
}

void StorageCommands::quickAddToCloudStorage()
{
    if (services.userContent == nullptr)
        return;

    const auto folder = services.userContent->getLastCloudStorageFolder();

    // Reloaded first: the folder may have been renamed or removed since it was chosen.
    if (folder.isValid())
        folder.refresh();

    auto* provider = getSelectionProvider();

    // Validity is asked again because the refresh may have found the folder gone.
    if (!folder.isValid() || provider == nullptr)
        return;

    services.userContent->addToCloudStorage (folder.getUuid(), storageEntriesFor (provider->getSelectedItems (0)));
}

//==============================================================================
void StorageCommands::addTo (CommandCallbacks& table)
{
    // Makes a command from a UserContent member function that takes the selected items. The inner
    // closure copies the member pointer, since the parameter ends when this helper returns, and
    // does nothing if the provider or the user content is missing at that moment.
    const auto withSelection = [this] (void (UserContent::*operation) (const std::vector<CloudItem>&))
    {
        return [this, operation]
        {
            if (auto* provider = getSelectionProvider(); provider != nullptr && services.userContent != nullptr)
                (services.userContent->*operation) (provider->getSelectedItems (0));
        };
    };

    table[117] = withSelection (&UserContent::removeRootsWithConfirmation);
    table[124] = withSelection (&UserContent::deleteFromCloudStorageWithConfirmation);
    table[5205] = withSelection (&UserContent::rescanRoot);
    // The provider is settled here, before the chooser opens, whereas moveToChosenFolder() asks
    // for it again after "OK". If the current provider changes in between, adding still uses the
    // earlier one and moving uses the new one.
    table[118] = [this] { addToCloudStorage (getSelectionProvider()); };
    table[119] = [this] { quickAddToCloudStorage(); };
    table[121] = [this] { moveToChosenFolder(); };
    table[122] = [this] { moveToLastFolder(); };

    // This command and the next pass an empty argument and do not read the selection here, so they
    // bypass withSelection.
    table[7024] = [this]
    {
        if (auto* collections = services.collectionsUtils)
            collections->addToLastCollection ({});
    };

    table[7025] = [this]
    {
        if (auto* collections = services.collectionsUtils)
            collections->addToNewCollection ({});
    };

    // Adding a sample folder needs no selection, only the user content service.
    table[5203] = [this]
    {
        if (services.userContent != nullptr)
            services.userContent->selectSampleFolderToAdd();
    };
}
