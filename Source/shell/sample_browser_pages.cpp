// The browser's pages that follow its own query and the start-up: one results tab for each
// change of the query (or a label's page for a label with many products) and for "New search
// tab", the target the start-up opens, and the advice offered from the third start on.

#include "sample_browser.h"

#include "sv_main_content_component.h"

#include <api/product_information_database.h>
#include <browser/sv_custom_url_handler.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <help/sv_context_help.h>
#include <svsdk/sv_tag_manager.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_settings_keys.h>

#include <utility>

namespace
{
constexpr const char* pagesLogSource = "sample_browser";

/** A label with at most this many products is searched like any tag; above it its page opens. */
constexpr size_t pagesLabelShortcutMinProducts = 10;

/** The starts that reached the launch page before this one; anything unreadable counts as 0. */
int pagesReadStartupCount (const zel::AppOptions& options)
{
    const auto text = options.getValue (SettingsKeys::startup_count).toString().trim();

    if (text.isEmpty() || !text.containsOnly ("0123456789") || text.length() > 9)
        return 0;

    return text.getIntValue();
}
} // namespace

//==============================================================================
void SampleBrowser::searchQueryChanged()
{
    // An address that searched has opened its own results page for this change already. The
    // query is compared, as a change that altered nothing is never announced.
    if (auto taken = std::move (queryTakenOver); taken != nullptr && *taken == *searchQuery)
    {
        searchQuery->clear();
        return;
    }

    if (!searchQuery->hasAnyCriteria())
        return;

    if (openLabelPageForQuery())
        return;

    logSearchTabNavigation();

    // The page copies the query and searches it at once, store and library.
    if (navigator->openResultsPageForSearchQuery() != nullptr)
        offerAudioFiltersHelp();

    // The tab has taken the query over; the next change starts from nothing.
    searchQuery->clear();
}

void SampleBrowser::logSearchTabNavigation()
{
    // A new tab counts as a visit of the search page, as a followed link does.
    LogEvent record ({}, Criticality::info, "navigation", pagesLogSource, __LINE__);
    record.withUrl ("sonivault://search").setSourceDescription ("searchQueryChanged");
    record.withUserActionCount (nextUserActionCount()).withAdditionalData ("fake_url_search_startup").post();
}

void SampleBrowser::offerAudioFiltersHelp()
{
    // The filters narrow the search the new tab runs. The hint waits until the suggested tags'
    // hint has been understood, and shows itself once (showHelpDialogAudioFilters decides both).
    if (auto* audioFilters = findSidebar ("Audio Filters"))
        showHelpDialogAudioFilters (services, *audioFilters);
}

bool SampleBrowser::openLabelPageForQuery()
{
    auto* tags = services.tagManager;
    auto* products = services.productDatabase;

    if (tags == nullptr || products == nullptr)
        return false;

    const auto included = searchQuery->getIncludedTags();

    if (included.size() != 1 || !searchQuery->getExcludedTags().empty())
        return false;

    const auto tag = included.front();

    if (!tags->isTagOrDescendantOf (tag, SpecialUuids::labelCategory))
        return false;

    // The label alone: a text or any other criterion beside it asks for a search.
    svsdk::SearchQuery withoutTag (*searchQuery);
    withoutTag.setTagState (tag, 0);

    if (withoutTag.hasAnyCriteria())
        return false;

    const auto labelId = products->getLabelIdByName (tags->getTag (tag).name);

    if (labelId < 0)
        return false;

    if (products->getProductIdsForQuery (*tags, *searchQuery).size() <= pagesLabelShortcutMinProducts)
        return false;

    navigator->handleInternalUrl (SvURL (makeLabelPageLink (labelId)));
    searchQuery->clear();
    return true;
}

//==============================================================================
void SampleBrowser::openStartupTarget()
{
    createAdviceDialog();

    // Noted once the first page is in front: a page the user (or a client of the local API) opens
    // before that is covered by it, and whoever drives the window can wait for this line.
    const auto noteOpened = [] (const char* what)
    { SV_LOG_EVENT ({}, Criticality::info, "start-up target opened").withAdditionalData (what).post(); };

    // Taken, not just read: a browser made again after a sign-in must not open them twice.
    if (owner.pendingUrl.isNotEmpty())
    {
        navigator->handleInternalUrl (SvURL (std::exchange (owner.pendingUrl, {})));
        noteOpened ("address");
        return;
    }

    if (owner.pendingFile.isNotEmpty())
    {
        navigator->openSessionFile (std::exchange (owner.pendingFile, {}));
        noteOpened ("session file");
        return;
    }

    auto& options = owner.getAppOptions();
    const auto count = pagesReadStartupCount (options) + 1;
    options.setValue (SettingsKeys::startup_count, count);

    // The launch page cannot be closed, so while the stack holds it, it is found by its name; the
    // page the browser made counts only once the pages are gone, and then shows the first there is.
    if (viewStack.showLayerNamed ("Launch Page") == nullptr && launchPage != nullptr)
        viewStack.showLayer (launchPage);

    noteOpened ("launch page");

    // The first two starts are left to the user; from the third on a next step is suggested.
    if (count > 2)
        owner.getMessageBus().post<SvAdviceDialog::ShowAdviceMessage> (SvMessage::addOwnSamples);
}

/** Called when something other than the query's own listener has opened a results page for
    the query as it is now.
*/
void SampleBrowser::noteQueryTakenOver()
{
    queryTakenOver = std::make_unique<svsdk::SearchQuery> (*searchQuery);
}

void SampleBrowser::createAdviceDialog()
{
    if (adviceDialog != nullptr)
        return;

    adviceDialog = std::make_unique<SvAdviceDialog> (services, layoutHolder);

    // The dialog's accept button lets the user choose a folder of samples to add to the library.
    adviceDialog->onSelectSampleFolder = [this]
    {
        if (services.userContent != nullptr)
            services.userContent->selectSampleFolderToAdd();
    };
}
