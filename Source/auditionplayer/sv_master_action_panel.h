#pragma once

#include "sv_audition_export_engine.h"
#include "sv_buy_dialog.h"
#include "sv_export_settings_session.h"
#include "sv_export_settings_window.h"
#include "sv_export_to_location.h"

#include <browser/sv_selection_manager.h>
#include <browser/sv_system_context.h>
#include <editor/editor_action_manager.h>
#include <foundation/sv_message_manager.h>
#include <purchases/sv_purchase_action_manager.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AuditionMasterActions;
class AuditionPlayer;

//==============================================================================
/** "BUY" with the item's points price and its name. */
class AuditionMasterBuyButton : public juce::Button
{
public:
    explicit AuditionMasterBuyButton (AuditionMasterActions& owner);

    void setItem (const juce::String& name, int points);
    int getPrice() const noexcept { return price; }
    juce::String getItemName() const { return itemName; }

    /** The name the button shows for an item: without its last ".wav" and what follows, every
        "_" a blank.
    */
    static juce::String makeDisplayName (const juce::String& itemName);

protected:
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    AuditionMasterActions& owner;
    int price = -1;
    juce::String itemName;
};

/** "BUY PACK" with the pack's price: points when the balance covers it, else pounds. */
class AuditionMasterBuyPackButton : public juce::Button
{
public:
    explicit AuditionMasterBuyPackButton (AuditionMasterActions& owner);

    void setPack (int productId, const PackPriceInfo& price);
    int getPackId() const noexcept { return packId; }
    const PackPriceInfo& getPrice() const noexcept { return price; }

    /** The price text for a balance: the points price with enough points, else "£" and the
        money price with at least two decimals, else nothing. showsPointsIcon tells which.
    */
    static juce::String makePriceText (const PackPriceInfo& price, int balance, bool& showsPointsIcon);

protected:
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    AuditionMasterActions& owner;
    int packId = -1;
    PackPriceInfo price;
};

/** The button at the right of the pads that opens and closes the export settings window. */
class AuditionMasterActionsExportSettingsButton : public juce::Button
{
public:
    AuditionMasterActionsExportSettingsButton();

protected:
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
};

/** "Select a file": nothing can be exported. */
class AuditionMasterEmptyPad : public juce::Component
{
public:
    AuditionMasterEmptyPad();
    void paint (juce::Graphics& g) override;
};

/** "Purchasing" with a turning spinner. */
class AuditionMasterPurchaseInProgress : public juce::Component, private juce::Timer
{
public:
    AuditionMasterPurchaseInProgress();
    ~AuditionMasterPurchaseInProgress() override;

    float getAngle() const noexcept { return angle; }

    /** One 41 ms step: 0.05 radians on, wrapped once past 0. */
    static float nextAngle (float angle);

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

private:
    void timerCallback() override;

    float angle = 0.0f;
};

/** The drag pad: drag to export, click to copy to the clipboard; its face follows the drag-out
    state, the mouse and the last copy.
*/
class AuditionMasterDragPad : public AuditionDragOutPad, private juce::MultiTimer
{
public:
    AuditionMasterDragPad (AuditionMasterActions& owner, AuditionExportActions& actions);
    ~AuditionMasterDragPad() override;

    void setCaption (const juce::String& text);
    juce::String getCaption() const { return caption; }

    bool isCopiedFaceOn() const noexcept { return copiedFace; }
    bool isRepainting() const { return isTimerRunning (repaintTimer); }

    /** Shows the hover look as the mouse does (for pictures of the pad). */
    void setHovered (bool shouldBeHovered);

    /** One step of the 41 ms repaint timer; stops it once the export has ended. */
    void repaintTick();

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    enum
    {
        repaintTimer = 0,
        copiedTimer = 1
    };

    static constexpr int repaintIntervalMs = 41, copiedFaceMs = 3000;

private:
    void dragOutPressed() override;
    void timerCallback (int timerId) override;

    AuditionExportActions& actions;
    juce::String caption;
    bool hovered = false, copiedFace = false;
};

//==============================================================================
/**
    The panel at the right of the audition player that offers the one action that fits the
    current track's item: buy it, buy its pack, wait for a purchase, or take the sound out
    through the drag pad, with the button of the export settings window beside the pad.

    It switches whenever the current track, the item states, the stored export mode or a pack
    price change (updateControls()), and it runs the export command (bus message 47) while the
    pad shows. It owns the export engine behind the pad, the export settings window and the
    buy dialog.

    Message thread only.
*/
class AuditionMasterActions : public juce::Component,
                              private PurchaseActionManager::Listener,
                              private EditorSessionActionManager::Listener,
                              private EditorSession::Listener,
                              private zel::AppOptions::Listener,
                              private SelectionManager::SelectionListener
{
public:
    /** The export command of the application's bus. */
    using ExportCommandMessage = SimpleMessageManager::MessageNoContent<47>;

    /** Asks for the export's file (title, initial file, filter); calls done with the file, or a
        default File when cancelled. The system save dialog unless replaced.
    */
    using SaveDialog = std::function<void (const juce::String& title, const juce::File& initial,
                                           const juce::String& filter, std::function<void (const juce::File&)> done)>;

    /** The services must hold the message bus for the export command; the purchase manager and
        the account information are used when present. The player, its action manager, loop
        editor, render thread and the selection manager must outlive the panel.
    */
    AuditionMasterActions (AuditionPlayer& player, const SystemContext& services, SelectionManager& selection);
    ~AuditionMasterActions() override;

    //==============================================================================
    /** Which controls show. */
    struct Controls
    {
        bool buy = false, buyPack = false, settings = false, dragPad = false, emptyPad = false,
             purchasing = false;
        /** The pack price must be asked for (the buy-pack button shows once it arrives). */
        bool askPackPrice = false;

        bool operator== (const Controls& o) const
        {
            return buy == o.buy && buyPack == o.buyPack && settings == o.settings && dragPad == o.dragPad &&
                   emptyPad == o.emptyPad && purchasing == o.purchasing && askPackPrice == o.askPackPrice;
        }
    };

    /** What updateControls() shows: lowestState over the first tracks' items (noItem without
        any), the current item's state (noItem without one), whether the buy-pack button already
        holds the item's pack, whether the session has an exportable item.
    */
    static Controls decideControls (int lowestState, int currentState, bool packKnown, bool hasExportableItem);

    /** Shows the control that fits the current track's item. */
    void updateControls();

    /** Opens the export settings window, or closes it when it is open (restores it when it is
        minimised).
    */
    void openExportSettings (bool show);

    /** Opens the buy dialog, replacing an open one. */
    void openBuyDialog();

    /** The export command: only while the drag pad shows, an export to location in a fresh
        settings window that closes when done.
    */
    void runExportCommand();

    /** The answer to a pack price request: shown only when it is the pending request's. */
    void packPriceReceived (const PriceRequest& request, bool success) override;

    //==============================================================================
    void setSaveDialog (SaveDialog dialog) { saveDialog = std::move (dialog); }

    /** Told with the files an export to location wrote. */
    std::function<void (const juce::Array<juce::File>&)> onExported;

    AuditionExportEngine& getEngine() noexcept { return *engine; }
    AuditionExportSettingsWindow* getSettingsWindow() const noexcept { return settingsWindow.get(); }
    AuditionActionWindowBuy* getBuyDialog() const noexcept { return buyDialog.get(); }
    juce::Uuid getPackPriceRequest() const noexcept { return packPriceRequest; }

    AuditionMasterBuyButton& getBuyButton() noexcept { return buyButton; }
    AuditionMasterBuyPackButton& getBuyPackButton() noexcept { return buyPackButton; }
    AuditionMasterActionsExportSettingsButton& getSettingsButton() noexcept { return settingsButton; }
    AuditionMasterDragPad& getDragPad() noexcept { return *dragPad; }
    AuditionMasterEmptyPad& getEmptyPad() noexcept { return emptyPad; }
    AuditionMasterPurchaseInProgress& getPurchasing() noexcept { return purchasing; }

    /** The points balance of the account; 0 without account information. */
    int getPointsBalance() const;

    /** @internal */
    void resized() override;

private:
    class LocationHost;

    // PurchaseActions::Listener
    void purchaseFinished (const juce::Uuid&, bool) override {}
    void purchaseQueueUpdated() override {}

    // EditorSessionActionManager::Listener
    void sessionActionStateChanged (int) override { followCurrentTrack(); }
    void itemActionManagersChanged() override { followCurrentTrack(); }

    // EditorSession::Listener
    void sessionContentChanged (EditorSession&) override { followCurrentTrack(); }

    // zel::AppOptions::Listener
    void optionsChanged (const juce::Identifier& key) override;

    // SelectionManager::SelectionListener
    void selectionChanged (CloudItemSelectionProvider*) override { cancelPendingDragOut(); }
    void selectionCleared() override { cancelPendingDragOut(); }

    void followCurrentTrack();
    void cancelPendingDragOut();
    void listenToPurchaseManager (PurchaseActionManager* manager);
    void buyClicked();
    void buyPackClicked();
    void closeSettingsWindow();
    std::unique_ptr<AuditionExportSettingsWindow> makeSettingsWindow (bool show);

    AuditionPlayer& player;
    EditorSessionActionManager& actionManager;
    LoopEditorComponent& editor;
    SystemContext services;
    SelectionManager& selection;
    AuditionExportOptions options; // the application's options, as the engine reads them
    std::unique_ptr<AuditionExportEngine> engine;
    std::unique_ptr<EditorExportSession> exportSession;

    AuditionMasterBuyButton buyButton{*this};
    AuditionMasterBuyPackButton buyPackButton{*this};
    AuditionMasterActionsExportSettingsButton settingsButton;
    std::unique_ptr<AuditionMasterDragPad> dragPad;
    AuditionMasterEmptyPad emptyPad;
    AuditionMasterPurchaseInProgress purchasing;

    std::unique_ptr<AuditionExportSettingsWindow> settingsWindow;
    std::unique_ptr<AuditionExportSettingsWindow> retiringWindow; // closed, deleted once its call returns
    std::unique_ptr<AuditionActionWindowBuy> buyDialog;
    std::unique_ptr<SimpleHandlerNoContent<ExportCommandMessage>> exportCommandHandler;
    PurchaseActionManager* purchaseManager = nullptr;
    juce::Uuid packPriceRequest = juce::Uuid::null();
    // The buy and export hints are offered the first time their control shows while no other
    // hint is open: an offer that another hint would have pushed aside comes at a later showing.
    bool helpShownPad = false, helpShownBuy = false;
    SaveDialog saveDialog;
    EditorTrack* lastCurrentTrack = nullptr;
    ItemActionManager* lastCurrentManager = nullptr;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionMasterActions)
};
