/*
 * Decides what a selected item changes in the player, which tempo multiplier suits it, which
 * pre-download slots change, and where audible sound begins. The functions keep no state between
 * calls; only placeNeighbours alters an argument, the slot list. The start time is found in two
 * steps, first the frame and then its time, and -1 passes between them for silence.
 */
#include "sv_audition_player_rules.h"

#include <algorithm>
#include <cmath>

namespace AuditionPlayerRules
{
bool isSessionFileName (const juce::String& name)
{
    // A name without a dot is compared whole, so a bare "svsession" counts too. The comparison is
    // case-sensitive.
    const auto lastDot = name.lastIndexOfChar ('.');
    const auto extension = lastDot < 0 ? name : name.substring (lastDot + 1);
    return extension == "svsession";
}

ItemDecision decideItem (const ItemReference& item, const ItemReference& currentItem,
                         bool hasLightweightPlayer)
{
    ItemDecision decision;

    const auto isPlayable = !item.uuid.isNull() && !item.directory && !isSessionFileName (item.name);

    if (!isPlayable)
        return decision;

    decision.removeLightweightPlayer = hasLightweightPlayer;
    // Selecting the current item again causes no reload, though a lightweight player still makes
    // way for it.
    decision.loadIntoEditor = item.uuid != currentItem.uuid;
    return decision;
}

double tempoMultiplierFor (double auditionTempo, double itemBpm)
{
    // Written as negated comparisons so that NaN also ends here with 1.0.
    if (!(auditionTempo > 10.0) || !(itemBpm > 10.0))
        return 1.0;

    // An audition tempo of 70 with a 140 bpm item gives 0.5, so the multiplier is 2.0; 170 with 85
    // gives 2.0, so it is 0.5. Ratios of exactly 0.625 or 1.6 keep 1.0.
    const auto ratio = auditionTempo / itemBpm;

    if (ratio < 0.625)
        return 2.0;

    if (ratio > 1.6)
        return 0.5;

    return 1.0;
}

bool shouldChooseTempoMultiplier (bool isMultiTrackSession, bool tempoSourceIsUser)
{
    return isMultiTrackSession || !tempoSourceIsUser;
}

int numberOfPreDownloadSlots (const juce::var& optionValue)
{
    if (optionValue.isVoid() || optionValue.isUndefined())
        return 0;

    if (optionValue.isString())
        return juce::jlimit (0, 16, optionValue.toString().trim().getIntValue());

    if (optionValue.isDouble())
    {
        const auto value = (double)optionValue;
        // Clamping happens before the cast, as converting an out-of-range double to int is
        // undefined. Infinity gives 0, not 16.
        return std::isfinite (value) ? (int)juce::jlimit (0.0, 16.0, value) : 0;
    }

    if (optionValue.isInt() || optionValue.isInt64() || optionValue.isBool())
        return (int)juce::jlimit ((juce::int64)0, (juce::int64)16, (juce::int64)optionValue);

    return 0;
}

std::vector<SlotChange> placeNeighbours (std::vector<ItemReference>& slots,
                                         const std::vector<ItemReference>& neighbours)
{
    // Matches are marked before any slot is filled, so a wanted item keeps its slot. Slots A, B, C
    // with neighbours B, D become D, B, C, with one change at slot 0.
    std::vector<bool> kept (slots.size(), false);
    std::vector<ItemReference> newNeighbours;

    for (const auto& neighbour : neighbours)
    {
        auto matched = false;

        for (size_t slot = 0; slot < slots.size(); ++slot)
        {
            if (slots[slot].isSameItem (neighbour))
            {
                kept[slot] = true;
                matched = true;
                break;
            }
        }

        if (!matched)
            newNeighbours.push_back (neighbour);
    }

    std::vector<SlotChange> changes;
    auto next = newNeighbours.begin();

    // Neighbours left over once the slots run out are dropped; unmatched slots left over keep
    // their old item.
    for (size_t slot = 0; slot < slots.size() && next != newNeighbours.end(); ++slot)
    {
        if (kept[slot])
            continue;

        changes.push_back ({ (int)slot, slots[slot], *next });
        slots[slot] = *next;
        ++next;
    }

    return changes;
}

double firstAudibleStartSeconds (const float* const* channels, int numChannels, int numFrames,
                                 double sampleRate)
{
    if (channels == nullptr || sampleRate <= 0.0)
        return 0.0;

    return startSecondsForAudibleFrame (firstAudibleFrame (channels, numChannels, numFrames, 1.0f), sampleRate);
}

int firstAudibleFrame (const float* const* channels, int numChannels, int numFrames, float gain)
{
    if (channels == nullptr)
        return -1;

    // Frames form the outer loop, so the earliest frame loud enough in any channel wins.
    for (int frame = 0; frame < numFrames; ++frame)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            if (channels[channel] != nullptr && std::abs (channels[channel][frame] * gain) > 0.001f)
                return frame;
        }
    }

    return -1;
}

double startSecondsForAudibleFrame (int frame, double sampleRate)
{
    if (frame < 0 || sampleRate <= 0.0)
        return 0.0;

    // Starts 10 ms early: frame 4410 at 44100 Hz gives 0.09 s. The clamp keeps sound within the
    // first 10 ms from giving a negative time.
    return std::max (0.0, (double)frame / sampleRate - 0.01);
}
} // namespace AuditionPlayerRules
