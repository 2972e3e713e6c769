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
    pending.clear();
}

void GarbageCollector::timerCallback()
{
    for (int i = pending.size(); --i >= 0;)
        if (pending.getUnchecked (i)->canBeDeleted())
            pending.remove (i);

    if (pending.isEmpty())
        stopTimer();
}
