/*
 * Turns a tag toggle, an apply-tag key or a typed tempo into undoable edits on every selected
 * item, run by the provider's background operation. Tag edits collect items into a shared batch
 * that is flushed whenever it is full and once more at the end; tempo edits go item by item. All
 * edits pass through the replaceable performer. The callbacks hold copies of what they need
 * instead of the object itself, and the atomic flag in the shared state admits one tag edit at a
 * time.
 */
#include "sv_selection_edits.h"

#include <browser/sv_tag_shortcut_map.h>

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_items_background_operation.h>
#include <sync/sv_undoable_bulk_tag.h>
#include <sync/sv_undoable_db_actions.h>

#include <locale>
#include <sstream>

PropertiesSelectionEdits::PropertiesSelectionEdits (ServerQueue* queue, SvItemsBackgroundOperationManager* operationsToUse)
    : serverQueue (queue), operations (operationsToUse)
{
    // Captures the manager, not this, because the performer is copied into operation callbacks
    // that may outlive the object. A performer set later therefore does not affect an operation
    // already started.
    performEdit = [manager = operations] (std::unique_ptr<juce::UndoableAction> edit)
    {
        // On the operation's worker the edit joins the operation's undo step.
        if (manager != nullptr)
            return manager->performUndoableEdit (std::move (edit));

        // Without a manager the edit is performed outside any undo history; a null edit answers
        // false.
        return edit != nullptr && edit->perform();
    };
}

//==============================================================================
bool PropertiesSelectionEdits::applyTag (CloudItemSelectionProvider* provider, const juce::Uuid& tag, bool on)
{
    if (provider == nullptr)
        return false;

    // Set before the operation starts, so a second toggle made before the worker has collected
    // its first item is dropped too.
    if (tagEdit->underWay.exchange (true))
        return false;

    tagEdit->tags = {tag};
    tagEdit->on = on;
    tagEdit->batch.clear();

    SvItemsBackgroundOperation::Callbacks callbacks;
    callbacks.perItem = [edit = tagEdit, queue = serverQueue, perform = performEdit] (CloudItem* item)
    {
        if (item == nullptr)
            return;

        // Stored by value, so the batch does not depend on the item pointer after this call. With
        // 250 items the batch is flushed at 100 and at 200, and onFinish flushes the last 50.
        edit->batch.push_back (*item);

        if ((int)edit->batch.size() >= batchSize)
            flushBatch (*edit, queue, perform);
    };

    // The rest is flushed on the worker as well, so that every batch joins the operation's step.
    callbacks.onFinish = [edit = tagEdit, queue = serverQueue, perform = performEdit]
    {
        if (!edit->batch.empty())
            flushBatch (*edit, queue, perform);
    };

    callbacks.onComplete = [edit = tagEdit]
    {
        // Cleared before the flag drops: once underWay is false the next applyTag may fill the
        // same batch.
        edit->batch.clear();
        edit->underWay = false;
    };

    if (!provider->startOperationOnSelection (std::move (callbacks), SvItemsBackgroundOperation::callerFlag))
    {
        // A refused start has to give the flag back, or every later tag edit would be dropped.
        tagEdit->batch.clear();
        tagEdit->underWay = false;
        return false;
    }

    return true;
}

void PropertiesSelectionEdits::flushBatch (TagEdit& edit, ServerQueue* queue, const EditPerformer& perform)
{
    // Each tag needs the whole batch, so it is emptied only after the loop.
    for (const auto& tag : edit.tags)
        perform (std::make_unique<UndoableBulkSetOrRemoveTag> (queue, edit.batch, tag, edit.on));

    edit.batch.clear();
}

bool PropertiesSelectionEdits::applyShortcut (CloudItemSelectionProvider* provider, const TagShortcutMap* shortcuts,
                                              const juce::KeyPress& key,
                                              const std::function<int (const juce::Uuid&)>& tagState)
{
    if (shortcuts == nullptr)
        return false;

    const auto tag = shortcuts->getTagForKey (key);

    if (tag.isNull())
        return false;

    // Every selected item has it: the key takes it off; otherwise the key puts it on all.
    const bool on = tagState == nullptr || tagState (tag) != 1;
    applyTag (provider, tag, on);
    return true;
}

//==============================================================================
bool PropertiesSelectionEdits::setTempo (CloudItemSelectionProvider* provider, double bpm,
                                         std::function<void()> onComplete)
{
    if (provider == nullptr)
        return false;

    const auto text = tempoText (bpm);
    const auto tempoTag = getTempoAnalysisTag();

    return provider->startItemsBackgroundOperation (
        [perform = performEdit, queue = serverQueue, text, tempoTag] (CloudItem* item)
        {
            if (item == nullptr)
                return;

            // Text and tag were worked out before the start and captured by value, so the worker
            // reads nothing from this object.
            perform (std::make_unique<UndoableSetOrRemoveTag> (queue, *item, tempoTag, false));
            perform (std::make_unique<UndoableSetAttribute> (*item, "bpm", text, queue));
        },
        std::move (onComplete), SvItemsBackgroundOperation::callerFlag, -1);
}

juce::String PropertiesSelectionEdits::tempoText (double bpm)
{
    // The default decimal form of a stream: general notation, 6 significant digits.
    std::ostringstream stream;
    // The classic locale keeps the decimal point a point whatever the global locale is. 128.0
    // gives "128" and 120.12345 gives "120.123".
    stream.imbue (std::locale::classic());
    stream << bpm;
    return juce::String (stream.str());
}

juce::Uuid PropertiesSelectionEdits::getTempoAnalysisTag()
{
    return juce::Uuid ("67dd4a49-0dc8-43ae-b49e-3ce4302be444");
}
