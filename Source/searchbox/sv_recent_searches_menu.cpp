/*
 * Builds the popup menu that offers recent and saved searches and hands the chosen one to a
 * callback. Each search tree is turned into a view component, which is wrapped in a custom menu
 * row; the menu then owns the row and the row owns its view. Both kinds of row share their size
 * and background painting, while a saved row adds a button that removes its search from the store.
 * The rows keep plain pointers to the painter and the store, so both must outlive the menu, which
 * is shown asynchronously.
 */
#include "sv_recent_searches_menu.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

#include <svsdk/sv_search_query.h>

namespace
{
constexpr int recentSearchesMenuWidth = 400;
constexpr int recentSearchesShown = 10;

void paintSearchMenuRow (juce::PopupMenu::CustomComponent& row, svsdk::TagLookAndFeel* painter, juce::Graphics& g)
{
    g.fillAll (SvColours::menuBg);

    if (row.isItemHighlighted())
    {
        // The highlight is a bar 4 pixels wide at the left edge; without a painter it takes the
        // scheme's accent colour.
        g.setColour (painter != nullptr ? painter->getAccentColour() : SvColours::accent);
        g.fillRect (0, 0, 4, row.getHeight());
    }
}

void getSearchMenuRowSize (svsdk::TagLookAndFeel* painter, int& width, int& height)
{
    width = recentSearchesMenuWidth;
    // Two pixels are added to the text row height, so the fallback of 20 gives rows 22 pixels
    // high.
    height = (painter != nullptr ? painter->getTypeaheadRowHeight() : 20) + 2;
}

std::unique_ptr<juce::Component> makeSearchRowView (const juce::ValueTree& tree, svsdk::TagLookAndFeel* painter,
                                                    svsdk::TagManager* catalogue)
{
    auto view = svsdk::SearchQuery (painter, catalogue, tree).createViewComponent();

    // A search without a view still gets a blank component, so its row appears and can be chosen.
    if (view == nullptr)
        view = std::make_unique<juce::Component>();

    return view;
}
} // namespace

//==============================================================================
RecentSearchQueryMenuWrapper::RecentSearchQueryMenuWrapper (svsdk::TagLookAndFeel* painterToUse, int rowIndex,
                                                            std::unique_ptr<juce::Component> viewToOwn)
    : juce::PopupMenu::CustomComponent (true), painter (painterToUse), index (rowIndex), view (std::move (viewToOwn))
{
    if (view != nullptr)
    {
        // Neither the view nor its children take the mouse, so a click on the drawn search reaches
        // the row and chooses it.
        view->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*view);
    }
}

RecentSearchQueryMenuWrapper::~RecentSearchQueryMenuWrapper() = default;

void RecentSearchQueryMenuWrapper::getIdealSize (int& idealWidth, int& idealHeight)
{
    getSearchMenuRowSize (painter, idealWidth, idealHeight);
}

void RecentSearchQueryMenuWrapper::paint (juce::Graphics& g)
{
    paintSearchMenuRow (*this, painter, g);
}

void RecentSearchQueryMenuWrapper::resized()
{
    if (view != nullptr)
        view->setBounds (getLocalBounds());
}

namespace svsdk
{
//==============================================================================
void SaveSearchQueryMenuWrapper::DeleteSavedSearchButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8)(isMouseOver ? 255 : 178)));
    // The glyph is inset by 2 pixels on each side; the lower bound of 0 keeps the area from
    // turning negative in a tiny button.
    drawIconGlyph (g, 0xf00d,
                   {2.0f, 2.0f, (float)juce::jmax (0, getWidth() - 4), (float)juce::jmax (0, getHeight() - 4)}, 2);
}

SaveSearchQueryMenuWrapper::SaveSearchQueryMenuWrapper (TagLookAndFeel* painterToUse,
                                                        std::unique_ptr<juce::Component> viewToOwn,
                                                        SavedSearchStore* storeToEdit, int rowIndex)
    : juce::PopupMenu::CustomComponent (true), painter (painterToUse), index (rowIndex), view (std::move (viewToOwn)),
      store (storeToEdit)
{
    if (view != nullptr)
    {
        view->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*view);
    }

    addAndMakeVisible (deleteButton);
    deleteButton.addListener (this);
}

SaveSearchQueryMenuWrapper::~SaveSearchQueryMenuWrapper()
{
    deleteButton.removeListener (this);
    view.reset();
}

void SaveSearchQueryMenuWrapper::getIdealSize (int& idealWidth, int& idealHeight)
{
    getSearchMenuRowSize (painter, idealWidth, idealHeight);
}

void SaveSearchQueryMenuWrapper::paint (juce::Graphics& g)
{
    paintSearchMenuRow (*this, painter, g);
}

void SaveSearchQueryMenuWrapper::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto side = juce::jmin (width, height);

    // The button sits in a square at the right end, and the view gets what is left. In a row of
    // 400 by 22 the square is 22 wide, the button lies at x 380 and measures 18 by 18, and the
    // view is 378 wide.
    deleteButton.setBounds (width - side + 2, 2, juce::jmax (0, side - 4), juce::jmax (0, height - 4));

    if (view != nullptr)
        view->setBounds (0, 0, width - side, height);
}

// The index was fixed when the menu was built and is right only until the first removal. Removing
// search 1 of four moves searches 2 and 3 down to 1 and 2 while their rows still hold 2 and 3, so
// the menus are closed straight away and a new menu has to be built for the next deletion.
void SaveSearchQueryMenuWrapper::buttonClicked (juce::Button* button)
{
    if (button != &deleteButton)
        return;

    // A failed write is reported by the store; the row goes either way, as the list in memory
    // has lost the search.
    if (store != nullptr)
        store->removeSearch (index);

    juce::PopupMenu::dismissAllActiveMenus();
}
} // namespace svsdk

//==============================================================================
juce::PopupMenu buildRecentSearchesMenu (const juce::ValueTree& recentSearches, SavedSearchStore* store,
                                         svsdk::TagLookAndFeel* painter, svsdk::TagManager* catalogue,
                                         std::function<void (const juce::ValueTree&)> loadSearch)
{
    juce::PopupMenu menu;
    const auto hasSaved = store != nullptr && store->getTree().getNumChildren() > 0;

    const auto addRow = [&] (const juce::ValueTree& tree, std::unique_ptr<juce::PopupMenu::CustomComponent> row)
    {
        juce::PopupMenu::Item item;
        // JUCE reserves the item ID 0 for a menu closed without a choice. The rows can share one
        // other value because the action, not the ID, tells them apart.
        item.itemID = -1;
        // The item's pointer is reference counted and takes over ownership, so the unique_ptr must
        // let go of the row or it would be deleted twice.
        item.customComponent = row.release();
        // Captured by value, since the action runs after this function has returned. The copied
        // ValueTree still refers to the same node as the list: it stays alive if the list drops
        // it, but a callback that edits it edits the list's entry too.
        item.action = [loadSearch, tree]
        {
            if (loadSearch)
                loadSearch (tree);
        };
        menu.addItem (std::move (item));
    };

    if (hasSaved)
        menu.addSectionHeader ("Recent Searches");

    const auto count = recentSearches.getNumChildren();

    for (int i = 0; i < juce::jmin (count, recentSearchesShown); ++i)
    {
        // The list is stored oldest first, so it is read from the end: with 25 searches the rows
        // show children 24 down to 15. The index given to the row is its place in the menu, not
        // the child's index.
        const auto tree = recentSearches.getChild (count - 1 - i);
        addRow (tree, std::make_unique<RecentSearchQueryMenuWrapper> (painter, i,
                                                                      makeSearchRowView (tree, painter, catalogue)));
    }

    if (hasSaved)
    {
        menu.addSectionHeader ("Saved Searches");

        // Saved searches appear in stored order and without a cap. Here the row index must equal
        // the child index, because the delete button passes it to removeSearch().
        for (int i = 0; i < store->getTree().getNumChildren(); ++i)
        {
            const auto tree = store->getTree().getChild (i);
            addRow (tree, std::make_unique<svsdk::SaveSearchQueryMenuWrapper> (
                              painter, makeSearchRowView (tree, painter, catalogue), store, i));
        }
    }

    return menu;
}

void showRecentSearchesMenu (const juce::ValueTree& recentSearches, SavedSearchStore* store,
                             svsdk::TagLookAndFeel* painter, svsdk::TagManager* catalogue,
                             std::function<void (const juce::ValueTree&)> loadSearch, juce::Component* target)
{
    auto menu = buildRecentSearchesMenu (recentSearches, store, painter, catalogue, std::move (loadSearch));
    auto options = juce::PopupMenu::Options().withTargetComponent (target);

    // The check takes a reference, hence the null test; it closes the menu if the target is
    // deleted while the menu is open.
    if (target != nullptr)
        options = options.withDeletionCheck (*target);

    menu.showMenuAsync (options);
}
