#pragma once

#include "sv_purchase_action_manager.h"

#include <browser/sv_selection_manager.h>
#include <browser/sv_system_context.h>
#include <database/cloud_item_notifier.h>
#include <foundation/sv_garbage_collector.h>
#include <ui/sv_spinner.h>

#include <memory>
#include <vector>

class LocalSampleDatabase;

//==============================================================================
/**
    The parts the buy buttons of both purchase panels share: a label on the left, the state's
    content on the right (a price, a tick or the missing points), and a spinner while a purchase
    of the panel runs. Each concrete button keeps its own state numbers and colour rules.
*/
class SvBuyButtonBase : public juce::Button
{
public:
    /** What paintStateContent() draws right of the label. */
    enum class Content
    {
        none,
        price,
        tick,
        missingPoints,
        notPurchasable
    };

    explicit SvBuyButtonBase (const juce::String& buttonName, bool productStyle);
    ~SvBuyButtonBase() override;

    /** Shows a new spinner while busy, deletes it otherwise; a busy button draws nothing right
        of its label.
    */
    void setBusy (bool shouldBeBusy);
    bool isBusy() const noexcept { return busy; }

    const juce::String& getLabel() const noexcept { return label; }
    int getState() const noexcept { return state; }
    Content getContent() const noexcept { return content; }
    TransparentSpinner* getSpinner() const noexcept { return spinner.get(); }

    juce::String label;
    int price = -1;               ///< points; -1 while there is no price yet
    int missingPoints = 0;        ///< drawn in the top-up state
    float cashPrice = -1.0f;      ///< product buttons: the pound price, -1 for none
    bool needsMorePoints = false; ///< product buttons: the balance does not cover the pack

    /** Fills the button inset by 1 pixel as a rounded rectangle, corner 3. */
    virtual void paintBackground (juce::Graphics& g, juce::Colour colour);

    /** The label, left-justified and vertically centred, with an ellipsis when it does not fit. */
    virtual void paintLabel (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);

    /** The state's content in the area right of the label. */
    virtual void paintStateContent (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);

    /** Places the spinner: 8 pixels from the top, as high as the button less 16, as wide as the
        smaller of that and the width less 20, ending 10 pixels before the right edge.
    */
    void resized() override;

protected:
    /** The painting all concrete buttons share, given their colour rules. */
    void paintWithColours (juce::Graphics& g, bool activeState, bool ownedState, bool hoverContent);

    void setContent (Content newContent) noexcept { content = newContent; }

    /** One state's look: its label (null keeps the current one), whether it can be clicked, and
        what it draws right of the label.
    */
    struct Look
    {
        const char* label;
        bool enabled;
        Content content;
    };

    void showLook (const Look& look);

    int state = 0;

private:
    void paintPrice (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour);

    const bool productStyle;
    bool busy = false;
    Content content = Content::none;
    std::unique_ptr<TransparentSpinner> spinner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvBuyButtonBase)
};

//==============================================================================
/**
    The collection page's buy panel: "Buy collection" over the button that buys the page's
    current selection. Everything is recomputed on the message thread whenever the selection,
    the library or the purchase queue changes.
*/
class SvCollectionPurchaseButtonsPanel : public juce::Component,
                                         public juce::Button::Listener,
                                         public SelectionManager::SelectionListener,
                                         public CloudItemNotifier::Listener,
                                         public PurchaseActionManager::Listener
{
public:
    class BuyButton : public SvBuyButtonBase
    {
    public:
        BuyButton() : SvBuyButtonBase ({}, false) {}
    };

    /** "buy_collection_button": 0 getting price, 1 and 2 buy, 3 owned, 6 empty, 7 top up. */
    class BuyCollectionButton : public BuyButton
    {
    public:
        BuyCollectionButton();
        void setState (int newState);
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    };

    /** "buy_button_sidebar": 0 hidden, 1 buy, 2 not purchasable, 3 owned, 4 top up. */
    class BuySelectionButton : public BuyButton
    {
    public:
        static constexpr int topUpState = 4;
        static constexpr int ownedState = 3;

        BuySelectionButton();
        void setState (int newState, const juce::String& stateText);
        void showSummary (const PurchaseSummary& summary);
        juce::String getTooltip() override;
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    };

    /** @param collectionDatabase  the collection's own item database; not owned, may be null */
    SvCollectionPurchaseButtonsPanel (SystemContext services, const juce::Uuid& collectionId,
                                      SelectionManager& selectionManager,
                                      CloudItemSelectionProvider* ownSelectionProvider,
                                      LocalSampleDatabase* collectionDatabase);
    ~SvCollectionPurchaseButtonsPanel() override;

    /** Reads the collection's file items again and updates the buttons. */
    void reloadCollectionItems();

    /** Recomputes every button from the selection, the balance and the library. */
    void updateButtons();

    BuyCollectionButton& getCollectionButton() noexcept { return collectionButton; }
    BuySelectionButton& getSelectionButton() noexcept { return selectionButton; }
    const juce::Uuid& getPendingRequestId() const noexcept { return pendingRequestId; }
    const PurchaseSummary& getSummary() const noexcept { return summary; }

    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void selectionChanged (CloudItemSelectionProvider* provider) override;
    void selectionCleared() override;
    void cloudItemsChanged (CloudItemNotifier& notifier, int flags) override;
    void purchaseStarted (const juce::Uuid& requestId) override;
    void purchaseFinished (const juce::Uuid& requestId, bool success) override;
    void purchaseQueueUpdated() override;

private:
    LocalSampleDatabase* const collectionDatabase;
    const SystemContext services;
    BuyCollectionButton collectionButton;
    PurchaseSummary summary;
    juce::Uuid pendingRequestId = juce::Uuid::null();
    BuySelectionButton selectionButton;
    std::vector<std::shared_ptr<CloudItem>> selection;
    SelectionManager& selectionManager;
    CloudItemSelectionProvider* const ownSelectionProvider;
    std::vector<std::shared_ptr<CloudItem>> collectionItems;
    juce::WeakReference<PurchaseActionManager> manager;
    const juce::Uuid collectionId;

    void readCollectionItems();

    JUCE_DECLARE_WEAK_REFERENCEABLE (SvCollectionPurchaseButtonsPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCollectionPurchaseButtonsPanel)
};

//==============================================================================
/**
    The pack page's buy panel: "Buy Pack" over the button that buys the page's current
    selection, with a warning in the selection button's place when the selection would cost
    more than the pack.

    The pack's price is looked up on the panel's own thread, "sv product info downloader", at
    construction and after each finished purchase. The thread holds the price lock for the whole
    request and publishes its finished record under it; updateButtons() never waits for the lock
    (it shows "Getting Price" and tries again from a 500 ms timer) and decides from the last
    record it could take. Delete the panel through the garbage collector (it is a LazyDelete),
    which waits for the thread.
*/
class SvProductPurchaseButtonsPanel : public juce::Component,
                                      public LazyDelete,
                                      public juce::Thread,
                                      public juce::AsyncUpdater,
                                      public juce::Button::Listener,
                                      public SelectionManager::SelectionListener,
                                      public CloudItemNotifier::Listener,
                                      public PurchaseActionManager::Listener,
                                      public juce::Timer
{
public:
    class BuyButton : public SvBuyButtonBase
    {
    public:
        BuyButton() : SvBuyButtonBase ({}, true) {}
    };

    /** "buy_pack_sidebar": 0 getting price, 1 buy, 2 complete, 3 owned, 4 no price, 5 shop page. */
    class BuyPackButton : public BuyButton
    {
    public:
        BuyPackButton();
        void setState (int newState);
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    };

    /** "buy_button_sidebar": 0 hidden, 1 buy, 2 not purchasable, 3 owned, 4 and 5 hidden,
        6 top up.
    */
    class BuySelectionButton : public BuyButton
    {
    public:
        static constexpr int topUpState = 6;
        static constexpr int ownedState = 3;

        BuySelectionButton();
        void setState (int newState, const juce::String& stateText);
        void showSummary (const PurchaseSummary& summary);
        juce::String getTooltip() override;
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    };

    SvProductPurchaseButtonsPanel (SystemContext services, int productId, SelectionManager& selectionManager,
                                   CloudItemSelectionProvider* ownSelectionProvider);
    ~SvProductPurchaseButtonsPanel() override;

    /** Recomputes every button; false when the price lock was busy (the timer then retries). */
    bool updateButtons();

    BuyPackButton& getPackButton() noexcept { return packButton; }
    BuySelectionButton& getSelectionButton() noexcept { return selectionButton; }
    juce::Label& getPackCheaperLabel() noexcept { return packCheaperLabel; }
    const juce::Uuid& getPendingRequestId() const noexcept { return pendingRequestId; }
    const PurchaseSummary& getSummary() const noexcept { return summary; }
    bool isEnabledForSale() const noexcept { return enabledForSale; }

    /** The price the buttons were last computed from. Message thread. */
    const PackPriceInfo& getShownPrice() const noexcept { return shownPrice; }

    /** The lock the look-up holds while it asks the service. */
    juce::CriticalSection& getPriceLock() noexcept { return priceLock; }

    void resized() override;

    void prepareForDeletion() override;
    bool canBeDeleted() override;

    void buttonClicked (juce::Button* button) override;
    void selectionChanged (CloudItemSelectionProvider* provider) override;
    void selectionCleared() override;
    void cloudItemsChanged (CloudItemNotifier&, int) override {}
    void purchaseStarted (const juce::Uuid& requestId) override;
    void purchaseFinished (const juce::Uuid& requestId, bool success) override;
    void purchaseQueueUpdated() override;

private:
    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void cancelLookup();

    juce::CriticalSection priceLock;
    const SystemContext services;
    BuyPackButton packButton;
    PurchaseSummary summary;
    juce::Uuid pendingRequestId = juce::Uuid::null();
    BuySelectionButton selectionButton;
    juce::Label packCheaperLabel;
    const int productId;
    PackPriceInfo price;      // the last finished look-up; guarded by priceLock
    PackPriceInfo shownPrice; // the copy the buttons use; message thread only
    bool enabledForSale = false;
    bool beingDeleted = false; // handed to the garbage collector: no new look-up
    std::vector<std::shared_ptr<CloudItem>> selection;
    SelectionManager& selectionManager;
    CloudItemSelectionProvider* const ownSelectionProvider;
    juce::WeakReference<PurchaseActionManager> manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvProductPurchaseButtonsPanel)
};
