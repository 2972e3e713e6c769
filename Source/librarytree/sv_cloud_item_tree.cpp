#include "sv_cloud_item_tree.h"

#include "sv_tree_item.h"

#include <database/local_sample_database.h>
#include <database/sv_history.h>
#include <foundation/sv_log_event.h>
#include <ui/sv_colour_scheme.h>
#include <usercontent/sv_user_content.h>

namespace
{
const juce::Identifier hideSmallPacksKey{"user_library_hide_small_packs"};
const juce::Identifier rowHeightKey{"user_library_row_height"};
const juce::Identifier showHiddenItemsKey{"show_hidden_items_in_library"};
const juce::Identifier preDownloadsKey{"number_of_predownloads"};

/** The distance between the top of the visible area and a revealed row. */
constexpr int revealedRowOffset = 40;
} // namespace

//==============================================================================
std::vector<int> CloudItemTree::PreDownloadWindow::getRowsAhead() const
{
    std::vector<int> rows;

    if ((lastStep != 1 && lastStep != -1) || !juce::isPositiveAndBelow (currentRow + lastStep, rowCount))
        return rows;

    for (int i = 0, row = currentRow + lastStep; i < windowSize && juce::isPositiveAndBelow (row, rowCount);
         ++i, row += lastStep)
        rows.push_back (row);

    return rows;
}

//==============================================================================
CloudItemTree::CloudItemTree (const SystemContext& servicesToUse, PageSearchContext* browserContextToUse)
    : CloudItemSelectionProvider (servicesToUse.itemOperations),
      ApplicationCommands (*servicesToUse.commandManager, "SONIVAULT"),
      services (servicesToUse),
      browserContext (browserContextToUse),
      filter (*this),
      view (servicesToUse, "tree")
{
    hideSmallPacks = readBoolOption (hideSmallPacksKey);
    preDownloadWindow.windowSize = juce::jmax (0, readIntOption (preDownloadsKey, 0));
    dragOutHandler = std::make_unique<MouseDragExportHandler> (services, this);
    rowHeight = readIntOption (rowHeightKey, 20);

    if (services.messageManager != nullptr)
        coloursChangedHandler = std::make_unique<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> (
            *services.messageManager,
            [this]
            {
                view.markDirtyAndRepaint();
                repaint();
            });

    setComponentID ("tree_view");

    displayContext.database = services.localDatabase;
    displayContext.services = &services;
    displayContext.availableTags = browserContext != nullptr ? browserContext->availableTags : nullptr;
    cellRenderer = std::make_unique<ResultsCellRenderer> (services, &displayContext, nullptr);
    header = std::make_unique<ResultsCellRenderer::HeaderComponent> (*cellRenderer, false, false, false, nullptr);

    addAndMakeVisible (view);
    view.setColour (FastTreeView::linesColourId, SvColours::searchRowTextFg);
    view.setColour (FastTreeView::selectedItemBackgroundColourId, SvColours::accent);
    view.setColour (FastTreeView::dragAndDropIndicatorColourId, SvColours::userLibraryDragAndDropIndicator);
    view.setColour (FastTreeView::backgroundColourId, SvColours::searchRowBg);
    view.setRootItemVisible (false);
    view.setMultiSelectEnabled (true);

    setNewRoot();
    view.toFront (true);
    setOpaque (true);

    view.continueExternalDrag = [this] (const juce::MouseEvent& e) { dragOutHandler->handleDrag (getSelectedItems (0), e); };
    view.finishExternalDrag = [this] (const juce::MouseEvent& e) { dragOutHandler->mouseUp (e); };

    addAndMakeVisible (*header);
    header->addListener (this);

    if (auto* database = getDatabase())
        database->getChildInfo().addListener (this);

    // The header follows the rows sideways.
    if (auto* viewport = view.getViewport())
        viewport->onVisibleAreaChanged = [this] (FastTreeViewportBase*)
        {
            if (auto* vp = view.getViewport())
                header->setTopLeftPosition (leftMargin - vp->getViewPositionX(), header->getY());
        };

    addOwnerCommands (*this, CommandOwner::libraryTree,
                      {{7014, [this] { view.moveSelectedRow (1); }}, {7015, [this] { view.moveSelectedRow (-1); }}});

    if (auto* options = getOptions())
        options->addListener (this);

    filter.query->addListener (this);

    if (services.tagManager != nullptr)
        services.tagManager->addListener (this);
}

CloudItemTree::~CloudItemTree()
{
    filter.query->removeListener (this);

    if (services.tagManager != nullptr)
        services.tagManager->removeListener (this);
    view.continueExternalDrag = nullptr;
    view.finishExternalDrag = nullptr;

    if (auto* viewport = view.getViewport())
        viewport->onVisibleAreaChanged = nullptr;

    view.deleteRootItem();

    if (auto* database = getDatabase())
        database->getChildInfo().removeListener (this);

    if (auto* options = getOptions())
        options->removeListener (this);

    header->removeListener (this);
    coloursChangedHandler.reset();
    cancelPendingUpdate();
}

void CloudItemTree::setNewRoot()
{
    view.deleteRootItem();

    if (auto* database = getDatabase())
        view.setRootItem (new SvTreeItem (database->getRoot(), nullptr, *this));
}

SvTreeItem* CloudItemTree::getRootItem() const
{
    return dynamic_cast<SvTreeItem*> (view.getRootItem());
}

//==============================================================================
zel::AppOptions* CloudItemTree::getOptions() const
{
    return services.appOptions;
}

bool CloudItemTree::readBoolOption (const juce::Identifier& key) const
{
    auto* options = getOptions();
    return options != nullptr && (bool)options->getValue (key);
}

int CloudItemTree::readIntOption (const juce::Identifier& key, int fallback) const
{
    auto* options = getOptions();

    if (options == nullptr)
        return fallback;

    const auto value = options->getValue (key);
    return value.isVoid() ? fallback : (int)value;
}

UserContentQueue* CloudItemTree::getUserContentQueue() const
{
    return services.userContent != nullptr ? &services.userContent->getQueue() : nullptr;
}

//==============================================================================
void CloudItemTree::refreshAll()
{
    if (auto* root = getRootItem())
    {
        root->refreshSubItems (true);
        root->sortSubItems (true);
    }

    view.markDirtyAndRepaint();
}

void CloudItemTree::setHideSmallPacks (bool shouldHide)
{
    hideSmallPacks = shouldHide;

    if (auto* options = getOptions())
        options->setValue (hideSmallPacksKey, shouldHide);

    if (auto* root = getRootItem())
        root->refreshSubItems (false);
}

void CloudItemTree::columnsChanged()
{
    view.markDirtyAndRepaint();
    resized();
    repaint();
}

void CloudItemTree::optionsChanged (const juce::Identifier& key)
{
    if (key == rowHeightKey)
    {
        rowHeight = readIntOption (rowHeightKey, 20);
        view.markDirtyAndRepaint();
    }
    else if (key == showHiddenItemsKey)
    {
        refreshAll();
    }
}

void CloudItemTree::timerCallback (int timerId)
{
    if (timerId == typeaheadTimerId)
    {
        typeaheadText.clear();
        stopTimer (typeaheadTimerId);
    }
    else if (timerId == resultsRefreshTimerId)
    {
        // The results pane of the double-pane layout is the only reader of this timer.
        ++resultsRetryCount;
        stopTimer (resultsRefreshTimerId);
    }
}

void CloudItemTree::startResultsRefreshTimer (int intervalMs)
{
    startTimer (resultsRefreshTimerId, intervalMs);
}

//==============================================================================
int CloudItemTree::getTotalColumnWidth()
{
    return header != nullptr ? juce::jmax (1, header->getTotalWidth()) : 1;
}

void CloudItemTree::filterChildUuids (std::vector<juce::Uuid>& childUuids) const
{
    filter.apply (childUuids);
}

void CloudItemTree::showItemMenu (SvTreeItem&, const juce::MouseEvent&)
{
    // The tree's context menus are not offered yet.
}

//==============================================================================
void CloudItemTree::resized()
{
    const auto width = getWidth(), height = getHeight();
    const auto toolbarHeight = juce::jmin (height, toolbarRows * toolbarRowHeight + 9);

    if (filterToolbar != nullptr)
        filterToolbar->setBounds (0, 0, width, toolbarHeight);

    auto y = toolbarHeight;
    auto h = height - y;
    juce::Rectangle<int> area (leftMargin, y, juce::jmax (width - leftMargin, 0), h);

    const auto headerH = juce::jmin (h, headerHeight);
    const auto scrollX = view.getViewport() != nullptr ? view.getViewport()->getViewPositionX() : 0;
    header->setBounds (leftMargin, y, juce::jmax (getTotalColumnWidth(), width), headerH);
    header->setTopLeftPosition (leftMargin - scrollX, y);
    area.removeFromTop (headerH);

    view.setBounds (area);
}

void CloudItemTree::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::searchRowBg);
}

//==============================================================================
void CloudItemTree::treeItemSelectionChanged (SvTreeItem& item, bool isNowSelected)
{
    selectionListValid = false;

    if (isNowSelected)
    {
        if (auto* root = view.getRootItem())
        {
            const auto row = item.getRowNumberInTree();
            preDownloadWindow.rowCount = root->getNumRowsShown() - 1;
            preDownloadWindow.lastStep = row - preDownloadWindow.currentRow;
            preDownloadWindow.currentRow = row;
        }

        preDownloadList.clear();

        for (auto row : preDownloadWindow.getRowsAhead())
        {
            if (auto* treeItem = dynamic_cast<SvTreeItem*> (view.getItemOnRow (row)))
            {
                if (!treeItem->getItem().isDirectory())
                    preDownloadList.push_back (ItemReference::forItem (treeItem->getItem()));
            }
            else
            {
                preDownloadList.push_back ({});
            }
        }
    }

    if (!publicationSuppressed)
    {
        publicationPending = true;
        triggerAsyncUpdate();
    }
}

void CloudItemTree::rebuildSelectedItems()
{
    selectedItems.clear();
    juce::Array<FastTreeViewItem*> rows;
    view.getSelectedItems (rows);

    for (auto* row : rows)
        if (auto* treeItem = dynamic_cast<SvTreeItem*> (row))
            selectedItems.push_back (treeItem->getItem());

    selectionListValid = true;
}

void CloudItemTree::handleAsyncUpdate()
{
    if (publicationPending || !selectionListValid)
        rebuildSelectedItems();

    if (!publicationPending)
        return;

    if (selectedItems.size() == 1)
    {
        const auto& item = selectedItems.front();

        if (!item.isDirectory() && selectionReason == 0 && services.history != nullptr)
            services.history->add (CloudItem::collectInfo (item));

        // A single row plays, with the rows ahead of a keyboard step fetched early.
        callItemListeners (ItemReference::forItem (item), preDownloadList);
        selectionReason = 0;
    }

    ++numPublications;
    publicationPending = false;
    callListeners (selectedItems.empty());
}

std::vector<CloudItem> CloudItemTree::getSelectedItems (int)
{
    if (!selectionListValid)
        rebuildSelectedItems();

    return selectedItems;
}

double CloudItemTree::getSelectedBpm()
{
    const auto items = getSelectedItems (0);

    if (items.size() != 1)
        return -1.0;

    const auto text = items.front().getAttribute ("bpm");

    if (text.isEmpty())
        return -1.0;

    return text.getDoubleValue();
}

//==============================================================================
bool CloudItemTree::handleTypeaheadKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto plain = !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown();

    if ((key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::escapeKey) && plain)
    {
        typeaheadText.clear();
        return false;
    }

    const auto character = key.getTextCharacter();

    if (character < 32 || character == 127)
        return false;

    startTimer (typeaheadTimerId, typeaheadTimeoutMs);
    typeaheadText = (typeaheadText + juce::String::charToString (character)).toLowerCase();

    FastTreeViewItem* start = view.getRootItem();

    if (start == nullptr)
        return false;

    if (start->countSelectedItems() > 0)
        if (auto* first = start->getSelectedItemWithIndex (0); first != nullptr && first->getParentItem() != nullptr)
            start = first->getParentItem();

    auto* parent = dynamic_cast<SvTreeItem*> (start);
    auto* match = parent != nullptr ? parent->findChildByTitlePrefix (typeaheadText) : nullptr;

    if (match == nullptr)
        return false;

    match->setSelected (true, true);
    view.revealItem (match);
    typeaheadMatch = match;
    return true;
}

bool CloudItemTree::selectItem (const juce::Uuid& uuid, int reason)
{
    auto* database = getDatabase();

    if (database == nullptr || !database->containsItem (uuid))
        return false;

    return revealItem (uuid, reason);
}

bool CloudItemTree::revealItem (const juce::Uuid& uuid, int reason)
{
    auto* database = getDatabase();
    const auto item = database != nullptr ? CloudItem::forUuid (*database, uuid) : CloudItem();

    if (!item.isValid() || item.isRoot())
    {
        SV_LOG_EVENT ({}, Criticality::warning, "can't reveal an invalid item or the root item").post();
        return false;
    }

    // The chain from the item up to (not including) the library root.
    std::vector<CloudItem> chain;
    auto current = item;

    for (int steps = 0;; ++steps)
    {
        if (steps >= maxRevealDepth)
        {
            SV_LOG_EVENT ({}, Criticality::warning,
                          "trying to reveal an item that is too deep in the tree, or there's a loop in the tree")
                .post();
            return false;
        }

        if (current.isRoot())
            break;

        chain.push_back (current);
        current = CloudItem::forUuid (*database, current.getParentUuid());
    }

    FastTreeViewItem* treeItem = view.getRootItem();

    if (treeItem == nullptr)
        return false;

    for (auto entry = chain.rbegin(); entry != chain.rend(); ++entry)
    {
        if (auto* svItem = dynamic_cast<SvTreeItem*> (treeItem))
            svItem->refreshSubItems (false);

        const auto wanted = entry->getUuid();
        FastTreeViewItem* matched = nullptr;

        for (int i = 0; i < treeItem->getNumSubItems(); ++i)
        {
            auto* sub = treeItem->getSubItem (i);
            auto* svSub = dynamic_cast<SvTreeItem*> (sub);

            if (svSub == nullptr || svSub->getItem().getUuid() != wanted)
            {
                if (sub->isOpen())
                    sub->setOpen (false);

                continue;
            }

            if (!sub->isOpen() && sub->mightContainSubItems())
                sub->setOpen (true);

            matched = sub;

            if (entry == chain.rend() - 1)
            {
                selectionReason = reason;

                if (sub->canBeSelected())
                    sub->setSelected (true, true);

                // Already the only selected row: nothing is published, so the reason must not
                // linger and keep the user's next choice out of the history.
                if (!publicationPending)
                    selectionReason = 0;

                view.revealItem (sub);

                if (auto* viewport = view.getViewport())
                {
                    view.recalculateIfNeeded();
                    viewport->setViewPosition (viewport->getViewPositionX(),
                                               juce::jmax (0, sub->getItemPosition (false).getY() - revealedRowOffset));
                }
            }
        }

        if (matched == nullptr)
        {
            SV_LOG_EVENT ({}, Criticality::warning, "revealItem failed to find :" + entry->getName()).post();
            continue;
        }

        treeItem = matched;
    }

    view.revealItem (treeItem);
    return true;
}
