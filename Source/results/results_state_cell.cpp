/*
 * Draws and runs the results table's cell that tells where an item's file is and offers to
 * download or buy it. Item changes, purchase notices and price messages lead to refresh(), which
 * derives the spinner from the download state and then has updateButtons() keep at most one of
 * three buttons; paint() draws a location icon when there is no spinner, download button or
 * purchase button. A download click hands a job to a background runner, and that job reports back
 * through the item's stored state rather than to the cell.
 */
#include "results_state_cell.h"

#include <browser/sv_browser_actions.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <database/z_sqlite.h>
#include <foundation/sv_thread_pool.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_icon_glyphs.h>
#include <ui/sv_spinner.h>

#include <algorithm>

namespace
{
constexpr int stateCellDownloadIcon = -984;
constexpr int stateCellDiskCloudIcon = -961;
constexpr int stateCellDiskIcon = -929;
constexpr int stateCellCloudIcon = -965;
constexpr int stateCellPointIcon = -934;
// Two of the local-file states. The code below also tests 0, the state from which a download may
// start, and 1, shown as a file on this computer.
constexpr int stateCellDownloading = 2;
constexpr int stateCellDownloadFailed = 3;

const char* const stateCellPackOnlyTip =
    "Only available as part of the pack. Right click and choose Show In Pack.";

int stateCellDownloadStateOf (const CloudItem& item)
{
    return item.isNull() ? 0 : item.getLocalFileState();
}

bool stateCellParentDisabled (const juce::Component& button)
{
    auto* parent = button.getParentComponent();
    return !button.isEnabled() || (parent != nullptr && !parent->isEnabled());
}

/** The shared look of the two purchase buttons: the spinner while waiting, else the fill. */
bool stateCellPaintPurchaseBase (juce::Graphics& g, juce::Button& button, bool waiting, float angle,
                                 bool active, juce::Rectangle<int>& inner)
{
    // A clicked button is disabled with its timer running, so disabled and waiting draws the
    // spinner; disabled without waiting draws nothing. The false result tells the caller to add no
    // text.
    if (stateCellParentDisabled (button))
    {
        if (waiting)
            drawSpinner (g,
                         juce::Rectangle<float> (20.0f, 20.0f)
                             .withCentre (button.getLocalBounds().toFloat().getCentre()),
                         angle, SvColours::searchRowTextFg);

        return false;
    }

    // Leaves a margin of one pixel: a 71 by 22 button fills 69 by 20. The clamps keep a tiny
    // button from giving a negative size.
    inner = {1, 1, std::max (0, button.getWidth() - 2), std::max (0, button.getHeight() - 2)};

    if (active)
    {
        g.setColour (SvColours::searchPurchaseButtonBg);
        g.fillRoundedRectangle (inner.toFloat(), 3.0f);
    }
    else
    {
        g.setColour (SvColours::searchRowTextFg.withAlpha ((juce::uint8)51));
        g.fillRect (inner);
    }

    g.setColour (active ? SvColours::searchPurchaseButtonFg : SvColours::searchRowTextFg);
    g.setFont (juce::Font (13.0f));
    return true;
}
} // namespace

//==============================================================================
SvCustomIconButton2::SvCustomIconButton2 (int iconIdToDraw) : juce::Button ({}), iconId (iconIdToDraw)
{
    setWantsKeyboardFocus (false);
}

void SvCustomIconButton2::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    auto colour = SvColours::accent;

    if (highlighted)
        colour = colour.withBrightness (std::min (1.0f, colour.getBrightness() * 0.8f));

    drawIconFontGlyphAtSize (g, iconId, getLocalBounds().toFloat(), colour);
}

//==============================================================================
PackOnlyButton::PackOnlyButton() : juce::Button ({})
{
    setWantsKeyboardFocus (false);
    // The button is painted from a cached image, so a changed text or spinner angle needs a
    // repaint() to show.
    setBufferedToImage (true);
}

void PackOnlyButton::setPrice (int newPrice)
{
    // Ends the wait before comparing prices, because a refresh after a purchase attempt may bring
    // the same price and must still stop the spinner.
    stopTimer();
    setEnabled (true);

    if (newPrice == price)
        return;

    price = newPrice;
    text = "BUY PACK";
    setTooltip ("Purchase pack for " + juce::String (price) + " points");
    repaint();
}

void PackOnlyButton::clicked()
{
    // Blocks a second click while the spinner turns; the next setPrice() enables the button again.
    setEnabled (false);
    startTimer (100);
}

void PackOnlyButton::timerCallback()
{
    spinnerAngle += 0.1f;
    repaint();
}

void PackOnlyButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::Rectangle<int> inner;

    if (!stateCellPaintPurchaseBase (g, *this, isTimerRunning(), spinnerAngle, highlighted || down, inner))
        return;

    // The text box stays two pixels inside the fill: at width 71 the fill spans 1 to 70 and the
    // text 3 to 68.
    g.drawText (
        text,
        juce::Rectangle<int> (3, 3, std::max (0, inner.getWidth() - 4), std::max (0, inner.getHeight() - 4)),
        juce::Justification::centred, false);
}

//==============================================================================
CloudItemLocationFlagsComponent::PurchaseFaButtonWithPoints::PurchaseFaButtonWithPoints (
    CloudItemLocationFlagsComponent& ownerToTell)
    : juce::Button ({}), owner (ownerToTell)
{
    setWantsKeyboardFocus (false);
    setBufferedToImage (true);
}

void CloudItemLocationFlagsComponent::PurchaseFaButtonWithPoints::setPrice (int newPrice)
{
    stopTimer();
    // A negative price disables the button, and without a running timer it then paints nothing. A
    // price of 0 stays enabled and reads FREE.
    setEnabled (newPrice >= 0);

    if (newPrice == price)
        return;

    price = newPrice;
    text = price <= 0 ? juce::String ("FREE") : juce::String (price);
    setTooltip ("Purchase item for " + juce::String (price) + " points");
    repaint();
}

void CloudItemLocationFlagsComponent::PurchaseFaButtonWithPoints::mouseUp (const juce::MouseEvent& event)
{
    // The purchase starts here rather than in the base class's click handling, which would also
    // tell the cell; a right-button release (the row's menu) buys nothing.
    if (event.mods.isRightButtonDown() || !isEnabled())
        return;

    startPurchase();
}

void CloudItemLocationFlagsComponent::PurchaseFaButtonWithPoints::startPurchase()
{
    // The default constructor makes a new random uuid, unlike Uuid::null(), which
    // purchaseRequestEnded() stores once the request is over.
    owner.pendingPurchaseId = juce::Uuid();

    if (owner.renderer != nullptr)
        if (auto* purchases = owner.renderer->services.getPurchaseActionManager())
            purchases->purchaseItems ({CloudItem::collectInfo (owner.item)}, owner.pendingPurchaseId);

    setEnabled (false);
    startTimer (100);
}

void CloudItemLocationFlagsComponent::PurchaseFaButtonWithPoints::timerCallback()
{
    spinnerAngle += 0.1f;
    repaint();
}

void CloudItemLocationFlagsComponent::PurchaseFaButtonWithPoints::paintButton (juce::Graphics& g,
                                                                               bool highlighted, bool down)
{
    juce::Rectangle<int> inner;
    const bool active = highlighted || down;

    if (!stateCellPaintPurchaseBase (g, *this, isTimerRunning(), spinnerAngle, active, inner))
        return;

    if (price < 1)
    {
        g.drawText (text, inner.withX (1), juce::Justification::centred, false);
        return;
    }

    // Text and icon are centred as one group, 22 being the 20-pixel icon plus a gap of 2. With an
    // inner width of 69 and a text 14 wide the group is 36 wide from x 17, the text takes 17 to 31
    // and the icon 33 to 53.
    const auto textWidth = juce::roundToInt (g.getCurrentFont().getStringWidthFloat (text));
    const auto groupWidth = std::max (0, std::min (inner.getWidth() - 2, textWidth + 22));
    const auto groupLeft = (inner.getWidth() - groupWidth) / 2 + 1;
    // In a narrow cell the icon keeps its space first: a group of 15 gives it all 15 and the text
    // none.
    const auto iconSide = std::min (groupWidth, 20);
    const juce::Rectangle<int> iconBox (groupLeft + groupWidth - iconSide, 1, iconSide, inner.getHeight());
    const auto gap = std::min (2, std::max (0, groupWidth - iconSide));

    g.drawText (
        text,
        juce::Rectangle<int> (groupLeft, 1, std::max (0, groupWidth - iconSide - gap), inner.getHeight()),
        juce::Justification::centred, false);
    drawIconFontGlyphAtSize (g, stateCellPointIcon, iconBox.toFloat(),
                             active ? SvColours::searchPurchaseButtonPHover
                                    : SvColours::searchPurchaseButtonP);
}

//==============================================================================
CloudItemLocationFlagsComponent::CloudItemLocationFlagsComponent (const CloudItem& itemToShow,
                                                                  ResultsCellRenderer* rendererToUse)
    : renderer (rendererToUse), item (itemToShow)
{
    setPaintingIsUnclipped (true);
    // Clicks on the cell itself pass through to what lies beneath it, while its child buttons
    // still receive theirs.
    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (false);

    watchItem();

    if (renderer != nullptr)
    {
        renderer->cellActions.purchaseNotices.add (this);

        if (auto* bus = renderer->services.messageManager)
            purchaseInformationHandler = std::make_unique<SimpleHandler<PurchaseInformationMessage>> (
                *bus, [this] (const SvMessage::PurchaseInformation& information)
                { purchaseInformationArrived (information.itemId); });
    }

    refresh();
}

CloudItemLocationFlagsComponent::~CloudItemLocationFlagsComponent()
{
    // The handler's callback captures this, so it goes before the rest of the cell is taken apart.
    purchaseInformationHandler.reset();

    if (renderer != nullptr)
        renderer->cellActions.purchaseNotices.remove (this);

    if (watchedNotifier != nullptr)
        watchedNotifier->removeItemListener (*this);
}

void CloudItemLocationFlagsComponent::watchItem()
{
    // Unregisters through the remembered notifier, because updateItem() has already replaced the
    // item and the new one may belong to another database.
    if (watchedNotifier != nullptr)
        watchedNotifier->removeItemListener (*this);

    watchedNotifier = nullptr;
    auto* database = item.isNull() ? nullptr : item.getDatabase();

    if (database != nullptr && database->getNotifier() != nullptr)
    {
        watchedNotifier = database->getNotifier();
        setItemUuid (item.getUuid());
        watchedNotifier->addItemListener (*this);
    }
}

LocalSampleDatabase* CloudItemLocationFlagsComponent::getLibrary() const
{
    return renderer != nullptr ? renderer->services.localDatabase : nullptr;
}

void CloudItemLocationFlagsComponent::updateItem (const CloudItem& newItem, ResultsCellRenderer::RowCallback)
{
    item = newItem;
    watchItem();
    refresh();
}

void CloudItemLocationFlagsComponent::cloudItemChanged (int)
{
    if (!item.isNull())
        item.refresh();

    refresh();
}

void CloudItemLocationFlagsComponent::purchaseRequestEnded (const juce::Uuid&, bool stillRunning)
{
    // A request that is still running changes nothing. Once it has ended, refresh() rereads the
    // item, and a purchase button that remains leaves its waiting state through setPrice().
    if (stillRunning)
        return;

    refresh();
    pendingPurchaseId = juce::Uuid::null();
}

void CloudItemLocationFlagsComponent::purchaseInformationArrived (const juce::Uuid& pricedItemUuid)
{
    if (!item.isNull() && pricedItemUuid == item.getUuid())
        refresh();
}

void CloudItemLocationFlagsComponent::refresh()
{
    downloadState = stateCellDownloadStateOf (item);

    // The request flag covers the time between the click and the first state the job writes; from
    // a state other than 0 on, the stored state decides.
    if (downloadRequested && downloadState != 0)
        downloadRequested = false;

    const bool isFolder = !item.isNull() && item.isDirectory();

    // The spinner's existence is itself a state: paint() draws no icon while there is one, so it
    // is deleted rather than hidden.
    if (isFolder || (!downloadRequested && downloadState != stateCellDownloading))
    {
        spinner.reset();
    }
    else
    {
        if (spinner == nullptr)
        {
            spinner = std::make_unique<TransparentSpinner> (SvColours::searchRowTextFg);
            addAndMakeVisible (*spinner);
        }

        resized();
    }

    updateButtons();
    repaint();
}

void CloudItemLocationFlagsComponent::updateButtons()
{
    // Three cases, each deleting the buttons that belong to the others, so at most one remains: a
    // file that can be downloaded, a folder or library item without a button, and an item to buy.
    // A null item falls into the last and gets the pack button with price -1.
    auto* cache = renderer != nullptr ? renderer->performanceCache.get() : nullptr;

    if (!item.isNull())
    {
        if (cache != nullptr)
            cache->refreshItem (item);
        else
            item.refresh();
    }

    auto* library = getLibrary();
    const bool isFile = !item.isNull() && !item.isDirectory();
    const auto isInLibrary = [&]
    {
        if (cache != nullptr)
            return cache->containsItem (library, item);

        return !item.isNull() && library != nullptr && library->containsItem (item.getUuid());
    };

    if (isFile && canDownloadItem (item, library, cache))
    {
        purchaseButton.reset();
        packOnlyButton.reset();

        if (downloadRequested)
        {
            downloadButton.reset();
        }
        else if (downloadButton == nullptr)
        {
            downloadButton = std::make_unique<SvCustomIconButton2> (stateCellDownloadIcon);
            downloadButton->addListener (this);
            addAndMakeVisible (*downloadButton);
        }
    }
    else if ((!item.isNull() && item.isDirectory()) || (!item.isNull() && isInLibrary()))
    {
        downloadButton.reset();
        purchaseButton.reset();
        packOnlyButton.reset();
    }
    else
    {
        downloadButton.reset();
        const auto price = item.isNull()      ? -1
                           : cache != nullptr ? cache->getAttributeInt (item, DatabaseIds::points)
                                              : item.getAttributeInt (DatabaseIds::points);

        if (!item.isNull() && item.isPurchasable())
        {
            packOnlyButton.reset();

            if (purchaseButton == nullptr)
            {
                purchaseButton = std::make_unique<PurchaseFaButtonWithPoints> (*this);
                purchaseButton->addListener (this);
                addAndMakeVisible (*purchaseButton);
            }

            // Called for an existing button too, because setPrice() is what ends the waiting
            // state.
            purchaseButton->setPrice (price);
        }
        else
        {
            purchaseButton.reset();

            if (packOnlyButton == nullptr)
            {
                packOnlyButton = std::make_unique<PackOnlyButton>();
                packOnlyButton->addListener (this);
                addAndMakeVisible (*packOnlyButton);
            }

            packOnlyButton->setPrice (price);
        }
    }

    resized();
}

bool CloudItemLocationFlagsComponent::canDownloadItem (const CloudItem& item,
                                                       LocalSampleDatabase* libraryDatabase,
                                                       CellRendererPerformanceCache* cache)
{
    if (item.isNull() || item.isDirectory())
        return false;

    const auto inLibrary = [&]
    {
        if (cache != nullptr)
            return cache->containsItem (libraryDatabase, item);

        return libraryDatabase != nullptr && libraryDatabase->containsItem (item.getUuid());
    };

    // User content needs no library entry; any other item must be in the library first.
    if (!item.isUserContent() && !inLibrary())
        return false;

    // Just state 0 qualifies: files already here (1), being downloaded (2) or failed (3) get no
    // download button.
    return stateCellDownloadStateOf (item) == 0;
}

juce::Rectangle<int> CloudItemLocationFlagsComponent::computeContentBox (int width, int height)
{
    // Rows up to 30 high get a box 22 high, taller ones 24. At 100 by 30 the box is 71 by 22 at x
    // 14, y 4: (100 - 75) / 2 + 2 = 14 and (30 - 22) / 2 = 4. At width 60 the left edge is clamped
    // to 0 and the box is 60 wide.
    const auto s = height <= 30 ? 22 : 24;
    const auto left = std::max (0, std::min (std::max (width - 71, 0), (width - 75) / 2 + 2));
    const auto top = std::max (0, std::min (std::max (height - s, 0), (height - s) / 2));
    return {left, top, std::max (0, std::min (width, 71)), std::max (0, std::min (height, s))};
}

void CloudItemLocationFlagsComponent::resized()
{
    const auto box = computeContentBox (getWidth(), getHeight());

    if (spinner != nullptr)
        spinner->setBounds (juce::Rectangle<int> (box.getHeight(), box.getHeight())
                                .withCentre (box.getCentre())
                                .withY (box.getY()));

    if (downloadButton != nullptr)
        downloadButton->setBounds (box.getX() + 3, box.getY() + 3, std::max (0, box.getWidth() - 6),
                                   std::max (0, box.getHeight() - 6));

    if (purchaseButton != nullptr)
        purchaseButton->setBounds (box);

    if (packOnlyButton != nullptr)
        packOnlyButton->setBounds (box);
}

void CloudItemLocationFlagsComponent::paint (juce::Graphics& g)
{
    if ((!item.isNull() && item.isDirectory()) || spinner != nullptr || downloadButton != nullptr ||
        purchaseButton != nullptr)
        return;

    drawLocationIcon (g, getLocalBounds(), item);
}

CloudItemLocationFlagsComponent::LocationIcon
CloudItemLocationFlagsComponent::chooseLocationIcon (const CloudItem& item)
{
    LocationIcon icon;

    // An item neither in the main database nor for sale is returned with the default icon, as is
    // one being downloaded, for which the cell shows a spinner.
    if (item.isNull() || !(item.isInMainDatabase() || item.isPurchasable()))
        return icon;

    const auto state = stateCellDownloadStateOf (item);

    if (state == stateCellDownloading)
        return icon;

    if (state == 1 || item.isDirectory())
    {
        icon.colour = SvColours::accent;
        icon.iconId = item.isSynced() ? stateCellDiskCloudIcon : stateCellDiskIcon;
    }
    else if (item.isSynced() || state == stateCellDownloadFailed)
    {
        // A failed download shows the cloud in red even for an item that is not synced: the
        // row must tell that the file is not here, not go blank.
        icon.colour = SvColours::searchRowTextFg.withAlpha (0.5f);
        icon.iconId = stateCellCloudIcon;
    }

    // Applied last so that it overrides the colour chosen above. State 3 and not synced gives a
    // red cloud; a file in state 0 and not synced gets no icon.
    if (state == stateCellDownloadFailed)
        icon.colour = juce::Colour (0xffff0000);

    return icon;
}

void CloudItemLocationFlagsComponent::drawLocationIcon (juce::Graphics& g, juce::Rectangle<int> rect,
                                                        const CloudItem& item)
{
    const auto icon = chooseLocationIcon (item);

    if (icon.iconId == 0)
        return;

    const juce::Rectangle<int> square (rect.getX() + (rect.getWidth() - 22) / 2,
                                       rect.getY() + (rect.getHeight() - 22) / 2, 22, 22);
    drawIconFontGlyphAtSize (g, icon.iconId, square.toFloat(), icon.colour);
}

juce::String CloudItemLocationFlagsComponent::getTooltip()
{
    if (item.isNull())
        return stateCellPackOnlyTip;

    if (item.isDirectory())
        return {};

    // The same test as in chooseLocationIcon(), so the pack hint appears where no icon is drawn.
    if (!(item.isInMainDatabase() || item.isPurchasable()))
        return stateCellPackOnlyTip;

    // The flag is tested as well, because the state is still 0 until the job has started.
    if (downloadRequested || downloadState == stateCellDownloading)
        return "Downloading...";

    const bool synced = item.isSynced();

    if (downloadState == 1)
        return synced ? "You have downloaded this file." : "This file is stored on your computer.";

    if (synced || downloadState == stateCellDownloadFailed)
        return synced ? "This file is stored in the cloud."
                      : "An error occurred while downloading this file.";

    return {};
}

//==============================================================================
void CloudItemLocationFlagsComponent::buttonClicked (juce::Button* button)
{
    if (button == packOnlyButton.get() && renderer != nullptr)
    {
        auto& actions = renderer->cellActions;
        const bool insideProductPage = actions.isInsideProductPage && actions.isInsideProductPage (*this);
        const auto productId = item.isNull() ? -1 : item.getProductId();

        // The hook takes precedence over the purchase manager and gets the price the button shows
        // plus a fresh random uuid.
        if (actions.purchasePackAtPrice)
            actions.purchasePackAtPrice (productId, packOnlyButton->getPrice(), juce::Uuid(),
                                         insideProductPage);
        else if (auto* purchases = renderer->services.getPurchaseActionManager())
            purchases->offerWholePack (productId, insideProductPage);
    }
    else if (button == downloadButton.get())
    {
        // This can delete the clicked button by way of refresh(), so the method returns without
        // using it again.
        requestDownload();
        return;
    }

    refresh();
}

void CloudItemLocationFlagsComponent::requestDownload()
{
    // A second click, or an item whose state has moved on since the button was drawn, starts no
    // job; refresh() brings the cell in line with the state.
    if (downloadRequested || stateCellDownloadStateOf (item) != 0 || item.isNull())
    {
        refresh();
        return;
    }

    // Set before refresh() so that the spinner replaces the button at once, while the stored state
    // is still 0.
    downloadRequested = true;

    std::function<bool (const CloudItem&)> download;
    std::function<void (const CloudItem&)> install;
    std::function<void (std::function<void()>)> runner;
    SvThreadPool* pool = nullptr;

    if (renderer != nullptr)
    {
        download = renderer->cellActions.downloadFile;
        install = renderer->cellActions.installDownloadedFile;
        runner = renderer->cellActions.runInBackground;
        pool = renderer->services.threadPool;
    }

    // Captures copies and no pointer to the cell, since the cell may be given another row or
    // deleted before the job ends.
    auto job = [jobItem = item, download, install] { downloadItemJob (jobItem, download, install); };

    if (runner)
        runner (std::move (job));
    else if (pool != nullptr)
        pool->getThreadPool().addJob (std::move (job));
    else
        downloadRequested = false; // nothing can run it: offer the button again

    refresh();
}

void CloudItemLocationFlagsComponent::downloadItemJob (const CloudItem& item,
                                                       std::function<bool (const CloudItem&)> download,
                                                       std::function<void (const CloudItem&)> install)
{
    auto* database = item.isNull() ? nullptr : item.getDatabase();

    if (database == nullptr)
        return;

    {
        // The block closes the transaction before the transfer starts, so that it is not held open
        // for as long as the download takes.
        const ScopedTransaction transaction (database->getDb());
        item.setLocalFileState (stateCellDownloading);
    }

    bool downloaded = false;

    try
    {
        // An empty function counts as a failed download, and so does an exception; both continue
        // to the state check below instead of leaving the item in state 2.
        downloaded = download != nullptr && download (item);
    }
    catch (...)
    {
        downloaded = false;
    }

    // The downloader records the outcome; one that did not (or could not run) must not leave
    // the item marked as downloading, which would spin in its row for ever.
    item.refresh();

    // An outcome the downloader wrote itself, such as 1 or 3, is kept. If the state is still 2, a
    // true result becomes 1 and a false one 3.
    if (item.getLocalFileState() == stateCellDownloading)
        item.setLocalFileState (downloaded ? 1 : stateCellDownloadFailed);

    // Runs last, when the state is recorded, and only after the downloader reported success.
    if (downloaded && install != nullptr)
        install (item);
}
