#include "sv_export_settings_session.h"

#include <editor_views/sv_loop_editor_component.h>

EditorExportSession::EditorExportSession (EditorSessionActionManager& manager, LoopEditorComponent& editorToUse)
    : actionManager (manager), editor (editorToUse)
{
    actionManager.addListener (this);
    followCurrentItem();
}

EditorExportSession::~EditorExportSession()
{
    if (followed != nullptr)
        followed->removeListener (this);

    actionManager.removeListener (this);
}

void EditorExportSession::currentTrackChanged()
{
    followCurrentItem();
    notifyExportSessionChanged();
}

ItemActionManager* EditorExportSession::getCurrentItemManager() const
{
    auto* track = editor.getCurrentTrack();
    return track != nullptr ? actionManager.getItemActionManagerForTrack (track) : nullptr;
}

int EditorExportSession::countTracksInUse() const
{
    // A track with content counts, and so does one whose source audio is still being loaded
    // or processed: it will have something to export.
    auto& session = actionManager.getSession();
    int count = 0;

    for (int i = 0; i < EditorSession::getMaxTracks(); ++i)
        if (auto* track = session.getTrack (i); track != nullptr)
            if (EditorSession::isTrackUsed (*track) || (!track->hasNoSource() && track->isLoadingAudio()))
                ++count;

    return count;
}

bool EditorExportSession::hasCurrentItem() const
{
    return getCurrentItemManager() != nullptr;
}

int EditorExportSession::getCurrentItemState() const
{
    auto* manager = getCurrentItemManager();
    return manager != nullptr ? manager->getState() : ItemActionManager::noItem;
}

int EditorExportSession::getCurrentItemPrice() const
{
    auto* manager = getCurrentItemManager();
    return manager != nullptr ? manager->getItemReference().points : -1;
}

std::vector<CloudItemLite> EditorExportSession::getItemsToPurchase() const
{
    return actionManager.getItemsToPurchase();
}

bool EditorExportSession::purchaseCurrentItem()
{
    auto* manager = getCurrentItemManager();

    if (manager == nullptr)
        return false;

    manager->purchase();
    return true;
}

int EditorExportSession::purchaseItemsOnTracks()
{
    return actionManager.purchaseUsedItems();
}

void EditorExportSession::followCurrentItem()
{
    auto* current = getCurrentItemManager();

    if (current == followed)
        return;

    if (followed != nullptr)
        followed->removeListener (this);

    followed = current;

    if (followed != nullptr)
        followed->addListener (this);
}

void EditorExportSession::sessionActionStateChanged (int)
{
    followCurrentItem();
    notifyExportSessionChanged();
}

void EditorExportSession::itemActionManagersChanged()
{
    followCurrentItem();
    notifyExportSessionChanged();
}

void EditorExportSession::itemActionStateChanged (ItemActionManager*, int)
{
    notifyExportSessionChanged();
}

void EditorExportSession::itemActionManagerDeleted (ItemActionManager* manager)
{
    if (manager == followed)
        followed = nullptr;
}
