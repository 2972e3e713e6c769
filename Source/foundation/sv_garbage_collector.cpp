#include "sv_garbage_collector.h"

namespace
{
juce::SpinLock sharedLock; // guards sharedCollector and sharedCount
GarbageCollector* sharedCollector = nullptr;
int sharedCount = 0;
} // namespace

GarbageCollector::SharedReference::SharedReference()
{
    const juce::SpinLock::ScopedLockType sl (sharedLock);

    if (sharedCount++ == 0)
        sharedCollector = new GarbageCollector(); // deleted by the last reference

    collector = sharedCollector;
}

GarbageCollector::SharedReference::~SharedReference()
{
    GarbageCollector* toDelete = nullptr;

    {
        const juce::SpinLock::ScopedLockType sl (sharedLock);

        if (--sharedCount == 0)
            std::swap (toDelete, sharedCollector);
    }

    delete toDelete;
}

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

void GarbageCollector::timerCallback()
{
    for (int i = pending.size(); --i >= 0;)
        if (pending.getUnchecked (i)->canBeDeleted())
            pending.remove (i);

    if (pending.isEmpty())
        stopTimer();
}
