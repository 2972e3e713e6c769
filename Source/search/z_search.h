#pragma once

#include "sv_product_information_interface.h"

#include <database/cloud_item.h>
#include <svsdk/sv_audio_attribute_filter.h>

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

class LocalSampleDatabase;

namespace svsdk
{
class TagManager;
class SearchQuery;
} // namespace svsdk

//==============================================================================
/**
    A local search expression: the text of a search compiled into a tree of nodes that tests
    library items one at a time.

    The language is a flat list of plain words (each tests the item's name) and terms written
    key:value (tag:Kick, bpm:120-130, regex:..., see parseTerm()), combined with the operators
    AND, OR and NOT (upper case only) and parentheses. Two plain words in a row are joined by an
    implicit AND; a word next to a term is not, and fails to compile. There is no precedence:
    every operator takes everything after it, up to the end of its parenthesis level, as its right
    operand ("kick AND snare OR clap" is "kick AND (snare OR clap)", "NOT kick AND snare" is
    "NOT (kick AND snare)"), and a NOT at the end applies to what precedes it.

    @code
    auto expression = ZSearchString::fromSearchQuery (query, &tagManager, productDatabase);
    if (expression->compile (this, &database))
        for (auto& item : candidates)
            if (expression->getRoot()->matches (item))
                ...
    @endcode

    One object per search: compiled once on the thread that runs the search, then only read
    there. Evaluation is not thread safe for one tree (some nodes keep caches).
*/
class ZSearchString
{
public:
    //==============================================================================
    /** A node of the compiled tree. Every node owns its children. */
    class Expression
    {
    public:
        virtual ~Expression() = default;

        /** True when the item satisfies this node. Never changes the item; a null item is
            allowed and reads as an item without name, flags, tags or attributes.
        */
        virtual bool matches (const CloudItem& item) = 0;
    };

    // The node classes, defined in z_search_nodes.h (included at the end of this header).
    class SearchAND;
    class SearchOR;
    class SearchNOT;
    class SearchFilenameContains;
    class SearchFolderNameContains;
    class SearchExtensionMatches;
    class SearchFilenameRegex;
    class SearchFlags;
    class SearchDownloadStatus;
    class SearchContentRootOnline;
    class SearchRecent;
    class SearchBpmRange;
    class SearchReleaseDate;
    class SearchMultipleTagsOfType;
    class MatchesEverything;
    class SearchTagPreloadStrategy;
    class SearchExactTagPreloadStrategy;

    /** Uuids ordered by their 16 bytes compared as unsigned bytes from the first (juce::Uuid's
        own order).
    */
    using UuidSet = std::set<juce::Uuid>;

    /** Number of tagged items per tag, as the child information cache counts them. */
    using TagCountMap = std::map<juce::Uuid, juce::int64>;

    /** One tag category that every result must belong to; built by prepareTagPreload(). */
    struct TagGroup
    {
        juce::String name;     // the category's name, for logging
        juce::Uuid root;       // the category tag
        UuidSet tags;          // the required tags of the category and their subtrees
        juce::int64 count = 0; // items carrying any of tags
    };

    /** The deepest nesting that compile() accepts: of parentheses, and of the compiled tree (a
        NOT, or an operator whose right operand is another operator, adds a level). Deeper texts
        fail to compile, so a hostile text cannot exhaust the stack of the thread that evaluates
        or destroys the tree.
    */
    static constexpr int maxNestingDepth = 500;

    /** The most words and terms that compile() accepts in one text; a longer text fails to
        compile, so a hostile text cannot make the tree take memory without bound.
    */
    static constexpr int maxNumTerms = 10000;

    //==============================================================================
    /** An empty expression (empty text, no tree).

        @param tagManager       resolves tag names and tag subtrees; may be null (then only tags
                                written as uuids are known, without their subtrees)
        @param productDatabase  answers release terms; may be null (then "release:" is read as a
                                file name text)
        Neither is owned; both must outlive this object.
    */
    ZSearchString (svsdk::TagManager* tagManager, ProductInformationInterface* productDatabase);

    ~ZSearchString();

    /** The expression of a search query, not yet compiled: its text form (with the "narrow_search2"
        option), its audio attribute ranges and its folders. The caller owns the result.
    */
    static std::unique_ptr<ZSearchString> fromSearchQuery (const svsdk::SearchQuery& query,
                                                           svsdk::TagManager* tagManager,
                                                           ProductInformationInterface* productDatabase);

    //==============================================================================
    /** Sets the text that the next compile() reads. The current tree is kept until then. */
    void setText (const juce::String& newText);

    /** The expression text. */
    const juce::String& getText() const noexcept { return text; }

    /** Compiles the text into a new tree, replacing the old one.

        @param cancelContext    the thread that runs the search, or null; terms that read the
                                database while they are built stop early when it is asked to exit
        @param database         the database that "exacttag:" terms read, or null (they then match
                                nothing)
        @returns false on any error (syntax, an invalid regular expression, nesting beyond
                 maxNestingDepth, more than maxNumTerms terms); the root is then null, which a search must
       treat as matching nothing. Syntax errors are not logged.
    */
    bool compile (juce::Thread* cancelContext, LocalSampleDatabase* database);

    /** The compiled tree, or null before a successful compile() and after a failed one. Test
        items with getRoot()->matches(); the tree stays owned by this object.
    */
    Expression* getRoot() const noexcept { return root.get(); }

    /** What the root of the compiled tree is; lets the database search recognise a lone name word. */
    enum class RootKind
    {
        none,             // nothing compiled
        filenameContains, // a single SearchFilenameContains (a plain word or an unlisted key)
        other
    };

    /** The kind of the root node. */
    RootKind getRootKind() const noexcept;

    /** True when the compiled expression reads the item's name, folder or extension (plain
        words, unlisted keys, "regex:", "folder:", "extension:"). Cleared by every compile().
    */
    bool getUsesFileNames() const noexcept { return usesFileNames; }

    /** The folders the search is limited to (from the query); the tree does not test them. */
    const juce::Array<juce::Uuid>& getFolders() const noexcept { return folders; }

    /** The query's audio attribute ranges; the tree does not test them. */
    const svsdk::AudioAttributeFilter& getAudioAttributeFilters() const noexcept
    {
        return audioAttributeFilters;
    }

    //==============================================================================
    // Tag preloading, run by the database search right after compile() on the same thread.

    /** Decides, from the number of items per tag, which "tag:" nodes to answer from row id sets
        loaded in advance, loads them, and records the required tag categories (getTagGroups())
        and the tags every result must carry (getVitalTags()).
    */
    void prepareTagPreload (const TagCountMap& tagCounts, LocalSampleDatabase& database);

    /** Loads the row id sets of every "tag:" node of the tree. */
    void preloadAllTagNodes (LocalSampleDatabase& database);

    /** A copy of the required tag categories, fewest tagged items first; empty until
        prepareTagPreload() found any.
    */
    std::vector<TagGroup> getTagGroups() const { return tagGroups; }

    /** The tags of "tag:" terms joined to the whole expression by AND alone. Emptied by every
        successful compile().
    */
    const UuidSet& getVitalTags() const noexcept { return vitalTags; }

    //==============================================================================
    // The stages of compile(), pure functions of the text.

    /** Splits a text into tokens: blanks separate tokens, parentheses are tokens of their own,
        a backslash makes the next character literal, and a double quote or apostrophe starts a
        quoted run (ended by either of them) in which blanks and parentheses are literal. Quote
        characters and escaping backslashes are dropped.
    */
    static juce::StringArray tokenize (const juce::String& text);

    /** Inserts an AND between every two plain words in a row (tokens without ':' that are not
        AND, OR, NOT or a parenthesis).
    */
    static juce::StringArray insertImplicitAnds (const juce::StringArray& tokens);

    /** Reorders the tokens into postfix order, without precedence between the operators. An
        empty result means a syntax error (unbalanced parentheses), or nesting of parentheses
        deeper than maxNestingDepth.
    */
    static juce::StringArray toPostfix (const juce::StringArray& tokens);

    /** True for a token that contains no ':' and is none of AND, OR, NOT, ( and ). */
    static bool isPlainWord (const juce::String& token);

    /** The tag that the value of a "tag:", "exacttag:" or "multipletags:" term names: a uuid
        written as 32 hexadecimal digits (bare, or with hyphens at the four usual places) is taken
        as it is; otherwise the first tag in catalogue order whose name equals the value ignoring
        case. A name that no tag has (or any name, without a catalogue) gives
        SpecialUuids::noSuchTag, which no item carries.
    */
    static juce::Uuid resolveTagReference (svsdk::TagManager* tagManager, const juce::String& value);

private:
    //==============================================================================
    bool usesFileNames = false;
    std::unique_ptr<Expression> root;
    svsdk::TagManager* tagManager;
    ProductInformationInterface* productDatabase;
    std::vector<TagGroup> tagGroups;
    UuidSet vitalTags;
    juce::String text;
    svsdk::AudioAttributeFilter audioAttributeFilters;
    juce::Array<juce::Uuid> folders;

    /** The leading decimal integer of a text, with an optional sign: reading stops at the first
        other character, a text without digits gives 0, and values beyond the 64-bit range stop
        at its ends. Leading blanks are skipped only when asked.
    */
    static juce::int64 readLeadingInteger (const juce::String& value, bool skipLeadingBlanks);

    /** The node of one operand token, or null when the term is invalid. */
    std::unique_ptr<Expression> parseTerm (const juce::String& token, juce::Thread* cancelContext,
                                           LocalSampleDatabase* database);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZSearchString)
};
