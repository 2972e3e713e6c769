/*
 * Turns the state of a collection search into a scrolling grid, a header and a saved address. The
 * page owns one settings record: the drop-downs and the search field write it through the page's
 * setters, and each setter ends in restartSearch(), which hands a copy to the worker. The grid
 * then asks the page for tiles, and asking for a tile whose row is not loaded is what makes the
 * worker fetch it. Answers come back on the worker's thread and reach the grid through
 * handleAsyncUpdate(). Construction and destruction follow a strict order, because tiles and
 * worker both call back into the page.
 */
#include "sv_collection_search_page.h"

#include "sv_page_linkable_item.h"
#include "sv_store_tiles.h"

#include <browser/sv_workspace_data.h>
#include <database/local_sample_database_schema.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_scrollbar_style.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>

namespace
{
/** Stands in the grid for a result until its page arrives; gives its request back when the grid
    deletes it, so that rows scrolled past are not fetched for nothing.
*/
class BlankCollectionResult : public juce::Component
{
public:
    BlankCollectionResult (int index, std::function<void()> deleted)
        : juce::Component ("Blank for collection result: " + juce::String (index)),
          onDeleted (std::move (deleted))
    {
        // Clicks fall through to whatever lies behind the blank.
        setInterceptsMouseClicks (false, false);
    }

    ~BlankCollectionResult() override
    {
        if (onDeleted)
            onDeleted();
    }

private:
    std::function<void()> onDeleted;
};

// Indexed by the order number (0, 1, 2) and written into saved addresses, so neither the sequence
// nor the words can change freely.
const char* const orderWords[] = {"created", "modified", "name"};
} // namespace

//==============================================================================
CollectionSearchHeaderComponent::GenreSelector::GenreSelector (SvCollectionSearchPage& owner,
                                                               const AppServices& servicesToUse,
                                                               const std::set<juce::Uuid>& extraGenres,
                                                               const juce::Uuid& genre)
    : SearchHeaderGenreDropDown ({}, Opens::onPress), page (owner), services (servicesToUse)
{
    // A set, so a genre that is both an extra and in the catalogue is offered once. The list is
    // built only here; a genre set on the page later is not added to it.
    std::set<juce::Uuid> offered (extraGenres.begin(), extraGenres.end());

    // The chosen genre is offered even if the catalogue lacks it, so the menu has an entry to
    // tick.
    if (!genre.isNull())
        offered.insert (genre);

    if (services.tagManager != nullptr)
        for (const auto& child : services.tagManager->getChildTags (SpecialUuids::genreCategory))
            if (child != SpecialUuids::genreSetApart)
                offered.insert (child);

    // Null means any genre, which addChoices() adds as an entry of its own.
    offered.erase (juce::Uuid::null());
    genres.assign (offered.begin(), offered.end());

    // Without a tag manager the genres stay in the set's order, by id.
    if (services.tagManager != nullptr)
        services.tagManager->sortBySortOrder (genres);
}

juce::String CollectionSearchHeaderComponent::GenreSelector::nameOf (const juce::Uuid& tag) const
{
    // A genre the catalogue does not hold is shown by its id, so it still has a readable entry.
    if (services.tagManager != nullptr && services.tagManager->containsTag (tag))
        return services.tagManager->getTag (tag).name;

    return tag.toDashedString();
}

juce::String CollectionSearchHeaderComponent::GenreSelector::getChoiceText() const
{
    return page.getGenre().isNull() ? juce::String ("Any Genre") : nameOf (page.getGenre());
}

void CollectionSearchHeaderComponent::GenreSelector::addChoices (juce::PopupMenu& menu)
{
    // The menu actions capture the page itself and not this selector.
    auto& owner = page;
    addChoice (menu, "- Any Genre -", owner.getGenre().isNull(),
               [&owner] { owner.setGenre (juce::Uuid::null()); });

    for (const auto& genre : genres)
        addChoice (menu, nameOf (genre), owner.getGenre() == genre,
                   [&owner, genre] { owner.setGenre (genre); });
}

//==============================================================================
CollectionSearchHeaderComponent::SortSelector::SortSelector (SvCollectionSearchPage& owner)
    : SearchHeaderSortDropDown ("Collection SortSelector", Opens::onPress), page (owner)
{
}

juce::String CollectionSearchHeaderComponent::SortSelector::getChoiceText() const
{
    // The page clamps its order to 0..2, so the default case stands for 2.
    switch (page.getOrder())
    {
        case 0:
            return "Created date";
        case 1:
            return "Modified date";
        default:
            return "Name";
    }
}

bool CollectionSearchHeaderComponent::SortSelector::isReversed() const
{
    return page.getDirection() == 1;
}

void CollectionSearchHeaderComponent::SortSelector::addChoices (juce::PopupMenu& menu)
{
    auto& owner = page;

    for (const auto direction : {0, 1})
    {
        menu.addSectionHeader (direction == 0 ? "Normal" : "Reversed");

        // The menu order differs from the order numbers, hence the pairs. Each entry sets both
        // values at once: "Name" under "Reversed" calls setSort (2, 1).
        for (const auto& [itemText, order] : {std::pair{"Name", 2}, {"Created date", 0}, {"Modified date", 1}})
        {
            const auto ticked = owner.getOrder() == order && owner.getDirection() == direction;
            addChoice (menu, itemText, ticked,
                       [&owner, order = order, direction] { owner.setSort (order, direction); });
        }
    }
}

//==============================================================================
CollectionSearchHeaderComponent::CollectionSearchHeaderComponent (SvCollectionSearchPage& owner,
                                                                  const AppServices& services,
                                                                  const std::set<juce::Uuid>& extraGenres,
                                                                  const juce::String& text,
                                                                  const juce::Uuid& genre)
    : SearchHeaderComponent ("Collections"), page (owner),
      genreSelector (owner, services, extraGenres, genre), sortSelector (owner)
{
    setName ("CollectionSearchHeader");
    setDropDowns (&genreSelector, &sortSelector);

    auto& field = getSearchField();
    auto& editor = field.getEditor();
    editor.setTextToShowWhenEmpty ("Filter collections", SvColours::collectionSearchBarDefaultFg);
    editor.addListener (this);
    // This notifies listeners of a text change, but the header acts only on Return, so filling the
    // field starts no search. One started here would reach restartSearch() while the page's header
    // pointer is still null.
    editor.setText (text, true);

    field.onClear = [this]
    {
        // Clearing a field whose text was never searched for leaves the loaded results alone.
        if (page.getSearchText().isNotEmpty())
            page.setSearchText ({});
    };
}

CollectionSearchHeaderComponent::~CollectionSearchHeaderComponent()
{
    getSearchField().getEditor().removeListener (this);
}

void CollectionSearchHeaderComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return searches again even when the text is unchanged, which discards the loaded results.
    page.setSearchText (editor.getText());
}

//==============================================================================
SvCollectionSearchPage::SvCollectionSearchPage (const AppServices& servicesToUse, std::set<juce::Uuid> genres,
                                                const juce::String& text, const juce::Uuid& genre, int order,
                                                int direction, SvCollectionSearchWorker::Clock clock)
    : services (servicesToUse), extraGenres (std::move (genres))
{
    setName ("SvCollectionSearchPage");
    settings.text = text;
    settings.genre = genre;
    // Out-of-range values are brought into range, since getAddress() and the worker rely on them:
    // order 7 becomes 2, and any direction but 1 becomes 0.
    settings.order = juce::jlimit (0, 2, order);
    settings.direction = direction == 1 ? 1 : 0;

    // The header must exist before grid.setModel(), as the grid gets it from getHeaderComponent().
    header = std::make_unique<CollectionSearchHeaderComponent> (*this, services, extraGenres, text, genre);

    // The callback runs on the worker's thread, so it only posts an update; several posted before
    // the message thread gets to them merge into one.
    if (services.api != nullptr)
        worker = std::make_unique<SvCollectionSearchWorker> (
            *services.api, settings, [this] { triggerAsyncUpdate(); }, std::move (clock));

    addAndMakeVisible (grid);
    grid.setEmptyText (worker != nullptr ? searchingText : noResultsText);
    grid.setModel (this);

    if (services.options != nullptr)
    {
        applyScrollbarStyle();
        services.options->addListener (this);
    }

    // No restart() is needed: a new worker begins with a restart pending and fetches page 1 first.
    if (worker != nullptr)
        worker->start();
}

SvCollectionSearchPage::~SvCollectionSearchPage()
{
    if (services.options != nullptr)
        services.options->removeListener (this);

    // The worker first (it cancels a stalled request), then the grid's tiles, whose deletion
    // would otherwise reach it.
    worker.reset();
    // Only after the worker is gone can no further update be posted; cancelling earlier could
    // leave one pending.
    cancelPendingUpdate();
    grid.setModel (nullptr);
}

//==============================================================================
void SvCollectionSearchPage::setSearchText (const juce::String& text)
{
    settings.text = text;
    restartSearch();
}

void SvCollectionSearchPage::setGenre (const juce::Uuid& genre)
{
    settings.genre = genre;
    restartSearch();
}

void SvCollectionSearchPage::setSort (int order, int direction)
{
    settings.order = juce::jlimit (0, 2, order);
    settings.direction = direction == 1 ? 1 : 0;
    restartSearch();
}

void SvCollectionSearchPage::restartSearch()
{
    // Repainted even without a worker, so the drop-downs show the new choice.
    header->repaint();

    if (worker == nullptr)
        return;

    grid.setEmptyText (searchingText);
    // Settings go in before restart() wakes the thread; the other way round it could fetch page 1
    // with the old ones.
    worker->setSettings (settings);
    worker->restart();
    // The worker's total still has its previous value here, so the item count changes only when
    // the first answer arrives.
    grid.updateContent();
    repaint();
}

void SvCollectionSearchPage::handleAsyncUpdate()
{
    grid.updateContent();
    grid.setEmptyText (worker != nullptr && worker->isSearching() ? searchingText : noResultsText);
    grid.repaint();
}

juce::String SvCollectionSearchPage::getAddress() const
{
    juce::String address ("sonivault://collections");
    address << "?order=" << orderWords[juce::jlimit (0, 2, settings.order)]
            << "&direction=" << (settings.direction == 1 ? "reversed" : "normal");

    // Only the spaces are escaped, as saved addresses always had them.
    if (settings.text.isNotEmpty())
        address << "&text=" << settings.text.replace (" ", "%20");

    if (!settings.genre.isNull())
        address << "&tag=" << settings.genre.toDashedString();

    return address;
}

void SvCollectionSearchPage::addToWorkspace (WorkspaceData& workspace)
{
    workspace.addUrl (getAddress());
}

//==============================================================================
int SvCollectionSearchPage::getNumItems()
{
    // Counts every match the service reported, not just the loaded rows, so the grid can scroll to
    // results not fetched yet.
    return worker != nullptr ? worker->getTotalCount() : 0;
}

std::unique_ptr<juce::Component> SvCollectionSearchPage::createItemComponent (int index,
                                                                              bool isLargeFirstItem)
{
    if (worker == nullptr)
        return nullptr;

    const auto released = [this, index] { release (index); };

    // Either returns the loaded row or marks the index as requested and wakes the worker. Index
    // 23, for example, makes it fetch page 3 (23 / 10 + 1), which covers results 20 to 29.
    if (const auto row = worker->request (index))
        return std::make_unique<CleanCollectionTile> (services, SvPageLinkableItem::fromCollection (*row),
                                                      isLargeFirstItem, released);

    return std::make_unique<BlankCollectionResult> (index, released);
}

void SvCollectionSearchPage::release (int index)
{
    // Affects only a result still waiting; a loaded row stays for the next tile. The null check
    // also covers tiles deleted after the destructor has reset the worker.
    if (worker != nullptr)
        worker->release (index);
}

void SvCollectionSearchPage::resized()
{
    grid.setBounds (getLocalBounds());
}

//==============================================================================
void SvCollectionSearchPage::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::scrollbar_style)
        applyScrollbarStyle();
}

void SvCollectionSearchPage::applyScrollbarStyle()
{
    // Needs options to be present: the constructor checks before calling, and optionsChanged() is
    // registered only when they exist.
    SvScrollbarStyle::apply (grid, services.options->getValue (SettingsKeys::scrollbar_style));
}
