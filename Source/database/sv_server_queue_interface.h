#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class CloudItem;
class LocalSampleDatabase;

//==============================================================================
/**
    The queue that sends a library's edits to the web service, as the library sees it.

    The sync service implements it (ServerQueue). It is built on the library, so the library
    cannot name it or its actions; the queue's start-up attaches it to the main library through
    this instead (LocalSampleDatabase::setServerQueue), and items hand it their edits through the
    operations below. Items of a library with no queue attached are local only: their edits reach
    no service.
*/
class ServerQueueInterface
{
public:
    ServerQueueInterface() = default;
    virtual ~ServerQueueInterface() = default;

    /** Queues the creation of the item, with these tags, on the web service. The item's fields
        are read now, on the calling thread; the creation is sent later. Any thread.
    */
    virtual void queueItemCreation (const CloudItem& item, const std::vector<juce::Uuid>& tags) = 0;

    /** Queues the removal of the item with this uuid from the web service. The item's rows may
        already be gone when it is sent. Any thread.
    */
    virtual void queueItemRemoval (LocalSampleDatabase* database, const juce::Uuid& item) = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (ServerQueueInterface)
};
