#include "sv_reanalysis_requests.h"

#include <database/cloud_item_shared_object.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <svsdk/sv_tag_manager.h>
#include <sync/server_queue.h>
#include <sync/sv_undoable_db_actions.h>

#include <algorithm>
#include <iterator>

namespace
{
/** The bits of the flag word that these requests set and clear. */
namespace ReanalysisBits
{
constexpr auto bpmWide = CloudItemFlags::mask (CloudItemFlags::ANALYSE_BPM_WIDE);
constexpr auto bpmSlow = CloudItemFlags::mask (CloudItemFlags::ANALYSE_BPM_SLOW);
constexpr auto bpmMedium = CloudItemFlags::mask (CloudItemFlags::ANALYSE_BPM_MED);
constexpr auto bpmFast = CloudItemFlags::mask (CloudItemFlags::ANALYSE_BPM_FAST);
constexpr auto keepTempo = CloudItemFlags::mask (CloudItemFlags::ANALYSE_BPM_NOREPLACE);
constexpr auto pitch = CloudItemFlags::mask (CloudItemFlags::ANALYSE_PITCH);
constexpr auto pitchWithoutFileName = CloudItemFlags::mask (CloudItemFlags::ANALYSE_PITCH_NOFILENAME);
constexpr auto instrument = CloudItemFlags::mask (CloudItemFlags::ANALYSIS_BIT_40);
constexpr auto features = CloudItemFlags::mask (CloudItemFlags::ANALYSE_FEATURES);
constexpr auto ai = CloudItemFlags::mask (CloudItemFlags::ANALYSE_AI);
constexpr auto previewAi = CloudItemFlags::mask (CloudItemFlags::PREVIEW_AI);
constexpr auto failed = CloudItemFlags::mask (CloudItemFlags::ANALYSIS_READ_ERROR);
} // namespace ReanalysisBits

/** Tags below a root, as deep as the tag tree goes in practice. */
constexpr int reanalysisTagDepth = 10;

/** The request bit of a tempo speed: 3 fast, 2 medium, 1 slow, 0 any range; none for others. */
juce::uint64 tempoRangeRequest (int speed)
{
    using namespace ReanalysisBits;
    constexpr juce::uint64 bySpeed[] = {bpmWide, bpmSlow, bpmMedium, bpmFast};
    return speed >= 0 && speed < (int)std::size (bySpeed) ? bySpeed[speed] : 0;
}

} // namespace

// The library's own constants are defined by the header included above, so they are set first.
const juce::Uuid ReanalysisRequests::loopTag = SpecialUuids::loop;
const juce::Uuid ReanalysisRequests::oneShotTag = SpecialUuids::oneShot;
const juce::Uuid ReanalysisRequests::otherTempoTag = SpecialUuids::analysedTempo;
const juce::Uuid ReanalysisRequests::instrumentRootTag = SpecialUuids::instrumentCategory;
const juce::Uuid ReanalysisRequests::keyRootTag = SpecialUuids::keyCategory;

//==============================================================================
ReanalysisRequests::ReanalysisRequests (LocalSampleDatabase& database, svsdk::TagManager& tags,
                                        juce::UndoManager& undoManager, ServerQueue* queue)
    : localDatabase (database), serverQueue (queue), handOver (undoManager),
      tempoClassTags (SpecialUuids::analysisTaggerTags.begin(), SpecialUuids::analysisTaggerTags.end()),
      instrumentTags (tags.getDescendantTags (instrumentRootTag, reanalysisTagDepth)),
      keyTags (tags.getDescendantTags (keyRootTag, reanalysisTagDepth))
{
}

ReanalysisRequests::~ReanalysisRequests() = default;

//==============================================================================
void ReanalysisRequests::removeInstrumentTags (const CloudItem& item)
{
    runRequest ("Remove instrument tags",
                [&] (PerformedEditHandOver::Batch& edits)
                {
                    removeTags (instrumentTags, item, edits);
                    return true;
                });
}

void ReanalysisRequests::removeKeyTags (const CloudItem& item)
{
    runRequest ("Remove key tags",
                [&] (PerformedEditHandOver::Batch& edits)
                {
                    removeTags (keyTags, item, edits);
                    return true;
                });
}

bool ReanalysisRequests::clearTempoAnalysis (const CloudItem& item)
{
    return runRequest ("Clear tempo analysis", [&] (PerformedEditHandOver::Batch& edits)
                       { return clearTempoAnalysis (item, edits); });
}

void ReanalysisRequests::markOneShot (const CloudItem& item)
{
    runRequest ("Mark as one-shot",
                [&] (PerformedEditHandOver::Batch& edits)
                {
                    clearTempoAnalysis (item, edits);
                    setOrRemoveTag (item, oneShotTag, true, edits);
                    return setOrRemoveTag (item, otherTempoTag, false, edits);
                });
}

void ReanalysisRequests::requestAIAnalysis (const CloudItem& item, bool preview)
{
    runRequest ("Analyse instruments again",
                [&] (PerformedEditHandOver::Batch& edits)
                {
                    using namespace ReanalysisBits;

                    if (preview)
                    {
                        changeFlags (item, failed, instrument | previewAi);
                    }
                    else
                    {
                        removeTags (instrumentTags, item, edits);
                        changeFlags (item, failed, ai);
                    }

                    return true;
                });
}

void ReanalysisRequests::requestFeatureAnalysis (const CloudItem& item)
{
    runRequest ("Analyse audio features again",
                [&] (PerformedEditHandOver::Batch&)
                {
                    changeFlags (item, ReanalysisBits::failed, ReanalysisBits::features);
                    return true;
                });
}

void ReanalysisRequests::requestTempoAnalysis (const CloudItem& item, int speed)
{
    // A folder has no tempo, and a file that is not there cannot be analysed: nothing is taken off.
    if (!item.getFile().existsAsFile())
        return;

    runRequest ("Analyse tempo again",
                [&] (PerformedEditHandOver::Batch& edits)
                {
                    using namespace ReanalysisBits;
                    clearTempoAnalysis (item, edits);

                    // A chosen range replaces the wide search; with no range (any other speed)
                    // a wide request stays.
                    const auto toSet = tempoRangeRequest (speed);
                    auto toClear = bpmSlow | bpmMedium | bpmFast | failed;

                    if (toSet != 0 && toSet != bpmWide)
                        toClear |= bpmWide;

                    changeFlags (item, toClear, toSet);
                    return true;
                });
}

void ReanalysisRequests::requestKeyAnalysis (const CloudItem& item, int mode)
{
    runRequest ("Analyse key again",
                [&] (PerformedEditHandOver::Batch& edits)
                {
                    using namespace ReanalysisBits;
                    removeTags (keyTags, item, edits);

                    const auto toSet = mode == 0 ? pitch : mode == 2 ? pitchWithoutFileName : juce::uint64{0};
                    changeFlags (item, failed, toSet);
                    return true;
                });
}

void ReanalysisRequests::retryFailedAnalysis (const CloudItem& item)
{
    using namespace ReanalysisBits;

    if ((item.getSyncFlag() & failed) == 0)
        return;

    changeFlags (item, failed, keepTempo | pitch | features);
}

//==============================================================================
bool ReanalysisRequests::runRequest (const juce::String& name,
                                     const std::function<bool (PerformedEditHandOver::Batch&)>& edits)
{
    PerformedEditHandOver::Batch performed;
    bool answer = false;

    {
        // Inside the background operation's own transaction this joins it; alone, the request's
        // tags and flags are written together.
        const ScopedTransaction transaction (localDatabase.getDb());

        // The request's server actions are written together, before its transaction commits
        // (inside a walk, with the walk's).
        const ServerQueue::ScopedStoreBatch serverStores;
        answer = edits (performed);
    }

    // Only posts: the message thread may be waiting for this library's transaction.
    handOver.handOver (performed, name);
    return answer;
}

void ReanalysisRequests::removeTags (const std::vector<juce::Uuid>& tags, const CloudItem& item,
                                     PerformedEditHandOver::Batch& edits)
{
    // The lists hold every tag below a root, hundreds of them, and a removal of a tag the item
    // lacks would change nothing and be dropped: only the item's own tags are worth an edit.
    const auto assigned = item.getTagUuids();

    for (const auto& tag : tags)
        if (std::find (assigned.begin(), assigned.end(), tag) != assigned.end())
            setOrRemoveTag (item, tag, false, edits);
}

bool ReanalysisRequests::clearTempoAnalysis (const CloudItem& item, PerformedEditHandOver::Batch& edits)
{
    for (const auto& tag : {loopTag, oneShotTag, otherTempoTag})
        setOrRemoveTag (item, tag, false, edits);

    auto lastAnswer = edits.perform (
        std::make_unique<UndoableSetAttribute> (item, DatabaseIds::bpm, juce::String(), serverQueue));

    for (const auto& tag : tempoClassTags)
        lastAnswer = setOrRemoveTag (item, tag, false, edits);

    return lastAnswer;
}

bool ReanalysisRequests::setOrRemoveTag (const CloudItem& item, const juce::Uuid& tag, bool set,
                                         PerformedEditHandOver::Batch& edits)
{
    return edits.perform (std::make_unique<UndoableSetOrRemoveTag> (serverQueue, item, tag, set));
}

void ReanalysisRequests::changeFlags (const CloudItem& item, juce::uint64 toClear, juce::uint64 toSet)
{
    // updateFlags() saves the word only when it changes, so a request already made writes nothing.
    if (auto* object = item.getObject().get())
        object->updateFlags (toClear, toSet);
}
