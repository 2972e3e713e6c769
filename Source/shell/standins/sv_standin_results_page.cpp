/*
 * Puts a search box over a results view and has both work on one query, which the library and
 * store buttons and the recent searches menu also change. The constructor fills the search context
 * with the addresses of the page's own members, then builds the box and the view, and starts the
 * first search last. The tags offered while typing are copied from the tag manager and copied
 * again, on the message thread, when the catalogue reports a change.
 */
#include "sv_standin_results_page.h"

#include <foundation/sv_log_event.h>
#include <network/sv_url.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <searchbox/sv_recent_searches_menu.h>
#include <svsdk/sv_ids.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
constexpr int resultsPageBoxRowHeight = 25;
constexpr int resultsPageBoxHeight = 34;
constexpr int resultsPageHeaderMargin = 8;

svsdk::SearchBox::Style resultsPageBoxStyle()
{
    svsdk::SearchBox::Style style;
    style.caretColour = SvColours::searchRowTextFg.getARGB();
    style.textColour = SvColours::searchRowTextFg.getARGB();
    // The page itself is painted in searchRowBg, so the brighter shade sets the box apart from it.
    style.backgroundColour = SvColours::searchRowBg.brighter (0.08f).getARGB();
    style.highlightColour = SvColours::accent.withAlpha (0.4f).getARGB();
    style.highlightedTextColour = SvColours::searchRowTextFg.getARGB();
    style.placeholderColour = SvColours::searchRowTextFg.withAlpha (0.45f).getARGB();
    style.iconColour = SvColours::searchRowTextFg.withAlpha (0.7f).getARGB();
    return style;
}
} // namespace

//==============================================================================
StandinResultsPage::StandinResultsPage (const SystemContext& servicesToUse,
                                                            RecentSearchRecorder& recentSearchesToUse,
                                                            SavedSearchStore& savedSearchesToUse)
    : services (servicesToUse),
      recentSearches (recentSearchesToUse),
      savedSearches (savedSearchesToUse),
      query (services.tagLookAndFeel, services.tagManager)
{
    // All three are dereferenced below, and the assert checks them in debug builds only.
    jassert (services.tagLookAndFeel != nullptr && services.tagManager != nullptr && services.appOptions != nullptr);
    setName ("SearchPage");

    // The context holds addresses of this page's query, tags and services, so it must not be used
    // after the page is gone.
    searchContext.database = services.localDatabase;
    searchContext.pageKind = PageSearchContext::searchPage;
    searchContext.query = &query;
    searchContext.availableTags = &availableTags;
    // services is the page's own copy, so the caller's context is not changed. This has to come
    // before the results view is given services.
    services.recentSearches = &recentSearches;
    searchContext.services = &services;

    offerCatalogueTags();
    services.tagManager->addListener (this);

    searchBox = std::make_unique<svsdk::SearchBox> (
        availableTags, query, nullptr, *services.tagLookAndFeel, *services.tagManager, "results page", true,
        &savedSearches, services.appOptions->getValueProxy (SettingsKeys::auto_find_tags_in_search), true);
    searchBox->setStyle (resultsPageBoxStyle());
    searchBox->setPlaceholderText ("Search sounds, tags, bpm...");
    searchBox->addListener (this);
    addAndMakeVisible (*searchBox);

    SvFilterResultsView::Options options;
    options.autoSearch = true;
    resultsView = std::make_unique<SvFilterResultsView> (services, searchContext, 600, options);
    addAndMakeVisible (*resultsView);

    for (auto* button : {&libraryButton, &storeButton})
    {
        button->setClickingTogglesState (true);
        // The shared group makes a click on one button switch the other off.
        button->setRadioGroupId (1);
        addAndMakeVisible (button);
    }

    // Starts with the library, so that the query's flags are set before startSearching runs.
    setSearchesStore (false);
    libraryButton.onClick = [this] { setSearchesStore (false); };
    storeButton.onClick = [this] { setSearchesStore (true); };
    recentButton.onClick = [this] { showRecentSearches(); };
    addAndMakeVisible (recentButton);

    // What the user searched for and then picked from is what the recent searches keep.
    recentSearches.setQueryProvider (&query);
    resultsView->startSearching();
}

StandinResultsPage::~StandinResultsPage()
{
    // The recorder outlives the page and would otherwise keep a pointer to a destroyed query.
    recentSearches.setQueryProvider (nullptr);
    services.tagManager->removeListener (this);
    searchBox->removeListener (this);
    // The view and the box go while the query, tags and context they were given still exist.
    resultsView = nullptr;
    searchBox = nullptr;
}

// Keeps the buttons and the query in step, with exactly one of the two flags true: passing true
// sets searchDatabase to false and searchStore to true. dontSendNotification stops the buttons'
// onClick from calling back into this method.
void StandinResultsPage::setSearchesStore (bool shouldSearchStore)
{
    libraryButton.setToggleState (!shouldSearchStore, juce::dontSendNotification);
    storeButton.setToggleState (shouldSearchStore, juce::dontSendNotification);
    query.setProperty (svsdk::Ids::searchDatabase, !shouldSearchStore);
    query.setProperty (svsdk::Ids::searchStore, shouldSearchStore);
}

void StandinResultsPage::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::searchRowBg);
}

void StandinResultsPage::resized()
{
    auto area = getLocalBounds();
    // The first line takes 34 pixels and each further one 25, so three lines need 34 + 2 * 25 =
    // 84, and the header is 100 with its margins.
    const auto boxHeight = resultsPageBoxHeight + (boxLines - 1) * resultsPageBoxRowHeight;
    auto header = area.removeFromTop (boxHeight + 2 * resultsPageHeaderMargin).reduced (resultsPageHeaderMargin);
    // The buttons get at most half the header and stay one line high while the box grows. In a
    // header 500 wide they share 250: 130 for recent searches, a gap of 8, 70 for the store and
    // the remaining 42 for the library.
    auto buttons = header.removeFromRight (juce::jmin (header.getWidth() / 2, 290)).withHeight (resultsPageBoxHeight);

    recentButton.setBounds (buttons.removeFromRight (130).reduced (0, 3));
    buttons.removeFromRight (8);
    storeButton.setBounds (buttons.removeFromRight (70).reduced (0, 3));
    libraryButton.setBounds (buttons.removeFromRight (70).reduced (0, 3));
    header.removeFromRight (8);

    searchBox->setBounds (header);
    resultsView->setBounds (area);
}

void StandinResultsPage::numberOfLinesChanged (int numberOfLines)
{
    boxLines = juce::jmax (1, numberOfLines);
    // The page's own size has not changed, so the layout must be run by hand.
    resized();
}

void StandinResultsPage::appLinkEntered (const juce::String& text)
{
    if (services.messageManager != nullptr)
        services.messageManager->post<InternalLinkMessage> (SvURL (text));
}

void StandinResultsPage::tagsChanged()
{
    // Catalogue changes can arrive on another thread holding the catalogue's lock.
    juce::Component::SafePointer<StandinResultsPage> page (this);
    juce::MessageManager::callAsync (
        [page]
        {
            // The page may have been deleted while the call was queued; the safe pointer is then
            // null.
            if (page != nullptr)
                page->offerCatalogueTags();
        });
}

void StandinResultsPage::offerCatalogueTags()
{
    availableTags.setAvailableTags (services.tagManager->getAllTags());
}

void StandinResultsPage::showRecentSearches()
{
    juce::Component::SafePointer<StandinResultsPage> page (this);

    showRecentSearchesMenu (recentSearches.getRecentSearches(), &savedSearches, services.tagLookAndFeel,
                            services.tagManager,
                            [page] (const juce::ValueTree& search)
                            {
                                // The choice may come after the page is gone. Assigning into the
                                // existing query keeps the addresses held by the context and the
                                // recorder valid.
                                if (page != nullptr)
                                    page->query = svsdk::SearchQuery (page->services.tagLookAndFeel,
                                                                      page->services.tagManager, search);
                            },
                            &recentButton);
}
