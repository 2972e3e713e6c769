#pragma once

#include "results_cell_renderer.h"

#include <browser/sv_browser_actions.h>
#include <database/cloud_item_notifier.h>
#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TransparentSpinner;

//==============================================================================
/** A button that draws one of the application's icons in the accent colour. */
class SvCustomIconButton2 : public juce::Button
{
public:
    explicit SvCustomIconButton2 (int iconIdToDraw);

    int getIconId() const noexcept { return iconId; }
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    int iconId;
};

//==============================================================================
/** Buys the pack a store item is only sold with ("BUY PACK"). */
class PackOnlyButton : public juce::Button, private juce::Timer
{
public:
    PackOnlyButton();

    /** Enables the button and shows "BUY PACK" with the price in the tooltip. */
    void setPrice (int price);
    int getPrice() const noexcept { return price; }
    const juce::String& getText() const noexcept { return text; }

    /** True while the purchase spinner turns. */
    bool isWaiting() const { return isTimerRunning(); }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void clicked() override;

private:
    void timerCallback() override;

    float spinnerAngle = 0.0f;
    int price = -1;
    juce::String text;
};

//==============================================================================
/**
    The STATE cell: where an item's file is, and the action that fits it: the download button of
    a library file that is not on this computer, the points button of an item that can be bought
    alone ("FREE" at no price), "BUY PACK" for an item sold only with its pack, or an icon for
    the file's place (local, in the cloud, failed download).

    Which child shows is decided only in refresh(), which runs on construction, re-pointing,
    every change report of the item, purchase information for it, the end of a purchase request
    and every button click.
*/
class CloudItemLocationFlagsComponent : public juce::Component,
                                        public CloudItemListener,
                                        public ResultsCellRenderer::UpdatableComponent,
                                        public juce::Button::Listener,
                                        public juce::TooltipClient,
                                        public ResultCellActions::PurchaseListener
{
public:
    //==============================================================================
    /** Buys the item alone with points; "FREE" when it costs nothing. */
    class PurchaseFaButtonWithPoints : public juce::Button, private juce::Timer
    {
    public:
        explicit PurchaseFaButtonWithPoints (CloudItemLocationFlagsComponent& owner);

        /** Enabled for a price of 0 or more; the text is "FREE" up to 0, else the price. */
        void setPrice (int price);
        int getPrice() const noexcept { return price; }
        const juce::String& getText() const noexcept { return text; }
        bool isWaiting() const { return isTimerRunning(); }

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
        void mouseUp (const juce::MouseEvent& event) override;

        /** Starts the points purchase of the cell's item, as a left-button release does. */
        void startPurchase();

    private:
        void timerCallback() override;

        float spinnerAngle = 0.0f;
        int price = -1;
        juce::String text;
        CloudItemLocationFlagsComponent& owner;
    };

    /** Purchase information arrived for the item of this uuid; the cell of that item refreshes. */
    using PurchaseInformationMessage = SvMessage::PurchaseInformationMessage;

    //==============================================================================
    CloudItemLocationFlagsComponent (const CloudItem& item, ResultsCellRenderer* renderer);
    ~CloudItemLocationFlagsComponent() override;

    void updateItem (const CloudItem& item, ResultsCellRenderer::RowCallback rowCallback) override;

    /** Decides which child shows from the item's current state. */
    void refresh();

    /** Asks for the item's file to be downloaded, as the download button does. */
    void requestDownload();

    //==============================================================================
    juce::String getTooltip() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    int getDownloadState() const noexcept { return downloadState; }
    bool isDownloadRequested() const noexcept { return downloadRequested; }
    const juce::Uuid& getPendingPurchaseId() const noexcept { return pendingPurchaseId; }
    const CloudItem& getItem() const noexcept { return item; }

    TransparentSpinner* getSpinner() const noexcept { return spinner.get(); }
    SvCustomIconButton2* getDownloadButton() const noexcept { return downloadButton.get(); }
    PurchaseFaButtonWithPoints* getPurchaseButton() const noexcept { return purchaseButton.get(); }
    PackOnlyButton* getPackOnlyButton() const noexcept { return packOnlyButton.get(); }

    //==============================================================================
    /** The box the spinner and buttons share in a cell of that size. */
    static juce::Rectangle<int> computeContentBox (int width, int height);

    /** A file whose download can start here: download state 0, and, unless it is user content,
        held by the library database. A renderer's cache, when given, answers whether the library
        holds it (from this turn's rows when it has them).
    */
    static bool canDownloadItem (const CloudItem& item, LocalSampleDatabase* libraryDatabase,
                                 CellRendererPerformanceCache* cache = nullptr);

    /** The icon of a painted STATE cell: 0 for none. */
    struct LocationIcon
    {
        int iconId = 0;
        juce::Colour colour;
    };

    static LocationIcon chooseLocationIcon (const CloudItem& item);

    /** Paints the place of the item's file, for cells without a component. */
    static void drawLocationIcon (juce::Graphics& g, juce::Rectangle<int> rect, const CloudItem& item);

    /**
        Downloads the item's file; runs on a pool thread. Marks the item as downloading (state 2)
        inside a transaction of its database, runs the download and, when an install rule covers
        the item, installs the file. A download that ends without recording a state of its own
        (no downloader, a failure, an exception) leaves state 3, so no row spins for ever.
    */
    static void downloadItemJob (const CloudItem& item, std::function<bool (const CloudItem&)> download,
                                 std::function<void (const CloudItem&)> install);

private:
    void updateButtons();
    void buttonClicked (juce::Button* button) override;
    void cloudItemChanged (int changeMask) override;
    void purchaseRequestEnded (const juce::Uuid& requestId, bool stillRunning) override;
    void purchaseInformationArrived (const juce::Uuid& pricedItemUuid) override;
    void watchItem();
    LocalSampleDatabase* getLibrary() const;

    std::unique_ptr<TransparentSpinner> spinner;
    ResultsCellRenderer* renderer;
    CloudItem item;
    int downloadState = 0;
    bool downloadRequested = false;
    std::unique_ptr<SvCustomIconButton2> downloadButton;
    std::unique_ptr<PurchaseFaButtonWithPoints> purchaseButton;
    std::unique_ptr<PackOnlyButton> packOnlyButton;
    std::unique_ptr<SimpleHandler<PurchaseInformationMessage>> purchaseInformationHandler;
    juce::Uuid pendingPurchaseId = juce::Uuid::null();
    CloudItemNotifier* watchedNotifier = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemLocationFlagsComponent)
};
