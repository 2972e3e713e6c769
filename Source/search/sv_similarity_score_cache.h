#pragma once

#include <database/cloud_item.h>
#include <svsdk/sv_similarity_search_position.h>

#include <juce_core/juce_core.h>

#include <unordered_map>

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    The distances of a results view's items to the reference of its similarity search, kept so
    that a sort asks the database for each item once, and the penalties that push the surplus
    items of one product down the list.

    Every call takes the cache's spin lock, so the sorter thread and the message thread may use
    it at the same time. The lock is never held while an item is read from its database: a score
    is computed outside it and stored afterwards.
*/
class SimilarityScoreCache
{
public:
    SimilarityScoreCache() = default;

    /** The penalty that addPenalty() gives an item. */
    static constexpr float penalty = 1.5f;

    /** Makes the position the reference of the scores; forgets every score and penalty. */
    void setReference (const svsdk::SimilaritySearchPosition& reference);

    /** The current reference; the default position until setReference() is called. */
    svsdk::SimilaritySearchPosition getReference() const;

    /** Gives the item the penalty (1.5, however often it is called). */
    void addPenalty (const CloudItem& item);

    /**
        The item's distance to the reference (0 for the reference itself; larger is less similar),
        computed on the first request for the item's uuid and remembered until the reference
        changes. Items without a record share the all-zero uuid and so one score.

        The item is placed in the similarity space by what its library record says
        (CloudItem::getSummary(): duration, rhythmic density, spectral centroid, name, the name of
        its folder, the one-shot tag, tempo, genres, envelope and key) and measured with
        svsdk::SimilaritySearchPosition::distanceTo() from the reference.
    */
    float getScore (const CloudItem& item, const svsdk::TagManager& tagManager);

    /** getScore() plus the item's penalty (0 when it has none). */
    float getScoreWithPenalty (const CloudItem& item, const svsdk::TagManager& tagManager);

    /** Where the item lies in the similarity space, as getScore() measures it. */
    static svsdk::SimilaritySearchPosition positionOf (const CloudItem& item, const svsdk::TagManager& tagManager);

private:
    /** Mixes the uuid's 16 bytes as h = 101 * h + byte. */
    struct ScoreUuidHash
    {
        size_t operator() (const juce::Uuid& uuid) const noexcept;
    };

    using Map = std::unordered_map<juce::Uuid, float, ScoreUuidHash>;

    mutable juce::SpinLock lock;
    Map scores, penalties;
    svsdk::SimilaritySearchPosition reference;

    /** Raised by setReference(), so that a score computed for an older reference is not stored. */
    juce::uint64 referenceGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimilarityScoreCache)
};
