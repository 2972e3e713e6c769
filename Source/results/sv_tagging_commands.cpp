#include "sv_tagging_commands.h"

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_items_background_operation.h>
#include <browser/sv_selection_manager.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>
#include <search/similarity_distance_cache.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <usercontent/sv_bulk_tagger_rules.h>
#include <usercontent/sv_reanalysis_requests.h>

#include <mutex>

namespace
{
/** Bus message 46: a match search was set on the browser's query. */
using MatchSearchSetMessage = SimpleMessageManager::MessageNoContent<46>;

/** The operation flags of the tag and analysis steps, and of the query-setting searches, which
    also take items the user does not own (store results).
*/
constexpr int taggingStepFlags = SvItemsBackgroundOperation::callerFlag;
constexpr int querySearchFlags = SvItemsBackgroundOperation::callerFlag | SvItemsBackgroundOperation::skipOwnershipTest;

/** The match modes of the Jamahook reference. */
constexpr int harmonicMatchMode = 1;
constexpr int rhythmicMatchMode = 2;

void logTaggingCommandValue (int line, const juce::String& value)
{
    logAnalyticsValue ("sample_browser", line, "commandManager", value);
}

/** The item's tags that are the instrument tag or lie below it, in the item's order. */
std::vector<juce::Uuid> findInstrumentTagsOf (const CloudItem& item, const svsdk::TagManager& catalogue)
{
    std::vector<juce::Uuid> found;

    for (const auto& tag : item.getTagUuids())
        if (catalogue.isTagOrDescendantOf (tag, SpecialUuids::instrumentCategory))
            found.push_back (tag);

    return found;
}
} // namespace

//==============================================================================
/**
    Brings the query changes that the similarity and match searches work out on an operation's
    worker to the message thread, which owns the browser's query. Only the latest change waits:
    each one replaces the whole query, so a change not yet applied when the next arrives would
    be overwritten anyway. The commands let go of the query when they go; a delivery still on its
    way then changes nothing.
*/
class TaggingCommands::QueryChangeHandOver : public std::enable_shared_from_this<QueryChangeHandOver>
{
public:
    using Change = std::function<void (svsdk::SearchQuery&)>;

    explicit QueryChangeHandOver (svsdk::SearchQuery& queryToChange) : query (&queryToChange) {}

    /** Drops the query: nothing is applied any more. Message thread. */
    void detach() noexcept { query = nullptr; }

    /** Keeps the change as the latest and, unless a delivery is already on its way, posts one.
        Any thread; never waits for the message thread.
    */
    void post (Change change)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            const bool deliveryPending = latest != nullptr;
            latest = std::move (change);

            if (deliveryPending)
                return;
        }

        juce::MessageManager::callAsync ([self = shared_from_this()] { self->applyLatest(); });
    }

    /** Applies the latest change, if one waits, to the browser's query. Message thread. */
    void applyLatest()
    {
        Change change;

        {
            const std::lock_guard<std::mutex> guard (lock);
            std::swap (change, latest);
        }

        if (change != nullptr && query != nullptr)
            change (*query);
    }

private:
    svsdk::SearchQuery* query; // read and cleared on the message thread only
    std::mutex lock;
    Change latest; // guarded by lock
};

//==============================================================================
TaggingCommands::TaggingCommands (const SystemContext& servicesToUse, svsdk::SearchQuery& browserQuery)
    : services (servicesToUse), queryChanges (std::make_shared<QueryChangeHandOver> (browserQuery))
{
}

TaggingCommands::~TaggingCommands()
{
    queryChanges->detach();
}

CloudItemSelectionProvider* TaggingCommands::getSelectionProvider() const
{
    return services.selectionManager != nullptr ? services.selectionManager->getSelectionProvider() : nullptr;
}

//==============================================================================
bool TaggingCommands::isItemAnalysable (const CloudItem& item, bool requireFile)
{
    return item.canReanalyse (requireFile);
}

std::shared_ptr<ReanalysisRequests> TaggingCommands::prepareReanalysis()
{
    if (reanalysisRequests == nullptr && services.localDatabase != nullptr && services.tagManager != nullptr
        && services.undoManager != nullptr)
        reanalysisRequests = std::make_shared<ReanalysisRequests> (*services.localDatabase, *services.tagManager,
                                                                   *services.undoManager, services.serverQueue);

    return reanalysisRequests;
}

void TaggingCommands::startAnalysisStep (bool requireFile, std::function<void (const CloudItem&)> step)
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr)
        return;

    SvItemsBackgroundOperation::Callbacks operation;

    operation.perItem = [requireFile, step = std::move (step)] (CloudItem* item)
    {
        if (item != nullptr && isItemAnalysable (*item, requireFile))
            step (*item);
    };

    // The flags changed: the panels showing the selection read it again.
    operation.onComplete = [weakProvider = juce::WeakReference<CloudItemSelectionProvider> (provider)]
    {
        if (auto* selection = weakProvider.get())
            selection->callListeners (selection->getSelectedItems (0).empty());
    };

    provider->startOperationOnSelection (std::move (operation), taggingStepFlags);
}

void TaggingCommands::startRequestStep (bool requireFile,
                                      std::function<void (ReanalysisRequests&, const CloudItem&)> step)
{
    // Without a selection nothing is made.
    if (getSelectionProvider() == nullptr)
        return;

    // The step holds the service, so that the browser may go while the walk still runs.
    if (auto requests = prepareReanalysis())
        startAnalysisStep (requireFile, [requests, step = std::move (step)] (const CloudItem& item)
                           { step (*requests, item); });
}

//==============================================================================
void TaggingCommands::tagInstrumentsFromFileNames()
{
    logTaggingCommandValue (__LINE__, "kTagInstruments");

    auto* provider = getSelectionProvider();

    if (provider == nullptr || services.tagManager == nullptr)
        return;

    // The instrument words of the built-in rules and of the user's own rules folder, as the user
    // content's scanner reads them.
    if (instrumentRules == nullptr)
    {
        instrumentRules = std::make_shared<UcRulesLoader> (*services.tagManager);
        instrumentRules->loadBuiltInRules();
    }

    // The rule set reads the loader's list, so it keeps the loader for as long as it lives.
    auto rules = std::shared_ptr<BulkTaggerRules> (
        new BulkTaggerRules (services.undoManager, instrumentRules->getInstrumentRules()),
        [loader = instrumentRules] (BulkTaggerRules* ruleSet) { delete ruleSet; });

    instrumentTagger = rules;

    // The run takes the bulk tagger's place for its own use; the bulk tagger's rule set stays
    // what "Bulk tagger..." made it.
    const auto bulkRules = bulkTagger;
    startBulkTagging (provider, std::move (rules));
    bulkTagger = bulkRules;
}

//==============================================================================
void TaggingCommands::searchForSimilarSounds()
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr || services.tagManager == nullptr || provider->getSelectedItems (0).size() != 1)
        return;

    provider->startItemsBackgroundOperation (
        [changes = queryChanges, catalogue = services.tagManager] (CloudItem* item)
        {
            if (item == nullptr)
                return;

            // Worked out here, from the item's records; only the query itself waits for the
            // message thread.
            const auto origin = SimilarityDistanceCache::positionOf (*item, *catalogue).toXmlText();
            const auto instruments = findInstrumentTagsOf (*item, *catalogue);

            changes->post (
                [origin, instruments] (svsdk::SearchQuery& query)
                {
                    query.clear();
                    query.setProperty (svsdk::Ids::similarityOrigin, origin);

                    for (const auto& tag : instruments)
                        query.setTagState (tag, 1);
                });
        },
        {}, querySearchFlags, -1);
}

void TaggingCommands::searchForMatches (int mode)
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr)
        return;

    provider->startItemsBackgroundOperation (
        [changes = queryChanges, mode] (CloudItem* item)
        {
            if (item == nullptr)
                return;

            svsdk::JamahookReference reference;
            reference.itemUuid = item->getUuid();
            reference.filename = item->getName();
            reference.mode = mode;

            if (auto* database = item->getDatabase())
                reference.sha = database->getAttributeValue (item->getRowId(), DatabaseIds::fingerprint).toString();

            changes->post (
                [reference] (svsdk::SearchQuery& query)
                {
                    query.clear();
                    query.setJamahookReference (reference);
                });
        },
        [changes = queryChanges, bus = services.messageManager]
        {
            // The last item's reference is on the query before anyone hears of it.
            changes->applyLatest();

            if (bus != nullptr)
                bus->post<MatchSearchSetMessage>();
        },
        querySearchFlags, -1);
}

//==============================================================================
void TaggingCommands::addTo (CommandCallbacks& table)
{
    using Requests = ReanalysisRequests;
    constexpr bool withFile = true, withoutFile = false;

    const auto tempoRequest = [this] (int range)
    {
        return [this, range]
        {
            startRequestStep (withFile,
                               [range] (Requests& requests, const CloudItem& item)
                               { requests.requestTempoAnalysis (item, range); });
        };
    };

    table[5501] = [this] { runBulkTagger(); };
    table[5502] = [this] { tagInstrumentsFromFileNames(); };

    table[5503] = [this]
    {
        startRequestStep (withoutFile,
                           [] (Requests& requests, const CloudItem& item) { requests.removeInstrumentTags (item); });
    };

    table[5506] = [this]
    {
        startRequestStep (withoutFile,
                           [] (Requests& requests, const CloudItem& item) { requests.markOneShot (item); });
    };

    table[5507] = [this]
    {
        startRequestStep (withoutFile,
                           [] (Requests& requests, const CloudItem& item) { requests.clearTempoAnalysis (item); });
    };

    table[5508] = [this]
    {
        startRequestStep (withFile,
                           [] (Requests& requests, const CloudItem& item) { requests.requestKeyAnalysis (item, 0); });
    };

    table[5509] = [this]
    {
        startRequestStep (withFile,
                           [] (Requests& requests, const CloudItem& item) { requests.requestKeyAnalysis (item, 2); });
    };

    table[5510] = [this]
    {
        startRequestStep (withoutFile,
                           [] (Requests& requests, const CloudItem& item) { requests.removeKeyTags (item); });
    };

    table[5511] = tempoRequest (0);
    table[5512] = tempoRequest (1);
    table[5513] = tempoRequest (2);
    table[5514] = tempoRequest (3);

    table[5515] = [this]
    {
        startRequestStep (withFile,
                           [] (Requests& requests, const CloudItem& item) { requests.requestFeatureAnalysis (item); });
    };

    table[5516] = [this]
    {
        startRequestStep (withFile,
                           [] (Requests& requests, const CloudItem& item) { requests.requestAIAnalysis (item, true); });
    };

    table[5517] = [this]
    {
        startRequestStep (withFile,
                           [] (Requests& requests, const CloudItem& item) { requests.requestAIAnalysis (item, false); });
    };

    // Only flags change, so no tag service is made for it.
    table[5518] = [this]
    {
        startAnalysisStep (withFile, [] (const CloudItem& item) { Requests::retryFailedAnalysis (item); });
    };

    table[5117] = [this] { searchForSimilarSounds(); };
    table[5116] = [this] { searchForMatches (harmonicMatchMode); };
    table[5118] = [this] { searchForMatches (rhythmicMatchMode); };
}

//==============================================================================
void TaggingCommands::runBulkTagger()
{
    logAnalyticsValue ("sample_browser", __LINE__, "commandManager", "kBulkTagger");

    // Nothing to tag: no chooser either.
    if (getSelectionProvider() == nullptr)
        return;

    rulesFileChooser = std::make_unique<juce::FileChooser> ("Select a rules file", juce::File(), "*");
    rulesFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [this] (const juce::FileChooser& chooser)
                                   {
                                       const auto file = chooser.getResult();

                                       if (file.existsAsFile())
                                           runBulkTaggerRules (file.loadFileAsString(), getSelectionProvider());
                                   });
}

juce::String TaggingCommands::runBulkTaggerRules (const juce::String& rulesText, CloudItemSelectionProvider* selection)
{
    if (services.tagManager == nullptr)
        return "No tag catalogue";

    auto list = std::make_unique<BulkTaggerRuleList>();
    const auto error = list->load (rulesText, *services.tagManager, nullptr);

    if (error.isNotEmpty())
    {
        SvNotify::getInstance()->notify (0, SvNotify::kindError, "Bulk tagger", error, 0);
        return error;
    }

    auto applier = std::make_shared<BulkTaggerRules> (services.undoManager, std::move (list));
    startBulkTagging (selection, applier);
    return {};
}

bool TaggingCommands::startBulkTagging (CloudItemSelectionProvider* selection, std::shared_ptr<BulkTaggerRules> applier)
{
    if (applier == nullptr || selection == nullptr)
        return false;

    bulkTagger = applier;

    // The worker's edits join the operation's undo step instead of entering the undo manager
    // off the message thread.
    if (auto* operations = services.itemOperations)
        applier->setEditPerformer ([operations] (std::unique_ptr<juce::UndoableAction> edit)
                                   { return operations->performUndoableEdit (std::move (edit)); });

    auto* queue = services.serverQueue;
    SvItemsBackgroundOperation::Callbacks operation;

    operation.perItem = [applier, queue] (CloudItem* item)
    {
        // Items of a temporary database (store search results) have no queue to go to.
        if (item == nullptr || !item->isValid() || item->getDatabase() == nullptr
            || item->getDatabase()->getServerQueue() == nullptr)
            return;

        applier->applyToItem (*item, queue);
        applier->flush (queue, bulkTagBatchSize);
    };

    // The rest is written on the worker, inside the walk's transaction, so that it joins the
    // run's undo step; the change reports are then delivered on the message thread.
    operation.onFinish = [applier, queue] { applier->flush (queue, 0); };
    operation.onComplete = [notifier = services.itemNotifier]
    {
        if (notifier != nullptr)
            notifier->handlePendingChanges();
    };

    return selection->startOperationOnSelection (std::move (operation),
                                                 SvItemsBackgroundOperation::callerFlag);
}
