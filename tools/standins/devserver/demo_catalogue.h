#pragma once

// The stand-in service's demo store catalogue: 60 items in 6 packs, each with a tempo, a key,
// tags of the system tag list (assets/devserver/system_tags.xml) and a few audio attributes.
// The store search answers from it, and the preview generator (tools/generators/demo-audio)
// makes each item's sound from the same description, so the two never disagree.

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
    synthBass
};

struct Item
{
    int index = 0; // position in the catalogue, from 0; seeds the item's noise
    juce::String uuid, parentUuid, name, sha;
    int productId = 0; // the shop product that sells the item's pack (routes_products.cpp)
    Instrument instrument = Instrument::kick;
    int keySemitone = 0; // of the key's root above C
    bool loop = false;
    double bpm = 0; // 0 for a one-shot
    std::vector<juce::String> tagUuids;
    std::map<juce::String, double> audio; // snake-case attribute name to value
};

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
} // namespace DemoCatalogue
