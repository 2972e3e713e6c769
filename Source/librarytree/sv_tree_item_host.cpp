/*
 * Gives the tree host's optional hooks neutral defaults, so an implementation overrides just those
 * it needs, and derives the column width, upload queue and title function from the host's other
 * methods.
 */
#include "sv_tree_item_host.h"

#include <usercontent/sv_user_content.h>

SvTreeItemHost::~SvTreeItemHost() = default;

int SvTreeItemHost::getTotalColumnWidth()
{
    return getTableHeader().getTotalWidth();
}

void SvTreeItemHost::filterChildUuids (std::vector<juce::Uuid>&) const {}
void SvTreeItemHost::showItemMenu (SvTreeItem&, const juce::MouseEvent&) {}
void SvTreeItemHost::treeItemSelectionChanged (SvTreeItem&, bool) {}
void SvTreeItemHost::startResultsRefreshTimer (int) {}
void SvTreeItemHost::handleDrop (const CloudItem&, std::vector<CloudItemDropEntry>) {}

bool SvTreeItemHost::handleTypeaheadKey (const juce::KeyPress&)
{
    return false;
}

juce::String SvTreeItemHost::getProductTitle (int) const
{
    return {};
}

UserContentQueue* SvTreeItemHost::getUserContentQueue() const
{
    auto* userContent = getServices().userContent;
    return userContent != nullptr ? &userContent->getQueue() : nullptr;
}

std::function<juce::String (int)> SvTreeItemHost::getProductTitleFunction() const
{
    // The function keeps a bare pointer to this host, so it must not outlive it; each call reaches
    // the overridden getProductTitle().
    return [this] (int productId) { return getProductTitle (productId); };
}
