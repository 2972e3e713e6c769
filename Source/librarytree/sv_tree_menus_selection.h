#pragma once

#include "sv_cloud_item_tree.h"

#include <browser/sv_cloud_item_selection_provider.h>

//==============================================================================
/**
    The library tree's own selected rows as a selection provider. In the double-pane layout the
    tree answers the browser with the results pane's files; the folder menu's commands must act
    on the folders instead, so they are given this.

    Message thread; lives as long as its tree.
*/
class CloudItemTree::TreeSelectionProvider : public CloudItemSelectionProvider
{
public:
    explicit TreeSelectionProvider (CloudItemTree& treeToUse);

    /** The selected rows' items, in tree order. */
    std::vector<CloudItem> getSelectedItems (int flags) override;

    /** -1: the provider reports no tempo. */
    double getSelectedBpm() override;

    /** Refused: the tree itself reveals and selects items. */
    bool selectItem (const juce::Uuid& uuid, int flags) override;

private:
    CloudItemTree& tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TreeSelectionProvider)
};
