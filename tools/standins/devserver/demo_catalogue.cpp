/*
 * Derives a fixed demo catalogue from a few constant tables by arithmetic on pack and item
 * positions, with no random input, so each run gives the same items. The items are built on first
 * use and kept for the life of the program; packs are summed up from them, and the lookups scan
 * them and return pointers into that list. Positions in the tables feed the uuids, shas and file
 * names, so reordering a table changes what existing names refer to.
 */
#include "demo_catalogue.h"

#include <algorithm>

namespace DemoCatalogue
{
namespace
{
struct CatalogueTag
{
    const char* uuid;
    const char* name;
};

// Tags of the system tag list that the demo items carry.
const CatalogueTag loopTag{"4eb5d41e-dcc0-438c-ba7c-159d5916cbdf", "Loop"};
const CatalogueTag oneShotTag{"19cd5f78-5555-4de3-913d-269a02abb1cd", "One Shot"};
const CatalogueTag audioFilesTag{"21fc4739-4222-42c9-91b6-6a27603a4fc7", "Audio Files"};
const CatalogueTag wavTag{"02a70241-d07a-40ad-b4bd-b6b963097e67", "WAV"};

// The store's free and exclusive content, which its pages' two fixed buttons search for.
const CatalogueTag freeContentTag{"bf8c4cd0-6b52-4d52-9c86-da5c28714e8d", "Free Content"};
const CatalogueTag exclusiveContentTag{"792b75eb-2368-4e7b-9826-a97c1d39cbcc", "Exclusive Content"};

// One kind of sound a pack can hold: the word for its name, the kind to synthesise and its tags.
struct CatalogueInstrument
{
    const char* word; // in the item's name
    Instrument instrument;
    // Must not be empty: items() takes the first tag without checking and adds the others at the
    // end of the item's list.
    std::vector<CatalogueTag> tags; // its own tag, then the families it belongs to
};

// The launch page's category buttons search for these families, which the tag tree holds beside
// the finer tags: a kick is a drum sound and a percussion sound as well as a kick.
const CatalogueTag drumsFamily{"fc74b8f7-6004-4de3-81f8-28c3930b9300", "Drums"};
const CatalogueTag percussionFamily{"b1b2bb2e-0158-48ac-97e0-0459c0f55d13", "Percussion"};
const CatalogueTag synthFamily{"688b1c3a-2610-4292-a13e-50c219978481", "Synth"};

// The first six packs' instruments, and the seventh's: the families the others lack.
const std::vector<CatalogueInstrument> bandInstruments{
    {"Kick", Instrument::kick, {{"3be7425c-dc7a-4442-8a9b-ed46d3365463", "Kick"}, drumsFamily, percussionFamily}},
    {"Snare", Instrument::snare, {{"87b0bbcd-91b8-4f6e-b20c-9fa417b45ecf", "Snare"}, drumsFamily, percussionFamily}},
    {"Bass", Instrument::bass, {{"e731d626-8850-4fd0-925a-2545669f1c6f", "Bass"}}},
    {"Pad", Instrument::pad, {{"8ad9cf6c-2f18-4162-950f-317dc848a515", "Pad"}, synthFamily}},
    {"Synth Bass", Instrument::synthBass,
     {{"9de6dfd8-01ea-4bd8-bb95-c9502bfa8877", "Synth Bass"},
      {"e731d626-8850-4fd0-925a-2545669f1c6f", "Bass"},
      synthFamily}}};

// Eight entries for ten items: the pack at index 6 starts at Marimba, goes round through all
// eight, then repeats Marimba and Band.
const std::vector<CatalogueInstrument> roomInstruments{
    {"Guitar", Instrument::guitar,
     {{"a61c0bde-07ef-456c-94ad-e653104328dd", "Acoustic Guitar"}, {"7da04328-0414-4961-bb8a-2f44e4a72639", "Guitar"}}},
    {"Vocal", Instrument::vocal, {{"32cd3a1f-6994-4867-a27f-1296a40284bd", "Vocal"}}},
    {"Keys", Instrument::keys,
     {{"0d188c6f-3719-4dbd-8428-d3ab9fc44c0c", "Electric Piano"},
      {"ebc950e0-2ccb-4b73-bfd7-c78ffd3b88ed", "Keyboard"}}},
    {"Riser", Instrument::riser,
     {{"83c9ceb5-d60b-4ac1-ae44-a6e20f734f76", "Riser"}, {"8f052234-661d-4dee-9a74-4a180a38b03d", "Effects"}}},
    {"Strings", Instrument::strings, {{"3ef1ed7d-b1b7-4ca2-8d0b-e6927d331c06", "String"}}},
    {"Brass", Instrument::brass,
     {{"4aa716b7-bd96-47ef-b167-8000497ed1fa", "Trumpet"},
      {"5be0a22e-ad6e-464b-a7e8-eaf5180b47bc", "Wind and Brass"}}},
    {"Marimba", Instrument::mallet, {{"d9fd527e-4cbf-4b00-8428-5eaa4236dcea", "Mallet"}}},
    {"Band", Instrument::mixed, {{"c7551840-5f04-4ddf-b606-17d11fd4736a", "Mixed"}, drumsFamily}}};

struct CatalogueKey
{
    CatalogueTag tag;
    int semitone;
};

// Six natural notes, with semitones counted from C; items() steps through them in this order.
const CatalogueKey keyTags[] = {
    {{"a43eb9df-5e0a-4df8-926a-67e4773dd125", "C"}, 0}, {{"b4c1d432-83c8-49a4-a2cb-9382c8cc8357", "D"}, 2},
    {{"1f859cae-82c5-4895-8bca-b978a692dc44", "E"}, 4}, {{"3cbdc442-71f7-43e0-b496-53daea611491", "F"}, 5},
    {{"a0a62b32-c5c1-4043-9471-574180bbce6f", "G"}, 7}, {{"99a18a2b-518a-4259-8ced-3a35cd1ac400", "A"}, 9}};

// The last two fields have defaults, so a row names them only when it has an offer or its own
// instruments.
struct CataloguePack
{
    const char* name;
    CatalogueTag genre;
    int baseBpm;
    int productId; // a live product of the shop's small catalogue; two packs may share one
    const CatalogueTag* offer = nullptr; // free or exclusive content, or neither
    const std::vector<CatalogueInstrument>* instruments = &bandInstruments;
};

// A row's position becomes the pack index, which goes into uuids, shas and demo song names. A new
// pack belongs at the end, or the later ones change identity.
const CataloguePack cataloguePacks[] = {
    {"Harbour House", {"3c6dfcf5-5c1d-4672-baed-d917162af80f", "House"}, 122, 104},
    {"Basement Techno", {"cc0b59d7-5ac9-431e-a882-a7839ae7a2de", "Techno"}, 130, 104},
    {"Dusty Hip Hop", {"54969789-67a7-426e-8480-b02a8b572d4f", "Hip Hop"}, 88, 101},
    // Product 103 is a free pack of the shop.
    {"Night Bus Jungle", {"215e98eb-018d-4da0-a6d4-826768cf576d", "Drum & Bass"}, 172, 103, &freeContentTag},
    {"Glass Ambient", {"b202616f-a53e-452a-ae4d-ba51c1d33339", "Ambient"}, 70, 102, &exclusiveContentTag},
    {"Tape Lo-Fi", {"17ab62cd-8562-484d-a628-2a1f5bef048e", "Lo-Fi Hip Hop"}, 80, 101},
    {"Band Room", {"4ed6e8a5-eadb-4cec-b413-4b6640592282", "Pop"}, 100, 102, nullptr, &roomInstruments},
};

// The fixed positions in demoLibraryItems count on this value, as an item's index is its pack
// index times ten plus its place in the pack.
constexpr int itemsPerPack = 10;

// Index 0 stands for the pack itself and items count from 1, so a pack's uuid never equals an
// item's. Both numbers are zero-padded decimals, which keeps the length constant.
juce::String catalogueUuid (int group, int index)
{
    return juce::String::formatted ("5e7c0a11-%04d-4000-8000-%012d", group, index);
}
} // namespace

const std::vector<Item>& items()
{
    // Built once, at the first call, and never changed afterwards, so pointers to items stay
    // valid. packs() calls this function while it builds its own list, so nothing in here may call
    // packs().
    static const std::vector<Item> made = []
    {
        std::vector<Item> list;

        for (int p = 0; p < (int)std::size (cataloguePacks); ++p)
        {
            const auto& pack = cataloguePacks[p];
            const auto& instruments = *pack.instruments;

            for (int i = 0; i < itemsPerPack; ++i)
            {
                // The pack index shifts the starting point: pack 0 begins with Kick and pack 1
                // with Snare.
                const auto& instrument = instruments[(size_t)((p + i) % (int)instruments.size())];
                // With six keys, a shift of three starts even packs on C and odd ones on F.
                const auto& key = keyTags[(size_t)((p * 3 + i) % (int)std::size (keyTags))];
                // Places 2, 5 and 8 are one-shots, which gives each pack seven loops and three
                // one-shots.
                const bool loop = i % 3 != 2;

                Item item;
                // Read before the item is appended, so it equals the item's position in the
                // finished list.
                item.index = (int)list.size();
                item.pack = p;
                item.uuid = catalogueUuid (p + 1, i + 1);
                item.parentUuid = catalogueUuid (p + 1, 0);
                item.productId = pack.productId;
                item.instrument = instrument.instrument;
                item.keySemitone = key.semitone;
                item.loop = loop;
                // Adds 0 to 3 BPM to the pack's tempo. The first item is a loop at exactly the
                // base tempo, so that is the slowest in the pack.
                item.bpm = loop ? pack.baseBpm + (i % 4) : 0;
                item.soldAlone = loop;
                // Gives, for example, "Harbour House Kick C 122 Loop 01" and "Harbour House Bass E
                // Shot 03".
                item.name =
                    juce::String (pack.name) + " " + instrument.word + " " + key.tag.name + " " +
                    (loop ? juce::String (juce::roundToInt (item.bpm)) + " Loop" : juce::String ("Shot")) +
                    juce::String::formatted (" %02d", i + 1);
                // A made-up identifier, not a hash of the sound. The item part is at most 9 * 0x97
                // = 0x54f, below the pack step of 0x1000, so no two items share one: pack 1, place
                // 2 ends in 112e.
                item.sha =
                    juce::String::formatted ("%08x", (unsigned)(p * 0x1000 + i * 0x97)).paddedLeft ('0', 64);
                item.tagUuids = {pack.genre.uuid, instrument.tags.front().uuid, key.tag.uuid,
                                 loop ? loopTag.uuid : oneShotTag.uuid, audioFilesTag.uuid, wavTag.uuid};

                if (pack.offer != nullptr)
                    item.tagUuids.push_back (pack.offer->uuid);

                // Starts at 1 because the first tag is already in the list above.
                for (size_t t = 1; t < instrument.tags.size(); ++t)
                    item.tagUuids.push_back (instrument.tags[t].uuid);

                // Falls in whole steps from -1 to -12.
                item.audio["peak_level"] = -1.0 - (double)((p + i) % 12);
                item.audio["spectral_centroid"] = 200.0 + 350.0 * ((p * 7 + i * 3) % 10);
                // A loop lasts two bars of four beats: at 100 BPM, 240 / 100 * 2 = 4.8 seconds.
                // The division is reached only for loops, since a one-shot's tempo is 0.
                item.audio["file_duration"] = loop ? 240.0 / item.bpm * 2.0 : 0.5 + 0.1 * i;
                // A loop sounds through its whole file; a one-shot's tail fades into silence, a
                // kick's soonest.
                const auto sounding = loop ? 1.0 : (instrument.instrument == Instrument::kick ? 0.2 : 0.8);
                // Needs the duration stored just before. The first pack's kick one-shot lasts 1.0
                // second and sounds for 0.2.
                item.audio["length_excluding_silence"] = item.audio["file_duration"] * sounding;
                list.push_back (std::move (item));
            }
        }

        return list;
    }();

    return made;
}

const std::vector<Pack>& packs()
{
    static const std::vector<Pack> made = []
    {
        std::vector<Pack> list;

        for (const auto& pack : cataloguePacks)
        {
            Pack described;
            described.name = pack.name;
            described.productId = pack.productId;
            described.bpm = pack.baseBpm;
            list.push_back (std::move (described));
        }

        // The list was filled from the same table in the same order, so an item's pack index fits
        // it directly.
        for (const auto& item : items())
        {
            auto& pack = list[(size_t)item.pack];

            // The instrument list is empty only at a pack's first item, so the pack takes that
            // item's key. The test must stay ahead of the push below.
            if (pack.instruments.empty())
                pack.keySemitone = item.keySemitone;

            if (std::find (pack.instruments.begin(), pack.instruments.end(), item.instrument) == pack.instruments.end())
                pack.instruments.push_back (item.instrument);
        }

        return list;
    }();

    return made;
}

// Compares exactly, so an upper-case uuid is not found, and neither is a pack's own uuid. The
// pointer refers to the shared list; the caller must not delete it.
const Item* findByUuid (const juce::String& uuid)
{
    const auto& all = items();
    const auto found =
        std::find_if (all.begin(), all.end(), [&uuid] (const Item& item) { return item.uuid == uuid; });
    return found != all.end() ? &*found : nullptr;
}

const Item* findBySha (const juce::String& sha)
{
    const auto& all = items();
    const auto found =
        std::find_if (all.begin(), all.end(), [&sha] (const Item& item) { return item.sha == sha; });
    return found != all.end() ? &*found : nullptr;
}

std::vector<juce::String> tagUuids()
{
    std::vector<juce::String> tags;

    // A linear search for each tag keeps the order of first appearance, which a sorted set would
    // lose.
    for (const auto& item : items())
        for (const auto& tag : item.tagUuids)
            if (std::find (tags.begin(), tags.end(), tag) == tags.end())
                tags.push_back (tag);

    return tags;
}

std::vector<const Item*> demoLibraryItems()
{
    // Every instrument of the first six packs, loops and one-shots, from each of them.
    static const int chosen[] = {0, 2, 11, 13, 24, 32, 49, 57};
    std::vector<const Item*> list;

    for (auto index : chosen)
        list.push_back (&items()[(size_t)index]);

    return list;
}

juce::String previewFileName (const Item& item)
{
    return item.sha + ".ogg";
}

juce::String noisedPreviewFileName (const Item& item)
{
    return item.sha + ".noised.ogg";
}

// Takes the index from 0 but numbers the files from 1, so pack 0 is demo-song-01.ogg.
juce::String demoSongFileName (int pack)
{
    return juce::String::formatted ("demo-song-%02d.ogg", pack + 1);
}
} // namespace DemoCatalogue
