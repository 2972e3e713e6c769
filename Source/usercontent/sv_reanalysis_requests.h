#pragma once

#include <database/cloud_item.h>
#include <database/sv_performed_edit_hand_over.h>

#include <functional>
#include <vector>

class LocalSampleDatabase;
class ServerQueue;

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    Asks for library items to be analysed again: instruments (by the AI classifier, in full or
    as a preview), tempo in a speed range, key and audio features, or marks an item as a
    one-shot.

    Nothing is analysed here. Each request takes off the tags an earlier analysis gave and sets
    the analysis-request bits of the item's flag word, which the analysis pool picks up. The tag
    and attribute changes are undoable edits; the flag word is not undoable and is written only
    when it changes.

    The operations run on a background operation's thread, one item at a time. Each performs its
    edits there, inside a library transaction, and hands them to the message thread, where they
    enter the undo manager as one undo step per request without being performed again.

    Create it where the undo manager lives; the tag lists are read once, at construction.
*/
class ReanalysisRequests
{
public:
    /** Reads the instrument and key tag lists from the catalogue.

        @param database     the library whose transactions hold each request's edits; must outlive
                            this object
        @param tags         the tag catalogue; read here only
        @param undoManager  where the edits become undoable, on the message thread; must outlive
                            this object
        @param serverQueue  where tag and attribute changes of items on the server are queued;
                            null queues nothing
    */
    ReanalysisRequests (LocalSampleDatabase& database, svsdk::TagManager& tags,
                        juce::UndoManager& undoManager, ServerQueue* serverQueue);

    ~ReanalysisRequests();

    //==============================================================================
    /** Removes every tag below the instrument tag (as read at construction). */
    void removeInstrumentTags (const CloudItem& item);

    /** Removes every tag below the key tag (as read at construction). */
    void removeKeyTags (const CloudItem& item);

    /** Removes the loop, one-shot and tempo-kind tags and empties the item's tempo ("bpm").
        @returns whether the last edit, the removal of the last tempo-kind tag, changed anything
    */
    bool clearTempoAnalysis (const CloudItem& item);

    /** clearTempoAnalysis(), then gives the item the one-shot tag. */
    void markOneShot (const CloudItem& item);

    /** Asks for instrument tags from the AI classifier and clears the failed-analysis bit. With
        preview the item keeps its instrument tags and the classifier only proposes; without, the
        instrument tags are removed first.
    */
    void requestAIAnalysis (const CloudItem& item, bool preview);

    /** Asks for the audio features and clears the failed-analysis bit. */
    void requestFeatureAnalysis (const CloudItem& item);

    /** Asks for the tempo in a speed range: 3 fast, 2 medium, 1 slow, 0 any. Only for an item
        whose file is on disk (a folder or a missing file changes nothing). Clears the tempo
        analysis, the other speed requests and the failed-analysis bit; any other speed asks for
        nothing new. A request to keep an existing tempo is left as it is.
    */
    void requestTempoAnalysis (const CloudItem& item, int speed);

    /** Removes the key tags, clears the failed-analysis bit and asks for the key: mode 0 also from
        the file name, mode 2 from the audio alone, mode 1 not at all.
    */
    void requestKeyAnalysis (const CloudItem& item, int mode);

    /** For an item whose last analysis failed: clears the failed-analysis bit and asks again for
        the tempo (keeping an existing one), the key and the audio features. Any other item is
        left as it is. Touches no tag, so it needs no requests object and makes no undo step.
    */
    static void retryFailedAnalysis (const CloudItem& item);

    //==============================================================================
    /** The tempo-kind tags that clearTempoAnalysis() removes, in removal order. */
    const std::vector<juce::Uuid>& getTempoClassTags() const noexcept { return tempoClassTags; }

    /** The tags below the instrument tag, as read at construction. */
    const std::vector<juce::Uuid>& getInstrumentTags() const noexcept { return instrumentTags; }

    /** The tags below the key tag, as read at construction. */
    const std::vector<juce::Uuid>& getKeyTags() const noexcept { return keyTags; }

    /** The tag of items with a tempo, set by the tempo tagger. */
    static const juce::Uuid loopTag;

    /** The tag of single hits, set by the tempo tagger and by markOneShot(). */
    static const juce::Uuid oneShotTag;

    /** A further tempo tag that clearing and markOneShot() take off. */
    static const juce::Uuid otherTempoTag;

    /** The top of the instrument tags. */
    static const juce::Uuid instrumentRootTag;

    /** The top of the key tags. */
    static const juce::Uuid keyRootTag;

private:
    void removeTags (const std::vector<juce::Uuid>& tags, const CloudItem& item,
                     PerformedEditHandOver::Batch& edits);
    bool clearTempoAnalysis (const CloudItem& item, PerformedEditHandOver::Batch& edits);
    bool setOrRemoveTag (const CloudItem& item, const juce::Uuid& tag, bool set,
                         PerformedEditHandOver::Batch& edits);
    static void changeFlags (const CloudItem& item, juce::uint64 toClear, juce::uint64 toSet);

    /** Runs one request's edits inside a transaction, then hands them over as one undo step.
        Answers what the edits answered.
    */
    bool runRequest (const juce::String& name,
                     const std::function<bool (PerformedEditHandOver::Batch&)>& edits);

    LocalSampleDatabase& localDatabase;
    ServerQueue* const serverQueue;
    PerformedEditHandOver handOver;

    const std::vector<juce::Uuid> tempoClassTags;
    const std::vector<juce::Uuid> instrumentTags;
    const std::vector<juce::Uuid> keyTags;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReanalysisRequests)
};
