#pragma once

#include "sv_safe_regex.h"
#include "z_search.h"

#include <unordered_map>
#include <unordered_set>

// The node classes of ZSearchString. Include z_search.h rather than this file.

//==============================================================================
/** left AND right: right is tested first, and left only when right matched. */
class ZSearchString::SearchAND : public ZSearchString::Expression
{
public:
    SearchAND (std::unique_ptr<Expression> leftOperand, std::unique_ptr<Expression> rightOperand);

    bool matches (const CloudItem& item) override;

    Expression& getLeft() const noexcept { return *left; }
    Expression& getRight() const noexcept { return *right; }

private:
    std::unique_ptr<Expression> right, left;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchAND)
};

//==============================================================================
/** left OR right: right is tested first, and left only when right did not match. */
class ZSearchString::SearchOR : public ZSearchString::Expression
{
public:
    SearchOR (std::unique_ptr<Expression> leftOperand, std::unique_ptr<Expression> rightOperand);

    bool matches (const CloudItem& item) override;

    Expression& getLeft() const noexcept { return *left; }
    Expression& getRight() const noexcept { return *right; }

private:
    std::unique_ptr<Expression> right, left;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchOR)
};

//==============================================================================
/** NOT operand. */
class ZSearchString::SearchNOT : public ZSearchString::Expression
{
public:
    explicit SearchNOT (std::unique_ptr<Expression> operandToNegate);

    bool matches (const CloudItem& item) override;

    Expression& getOperand() const noexcept { return *operand; }

private:
    std::unique_ptr<Expression> operand;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchNOT)
};

//==============================================================================
/** A plain word (or a term with an unlisted key): the item's name contains the text, ignoring
    case. Case is folded for all of Unicode, whatever the process locale, so it accepts names
    that SQL's ASCII-only LIKE would not (a word "käse" finds "KÄSE"). An empty text matches
    every item.
*/
class ZSearchString::SearchFilenameContains : public ZSearchString::Expression
{
public:
    explicit SearchFilenameContains (const juce::String& textToFind);

    bool matches (const CloudItem& item) override;

    /** The text looked for, as it stands after quotes and escapes were removed. */
    const juce::String& getText() const noexcept { return text; }

private:
    juce::String text;
    SafeRegex caselessText; // the text as a literal, for case folding independent of the locale

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchFilenameContains)
};

//==============================================================================
/** "folder:": the path of the item's folder (DirectoryInformationCache::getFolderPath(): "/"
    and the folder names from the library root down, joined with "/"; a folder's own path for a
    folder item) contains the text, ignoring case. An empty text matches every item. Paths are
    remembered per folder for the life of the node.
*/
class ZSearchString::SearchFolderNameContains : public ZSearchString::Expression
{
public:
    explicit SearchFolderNameContains (const juce::String& textToFind);

    bool matches (const CloudItem& item) override;

    /** The text looked for in the folder's path. */
    const juce::String& getText() const noexcept { return text; }

private:
    juce::String text;
    SafeRegex caselessText;
    std::unordered_map<juce::Uuid, juce::String> pathCache; // folder uuid to its path

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchFolderNameContains)
};

//==============================================================================
/** "extension:": the item's extension (CloudItem::getFileExtension(): the text after the last dot
    of its name, the whole name when it has none) equals the text, ignoring case.
*/
class ZSearchString::SearchExtensionMatches : public ZSearchString::Expression
{
public:
    explicit SearchExtensionMatches (const juce::String& extensionToMatch);

    bool matches (const CloudItem& item) override;

    /** The extension looked for, without the dot. */
    const juce::String& getText() const noexcept { return text; }

private:
    juce::String text;
    SafeRegex caselessText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchExtensionMatches)
};

//==============================================================================
/** "regex:": the whole name matches the regular expression, case-sensitively. A name whose
    test runs into the engine's limits counts as no match.
*/
class ZSearchString::SearchFilenameRegex : public ZSearchString::Expression
{
public:
    /** Compiles the pattern; check isValid(). */
    explicit SearchFilenameRegex (const juce::String& pattern);

    bool matches (const CloudItem& item) override;

    /** False when the pattern was refused (invalid, or too long). */
    bool isValid() const noexcept { return regex.isValid(); }

    /** The compiled pattern, for tests of the name outside the node (the database search runs it
        inside its statement). Lives as long as the node.
    */
    const SafeRegex& getRegex() const noexcept { return regex; }

private:
    SafeRegex regex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchFilenameRegex)
};

//==============================================================================
/** "flags:": every bit of the mask (sign-extended to 64 bits) is set in the item's flag word. */
class ZSearchString::SearchFlags : public ZSearchString::Expression
{
public:
    explicit SearchFlags (juce::int32 flagMask);

    bool matches (const CloudItem& item) override;

    juce::int32 getMask() const noexcept { return mask; }

private:
    juce::int32 mask;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchFlags)
};

//==============================================================================
/** "downloaded:": the local-file state (bits 9 to 11 of the flag word) equals the state. */
class ZSearchString::SearchDownloadStatus : public ZSearchString::Expression
{
public:
    explicit SearchDownloadStatus (int stateToMatch);

    bool matches (const CloudItem& item) override;

    int getState() const noexcept { return state; }

private:
    int state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchDownloadStatus)
};

//==============================================================================
/** "online:": whether the content root of the user's own items is available
    (CloudItem::isShown()). Wanting online accepts the null item, every item that is not user
    content, and user content whose root is shown; not wanting online accepts only user content
    whose root is not shown.
*/
class ZSearchString::SearchContentRootOnline : public ZSearchString::Expression
{
public:
    explicit SearchContentRootOnline (bool shouldBeOnline);

    bool matches (const CloudItem& item) override;

private:
    bool wantOnline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchContentRootOnline)
};

//==============================================================================
/** "recent:": the item was added (attribute "added_date", milliseconds) less than days × 86400
    seconds ago.
*/
class ZSearchString::SearchRecent : public ZSearchString::Expression
{
public:
    /** Days below 1 count as 1. */
    explicit SearchRecent (int numDays);

    bool matches (const CloudItem& item) override;

    int getDays() const noexcept { return days; }

private:
    int days;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchRecent)
};

//==============================================================================
/** "bpm:": the item's tempo lies in [low, high]. An invalid range (logged as the WARNING
    "error in bpm search") matches every item.
*/
class ZSearchString::SearchBpmRange : public ZSearchString::Expression
{
public:
    /** Reads "120" (120 to 120) or "120-130" (either order; an empty side is 0). A single value
        of 0 or less, or a range of 0 to 0, is invalid.
    */
    explicit SearchBpmRange (const juce::String& value);

    bool matches (const CloudItem& item) override;

    double getLow() const noexcept { return low; }
    double getHigh() const noexcept { return high; }
    bool isInvalid() const noexcept { return invalid; }

private:
    double low = 0.0, high = 0.0;
    bool invalid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBpmRange)
};

//==============================================================================
/** "release:": the release time of the item's product lies in [from, to]. User content never
    matches. Folders known to match are remembered, so the other items of a folder need no
    product lookup.
*/
class ZSearchString::SearchReleaseDate : public ZSearchString::Expression
{
public:
    /** Reads "first-second" in seconds since 1970; any other form leaves both bounds 0. The
        bounds are not swapped.

        @param productDatabase  not owned; must not be null and must outlive the node
    */
    SearchReleaseDate (const juce::String& value, ProductInformationInterface& productDatabase);

    bool matches (const CloudItem& item) override;

    juce::int64 getFrom() const noexcept { return from; }
    juce::int64 getTo() const noexcept { return to; }

private:
    juce::int64 from = 0, to = 0;
    ProductInformationInterface& products;
    std::unordered_set<juce::Uuid> matchingFolders; // parents of items that matched

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchReleaseDate)
};

//==============================================================================
/** "multipletags:": at least two of the item's tags lie in the type tag's subtree (the type
    tag itself and its descendants to depth 10).
*/
class ZSearchString::SearchMultipleTagsOfType : public ZSearchString::Expression
{
public:
    /** @param tagManager   may be null (the subtree is then the type tag alone) */
    SearchMultipleTagsOfType (svsdk::TagManager* tagManager, const juce::String& value);

    bool matches (const CloudItem& item) override;

    const juce::Uuid& getTypeTag() const noexcept { return typeTag; }
    const UuidSet& getSubtree() const noexcept { return subtree; }

private:
    UuidSet subtree;
    juce::Uuid typeTag;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchMultipleTagsOfType)
};

//==============================================================================
/** "all:": yes matches every item, any other value none. */
class ZSearchString::MatchesEverything : public ZSearchString::Expression
{
public:
    explicit MatchesEverything (bool resultForEveryItem);

    bool matches (const CloudItem& item) override;

    /** What the node answers for every item. */
    bool getResult() const noexcept { return result; }

private:
    bool result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatchesEverything)
};

//==============================================================================
/**
    "tag:": the item carries the tag or a tag below it (to depth 10).

    Until preload() has filled the row id set, each item's tags are read and compared with the
    subtree; afterwards only the item's row id is looked up.
*/
class ZSearchString::SearchTagPreloadStrategy : public ZSearchString::Expression
{
public:
    /** Resolves the tag (resolveTagReference()) and collects its subtree.

        @param tagManager   may be null (the subtree is then the tag alone)
    */
    SearchTagPreloadStrategy (svsdk::TagManager* tagManager, const juce::String& value);

    bool matches (const CloudItem& item) override;

    /** Fills the row id set of the items carrying any tag of the subtree. Stops without marking
        the node preloaded when the calling thread is asked to exit.
    */
    void preload (LocalSampleDatabase& database);

    /** True once preload() completed; never goes back. */
    bool isPreloaded() const noexcept { return preloaded; }

    /** The resolved tag. */
    const juce::Uuid& getTag() const noexcept { return tag; }

    /** The tag's descendants to depth 10 in catalogue order, then the tag itself. */
    const std::vector<juce::Uuid>& getTags() const noexcept { return tags; }

    /** The term's value as written. */
    const juce::String& getText() const noexcept { return text; }

private:
    std::unordered_set<juce::int64> rowIds;
    bool preloaded = false;
    juce::Uuid tag;
    std::vector<juce::Uuid> tags;
    std::unordered_set<juce::Uuid> tagSet;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchTagPreloadStrategy)
};

//==============================================================================
/**
    "exacttag:": the item carries exactly the tag (not one below it).

    The rows carrying the tag are read once, when the node is built.
*/
class ZSearchString::SearchExactTagPreloadStrategy : public ZSearchString::Expression
{
public:
    /** Resolves the tag and reads the row ids of the items carrying it.

        @param tagManager       may be null (only a uuid value is then known)
        @param database         the database to read; without one the WARNING "tag: query was used
                                in a context where it was not permitted" is logged and the node
                                matches nothing
        @param value            the term's value
        @param cancelContext    may be null; when it is asked to exit the reading stops and the
                                node keeps the rows read so far
    */
    SearchExactTagPreloadStrategy (svsdk::TagManager* tagManager, LocalSampleDatabase* database,
                                   const juce::String& value, juce::Thread* cancelContext);

    bool matches (const CloudItem& item) override;

    const std::unordered_set<juce::int64>& getRowIds() const noexcept { return rowIds; }

private:
    std::unordered_set<juce::int64> rowIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchExactTagPreloadStrategy)
};
