/*
 * Turns a search text into a list of conditions and answers with one page of the demo items that
 * meet all of them. The handler passes the text to readDemoQuery, which splits it and has
 * readDemoTerm build a predicate for each term; a null result ends the request with an error. The
 * predicates filter the catalogue, the matches are put in order, and only then is the page cut out
 * and written as XML. The catalogue is built on first use and only read afterwards, so searches
 * leave nothing behind for the next one.
 */
#include "dev_server_routes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

// The store's item search: POST /api/cloud_items/search.xml (signed-in users), over a demo
// catalogue of the stand-in's own: 60 items in 6 packs, each with a tempo, a key, tags of the
// system tag list (assets/devserver/system_tags.xml) and a few audio attributes. Previews are not
// served for these items.
//
// Parameters: "q" (the query text), "seed" (a fixed shuffle of the matches), "match[sha]" (the
// matches ordered by how close their hash is to it), "page" (from 1) and "per_page" (50 unless
// given, at most 200). The answer lists the page's items, then "total_items_on_page" and a
// "paging_meta" with "pages_count", "total_count" and the tags of the matches.
//
// The query text understood: terms joined by " AND ", each possibly in parentheses: words (each
// must be part of the item's name, ignoring case), "all:yes", a tag term (tag:<uuid>, quoted or
// not), a tempo range bpm:<low>-<high>, and an attribute range <snake_case_name>:<low>|<high>
// (either bound may be empty). Anything else (OR, NOT, an unknown field) answers 422.

namespace
{
using namespace DevServerAnswers;

struct DemoTag
{
    const char* uuid;
    const char* name;
};

// Tags of the system tag list that the demo items carry.
const DemoTag demoLoopTag{"4eb5d41e-dcc0-438c-ba7c-159d5916cbdf", "Loop"};
const DemoTag demoOneShotTag{"19cd5f78-5555-4de3-913d-269a02abb1cd", "One Shot"};

const DemoTag demoInstrumentTags[] = {{"3be7425c-dc7a-4442-8a9b-ed46d3365463", "Kick"},
                                      {"87b0bbcd-91b8-4f6e-b20c-9fa417b45ecf", "Snare"},
                                      {"e731d626-8850-4fd0-925a-2545669f1c6f", "Bass"},
                                      {"8ad9cf6c-2f18-4162-950f-317dc848a515", "Pad"},
                                      {"9de6dfd8-01ea-4bd8-bb95-c9502bfa8877", "Synth Bass"}};

const DemoTag demoKeyTags[] = {{"a43eb9df-5e0a-4df8-926a-67e4773dd125", "C"},
                               {"b4c1d432-83c8-49a4-a2cb-9382c8cc8357", "D"},
                               {"1f859cae-82c5-4895-8bca-b978a692dc44", "E"},
                               {"3cbdc442-71f7-43e0-b496-53daea611491", "F"},
                               {"a0a62b32-c5c1-4043-9471-574180bbce6f", "G"},
                               {"99a18a2b-518a-4259-8ced-3a35cd1ac400", "A"}};

struct DemoPack
{
    const char* name;
    DemoTag genre;
    int baseBpm;
};

// A pack's position here goes into its items' uuids and hashes and decides their instruments and
// keys, so inserting or moving a pack changes the items of others too.
const DemoPack demoPacks[] = {
    {"Harbour House", {"3c6dfcf5-5c1d-4672-baed-d917162af80f", "House"}, 122},
    {"Basement Techno", {"cc0b59d7-5ac9-431e-a882-a7839ae7a2de", "Techno"}, 130},
    {"Dusty Hip Hop", {"54969789-67a7-426e-8480-b02a8b572d4f", "Hip Hop"}, 88},
    {"Night Bus Jungle", {"215e98eb-018d-4da0-a6d4-826768cf576d", "Drum & Bass"}, 172},
    {"Glass Ambient", {"b202616f-a53e-452a-ae4d-ba51c1d33339", "Ambient"}, 70},
    {"Tape Lo-Fi", {"17ab62cd-8562-484d-a628-2a1f5bef048e", "Lo-Fi Hip Hop"}, 80},
};

constexpr int itemsPerPack = 10;

struct DemoItem
{
    juce::String uuid, parentUuid, name, sha;
    double bpm = 0;
    std::vector<juce::String> tagUuids;
    std::map<juce::String, double> audio; // snake-case attribute name to value
};

juce::String demoUuid (int group, int index)
{
    return juce::String::formatted ("5e7c0a11-%04d-4000-8000-%012d", group, index);
}

const std::vector<DemoItem>& demoCatalogue()
{
    // Made once, on the first call. The handler keeps pointers to these items, so the vector must
    // not change afterwards.
    static const std::vector<DemoItem> items = []
    {
        std::vector<DemoItem> made;

        for (int p = 0; p < (int)std::size (demoPacks); ++p)
        {
            const auto& pack = demoPacks[p];

            for (int i = 0; i < itemsPerPack; ++i)
            {
                // Both lists are walked in a circle from a start that depends on the pack: pack 1
                // begins at Snare and F.
                const auto& instrument = demoInstrumentTags[(size_t)((p + i) % (int)std::size (demoInstrumentTags))];
                const auto& key = demoKeyTags[(size_t)((p * 3 + i) % (int)std::size (demoKeyTags))];
                // Items 2, 5 and 8 of a pack are one-shots. Their bpm is 0, which demoItemRecord
                // writes as an empty tempo.
                const bool loop = i % 3 != 2;

                DemoItem item;
                item.uuid = demoUuid (p + 1, i + 1);
                item.parentUuid = demoUuid (p + 1, 0);
                item.bpm = loop ? pack.baseBpm + (i % 4) : 0;
                // The first item reads "Harbour House Kick C 122 Loop 01". Word searches look only
                // here, so a tempo number also works as a word.
                item.name = juce::String (pack.name) + " " + instrument.name + " " + key.name + " " +
                            (loop ? juce::String (juce::roundToInt (item.bpm)) + " Loop" : juce::String ("Shot")) +
                            juce::String::formatted (" %02d", i + 1);
                // The pack gives the fourth digit from the end and the item the last three, as 9 *
                // 0x97 is 0x54f and stays below 0x1000. So no two items share a hash, and items of
                // one pack share their first 61 digits. Pack 1, item 2 ends in 112e.
                item.sha = juce::String::formatted ("%08x", (unsigned)(p * 0x1000 + i * 0x97)).paddedLeft ('0', 64);
                item.tagUuids = {pack.genre.uuid, instrument.uuid, key.uuid,
                                 loop ? demoLoopTag.uuid : demoOneShotTag.uuid};
                item.audio["peak_level"] = -1.0 - (double)((p + i) % 12);
                item.audio["spectral_centroid"] = 200.0 + 350.0 * ((p * 7 + i * 3) % 10);
                // 240 / bpm is the length of four beats in seconds, so a loop lasts eight beats:
                // at 122 bpm about 3.9 s. The loop test also keeps the zero tempo of one-shots out
                // of the division.
                item.audio["file_duration"] = loop ? 240.0 / item.bpm * 2.0 : 0.5 + 0.1 * i;
                made.push_back (std::move (item));
            }
        }

        return made;
    }();

    return items;
}

//==============================================================================
/** One condition of the query text; false from the parser means "not understood". */
using DemoCondition = std::function<bool (const DemoItem&)>;

std::optional<double> demoNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    // getDoubleValue gives 0 for text without a number, so "abc" is refused here and does not pass
    // as a bound of 0.
    if (trimmed.isEmpty() || !trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    return trimmed.getDoubleValue();
}

// Demo items carry only peak_level, spectral_centroid and file_duration. A range on another name
// in this list is understood but matches nothing, while a name outside it makes the whole query
// fail.
bool isKnownDemoAttribute (const juce::String& name)
{
    static const juce::StringArray names{
        "analysis_version",  "audio_", "average_rms",       "bass_proportion", "end_time",
        "file_duration",     "length_excluding_silence",    "maximum_rms",     "num_channels",
        "one_shot_attack_time", "one_shot_decay_time",      "peak_level",      "rhythmic_density",
        "rolloff_hf",        "rolloff_lf", "sample_rate",   "spectral_centroid", "start_time",
        "stereo_width",      "thump_strength", "transient_strength", "treble_proportion"};
    return names.contains (name);
}

/** Reads one term; nullopt when it is not understood. */
std::optional<DemoCondition> readDemoTerm (juce::String term)
{
    term = term.trim();

    while (term.startsWithChar ('(') && term.endsWithChar (')'))
        term = term.substring (1, term.length() - 1).trim();

    if (term.isEmpty() || term.containsAnyOf ("()"))
        return std::nullopt;

    // The length is checked because a lone quote both starts and ends the term. Quoted words are
    // still matched one by one below, not as a phrase.
    if (term.startsWithChar ('"') && term.endsWithChar ('"') && term.length() >= 2)
        term = term.substring (1, term.length() - 1);

    if (term.containsChar ('"'))
        return std::nullopt;

    // Must come before the colon test, where the field "all" would be refused.
    if (term == "all:yes")
        return DemoCondition ([] (const DemoItem&) { return true; });

    if (term.containsChar (':'))
    {
        const auto field = term.upToFirstOccurrenceOf (":", false, false);
        const auto value = term.fromFirstOccurrenceOf (":", false, false);

        if (field == "tag")
        {
            const juce::Uuid uuid (value);

            // The Uuid constructor reports no error, so the parsed value is written out again and
            // compared. This refuses anything but the dashed form, while capitals are accepted.
            if (uuid.isNull() || uuid.toDashedString() != value.toLowerCase())
                return std::nullopt;

            const auto wanted = uuid.toDashedString();
            return DemoCondition ([wanted] (const DemoItem& item)
                                  { return std::find (item.tagUuids.begin(), item.tagUuids.end(), wanted)
                                           != item.tagUuids.end(); });
        }

        if (field == "bpm")
        {
            // The low bound may itself be negative in principle; the tempo form never writes one.
            const auto low = demoNumber (value.upToFirstOccurrenceOf ("-", false, false));
            // "bpm:120-128" splits at the first dash into 120 and 128. Both bounds are required
            // and both are included; one-shots, with bpm 0, match only a range that includes 0.
            const auto high = demoNumber (value.fromFirstOccurrenceOf ("-", false, false));

            if (!value.containsChar ('-') || !low || !high)
                return std::nullopt;

            return DemoCondition ([lo = *low, hi = *high] (const DemoItem& item)
                                  { return item.bpm >= lo && item.bpm <= hi; });
        }

        if (isKnownDemoAttribute (field) && value.containsChar ('|'))
        {
            const auto lowText = value.upToFirstOccurrenceOf ("|", false, false);
            const auto highText = value.fromFirstOccurrenceOf ("|", false, false);
            // An empty side becomes an infinity, so "file_duration:|1" means up to one second.
            const auto low = lowText.isEmpty() ? std::optional<double> (-HUGE_VAL) : demoNumber (lowText);
            const auto high = highText.isEmpty() ? std::optional<double> (HUGE_VAL) : demoNumber (highText);

            if (!low || !high)
                return std::nullopt;

            return DemoCondition (
                [field, lo = *low, hi = *high] (const DemoItem& item)
                {
                    const auto found = item.audio.find (field);
                    // An item without the attribute never matches, even when both bounds are open.
                    return found != item.audio.end() && found->second >= lo && found->second <= hi;
                });
        }

        return std::nullopt;
    }

    juce::StringArray words;
    words.addTokens (term, " ", "");
    words.removeEmptyStrings();

    // Only capitals count; "or" is an ordinary word. An AND still here did not join two terms, as
    // in "kick AND" with nothing after it.
    for (const auto& word : words)
        if (word == "OR" || word == "NOT" || word == "AND")
            return std::nullopt;

    return DemoCondition (
        [words] (const DemoItem& item)
        {
            for (const auto& word : words)
                if (!item.name.containsIgnoreCase (word))
                    return false;

            return true;
        });
}

/** The conditions of a whole query text; nullopt when any part is not understood. */
std::optional<std::vector<DemoCondition>> readDemoQuery (const juce::String& text)
{
    std::vector<DemoCondition> conditions;

    if (text.trim().isEmpty())
        return conditions;

    // Split at the top-level joiners only, so "(a) AND (b)" gives two terms.
    juce::StringArray terms;
    int depth = 0, start = 0;

    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];

        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;

        // Caught at once, since ")a(" would end with depth 0 again.
        if (depth < 0)
            return std::nullopt;

        if (depth == 0 && text.substring (i).startsWith (" AND "))
        {
            // Here i stands on the space before AND. For "kick AND snare" i is 4: the term is
            // "kick", start becomes 9, the s of snare, and i moves to 8 so that the loop's own
            // step reaches 9.
            terms.add (text.substring (start, i));
            start = i + 5;
            i += 4;
        }
    }

    if (depth != 0)
        return std::nullopt;

    // The rest after the last joiner, or the whole text if there was none. After a trailing " AND
    // " this is empty, and readDemoTerm refuses it.
    terms.add (text.substring (start));

    for (const auto& term : terms)
    {
        auto inner = term.trim();

        // A parenthesised group may itself hold joined terms.
        if (inner.startsWithChar ('(') && inner.endsWithChar (')') && inner.containsIgnoreCase (" AND "))
        {
            // The outer pair is removed first, so each level is shorter and the recursion ends. As
            // AND is the only joiner, the nested conditions can join the flat list without
            // changing the meaning.
            auto nested = readDemoQuery (inner.substring (1, inner.length() - 1));

            if (!nested)
                return std::nullopt;

            conditions.insert (conditions.end(), nested->begin(), nested->end());
            continue;
        }

        auto condition = readDemoTerm (inner);

        if (!condition)
            return std::nullopt;

        conditions.push_back (std::move (*condition));
    }

    return conditions;
}

/** How many leading hex digits two hashes share, then how close the next digit is. */
int demoShaCloseness (const juce::String& a, const juce::String& b)
{
    int shared = 0;

    while (shared < a.length() && shared < b.length() && a[shared] == b[shared])
        ++shared;

    int next = 0;

    if (shared < a.length() && shared < b.length())
        next = 16 - std::abs (juce::CharacterFunctions::getHexDigitValue (a[shared])
                              - juce::CharacterFunctions::getHexDigitValue (b[shared]));

    // The next digit adds at most 15, because the digits differ, so one more shared digit always
    // counts for more. Against "a3", "a5" scores 32 + 14 = 46 and "b3" only 15. Equal hashes of 64
    // digits score 2048.
    return shared * 32 + next;
}

std::unique_ptr<juce::XmlElement> demoItemRecord (const DemoItem& item)
{
    auto element = std::make_unique<juce::XmlElement> ("cloud_item");
    addTextChild (*element, "uuid", item.uuid);
    addTextChild (*element, "parent_uuid", item.parentUuid);
    addTextChild (*element, "directory", "false");
    addTextChild (*element, "name", item.name);
    addTextChild (*element, "bpm", item.bpm > 0 ? juce::String (juce::roundToInt (item.bpm)) : juce::String());
    addTextChild (*element, "flags", "0");

    auto* data = element->createNewChildElement ("cloud_data");
    addTextChild (*data, "fingerprint", item.sha);

    auto* tags = element->createNewChildElement ("tags");

    for (const auto& uuid : item.tagUuids)
        addTextChild (*tags->createNewChildElement ("tag"), "uuid", uuid);

    auto* audio = element->createNewChildElement ("audio_attributes");

    for (const auto& [name, value] : item.audio)
    {
        auto* attribute = audio->createNewChildElement ("attribute");
        attribute->setAttribute ("name", name);
        attribute->addTextElement (juce::String (value));
    }

    return element;
}
} // namespace

void addSearchRoutes (httplib::SSLServer& server, DevServerContext& context)
{
    server.Post (
        "/api/cloud_items/search.xml",
        userRoute (context,
                   [] (const std::string&, const httplib::Request& req, httplib::Response& res)
                   {
                       const auto query = juce::String::fromUTF8 (parameter (req, "q").c_str());
                       const auto conditions = readDemoQuery (query);

                       if (!conditions)
                       {
                           answerError (res, 422, "The store does not understand this search.");
                           return;
                       }

                       std::vector<const DemoItem*> matches;

                       for (const auto& item : demoCatalogue())
                           if (std::all_of (conditions->begin(), conditions->end(),
                                            [&item] (const DemoCondition& c) { return c (item); }))
                               matches.push_back (&item);

                       const auto seedText = parameter (req, "seed");
                       // Lower case because the closeness test compares characters and the demo
                       // hashes are lower case. If both are given, this wins over seed.
                       const auto matchSha = juce::String (parameter (req, "match[sha]")).toLowerCase();

                       if (!matchSha.isEmpty())
                       {
                           // A stable sort, so items equally close keep their catalogue order.
                           std::stable_sort (matches.begin(), matches.end(),
                                             [&matchSha] (const DemoItem* a, const DemoItem* b)
                                             { return demoShaCloseness (a->sha, matchSha)
                                                      > demoShaCloseness (b->sha, matchSha); });
                       }
                       else if (!seedText.empty())
                       {
                           // A fixed shuffle per seed: the same seed always gives the same order.
                           std::mt19937 random ((std::mt19937::result_type)std::hash<std::string>{}(seedText));

                           // Swaps each place, from the last down, with a random one at or before
                           // it. All matches are shuffled, not one page, so the pages of one seed
                           // neither repeat nor miss an item.
                           for (auto i = matches.size(); i > 1; --i)
                               std::swap (matches[i - 1], matches[random() % i]);
                       }

                       const auto pageText = parameter (req, "page");
                       const auto perPageText = parameter (req, "per_page");
                       // atoi gives 0 for text that is no number, which becomes page 1 here and a
                       // page size of 1 below. A per_page of 500 is cut to 200.
                       const int page = pageText.empty() ? 1 : std::max (1, std::atoi (pageText.c_str()));
                       const int perPage = perPageText.empty() ? 50
                                                               : juce::jlimit (1, 200, std::atoi (perPageText.c_str()));

                       const int total = (int)matches.size();
                       // Rounds up: 60 matches at 50 a page give 109 / 50 = 2 pages, and no
                       // matches give 0.
                       const int pages = (total + perPage - 1) / perPage;

                       juce::XmlElement root ("cloud_items");
                       std::set<juce::String> tagUuids;
                       int onPage = 0;

                       // Page 2 of 60 matches at 50 a page runs from 50 to 59. A page just past
                       // the end adds no items, but the totals and tags are still answered.
                       for (int i = (page - 1) * perPage; i < total && i < page * perPage; ++i)
                       {
                           root.addChildElement (demoItemRecord (*matches[(size_t)i]).release());
                           ++onPage;
                       }

                       // Collected over all matches and not just this page; the set removes
                       // repeats and sorts them.
                       for (const auto* item : matches)
                           tagUuids.insert (item->tagUuids.begin(), item->tagUuids.end());

                       addTextChild (root, "total_items_on_page", juce::String (onPage));

                       auto* meta = root.createNewChildElement ("paging_meta");
                       addTextChild (*meta, "pages_count", juce::String (pages));
                       addTextChild (*meta, "total_count", juce::String (total));
                       auto* tags = meta->createNewChildElement ("tags");

                       for (const auto& uuid : tagUuids)
                           addTextChild (*tags->createNewChildElement ("tag"), "uuid", uuid);

                       answerXml (res, root);
                   }));
}
