#pragma once

#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class BulkTaggerRules;
class CloudItemSelectionProvider;
class ReanalysisRequests;
class UcRulesLoader;

namespace svsdk
{
class SearchQuery;
}

//==============================================================================
/**
    The browser's tagging and analysis commands, which the results' item menu offers: "Bulk
    tagger..." (5501), "Set instrument tags using filename" (5502), the clearing of instrument
    and key tags and of the tempo analysis, "one shot", the key, tempo, feature and AI analysis
    requests and their retry (5503 to 5518), and the similar-sounds and match searches (5117,
    5116, 5118), which set the browser's query.

    The sample browser makes one and adds its commands to its own table. The commands walk the
    browser's current selection with its background operations, whose edits join one undo step;
    they read the services record as it is when they run, so the record and the query must
    outlive this object. Message thread, but for the steps the operations run on their worker.
*/
class TaggingCommands
{
public:
    /** The query is the browser's own, which the similarity and match searches replace. */
    TaggingCommands (const SystemContext& services, svsdk::SearchQuery& browserQuery);
    ~TaggingCommands();

    /** Adds the commands, each on the browser's current selection. */
    void addTo (CommandCallbacks& table);

    /** Whether the analysis and tag steps may change the item: items that are neither the user's
        own files nor cloud storage (store items, an empty handle) only while the option
        "can_reanalyse_store_content" is on; with requireFile the item must also name an existing
        file that is not a folder. Any thread.
    */
    static bool isItemAnalysable (const CloudItem& item, bool requireFile);

    /** The service that clears tags and asks for analyses for the tagging commands; null until
        one of them first needed it (and without a library or a tag catalogue).
    */
    ReanalysisRequests* getReanalysisRequests() const noexcept { return reanalysisRequests.get(); }

    /** The rule set of the last "Set instrument tags using filename"; null before the first. */
    BulkTaggerRules* getInstrumentTagger() const noexcept { return instrumentTagger.get(); }

    //==============================================================================
    /** "Bulk tagger...": asks for a rules file ("Select a rules file") and tags the current
        selection by its rules.
    */
    void runBulkTagger();

    /** Reads the rules text and, when it loads, runs its rules over the selection; otherwise
        tells the user why nothing was changed. Answers the error text, empty when the run began.
    */
    juce::String runBulkTaggerRules (const juce::String& rulesText, CloudItemSelectionProvider* selection);

    /** Runs the applier's rules over the selection as a background operation: every tag is
        written in batches of at least bulkTagBatchSize items while the walk goes on, the rest at
        its end. Items outside the library (store search results) are left alone. False when
        the operation was refused.
    */
    bool startBulkTagging (CloudItemSelectionProvider* selection, std::shared_ptr<BulkTaggerRules> applier);

    /** The applier of the last bulk tag run; kept until the next run replaces it. */
    BulkTaggerRules* getBulkTagger() const noexcept { return bulkTagger.get(); }

    static constexpr int bulkTagBatchSize = 100;

private:
    class QueryChangeHandOver;

    CloudItemSelectionProvider* getSelectionProvider() const;
    std::shared_ptr<ReanalysisRequests> prepareReanalysis();
    void startAnalysisStep (bool requireFile, std::function<void (const CloudItem&)> step);
    void startRequestStep (bool requireFile, std::function<void (ReanalysisRequests&, const CloudItem&)> step);
    void tagInstrumentsFromFileNames();
    void searchForSimilarSounds();
    void searchForMatches (int mode);

    const SystemContext& services;
    std::shared_ptr<ReanalysisRequests> reanalysisRequests; // shared with the operations using it
    std::shared_ptr<BulkTaggerRules> instrumentTagger;       // shared with its running operation
    std::shared_ptr<UcRulesLoader> instrumentRules;          // read once, at the first use
    std::shared_ptr<QueryChangeHandOver> queryChanges;       // the workers' query changes
    std::shared_ptr<BulkTaggerRules> bulkTagger;             // shared with its running operation
    std::unique_ptr<juce::FileChooser> rulesFileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaggingCommands)
};
