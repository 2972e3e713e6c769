#pragma once

// The stand-in service's demo store catalogue: 70 items in 7 packs, each with a tempo, a key,
// tags of the system tag list (assets/devserver/system_tags.xml) and a few audio attributes.
// Every item carries the instrument family tags the launch page's category buttons search for
// (a kick is "Drums" and "Percussion" as well as "Kick"), and the seventh pack holds the families
// the first six lack, so that every button finds sounds. The loops are sold one by one, the
// one-shots only with their pack. The store search answers from it, and the preview generator
// (tools/generators/demo-audio) makes each item's sound and each pack's demo song from the same
// description, so the two never disagree.

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace DemoCatalogue
{
/** What an item sounds like; the generator synthesises each kind its own way. */
enum class Instrument
{
    kick,
    snare,
    bass,
    pad,
    synthBass,
    guitar,
    vocal,
    keys,
    riser,
    strings,
    brass,
    mallet,
    mixed // drums, bass and keys playing together
};

struct Item
{
    int index = 0; // position in the catalogue, from 0; seeds the item's noise
    int pack = 0;  // the item's pack, from 0 (packs())
    juce::String uuid, parentUuid, name, sha;
    int productId = 0; // the shop product that sells the item's pack (routes_products.cpp)
    Instrument instrument = Instrument::kick;
    int keySemitone = 0; // of the key's root above C
    bool loop = false;
    double bpm = 0; // 0 for a one-shot
    bool soldAlone = true; // false for an item the shop sells only with its pack
    std::vector<juce::String> tagUuids;
    std::map<juce::String, double> audio; // snake-case attribute name to value
};

/** One pack of the catalogue: what its demo song is made of. */
struct Pack
{
    juce::String name;
    int productId = 0; // the shop product that sells it; two packs may share one
    double bpm = 0;    // the tempo of its demo song, the slowest of its loops
    int keySemitone = 0;
    std::vector<Instrument> instruments; // each once, in the order its items first use them
};

/** Every pack, in catalogue order. */
const std::vector<Pack>& packs();

/** Every item, packs in order, ten per pack. */
const std::vector<Item>& items();

/** The item of that uuid (lower case); nullptr when the catalogue has none. */
const Item* findByUuid (const juce::String& uuid);

/** The item whose sha is that (lower case); nullptr when the catalogue has none. */
const Item* findBySha (const juce::String& sha);

/** Every tag uuid the items carry, each once, in the order the items first carry them: the
    store's tag list.
*/
std::vector<juce::String> tagUuids();

/** The items a demo account's library starts with. */
std::vector<const Item*> demoLibraryItems();

/** The file names of an item's plain and noised previews inside the previews folder. */
juce::String previewFileName (const Item& item);
juce::String noisedPreviewFileName (const Item& item);

/** The file name of a pack's demo song inside the previews folder (pack index from 0). */
juce::String demoSongFileName (int pack);
} // namespace DemoCatalogue
