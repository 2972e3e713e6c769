#include "sv_undoable_db_actions.h"

#include "server_queue.h"
#include "server_queue_actions.h"

#include <database/cloud_item_shared_object.h>
#include <database/sv_database_ids.h>

//==============================================================================
UndoableSetHidden::UndoableSetHidden (CloudItem itemToChange, bool shouldBeHidden, ServerQueue*)
    : item (std::move (itemToChange)), newHidden (shouldBeHidden)
{
}

bool UndoableSetHidden::perform()
{
    oldHidden = !item.isNull() && item.isHidden();
    return oldHidden == newHidden || apply (newHidden);
}

bool UndoableSetHidden::undoOnUndoThread()
{
    return apply (oldHidden);
}

bool UndoableSetHidden::apply (bool hidden)
{
    auto* object = item.getObject().get();

    if (object == nullptr)
        return true;

    const auto hiddenBit = CloudItemFlags::mask (CloudItemFlags::HIDDEN);

    if (!object->updateFlags (hidden ? 0 : hiddenBit, hidden ? hiddenBit : 0))
        return false;

    const auto mirrored =
        hidden ? item.setAttribute (DatabaseIds::hide, "1") : item.removeAttribute (DatabaseIds::hide);

    // Flag and attribute must agree: without the attribute the flag goes back.
    if (!mirrored)
        object->updateFlags (hidden ? hiddenBit : 0, hidden ? 0 : hiddenBit);

    return mirrored;
}

//==============================================================================
UndoableSetAttribute::UndoableSetAttribute (CloudItem itemToChange, const juce::Identifier& attributeName,
                                            const juce::String& value, ServerQueue* queue)
    : item (std::move (itemToChange)), name (attributeName), newValue (value), serverQueue (queue)
{
}

bool UndoableSetAttribute::perform()
{
    oldValue = item.getAttribute (name);
    return apply (newValue);
}

bool UndoableSetAttribute::undoOnUndoThread()
{
    return apply (oldValue);
}

bool UndoableSetAttribute::apply (const juce::String& value)
{
    const auto written = value.isNotEmpty() ? item.setAttribute (name, value) : item.removeAttribute (name);

    if (!written)
        return false;

    if (serverQueue != nullptr && item.isSynced())
        serverQueue->addAction (
            std::make_unique<ServerQueueActionSetAttribute> (item.getUuid(), name.toString(), value));

    return true;
}
