#pragma once

#include <editor/editor_action_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class LoopEditorComponent;

//==============================================================================
/**
    What the export settings window and the buy dialog read of the loop editor session and ask
    of it: the tracks in use, the current track's item and the items that must be bought.

    The windows see the session only through this, so that they can be shown and tested with
    prepared answers. Every purchase asked for here goes through the application's purchase
    service (PurchaseActions::purchaseItems); nothing is ordered directly.
    Message thread only.
*/
class AuditionExportSession
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The current track, an item state or a count changed. */
        virtual void exportSessionChanged() = 0;
    };

    virtual ~AuditionExportSession() = default;

    /** Tracks that have content or audio still to export. */
    virtual int countTracksInUse() const = 0;

    /** The current track has an item manager (it plays an item). */
    virtual bool hasCurrentItem() const = 0;

    /** The ItemActionManager::State of the current track's item; noItem without one. */
    virtual int getCurrentItemState() const = 0;

    /** The points price of the current track's item; -1 without one. */
    virtual int getCurrentItemPrice() const = 0;

    /** The items on the audible tracks that must be bought, each with its points price. */
    virtual std::vector<CloudItemLite> getItemsToPurchase() const = 0;

    /** Starts the purchase of the current track's item alone; false when there is none. */
    virtual bool purchaseCurrentItem() = 0;

    /** Buys every item of getItemsToPurchase() in one purchase; returns how many were sent. */
    virtual int purchaseItemsOnTracks() = 0;

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeAllInstancesOf (listener); }

protected:
    /** Tells every listener; implementations call it after a change. A listener may remove
        itself or another one (a window closing) while being told.
    */
    void notifyExportSessionChanged()
    {
        const auto toTell = listeners;

        for (auto* listener : toTell)
            if (listeners.contains (listener))
                listener->exportSessionChanged();
    }

private:
    juce::Array<Listener*> listeners;
};

//==============================================================================
/**
    The AuditionExportSession of a real loop editor session: its action manager and the loop
    editor's current track.

    The loop editor does not announce a change of its current track; its owner calls
    currentTrackChanged() after making another track current. The action manager, the editor
    and the session must outlive this object.
*/
class EditorExportSession : public AuditionExportSession,
                            private EditorSessionActionManager::Listener,
                            private ItemActionManager::Listener
{
public:
    EditorExportSession (EditorSessionActionManager& actionManager, LoopEditorComponent& editor);
    ~EditorExportSession() override;

    /** Follows the item of the track that is now current and tells the listeners. */
    void currentTrackChanged();

    /** The current track's item manager; null without one. */
    ItemActionManager* getCurrentItemManager() const;

    int countTracksInUse() const override;
    bool hasCurrentItem() const override;
    int getCurrentItemState() const override;
    int getCurrentItemPrice() const override;
    std::vector<CloudItemLite> getItemsToPurchase() const override;
    bool purchaseCurrentItem() override;
    int purchaseItemsOnTracks() override;

private:
    void sessionActionStateChanged (int lowestUsedState) override;
    void itemActionManagersChanged() override;
    void itemActionStateChanged (ItemActionManager* manager, int state) override;
    void itemActionManagerDeleted (ItemActionManager* manager) override;
    void followCurrentItem();

    EditorSessionActionManager& actionManager;
    LoopEditorComponent& editor;
    ItemActionManager* followed = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorExportSession)
};
