#pragma once

// What the device view tests share: the simulated sampler's device connected as the application
// connects it, a system record naming the device manager, and a recording notification
// interface that answers questions at once.

#include "elektron/device_operations_fixture.h"

#include "common/sv_test_support.h"

#include <browser/sv_system_context.h>
#include <elektron_views/sv_elektron_drive_tree.h>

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

    /** Whether the item, or any drive item below it, is still listing its folder. */
    static bool anyRefreshing (juce::TreeViewItem* item)
    {
        if (auto* driveItem = dynamic_cast<ElektronDriveTreeView::ElektronDriveTreeItem*> (item);
            driveItem != nullptr && driveItem->isRefreshing())
            return true;

        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (anyRefreshing (item->getSubItem (i)))
                return true;

        return false;
    }

    /** The drive item, from `from` down, that shows the path, or null. */
    static ElektronDriveTreeView::ElektronDriveTreeItem* findDriveItem (juce::TreeViewItem* from,
                                                                        const juce::String& path)
    {
        if (auto* item = dynamic_cast<ElektronDriveTreeView::ElektronDriveTreeItem*> (from);
            item != nullptr && item->getEntry().getPath() == path)
            return item;

        for (int i = 0; i < from->getNumSubItems(); ++i)
            if (auto* found = findDriveItem (from->getSubItem (i), path))
                return found;

        return nullptr;
    }

    SystemContext context;
    svtest::RecordingNotify notify;
};
} // namespace elektron_views
