/*
 * Answers how far an item lies from the current reference, measuring on a miss and adding a
 * penalty on request. A lookup takes the lock twice: first to find the stored value or copy the
 * reference with its generation, then to store what was measured in between. A new reference
 * empties both maps and raises the generation, which is how a measurement begun earlier finds out
 * that its result is out of date.
 */
#include "similarity_distance_cache.h"

#include <database/cloud_item_summary.h>
#include <svsdk/sv_tag_manager.h>

SimilarityDistanceCache::SimilarityDistanceCache()
    : SimilarityDistanceCache ([] (const CloudItem& item, const svsdk::TagManager& tagManager,
                                   const svsdk::SimilaritySearchPosition& from)
                               { return positionOf (item, tagManager).distanceTo (from); })
{
}

SimilarityDistanceCache::SimilarityDistanceCache (DistanceFunction measureToUse)
    : measure (std::move (measureToUse))
{
    jassert (measure != nullptr);
}

void SimilarityDistanceCache::setReference (const juce::String& similarityOriginText)
{
    // Parsed before the lock is taken, so other threads spin only for the move and the clearing.
    auto newReference = svsdk::SimilaritySearchPosition::fromXmlText (similarityOriginText);

    const juce::SpinLock::ScopedLockType guard (lock);
    reference = std::move (newReference);
    distances.clear();
    penalties.clear();
    ++referenceGeneration;
}

svsdk::SimilaritySearchPosition SimilarityDistanceCache::getReference() const
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return reference;
}

void SimilarityDistanceCache::penalise (const CloudItem& item)
{
    const auto uuid = item.getUuid();
    const juce::SpinLock::ScopedLockType guard (lock);
    // Needs no stored distance: the penalty waits in its own map and counts from the next
    // getAdjustedDistance().
    penalties[uuid] = penalty;
}

float SimilarityDistanceCache::getDistance (const CloudItem& item, const svsdk::TagManager& tagManager)
{
    const auto uuid = item.getUuid();
    svsdk::SimilaritySearchPosition from;
    juce::uint64 generation = 0;

    {
        const juce::SpinLock::ScopedLockType guard (lock);

        if (const auto found = distances.find (uuid); found != distances.end())
            return found->second;

        // Read under one lock, so the copy and the number belong together. If 3 is read here and
        // setReference() makes it 4 during the measurement, the comparison below fails and nothing
        // is stored.
        from = reference;
        generation = referenceGeneration;
    }

    // Reading the item goes to its database: done without the lock, which only guards the maps.
    const auto distance = measure (item, tagManager, from);

    const juce::SpinLock::ScopedLockType guard (lock);

    // A reference set meanwhile made this value stale: hand it back, but do not keep it.
    if (generation != referenceGeneration)
        return distance;

    // Another thread may have stored the item while this one computed: its value stands.
    return distances.emplace (uuid, distance).first->second;
}

float SimilarityDistanceCache::getAdjustedDistance (const CloudItem& item,
                                                    const svsdk::TagManager& tagManager)
{
    // Must come before the guard: getDistance() takes the same lock, and a spin lock is not
    // re-entrant, so the thread would wait for itself.
    const auto distance = getDistance (item, tagManager);
    const auto uuid = item.getUuid();
    const juce::SpinLock::ScopedLockType guard (lock);
    const auto found = penalties.find (uuid);
    // A distance of 0.4 becomes 1.9 for a penalised item.
    return found != penalties.end() ? distance + found->second : distance;
}

svsdk::SimilaritySearchPosition SimilarityDistanceCache::positionOf (const CloudItem& item,
                                                                     const svsdk::TagManager& tagManager)
{
    const auto summary = item.getSummary (tagManager);

    svsdk::SimilaritySearchPosition position;
    position.uuid = summary.uuid;
    position.length = summary.fileDuration;
    position.rhythmicDensity = summary.rhythmicDensity;
    position.tone = summary.spectralCentroid;
    position.fileName = summary.name;
    // "Drums/Kicks" gives "Kicks"; a folder without a slash is kept whole.
    position.folderName = summary.folder.fromLastOccurrenceOf ("/", false, false);
    position.isOneShot = summary.hasOneShotTag;
    position.bpm = summary.tempo;
    position.genres = summary.genreTags;
    position.attackTime = summary.oneShotAttackTime;
    position.decayTime = summary.oneShotDecayTime;
    position.note = summary.tagNumber;
    return position;
}
