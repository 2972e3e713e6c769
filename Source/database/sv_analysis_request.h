#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class AnalysisTagServiceInterface;
class CloudItem;

//==============================================================================
/**
    A request that selected items be analysed again: for tempo (in one of four ranges), for key
    or by the classifiers. Marking an item sets the flag bits by which the analysis workers pick
    it up, after the tag service has taken off the tags of the earlier analysis.

    A plain value; made on the message thread, applied to items on the thread that runs the
    selection's items.
*/
class SvAnalysisRequest
{
public:
    /** The tempo ranges, in the order of their flag bits ANALYSE_BPM_WIDE to ANALYSE_BPM_FAST. */
    enum TempoMode
    {
        wide = 0,
        slow = 1,
        medium = 2,
        fast = 3
    };

    /** A tempo analysis in mode 0 (wide) to 3 (fast); nothing for any other mode, which names no
        flag bit (a mode of 4 would set the keep-the-tempo bit instead).
    */
    static std::optional<SvAnalysisRequest> tempo (int mode);

    /** A key analysis, reading the key from the file name first or not. */
    static SvAnalysisRequest key (bool readKeyFromFileName);

    /** A classifier analysis, or with preview the preview of the classifiers' tags. */
    static SvAnalysisRequest classifier (bool preview);

    //==============================================================================
    /**
        Marks one item: nothing happens unless CloudItem::canReanalyse (with the file check)
        holds for it. Otherwise the tag service takes off the earlier analysis's tags (the
        item-type tags for a tempo analysis of a file, the key tags before a key analysis, the
        classifier tags before a classifier analysis without preview), then the request's bits
        are set, the read-error bit (and, for tempo, the other ranges) cleared, and the flag word
        saved only when it changed.

        @returns true when the item carries the request's bits afterwards; false for an item that
                 may not be analysed again and when the flag word could not be saved
    */
    bool applyTo (const CloudItem& item, AnalysisTagServiceInterface& tagService) const;

    /** The flag bits the request clears, and those it sets. */
    juce::uint64 getBitsToClear() const noexcept { return toClear; }
    juce::uint64 getBitsToSet() const noexcept { return toSet; }

private:
    enum class Kind
    {
        tempo,
        key,
        classifier,
        classifierPreview
    };

    SvAnalysisRequest (Kind, juce::uint64 bitsToClear, juce::uint64 bitsToSet) noexcept;

    Kind kind;
    juce::uint64 toClear, toSet;
};
