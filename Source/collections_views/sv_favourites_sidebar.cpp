/*
 * Shows two lists of 100-pixel cards behind a pair of tabs: collections read from the store, and
 * pack ids taken from the favourites service. Each list view is its own ListBox model: it refills
 * an array, then updateContent() makes the list ask refreshComponentForRow() for the visible rows,
 * which reuses or creates cards. The collections view reloads at once inside a bus message, while
 * the packs view defers its rebuild through AsyncUpdater. Both follow the scrollbar setting as
 * option listeners and detach from every source before their members go. The dock keeps one flag
 * for the chosen tab, and resized() turns it into bounds and visibility.
 */
#include "sv_favourites_sidebar.h"

#include "sv_collection_cards.h"

#include <browser/sv_browser_actions.h>
#include <collections/sv_collections.h>
#include <collections/sv_undoable_collection_edits.h>
#include <database/z_sqlite.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <ui/sv_scrollbar_style.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>

namespace favouritessidebar
{
// The context's own options win over the application-wide ones. Constructors and destructors both
// look the object up here, so context.appOptions must stay the same during a view's life, or the
// listener would be removed from a different object than it was added to.
zel::AppOptions* optionsOf (const SystemContext& context)
{
    return context.appOptions != nullptr ? context.appOptions : zel::getAppOptions();
}

/** Sets up a list of 100-pixel cards on the sidebar's background. */
void setUpList (juce::ListBox& list, int rowHeight)
{
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, SvColours::sidebarHeadingBg);
    list.setOutlineThickness (0);

    // One vertical scroll step equals one whole card.
    if (auto* viewport = list.getViewport())
        viewport->setSingleStepSizes (20, rowHeight);
}

// The stored value goes through text to an integer, so a setting that does not start with a number
// counts as style 0. Without options the list keeps the scrollbars it has.
void applyScrollbarStyle (juce::ListBox& list, zel::AppOptions* options)
{
    if (auto* viewport = list.getViewport(); viewport != nullptr && options != nullptr)
        SvScrollbarStyle::apply (*viewport,
                                 options->getValue (SettingsKeys::scrollbar_style).toString().getIntValue());
}

} // namespace favouritessidebar

//==============================================================================
CreateNewCollectionButtonRow::CreateNewCollectionButtonRow (FavouriteCollectionsView& ownerView)
    : juce::Button ("create new collection button row"), owner (ownerView)
{
}

// At x 20 and y 15, a row 100 high and at least 95 wide gives 75 by 75: the right edge stops at 95
// and the height is 100 - 15 - 10. A narrower row shrinks the width, for example 60 gives 40, and
// the jmax calls keep either size from going negative.
juce::Rectangle<int> CreateNewCollectionButtonRow::getPictureArea (int width, int height)
{
    // These repeat horizontalMargin and verticalMargin, which are instance members and so out of
    // reach of a static function. Change them together, or the picture and text drift off the card
    // that paintButton() draws.
    const int m = 10, v = 5;
    return {m + 10, v + 10, juce::jmax (0, juce::jmin (width, m + 85) - (m + 10)),
            juce::jmax (0, juce::jmax (0, height - v - 10) - 10)};
}

// Starts 9 pixels right of the picture's edge: a row 300 by 100 gives x 104, y 15, width 196 and
// height 79. A row too narrow for text gets width 0.
juce::Rectangle<int> CreateNewCollectionButtonRow::getTextArea (int width, int height)
{
    const int m = 10, v = 5;
    const auto x = juce::jmin (width, m + 85) + 9;
    return {x, v + 10, juce::jmax (0, width - x), juce::jmax (0, juce::jmax (0, height - v - 10) - 6)};
}

void CreateNewCollectionButtonRow::paintButton (juce::Graphics& g, bool, bool)
{
    const auto width = getWidth(), height = getHeight();
    g.fillAll (SvColours::sidebarHeadingBg);
    g.setColour (SvColours::collectionsSidebarUnselectedItemBg);
    // The vertical margin is taken off the top only, so the card reaches the bottom of its row and
    // neighbouring cards are parted by the next row's 5 pixels.
    g.fillRoundedRectangle (juce::Rectangle<int> (horizontalMargin, verticalMargin,
                                                  juce::jmax (0, width - 2 * horizontalMargin),
                                                  juce::jmax (0, height - verticalMargin))
                                .toFloat(),
                            5.0f);

    const auto picture = getPictureArea (width, height);
    g.setColour (SvColours::collectionsSidebarCreateNewCollectionButtonBg);
    g.fillRect (picture);

    // Inset by 20 on each side, so the 75-pixel square leaves 35 by 35 for the glyph; squares
    // under 40 pixels leave an empty area, not a negative one.
    const juce::Rectangle<int> glyph (picture.getX() + 20, picture.getY() + 20,
                                      juce::jmax (0, picture.getWidth() - 40),
                                      juce::jmax (0, picture.getHeight() - 40));
    g.setColour (SvColours::collectionsSidebarCreateNewCollectionButtonFg);
    drawIconFontGlyph (g, 0xF067, glyph.toFloat());

    g.setColour (juce::Colours::white);
    g.setFont (collectionsHeadingFont ("Bold", 16.0f));
    g.drawText ("Create new collection...", getTextArea (width, height), juce::Justification::centredLeft,
                true);
}

// The list is not touched here; it changes when the bus reports the new collection. Without a
// helper the click does nothing.
void CreateNewCollectionButtonRow::clicked()
{
    if (auto* utils = owner.getContext().getCollectionsUtils())
        utils->createNewCollection();
}

//==============================================================================
FavouriteCollectionsView::FavouriteCollectionsView (const SystemContext& contextToUse)
    : context (contextToUse), list ("collections", this)
{
    if (auto* bus = context.messageManager)
    {
        // Handlers take at most an id from a message and read the rows again from the store. The
        // targeted kind also marks one card for remaking, the full kind only reloads.
        auto targeted = [this] (const juce::Uuid& id) { reloadFor (id); };
        auto full = [this] (const juce::Uuid&) { reload(); };

        handlers.push_back (std::make_unique<SimpleHandler<CollectionReceived>> (
            *bus, [this] (const SvCollectionRow& row) { reloadFor (row.id); }));
        handlers.push_back (
            std::make_unique<SimpleHandler<SvCollections::CollectionItemsChanged>> (*bus, targeted));
        handlers.push_back (std::make_unique<SimpleHandler<SvCollections::CollectionCreated>> (
            *bus, [this] (const juce::Uuid&) { collectionCreated(); }));
        handlers.push_back (std::make_unique<SimpleHandler<SvCollections::CollectionDeleted>> (*bus, full));
        handlers.push_back (std::make_unique<SimpleHandler<SvCollections::CollectionFollowed>> (*bus, full));
        handlers.push_back (
            std::make_unique<SimpleHandler<SvCollections::CollectionUnfollowed>> (*bus, full));
        handlers.push_back (std::make_unique<SimpleHandler<SvCollections::CollectionRowChanged>> (
            *bus, [this] (const SvCollectionRow&) { reload(); }));
    }

    favouritessidebar::setUpList (list, rowHeight);
    addAndMakeVisible (list);

    if (auto* options = favouritessidebar::optionsOf (context))
        options->addListener (this);

    applyScrollbarStyle();
    reload();
}

FavouriteCollectionsView::~FavouriteCollectionsView()
{
    // Everything that can call back into the view is detached first: options, then bus handlers,
    // whose lambdas capture this. The list loses its model because it is declared before rows and
    // so outlives them during member destruction.
    if (auto* options = favouritessidebar::optionsOf (context))
        options->removeListener (this);

    handlers.clear();
    list.setModel (nullptr);
    rows.clear();
    cancelPendingUpdate();
}

// A strict order, false for a row against itself, as std::sort requires. As std::sort is not
// stable, the id settles full ties: two collections at position 0 named Drums and Keys show Drums
// first, and two named Drums fall back on their id text.
bool FavouriteCollectionsView::isShownBefore (const SvCollectionRow& a, const SvCollectionRow& b)
{
    if (a.position != b.position)
        return a.position < b.position;

    if (a.name != b.name)
        return a.name < b.name;

    return a.id.toString() < b.id.toString();
}

void FavouriteCollectionsView::reload()
{
    if (context.collections == nullptr)
    {
        // Without a store the list shrinks to the create row alone, since getNumRows() still adds
        // one.
        rows.clear();
        list.updateContent();
        return;
    }

    // The message thread reads seldom: its connection is closed again after the read.
    const ConnectionRetirer connection (context.collections->getCollectionsDatabase());
    auto read = context.collections->getAllCollectionRows();
    std::sort (read.begin(), read.end(), isShownBefore);

    rows.clearQuick();
    rows.ensureStorageAllocated ((int)read.size());

    for (auto& row : read)
        rows.add (std::move (row));

    list.updateContent();
}

// The id is set only while reload() runs. That is enough because updateContent() refreshes the
// visible rows before it returns, so a card must check getForceRefreshId() during that refresh;
// making the reload asynchronous would lose the mark.
void FavouriteCollectionsView::reloadFor (const juce::Uuid& collectionId)
{
    forceRefreshId = collectionId;
    reload();
    forceRefreshId = juce::Uuid::null();
}

void FavouriteCollectionsView::handleAsyncUpdate()
{
    reload();
}

void FavouriteCollectionsView::collectionCreated()
{
    // The reload must come first so that the new collection has a row. Row 1 is the first
    // collection in display order, so this relies on the new one sorting to the front; the id in
    // the message is not consulted.
    reload();
    list.selectRow (1);

    // Selecting the row has scrolled it into view, so its card exists by now. The cast also covers
    // a null component, as when there are no collections.
    if (auto* card = dynamic_cast<CollectionView*> (list.getComponentForRowNumber (1)))
        card->openCollection();
}

int FavouriteCollectionsView::indexOfRow (const SvCollectionRow& row) const
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows.getReference (i).id == row.id)
            return i;

    return -1;
}

// Moving A to index 2 in A, B, C at positions 0, 1, 2 gives B, C, A, and all three rows change
// position, so three updates are performed. Swapping the last two would leave A alone and perform
// two.
void FavouriteCollectionsView::moveRow (const SvCollectionRow& row, int newIndex)
{
    const auto current = indexOfRow (row);

    // A row that is not found is not moved, though the renumbering below still runs. The check
    // also guarantees a non-empty array, so jlimit gets a valid range; index 9 among three rows
    // becomes 2.
    if (current >= 0 && newIndex != current)
        rows.move (current, juce::jlimit (0, rows.size() - 1, newIndex));

    for (int k = 0; k < rows.size(); ++k)
    {
        auto& entry = rows.getReference (k);

        if (entry.position == k)
            continue;

        // The row in memory takes its index even when the undo manager, store or queue is absent;
        // the update is performed only when all three are present.
        entry.position = k;

        if (context.undoManager != nullptr && context.collections != nullptr &&
            context.serverQueue != nullptr)
            context.undoManager->perform (
                new UndoableUpdateCollection (entry, *context.collections, *context.serverQueue));
    }

    list.updateContent();
}

int FavouriteCollectionsView::getNumRows()
{
    // The extra one is the create row, so valid list rows run from 0 to rows.size() inclusive.
    return rows.size() + 1;
}

// The list hands over ownership of existing: it must be returned, or deleted before something else
// is returned. As the list recycles components while scrolling, a card can turn up for row 0 and
// the create button for a collection's row; each is then replaced by the right type.
juce::Component* FavouriteCollectionsView::refreshComponentForRow (int rowNumber, bool isRowSelected,
                                                                   juce::Component* existing)
{
    if (rowNumber < 0 || rowNumber > rows.size())
    {
        delete existing;
        return nullptr;
    }

    if (rowNumber == 0)
    {
        if (dynamic_cast<CreateNewCollectionButtonRow*> (existing) != nullptr)
            return existing;

        if (dynamic_cast<CollectionView*> (existing) != nullptr)
            delete existing;
        else if (existing != nullptr)
            return existing;

        return new CreateNewCollectionButtonRow (*this);
    }

    // The create row shifts everything by one: list row 3 shows rows[2].
    const auto& row = rows.getReference (rowNumber - 1);

    if (auto* card = dynamic_cast<CollectionView*> (existing))
    {
        card->setRow (row, isRowSelected);
        return card;
    }

    if (dynamic_cast<CreateNewCollectionButtonRow*> (existing) != nullptr)
        delete existing;
    else if (existing != nullptr)
        return existing;

    return new CollectionView (*this, context, row, isRowSelected);
}

void FavouriteCollectionsView::resized()
{
    list.setBounds (getLocalBounds());
}

void FavouriteCollectionsView::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::scrollbar_style)
        applyScrollbarStyle();
}

void FavouriteCollectionsView::applyScrollbarStyle()
{
    favouritessidebar::applyScrollbarStyle (list, favouritessidebar::optionsOf (context));
}

//==============================================================================
FavouritePacksView::FavouritePacksView (const SystemContext& contextToUse)
    : list ("favourite packs", this), context (contextToUse)
{
    favouritessidebar::setUpList (list, rowHeight);
    addAndMakeVisible (list);

    if (context.packFavourites != nullptr)
        context.packFavourites->addListener (this);

    if (auto* options = favouritessidebar::optionsOf (context))
        options->addListener (this);

    applyScrollbarStyle();
}

FavouritePacksView::~FavouritePacksView()
{
    // Both listeners go before cancelPendingUpdate(), so no late notice can queue another rebuild
    // after the cancel. The model is detached because packIds is destroyed before the list.
    if (auto* options = favouritessidebar::optionsOf (context))
        options->removeListener (this);

    if (context.packFavourites != nullptr)
        context.packFavourites->removeListener (this);

    cancelPendingUpdate();
    list.setModel (nullptr);
}

void FavouritePacksView::favouritesChanged()
{
    // Several notices before the message loop runs merge into a single rebuild.
    triggerAsyncUpdate();
}

void FavouritePacksView::handleAsyncUpdate()
{
    rebuild();
}

void FavouritePacksView::rebuild()
{
    packIds = context.packFavourites != nullptr ? context.packFavourites->getFavouritePackIds()
                                                : std::vector<int>{};
    list.updateContent();
}

int FavouritePacksView::getNumRows()
{
    return (int)packIds.size();
}

// Same ownership rule as in the collections list, but with no extra first row: list row n is
// packIds[n], and the last valid row is one below the size.
juce::Component* FavouritePacksView::refreshComponentForRow (int rowNumber, bool isRowSelected,
                                                             juce::Component* existing)
{
    if (rowNumber < 0 || rowNumber >= (int)packIds.size())
    {
        delete existing;
        return nullptr;
    }

    const auto packId = packIds[(size_t)rowNumber];

    if (auto* card = dynamic_cast<FavPackView*> (existing))
    {
        card->setPack (packId, isRowSelected);
        return card;
    }

    if (existing != nullptr)
        return existing;

    return new FavPackView (context, list, packId, isRowSelected);
}

void FavouritePacksView::resized()
{
    list.setBounds (getLocalBounds());
}

void FavouritePacksView::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::scrollbar_style)
        applyScrollbarStyle();
}

void FavouritePacksView::applyScrollbarStyle()
{
    favouritessidebar::applyScrollbarStyle (list, favouritessidebar::optionsOf (context));
}

//==============================================================================
FavouriteCollectionsAndPacksSidebar::FavouriteCollectionsAndPacksSidebar (const AppServices&,
                                                                          const SystemContext& contextToUse)
    : context (contextToUse), collections (contextToUse), packs (contextToUse)
{
    // Bus messages and tab clicks share showPacksTab(), so either route leaves the tabs and lists
    // in the same state. Without a bus the tabs still work.
    if (auto* bus = context.messageManager)
    {
        showPacksHandler = std::make_unique<SimpleHandlerNoContent<ShowFavouritePacks>> (
            *bus, [this] { showPacksTab (true); });
        showCollectionsHandler = std::make_unique<SimpleHandlerNoContent<ShowCollections>> (
            *bus, [this] { showPacksTab (false); });
    }

    addAndMakeVisible (collections);
    addAndMakeVisible (packs);
    addAndMakeVisible (collectionsTab);
    addAndMakeVisible (packsTab);
    collectionsTab.onClick = [this] { showPacksTab (false); };
    packsTab.onClick = [this] { showPacksTab (true); };
}

FavouriteCollectionsAndPacksSidebar::~FavouriteCollectionsAndPacksSidebar()
{
    // The callbacks capture this and reach the lists and tabs, so they are released before those
    // members are destroyed.
    showPacksHandler.reset();
    showCollectionsHandler.reset();
}

void FavouriteCollectionsAndPacksSidebar::showPacksTab (bool shouldShowPacks)
{
    showPacks = shouldShowPacks;
    // Calling the layout directly applies the flag even when the size has not changed; resized()
    // is the one place here that shows one list and hides the other.
    resized();
}

juce::String FavouriteCollectionsAndPacksSidebar::getTooltip()
{
    return "Create collections of favourite sounds and packs.";
}

void FavouriteCollectionsAndPacksSidebar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarHeadingBg);
}

void FavouriteCollectionsAndPacksSidebar::resized()
{
    auto area = getLocalBounds();
    // A dock lower than the strip gives it the full height and leaves the lists none.
    auto strip = area.removeFromTop (juce::jmin (getHeight(), tabStripHeight));
    collections.setBounds (area);
    packs.setBounds (area);

    // Leaves 10 pixels on the left and 12 on the right: width 301 gives 279, split into 139 and
    // 140. The second tab takes the remainder, so an odd width leaves no gap.
    const auto tabsWidth = juce::jmax (0, juce::jmax (0, getWidth() - 10) - 12);
    collectionsTab.setBounds (10, strip.getY(), tabsWidth / 2, strip.getHeight());
    packsTab.setBounds (10 + tabsWidth / 2, strip.getY(), tabsWidth - tabsWidth / 2, strip.getHeight());

    packs.setVisible (showPacks);
    collections.setVisible (!showPacks);
    // Sending a notification here would trigger the tab's click, which leads back into
    // showPacksTab() and this layout.
    packsTab.setToggleState (showPacks, juce::dontSendNotification);
    collectionsTab.setToggleState (!showPacks, juce::dontSendNotification);
}
