// The query's text form: what the search language, the store and the usage events receive.

#include "search_query_test_support.h"

#include <svsdk/sv_release_dates.h>

#include <gtest/gtest.h>

using svsdk::SearchQuery;
namespace Ids = svsdk::Ids;
using namespace querytest;

namespace
{
/** The quoted tag term of a tag. */
juce::String q (const juce::Uuid& tag)
{
    // The quotes belong to the term, so the whole "tag:..." reaches the search language as one
    // phrase. The checks compare whole strings, so a quote lost on either side fails a case.
    return "\"tag:" + tag.toDashedString() + "\"";
}

// Used for the key scales alone: the grouped text joins a single scale on without quotes, while
// the narrowed text writes the same scale in the form q() gives.
juce::String unquoted (const juce::Uuid& tag)
{
    return "tag:" + tag.toDashedString();
}

// One query setup with its expected text in both modes. The fields are filled by position, so a
// case may leave out its last member; narrow is then an empty string.
struct TextCase
{
    const char* what;
    std::function<void (SearchQuery&)> setUp;
    juce::String grouped; // expected without narrowTags
    juce::String narrow;  // expected with narrowTags; empty: the same as grouped
};

// Runs each case on a query of its own, so no property or tag state leaks from one case to the
// next. The catalogue may be null, in which case tags have no type to be grouped by.
void checkCases (const std::vector<TextCase>& cases, svsdk::TagManager* catalogue)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SearchQuery query (nullptr, catalogue);
        c.setUp (query);

        EXPECT_EQ (query.toQueryString (false), c.grouped);
        // An empty narrow means that both modes must agree, so a case cannot expect an empty
        // narrowed text. None needs to: a query without terms gives "all:yes".
        EXPECT_EQ (query.toQueryString (true), c.narrow.isEmpty() ? c.grouped : c.narrow);
    }
}
} // namespace

//==============================================================================
TEST (SearchQueryText, TextFlagsAndRanges)
{
    // None of these cases sets a tag, so each gives a single text for both modes. They also fix
    // the parentheses rule: one term stands bare, while two or more are each wrapped and joined
    // with AND.
    const std::vector<TextCase> cases = {
        {"nothing at all", [] (SearchQuery&) {}, "all:yes"},
        {"free text alone", [] (SearchQuery& s) { s.setProperty (Ids::string, "kick"); }, "kick"},
        {"one character is still a term", [] (SearchQuery& s) { s.setProperty (Ids::string, "k"); }, "k"},
        {"the language's own characters pass untouched",
         [] (SearchQuery& s) { s.setProperty (Ids::string, "\"a b\" (c OR d) AND NOT e"); },
         "\"a b\" (c OR d) AND NOT e"},
        {"downloaded items give two terms and no all:yes",
         [] (SearchQuery& s) { s.setProperty (Ids::downloadedItems, true); },
         "(downloaded:yes) AND (online:yes)"},
        {"downloaded items come before the text",
         [] (SearchQuery& s)
         {
             // One flag yields two separate terms, so with the text there are three and each gets
             // its own parentheses.
             s.setProperty (Ids::downloadedItems, true);
             s.setProperty (Ids::string, "kick");
         },
         "(downloaded:yes) AND (online:yes) AND (kick)"},
        {"tempo range of doubles",
         [] (SearchQuery& s)
         {
             // The bounds keep the number type they were set with: the double 120.0 is written
             // "120.0", whereas the integer 120 in the next case is written "120".
             s.setProperty (Ids::useBpm, true);
             s.setProperty (Ids::minBpm, 120.0);
             s.setProperty (Ids::maxBpm, 130.5);
         },
         "bpm:120.0-130.5"},
        {"tempo range of integers",
         [] (SearchQuery& s)
         {
             // Nothing converts the integers to doubles on the way, so storing the bounds in
             // another type would change the text.
             s.setProperty (Ids::useBpm, true);
             s.setProperty (Ids::minBpm, 120);
             s.setProperty (Ids::maxBpm, 130);
         },
         "bpm:120-130"},
        {"tempo bounds without the switch", [] (SearchQuery& s) { s.setProperty (Ids::minBpm, 120.0); },
         "all:yes"},
        {"free text and tempo",
         [] (SearchQuery& s)
         {
             s.setProperty (Ids::string, "kick");
             // With the switch on and no bounds set, the defaults 10.0 and 999.0 are written out.
             // The range is not dropped for being the widest one.
             s.setProperty (Ids::useBpm, true);
         },
         "(kick) AND (bpm:10.0-999.0)"},
        {"the settings, similarity and attribute ranges are not part of the text",
         [] (SearchQuery& s)
         {
             // Every property set here has a value other than nothing, yet the text still falls
             // back to "all:yes". A property that starts to appear in the text breaks this case.
             s.setProperty (Ids::searchStore, false);
             s.setProperty (Ids::similarityOrigin, "<SimilaritySearchPosition/>");
             s.setProperty (Ids::jamahookMode, 2);
             s.setAttributeFilter (9, 0.5f, 1.0f);
             s.setProperty (Ids::folders, juce::Uuid().toDashedString());
         },
         "all:yes"},
        {"a blank text is no term", [] (SearchQuery& s) { s.setProperty (Ids::string, "  "); }, "all:yes"},
        {"a blank text beside a tempo range",
         [] (SearchQuery& s)
         {
             // The blank text must be dropped before terms are counted. Otherwise the tempo range
             // would be one of two terms, wrapped in parentheses and joined to an empty one.
             s.setProperty (Ids::string, " ");
             s.setProperty (Ids::useBpm, true);
         },
         "bpm:10.0-999.0"},
    };

    // No catalogue is needed, as no case here includes or excludes a tag.
    checkCases (cases, nullptr);
}

TEST (SearchQueryText, TagsAreGroupedByTypeUnlessNarrowed)
{
    Catalogue catalogue;

    const std::vector<TextCase> cases = {
        {"one genre with text and tempo",
         [] (SearchQuery& s)
         {
             // A group with a single tag has nothing to join, so grouped and narrowed texts are
             // the same and narrow is left out.
             s.setProperty (Ids::string, "kick");
             s.setTagState (Tags::house, 1);
             s.setProperty (Ids::useBpm, true);
             s.setProperty (Ids::minBpm, 120.0);
             s.setProperty (Ids::maxBpm, 130.0);
         },
         "(kick) AND (" + q (Tags::house) + ") AND (bpm:120.0-130.0)"},
        {"genres join with OR",
         [] (SearchQuery& s)
         {
             // Techno is set first but house is expected first: the text does not follow the order
             // in which tags were set. Grouped, the two form one term and stay bare; narrowed,
             // they are two terms and each is wrapped.
             s.setTagState (Tags::techno, 1);
             s.setTagState (Tags::house, 1);
         },
         q (Tags::house) + " OR " + q (Tags::techno),
         "(" + q (Tags::house) + ") AND (" + q (Tags::techno) + ")"},
        {"instruments join with AND",
         [] (SearchQuery& s)
         {
             // In contrast to genres, a sound must carry all chosen instruments even without
             // narrowing. The two modes then differ in parentheses, not in meaning.
             s.setTagState (Tags::bass, 1);
             s.setTagState (Tags::snare, 1);
         },
         q (Tags::snare) + " AND " + q (Tags::bass),
         "(" + q (Tags::snare) + ") AND (" + q (Tags::bass) + ")"},
        {"groups in byte order of their type: unplaced, user, instrument, key, genre",
         [] (SearchQuery& s)
         {
             // The tags are set in exactly the reverse of the grouped order, so passing cannot be
             // an accident of insertion. The narrowed text has no groups and follows an order of
             // its own, with kick first and the unplaced tags last.
             s.setTagState (Tags::house, 1);
             s.setTagState (Tags::keyC, 1);
             s.setTagState (Tags::kick, 1);
             s.setTagState (Tags::mine, 1);
             s.setTagState (Tags::stray2, 1);
             s.setTagState (Tags::stray, 1);
         },
         "(" + q (Tags::stray) + " OR " + q (Tags::stray2) + ") AND (" + q (Tags::mine) + ") AND (" +
             q (Tags::kick) + ") AND (" + q (Tags::keyC) + ") AND (" + q (Tags::house) + ")",
         "(" + q (Tags::kick) + ") AND (" + q (Tags::house) + ") AND (" + q (Tags::keyC) + ") AND (" +
             q (Tags::mine) + ") AND (" + q (Tags::stray) + ") AND (" + q (Tags::stray2) + ")"},
        {"excluded tags alone: a blank, then the NOT clause",
         [] (SearchQuery& s)
         {
             // State 3 excludes a tag, where 1 includes it. Excluded tags are not grouped by type:
             // a genre and an instrument share one OR list in both modes. The leading blank is
             // part of the expected text, and "all:yes" is not put in front.
             s.setTagState (Tags::techno, 3);
             s.setTagState (Tags::snare, 3);
         },
         " NOT ( " + q (Tags::snare) + " OR " + q (Tags::techno) + " )"},
        {"included and excluded",
         [] (SearchQuery& s)
         {
             // The NOT clause does not count as a term, so the single included term "kick" keeps
             // its bare form.
             s.setProperty (Ids::string, "kick");
             s.setTagState (Tags::techno, 3);
         },
         "kick AND NOT ( " + q (Tags::techno) + " )"},
        {"several includes and an exclusion",
         [] (SearchQuery& s)
         {
             // Two included terms bring the parentheses back, and the exclusion still follows
             // last, after every included term.
             s.setProperty (Ids::string, "kick");
             s.setTagState (Tags::house, 1);
             s.setTagState (Tags::snare, 3);
         },
         "(kick) AND (" + q (Tags::house) + ") AND NOT ( " + q (Tags::snare) + " )"},
    };

    checkCases (cases, catalogue.get());
}

TEST (SearchQueryText, KeysJoinWithOrAndASingleScaleNarrowsThem)
{
    Catalogue catalogue;
    // The scales are tags like the others for setTagState, but the grouped text treats them as a
    // restriction on the keys instead of as further choices.
    const auto& major = SpecialUuids::majorKey;
    const auto& minor = SpecialUuids::minorKey;

    // With narrowTags every included tag is its own term, the scales like any other.
    const std::vector<TextCase> cases = {
        {"a key and the minor scale",
         [&] (SearchQuery& s)
         {
             // The scale is joined to the key list with AND, since an OR would also match every
             // other minor sound. The result is a single term, so there are no outer parentheses
             // around the whole.
             s.setTagState (Tags::keyC, 1);
             s.setTagState (minor, 1);
         },
         "(" + q (Tags::keyC) + ") AND " + unquoted (minor),
         "(" + q (Tags::keyC) + ") AND (" + q (minor) + ")"},
        {"two keys and the major scale",
         [&] (SearchQuery& s)
         {
             // The OR list needs its parentheses here: without them the scale could bind to the
             // last key alone. The keys are set as D, C and expected as C, D.
             s.setTagState (Tags::keyD, 1);
             s.setTagState (Tags::keyC, 1);
             s.setTagState (major, 1);
         },
         "(" + q (Tags::keyC) + " OR " + q (Tags::keyD) + ") AND " + unquoted (major),
         "(" + q (Tags::keyC) + ") AND (" + q (Tags::keyD) + ") AND (" + q (major) + ")"},
        {"the major scale alone", [&] (SearchQuery& s) { s.setTagState (major, 1); }, unquoted (major),
         q (major)},
        {"both scales with a key: the scales say nothing",
         [&] (SearchQuery& s)
         {
             // Major and minor together cover both scales, so the grouped text leaves them out.
             // The key then has no scale to be joined with and loses its parentheses too.
             s.setTagState (major, 1);
             s.setTagState (minor, 1);
             s.setTagState (Tags::keyC, 1);
         },
         q (Tags::keyC), "(" + q (Tags::keyC) + ") AND (" + q (minor) + ") AND (" + q (major) + ")"},
        // Both scales and no key leave the group empty: it gives no term rather than "()", which
        // would make the search language fail the whole search.
        {"both scales beside free text",
         [&] (SearchQuery& s)
         {
             // The key group vanishes before terms are counted, so "kick" is the only one and
             // stays bare. Narrowed, the same query has three terms.
             s.setProperty (Ids::string, "kick");
             s.setTagState (major, 1);
             s.setTagState (minor, 1);
         },
         "kick", "(kick) AND (" + q (minor) + ") AND (" + q (major) + ")"},
        {"both scales beside a genre",
         [&] (SearchQuery& s)
         {
             // The empty key group must not disturb the groups of other types: the genre remains
             // as if no scale had been set.
             s.setTagState (Tags::house, 1);
             s.setTagState (major, 1);
             s.setTagState (minor, 1);
         },
         q (Tags::house), "(" + q (Tags::house) + ") AND (" + q (minor) + ") AND (" + q (major) + ")"},
        {"both scales alone narrow nothing",
         [&] (SearchQuery& s)
         {
             // Tags are set, but no term comes of them, so the fallback has to depend on the terms
             // that are left and not on whether any tag is included.
             s.setTagState (major, 1);
             s.setTagState (minor, 1);
         },
         "all:yes", "(" + q (minor) + ") AND (" + q (major) + ")"},
        {"both scales and an exclusion",
         [&] (SearchQuery& s)
         {
             // With the included part empty, the exclusion takes the same form as when it is set
             // alone, leading blank and all.
             s.setTagState (major, 1);
             s.setTagState (minor, 1);
             s.setTagState (Tags::techno, 3);
         },
         " NOT ( " + q (Tags::techno) + " )",
         "(" + q (minor) + ") AND (" + q (major) + ") AND NOT ( " + q (Tags::techno) + " )"},
    };

    checkCases (cases, catalogue.get());
}

TEST (SearchQueryText, WithoutACatalogueAllTagsFormOneOrGroup)
{
    SearchQuery query (nullptr, nullptr);
    // Snare and kick are both instruments and would be joined with AND by type. Without a
    // catalogue their type is unknown, so they land in one shared group joined with OR.
    query.setTagState (Tags::snare, 1);
    query.setTagState (Tags::kick, 1);

    EXPECT_EQ (query.toQueryString (false), q (Tags::snare) + " OR " + q (Tags::kick));
}

TEST (SearchQueryText, ReleaseRangeRunsFromTheStartOfTheLowerPeriodToTheEndOfTheUpperOne)
{
    // Builds the expected term for a given clock reading. A slider position is first turned into a
    // time, then into the period that holds it.
    const auto expectedFor = [] (double low, double high, juce::int64 now)
    {
        // The lower bound takes the period's start and the upper bound its end, so both periods
        // are covered in full. The division turns milliseconds into the whole seconds used in the
        // text.
        const auto start =
            svsdk::releaseDateRange (svsdk::releaseTimeForPosition (low, now), now).first / 1000;
        const auto end =
            svsdk::releaseDateRange (svsdk::releaseTimeForPosition (high, now), now).second / 1000;
        return "release:" + juce::String (start) + "-" + juce::String (end);
    };

    struct Case
    {
        double low, high;
    };

    // The pairs cover the full scale, a middle stretch and one reaching close to the present.
    for (const auto& c : {Case{0.0, 1.0}, Case{0.55, 0.85}, Case{0.2, 0.95}})
    {
        SCOPED_TRACE (juce::String (c.low) + " to " + juce::String (c.high));
        SearchQuery query (nullptr, nullptr);
        query.setProperty (Ids::useReleasedDate, true);
        query.setProperty (Ids::minReleasedDate, c.low);
        query.setProperty (Ids::maxReleasedDate, c.high);

        // The text reads the clock itself; a day can turn between two readings.
        const auto before = juce::Time::currentTimeMillis();
        // The text is accepted if it matches the reading before or the one after. If midnight
        // falls between them, the query has used one day or the other, and one of the two
        // expectations fits.
        const auto text = query.toQueryString (false);
        const auto after = juce::Time::currentTimeMillis();

        EXPECT_TRUE (text == expectedFor (c.low, c.high, before) ||
                     text == expectedFor (c.low, c.high, after))
            << text;
    }

    // The full scale: from 1 January 2005, the year of its first point, to the end of today.
    SearchQuery full (nullptr, nullptr);
    // No positions are set, so this also checks that the default bounds span the whole scale.
    full.setProperty (Ids::useReleasedDate, true);
    full.setProperty (Ids::string, "kick");
    const auto now = juce::Time::getCurrentTime();
    // juce::Time counts months from 0, so 0 is January while the day 1 is the first. The last
    // argument asks for local time, which the expected seconds therefore depend on.
    const auto firstSecond = juce::Time (2005, 0, 1, 0, 0, 0, 0, true).toMilliseconds() / 1000;
    // The end is the last second of today, 23:59:59, not the midnight that follows.
    const auto lastSecond =
        juce::Time (now.getYear(), now.getMonth(), now.getDayOfMonth(), 23, 59, 59, 0, true)
            .toMilliseconds() /
        1000;

    EXPECT_EQ (full.toQueryString (false),
               "(kick) AND (release:" + juce::String (firstSecond) + "-" + juce::String (lastSecond) + ")");
}
