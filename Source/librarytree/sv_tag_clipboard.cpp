/*
 * Copies tags between library files in two background walks over a selection. copyTags() fills a
 * fresh store with the selected items, keyed by base name; pasteTags() takes a snapshot of that
 * store, picks a source for each target and lets applyTags() turn the difference into undoable
 * edits. The walks' callbacks capture the store, the queue and the operations manager instead of
 * the clipboard, so they can outlast it. The lock inside the store covers the worker and the
 * message thread.
 */
#include "sv_tag_clipboard.h"

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_items_background_operation.h>
#include <foundation/sv_notify.h>
#include <sync/sv_undoable_db_actions.h>

#include <algorithm>

namespace
{
/** The operations' flags: a caller's own operation over the selection's files. */
constexpr int tagClipboardOperationFlags = SvItemsBackgroundOperation::callerFlag;

void showTagClipboardNotice (const juce::String& title, const juce::String& text)
{
    if (auto* notify = SvNotify::getInstance())
        notify->notify (0, SvNotify::kindInformation, title, text, 0);
}

bool tagClipboardContains (const std::vector<juce::Uuid>& tags, const juce::Uuid& tag)
{
    return std::find (tags.begin(), tags.end(), tag) != tags.end();
}
} // namespace

//==============================================================================
void TagClipboard::CopiedItems::store (const CloudItem& item)
{
    const std::lock_guard<std::mutex> guard (lock);
    // One entry per base name: storing "kick.wav" and then "kick.aif" leaves a single entry "kick"
    // that holds the second item.
    byBaseName.insert_or_assign (getBaseName (item.getName()), item);
}

int TagClipboard::CopiedItems::size() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int)byBaseName.size();
}

std::map<juce::String, CloudItem> TagClipboard::CopiedItems::snapshot() const
{
    // The map is returned by value, so the caller can walk it without holding the lock while a
    // copy goes on storing.
    const std::lock_guard<std::mutex> guard (lock);
    return byBaseName;
}

//==============================================================================
TagClipboard::TagClipboard (ServerQueue* queue, SvItemsBackgroundOperationManager& operationsToUse,
                            SimpleMessageManager* bus)
    : serverQueue (queue), operations (operationsToUse), messageBus (bus)
{
}

TagClipboard::~TagClipboard() = default;

std::atomic<bool>& TagClipboard::getMultipleCopyNoticeShown() noexcept
{
    static std::atomic<bool> shown{false};
    return shown;
}

juce::String TagClipboard::getBaseName (const juce::String& name)
{
    // Cuts at the last dot: "loop.v2.wav" gives "loop.v2", and ".wav" gives an empty name.
    const auto dot = name.lastIndexOfChar ('.');
    return dot < 0 ? name : name.substring (0, dot);
}

int TagClipboard::getNumCopied() const
{
    return copied->size();
}

//==============================================================================
bool TagClipboard::copyTags (CloudItemSelectionProvider& selection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A fresh store: one that a running paste still reads stays as it is.
    copied = std::make_shared<CopiedItems>();

    // Shares ownership of the store, so the worker can go on filling it after a newer copy has
    // replaced it or the clipboard has gone.
    auto perItem = [store = copied] (CloudItem* item)
    {
        if (item != nullptr)
            store->store (*item);
    };

    auto onComplete = [store = copied, self = juce::WeakReference<TagClipboard> (this)]
    {
        // A page closed meanwhile has nothing left to explain.
        if (self == nullptr || store->size() < 2 || getMultipleCopyNoticeShown().exchange (true))
            return;

        showTagClipboardNotice (
            "Multiple files selected",
            "Applying paste when multiple items have been copied will apply the copied tags "
            "ONLY to files with matching names (but different extensions).  If you only want "
            "to copy some tags, select just one file and press copy again");
    };

    return selection.startItemsBackgroundOperation (std::move (perItem), std::move (onComplete),
                                                    tagClipboardOperationFlags, -1);
}

bool TagClipboard::pasteTags (CloudItemSelectionProvider& selection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto sources = copied->snapshot();

    // The snapshot fixes the sources for the whole paste; names that a running copy stores later
    // are not part of it.
    if (sources.empty())
    {
        showTagClipboardNotice ("No data in clipboard", "Use copy before paste");
        return false;
    }

    // Local copies let the callbacks below do without this object, which may be gone before the
    // walk ends.
    auto* queue = serverQueue;
    auto* edits = &operations;
    const auto performEdit = [edits] (std::unique_ptr<juce::UndoableAction> edit)
    { return edits->performUndoableEdit (std::move (edit)); };

    std::function<void (CloudItem*)> perItem;

    if (sources.size() == 1)
    {
        // A copied item deleted since has no tags left to give: pasting its empty set would
        // strip every target, so the clipboard counts as empty.
        const auto& source = sources.begin()->second;

        if (!source.isValid())
        {
            showTagClipboardNotice ("No data in clipboard", "Use copy before paste");
            return false;
        }

        // The tags are read here, once, before the walk starts, so every target is given the same
        // list.
        perItem = [tags = source.getTagUuids(), queue, performEdit] (CloudItem* target)
        {
            if (target != nullptr)
                applyTags (*target, tags, queue, performEdit);
        };
    }
    else
    {
        // Here the source's tags are read anew for each target, on the worker. The lambda owns its
        // copy of the map.
        perItem = [sources, queue, performEdit] (CloudItem* target)
        {
            if (target == nullptr)
                return;

            // With "kick.wav" and "snare.wav" copied, "kick.aif" takes the tags of "kick.wav"
            // while "hat.wav" finds no match and keeps its own. The lookup is case-sensitive.
            const auto match = sources.find (getBaseName (target->getName()));

            // An item that is no longer valid counts as no match; its empty tag set would
            // otherwise strip the target.
            if (match == sources.end() || !match->second.isValid())
                return;

            applyTags (*target, match->second.getTagUuids(), queue, performEdit);
        };
    }

    // Holds the bus itself, so the message goes out even when the clipboard has gone.
    auto onComplete = [bus = messageBus]
    {
        if (bus != nullptr)
            bus->post<TagsPastedMessage>();
    };

    return selection.startItemsBackgroundOperation (std::move (perItem), std::move (onComplete),
                                                    tagClipboardOperationFlags, -1);
}

//==============================================================================
void TagClipboard::applyTags (const CloudItem& target, const std::vector<juce::Uuid>& tags,
                              ServerQueue* queue,
                              const std::function<bool (std::unique_ptr<juce::UndoableAction>)>& performEdit)
{
    // Read once before the first edit, so both loops compare with the state at the start. A target
    // with tags A and B that is given B and C gets two edits, remove A and add C; B causes none.
    const auto current = target.getTagUuids();

    for (const auto& tag : current)
        if (!tagClipboardContains (tags, tag))
            performEdit (std::make_unique<UndoableSetOrRemoveTag> (queue, target, tag, false));

    for (const auto& tag : tags)
        if (!tagClipboardContains (current, tag))
            performEdit (std::make_unique<UndoableSetOrRemoveTag> (queue, target, tag, true));
}
