#pragma once

#include <api/sv_collection_row.h>
#include <browser/sv_system_context.h>
#include <collections/sv_pack_favourites.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_message_manager.h>
#include <ui/sv_underlined_text_button.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class FavouriteCollectionsView;

//==============================================================================
/**
    The first row of the collections list: a card with a plus sign and "Create new
    collection...", drawn alike whatever the mouse does; a click makes a new collection through
    the collections helper (the new collection then arrives as message 50, which selects and
    opens it).
*/
class CreateNewCollectionButtonRow : public juce::Button
{
public:
    explicit CreateNewCollectionButtonRow (FavouriteCollectionsView& owner);

    /** The square of the plus sign and the text's area, for a row of that size. */
    static juce::Rectangle<int> getPictureArea (int width, int height);
    static juce::Rectangle<int> getTextArea (int width, int height);

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    /** @internal */
    void clicked() override;

private:
    const int verticalMargin = 5, horizontalMargin = 10;
    FavouriteCollectionsView& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreateNewCollectionButtonRow)
};

//==============================================================================
/**
    The collections tab: the "Create new collection..." row, then one card per collection of the
    user's own and followed ones, ordered by position (equal positions by name, then id, so
    that the order repeats). It follows the store's messages 48 to 54 with full reloads; 48 and
    49 also make the named collection's card remake its parts, so that a new count or cover
    shows. Message thread only.
*/
class FavouriteCollectionsView : public juce::Component,
                                 private juce::AsyncUpdater,
                                 public juce::ListBoxModel,
                                 private zel::AppOptions::Listener
{
public:
    /** A collection arrived from the service (the synchronisation's message). */
    using CollectionReceived = SimpleMessageManager::Message<48, SvCollectionRow>;

    static constexpr int rowHeight = 100;

    /** The context must outlive the view; its collections store, bus and options are used when
        present.
    */
    explicit FavouriteCollectionsView (const SystemContext& context);
    ~FavouriteCollectionsView() override;

    /** Reads every collection that is not deleted again and refreshes the list. */
    void reload();

    /** A reload during which the card of that collection remakes its parts. */
    void reloadFor (const juce::Uuid& collectionId);

    /** The collection of a list row's index in rows, -1 when there is none. */
    int indexOfRow (const SvCollectionRow& row) const;

    /** Moves a collection to a new index (capped at the last one), then gives every row whose
        position differs from its index that index, each by one undoable update.
    */
    void moveRow (const SvCollectionRow& row, int newIndex);

    /** The collections in display order; rows[i] is list row i + 1. */
    const juce::Array<SvCollectionRow>& getRows() const noexcept { return rows; }

    /** The null uuid except during reloadFor(). */
    const juce::Uuid& getForceRefreshId() const noexcept { return forceRefreshId; }

    juce::ListBox& getList() noexcept { return list; }
    const SystemContext& getContext() const noexcept { return context; }

    /** The order of the list: position, then name, then id. */
    static bool isShownBefore (const SvCollectionRow& a, const SvCollectionRow& b);

    //==============================================================================
    /** @internal */
    int getNumRows() override;
    /** @internal */
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    /** @internal */
    juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected,
                                             juce::Component* existing) override;
    /** @internal */
    void resized() override;

private:
    void handleAsyncUpdate() override;
    void optionsChanged (const juce::Identifier& key) override;
    void applyScrollbarStyle();
    void collectionCreated();

    const SystemContext& context;
    juce::Uuid forceRefreshId{juce::Uuid::null()};
    juce::ListBox list;
    juce::Array<SvCollectionRow> rows;
    std::vector<std::unique_ptr<SimpleMessageManager::Handler>> handlers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FavouriteCollectionsView)
};

//==============================================================================
/**
    The packs tab: one card per favourite pack, the most recently added first, rebuilt (later,
    on the message thread) after every notice of the pack favourites service. Message thread
    only.
*/
class FavouritePacksView : public juce::Component,
                           private juce::AsyncUpdater,
                           private SvPackFavourites::Listener,
                           public juce::ListBoxModel,
                           private zel::AppOptions::Listener
{
public:
    static constexpr int rowHeight = 100;

    /** The context must outlive the view; its pack favourites service is used when present.
        The list stays empty until the service's first notice.
    */
    explicit FavouritePacksView (const SystemContext& context);
    ~FavouritePacksView() override;

    /** Takes the service's favourites again, newest first, and refreshes the list. */
    void rebuild();

    const std::vector<int>& getPackIds() const noexcept { return packIds; }
    juce::ListBox& getList() noexcept { return list; }

    //==============================================================================
    /** @internal */
    int getNumRows() override;
    /** @internal */
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    /** @internal */
    juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected,
                                             juce::Component* existing) override;
    /** @internal */
    void resized() override;

private:
    void handleAsyncUpdate() override;
    void favouritesChanged() override;
    void optionsChanged (const juce::Identifier& key) override;
    void applyScrollbarStyle();

    juce::ListBox list;
    const SystemContext& context;
    std::vector<int> packIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FavouritePacksView)
};

//==============================================================================
/**
    The "Collections" dock of the sample browser: the tabs "My Collections" and "Favourite
    Packs" over the two lists, one of which shows at a time. Message 56 shows the packs, 57 the
    collections. Message thread only.
*/
class FavouriteCollectionsAndPacksSidebar : public juce::Component, public juce::TooltipClient
{
public:
    /** Asks the dock to show the favourite packs (no content). */
    using ShowFavouritePacks = SimpleMessageManager::MessageNoContent<56>;

    /** Asks the dock to show the collections (no content). */
    using ShowCollections = SimpleMessageManager::MessageNoContent<57>;

    static constexpr int tabStripHeight = 35;

    /** The context must outlive the sidebar. The page services are those of every sidebar frame. */
    FavouriteCollectionsAndPacksSidebar (const AppServices& pageServices, const SystemContext& context);
    ~FavouriteCollectionsAndPacksSidebar() override;

    /** Shows the packs (true) or the collections (false). */
    void showPacksTab (bool shouldShowPacks);
    bool isShowingPacks() const noexcept { return showPacks; }

    FavouriteCollectionsView& getCollectionsView() noexcept { return collections; }
    FavouritePacksView& getPacksView() noexcept { return packs; }
    UnderlinedTextButton& getCollectionsTab() noexcept { return collectionsTab; }
    UnderlinedTextButton& getPacksTab() noexcept { return packsTab; }

    /** @internal */
    juce::String getTooltip() override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    const SystemContext& context;
    FavouriteCollectionsView collections;
    FavouritePacksView packs;
    UnderlinedTextButton collectionsTab{"My Collections", "Collections", juce::Justification::bottomLeft};
    UnderlinedTextButton packsTab{"Favourite Packs", "Packs", juce::Justification::bottomRight};
    bool showPacks = false;
    std::unique_ptr<SimpleHandlerNoContent<ShowFavouritePacks>> showPacksHandler;
    std::unique_ptr<SimpleHandlerNoContent<ShowCollections>> showCollectionsHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FavouriteCollectionsAndPacksSidebar)
};
