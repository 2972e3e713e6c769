#pragma once

#include <database/library_test_rows.h>

#include <browser/sv_system_context.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <database/sv_history.h>
#include <foundation/sv_message_manager.h>
#include <librarytree/sv_cloud_item_tree.h>
#include <librarytree/sv_tree_item.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace svtest
{

/** A small library in memory, the services a library tree needs, and helpers to build and read
    the tree.
*/
class LibraryTreeFixture : public ::testing::Test
{
protected:
    LibraryTreeFixture()
    {
        context.localDatabase = &library;
        context.itemNotifier = &notifier;
        context.commandManager = &commands;
        context.messageManager = &bus;
        context.history = &history;
        context.appOptions = zel::getAppOptions();
    }

    void TearDown() override
    {
        destroyView();
        svtest::deliverPendingMessages();
    }

    /** Adds a row under a parent given by name ("" for the library root); names are unique here. */
    juce::Uuid add (const juce::String& name, const juce::String& parent, bool isDirectory,
                    juce::uint64 flags = 0)
    {
        const juce::Uuid uuid;
        const auto parentUuid = parent.isEmpty() ? SpecialUuids::rootItem : uuids.at (parent);
        EXPECT_TRUE (svtest::insertLibraryRow (library.getDb(), uuid, parentUuid, name, isDirectory, flags));
        uuids[name] = uuid;
        return uuid;
    }

    juce::Uuid folder (const juce::String& name, const juce::String& parent = {}) { return add (name, parent, true); }
    juce::Uuid file (const juce::String& name, const juce::String& parent = {}) { return add (name, parent, false); }

    /** Builds the tree at a size that shows about 37 rows. */
    virtual void makeView()
    {
        tree = std::make_unique<CloudItemTree> (context, nullptr);
        tree->setSize (1200, 800);
    }

    virtual void destroyView() { tree.reset(); }

    /** The tree item of a name, searched among the rows that exist; null when it has none. */
    SvTreeItem* itemNamed (const juce::String& name) const
    {
        return findIn (tree->getRootItem(), uuids.at (name));
    }

    static SvTreeItem* findIn (FastTreeViewItem* item, const juce::Uuid& uuid)
    {
        if (item == nullptr)
            return nullptr;

        if (auto* treeItem = dynamic_cast<SvTreeItem*> (item); treeItem != nullptr && treeItem->getItem().getUuid() == uuid)
            return treeItem;

        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (auto* found = findIn (item->getSubItem (i), uuid))
                return found;

        return nullptr;
    }

    /** The names of the selected rows, in tree order, joined with ",". */
    juce::String selectedNames()
    {
        juce::StringArray names;

        for (auto& item : tree->getSelectedItems (0))
            names.add (item.getName());

        return names.joinIntoString (",");
    }

    bool isOpen (const juce::String& name) const
    {
        auto* item = itemNamed (name);
        return item != nullptr && item->isOpen();
    }

    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    juce::ApplicationCommandManager commands;
    SimpleMessageManager bus;
    svtest::TempFolder historyFolder;
    SvHistory history{historyFolder / "history.dat"};
    SystemContext context;
    std::map<juce::String, juce::Uuid> uuids;
    std::unique_ptr<CloudItemTree> tree;
};

/** Counts a provider's selection notices. */
struct SelectionCounter : CloudItemSelectionProvider::Listener
{
    void selectionChanged (CloudItemSelectionProvider*, bool isEmpty) override
    {
        ++changes;
        lastWasEmpty = isEmpty;
    }

    void itemsTriggered (CloudItemSelectionProvider*, ItemReference item, std::vector<ItemReference> ahead) override
    {
        ++triggers;
        lastTriggered = item;
        lastAhead = std::move (ahead);
    }

    int changes = 0, triggers = 0;
    bool lastWasEmpty = false;
    ItemReference lastTriggered;
    std::vector<ItemReference> lastAhead;
};

} // namespace svtest
