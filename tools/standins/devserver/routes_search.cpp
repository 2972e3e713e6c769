#include "dev_server_routes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

// The store's item search: POST /api/cloud_items/search.xml (signed-in users), over a demo
// catalogue of the stand-in's own (demo_catalogue.h): 70 items in 7 packs, each with a tempo, a
// key, tags of the system tag list and a few audio attributes, and offered as a product's
// listing offers it (flags, points and product, addDemoItemPrice). Each item's cloud_data carries its
// preview links as the item's preview route gives them (signed; the plain one only for items in
// the user's library), unless its generated previews are missing.
//
// Parameters: "q" (the query text), "seed" (a fixed shuffle of the matches), "match[sha]" (the
// matches ordered by how close their hash is to it), "page" (from 1) and "per_page" (50 unless
// given, at most 200). The answer lists the page's items, then "total_items_on_page" and a
// "paging_meta" with "pages_count", "total_count", the tags of the matches and their "related"
// list: the shop products of the matches' packs ("product", attribute "id"), then the other
// authors' public collections holding any match ("collection", attribute "id"), at most
// maxRelatedCollections of them, each once in the order first met.
//
// Each search writes "store search matched <total>" to the server's log.
//
// The query text understood: terms joined by " AND ", each possibly in parentheses: words (each
// must be part of the item's name, ignoring case), "all:yes", a tag term (tag:<uuid>, quoted or
// not), a tempo range bpm:<low>-<high>, and an attribute range <snake_case_name>:<low>|<high>
// (either bound may be empty). Anything else (OR, NOT, an unknown field) answers 422.

namespace
{
using namespace DevServerAnswers;
using DemoItem = DemoCatalogue::Item;

constexpr size_t maxRelatedCollections = 20;

/** The "related" list of a search's matches (see above). */
void addRelatedList (DevServerContext& context, juce::XmlElement& meta, const std::vector<const DemoItem*>& matches)
{
    auto* related = meta.createNewChildElement ("related");
    std::set<int> products;
    std::set<juce::String> uuids;

    for (const auto* item : matches)
    {
        uuids.insert (item->uuid.toLowerCase());

        if (item->productId > 0 && products.insert (item->productId).second)
            related->createNewChildElement ("product")->setAttribute ("id", item->productId);
    }

    if (matches.empty())
        return;

    for (const auto& uuid : publicCollectionsHolding (context.store, uuids, maxRelatedCollections))
        related->createNewChildElement ("collection")->setAttribute ("id", uuid);
}

//==============================================================================
/** One condition of the query text; false from the parser means "not understood". */
using DemoCondition = std::function<bool (const DemoItem&)>;

std::optional<double> demoNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || !trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    return trimmed.getDoubleValue();
}

bool isKnownDemoAttribute (const juce::String& name)
{
    static const juce::StringArray names{"analysis_version",
                                         "audio_",
                                         "average_rms",
                                         "bass_proportion",
                                         "end_time",
                                         "file_duration",
                                         "length_excluding_silence",
                                         "maximum_rms",
                                         "num_channels",
                                         "one_shot_attack_time",
                                         "one_shot_decay_time",
                                         "peak_level",
                                         "rhythmic_density",
                                         "rolloff_hf",
                                         "rolloff_lf",
                                         "sample_rate",
                                         "spectral_centroid",
                                         "start_time",
                                         "stereo_width",
                                         "thump_strength",
                                         "transient_strength",
                                         "treble_proportion"};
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

    if (term.startsWithChar ('"') && term.endsWithChar ('"') && term.length() >= 2)
        term = term.substring (1, term.length() - 1);

    if (term.containsChar ('"'))
        return std::nullopt;

    if (term == "all:yes")
        return DemoCondition ([] (const DemoItem&) { return true; });

    if (term.containsChar (':'))
    {
        const auto field = term.upToFirstOccurrenceOf (":", false, false);
        const auto value = term.fromFirstOccurrenceOf (":", false, false);

        if (field == "tag")
        {
            const juce::Uuid uuid (value);

            if (uuid.isNull() || uuid.toDashedString() != value.toLowerCase())
                return std::nullopt;

            const auto wanted = uuid.toDashedString();
            return DemoCondition (
                [wanted] (const DemoItem& item) {
                    return std::find (item.tagUuids.begin(), item.tagUuids.end(), wanted) !=
                           item.tagUuids.end();
                });
        }

        if (field == "bpm")
        {
            // The low bound may itself be negative in principle; the tempo form never writes one.
            const auto low = demoNumber (value.upToFirstOccurrenceOf ("-", false, false));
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
            const auto low = lowText.isEmpty() ? std::optional<double> (-HUGE_VAL) : demoNumber (lowText);
            const auto high = highText.isEmpty() ? std::optional<double> (HUGE_VAL) : demoNumber (highText);

            if (!low || !high)
                return std::nullopt;

            return DemoCondition (
                [field, lo = *low, hi = *high] (const DemoItem& item)
                {
                    const auto found = item.audio.find (field);
                    return found != item.audio.end() && found->second >= lo && found->second <= hi;
                });
        }

        return std::nullopt;
    }

    juce::StringArray words;
    words.addTokens (term, " ", "");
    words.removeEmptyStrings();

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

        if (depth < 0)
            return std::nullopt;

        if (depth == 0 && text.substring (i).startsWith (" AND "))
        {
            terms.add (text.substring (start, i));
            start = i + 5;
            i += 4;
        }
    }

    if (depth != 0)
        return std::nullopt;

    terms.add (text.substring (start));

    for (const auto& term : terms)
    {
        auto inner = term.trim();

        // A parenthesised group may itself hold joined terms.
        if (inner.startsWithChar ('(') && inner.endsWithChar (')') && inner.containsIgnoreCase (" AND "))
        {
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
        next = 16 - std::abs (juce::CharacterFunctions::getHexDigitValue (a[shared]) -
                              juce::CharacterFunctions::getHexDigitValue (b[shared]));

    return shared * 32 + next;
}

std::unique_ptr<juce::XmlElement> demoItemRecord (DevServerContext& context, const std::string& user,
                                                  const httplib::Request& req, const DemoItem& item)
{
    auto element = std::make_unique<juce::XmlElement> ("cloud_item");
    addTextChild (*element, "uuid", item.uuid);
    addTextChild (*element, "parent_uuid", item.parentUuid);
    addTextChild (*element, "directory", "false");
    addTextChild (*element, "name", item.name);
    addTextChild (*element, "bpm",
                  item.bpm > 0 ? juce::String (juce::roundToInt (item.bpm)) : juce::String());
    addTextChild (*element, "flags", demoItemFlags (item));

    auto* data = element->createNewChildElement ("cloud_data");
    addTextChild (*data, "fingerprint", item.sha);

    if (context.addDemoPreview != nullptr)
        context.addDemoPreview (user, req, item, *data);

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

    addDemoItemPrice (*element, item);
    return element;
}
} // namespace

void addSearchRoutes (httplib::SSLServer& server, DevServerContext& context)
{
    server.Post (
        "/api/cloud_items/search.xml",
        userRoute (
            context,
            [&context] (const std::string& user, const httplib::Request& req, httplib::Response& res)
            {
                const auto query = juce::String::fromUTF8 (parameter (req, "q").c_str());
                const auto conditions = readDemoQuery (query);

                if (!conditions)
                {
                    answerError (res, 422, "The store does not understand this search.");
                    return;
                }

                std::vector<const DemoItem*> matches;

                for (const auto& item : DemoCatalogue::items())
                    if (std::all_of (conditions->begin(), conditions->end(),
                                     [&item] (const DemoCondition& c) { return c (item); }))
                        matches.push_back (&item);

                const auto seedText = parameter (req, "seed");
                const auto matchSha = juce::String (parameter (req, "match[sha]")).toLowerCase();

                if (!matchSha.isEmpty())
                {
                    std::stable_sort (matches.begin(), matches.end(),
                                      [&matchSha] (const DemoItem* a, const DemoItem* b) {
                                          return demoShaCloseness (a->sha, matchSha) >
                                                 demoShaCloseness (b->sha, matchSha);
                                      });
                }
                else if (!seedText.empty())
                {
                    // A fixed shuffle per seed: the same seed always gives the same order.
                    std::mt19937 random ((std::mt19937::result_type)std::hash<std::string>{}(seedText));

                    for (auto i = matches.size(); i > 1; --i)
                        std::swap (matches[i - 1], matches[random() % i]);
                }

                const auto pageText = parameter (req, "page");
                const auto perPageText = parameter (req, "per_page");
                const int page = pageText.empty() ? 1 : std::max (1, std::atoi (pageText.c_str()));
                const int perPage =
                    perPageText.empty() ? 50 : juce::jlimit (1, 200, std::atoi (perPageText.c_str()));

                const int total = (int)matches.size();
                const int pages = (total + perPage - 1) / perPage;

                // What a search found, for the tests that drive the program and cannot read its list.
                if (context.log != nullptr)
                    context.log ("store search matched " + std::to_string (total));

                juce::XmlElement root ("cloud_items");
                std::set<juce::String> tagUuids;
                int onPage = 0;

                for (int i = (page - 1) * perPage; i < total && i < page * perPage; ++i)
                {
                    root.addChildElement (demoItemRecord (context, user, req, *matches[(size_t)i]).release());
                    ++onPage;
                }

                for (const auto* item : matches)
                    tagUuids.insert (item->tagUuids.begin(), item->tagUuids.end());

                addTextChild (root, "total_items_on_page", juce::String (onPage));

                auto* meta = root.createNewChildElement ("paging_meta");
                addTextChild (*meta, "pages_count", juce::String (pages));
                addTextChild (*meta, "total_count", juce::String (total));
                auto* tags = meta->createNewChildElement ("tags");

                for (const auto& uuid : tagUuids)
                    addTextChild (*tags->createNewChildElement ("tag"), "uuid", uuid);

                addRelatedList (context, *meta, matches);
                answerXml (res, root);
            }));
}
