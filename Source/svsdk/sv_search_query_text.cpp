// The query's text form: one line of search text for the local search language, the store search
// and the usage events.

#include "sv_search_query.h"

#include <svsdk/sv_release_dates.h>
#include <svsdk/sv_tag_manager.h>

#include <database/local_sample_database_schema.h>

#include <map>

namespace svsdk
{

namespace
{
juce::String quotedTagTerm (const juce::Uuid& tag)
{
    return "\"tag:" + tag.toDashedString() + "\"";
}

juce::String joinQuotedTagTerms (const std::vector<juce::Uuid>& tags, const juce::String& joiner)
{
    juce::StringArray terms;

    for (const auto& tag : tags)
        terms.add (quotedTagTerm (tag));

    return terms.joinIntoString (joiner);
}

/** The musical keys of a key group match any of them; a single scale narrows them further.
    With both scales or neither the scale says nothing, and only the keys remain.
*/
juce::String keyGroupTerm (const std::vector<juce::Uuid>& tags)
{
    std::vector<juce::Uuid> keys;
    bool hasMajor = false, hasMinor = false;

    for (const auto& tag : tags)
    {
        if (tag == SpecialUuids::majorKey)
            hasMajor = true;
        else if (tag == SpecialUuids::minorKey)
            hasMinor = true;
        else
            keys.push_back (tag);
    }

    const auto keyTerms = joinQuotedTagTerms (keys, " OR ");

    if (hasMajor == hasMinor)
        return keyTerms;

    const auto& scale = hasMajor ? SpecialUuids::majorKey : SpecialUuids::minorKey;
    return (keyTerms.isNotEmpty() ? "(" + keyTerms + ") AND " : juce::String()) +
           "tag:" + scale.toDashedString();
}

/** Nothing, one entry as it is, or every entry in parentheses joined with AND. */
juce::String joinTerms (const juce::StringArray& terms)
{
    if (terms.size() <= 1)
        return terms.joinIntoString ({});

    juce::StringArray wrapped;

    for (const auto& term : terms)
        wrapped.add ("(" + term + ")");

    return wrapped.joinIntoString (" AND ");
}
} // namespace

juce::String SearchQuery::toQueryString (bool narrowTags) const
{
    using namespace Ids;

    juce::StringArray include;

    if (getPropertyAsBool (downloadedItems))
    {
        include.add ("downloaded:yes");
        include.add ("online:yes");
    }

    // A blank text is no term: the search language reads "( )" as a group without an operand and
    // fails the whole search.
    const auto freeText = getProperty (string).toString();

    if (freeText.trim().isNotEmpty())
        include.add (freeText);

    if (tagStates.countActiveTags() == 0 && !getPropertyAsBool (useBpm) &&
        !getPropertyAsBool (useReleasedDate) && include.isEmpty())
        include.add ("all:yes");

    const auto includedTags = getIncludedTags();

    if (narrowTags)
    {
        for (const auto& tag : includedTags)
            include.add (quotedTagTerm (tag));
    }
    else
    {
        std::map<juce::Uuid, std::vector<juce::Uuid>> groups; // by tag type, in byte order

        for (const auto& tag : includedTags)
            groups[catalogue != nullptr ? catalogue->getRootTag (tag) : juce::Uuid::null()].push_back (tag);

        for (const auto& [root, tags] : groups)
        {
            juce::String term;

            if (root == SpecialUuids::instrumentCategory)
                term = joinQuotedTagTerms (tags, " AND ");
            else if (root == SpecialUuids::keyCategory)
                term = keyGroupTerm (tags);
            else
                term = joinQuotedTagTerms (tags, " OR ");

            // Major and minor together with no key leave nothing to say; an empty term would
            // become "()" and fail the whole search in the search language.
            if (term.isNotEmpty())
                include.add (term);
        }
    }

    if (getPropertyAsBool (useBpm))
        include.add ("bpm:" + getProperty (minBpm).toString() + "-" + getProperty (maxBpm).toString());

    if (getPropertyAsBool (useReleasedDate))
    {
        // One clock reading for both ends, so that they agree about what "now" is.
        const auto now = juce::Time::currentTimeMillis();
        const auto timeMin = releaseTimeForPosition ((double)getProperty (minReleasedDate), now);
        const auto timeMax = releaseTimeForPosition ((double)getProperty (maxReleasedDate), now);
        const auto start = releaseDateRange (timeMin, now).first / 1000;
        const auto end = releaseDateRange (timeMax, now).second / 1000;
        include.add ("release:" + juce::String ((juce::int64)start) + "-" + juce::String ((juce::int64)end));
    }

    juce::StringArray exclude;
    const auto excludedTags = tagStates.getTagsWithState (TagStateHolder::excludedState);

    if (!excludedTags.empty())
        exclude.add (joinQuotedTagTerms (excludedTags, " OR "));

    // Only a key group of both scales and no key can leave both lists empty: it narrows nothing,
    // and an empty text would fail to compile in the search language and find nothing at all.
    if (include.isEmpty() && exclude.isEmpty())
        return "all:yes";

    const auto includeText = joinTerms (include);
    const auto excludeText = joinTerms (exclude);

    if (excludeText.isEmpty())
        return includeText;

    return includeText + (includeText.isNotEmpty() ? " AND" : "") + " NOT ( " + excludeText + " )";
}

} // namespace svsdk
