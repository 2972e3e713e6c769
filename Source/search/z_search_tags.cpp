/*
 * Resolves the tag that a search term names and tests items against it. Each node turns its value
 * into a uuid through resolveTagReference(); two of them then widen it to the tag's subtree, while
 * the exact-tag node reads the matching row ids from the database. The preload node initialises
 * its tag, tag list and tag set from one another, so their declaration order in the class matters.
 */
#include "z_search.h"
#include "z_search_nodes.h"

#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_scoped_log_timer.h>
#include <svsdk/sv_tag_manager.h>

namespace
{
/** How far below a tag its subtree reaches. */
constexpr int subtreeDepth = 10;

/** True for 32 hexadecimal digits, bare or with hyphens after the 8th, 12th, 16th and 20th. */
bool isUuidText (const juce::String& value)
{
    const auto length = value.length();

    if (length != 32 && length != 36)
        return false;

    for (int i = 0; i < length; ++i)
    {
        const auto c = value[i];
        // The places count the hyphens already passed: the one after the 12th digit is at 13
        // because the hyphen at 8 comes before it.
        const bool hyphenPlace = (length == 36 && (i == 8 || i == 13 || i == 18 || i == 23));

        if (hyphenPlace ? (c != '-') : (juce::CharacterFunctions::getHexDigitValue (c) < 0))
            return false;
    }

    return true;
}

/** The tag and its subtree, in no particular order. */
std::vector<juce::Uuid> subtreeOf (svsdk::TagManager* tagManager, const juce::Uuid& tag)
{
    std::vector<juce::Uuid> tags;

    if (tagManager != nullptr)
        tags = tagManager->getDescendantTags (tag, subtreeDepth);

    // Added even without a manager, so the list always holds at least one tag.
    tags.push_back (tag);
    return tags;
}
} // namespace

juce::Uuid ZSearchString::resolveTagReference (svsdk::TagManager* tagManager, const juce::String& value)
{
    // A uuid is returned without asking the catalogue, so a tag whose name has the form of a uuid
    // cannot be reached by that name.
    if (isUuidText (value))
        return juce::Uuid (value);

    if (tagManager != nullptr)
    {
        // The catalogue's own name search compares exactly; a search text ignores case, folded
        // the same way as the name words.
        SafeRegex name;
        // When the text cannot be compiled, the loop falls back to equalsIgnoreCase(). The first
        // tag that matches wins if several share a name.
        const bool prepared = name.compile (value, true, SafeRegex::Syntax::literalText).wasOk();

        for (const auto& tag : tagManager->getAllTags())
        {
            if (!tagManager->containsTag (tag))
                continue;

            const auto tagName = tagManager->getTag (tag).name;

            if (prepared ? name.matches (tagName, SafeRegex::Anchoring::wholeText)
                         : tagName.equalsIgnoreCase (value))
                return tag;
        }
    }

    // A failed lookup still yields a uuid, so callers go on building their node and need no
    // separate error path.
    return SpecialUuids::noSuchTag;
}

//==============================================================================
ZSearchString::SearchTagPreloadStrategy::SearchTagPreloadStrategy (svsdk::TagManager* tagManager,
                                                                   const juce::String& value)
    : tag (resolveTagReference (tagManager, value)), tags (subtreeOf (tagManager, tag)),
      tagSet (tags.begin(), tags.end()), text (value)
{
}

bool ZSearchString::SearchTagPreloadStrategy::matches (const CloudItem& item)
{
    if (preloaded)
        return rowIds.count (item.getRowId()) > 0;

    for (const auto& itemTag : item.getTagUuids())
        if (tagSet.count (itemTag) > 0)
            return true;

    return false;
}

//==============================================================================
ZSearchString::SearchExactTagPreloadStrategy::SearchExactTagPreloadStrategy (svsdk::TagManager* tagManager,
                                                                             LocalSampleDatabase* database,
                                                                             const juce::String& value,
                                                                             juce::Thread* cancelContext)
{
    if (database == nullptr)
    {
        SV_LOG_EVENT ({}, Criticality::warning, "tag: query was used in a context where it was not permitted")
            .post();
        // Leaves rowIds empty, which makes matches() answer false for every item.
        return;
    }

    ScopedLogTimer timer ("SearchTagPreloadStrategy " + value, 100);
    const auto tag = resolveTagReference (tagManager, value);

    auto* statement = database->getDb().prepare ("select itemRowId from AssignedTags where tagid=?");

    if (statement == nullptr)
        return;

    // Created before the bind, so it covers every later way out of the constructor, cancellation
    // included.
    StatementResetter resetter (statement);
    statement->bindInt64 (1, database->getTagIds().getTagId (tag, false));

    for (;;)
    {
        if (cancelContext != nullptr && cancelContext->threadShouldExit())
            break;

        // A failed step ends the loop just as the last row does, and the rows read until then are
        // kept.
        if (!statement->step() || statement->done)
            break;

        rowIds.insert (statement->getInt64 (0));
    }
}

bool ZSearchString::SearchExactTagPreloadStrategy::matches (const CloudItem& item)
{
    return rowIds.count (item.getRowId()) > 0;
}

//==============================================================================
ZSearchString::SearchMultipleTagsOfType::SearchMultipleTagsOfType (svsdk::TagManager* tagManager,
                                                                   const juce::String& value)
    : typeTag (resolveTagReference (tagManager, value)), text (value)
{
    for (const auto& tag : subtreeOf (tagManager, typeTag))
        subtree.insert (tag);
}

bool ZSearchString::SearchMultipleTagsOfType::matches (const CloudItem& item)
{
    // With a subtree of T, A and B, an item tagged A and B reaches 2 and matches, while one tagged
    // only A stops at 1 and does not.
    int found = 0;

    for (const auto& itemTag : item.getTagUuids())
        if (subtree.count (itemTag) > 0 && ++found >= 2)
            return true;

    return false;
}
