// The stand-in service's store search: which query texts it understands and what they match,
// the previews of its items (synthesised at build time) and the demo account's library of them.

#include "api/api_test_server.h"

#include <devserver/demo_catalogue.h>
#include <devserver/dev_server_routes.h>
#include <foundation/sv_rex_audio_format.h>
#include <foundation/sv_rex_library.h>
#include <foundation/sv_waveform_preview_data.h>

#include <httplib.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
// Sends each query through the client's own page download and compares the outcome and the total.
// A refusal has to be a rejected outcome with a total of -1, not an empty result, so a query the
// service does not understand cannot pass for one without matches.
TEST (DevServerStoreSearch, UnderstandsTermsJoinedByAndAndRefusesTheRest)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());

    struct Case
    {
        const char* query;
        int outcome, total;
    };

    // The demo catalogue: 70 items in 7 packs, 12 kicks, 10 items in the house pack, one kick
    // loop between 120 and 125 bpm, 15 items at a peak level of -3 or above; by the length of
    // their sound, 4 kick one-shots under half a second, 21 one-shots under 2 s and the 7 loops of
    // the fastest pack under 3 s.
    const Case cases[] = {
        {"", ServerOutcome::success, 70},
        {"all:yes", ServerOutcome::success, 70},
        {"KICK", ServerOutcome::success, 12},
        {"\"tag:3c6dfcf5-5c1d-4672-baed-d917162af80f\"", ServerOutcome::success, 10},
        {"(kick) AND (bpm:120-125)", ServerOutcome::success, 1},
        {"peak_level:-3|", ServerOutcome::success, 15},
        {"(kick) AND peak_level:|-100", ServerOutcome::success, 0},
        {"length_excluding_silence:|0.5", ServerOutcome::success, 4},
        {"(kick) AND length_excluding_silence:|0.5", ServerOutcome::success, 4},
        {"length_excluding_silence:|2", ServerOutcome::success, 21},
        {"length_excluding_silence:|3", ServerOutcome::success, 28},
        {"length_excluding_silence:3|", ServerOutcome::success, 42},
        {"kick OR snare", ServerOutcome::rejected, -1},
        {" NOT ( \"tag:3c6dfcf5-5c1d-4672-baed-d917162af80f\" )", ServerOutcome::rejected, -1},
        {"colour:red", ServerOutcome::rejected, -1},
        {"bpm:fast", ServerOutcome::rejected, -1},
        {"(kick", ServerOutcome::rejected, -1},
    };

    // The length ranges fit together: 21 items are under 2 s and 28 under 3 s, which adds the 7
    // loops of the fastest pack, and the 42 at 3 s or more complete the 70. An empty query and
    // all:yes both stand for the whole catalogue. A one-sided range leaves out the number on its
    // open side, as in |2 or 3|.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        GenericApi::SearchSpecification search;
        search.query = c.query;
        int pages = 0, total = -1;
        std::vector<CloudItemData> items;

        EXPECT_EQ (client.api->downloadPage (1, pages, total, items, search, nullptr), c.outcome);
        EXPECT_EQ (total, c.total);

        if (c.outcome == ServerOutcome::success)
        {
            // A page holds at most 50 items: a total of 70 gives 50 here, a total of 12 gives 12.
            EXPECT_EQ ((int)items.size(), std::min (c.total, 50));
        }
    }
}

// The same 70 items are asked for in plain order, shuffled by a seed and ordered by closeness to a
// hash; the three searches differ in the specification only.
TEST (DevServerStoreSearch, PagesASeedsShuffleAndAMatchOrder)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());

    // Returns the item names of one page in the order received. It also checks that there are 2
    // pages, which holds for each of these searches because none of them narrows the 70 items: 50
    // and then 20.
    auto namesOf = [&client] (GenericApi::SearchSpecification& search, int page)
    {
        int pages = 0, total = 0;
        std::vector<CloudItemData> items;
        EXPECT_EQ (client.api->downloadPage (page, pages, total, items, search, nullptr),
                   ServerOutcome::success);
        EXPECT_EQ (pages, 2);
        juce::StringArray names;

        for (auto& item : items)
            names.add (item.name);

        return names;
    };

    GenericApi::SearchSpecification plain, seeded, matched;
    seeded.seed = "7";
    matched.matchKind = GenericApi::SearchSpecification::rhythm;
    matched.matchSha = juce::String ("00005097").paddedLeft ('0', 64);

    const auto first = namesOf (plain, 1);
    const auto second = namesOf (plain, 2);
    EXPECT_EQ (first.size(), 50);
    EXPECT_EQ (second.size(), 20);

    const auto shuffled = namesOf (seeded, 1);
    // The seed has to change the order and to give the same order again when repeated; otherwise
    // an item could appear on two pages or on none while the user pages through.
    EXPECT_NE (shuffled, first);
    EXPECT_EQ (namesOf (seeded, 1), shuffled);

    // The closest hash is the item's own: the sixth pack's second item leads.
    EXPECT_EQ (namesOf (matched, 1)[0], "Tape Lo-Fi Snare G 81 Loop 02");
}

// Lists items, asks for the waveforms of their fingerprints, then checks that each answer decodes,
// is loud enough and belongs to an item asked for. The last part compares a batch that holds an
// unknown hash with requests for a single one.
TEST (DevServerStoreSearch, ItemsHaveTheWaveformsOfTheirOwnSoundUnderTheHashTheyAreListedWith)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());

    GenericApi::SearchSpecification search;
    search.query = "all:yes";
    int pages = 0, total = 0;
    std::vector<CloudItemData> items;
    ASSERT_EQ (client.api->downloadPage (1, pages, total, items, search, nullptr), ServerOutcome::success);
    ASSERT_EQ (items.size(), 50u);

    // Asked as the waveform cache asks: with the items' fingerprints, in one batch of 45.
    juce::StringArray shas;
    std::map<juce::String, juce::String> names;

    for (size_t i = 0; i < 45; ++i)
    {
        const auto sha = items[i].attributes["fingerprint"].toString();
        ASSERT_EQ (sha.length(), 64) << items[i].name;
        shas.add (sha);
        names[sha] = items[i].name;
    }

    std::vector<GenericApi::WaveformInfo> answers;
    ASSERT_EQ (client.api->getWaveforms (shas, &answers), ServerOutcome::success);
    ASSERT_EQ (answers.size(), 45u);

    std::set<juce::String> distinct;

    for (const auto& answer : answers)
    {
        // The cache matches an answer to its request by this text alone.
        ASSERT_TRUE (shas.contains (answer.fingerprint, true)) << answer.fingerprint;
        const auto& name = names[answer.fingerprint.toLowerCase()];
        SCOPED_TRACE (name);

        const WaveformPreviewData preview (answer.waveform);
        ASSERT_EQ (preview.state, 1) << "not the Base64 text of a computed preview";

        int loudest = 0;

        for (const auto& column : preview.columns)
            loudest = std::max (loudest, (int)column.level);

        EXPECT_GT (loudest, 20);
        distinct.insert (answer.waveform);

        // A one-shot sounds once at the start and falls silent: its preview does too.
        if (name.contains (" Shot "))
        {
            // The limit is relative to the item's own level: with a loudest column of 100, the
            // last one has to be below 25.
            EXPECT_LT ((int)preview.columns.back().level, loudest / 4);
        }
    }

    EXPECT_GT (distinct.size(), 30u) << "each item shows its own sound";

    // An unknown hash has no waveform; one hash alone is answered as the batch answers it.
    answers.clear();
    // 63 times e and one f: the right length for a hash, so it is left out for being unknown and
    // not for its form.
    const auto unknown = juce::String ("f").paddedLeft ('e', 64);
    // A batch succeeds although one hash is unknown, and leaves that one out: two are asked for
    // and one comes back.
    ASSERT_EQ (client.api->getWaveforms ({shas[0], unknown}, &answers), ServerOutcome::success);
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0].fingerprint, shas[0]);

    juce::String single;
    EXPECT_EQ (client.api->getWaveform (shas[0], single), ServerOutcome::success);
    EXPECT_EQ (single, answers[0].waveform);
    // Asked for alone, the same unknown hash fails the call, as there is nothing else to answer
    // with.
    EXPECT_EQ (client.api->getWaveform (unknown, single), ServerOutcome::failed);
}

//==============================================================================
/** A stand-in of its own with a demo account ("demo") and a plain one ("alice"), spoken to
    directly over HTTPS, so the links of the answers can be fetched as they are.
*/
class DemoCataloguePreviewsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (start()); }

    // Also restarts: a test can call it again with another preview folder. The running server is
    // stopped first, and the new one gets the same state folder and log.
    bool start (const juce::File& previewFolder = {})
    {
        server.stop();
        auto options = svtest::makeDevServerOptions (svapitest::getAuthority(), log);
        options.dataFolder = state / "state";
        options.users = {{"demo", "demo-password"}, {"alice", "alice-password"}};
        options.demoAccounts = {"demo"};
        options.demoPreviewFolder = previewFolder;
        std::string error;
        const bool started = server.start (options, error);
        EXPECT_TRUE (started) << error;
        return started;
    }

    std::unique_ptr<httplib::SSLClient> client (int port) const
    {
        auto result = std::make_unique<httplib::SSLClient> ("127.0.0.1", port);
        result->set_ca_cert_path (svapitest::getAuthority().ca.getFullPathName().toRawUTF8());
        result->enable_server_certificate_verification (true);
        result->set_connection_timeout (10);
        result->set_read_timeout (20);
        return result;
    }

    // The name and password go into the form as they are, so they may not hold characters that
    // need percent-encoding, such as & or +.
    httplib::Headers signIn (const std::string& user, const std::string& password)
    {
        auto res =
            client (server.port())
                ->Post ("/oauth/token", "grant_type=password&username=" + user + "&password=" + password,
                        "application/x-www-form-urlencoded");
        EXPECT_TRUE (res && res->status == 200);
        const auto token =
            res ? juce::JSON::parse (juce::String (res->body))["access_token"].toString() : juce::String();
        return {{"Authorization", "Token " + token.toStdString()}};
    }

    // Records a failure for a status other than 200 but still parses the body. The result is null
    // without an answer or without valid XML, so callers check it before they use it.
    static std::unique_ptr<juce::XmlElement> xmlOf (const httplib::Result& res)
    {
        EXPECT_TRUE (res && res->status == 200) << (res ? res->status : -1);
        return res ? juce::parseXML (juce::String::fromUTF8 (res->body.data(), (int)res->body.size()))
                   : nullptr;
    }

    /** Every demo catalogue item of a search for everything, by uuid. */
    std::map<juce::String, std::unique_ptr<juce::XmlElement>> searchAll (const httplib::Headers& user)
    {
        // The percent-encoded query is all:yes, and 200 per page puts the 70 items on one page.
        auto root = xmlOf (client (server.apiPort())
                               ->Post ("/api/cloud_items/search.xml", user, "q=all%3Ayes&per_page=200",
                                       "application/x-www-form-urlencoded"));
        // Each element is copied, as root and its children are freed when the function returns. A
        // map by uuid also drops repeats, so comparing its size with the catalogue's detects them.
        std::map<juce::String, std::unique_ptr<juce::XmlElement>> items;

        if (root != nullptr)
            for (auto* item : root->getChildWithTagNameIterator ("cloud_item"))
                items[item->getChildElementAllSubText ("uuid", {})] =
                    std::make_unique<juce::XmlElement> (*item);

        return items;
    }

    /** The user's library as the first sync fetches it (which seeds it), by uuid. */
    std::map<juce::String, std::unique_ptr<juce::XmlElement>> library (const httplib::Headers& user)
    {
        // The order of calls matters to the tests: the demo account has its items only after this
        // request, so it comes before a search whose plain links are checked.
        auto root = xmlOf (client (server.apiPort())->Get ("/api/cloud_items.xml?per_page=1000", user));
        std::map<juce::String, std::unique_ptr<juce::XmlElement>> items;

        if (root != nullptr)
            for (auto* item : root->getChildWithTagNameIterator ("cloud_item"))
                items[item->getChildElementAllSubText ("uuid", {})] =
                    std::make_unique<juce::XmlElement> (*item);

        return items;
    }

    // Gives an empty string both when the item has no cloud_data and when that has no such link,
    // so a test that must tell these apart looks at the element itself.
    static juce::String linkOf (const juce::XmlElement& item, const char* kind)
    {
        auto* cloudData = item.getChildByName ("cloud_data");
        return cloudData != nullptr ? cloudData->getChildElementAllSubText (kind, {}) : juce::String();
    }

    /** Fetches a link of the answers without a token, as the program does. */
    httplib::Result fetch (const juce::String& link)
    {
        // Keeps the link from /files/ on, with its expiry and signature, and drops the host, since
        // the client is already aimed at the test server's API port.
        return client (server.apiPort())
            ->Get (link.fromFirstOccurrenceOf ("/files/", true, false).toStdString());
    }

    // The stream copies the bytes, so the reader may outlive the answer it came from. The last
    // argument has the stream deleted when no reader can be made; otherwise the reader owns it.
    // The result is null for data that is not Ogg Vorbis.
    static std::unique_ptr<juce::AudioFormatReader> readOgg (const std::string& bytes)
    {
        juce::OggVorbisAudioFormat format;
        return std::unique_ptr<juce::AudioFormatReader> (
            format.createReaderFor (new juce::MemoryInputStream (bytes.data(), bytes.size(), true), true));
    }

    // Reads the whole sound into memory as floats on a scale where full level is 1, so the WAV,
    // Ogg and REX files can be held to the same limits.
    static juce::AudioBuffer<float> decode (juce::AudioFormatReader& reader)
    {
        juce::AudioBuffer<float> audio ((int)reader.numChannels, (int)reader.lengthInSamples);
        reader.read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    // Measures the first channel only and assumes 44100 Hz. 1.5 to 2.0 s becomes frames 66150 to
    // 88200; the end is clamped to the length, and a range that is empty or starts past the end
    // gives 0.
    static float rmsBetween (const juce::AudioBuffer<float>& audio, double fromSeconds, double toSeconds)
    {
        const int from = (int)(fromSeconds * 44100),
                  to = std::min (audio.getNumSamples(), (int)(toSeconds * 44100));
        return to > from ? audio.getRMSLevel (0, from, to - from) : 0.0f;
    }

    svtest::TempFolder state;
    svtest::DevServerLog log;
    DevServer server;
};

// Goes through each item's links first, then fetches both files for four items and compares the
// decoded sound with what is expected of it: length, peak, hits on the beat and, for the noised
// file, hiss.
TEST_F (DemoCataloguePreviewsTest, SearchItemsCarrySignedPreviewsOfTheirOwnSound)
{
    const auto demo = signIn ("demo", "demo-password");
    const auto owned = library (demo);
    const auto items = searchAll (demo);
    ASSERT_EQ (items.size(), DemoCatalogue::items().size());

    // Every item can be heard noised; only what the user has can be heard plain.
    for (const auto& [uuid, item] : items)
    {
        SCOPED_TRACE (uuid);
        EXPECT_TRUE (linkOf (*item, "noised").contains ("/noised.ogg?expires="));
        // An equality in both directions: an owned item must have a plain link, and an item not
        // owned must not.
        EXPECT_EQ (linkOf (*item, "ogg").isNotEmpty(), owned.count (uuid) == 1);
    }

    struct Case
    {
        const char* name;
        // Two bars of four beats at 122 BPM last 3.93 s, as one bar of 1.97 s would fall short of
        // two seconds; one bar at 71 BPM lasts 3.38 s and is enough.
        double seconds;
        double beatSeconds; // 0: a one-shot, which sounds once and then falls silent
        double peakDecibels;
    };

    // Loops last whole bars (two seconds at least); one-shots two seconds.
    const Case cases[] = {
        {"Harbour House Kick C 122 Loop 01", 2 * 4 * 60.0 / 122, 60.0 / 122, -1},
        {"Harbour House Bass E Shot 03", 2.0, 0, -3},
        {"Glass Ambient Pad F 71 Loop 10", 4 * 60.0 / 71, 0, -2},
        {"Night Bus Jungle Kick A Shot 03", 2.0, 0, -6},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto found =
            std::find_if (items.begin(), items.end(),
                          [&c] (const auto& entry)
                          { return entry.second->getChildElementAllSubText ("name", {}) == c.name; });
        ASSERT_NE (found, items.end());

        const auto plainLink = linkOf (*found->second, "ogg"), noisedLink = linkOf (*found->second, "noised");
        ASSERT_TRUE (plainLink.contains ("/preview.ogg?expires=")) << "the demo account's library holds it";

        const auto plainAnswer = fetch (plainLink), noisedAnswer = fetch (noisedLink);
        ASSERT_TRUE (plainAnswer && plainAnswer->status == 200);
        ASSERT_TRUE (noisedAnswer && noisedAnswer->status == 200);
        EXPECT_EQ (plainAnswer->get_header_value ("Content-Type"), "audio/ogg");

        auto plainReader = readOgg (plainAnswer->body), noisedReader = readOgg (noisedAnswer->body);
        ASSERT_TRUE (plainReader != nullptr && noisedReader != nullptr) << "not Ogg Vorbis";

        for (auto* reader : {plainReader.get(), noisedReader.get()})
        {
            EXPECT_EQ (reader->numChannels, 2u);
            EXPECT_EQ (reader->sampleRate, 44100.0);
            EXPECT_NEAR ((double)reader->lengthInSamples / 44100.0, c.seconds, 0.002);
        }

        const auto plain = decode (*plainReader), noised = decode (*noisedReader);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (plain.getMagnitude (0, plain.getNumSamples())),
                     c.peakDecibels, 1.0);

        // The noise is heard everywhere, in the quiet ends as much as in the sound.
        auto difference = noised;
        // Subtracting the plain sound from the noised one leaves the added noise in the first
        // channel, whose level must then be well above zero over the whole length.
        difference.addFrom (0, 0, plain, 0, 0, plain.getNumSamples(), -1.0f);
        EXPECT_GT (difference.getRMSLevel (0, 0, difference.getNumSamples()), 0.02f);
        // Checked again on the last tenth of a second, where the sound has mostly faded and noise
        // that merely followed its level would be missing.
        EXPECT_GT (rmsBetween (noised, c.seconds - 0.1, c.seconds), 0.02f);

        // The pad loop has 0 here and no Shot in its name, so neither branch applies to it: it is
        // a loop that is not checked for separate hits.
        if (c.beatSeconds > 0)
        {
            // A hit on every beat: loud just after each one, nearly silent just before the next.
            for (double beat = 0; beat + c.beatSeconds <= c.seconds + 0.001; beat += c.beatSeconds)
            {
                SCOPED_TRACE (beat);
                // Compares the first 50 ms of a beat with the 50 ms that end 10 ms before the
                // next; the gap keeps the next hit out of the quiet window. At 122 BPM a beat is
                // 0.492 s, so the first quiet window runs from 0.432 to 0.482 s, and there are 8
                // beats. The 0.001 in the loop's condition keeps rounding from dropping the last
                // one.
                EXPECT_GT (rmsBetween (plain, beat, beat + 0.05),
                           10 * rmsBetween (plain, beat + c.beatSeconds - 0.06, beat + c.beatSeconds - 0.01));
            }
        }
        else if (juce::String (c.name).contains ("Shot"))
        {
            // The last half second must stay below a hundredth of the level of the first 0.2 s, a
            // fall of 40 dB.
            EXPECT_LT (rmsBetween (plain, 1.5, 2.0), 0.01f * rmsBetween (plain, 0.0, 0.2)) << "sounds once";
        }
    }
}

// Takes good links apart and puts the pieces together in wrong ways. Each bad link differs from a
// valid one in a single respect, so the 403 answers show that the signature is tied to the file,
// the item and the expiry.
TEST_F (DemoCataloguePreviewsTest, APreviewLinkOpensOnlyWithItsOwnSignature)
{
    const auto demo = signIn ("demo", "demo-password");
    library (demo);
    const auto items = searchAll (demo);
    const auto& item = *items.at (DemoCatalogue::items().front().uuid);
    const auto plain = linkOf (item, "ogg"), noised = linkOf (item, "noised");
    ASSERT_TRUE (plain.isNotEmpty() && noised.isNotEmpty());

    // The two helpers split a link at the question mark; the query keeps it, so path + query gives
    // the link back.
    const auto query = [] (const juce::String& link)
    { return link.fromFirstOccurrenceOf ("?", true, false); };
    const auto path = [] (const juce::String& link)
    { return link.upToFirstOccurrenceOf ("?", false, false); };
    // Takes all that follows to the end of the link, which relies on the signature being the last
    // parameter.
    const auto signature = plain.fromFirstOccurrenceOf ("signature=", false, false);
    const auto otherItem = path (linkOf (*items.at (DemoCatalogue::items().back().uuid), "noised"));

    struct Case
    {
        const char* what;
        juce::String link;
        int status;
    };

    // 7200 s put the changed expiry two hours ahead, so it is refused for not matching the
    // signature and not for having passed.
    const Case cases[] = {
        {"as given", plain, 200},
        {"without its query", path (plain), 403},
        {"the plain link's signature on the noised file", path (noised) + query (plain), 403},
        {"one item's signature on another's file", otherItem + query (noised), 403},
        {"a later expiry under the same signature",
         path (plain) + "?expires=" + juce::String (juce::Time::currentTimeMillis() / 1000 + 7200) +
             "&signature=" + signature,
         403},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto res = fetch (c.link);
        ASSERT_TRUE (res);
        EXPECT_EQ (res->status, c.status);
        // OggS are the four bytes an Ogg file starts with, and rfind() from position 0 tests only
        // the start of the body. The equality also demands that a refused request carry no audio.
        EXPECT_EQ (res->status == 200, res->body.rfind ("OggS", 0) == 0);
    }
}

// Compares a demo account's new library with that of a plain account, then asks for the same
// items' previews as both users: the owner gets the plain sound and the other the noised one only.
TEST_F (DemoCataloguePreviewsTest, ADemoAccountsLibraryStartsWithCatalogueItemsAndTheirPreviews)
{
    const auto demo = signIn ("demo", "demo-password"), alice = signIn ("alice", "alice-password");
    const auto demoLibrary = library (demo), aliceLibrary = library (alice);
    std::vector<const DemoCatalogue::Item*> held;

    // The library also holds items that are not in the demo catalogue, such as the loop files
    // tested below; they are passed over.
    for (const auto& [uuid, item] : demoLibrary)
        if (const auto* entry = DemoCatalogue::findByUuid (uuid))
        {
            SCOPED_TRACE (entry->name);
            held.push_back (entry);
            EXPECT_EQ (item->getChildElementAllSubText ("name", {}), entry->name);
            EXPECT_EQ (demoLibrary.count (item->getChildElementAllSubText ("parent_uuid", {})), 1u)
                << "inside a folder of the library";
            ASSERT_NE (item->getChildByName ("tags"), nullptr);
            EXPECT_EQ (item->getChildByName ("tags")->getNumChildElements(), (int)entry->tagUuids.size());
            EXPECT_EQ (aliceLibrary.count (uuid), 0u) << "only the demo account has them";

            // Its own preview route gives the plain preview, which plays.
            auto preview =
                xmlOf (client (server.apiPort())
                           ->Get (("/api/cloud_items/" + uuid + "/preview.xml").toStdString(), demo));
            ASSERT_NE (preview, nullptr);
            const auto answer = fetch (linkOf (*preview, "ogg"));
            ASSERT_TRUE (answer && answer->status == 200);
            EXPECT_NE (readOgg (answer->body), nullptr);

            // Someone without the item hears it noised only.
            auto storePreview =
                xmlOf (client (server.apiPort())
                           ->Get (("/api/cloud_items/" + uuid + "/preview.xml").toStdString(), alice));
            ASSERT_NE (storePreview, nullptr);
            EXPECT_EQ (linkOf (*storePreview, "ogg"), "");
            EXPECT_TRUE (linkOf (*storePreview, "noised").contains ("/noised.ogg"));
        }

    std::set<DemoCatalogue::Instrument> instruments;
    std::set<bool> kinds;

    for (const auto* entry : held)
    {
        instruments.insert (entry->instrument);
        kinds.insert (entry->loop);
    }

    EXPECT_EQ (held.size(), 8u);
    EXPECT_EQ (instruments.size(), 5u) << "every instrument is there to hear";
    EXPECT_EQ (kinds.size(), 2u) << "loops and one-shots";
}

// Finds the file by its name, downloads it and decodes it as a WAV, so the record's tempo, the
// file's length and its sound are checked together.
TEST_F (DemoCataloguePreviewsTest, ADemoAccountOwnsOneLoopWhoseDownloadIsARealSound)
{
    const auto demo = signIn ("demo", "demo-password"), alice = signIn ("alice", "alice-password");
    const auto demoLibrary = library (demo), aliceLibrary = library (alice);

    const juce::XmlElement* loop = nullptr;

    for (const auto& [uuid, item] : demoLibrary)
        if (item->getChildElementAllSubText ("name", {}) == "Demo Beat Loop 120.wav")
            loop = item.get();

    ASSERT_NE (loop, nullptr) << "the demo account's library holds the loop";
    EXPECT_EQ (loop->getChildElementAllSubText ("bpm", {}), "120");
    EXPECT_EQ (aliceLibrary.count (loop->getChildElementAllSubText ("uuid", {})), 0u) << "only the demo account";

    const auto answer = fetch (loop->getChildElementAllSubText ("download", {}));
    ASSERT_TRUE (answer && answer->status == 200) << loop->toString();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (
        new juce::MemoryInputStream (answer->body.data(), answer->body.size(), true), true));
    ASSERT_NE (reader, nullptr) << "a WAV file";
    EXPECT_EQ (reader->bitsPerSample, 24u);
    // Four beats of 0.5 s at 44100 Hz are 2 times 44100 = 88200 frames.
    EXPECT_EQ (reader->lengthInSamples, 88200) << "four beats at 120 BPM";

    const auto audio = decode (*reader);
    // The first 2000 frames are about 45 ms; a silent file or a sound that starts late does not
    // reach 0.3 there.
    EXPECT_GT (audio.getMagnitude (0, 0, 2000), 0.3f) << "sound on the first beat";
    EXPECT_LE (audio.getMagnitude (0, audio.getNumSamples()), 1.0f);

    // The demo account has storage in use, so its library holds the cloud storage folder the
    // application looks for at start-up; an account without storage has none.
    const auto storageFolders = [] (const auto& items)
    {
        int found = 0;

        for (const auto& [uuid, item] : items)
            if (item->getChildElementAllSubText ("name", {}) == "Cloud Storage")
            {
                ++found;
                // Bit 15 (32768) has to be set; other flags are masked out and may have any value.
                EXPECT_EQ (item->getChildElementAllSubText ("flags", {}).getLargeIntValue() & (1 << 15), 1 << 15);
            }

        return found;
    };

    EXPECT_EQ (storageFolders (demoLibrary), 1);
    EXPECT_EQ (storageFolders (aliceLibrary), 0);
}

// Each case is a file of the demo account's library, and its frames select the checks: 88200 and
// 176400 are exact lengths, -1 asks only for a sound that decodes, and 0 expects 404 for both
// files.
TEST_F (DemoCataloguePreviewsTest, AnUploadedFilesPreviewIsItsAudioInOggVorbisAndOtherFilesHaveNone)
{
    const auto demo = signIn ("demo", "demo-password");
    std::map<juce::String, juce::String> uuidByName;

    for (const auto& [uuid, item] : library (demo))
        uuidByName[item->getChildElementAllSubText ("name", {})] = uuid;

    struct Case
    {
        const char* name;
        juce::int64 frames; // 0: not audio, so no preview; -1: a generated sound's
    };

    // The small fixed catalogue's items hold stand-in bytes and are heard through a generated
    // sound; the REX loop as the REX library renders it.
    for (const auto& c : {Case{"Demo Beat Loop 120.wav", 88200}, Case{"Demo Rex Loop 120.rx2", 176400},
                          Case{"Dusty Break 92", -1}, Case{"Demo Kit.mxgrp", 0}, Case{"Demo Lead.fxp", 0}})
    {
        SCOPED_TRACE (c.name);
        // Fatal before the lookup, as operator[] would add an empty uuid for a missing name and
        // the request would go to a wrong path.
        ASSERT_EQ (uuidByName.count (c.name), 1u);
        const auto preview = xmlOf (client (server.apiPort())
                                        ->Get ("/api/cloud_items/" + uuidByName[c.name].toStdString() + "/preview.xml",
                                               demo));
        ASSERT_NE (preview, nullptr);
        const auto plain = fetch (linkOf (*preview, "ogg")), noised = fetch (linkOf (*preview, "noised"));
        ASSERT_TRUE (plain && noised);

        if (c.frames == 0)
        {
            // A status the program reads as "no preview yet", never bytes it cannot decode.
            EXPECT_EQ (plain->status, 404);
            EXPECT_EQ (noised->status, 404);
            continue;
        }

        ASSERT_EQ (plain->status, 200);
        ASSERT_EQ (noised->status, 200);
        EXPECT_EQ (plain->get_header_value ("Content-Type"), "audio/ogg");
        auto plainReader = readOgg (plain->body), noisedReader = readOgg (noised->body);
        ASSERT_TRUE (plainReader != nullptr && noisedReader != nullptr) << "not Ogg Vorbis";

        if (c.frames < 0)
            continue;

        EXPECT_EQ (plainReader->lengthInSamples, c.frames);
        EXPECT_EQ (plainReader->numChannels, 2u);

        const auto audio = decode (*plainReader), hissing = decode (*noisedReader);
        // At 120 BPM the second beat falls at 0.5 s, so 0.4 to 0.5 s is the quiet end of the
        // first: the plain file is silent there and the noise can be measured by itself.
        EXPECT_GT (audio.getMagnitude (0, 0, 2000), 0.3f) << "sound on the first beat";
        EXPECT_LT (rmsBetween (audio, 0.4, 0.5), 0.01f) << "silence before the next";
        EXPECT_GT (rmsBetween (hissing, 0.4, 0.5), 0.02f) << "the noised one hisses there";
    }
}

TEST_F (DemoCataloguePreviewsTest, ADemoAccountOwnsOneRexLoopThatDownloadsAsALoopFixture)
{
    const auto demo = signIn ("demo", "demo-password"), alice = signIn ("alice", "alice-password");
    const auto demoLibrary = library (demo), aliceLibrary = library (alice);
    const juce::XmlElement* loop = nullptr;

    for (const auto& [uuid, item] : demoLibrary)
        if (item->getChildElementAllSubText ("name", {}) == "Demo Rex Loop 120.rx2")
            loop = item.get();

    ASSERT_NE (loop, nullptr) << "the demo account's library holds the REX loop";
    EXPECT_EQ (loop->getChildElementAllSubText ("bpm", {}), "120");
    EXPECT_EQ (aliceLibrary.count (loop->getChildElementAllSubText ("uuid", {})), 0u) << "only the demo account";

    const auto answer = fetch (loop->getChildElementAllSubText ("download", {}));
    ASSERT_TRUE (answer && answer->status == 200) << loop->toString();

    // Constructed before the format and the reader, so it is still there when they are destroyed
    // in reverse order.
    const RexLibraryReference rexLibrary;
    RexAudioFormat rex;
    std::unique_ptr<juce::AudioFormatReader> reader (rex.createReaderFor (
        new juce::MemoryInputStream (answer->body.data(), answer->body.size(), true), true));
    ASSERT_NE (reader, nullptr) << "a loop the REX library decodes";
    EXPECT_EQ (reader->numChannels, 2u);
    // Eight beats of 0.5 s at 44100 Hz: 4 times 44100 = 176400.
    EXPECT_EQ (reader->lengthInSamples, 176400) << "two bars at 120 BPM";
    // The cast to a reference throws for a reader of another type, so it checks the type as well.
    EXPECT_FLOAT_EQ ((float)dynamic_cast<RexLoopReader&> (*reader).getTempo(), 120.0f);

    const auto audio = decode (*reader);
    EXPECT_GT (audio.getMagnitude (0, 0, 2000), 0.3f) << "sound on the first beat";
    EXPECT_LE (audio.getMagnitude (0, audio.getNumSamples()), 1.0f);
}

// A group file is not checked as a sound, so nothing is decoded: the record must have no tempo,
// must not be a folder, and its download must merely have content.
TEST_F (DemoCataloguePreviewsTest, ADemoAccountOwnsOneGroupFileWithoutATempo)
{
    const auto demo = signIn ("demo", "demo-password"), alice = signIn ("alice", "alice-password");
    const auto demoLibrary = library (demo), aliceLibrary = library (alice);
    const juce::XmlElement* group = nullptr;

    for (const auto& [uuid, item] : demoLibrary)
        if (item->getChildElementAllSubText ("name", {}) == "Demo Kit.mxgrp")
            group = item.get();

    ASSERT_NE (group, nullptr) << "the demo account's library holds the group file";
    EXPECT_EQ (group->getChildElementAllSubText ("bpm", {}), "") << "a group file has no tempo";
    EXPECT_EQ (group->getChildElementAllSubText ("directory", {}), "false");
    EXPECT_EQ (aliceLibrary.count (group->getChildElementAllSubText ("uuid", {})), 0u) << "only the demo account";

    const auto answer = fetch (group->getChildElementAllSubText ("download", {}));
    ASSERT_TRUE (answer && answer->status == 200) << group->toString();
    EXPECT_GT (answer->body.size(), 0u);
}

// Finds the pack and its two presets by name and checks that the presets lie directly in the pack.
// One has a tag and the other none, so both kinds of record are covered.
TEST_F (DemoCataloguePreviewsTest, ADemoAccountOwnsAPresetPackWithOneFormatTaggedPreset)
{
    const auto demo = signIn ("demo", "demo-password"), alice = signIn ("alice", "alice-password");
    const auto demoLibrary = library (demo), aliceLibrary = library (alice);

    std::map<juce::String, const juce::XmlElement*> byName;

    for (const auto& [uuid, item] : demoLibrary)
        byName[item->getChildElementAllSubText ("name", {})] = item.get();

    // Has to come before the next line, where operator[] would give a null pointer for a missing
    // name.
    ASSERT_EQ (byName.count ("Demo Presets"), 1u);
    const auto packUuid = byName["Demo Presets"]->getChildElementAllSubText ("uuid", {});
    EXPECT_EQ (aliceLibrary.count (packUuid), 0u) << "only the demo account";

    const struct
    {
        const char* name;
        juce::StringArray tags;
    } presets[] = {
        {"Demo Lead.fxp", {"3f46a776-e04c-43e7-b57e-f06dba028f39"}},
        {"Untagged Pad.fxp", {}},
    };

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        ASSERT_EQ (byName.count (preset.name), 1u);
        const auto* item = byName[preset.name];
        EXPECT_EQ (item->getChildElementAllSubText ("parent_uuid", {}), packUuid);

        juce::StringArray tags;

        if (const auto* list = item->getChildByName ("tags"))
            for (const auto* tag : list->getChildIterator())
                tags.add (tag->getChildElementAllSubText ("uuid", {}));

        EXPECT_EQ (tags, preset.tags);

        const auto answer = fetch (item->getChildElementAllSubText ("download", {}));
        ASSERT_TRUE (answer && answer->status == 200);
        // The file is text of two lines, so the name in the second shows that each preset has a
        // download of its own: the first gives SVDEMOPRESET and then Demo Lead.fxp.
        EXPECT_EQ (answer->body, std::string ("SVDEMOPRESET\n") + preset.name + "\n");
    }
}

// First gathers the uuids of each listing, then asks for their previews in batches and fetches one
// sound per batch. The listings are read as the demo user, whose library is loaded beforehand,
// because the links depend on what that user has.
TEST_F (DemoCataloguePreviewsTest, EveryItemThatAPageListsHasAPreviewThatPlays)
{
    const auto demo = signIn ("demo", "demo-password");
    const auto owned = library (demo);

    // What the store's pages list: each product's items (its page, and the packs grid, charts
    // and carousels that open it), the curated collections' items and the demo account's public
    // collection, which also holds items of the account's own.
    std::map<juce::String, juce::StringArray> listings;
    // Adds one listing under its name. A failed assertion leaves only the lambda, and the listing
    // is then missing from the map rather than empty. No page size is given, so it holds what the
    // service sends by default.
    const auto listItems = [&] (const juce::String& name, const std::string& path)
    {
        const auto root = xmlOf (client (server.apiPort())->Get (path, demo));
        ASSERT_NE (root, nullptr) << path;

        for (auto* item : root->getChildWithTagNameIterator ("cloud_item"))
            listings[name].add (item->getChildElementAllSubText ("uuid", {}));

        EXPECT_FALSE (listings[name].isEmpty()) << path;
    };

    for (const auto& product : liveShopProducts())
        listItems ("product " + juce::String (product.id),
                   "/api/products/" + std::to_string (product.id) + ".xml");

    const auto curated = xmlOf (client (server.apiPort())->Get (curatedCollectionsPath, demo));
    ASSERT_NE (curated, nullptr);
    juce::StringArray collections (demoSharedCollectionUuid);

    for (auto* collection : curated->getChildWithTagNameIterator ("collection"))
        collections.add (collection->getChildElementAllSubText ("uuid", {}));

    ASSERT_GT (collections.size(), 1);

    for (const auto& uuid : collections)
        listItems ("collection " + uuid, "/api/collections/" + uuid.toStdString() + "/items.xml");

    juce::StringArray ownItems;

    for (const auto& uuid : demoOwnCollectionItemUuids())
        ownItems.add (uuid);

    int played = 0;

    for (const auto& [name, uuids] : listings)
    {
        SCOPED_TRACE (name);

        // Steps through the listing 45 at a time, with a shorter last batch: 100 uuids would give
        // 45, 45 and 10.
        for (int first = 0; first < uuids.size(); first += 45)
        {
            std::string query;

            for (int i = first; i < juce::jmin (uuids.size(), first + 45); ++i)
                query += (query.empty() ? "?" : "&") + std::string ("cloud_item%5Buuid%5D%5B%5D=") +
                         uuids[i].toStdString();

            const auto answer =
                xmlOf (client (server.apiPort())->Get ("/api/cloud_items/bulk_preview.xml" + query, demo));
            ASSERT_NE (answer, nullptr);
            std::map<juce::String, const juce::XmlElement*> byUuid;

            for (auto* item : answer->getChildWithTagNameIterator ("cloud_item"))
                byUuid[item->getChildElementAllSubText ("uuid", {}).toLowerCase()] = item;

            for (int i = first; i < juce::jmin (uuids.size(), first + 45); ++i)
            {
                SCOPED_TRACE (uuids[i]);
                const auto found = byUuid.find (uuids[i].toLowerCase());
                ASSERT_NE (found, byUuid.end()) << "the service does not know a listed item";

                // Noised unless the user has the item (in the library, or as an item of the
                // account's own), as for the store search's items.
                const auto plain = linkOf (*found->second, "ogg"), noised = linkOf (*found->second, "noised");
                EXPECT_TRUE (noised.contains ("/noised.ogg?expires="));
                EXPECT_EQ (plain.isNotEmpty(), owned.count (uuids[i].toLowerCase()) == 1 || ownItems.contains (uuids[i].toLowerCase()));

                // One sound of each listing is fetched and decoded.
                if (i == first)
                {
                    // Prefers the plain file and takes the noised one where there is no plain
                    // link, so the sound fetched is the better one this user can get.
                    const auto bytes = fetch (plain.isNotEmpty() ? plain : noised);
                    ASSERT_TRUE (bytes && bytes->status == 200);
                    const auto reader = readOgg (bytes->body);
                    ASSERT_NE (reader, nullptr) << "not Ogg Vorbis";
                    EXPECT_GT (reader->lengthInSamples, 4410);
                    ++played;
                }
            }
        }
    }

    // played rises once per batch, so the equality holds only while each listing fits into one
    // batch of 45; a longer listing would raise it more than once.
    EXPECT_EQ (played, (int)listings.size());
}

TEST_F (DemoCataloguePreviewsTest, AnItemWhosePreviewsAreMissingIsListedWithoutThem)
{
    // A folder holding one item's files only: the others have no preview, not a broken link.
    const svtest::TempFolder previews;
    const auto& first = DemoCatalogue::items().front();
    // The files hold plain text instead of Ogg data. That is enough to be listed and served, and
    // it is what makes the waveform request below meet a preview it cannot decode.
    ASSERT_TRUE ((previews / DemoCatalogue::previewFileName (first)).replaceWithText ("plain"));
    ASSERT_TRUE ((previews / DemoCatalogue::noisedPreviewFileName (first)).replaceWithText ("noised"));
    // Replaces the server from SetUp, so signing in has to follow it.
    ASSERT_TRUE (start (previews.get()));

    const auto alice = signIn ("alice", "alice-password");

    // Searches twice to show that the answer is the same again and that the log line counted at
    // the end is not repeated.
    for (int search = 0; search < 2; ++search)
    {
        const auto items = searchAll (alice);
        ASSERT_EQ (items.size(), DemoCatalogue::items().size());

        for (const auto& [uuid, item] : items)
        {
            SCOPED_TRACE (uuid);
            auto* cloudData = item->getChildByName ("cloud_data");
            ASSERT_NE (cloudData, nullptr);
            EXPECT_EQ (cloudData->getChildElementAllSubText ("fingerprint", {}).length(), 64);
            // Exactly one item may have the element. The element itself is looked for, as an empty
            // link would look the same through linkOf().
            EXPECT_EQ (cloudData->getChildByName ("noised") != nullptr, uuid == first.uuid);
        }

        const auto noised = fetch (linkOf (*items.at (first.uuid), "noised"));
        ASSERT_TRUE (noised && noised->status == 200);
        EXPECT_EQ (noised->body, "noised");
    }

    // The last item has no files in the folder. Its preview request still succeeds, with an answer
    // that lacks cloud_data, instead of giving a 404.
    auto preview = xmlOf (
        client (server.apiPort())
            ->Get (("/api/cloud_items/" + DemoCatalogue::items().back().uuid + "/preview.xml").toStdString(),
                   alice));
    ASSERT_NE (preview, nullptr);
    EXPECT_EQ (preview->getChildByName ("cloud_data"), nullptr);

    // Neither a missing preview nor one that does not decode gives a waveform: the program asks
    // again later rather than keeping an empty one.
    auto waveforms = xmlOf (client (server.apiPort())
                                ->Get (("/api/cloud_data/waveform.xml?cloud_data%5Bsha%5D%5B%5D=" + first.sha +
                                        "&cloud_data%5Bsha%5D%5B%5D=" + DemoCatalogue::items().back().sha)
                                           .toStdString(),
                                       alice));
    ASSERT_NE (waveforms, nullptr);
    // The first hash has a file that does not decode and the last has no file; both are left out,
    // so the 200 answer has no children.
    EXPECT_EQ (waveforms->getNumChildElements(), 0);

    EXPECT_EQ (log.count ([] (const std::string& line)
                          { return line.find ("demo previews missing") != std::string::npos; }),
               1)
        << "told once, not per item";
}
} // namespace

// Collects tags from two sides, the items of a search and the store's tag list, and requires them
// to be the same.
TEST_F (DemoCataloguePreviewsTest, TheStoresTagListNamesEveryTagItsItemsCarryOnce)
{
    const auto alice = signIn ("alice", "alice-password");
    std::set<juce::String> carried;

    for (const auto& [uuid, item] : searchAll (alice))
        if (auto* tags = item->getChildByName ("tags"))
            for (auto* tag : tags->getChildIterator())
                carried.insert (tag->getChildElementAllSubText ("uuid", {}));

    ASSERT_FALSE (carried.empty());

    const auto root = xmlOf (client (server.apiPort())->Get ("/api/shop/tags.xml", alice));
    ASSERT_NE (root, nullptr);
    // A vector keeps repeats, which a set would hide from the count below.
    std::vector<juce::String> listed;

    // The shape the client reads: one element per tag, each with its uuid as a child's text.
    for (auto* tag : root->getChildIterator())
        listed.push_back (tag->getChildElementAllSubText ("uuid", {}));

    // Equality works both ways: no carried tag may be missing, and no tag may be listed that none
    // of the items carries.
    EXPECT_EQ (std::set<juce::String> (listed.begin(), listed.end()), carried);
    EXPECT_EQ (listed.size(), carried.size()) << "each tag once";

    // Signed-in users only.
    const auto anonymous = client (server.apiPort())->Get ("/api/shop/tags.xml");
    ASSERT_TRUE (anonymous);
    EXPECT_EQ (anonymous->status, 401);
}

// The store search and a pack's listing offer an item alike: a loop sold alone is flagged
// purchasable at a tenth of its pack's price, a one-shot sold only with its pack is not and names
// the pack's price; both name their product. The purchase of the pack-only one is refused.
TEST_F (DemoCataloguePreviewsTest, TheSearchAndAPacksListingOfferEachItemAlike)
{
    const auto alice = signIn ("alice", "alice-password");
    const auto found = searchAll (alice);

    const auto listing = xmlOf (client (server.apiPort())->Get ("/api/products/104.xml", alice));
    ASSERT_NE (listing, nullptr);
    std::map<juce::String, const juce::XmlElement*> listed;

    for (auto* item : listing->getChildWithTagNameIterator ("cloud_item"))
        listed[item->getChildElementAllSubText ("name", {})] = item;

    // Gives absent for a missing attribute, so that it is not mistaken for one with an empty text.
    const auto attributeOf = [] (const juce::XmlElement& item, const char* name)
    {
        if (auto* attributes = item.getChildByName ("attributes"))
            for (auto* attribute : attributes->getChildIterator())
                if (attribute->getStringAttribute ("name") == name)
                    return attribute->getAllSubText();

        return juce::String ("absent");
    };

    const struct
    {
        const char* name;
        // Compared as a whole, not by bit: 32 and no other flag for an item sold alone, 0 for the
        // rest.
        int flags;
        const char* points;
    } cases[] = {
        {"Harbour House Kick C 122 Loop 01", 32, "15"}, // product 104: 150 points
        {"Harbour House Bass E Shot 03", 0, "150"},
        {"Basement Techno Snare F 130 Loop 01", 32, "15"},
        {"Basement Techno Synth Bass A Shot 09", 0, "150"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Runs the lambda at once to get a const pointer out of a nested search. The return type
        // is written out because a pointer and nullptr would not deduce to one type.
        const auto* searched = [&]() -> const juce::XmlElement*
        {
            for (const auto& [uuid, item] : found)
                if (item->getChildElementAllSubText ("name", {}) == c.name)
                    return item.get();

            return nullptr;
        }();
        ASSERT_NE (searched, nullptr);
        ASSERT_EQ (listed.count (c.name), 1u);

        for (const auto* item : {searched, listed[c.name]})
        {
            EXPECT_EQ (item->getChildElementAllSubText ("flags", {}).getIntValue(), c.flags);
            EXPECT_EQ (attributeOf (*item, "points"), c.points);
            EXPECT_EQ (attributeOf (*item, "product_id"), "104");
        }

        if (c.flags == 0)
        {
            // Uses the uuid from the search result. Alice's points are not set up in this test, so
            // 422 rather than 402 shows that the kind of item decides and not the balance.
            const auto bought = client (server.apiPort())
                                    ->Post ("/api/shop/buy.xml", alice,
                                            "cloud_item%5Buuid%5D%5B%5D=" +
                                                searched->getChildElementAllSubText ("uuid", {}).toStdString(),
                                            "application/x-www-form-urlencoded");
            ASSERT_TRUE (bought);
            EXPECT_EQ (bought->status, 422) << "sold only with its pack";
        }
    }
}

// Every category button of the launch page searches for its family's tag, and each finds sounds
// of the demo catalogue: the drums as well as the percussion, and the seventh pack's families.
TEST_F (DemoCataloguePreviewsTest, EveryInstrumentFamilyOfTheLaunchPageFindsSounds)
{
    const auto alice = signIn ("alice", "alice-password");

    const struct
    {
        const char* family;
        const char* uuid;
    } families[] = {
        {"Bass", "e731d626-8850-4fd0-925a-2545669f1c6f"},
        {"Drums", "fc74b8f7-6004-4de3-81f8-28c3930b9300"},
        {"Percussion", "b1b2bb2e-0158-48ac-97e0-0459c0f55d13"},
        {"Guitar", "7da04328-0414-4961-bb8a-2f44e4a72639"},
        {"Synth", "688b1c3a-2610-4292-a13e-50c219978481"},
        {"Vocal", "32cd3a1f-6994-4867-a27f-1296a40284bd"},
        {"Keyboard", "ebc950e0-2ccb-4b73-bfd7-c78ffd3b88ed"},
        {"Effects", "8f052234-661d-4dee-9a74-4a180a38b03d"},
        {"String", "3ef1ed7d-b1b7-4ca2-8d0b-e6927d331c06"},
        {"Wind and Brass", "5be0a22e-ad6e-464b-a7e8-eaf5180b47bc"},
        {"Mallet", "d9fd527e-4cbf-4b00-8428-5eaa4236dcea"},
        {"Mixed", "c7551840-5f04-4ddf-b606-17d11fd4736a"},
    };

    for (const auto& f : families)
    {
        SCOPED_TRACE (f.family);
        const auto root = xmlOf (client (server.apiPort())
                                     ->Post ("/api/cloud_items/search.xml", alice,
                                             std::string ("q=tag%3A") + f.uuid, "application/x-www-form-urlencoded"));
        ASSERT_NE (root, nullptr);
        // Reads the total over all pages; one match is enough, as the numbers per family are not
        // fixed here.
        EXPECT_GT (root->getChildByName ("paging_meta")->getChildElementAllSubText ("total_count", {}).getIntValue(), 0);
    }
}
