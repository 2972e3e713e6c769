/*
 * Turns a choice of analysis into two flag masks, one to clear and one to set, and applies them to
 * an item. The factories fix both masks up front, so applyTo only checks the item, adjusts its
 * tags by kind and hands the masks to its shared object. Every request clears the read-error bit,
 * so an earlier failure does not linger on a newly marked item.
 */
#include "sv_analysis_request.h"

#include "cloud_item.h"
#include "cloud_item_shared_object.h"
#include "sv_analysis_tag_service_interface.h"

namespace
{
constexpr juce::uint64 analysisBit (int bit)
{
    return CloudItemFlags::mask (bit);
}

constexpr juce::uint64 readErrorBit = analysisBit (CloudItemFlags::ANALYSIS_READ_ERROR);
} // namespace

SvAnalysisRequest::SvAnalysisRequest (Kind requestKind, juce::uint64 bitsToClear,
                                      juce::uint64 bitsToSet) noexcept
    : kind (requestKind), toClear (bitsToClear), toSet (bitsToSet)
{
}

std::optional<SvAnalysisRequest> SvAnalysisRequest::tempo (int mode)
{
    if (mode < wide || mode > fast)
        return std::nullopt;

    juce::uint64 everyRange = 0;

    for (int bit = CloudItemFlags::ANALYSE_BPM_WIDE; bit <= CloudItemFlags::ANALYSE_BPM_FAST; ++bit)
        everyRange |= analysisBit (bit);

    // Mode 2 sets bit ANALYSE_BPM_WIDE + 2 but clears all four range bits, its own included, so
    // the result depends on updateFlags clearing before it sets.
    return SvAnalysisRequest (Kind::tempo, everyRange | readErrorBit,
                              analysisBit (CloudItemFlags::ANALYSE_BPM_WIDE + mode));
}

SvAnalysisRequest SvAnalysisRequest::key (bool readKeyFromFileName)
{
    return {Kind::key, readErrorBit,
            analysisBit (readKeyFromFileName ? CloudItemFlags::ANALYSE_PITCH
                                             : CloudItemFlags::ANALYSE_PITCH_NOFILENAME)};
}

SvAnalysisRequest SvAnalysisRequest::classifier (bool preview)
{
    if (preview)
        return {Kind::classifierPreview, readErrorBit,
                analysisBit (CloudItemFlags::ANALYSIS_BIT_40) | analysisBit (CloudItemFlags::PREVIEW_AI)};

    return {Kind::classifier, readErrorBit, analysisBit (CloudItemFlags::ANALYSE_AI)};
}

bool SvAnalysisRequest::applyTo (const CloudItem& item, AnalysisTagServiceInterface& tagService) const
{
    auto* object = item.getObject().get();

    if (object == nullptr || !item.canReanalyse (true))
        return false;

    switch (kind)
    {
        case Kind::tempo:
            // A folder skips the tag step but still has its flags updated below.
            if (!item.isDirectory())
                tagService.applyItemTypeTags (item);
            break;
        case Kind::key:
            tagService.removeKeyAnalysisTags (item);
            break;
        case Kind::classifier:
            tagService.removeClassifierTags (item);
            break;
        case Kind::classifierPreview:
            break;
    }

    // Comes last, so that a worker finding the new bits cannot have its fresh tags removed by the
    // switch above.
    return object->updateFlags (toClear, toSet);
}
