#pragma once

#include <database/cloud_item.h>
#include <svsdk/sv_similarity_search_position.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <unordered_map>

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    The distances of a results page's items to the reference sound of its similarity search,
    each worked out once, and the penalties that the page's sorter gives results it pushes down.

    The sorter runs on its own thread while rows are drawn on the message thread, so every call
    takes the cache's spin lock. The lock only guards the maps: a distance is computed without
    it, because placing an item reads its database, and a painting thread must not spin on the
    sorter's reads. Two threads may therefore compute the same item at once; the value stored
    first is kept and returned to both, so an item never has two distances.
*/
class SimilarityDistanceCache
{
public:
    /** Measures an item against the reference; the default places the item with positionOf(). */
    using DistanceFunction = std::function<float (const CloudItem& item, const svsdk::TagManager& tagManager,
                                                  const svsdk::SimilaritySearchPosition& reference)>;

    SimilarityDistanceCache();

    /** Measures with the given function instead (tests). */
    explicit SimilarityDistanceCache (DistanceFunction measure);

    /** The penalty that penalise() gives an item. */
    static constexpr float penalty = 1.5f;

    /** Reads the reference from a query's "similarityOrigin" text and forgets every distance and
        penalty.
    */
    void setReference (const juce::String& similarityOriginText);

    /** The current reference; the default position until setReference() is called. */
    svsdk::SimilaritySearchPosition getReference() const;

    /**
        The item's distance to the reference (0 for the reference itself; larger is less
        similar): computed on the first request for the item's uuid and remembered until the
        reference changes. Items without a record share the null uuid and so one distance.
    */
    float getDistance (const CloudItem& item, const svsdk::TagManager& tagManager);

    /** Gives the item the penalty (1.5, however often it is called). */
    void penalise (const CloudItem& item);

    /** getDistance() plus the item's penalty when it has one. */
    float getAdjustedDistance (const CloudItem& item, const svsdk::TagManager& tagManager);

    /** Where the item lies in the similarity space, by what its library record says (duration,
        rhythmic density, spectral centroid, name, the name of its folder, the one-shot tag,
        tempo, genres, envelope and key).
    */
    static svsdk::SimilaritySearchPosition positionOf (const CloudItem& item,
                                                       const svsdk::TagManager& tagManager);

private:
    /** Mixes the uuid's 16 bytes as h = 101 * h + byte. */
    struct DistanceUuidHash
    {
        size_t operator() (const juce::Uuid& uuid) const noexcept { return (size_t)uuid.hash(); }
    };

    using Map = std::unordered_map<juce::Uuid, float, DistanceUuidHash>;

    const DistanceFunction measure;
    mutable juce::SpinLock lock;
    Map distances, penalties;
    svsdk::SimilaritySearchPosition reference;

    /** Raised by setReference(), so that a distance computed for an older reference is not stored. */
    juce::uint64 referenceGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimilarityDistanceCache)
};
