#pragma once

#include <database/cloud_item.h>
#include <foundation/z_file_logger.h>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

class LocalSampleDatabase;
class ServerQueue;
class ZSearchString;

namespace svsdk
{
class TagManager;
}

//==============================================================================
/** One rule: items that its search matches get its tags and, when it has one, its tempo. */
struct BulkTaggerRule
{
    BulkTaggerRule();
    ~BulkTaggerRule();
    BulkTaggerRule (BulkTaggerRule&&) noexcept;
    BulkTaggerRule& operator= (BulkTaggerRule&&) noexcept;

    juce::String searchText;
    std::unique_ptr<ZSearchString> expression; ///< compiled from searchText
    std::vector<juce::Uuid> tags;              ///< in the order written
    double tempo = 0.0;                        ///< 0 = none
};

//==============================================================================
/**
    Rules read from rule texts: one rule per line, a search string followed by tag ids, tag
    names and an optional "bpm:" tempo, separated by commas. Lines stay in the order read.
*/
class BulkTaggerRuleList
{
public:
    BulkTaggerRuleList();
    ~BulkTaggerRuleList();

    /** Appends one rule per accepted line of the text.

        @param database  the library that "tag:" terms need; without one, lines holding "tag:"
                         are dropped with a warning
        @returns an error text, empty on success; an error ends the parse at once and the rules
                 accepted before the failing line stay in the list
    */
    juce::String parse (const juce::String& text, svsdk::TagManager& tagManager,
                        LocalSampleDatabase* database);

    /** parse() with the database of the item the rules are read for: without a context item,
        lines holding "tag:" are dropped.
    */
    juce::String load (const juce::String& text, svsdk::TagManager& tagManager, const CloudItem* contextItem);

    const std::vector<BulkTaggerRule>& getRules() const noexcept { return rules; }
    int size() const noexcept { return (int)rules.size(); }

private:
    friend class BulkTaggerRules;

    std::vector<BulkTaggerRule> rules;
    SvDebugLogger logger{"bulk_tagger_rules"};

    /** Held while a bulk tagger evaluates the rules: some search nodes keep caches, so the
        trees of one list must not be evaluated by two threads at once.
    */
    mutable std::mutex matchLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BulkTaggerRuleList)
};

//==============================================================================
/** What the rules give an item: the union of the matching rules' tags, and the tempo of the
    last matching rule that has one (0 when none).
*/
struct BulkTaggerMatch
{
    std::set<juce::Uuid> tags;
    double tempo = 0.0;
};

/**
    Matches a rule list against items and, as a bulk tagger, writes what the rules give them.

    match() compiles nothing and changes nothing; taggers on several threads may share one list
    (their matches of it take turns), but each object serves one thread at a time.

    applyToItem() records each matching item under the tags of its rules and sets the tempo of a
    rule that has one at once; flush() then writes the tags in batches, one
    UndoableBulkSetOrRemoveTag per tag, so that one undoable edit and one server action cover
    many items. Matches not flushed when the object goes are dropped unwritten.
*/
class BulkTaggerRules
{
public:
    /** Performs one undoable edit; answers what its perform() answered. */
    using EditPerformer = std::function<bool (std::unique_ptr<juce::UndoableAction>)>;

    /** Matches a list that is not owned and must outlive this object. */
    explicit BulkTaggerRules (const BulkTaggerRuleList& ruleList, bool flag = false);

    /** A bulk tagger whose edits go to the undo manager (its own one when null), over a list it
        owns or over one that must outlive it.
    */
    BulkTaggerRules (juce::UndoManager* undoManager, std::unique_ptr<BulkTaggerRuleList> ownedList);
    BulkTaggerRules (juce::UndoManager* undoManager, const BulkTaggerRuleList& sharedList);

    ~BulkTaggerRules();

    BulkTaggerMatch match (const CloudItem& item);

    /** What the rules would give the item; changes nothing. */
    BulkTaggerMatch matchItem (const CloudItem& item) { return match (item); }

    /** Records the item under the tags of every matching rule (once per rule) and sets the tempo
        of each matching rule that has one, as an undoable edit queued for the service.
    */
    void applyToItem (const CloudItem& item, ServerQueue* serverQueue);

    /** Writes every tag recorded for at least minimumCount items (0: every tag) as one undoable
        edit, and forgets those items.
    */
    void flush (ServerQueue* serverQueue, int minimumCount);

    /** Where the edits go instead of the undo manager's perform(): a background operation hands
        its worker's edits to the message thread this way.
    */
    void setEditPerformer (EditPerformer performer) { editPerformer = std::move (performer); }

    /** The items recorded for a tag and not yet written. */
    int getNumPendingItems (const juce::Uuid& tag) const;

    /** True while any recorded item waits to be written. */
    bool hasPendingItems() const noexcept { return !matches.empty(); }

    const BulkTaggerRuleList& getRuleList() const noexcept { return ruleList; }

    /** The undo manager the edits are performed through (the given one, or its own). */
    juce::UndoManager& getUndoManager();

private:
    /** h = h * 101 + byte over the uuid's 16 bytes. */
    struct TagUuidHash
    {
        size_t operator() (const juce::Uuid& uuid) const noexcept;
    };

    bool performEdit (std::unique_ptr<juce::UndoableAction> edit);

    /** Calls visit for each rule whose expression matches the item, in the list's order, under
        the list's match lock (so visit must not wait for other threads).
    */
    void forEachRuleMatching (const CloudItem& item, const std::function<void (const BulkTaggerRule&)>& visit);

    const std::unique_ptr<BulkTaggerRuleList> ownedList;
    const BulkTaggerRuleList& ruleList;
    const bool flag;
    juce::UndoManager* givenUndoManager = nullptr;
    std::unique_ptr<juce::UndoManager> ownUndoManager; // made at the first edit without a given one
    EditPerformer editPerformer;
    std::unordered_map<juce::Uuid, std::vector<CloudItem>, TagUuidHash> matches;
    SvDebugLogger logger{"bulk_tagger"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BulkTaggerRules)
};

//==============================================================================
/**
    Builds the two rule lists of automatic tagging at start-up: rule list one (keys) from the
    first built-in archive, rule list two (instruments, formats and the user's own rules) from
    the second archive and the "rules" folder of the per-user data folder.
*/
class UcRulesLoader
{
public:
    /** Ascending lower-cased file name -> rule text. */
    using RuleTextMap = std::map<juce::String, juce::String>;

    explicit UcRulesLoader (svsdk::TagManager& tagManager);
    ~UcRulesLoader();

    /** Loads both built-in archives (and the user's rules into list two). Call once. */
    void loadBuiltInRules();

    void loadRules (const void* zipData, size_t zipSize, BulkTaggerRuleList& list, bool includeUserRules);
    static RuleTextMap readZippedRuleTexts (const void* zipData, size_t zipSize);
    void addUserRuleTexts (RuleTextMap& map);

    /** The folder of the user's own rule files: "rules" in the per-user data folder. */
    static juce::File getUserRulesFolder();

    const BulkTaggerRuleList& getKeyRules() const noexcept { return keyRules; }
    const BulkTaggerRuleList& getInstrumentRules() const noexcept { return instrumentRules; }

private:
    svsdk::TagManager& tagManager;
    BulkTaggerRuleList keyRules, instrumentRules;
    SvDebugLogger logger{"rules_loader"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UcRulesLoader)
};
