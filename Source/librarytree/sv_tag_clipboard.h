#pragma once

#include <database/cloud_item.h>
#include <foundation/sv_message_manager.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CloudItemSelectionProvider;
class ServerQueue;
class SvItemsBackgroundOperationManager;

//==============================================================================
/**
    The library page's copy and paste of tags.

    Copy remembers the selected files by their base names (the name without its last extension).
    Paste makes each selected file's tags equal to those of its source: with one copied file its
    tags go to every target; with several, each target takes the tags of the copied file of the
    same base name and is left alone when there is none. Every added or removed tag is one
    UndoableSetOrRemoveTag, so a paste is undone and redone with the same local and server effect.

    Items are remembered, not their tags: a paste gives the source's tags as they are then.

    Both steps run as an operation of the browser's background operations over the selection's
    files, on its worker inside one library transaction. The worker never writes to this object:
    copied items go into a store that the operation shares, so a page closed while a copy runs is
    left alone. The tag edits join the operation's undo step (performUndoableEdit()), which
    enters the undo manager on the message thread once the walk is over: juce::UndoManager is not
    thread-safe.

    Message thread, apart from what the operations run on their worker.
*/
class TagClipboard
{
public:
    /** Posted on the bus once a paste has ended. */
    using TagsPastedMessage = SimpleMessageManager::MessageNoContent<29>;

    /** @param queue        given to every tag edit; null queues nothing
        @param operations   the background operations that the page's selections start their
                            operations with, through which the tag edits become undoable; must
                            outlive the clipboard
        @param bus          where TagsPastedMessage goes; may be null
    */
    TagClipboard (ServerQueue* queue, SvItemsBackgroundOperationManager& operations,
                  SimpleMessageManager* bus);

    ~TagClipboard();

    //==============================================================================
    /** Forgets what was copied and remembers the selection's files instead; a later file of the
        same base name replaces an earlier one. Once the copy has ended with more than one base
        name, the first time in the run, a notice explains how such a paste works.
        @returns false when the operation was refused (another one runs); the store is then empty
    */
    bool copyTags (CloudItemSelectionProvider& selection);

    /** Gives the selection's files the tags of their sources and posts TagsPastedMessage at the
        end. With nothing copied it only tells the user so.
        @returns true when the operation was started (or the question about a large selection
                 asked)
    */
    bool pasteTags (CloudItemSelectionProvider& selection);

    /** The number of distinct base names copied so far. */
    int getNumCopied() const;

    //==============================================================================
    /** The name up to, not including, its last "."; the whole name when it has none. */
    static juce::String getBaseName (const juce::String& name);

    /** Makes the target's tags equal to the tags given: first each of its tags that is not among
        them is removed, in the target's order, then each missing one is added, in the order given;
        tags in both are left alone. Each change is one UndoableSetOrRemoveTag handed to
        performEdit.
    */
    static void applyTags (const CloudItem& target, const std::vector<juce::Uuid>& tags, ServerQueue* queue,
                           const std::function<bool (std::unique_ptr<juce::UndoableAction>)>& performEdit);

    /** Whether the notice about copying several files was shown in this run. */
    static std::atomic<bool>& getMultipleCopyNoticeShown() noexcept;

    //==============================================================================
    /** The copied items by base name, in code-point order of the names. Written by a copy's worker
        and read by a paste's worker and the message thread, hence the lock.
    */
    struct CopiedItems
    {
        mutable std::mutex lock;
        std::map<juce::String, CloudItem> byBaseName; // guarded by lock

        void store (const CloudItem& item);
        int size() const;
        std::map<juce::String, CloudItem> snapshot() const;
    };

private:
    ServerQueue* const serverQueue;
    SvItemsBackgroundOperationManager& operations;
    SimpleMessageManager* const messageBus;
    std::shared_ptr<CopiedItems> copied = std::make_shared<CopiedItems>();

    JUCE_DECLARE_WEAK_REFERENCEABLE (TagClipboard)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagClipboard)
};
