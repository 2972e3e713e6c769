#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace svsdk
{

class TagManager;

//==============================================================================
/**
    One sound as a point in the similarity space: the reference of a similar-sounds search.

    A query keeps it as XML text (toXmlText() / fromXmlText()), sends it to the store as request
    parameters and the results view orders candidates by distanceTo(). A plain value; copy freely.
*/
struct SimilaritySearchPosition
{
    juce::Uuid uuid{juce::Uuid::null()}; ///< the item the position describes
    float length = 0.0f;                 ///< file length in seconds ("fileDuration")
    float rhythmicDensity = 0.0f;        ///< "rhythmicDensity"
    float tone = 0.0f;                   ///< spectral centroid in Hz ("spectralCentroid")
    juce::String fileName;               ///< the item's name, shown as "Similar to " + fileName
    juce::String folderName;             ///< the name of the folder that holds the item
    bool isOneShot = false;              ///< the item carries the one-shot content tag
    float bpm = 0.0f;                    ///< tempo
    std::vector<juce::Uuid> genres;      ///< the item's genre tags
    float attackTime = 0.0f;             ///< "oneShotAttackTime"
    float decayTime = 0.0f;              ///< "oneShotDecayTime"
    int note = -1;                       ///< key index 0 to 11, or -1 when the item has no key

    //==============================================================================
    /** The position as the XML text of a value tree "SimilaritySearchPosition" (JUCE's default XML
        text format: header line, "\r\n" line ends). This is what a query's "similarityOrigin" holds.
    */
    juce::String toXmlText() const;

    /** Reads a position from text made by toXmlText(). Never fails: unparsable text and missing
        properties leave the defaults, except that a text without "note" reads as note 0 (the key C),
        not -1; a note outside 0 to 127 reads as -1 and any other as its key (note mod 12).
        The element's type name is ignored.
    */
    static SimilaritySearchPosition fromXmlText (const juce::String& xmlText);

    /** The (key, value) pairs a store request sends for this reference: "similar[length]",
        "similar[tone]", "similar[uuid]", "similar[folder]", "similar[file]", "similar[one_shot]",
        "similar[note]" (the key tag's UUID, only when note is not -1), "similar[rhythmic_density]",
        "similar[attack_time]", "similar[decay_time]", "similar[bpm]" and one "similar[genres][]" per
        genre. Empty when the uuid is all zero and the file name is empty.

        The key tag comes from the catalogue's key table: when the catalogue has no tag for the note,
        the value is a fresh random UUID that names no tag. Any thread (the catalogue locks its reads).
    */
    std::vector<std::pair<juce::String, juce::String>>
    toRequestParameters (const TagManager& tagCatalogue) const;

    /** How far the other position is from this one (0 for a position and itself; larger is less
        similar). Combines tone, name and folder, one-shot versus loop (at least sqrt (5) apart),
        envelope or rhythm and genres, and the key distance.

        Not symmetric in every case: the genre overlap counts this position's genres found in the
        other's. Pure and allocation-free; any thread.
    */
    float distanceTo (const SimilaritySearchPosition& other) const noexcept;

    /** Field-by-field equality. */
    bool operator== (const SimilaritySearchPosition& other) const noexcept;
    bool operator!= (const SimilaritySearchPosition& other) const noexcept { return !operator== (other); }
};

//==============================================================================
/** How much two names share a beginning: the number of equal leading characters (case-sensitive)
    divided by the longer name's length, so 0 to 1 ("kick 01" and "kick 02" give 6/7).
    0.5 when either name is empty. Pure; any thread.
*/
float prefixSimilarity (const juce::String& a, const juce::String& b) noexcept;

} // namespace svsdk
