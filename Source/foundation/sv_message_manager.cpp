#include "sv_message_manager.h"

#include "sv_log_event.h"

SimpleMessageManager::~SimpleMessageManager()
{
    cancelPendingUpdate();

    const juce::ScopedLock sl (handlersLock);

    for (auto& [id, list] : handlers)
    {
        juce::ignoreUnused (id);
        jassert (list.isEmpty()); // handlers must be gone before their bus
    }
}

void SimpleMessageManager::post (std::unique_ptr<MessageBase> message)
{
    if (message == nullptr)
        return;

    const juce::ScopedLock sl (queueLock);
    queue.push_back (std::move (message));
    triggerAsyncUpdate();
}

int SimpleMessageManager::getNumPending() const
{
    const juce::ScopedLock sl (queueLock);
    return (int)queue.size();
}

SimpleMessageManager::HandlerList& SimpleMessageManager::getHandlerList (int id)
{
    // std::map keeps its nodes in place, so the list stays valid after the lock is released.
    const juce::ScopedLock sl (handlersLock);
    return handlers[id];
}

void SimpleMessageManager::registerHandler (int id, Handler* handler)
{
    auto& list = getHandlerList (id);

    if (handler != nullptr)
        list.add (handler);
}

void SimpleMessageManager::removeHandler (Handler* handler)
{
    if (handler == nullptr)
        return;

    std::vector<HandlerList*> lists;

    {
        const juce::ScopedLock sl (handlersLock);

        for (auto& entry : handlers)
            lists.push_back (&entry.second);
    }

    for (auto* list : lists)
        list->remove (handler);
}

void SimpleMessageManager::handleAsyncUpdate()
{
    // Only the messages present now are delivered; any posted meanwhile, also by handlers,
    // have triggered the next update already.
    const auto count = getNumPending();

    for (int i = 0; i < count; ++i)
    {
        std::unique_ptr<MessageBase> message;

        {
            const juce::ScopedLock sl (queueLock);

            if (queue.empty())
                return;

            message = std::move (queue.front());
            queue.pop_front();
        }

        // The list's lock is held for the whole pass, and its iteration skips handlers removed
        // during the pass and never repeats one.
        auto& list = getHandlerList (message->id);
        list.call ([&message] (Handler& h) { h.handle (message->id, message.get()); });
    }
}

//==============================================================================
void detail::reportMismatchedMessage (int id)
{
    // A poster used the wrong payload type for this number: a programming error.
    jassertfalse;
    LogEvent ({}, Criticality::warning, "Message bus: refused a message with the wrong payload type",
              __FILE__, __LINE__)
        .withAdditionalData ("id=" + juce::String (id))
        .post();
}
