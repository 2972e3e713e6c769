#pragma once

#include "curl_worker_thread.h"

#include <foundation/sv_startup_class_interface.h>

/**
    The long-lived network service made by the "network" start-up agent.

    It keeps the network worker alive while it exists. When the last manager goes, every
    transfer still running is stopped, so that no service is left waiting on the network while
    the application shuts its services down.
*/
class CurlManager : public svsdk::StartupClassInterface
{
public:
    /** Takes a worker reference and counts the manager. */
    CurlManager();

    /** The last manager stops every transfer; then the worker reference is given back. */
    ~CurlManager() override;

    /** True while the network worker exists. */
    bool isReady() const override;

    /** Refuses every new transfer from now on (for the rest of the worker's life) and aborts the
        running and queued ones. Called on the way to quitting, before the services stop.
        Writes the blocking line to network.log the first time only.
    */
    static void blockAllNewConnections();

    /** The number of managers in existence. */
    static int getNumManagers();

private:
    CurlWorkerThread& worker;

    JUCE_DECLARE_NON_COPYABLE (CurlManager)
};
