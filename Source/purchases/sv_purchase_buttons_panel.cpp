/*
 * Drives two panels of purchase buttons, one for a collection and one for a product pack, each
 * pairing a button for the whole with one for the current selection. A panel keeps its own copy of
 * the selection, asks the purchase manager for a summary of it and turns the answer into numbered
 * button states; a state fixes the label, whether the button can be clicked and what the shared
 * button base paints at the right. Clicks are judged by the summary kept from the last refresh,
 * and a purchase is followed by its request id until its end is reported. The collection panel
 * adds up its price from item attributes, while the pack panel fetches its price on a thread,
 * under a lock, and refreshes through an async update or a polling timer.
 */
#include "sv_purchase_buttons_panel.h"

#include <api/product_information_database.h>
#include <api/sv_api.h>
#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_utilities.h>
#include <network/curl_worker_thread.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_layout_holder.h>

namespace
{
// Names the source in the log event that a failed pack price look-up posts.
constexpr const char* buttonsPanelSource = "Source/sv_purchase_buttons_panel";

using ShowItemInLibraryMessage = SimpleMessageManager::Message<20, juce::Uuid>;

const juce::String topUpTooltip = "Top up your points by buying more at our website";
const juce::String notPurchasableTooltip =
    "Items marked as Not Purchasable cannot be bought on their own, but are "
    "included if the full pack is purchased.";
const juce::String selectionTooltip = "Purchase the current selection";

// Used for drawing labels and for measuring them in paintWithColours; the two must agree, or
// labels would be cut short or leave a gap.
juce::Font buyButtonFont()
{
    return juce::Font (14.0f);
}

/** The icon of the registry, in a square at the right end of the area. */
void drawRegistryIcon (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> square,
                       juce::Colour colour)
{
    // With no icon registry instance nothing is drawn, and the rest of the button still paints.
    if (auto* icons = SvCustomIcons::getInstance())
        icons->drawIcon (g, icons->findIconId (name), square, &colour);
}

/** A cash price as the shop writes it: two decimals. */
juce::String formatPanelCashPrice (float cash)
{
    return juce::String (cash, 2);
}

/** Ends the panel thread's web request when the thread is to stop, so that it stops in time. */
void cancelPanelThreadTransfers (juce::Thread& thread)
{
    // A thread that is not running has a null id, so there is nothing to cancel. The worker is
    // fetched without creating it, as one that does not exist holds no requests.
    if (const auto id = thread.getThreadId(); id != nullptr)
        if (auto* transfers = CurlWorkerThread::getInstanceWithoutCreating())
            transfers->cancelRequestsFor (id);
}

// Items that cannot be bought separately still count as something here: a selection of one such
// item must show the disabled "not purchasable" look and not be hidden. Items already in the
// library do not count.
bool hasNothingToBuy (const PurchaseSummary& summary)
{
    return summary.items.empty() && summary.notPurchasableCount == 0;
}

// An exact match is enough: a balance of 10 covers a total of 10.
bool isAffordable (const PurchaseSummary& summary)
{
    return summary.pointsBalance >= summary.totalPoints;
}

// A negative value in one of these four fields means that the price is not known. Zero is a real
// price and passes.
bool allPointPricesKnown (const PackPriceInfo& p)
{
    return p.originalPrice >= 0 && p.priceNowForUser >= 0 && p.pointsSpentOnSeparateItems >= 0 &&
           p.priceIfItemsBoughtSeparately >= 0;
}

/** What a selection button shows for a summary; the top-up check is the panels' own. */
struct PanelSummaryLook
{
    // Numbered as in applySelectionLook, except that the owned state is the caller's own constant.
    int state;
    juce::String text;
};

// The order of the tests matters. Two owned items and nothing else give the owned state, an empty
// selection gives 0, and one item that cannot be bought separately gives 2. Anything with at least
// one item to buy gives 1, even when owned or unpurchasable items are mixed in.
PanelSummaryLook lookForSummary (const PurchaseSummary& summary, int ownedState)
{
    if (summary.alreadyInLibraryCount > 0 && hasNothingToBuy (summary))
        return {ownedState, {}};

    if (hasNothingToBuy (summary))
        return {0, "Selection"};

    if (summary.items.empty())
        return {2, "Selection"};

    // The singular is kept for a selection of exactly one item. One item to buy plus one already
    // owned reads "Buy Selection", not "Buy Item".
    const bool oneItem =
        summary.items.size() == 1 && summary.alreadyInLibraryCount == 0 && summary.notPurchasableCount == 0;
    return {1, oneItem ? "Item" : "Selection"};
}

/** The selection button's looks, in the collection numbering (the product one maps onto it). */
void applySelectionLook (SvBuyButtonBase& button, juce::String& label, int commonState,
                         const juce::String& stateText)
{
    // States 3 and 4 have fixed labels and ignore stateText, which is why callers pass an empty
    // text with them. State 2 shows the text without "Buy" in front, as it cannot be clicked.
    switch (commonState)
    {
        case 1:
            label = "Buy " + stateText;
            button.setEnabled (true);
            button.setVisible (true);
            break;
        case 2:
            label = stateText;
            button.setEnabled (false);
            button.setVisible (true);
            break;
        case 3:
            label = "In Your Library";
            button.setEnabled (false);
            button.setVisible (true);
            break;
        case 4:
            label = "Top Up Points";
            button.setEnabled (true);
            button.setVisible (true);
            break;
        // State 0 and numbers without a case of their own end here. A hidden button takes no room
        // in layOutPanel.
        default: // hidden
            label = stateText;
            button.setEnabled (false);
            button.setVisible (false);
            break;
    }
}

// Must follow the same numbering as applySelectionLook, so that label and content agree: 4 gives
// "Top Up Points" there and the number of missing points here.
SvBuyButtonBase::Content selectionContentFor (int commonState)
{
    switch (commonState)
    {
        case 1:
            return SvBuyButtonBase::Content::price;
        case 2:
            return SvBuyButtonBase::Content::notPurchasable;
        case 3:
            return SvBuyButtonBase::Content::tick;
        case 4:
            return SvBuyButtonBase::Content::missingPoints;
        default:
            return SvBuyButtonBase::Content::none;
    }
}

// Wraps each selected item in a shared pointer, the form in which the panels keep the selection
// and pass it to the purchase manager and to referencesFor.
std::vector<std::shared_ptr<CloudItem>> takeSelection (CloudItemSelectionProvider& provider)
{
    std::vector<std::shared_ptr<CloudItem>> items;

    for (auto& item : provider.getSelectedItems (0))
        items.push_back (std::make_shared<CloudItem> (std::move (item)));

    return items;
}

// Keeps the order but skips null entries, so the result can be shorter than the input.
std::vector<ItemReference> referencesFor (const std::vector<std::shared_ptr<CloudItem>>& items)
{
    std::vector<ItemReference> references;

    for (const auto& item : items)
        if (item != nullptr)
            references.push_back (ItemReference::forItem (*item));

    return references;
}

// The cast gives null when there is no manager or it is of another type. The panels therefore test
// the pointer before each use.
PurchaseActionManager* findPurchaseManager (const SystemContext& services)
{
    return dynamic_cast<PurchaseActionManager*> (services.getPurchaseActionManager());
}

void hideBrowserOverlay (const SystemContext& services)
{
    if (auto* holder = services.getLayoutHolder())
        holder->removeOverlay();
}

/** The top button takes min(height, 35) pixels; the lower one, when shown, sits below a gap. */
void layOutPanel (juce::Component& panel, juce::Component& top, std::initializer_list<juce::Component*> lower)
{
    // With a height of 100 the top button takes 35, the gap 10 and the lower one 35, starting at
    // 45. With a height of 40 only 5 pixels remain; the gap takes them all and the lower one gets
    // height 0, never a negative one.
    const int width = panel.getWidth(), height = panel.getHeight();
    const int topHeight = juce::jmin (height, 35);
    top.setBounds (0, 0, width, topHeight);

    // Nothing below is placed while all of it is hidden, so code that changes visibility has to
    // call resized() afterwards, as both updateButtons methods do.
    bool anyShown = false;

    for (auto* c : lower)
        anyShown = anyShown || c->isVisible();

    if (!anyShown)
        return;

    const int rest = height - topHeight;
    const int gap = juce::jmin (rest, 10);

    // The lower components all get the same bounds: in the pack panel the selection button and the
    // price warning share one place.
    for (auto* c : lower)
        c->setBounds (0, topHeight + gap, width, juce::jmin (rest - gap, 35));
}
} // namespace

//==============================================================================
SvBuyButtonBase::SvBuyButtonBase (const juce::String& buttonName, bool product)
    : juce::Button (buttonName), productStyle (product)
{
}

SvBuyButtonBase::~SvBuyButtonBase() = default;

// Shows or removes the spinner. Busy is separate from enabled: a busy button keeps its state and
// label, and only its content at the right gives way to the spinner. Calling this with true again
// replaces the spinner with a new one.
void SvBuyButtonBase::setBusy (bool shouldBeBusy)
{
    busy = shouldBeBusy;

    if (busy)
    {
        spinner = std::make_unique<TransparentSpinner> (SvColours::purchasePanelHighlight);
        // Lets clicks and hovering pass through the spinner to the button beneath.
        spinner->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*spinner);
        // The button's own size has not changed, so the new spinner has to be placed by an
        // explicit call.
        resized();
    }
    else
    {
        spinner.reset();
    }

    repaint();
}

void SvBuyButtonBase::resized()
{
    if (spinner == nullptr)
        return;

    // Keeps the spinner 8 pixels from top and bottom and 10 from the right. A button of 200 by 35
    // gives a square of 19 at x = 171.
    const int h = getHeight() - 16;
    const int w = juce::jmin (h, getWidth() - 20);
    spinner->setBounds (getWidth() - 10 - w, 8, w, h);
}

void SvBuyButtonBase::paintBackground (juce::Graphics& g, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 3.0f);
}

void SvBuyButtonBase::paintLabel (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (buyButtonFont());
    g.drawText (label, area, juce::Justification::centredLeft, true);
}

// Paints background, label and content from two flags. Owned buttons have the inactive background
// but the active label colour, so they read clearly without looking like an offer. With
// hoverContent false the content keeps its normal colour under the mouse, which the collection
// button uses in its top-up state.
void SvBuyButtonBase::paintWithColours (juce::Graphics& g, bool activeState, bool ownedState,
                                        bool hoverContent)
{
    const bool over = isMouseOver (true);
    const auto background = activeState
                                ? (over ? SvColours::packBuyButtonBgHover : SvColours::packBuyButtonBgActive)
                                : SvColours::packBuyButtonBgInctive;
    const auto labelColour = ownedState ? SvColours::packBuyButtonFgActive
                             : activeState
                                 ? (over ? SvColours::packBuyButtonFgHover : SvColours::packBuyButtonFgActive)
                                 : SvColours::packBuyButtonFgInctive;
    const auto contentColour = (activeState && hoverContent && over) ? SvColours::packBuyButtonFgHover
                                                                     : SvColours::packBuyButtonFgActive;

    paintBackground (g, background);

    const auto inner = getLocalBounds().reduced (16, 8);
    // The label takes its measured width plus 10, but no more than there is. In a button 200 wide
    // the inner width is 168; a label measuring 80 takes 90 and leaves 78 for the content.
    const int labelWidth =
        juce::jmin (inner.getWidth(), juce::roundToInt (buyButtonFont().getStringWidthFloat (label)) + 10);
    auto rest = inner;
    const auto labelArea = rest.removeFromLeft (labelWidth);
    paintLabel (g, labelArea, labelColour);

    // The spinner sits where the content would be drawn, so the content is left out while busy.
    if (!busy)
        paintStateContent (g, rest, contentColour);
}

// Draws the price in one of two styles. The plain style shows just the number, or a dash when
// disabled. The product style adds "FREE" for 0 and shows either points with an icon or, when the
// balance is too small, the cash price.
void SvBuyButtonBase::paintPrice (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (buyButtonFont());
    const bool disabled = !isEnabled();

    if (!productStyle)
    {
        const auto number = disabled ? juce::String ("-") : juce::String (price);
        g.drawText (number, area.withTrimmedRight (1), juce::Justification::centredRight, false);
        return;
    }

    const auto priceText = disabled     ? juce::String ("-")
                           : price == 0 ? juce::String ("FREE")
                                        : juce::String (price);

    // The icon's square is cut from the right end first, so that the right-aligned number stops
    // one pixel short of it.
    if (!needsMorePoints)
    {
        const int side = area.getHeight();
        auto textArea = area;
        const auto square = textArea.removeFromRight (side);
        drawRegistryIcon (g, "point", square.toFloat(), colour);
        textArea.removeFromRight (1);
        g.drawText (priceText, textArea, juce::Justification::centredRight, false);
        return;
    }

    // Stays empty when the cash price is -1, the mark for "not known", so no false amount is
    // painted. A cash price of 4.5 appears as 4.50 behind the currency sign.
    juce::String cashText;

    if (disabled)
        cashText = "-";
    else if (price == 0)
        cashText = "FREE";
    else if (cashPrice != -1.0f)
        cashText = juce::String::fromUTF8 ("\xc2\xa3") + formatPanelCashPrice (cashPrice);

    g.drawText (cashText, area, juce::Justification::centredRight, false);
}

void SvBuyButtonBase::paintStateContent (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    switch (content)
    {
        case Content::price:
            paintPrice (g, area, colour);
            break;

        case Content::tick:
        {
            const int side = area.getHeight();
            drawRegistryIcon (g, "tick-black", area.removeFromRight (side).reduced (2).toFloat(), colour);
            break;
        }

        case Content::missingPoints:
        {
            // The left 50 pixels stay free; the number and the word "required" share what is left,
            // one above the other.
            auto rest = area.withTrimmedLeft (50);
            const auto upper = rest.removeFromTop (rest.getHeight() / 2);
            g.setColour (colour);
            g.setFont (buyButtonFont());
            g.drawText (juce::String (missingPoints), upper, juce::Justification::centred, false);
            g.setFont (juce::Font (11.2f));
            g.drawText ("required", rest, juce::Justification::centred, false);
            break;
        }

        case Content::notPurchasable:
            g.setColour (colour);
            g.setFont (buyButtonFont());
            g.drawText ("not purchasable", area, juce::Justification::centredRight, true);
            break;

        case Content::none:
            break;
    }
}

// Applies label, enablement and content in one go. A null label keeps the present one, which pack
// states 4 and 5 rely on. It does not itself ask for a repaint; that is left to the caller.
void SvBuyButtonBase::showLook (const Look& look)
{
    if (look.label != nullptr)
        label = look.label;

    setEnabled (look.enabled);
    content = look.content;
}

//==============================================================================
SvCollectionPurchaseButtonsPanel::BuyCollectionButton::BuyCollectionButton()
{
    setComponentID ("buy_collection_button");
    setState (0);
}

// updateButtons chooses the number: 1 when none of the items are held, 2 when some are, 3 when
// nothing is left to pay, 6 for a collection without items and 7 when the balance is below the
// price. States 1 and 2 look alike.
void SvCollectionPurchaseButtonsPanel::BuyCollectionButton::setState (int newState)
{
    state = newState;

    switch (state)
    {
        case 1:
        case 2: showLook ({ "Buy collection", true, Content::price }); break;
        case 3: showLook ({ "You own this collection", true, Content::tick }); break;
        case 6: showLook ({ "Collection is empty", false, Content::none }); break;
        case 7: showLook ({ "Top up points", true, Content::missingPoints }); break;
        default: label = "Getting price";
    }
}

void SvCollectionPurchaseButtonsPanel::BuyCollectionButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool active = state == 1 || state == 2 || state == 7;
    paintWithColours (g, active, state == 3, state != 7);
}

//==============================================================================
SvCollectionPurchaseButtonsPanel::BuySelectionButton::BuySelectionButton()
{
    setComponentID ("buy_button_sidebar");
}

void SvCollectionPurchaseButtonsPanel::BuySelectionButton::setState (int newState,
                                                                     const juce::String& stateText)
{
    // The stored tooltip is cleared because getTooltip works its text out from the state.
    setTooltip ({});
    state = newState;
    applySelectionLook (*this, label, state, stateText);
    setContent (selectionContentFor (state));
    repaint();
}

void SvCollectionPurchaseButtonsPanel::BuySelectionButton::showSummary (const PurchaseSummary& s)
{
    const auto look = lookForSummary (s, ownedState);

    // Just state 1 draws the price, so in other states the old value may stay in the field.
    if (look.state == 1)
        price = s.totalPoints;

    setState (look.state, look.text);
}

juce::String SvCollectionPurchaseButtonsPanel::BuySelectionButton::getTooltip()
{
    if (state == topUpState)
        return topUpTooltip;

    return state == 2 ? notPurchasableTooltip : selectionTooltip;
}

void SvCollectionPurchaseButtonsPanel::BuySelectionButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool active = state == 1 || state == topUpState;
    paintWithColours (g, active, state == ownedState, true);
}

//==============================================================================
SvCollectionPurchaseButtonsPanel::SvCollectionPurchaseButtonsPanel (SystemContext servicesToUse,
                                                                    const juce::Uuid& collection,
                                                                    SelectionManager& selectionManagerToUse,
                                                                    CloudItemSelectionProvider* provider,
                                                                    LocalSampleDatabase* database)
    : collectionDatabase (database), services (std::move (servicesToUse)),
      selectionManager (selectionManagerToUse), ownSelectionProvider (provider),
      manager (findPurchaseManager (services)), collectionId (collection)
{
    // The manager was looked up through the member services, as the argument had already been
    // moved from. For that, services must be declared before manager in the class.
    addAndMakeVisible (collectionButton);
    addAndMakeVisible (selectionButton);
    collectionButton.addListener (this);
    selectionButton.addListener (this);
    selectionManager.addListener (this);

    if (auto* m = manager.get())
        m->addListener (this);

    if (services.localDatabase != nullptr)
        if (auto* notifier = services.localDatabase->getNotifier())
            notifier->addListener (this);

    // Reads the items and gives both buttons their first real state, so it comes after the manager
    // and the listeners are set up.
    reloadCollectionItems();
}

// Takes the panel off the lists of the objects it registered with; an entry left behind would be
// called after the panel is gone. The conditions mirror those in the constructor.
SvCollectionPurchaseButtonsPanel::~SvCollectionPurchaseButtonsPanel()
{
    selectionManager.removeListener (this);

    if (auto* m = manager.get())
        m->removeListener (this);

    if (services.localDatabase != nullptr)
        if (auto* notifier = services.localDatabase->getNotifier())
            notifier->removeListener (this);
}

// Without a collection database the list stays empty, and updateButtons then shows the collection
// as empty.
void SvCollectionPurchaseButtonsPanel::readCollectionItems()
{
    collectionItems.clear();

    if (collectionDatabase == nullptr)
        return;

    for (const auto& uuid : collectionDatabase->getFileItemsBelow())
        collectionItems.push_back (
            std::make_shared<CloudItem> (CloudItem::forUuid (collectionDatabase, uuid)));
}

void SvCollectionPurchaseButtonsPanel::reloadCollectionItems()
{
    readCollectionItems();
    updateButtons();
}

// Works everything out afresh from the selection, the items and the manager, so it can be called
// after any change. Without a manager the summary is a default one and the balance counts as 0.
void SvCollectionPurchaseButtonsPanel::updateButtons()
{
    auto* m = manager.get();
    summary = m != nullptr ? m->getSelectionPurchaseSummary (selection) : PurchaseSummary{};

    selectionButton.setBusy (!pendingRequestId.isNull());
    selectionButton.showSummary (summary);

    // Comes after showSummary because it replaces the look just set. A total of 12 with a balance
    // of 5 shows 7 points as missing.
    if (!hasNothingToBuy (summary) && !isAffordable (summary))
    {
        selectionButton.missingPoints = juce::jmax (0, summary.totalPoints - summary.pointsBalance);
        selectionButton.setState (BuySelectionButton::topUpState, {});
    }

    // Adds up only what is not held locally. Items at 3, 5 and 4 points, with the second one held,
    // give 7. An attribute without a number counts as 0, and a negative one is raised to 0 so that
    // it cannot lower the sum.
    int sum = 0;
    bool anyHeld = false;

    for (const auto& item : collectionItems)
    {
        const bool held =
            services.localDatabase != nullptr && services.localDatabase->containsItem (item->getUuid());
        anyHeld = anyHeld || held;

        if (!held)
            sum += juce::jmax (0, item->getAttribute ("points").getIntValue());
    }

    collectionButton.price = sum;
    const int balance = m != nullptr ? m->getPointsBalance() : 0;

    // The empty case must be tested first: its sum is 0 as well and would otherwise read as an
    // owned collection.
    if (collectionItems.empty())
        collectionButton.setState (6);
    else if (sum == 0)
        collectionButton.setState (3);
    else if (balance < sum)
    {
        // With a sum of 7 and a balance of 5, the button asks for 2 more points.
        collectionButton.missingPoints = sum - balance;
        collectionButton.setState (7);
    }
    else if (anyHeld)
        collectionButton.setState (2);
    else
        collectionButton.setState (1);

    repaint();
    // The selection button may just have been shown or hidden, which changes the layout but not
    // the panel's size.
    resized();
}

void SvCollectionPurchaseButtonsPanel::resized()
{
    layOutPanel (*this, collectionButton, {&selectionButton});
}

void SvCollectionPurchaseButtonsPanel::buttonClicked (juce::Button* button)
{
    auto* m = manager.get();

    if (m == nullptr)
        return;

    if (button == &selectionButton)
    {
        // The balance is tested along with the state, so a purchase is sent only if the summary
        // last shown covers its total; otherwise the click leads to buying points.
        if (selectionButton.getState() != BuySelectionButton::topUpState && isAffordable (summary))
        {
            // A default-constructed Uuid is a new random id, unlike Uuid::null(). It is stored
            // before the call, so that a notification arriving during the call can already be
            // matched to it.
            pendingRequestId = juce::Uuid();
            m->purchaseItems (referencesFor (selection), pendingRequestId);
        }
        else
        {
            m->buyMorePoints();
        }
    }
    else if (button == &collectionButton)
    {
        if (collectionButton.getState() == 7)
        {
            m->buyMorePoints();
            return;
        }

        // Chooses items by the same test as the price sum in updateButtons, so the request covers
        // what the shown price was made of. Without a local database all items count as not held.
        std::vector<std::shared_ptr<CloudItem>> missing;

        for (const auto& item : collectionItems)
            if (services.localDatabase == nullptr || !services.localDatabase->containsItem (item->getUuid()))
                missing.push_back (item);

        pendingRequestId = juce::Uuid();
        m->purchaseItems (referencesFor (missing), pendingRequestId);
    }
}

// Follows the panel's own provider and ignores selections made elsewhere, as well as a null
// provider.
void SvCollectionPurchaseButtonsPanel::selectionChanged (CloudItemSelectionProvider* provider)
{
    if (provider != ownSelectionProvider || provider == nullptr)
        return;

    selection = takeSelection (*provider);
    updateButtons();
}

void SvCollectionPurchaseButtonsPanel::selectionCleared()
{
    selection.clear();
    updateButtons();
}

// Items may have entered or left the library, which alters both the price sum and the choice
// between states 1 and 2.
void SvCollectionPurchaseButtonsPanel::cloudItemsChanged (CloudItemNotifier&, int)
{
    updateButtons();
}

// The id is not looked at: the refresh reads everything anew, whoever began the purchase.
void SvCollectionPurchaseButtonsPanel::purchaseStarted (const juce::Uuid&)
{
    updateButtons();
}

void SvCollectionPurchaseButtonsPanel::purchaseQueueUpdated()
{
    updateButtons();
}

// Reacts to the request this panel sent last; other ids leave the spinner and the state as they
// are.
void SvCollectionPurchaseButtonsPanel::purchaseFinished (const juce::Uuid& requestId, bool success)
{
    if (pendingRequestId.isNull() || requestId != pendingRequestId)
        return;

    // Cleared before updateButtons below, which shows the spinner for as long as an id is pending.
    pendingRequestId = juce::Uuid::null();
    hideBrowserOverlay (services);

    // Only a purchase that went through may claim the items are in the library; any other
    // outcome shows what the selection stands at now.
    if (success)
    {
        // The owned look is set directly, without asking for a new summary, and lasts until the
        // next updateButtons call.
        selectionButton.setBusy (false);
        selectionButton.setState (BuySelectionButton::ownedState, {});
    }
    else
    {
        updateButtons();
    }
}

//==============================================================================
SvProductPurchaseButtonsPanel::BuyPackButton::BuyPackButton()
{
    setComponentID ("buy_pack_sidebar");
    setState (0);
}

// updateButtons chooses the number: 0 while the price is being fetched, 1 for a whole pack, 2 for
// one bought in part, 3 for an owned one, 4 when a point price is unknown and 5 when the product
// is not enabled for sale.
void SvProductPurchaseButtonsPanel::BuyPackButton::setState (int newState)
{
    state = newState;

    switch (state)
    {
        case 1: showLook ({ "Buy Pack", true, Content::price }); break;
        case 2: showLook ({ "Complete Pack", true, Content::price }); break;
        case 3: showLook ({ "In Your Library", true, Content::tick }); break;
        case 4: showLook ({ nullptr, false, Content::none }); break; // the label stays
        case 5: showLook ({ nullptr, true, Content::none }); break;
        default: showLook ({ "Getting Price", false, Content::none }); break;
    }

    repaint();
}

void SvProductPurchaseButtonsPanel::BuyPackButton::paintButton (juce::Graphics& g, bool, bool)
{
    // State 5 can be clicked but is drawn in the inactive colours, as it offers no price.
    const bool active = state == 1 || state == 2;
    paintWithColours (g, active, state == 3, true);
}

//==============================================================================
SvProductPurchaseButtonsPanel::BuySelectionButton::BuySelectionButton()
{
    setComponentID ("buy_button_sidebar");
}

void SvProductPurchaseButtonsPanel::BuySelectionButton::setState (int newState, const juce::String& stateText)
{
    setTooltip ({});
    // The field keeps the product number, because getState and getTooltip are compared with
    // topUpState; only the two shared helpers get the mapped one.
    state = newState;

    // The product numbering adds two hidden states (4, 5) and moves the top-up state to 6.
    const int common = state == topUpState ? 4 : (state == 4 || state == 5) ? 0 : state;
    applySelectionLook (*this, label, common, stateText);
    setContent (selectionContentFor (common));
    repaint();
}

void SvProductPurchaseButtonsPanel::BuySelectionButton::showSummary (const PurchaseSummary& s)
{
    const auto look = lookForSummary (s, ownedState);

    if (look.state == 1)
    {
        // For a total of 12 and a balance of 5 the missing points are 7; when the balance covers
        // the total they are 0.
        price = s.totalPoints;
        missingPoints = juce::jmax (0, s.totalPoints - s.pointsBalance);
    }

    setState (look.state, look.text);
}

juce::String SvProductPurchaseButtonsPanel::BuySelectionButton::getTooltip()
{
    if (state == topUpState)
        return topUpTooltip;

    return state == 2 ? notPurchasableTooltip : selectionTooltip;
}

void SvProductPurchaseButtonsPanel::BuySelectionButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool active = state == 1 || state == topUpState;
    paintWithColours (g, active, state == ownedState, true);
}

//==============================================================================
SvProductPurchaseButtonsPanel::SvProductPurchaseButtonsPanel (SystemContext servicesToUse, int product,
                                                              SelectionManager& selectionManagerToUse,
                                                              CloudItemSelectionProvider* provider)
    : juce::Thread ("sv product info downloader"), services (std::move (servicesToUse)), productId (product),
      selectionManager (selectionManagerToUse), ownSelectionProvider (provider),
      manager (findPurchaseManager (services))
{
    // Read once, so a later change in the product database does not reach this panel. Without that
    // database the product counts as not for sale.
    enabledForSale = services.productDatabase != nullptr &&
                     ProductInfo (productId, *services.productDatabase).getProductInt ("enabled") == 1;

    packCheaperLabel.setText ("Selection price greater than pack price", juce::dontSendNotification);
    packCheaperLabel.setTooltip (
        "The selection you have made is more expensive than the discounted pack price.");

    packButton.setState (0);
    // Reading price without the lock works here because the thread that writes it is started
    // further down.
    packButton.price = price.priceNowForUser;
    packButton.cashPrice = price.gbpPrice;
    packButton.needsMorePoints = false;
    selectionButton.showSummary (summary);

    addAndMakeVisible (packButton);
    addAndMakeVisible (selectionButton);
    // Added hidden; updateButtons shows it when the pack is the better offer.
    addChildComponent (packCheaperLabel);
    packButton.addListener (this);
    selectionButton.addListener (this);

    // From here on the thread may write price, so it has to be read under priceLock.
    startThread();
    selectionManager.addListener (this);

    if (auto* m = manager.get())
        m->addListener (this);

    // If the look-up already holds the lock, this call starts the polling timer.
    updateButtons();
}

SvProductPurchaseButtonsPanel::~SvProductPurchaseButtonsPanel()
{
    // Listeners go first, so that purchaseFinished cannot start the thread again while it is being
    // stopped.
    selectionManager.removeListener (this);

    if (auto* m = manager.get())
        m->removeListener (this);

    stopTimer();
    cancelPendingUpdate();
    cancelLookup();
    // The thread has to be finished before the members are destroyed, since run() uses services,
    // price and priceLock.
    stopThreadOrCrash (*this, 20000);
}

// The exit flag is set before the transfer is cancelled, so that run() finds it as soon as the
// request returns and leaves without storing a price.
void SvProductPurchaseButtonsPanel::cancelLookup()
{
    signalThreadShouldExit();
    cancelPanelThreadTransfers (*this);
}

// Asks the thread to stop but does not wait. The flag keeps purchaseFinished from starting it
// again, which would turn canBeDeleted() back to false.
void SvProductPurchaseButtonsPanel::prepareForDeletion()
{
    beingDeleted = true;
    cancelLookup();
}

// False until run() has returned. Deleting the panel earlier makes its destructor do the waiting.
bool SvProductPurchaseButtonsPanel::canBeDeleted()
{
    return !isThreadRunning();
}

void SvProductPurchaseButtonsPanel::run()
{
    // Declared outside the locked block, so it is destroyed after the lock is released, also on
    // the early return.
    std::unique_ptr<ConnectionRetirer> retirer;

    if (services.productDatabase != nullptr)
        retirer = std::make_unique<ConnectionRetirer> (services.productDatabase->getDatabase());

    {
        // Held across the whole request: a failed tryEnter is how updateButtons learns that a
        // look-up is still running.
        const juce::ScopedLock sl (priceLock);

        // The look-up fills a record of its own; the shared one changes only once it is whole.
        PackPriceInfo lookedUp;
        // A stop request that came before this point saves the web request. A null client gives
        // the same cancelled outcome, which is handled below as a failure.
        const int result = services.apiClient != nullptr && !threadShouldExit()
                               ? services.apiClient->getPackPriceInfo (productId, &lookedUp)
                               : (int)ServerOutcome::cancelled;

        // Tested before the result, so that a request cut short by closing the panel is not logged
        // as a failed look-up.
        if (threadShouldExit())
            return; // the panel is going: nobody will read the price

        if (result != ServerOutcome::success)
        {
            LogEvent ({}, Criticality::warning, "could not get pack price", buttonsPanelSource, __LINE__)
                .post();
            // Drops whatever a failed request may have filled in. The default record then replaces
            // any earlier price too.
            lookedUp = PackPriceInfo{};
        }

        price = lookedUp;
    }

    // Sent after the block has ended, so the lock is free when updateButtons tries it. The async
    // update moves the work to the message thread, where components may be changed.
    triggerAsyncUpdate();
}

void SvProductPurchaseButtonsPanel::handleAsyncUpdate()
{
    updateButtons();
}

void SvProductPurchaseButtonsPanel::timerCallback()
{
    // A false result means the lock was still held, and the timer keeps running for another try.
    if (updateButtons())
        stopTimer();
}

// Refreshes the summary, both buttons and the price warning. Later steps replace states set by
// earlier ones, so their order is their precedence. Returns true once the price record could be
// taken, false while a look-up holds it.
bool SvProductPurchaseButtonsPanel::updateButtons()
{
    auto* m = manager.get();
    summary = m != nullptr ? m->getSelectionPurchaseSummary (selection) : PurchaseSummary{};
    const int balance = summary.pointsBalance;

    packButton.setBusy (false);
    selectionButton.setBusy (!pendingRequestId.isNull());

    // Take the lock without waiting: the look-up holds it for its whole request. Once taken,
    // the finished record becomes the one the buttons show; while the look-up runs, the last
    // one taken stands in for the warning below.
    const bool locked = priceLock.tryEnter();

    if (locked)
    {
        // The copy lets the rest of this method, and later clicks, use the price without holding
        // the lock.
        shownPrice = price;
        priceLock.exit();
    }

    const auto& p = shownPrice;

    // Warns when the pack costs less than the selection and the balance can pay for it. A
    // selection of 30 against a pack at 25 with a balance of 40 shows the label and hides the
    // selection button through state 5; with a balance of 20 the normal summary look is used.
    // Unknown prices rule the warning out.
    if (allPointPricesKnown (p) && summary.totalPoints > p.priceNowForUser && balance >= p.priceNowForUser)
    {
        packCheaperLabel.setVisible (true);
        selectionButton.setState (5, {});
    }
    else
    {
        packCheaperLabel.setVisible (false);
        selectionButton.showSummary (summary);
    }

    if (!locked)
    {
        // Tries again in half a second and shows "Getting Price" meanwhile. Returning here keeps
        // the steps below from painting the earlier record as a current price.
        startTimer (500);
        packButton.setState (0);
        repaint();
        resized();
        return false;
    }

    if (p.isPurchasedAlready)
    {
        packButton.setState (3);
        selectionButton.setState (4, {});
    }
    else
    {
        packButton.setState (p.isPartialPurchase ? 2 : 1);
    }

    packButton.price = p.priceNowForUser;
    packButton.cashPrice = p.gbpPrice;
    // Governs both painting and clicking: with a balance of 20 and a price of 25 the button shows
    // the cash price, and a click opens the product page instead of buying with points.
    packButton.needsMorePoints = balance < p.priceNowForUser;

    // State 4 disables the button but keeps the label set just above, so it still says "Buy Pack"
    // or "Complete Pack". An owned pack keeps its tick even if prices are unknown.
    if (!allPointPricesKnown (p) && !p.isPurchasedAlready)
        packButton.setState (4);

    // Placed last among the pack states, so it wins over the others. It too keeps the label but
    // draws no price.
    if (!enabledForSale)
        packButton.setState (5);

    // With nothing to buy in the selection, its button offers a top-up for the pack: a price of 25
    // and a balance of 20 show 5 points as required.
    if (hasNothingToBuy (summary))
    {
        if (balance < p.priceNowForUser)
        {
            selectionButton.missingPoints = p.priceNowForUser - balance;
            selectionButton.setState (BuySelectionButton::topUpState, {});
        }
    }
    else if (!isAffordable (summary))
    {
        // Here the missing points refer to the selection, not to the pack: a total of 30 with a
        // balance of 20 gives 10.
        selectionButton.setState (BuySelectionButton::topUpState, {});
        selectionButton.missingPoints = juce::jmax (0, summary.totalPoints - summary.pointsBalance);
    }

    repaint();
    resized();
    return true;
}

void SvProductPurchaseButtonsPanel::resized()
{
    layOutPanel (*this, packButton, {&selectionButton, &packCheaperLabel});
}

void SvProductPurchaseButtonsPanel::buttonClicked (juce::Button* button)
{
    auto* m = manager.get();

    if (button == &selectionButton)
    {
        // The manager is tested separately for each button, because showing an owned pack in the
        // library below works without one.
        if (m == nullptr)
            return;

        if (selectionButton.getState() != BuySelectionButton::topUpState && isAffordable (summary))
        {
            pendingRequestId = juce::Uuid();
            m->purchaseItems (referencesFor (selection), pendingRequestId);
        }
        else
        {
            m->buyMorePoints();
        }
    }
    else if (button == &packButton)
    {
        // Uses the copy that the button was painted from, so the click matches what was shown and
        // needs no lock.
        if (shownPrice.isPurchasedAlready)
        {
            // The id is null when there is no local database; the message is posted all the same.
            const auto uuid = services.localDatabase != nullptr
                                  ? services.localDatabase->findItemByProductId (productId)
                                  : juce::Uuid::null();

            if (services.messageManager != nullptr)
                services.messageManager->post<ShowItemInLibraryMessage> (uuid);
        }
        else if (m == nullptr)
        {
            return;
        }
        else if (!packButton.needsMorePoints)
        {
            // Passes on the record that was shown, so the purchase starts from the price the user
            // saw.
            m->purchasePackOrOpenShopPage (productId, shownPrice);
        }
        else
        {
            m->openProductPage (productId);
        }
    }
}

void SvProductPurchaseButtonsPanel::selectionChanged (CloudItemSelectionProvider* provider)
{
    if (provider != ownSelectionProvider || provider == nullptr)
        return;

    // The copy is replaced as a whole, and the refresh then judges the new selection against the
    // pack price.
    selection = takeSelection (*provider);
    updateButtons();
}

void SvProductPurchaseButtonsPanel::selectionCleared()
{
    selection.clear();
    updateButtons();
}

void SvProductPurchaseButtonsPanel::purchaseStarted (const juce::Uuid&)
{
    updateButtons();
}

void SvProductPurchaseButtonsPanel::purchaseQueueUpdated()
{
    updateButtons();
}

void SvProductPurchaseButtonsPanel::purchaseFinished (const juce::Uuid& requestId, bool success)
{
    // A purchase from elsewhere skips this block but still leads to the price request at the end.
    // A look-up already running is left to finish, and a panel about to be deleted starts none.
    if (!pendingRequestId.isNull() && requestId == pendingRequestId)
    {
        // Cleared before the refresh, or updateButtons would show the spinner again.
        pendingRequestId = juce::Uuid::null();
        hideBrowserOverlay (services);

        // Only a purchase that went through may claim the items are in the library.
        if (success)
        {
            selectionButton.setBusy (false);
            // Stays until the new price arrives or another event calls updateButtons, which sets
            // the state from a new summary.
            selectionButton.setState (BuySelectionButton::ownedState, {});
        }
        else
        {
            updateButtons();
        }
    }

    // What the user owns may have changed: the pack's price is asked for again.
    if (!beingDeleted && !isThreadRunning())
        startThread();
}
