#pragma once

// A small library in memory and a tree host over a plain view, header and cell renderer: what
// the item, sorter and row component tests share.

#include <database/library_test_rows.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <librarytree/sv_tree_item.h>
#include <librarytree/sv_tree_item_host.h>
#include <results/results_cell_renderer.h>
#include <ui/fast_tree_view.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace librarytreetest
{
/** A tree host with NAME and BPM columns and a visible root item (opened by the tests), the
    plain layout unless told otherwise.
*/
class TestTreeHost : public SvTreeItemHost
{
public:
    explicit TestTreeHost (const SystemContext& servicesToUse)
        : services (servicesToUse), view (services.appOptions), renderer (services, nullptr, nullptr)
    {
        header.addColumn ("NAME", 1, 200);
        header.addColumn ("BPM", 2, 60);
        header.setSize (260, 20);
        view.setSize (400, 300);
    }

    const SystemContext& getServices() const override { return services; }
    FastTreeView& getTreeView() override { return view; }
    juce::TableHeaderComponent& getTableHeader() override { return header; }
    ResultsCellRenderer& getCellRenderer() override { return renderer; }
    bool isDoublePaneView() const override { return doublePane; }
    int getDoublePaneRowHeight() const override { return doublePaneRowHeight; }
    bool isHidingSmallPacks() const override { return hideSmallPacks; }

    void treeItemSelectionChanged (SvTreeItem& item, bool isNowSelected) override
    {
        selectionChanges.push_back ({item.getItem().getName(), isNowSelected});
    }

    SystemContext services;
    FastTreeView view;
    juce::TableHeaderComponent header;
    ResultsCellRenderer renderer;
    bool doublePane = false, hideSmallPacks = false;
    int doublePaneRowHeight = 40;
    std::vector<std::pair<juce::String, bool>> selectionChanges;
};

class LibraryFixture : public ::testing::Test
{
protected:
    LibraryFixture()
    {
        services.localDatabase = &library;
        services.itemNotifier = &notifier;
    }

    /** A new library row below the parent, loaded as an item. */
    CloudItem addItem (const juce::String& name, bool isFolder, const juce::Uuid& parent = SpecialUuids::rootItem,
                       juce::uint64 flags = 0, double bpm = 0.0)
    {
        const juce::Uuid uuid;
        EXPECT_TRUE (svtest::insertLibraryRow (library.getDb(), uuid, parent, name, isFolder, flags, bpm));
        return CloudItem::forUuid (library, uuid);
    }

    CloudItem addFolder (const juce::String& name, const juce::Uuid& parent = SpecialUuids::rootItem,
                         juce::uint64 flags = 0)
    {
        return addItem (name, true, parent, flags);
    }

    CloudItem addFile (const juce::String& name, const juce::Uuid& parent, juce::uint64 flags = 0, double bpm = 0.0)
    {
        return addItem (name, false, parent, flags, bpm);
    }

    /** The names of an item's sub-items, in order. */
    static std::vector<juce::String> namesOf (const FastTreeViewItem& parent)
    {
        std::vector<juce::String> names;

        for (int i = 0; i < parent.getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<SvTreeItem*> (parent.getSubItem (i)))
                names.push_back (item->getItem().getName());

        return names;
    }

    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    SystemContext services;
};
} // namespace librarytreetest
