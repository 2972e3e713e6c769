#pragma once

#include <database/cloud_item.h>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CloudItemSelectionProvider;
class ServerQueue;
class SvItemsBackgroundOperationManager;
class TagShortcutMap;

//==============================================================================
/**
    The edits the properties sidebar makes to every selected item at once: a tag added or
    removed (from the tags section or an apply-tag key) and a new tempo.

    Each runs as a background operation over the selection of the provider the sidebar follows,
    so a large selection shows progress and the message thread does not wait. A tag edit becomes
    one UndoableBulkSetOrRemoveTag for every 100 items, performed on the operation's worker so
    that they enter the undo history as the operation's step. While a tag edit is under way
    (from its start to its completion) another one is dropped; the flag that says so is read on
    the message thread while the worker fills the batch, so it is atomic.

    Start the edits on the message thread.
*/
class PropertiesSelectionEdits
{
public:
    /** Performs an undoable edit; answers what its perform() answered. */
    using EditPerformer = std::function<bool (std::unique_ptr<juce::UndoableAction>)>;

    /** @param serverQueue   handed to every edit; may be null
        @param operations    whose worker edits join its undo step (performUndoableEdit); may be
                             null, the edits are then only performed
    */
    PropertiesSelectionEdits (ServerQueue* serverQueue, SvItemsBackgroundOperationManager* operations);

    //==============================================================================
    /** Adds (on) or removes the tag on every selected item of the provider. False when nothing
        started: no provider, a tag edit under way, or the operation was refused.
    */
    bool applyTag (CloudItemSelectionProvider* provider, const juce::Uuid& tag, bool on);

    /** An apply-tag key: looks the key up in the map; no entry, or one without a tag, is not
        consumed (false). Otherwise the tag is removed when tagState says every selected item
        has it (state 1), else added, and the key is consumed (true, also when the edit itself
        could not start).
    */
    bool applyShortcut (CloudItemSelectionProvider* provider, const TagShortcutMap* shortcuts,
                        const juce::KeyPress& key, const std::function<int (const juce::Uuid&)>& tagState);

    /** Sets "bpm" of every selected item to the tempo's text and removes the tempo-analysis tag,
        one undoable edit each. onComplete runs on the message thread after the last item. False
        when nothing started.
    */
    bool setTempo (CloudItemSelectionProvider* provider, double bpm, std::function<void()> onComplete);

    /** True from the start of a tag edit to its completion. Any thread. */
    bool isTagEditUnderWay() const noexcept { return tagEdit->underWay.load(); }

    //==============================================================================
    /** The text a tempo is stored as: at most 6 significant digits, no trailing zeros. */
    static juce::String tempoText (double bpm);

    /** The tag a typed tempo takes off the items (the analysis found their tempo). */
    static juce::Uuid getTempoAnalysisTag();

    /** Items per bulk tag edit. */
    static constexpr int batchSize = 100;

    /** Replaces how edits are performed (tests watch them); the default joins the operation's
        undo step.
    */
    void setEditPerformer (EditPerformer newPerformer) { performEdit = std::move (newPerformer); }

private:
    /** The running tag edit, shared with the operation's callbacks so that they never reach
        into an object deleted while the operation still runs. The batch and tags are touched
        only by that operation (one at a time).
    */
    struct TagEdit
    {
        std::vector<CloudItem> batch;
        std::vector<juce::Uuid> tags;
        bool on = true;
        std::atomic<bool> underWay{false};
    };

    static void flushBatch (TagEdit& edit, ServerQueue* queue, const EditPerformer& perform);

    ServerQueue* const serverQueue;
    SvItemsBackgroundOperationManager* const operations;
    EditPerformer performEdit;
    const std::shared_ptr<TagEdit> tagEdit = std::make_shared<TagEdit>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesSelectionEdits)
};
