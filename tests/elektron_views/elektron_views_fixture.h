#pragma once

// What the device view tests share: the simulated sampler's device connected as the application
// connects it, a system record naming the device manager, and a recording notification
// interface that answers questions at once.

#include "elektron/device_operations_fixture.h"

#include "common/sv_test_support.h"

#include <browser/sv_system_context.h>

namespace elektron_views
{
class ElektronViewsFixture : public device_operations::DeviceOperationsFixture
{
protected:
    void SetUp() override
    {
        DeviceOperationsFixture::SetUp();
        makeManager();
        context.elektronDeviceManager = manager.get();
    }

    void TearDown() override
    {
        // Completions still queued find their receivers gone.
        svtest::deliverPendingMessages();
        DeviceOperationsFixture::TearDown();
    }

    /** Runs the message loop until everything queued on the device so far has finished and its
        completions have been delivered.
    */
    void waitForDevice()
    {
        onWorker ([] (ElektronDevice&) {});
        svtest::deliverPendingMessages();
    }

    SystemContext context;
    svtest::RecordingNotify notify;
};
} // namespace elektron_views
