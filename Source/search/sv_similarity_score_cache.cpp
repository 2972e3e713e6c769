/*
 * Computes how far items lie from a reference position and keeps the results by uuid, with
 * penalties in a second map. getScore() copies the reference under the lock, measures the item
 * unlocked, then locks again to store the result. Changing the reference empties both maps, so
 * penalties have to be added after setReference().
 */
#include "sv_similarity_score_cache.h"

#include <database/cloud_item_summary.h>
#include <svsdk/sv_tag_manager.h>

size_t SimilarityScoreCache::ScoreUuidHash::operator() (const juce::Uuid& uuid) const noexcept
{
    size_t h = 0;

    // Unsigned arithmetic, so overflow wraps harmlessly; leading bytes 1 and 2 give 1, then 101 *
    // 1 + 2 = 103.
    for (size_t i = 0; i < 16; ++i)
        h = 101 * h + uuid.getRawData()[i];

    return h;
}

void SimilarityScoreCache::setReference (const svsdk::SimilaritySearchPosition& newReference)
{
    // One locked step, so getScore() cannot pair the new reference with old scores or an old
    // generation.
    const juce::SpinLock::ScopedLockType guard (lock);
    reference = newReference;
    scores.clear();
    penalties.clear();
    ++referenceGeneration;
}

svsdk::SimilaritySearchPosition SimilarityScoreCache::getReference() const
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return reference;
}

void SimilarityScoreCache::addPenalty (const CloudItem& item)
{
    const auto uuid = item.getUuid();
    const juce::SpinLock::ScopedLockType guard (lock);
    penalties[uuid] = penalty;
}

float SimilarityScoreCache::getScore (const CloudItem& item, const svsdk::TagManager& tagManager)
{
    const auto uuid = item.getUuid();
    svsdk::SimilaritySearchPosition from;
    juce::uint64 generation = 0;

    {
        const juce::SpinLock::ScopedLockType guard (lock);

        if (const auto found = scores.find (uuid); found != scores.end())
            return found->second;

        from = reference;
        generation = referenceGeneration;
    }

    // Reading the item goes to its database: done without the lock, which only guards the maps.
    const auto score = from.distanceTo (positionOf (item, tagManager));

    // If the generation was 3 at the copy and is 4 now, the score is returned but not stored. Two
    // threads may compute the same item; emplace() keeps the first result.
    const juce::SpinLock::ScopedLockType guard (lock);

    if (generation == referenceGeneration)
        scores.emplace (uuid, score);

    return score;
}

float SimilarityScoreCache::getScoreWithPenalty (const CloudItem& item, const svsdk::TagManager& tagManager)
{
    // Has to come before the guard below: getScore() takes the same spin lock, which is not
    // re-entrant. A distance of 0.4 with a penalty gives 1.9.
    const auto score = getScore (item, tagManager);
    const auto uuid = item.getUuid();
    const juce::SpinLock::ScopedLockType guard (lock);
    const auto found = penalties.find (uuid);
    return found != penalties.end() ? score + found->second : score;
}

svsdk::SimilaritySearchPosition SimilarityScoreCache::positionOf (const CloudItem& item,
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
