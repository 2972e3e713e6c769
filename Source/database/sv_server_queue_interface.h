#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The queue that sends a library's edits to the web service, as the library sees it.

    The sync service implements it (ServerQueue). It is built on the library, so the library
    cannot name it; the queue's start-up attaches it to the main library through this instead
    (LocalSampleDatabase::setServerQueue). Items of a library with no queue attached are local
    only: their edits reach no service. That is all the library asks of the queue so far, so
    the interface has no operations yet.
*/
class ServerQueueInterface
{
public:
    ServerQueueInterface() = default;
    virtual ~ServerQueueInterface() = default;

private:
    JUCE_DECLARE_NON_COPYABLE (ServerQueueInterface)
};
