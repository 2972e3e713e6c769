#pragma once

// What the tests of drops onto the device views share: the demo sampler connected, its RAM and
// track lists (every spinner step they show recorded) and the drive tree, fully listed.

#include "elektron_views_fixture.h"

#include <elektron_views/sv_elektron_list_model.h>

#include <memory>
#include <vector>

namespace elektron_views
{
class ElektronDropsFixture : public ElektronViewsFixture
{
protected:
    using TreeItem = ElektronDriveTreeView::ElektronDriveTreeItem;

    void SetUp() override
    {
        ElektronViewsFixture::SetUp();
        options.demo = true;
    }

    void TearDown() override
    {
        tree.reset();
        ram.reset();
        tracks.reset();
        ElektronViewsFixture::TearDown();
    }

    /** A fixture that sets up more of the device once connected does it here (connectWithTree
        connects this way too). */
    virtual void connectWithLists()
    {
        ASSERT_NO_FATAL_FAILURE (connectDevice());
        ram = std::make_unique<ElektronDeviceListModel> (
            context, true, [] {}, [this] (bool on) { spinner.push_back (on); });
        tracks = std::make_unique<ElektronDeviceListModel> (
            context, false, [] {}, [this] (bool on) { spinner.push_back (on); });
        ram->refreshAllData();
        tracks->refreshAllData();
        waitForDevice();
        spinner.clear();
    }

    void connectWithTree()
    {
        ASSERT_NO_FATAL_FAILURE (connectWithLists());
        tree = std::make_unique<ElektronDriveTreeView> (context, device());
        tree->setRootItemVisible (false);
        tree->refresh();
        ASSERT_NO_FATAL_FAILURE (waitForListing());
        ASSERT_NE (find ("/Demo/Synth"), nullptr);
    }

    /** Waits until no listing is queued or running anywhere in the tree. */
    void waitForListing()
    {
        waitForDevice();
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [this] { return tree->getRootItem() != nullptr && !anyRefreshing (tree->getRootItem()); }));
    }

    /** The tree's item showing the path, or null. */
    TreeItem* find (const juce::String& path) { return findDriveItem (tree->getRootItem(), path); }

    std::unique_ptr<ElektronDeviceListModel> ram, tracks;
    std::unique_ptr<ElektronDriveTreeView> tree;
    std::vector<bool> spinner;
};
} // namespace elektron_views
