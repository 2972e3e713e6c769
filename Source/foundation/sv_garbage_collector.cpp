#include "sv_garbage_collector.h"

//==============================================================================
GarbageCollector::~GarbageCollector()
{
    stopTimer();
}

void GarbageCollector::deleteWhenSafe (LazyDelete* object)
{
    SharedReference collector;
    collector->add (object);
}

void GarbageCollector::add (LazyDelete* object)
{
    if (object == nullptr)
        return;

    object->prepareForDeletion();

    if (object->canBeDeleted())
    {
        delete object;
        return;
    }

    pending.add (object);
    startTimer (100);
}

void GarbageCollector::deleteAllPending()
{
    JUCE_ASSERT_MESSAGE_THREAD

    stopTimer();

    // Taken out first, so that an object handed over by a destructor meanwhile waits in the
    // list as usual instead of joining one that is being emptied.
    auto waiting = std::move (pending);
    waiting.clear();
}

void GarbageCollector::timerCallback()
{
    for (int i = pending.size(); --i >= 0;)
        if (pending.getUnchecked (i)->canBeDeleted())
            pending.remove (i);

    if (pending.isEmpty())
        stopTimer();
}
