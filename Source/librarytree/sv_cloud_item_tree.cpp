/*
 * Shows the library as a tree of rows, either alone under a column header or beside a results pane
 * for the selected folders; whether resultsColumn is null tells the two layouts apart. A selection
 * change only marks the cached list stale and triggers an async update. handleAsyncUpdate() then
 * rebuilds the list and passes it on: the folders to the pane, or a single row to the item
 * listeners. selectItem() and revealItem() take the same path from code, leaving a reason or a
 * follow-up action for that update to use up.
 */
#include "sv_cloud_item_tree.h"

#include "sv_double_pane.h"
#include "sv_tree_item.h"
#include "sv_tree_menus_selection.h"

#include "sv_rename_user_content_folder_dialog.h"
#include <database/local_sample_database.h>
#include <database/sv_history.h>
#include <foundation/sv_log_event.h>
#include <ui/sv_colour_scheme.h>
#include <usercontent/sv_user_content.h>

namespace
{
// The settings are stored under these names, so a renamed key no longer finds the value saved
// before.
const juce::Identifier hideSmallPacksKey{"user_library_hide_small_packs"};
const juce::Identifier rowHeightKey{"user_library_row_height"};
const juce::Identifier showHiddenItemsKey{"show_hidden_items_in_library"};
const juce::Identifier preDownloadsKey{"number_of_predownloads"};
const juce::Identifier doublePaneKey{"user_library_dual_view"};

/** The filter toolbar's extra height in the double-pane layout, where it shows the pane labels. */
constexpr int doublePaneToolbarExtra = 50;
// The counterpart for the single-pane layout; resized() adds one of the two to the height of the
// toolbar's rows.
constexpr int plainToolbarExtra = 9;

/** The distance between the top of the visible area and a revealed row. */
constexpr int revealedRowOffset = 40;
} // namespace

//==============================================================================
std::vector<int> CloudItemTree::PreDownloadWindow::getRowsAhead() const
{
    std::vector<int> rows;

    // Only a step of one row up or down counts; a jump, or the same row again (step 0), gives an
    // empty list. With currentRow 5, lastStep -1, windowSize 3 and rowCount 20 the result is 4, 3,
    // 2; from row 1 it is just 0, as the next row would be -1.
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
      view (servicesToUse.appOptions, "tree")
{
    hideSmallPacks = readBoolOption (hideSmallPacksKey);
    // A negative stored count becomes 0, and with a window of 0 no rows are fetched ahead.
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

    // Filled in before the renderer is made, which is given the address of this context, and the
    // header is in turn made from the renderer.
    displayContext.database = services.localDatabase;
    displayContext.services = &services;
    displayContext.availableTags = browserContext != nullptr ? browserContext->availableTags : nullptr;
    displayContext.query = filter.query.get();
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

    // The rows dragged are the tree's own, also while the results pane has the selection.
    view.continueExternalDrag = [this] (const juce::MouseEvent& e)
    {
        // After a click the list stays stale until the async update has run, so a drag that starts
        // sooner rebuilds it here.
        if (!selectionListValid)
            rebuildSelectedItems();

        dragOutHandler->handleDrag (selectedItems, e);
    };
    view.finishExternalDrag = [this] (const juce::MouseEvent& e) { dragOutHandler->mouseUp (e); };

    addAndMakeVisible (*header);
    header->addListener (this);

    if (auto* database = getDatabase())
    {
        // Whether the counts are in already is remembered, so that childInfoChanged() can tell the
        // moment they become ready.
        database->getChildInfo().addListener (this);
        figuresWereReady = database->getChildInfo().isReady();
    }

    // The header follows the rows sideways.
    if (auto* viewport = view.getViewport())
        viewport->onVisibleAreaChanged = [this] (FastTreeViewportBase*)
        {
            // Scrolling right by 30 pixels puts the header at leftMargin - 30, which keeps its
            // columns above those of the rows.
            if (auto* vp = view.getViewport())
                header->setTopLeftPosition (leftMargin - vp->getViewPositionX(), header->getY());
        };

    addOwnerCommands (*this, CommandOwner::libraryTree,
                      {{7014, [this] { view.moveSelectedRow (1); }}, {7015, [this] { view.moveSelectedRow (-1); }}});

    // Done before this tree listens to the options, so that the value setDoublePaneView() writes
    // back does not call optionsChanged() from inside the constructor. It also replaces the root
    // made above with one for the two-pane layout.
    if (readBoolOption (doublePaneKey))
        setDoublePaneView (true);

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
    // These callbacks capture this tree, and the view is a member that outlives the destructor's
    // body, so they are cleared before the teardown goes on.
    view.continueExternalDrag = nullptr;
    view.finishExternalDrag = nullptr;

    if (auto* viewport = view.getViewport())
        viewport->onVisibleAreaChanged = nullptr;

    // The rows were given a reference to this tree and go while its members still exist.
    view.deleteRootItem();

    if (auto* database = getDatabase())
        database->getChildInfo().removeListener (this);

    if (auto* options = getOptions())
        options->removeListener (this);

    header->removeListener (this);
    coloursChangedHandler.reset();
    afterSelectionAction = nullptr;
    resultsColumn.reset();
    // Comes last, so that an update triggered by any of the steps above is cancelled too and
    // cannot reach a tree that is gone.
    cancelPendingUpdate();
}

void CloudItemTree::setNewRoot()
{
    view.deleteRootItem();

    // Without a library database the view is left with no root, which is why the code that uses
    // the root checks it for null.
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

    // A void value has to be told apart from a stored 0: converted directly it would turn into 0,
    // giving a row height of 0 instead of the fallback of 20.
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
        // Sorting follows the refresh, so that rows the refresh has just added are put in order
        // too.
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

void CloudItemTree::childInfoChanged()
{
    // The folder figures may be counted after the tree is first shown (after a run that did
    // not close in order): the rows show them as they come, and hidden small packs are
    // decided only once the count is in.
    auto* database = getDatabase();

    if (database == nullptr)
        return;

    const auto nowReady = database->getChildInfo().isReady();

    // Only the change from not ready to ready refreshes the rows, and only while small packs are
    // hidden; other changes just repaint. If the counts were in at construction, figuresWereReady
    // starts out true and the first call does not refresh.
    if (nowReady && !figuresWereReady && hideSmallPacks)
        if (auto* root = getRootItem())
            root->refreshSubItems (false);

    figuresWereReady = nowReady;
    view.repaint();
}

void CloudItemTree::setDoublePaneView (bool shouldShowDoublePane)
{
    if (shouldShowDoublePane)
    {
        // The old column is destroyed before the new one is made. Assigning alone would build the
        // new one first, and for a moment two columns would be attached to the same tree.
        resultsColumn.reset();
        resultsColumn = std::make_unique<ResultsColumn> (*this);
        addAndMakeVisible (resultsColumn->getResizeBar());
        // Added without being shown: as long as the pane is hidden, paint() draws the placeholder
        // text in its area.
        addChildComponent (resultsColumn->getResultsView());

        if (resultsViewPreparer != nullptr)
            resultsViewPreparer (resultsColumn->getResultsView());

        resultsColumn->synchroniseFromTree();

        // During construction the width is still 0 and gives no useful bar position; resized()
        // places the bar once there is a size.
        if (getWidth() >= 1)
        {
            auto& bar = resultsColumn->getResizeBar();
            bar.setTopLeftPosition (resultsColumn->getBarPosition (getWidth()), bar.getY());
        }
    }
    else
    {
        // An action still waiting would select a file in the pane that is about to go.
        afterSelectionAction = nullptr;
        resultsColumn.reset();
    }

    // Rows of the other layout have the wrong components, heights and children.
    setNewRoot();
    resized();
    repaint();

    if (auto* options = getOptions())
        options->setValue (doublePaneKey, shouldShowDoublePane);
}

void CloudItemTree::setResultsViewPreparer (std::function<void (SvFilterResultsView&)> preparer)
{
    resultsViewPreparer = std::move (preparer);

    // A pane that exists already is prepared now, and one made later is prepared in
    // setDoublePaneView(), so the preparer may be set before or after the layout is chosen.
    if (resultsViewPreparer != nullptr && resultsColumn != nullptr)
        resultsViewPreparer (resultsColumn->getResultsView());
}

std::pair<juce::String, juce::String> CloudItemTree::getPlaceholderTexts (bool filterSearchRunning)
{
    if (filterSearchRunning)
        return {"Please wait", "\n\nLooking for sounds..."};

    return {"Library View", "\n\nSelect a folder from the left to see its contents here"};
}

bool CloudItemTree::isFilterSearchRunning() const
{
    return filterSearching;
}

// With a results pane the chain runs from the tree to the pane's commands and then to the target
// the tree would have had by itself. The link is renewed on each call. The base class is named
// explicitly because a plain call would come back to this method without end.
juce::ApplicationCommandTarget* CloudItemTree::getNextCommandTarget()
{
    if (resultsColumn != nullptr)
        if (auto* commands = resultsColumn->getResultsView().getCommands())
        {
            // The pane hands on to where the tree would, so the player's commands stay reachable
            // in this layout too.
            commands->setNextCommandTarget (ApplicationCommands::getNextCommandTarget());
            return commands;
        }

    return ApplicationCommands::getNextCommandTarget();
}

void CloudItemTree::columnsChanged()
{
    // The header is at least as wide as its columns together, so a changed column needs a new
    // layout and not only a repaint.
    view.markDirtyAndRepaint();
    resized();
    repaint();
}

void CloudItemTree::optionsChanged (const juce::Identifier& key)
{
    // Only these two keys take effect from here. The layout and the small packs are updated by
    // their own setters, which also store the value, and the pre-download count is read once, in
    // the constructor.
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
    // JUCE timers repeat until they are stopped, so each branch stops its own timer to make it
    // fire once.
    if (timerId == typeaheadTimerId)
    {
        typeaheadText.clear();
        stopTimer (typeaheadTimerId);
    }
    else if (timerId == resultsRefreshTimerId)
    {
        // A selected folder's children changed: its results are searched again, less often the
        // more often that happened since the folder selection reached the pane. Silently: the
        // list is replaced only when other items come back, and the items selected stay selected.
        ++resultsRetryCount;
        stopTimer (resultsRefreshTimerId);

        if (resultsColumn != nullptr)
            resultsColumn->getResultsView().runSearch (true, true, true);
    }
}

void CloudItemTree::startResultsRefreshTimer (int intervalMs)
{
    // Starting a timer that is already running restarts its countdown, so several changes in quick
    // succession lead to one search after the last of them.
    startTimer (resultsRefreshTimerId, intervalMs);
}

//==============================================================================
int CloudItemTree::getTotalColumnWidth()
{
    // Answers at least 1, also while there is no header or when its columns add up to 0.
    return header != nullptr ? juce::jmax (1, header->getTotalWidth()) : 1;
}

void CloudItemTree::filterChildUuids (std::vector<juce::Uuid>& childUuids) const
{
    filter.apply (childUuids);
}

//==============================================================================
void CloudItemTree::resized()
{
    const auto width = getWidth(), height = getHeight();

    if (resultsColumn != nullptr)
    {
        auto& bar = resultsColumn->getResizeBar();
        // The bar is moved first, because the widths of the pane and the tree are worked out from
        // its x position further down.
        bar.setTopLeftPosition (resultsColumn->getBarPosition (width), bar.getY());
    }

    // Limited to the component's own height, so that the height left over below the toolbar is 0
    // in a very low window and not negative.
    const auto toolbarHeight = juce::jmin (
        height, toolbarRows * toolbarRowHeight + (resultsColumn != nullptr ? doublePaneToolbarExtra : plainToolbarExtra));

    if (filterToolbar != nullptr)
        filterToolbar->setBounds (0, 0, width, toolbarHeight);

    auto y = toolbarHeight;
    auto h = height - y;
    juce::Rectangle<int> area (leftMargin, y, juce::jmax (width - leftMargin, 0), h);

    header->setVisible (resultsColumn == nullptr);

    if (resultsColumn != nullptr)
    {
        auto& bar = resultsColumn->getResizeBar();
        bar.setBounds (bar.getX(), y, VerticalResizeBar::barWidth, h);

        // The pane gets what lies to the right of the bar. With a width of 1000, a margin of 10
        // and a bar 6 wide at x 400, the area is 990 wide and the pane 594 (1000 - 6 - 400). It
        // starts at 990 - 594 + 10 = 406, right after the bar, and the tree keeps 396.
        const auto paneWidth = juce::jmin (area.getWidth(), width - VerticalResizeBar::barWidth - bar.getX());
        resultsColumn->getResultsView().setBounds (area.getWidth() - paneWidth + leftMargin, y, paneWidth, h);
        area.setWidth (area.getWidth() - paneWidth);
        view.setBounds (area);
        return;
    }

    const auto headerH = juce::jmin (h, headerHeight);
    const auto scrollX = view.getViewport() != nullptr ? view.getViewport()->getViewPositionX() : 0;
    header->setBounds (leftMargin, y, juce::jmax (getTotalColumnWidth(), width), headerH);
    // Applies the current sideways scroll again, since setBounds() has just put the header back at
    // the margin and no scroll event need follow a resize.
    header->setTopLeftPosition (leftMargin - scrollX, y);
    area.removeFromTop (headerH);

    view.setBounds (area);
}

juce::Rectangle<int> CloudItemTree::getResultsArea() const
{
    return resultsColumn != nullptr ? resultsColumn->getResultsView().getBounds() : juce::Rectangle<int>();
}

void CloudItemTree::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::searchRowBg);

    // The placeholder is needed only when there is a pane that is hidden; otherwise the background
    // is all there is to paint.
    if (resultsColumn == nullptr || resultsColumn->getResultsView().isVisible())
        return;

    const auto area = getResultsArea();
    g.setColour (juce::Colour (SvColours::searchRowBg).brighter (0.03f));
    g.fillRect (area);

    const auto [title, body] = getPlaceholderTexts (isFilterSearchRunning());
    const auto textColour = juce::Colour (SvColours::searchRowTextFg);
    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (title, juce::Font ("Montserrat", "Bold", 20.0f), textColour);
    text.append (body, juce::Font ("Montserrat", "Semibold", 16.0f), textColour.withMultipliedAlpha (0.5f));

    juce::TextLayout layout;
    layout.createLayout (text, (float)area.getWidth());
    // Keeps the full width but only the text's height, which centres the block vertically: text
    // 100 high in an area 300 high starts 100 below its top.
    layout.draw (g, area.toFloat().withSizeKeepingCentre ((float)area.getWidth(), layout.getHeight()));
}

//==============================================================================
void CloudItemTree::treeItemSelectionChanged (SvTreeItem& item, bool isNowSelected)
{
    // Only a flag is set, because one click can change several rows and each reports by itself;
    // the list is rebuilt once, when it is next needed.
    selectionListValid = false;

    if (isNowSelected)
    {
        if (auto* root = view.getRootItem())
        {
            const auto row = item.getRowNumberInTree();
            // One is taken off for the root, which counts as a row but is hidden.
            preDownloadWindow.rowCount = root->getNumRowsShown() - 1;
            // The step has to be taken before currentRow is overwritten. Going from row 7 to row 8
            // gives 1 and looks ahead; going from 7 to 20 gives 13, for which getRowsAhead()
            // returns nothing.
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
                // A row without a tree item of this type keeps its place as an empty reference,
                // whereas folders are left out of the list altogether.
                preDownloadList.push_back ({});
            }
        }
    }

    // Triggers that come before the callback runs are merged into one, so a change of many rows is
    // published once. While publication is suppressed the list is still marked stale, but nobody
    // is told.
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

    // An update without a pending publication only brings the list up to date.
    if (!publicationPending)
        return;

    if (resultsColumn != nullptr)
    {
        std::vector<juce::Uuid> folders;

        for (auto& item : selectedItems)
            folders.push_back (item.getUuid());

        // A refresh planned for the folders shown before is not wanted: the new folders are
        // searched anyway, and a refresh coming after that search would search them a second
        // time, just when the file a link asked for may have been selected in the first.
        if (resultsColumn->setFolders (folders))
            stopTimer (resultsRefreshTimerId);

        // A new selection starts the count of repeated searches from 0, so the waiting time that
        // grows with it starts over too.
        resultsRetryCount = 0;

        // The member is emptied before the call, so the action runs once, and an action that sets
        // a new one does not have it wiped afterwards.
        if (auto action = std::exchange (afterSelectionAction, nullptr))
            action();
    }
    else if (selectedItems.size() == 1)
    {
        const auto& item = selectedItems.front();

        // The history takes only files, and only those selected with reason 0; revealItem() can
        // pass another reason to keep a selection out of it.
        if (!item.isDirectory() && selectionReason == 0 && services.history != nullptr)
            services.history->add (CloudItem::collectInfo (item));

        // A single row plays, with the rows ahead of a keyboard step fetched early.
        callItemListeners (ItemReference::forItem (item), preDownloadList);
        // The reason holds for this one publication, so the user's next choice goes into the
        // history again.
        selectionReason = 0;
    }

    ++numPublications;
    // Cleared before the listeners are called: one that changes the selection sets the flag again,
    // and clearing it afterwards would lose that publication.
    publicationPending = false;
    callListeners (selectedItems.empty());
}

std::vector<CloudItem> CloudItemTree::getSelectedItems (int operationFlags)
{
    // With a pane, the selection that counts is the pane's files and not the folders selected in
    // the tree. The flags are passed on there and have no effect on the tree's own list.
    if (resultsColumn != nullptr)
        return resultsColumn->getResultsView().getSelectedItems (operationFlags);

    if (!selectionListValid)
        rebuildSelectedItems();

    return selectedItems;
}

double CloudItemTree::getSelectedBpm()
{
    if (resultsColumn != nullptr)
        return resultsColumn->getResultsView().getSelectedBpm();

    const auto items = getSelectedItems (0);

    // A tempo is given for exactly one item; none, several, or an item without the attribute give
    // -1. Text that does not start with a number comes out as 0.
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

    // Return and escape end the typed text, and false leaves the key itself to be handled
    // elsewhere.
    if ((key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::escapeKey) && plain)
    {
        typeaheadText.clear();
        return false;
    }

    const auto character = key.getTextCharacter();

    // Skips control characters and delete, as well as keys such as the arrows, whose text
    // character is 0.
    if (character < 32 || character == 127)
        return false;

    // Each character restarts the timeout and is added to the text: "K" and then "i" in time looks
    // for "ki". After the timeout the next character starts a new text.
    startTimer (typeaheadTimerId, typeaheadTimeoutMs);
    typeaheadText = (typeaheadText + juce::String::charToString (character)).toLowerCase();

    FastTreeViewItem* start = view.getRootItem();

    if (start == nullptr)
        return false;

    // Looks among the siblings of the first selected row, or among the top-level rows when nothing
    // is selected.
    if (start->countSelectedItems() > 0)
        if (auto* first = start->getSelectedItemWithIndex (0); first != nullptr && first->getParentItem() != nullptr)
            start = first->getParentItem();

    auto* parent = dynamic_cast<SvTreeItem*> (start);
    auto* match = parent != nullptr ? parent->findChildByTitlePrefix (typeaheadText) : nullptr;

    // The text is kept when nothing matches, so further characters are added to it until the
    // timeout, return or escape clears it.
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

    // In the single-pane layout files have rows of their own. With a pane, a folder is selected in
    // the tree, while for a file its parent folder is selected there and the file afterwards in
    // the pane.
    if (resultsColumn == nullptr)
        return revealItem (uuid, reason);

    // The item's pack must not be one of the hidden small ones.
    setHideSmallPacks (false);
    pendingRevealUuid = uuid;
    const auto item = CloudItem::forUuid (*database, uuid);

    if (!item.isValid())
        return false;

    if (item.isDirectory())
    {
        revealItem (uuid, reason);
        // Drops a file still waiting from an earlier call, which would otherwise be selected when
        // this folder is published.
        afterSelectionAction = nullptr;
        return true;
    }

    revealItem (item.getParentUuid(), reason);
    // Setting this after revealItem() is early enough, since the selection is published by a later
    // async update. The action checks the column again because the layout may have changed by
    // then.
    afterSelectionAction = [this, uuid]
    {
        if (resultsColumn != nullptr)
            resultsColumn->selectFile (uuid);
    };

    // The folder was the only selected row already: no publication follows to run the action.
    if (!publicationPending)
        if (auto action = std::exchange (afterSelectionAction, nullptr))
            action();

    return true;
}

bool CloudItemTree::revealItem (const juce::Uuid& uuid, int reason)
{
    // Works in two passes: first up from the item to the root to collect the chain of parents,
    // then down from the root row, opening one folder per level and selecting the last row.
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
        // An item n levels below the root needs n + 1 rounds, so the deepest one that can be
        // revealed lies at maxRevealDepth - 1. Parents that form a loop end here as well.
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

    // The chain was collected from the bottom up and is read backwards: file, folder, pack becomes
    // pack, folder, file.
    for (auto entry = chain.rbegin(); entry != chain.rend(); ++entry)
    {
        // Every row must be there to be found: a large folder still loading completes now.
        treeItem->ensureSubItemsLoaded();

        if (auto* svItem = dynamic_cast<SvTreeItem*> (treeItem))
            svItem->refreshSubItems (false);

        const auto wanted = entry->getUuid();
        FastTreeViewItem* matched = nullptr;

        // The loop goes on after a match, because the open rows that come after it have to be
        // closed too; only the path to the item stays open.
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
                // Stored for handleAsyncUpdate(), which reads it when the selection made below is
                // published.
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
                    // Opening and closing rows has moved them, so positions are worked out again
                    // before the row's y is read. A row at y 300 scrolls the view to 260, and one
                    // at y 25 to 0.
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

        // The next entry of the chain is looked for among the children of this row.
        treeItem = matched;
    }

    view.revealItem (treeItem);
    return true;
}
