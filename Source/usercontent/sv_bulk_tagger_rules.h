#pragma once

#include <foundation/z_file_logger.h>

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CloudItem;
class LocalSampleDatabase;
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

/** Matches a rule list against items. The list is not owned and must outlive this object.
    Matching compiles nothing and changes nothing; taggers on several threads may share one list
    (their matches of it take turns), but each object serves one thread at a time.
*/
class BulkTaggerRules
{
public:
    explicit BulkTaggerRules (const BulkTaggerRuleList& ruleList, bool flag = false);
    ~BulkTaggerRules();

    BulkTaggerMatch match (const CloudItem& item);

    const BulkTaggerRuleList& getRuleList() const noexcept { return ruleList; }

private:
    const BulkTaggerRuleList& ruleList;
    const bool flag;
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
