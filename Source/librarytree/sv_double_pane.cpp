#include "sv_double_pane.h"

#include <svsdk/sv_ids.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_app_options.h>

#include <cmath>

namespace
{
constexpr double minimumWidthRatio = 0.1;
constexpr double maximumWidthRatio = 0.9;

/** The results view's options for the pane: it searches whenever its query changes. */
SvFilterResultsView::Options makeDoublePaneViewOptions()
{
    SvFilterResultsView::Options options;
    options.randomSeed = (juce::uint32)juce::Random::getSystemRandom().nextInt();
    options.autoSearch = true;
    return options;
}
} // namespace

const juce::Identifier CloudItemTree::ResultsColumn::widthRatioKey{"user_library_results_column_width"};

//==============================================================================
CloudItemTree::VerticalResizeBar::VerticalResizeBar (CloudItemTree& treeToUse) : tree (treeToUse)
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

void CloudItemTree::VerticalResizeBar::paint (juce::Graphics& g)
{
    const auto background = juce::Colour (SvColours::filterToolbarBg);
    g.fillAll (background.contrasting (isMouseOver() ? 0.2f : 0.0f));
}

void CloudItemTree::VerticalResizeBar::mouseDrag (const juce::MouseEvent& e)
{
    const auto x = e.getEventRelativeTo (&tree).x;
    const auto clamped = juce::jlimit (edgeMargin, juce::jmax (edgeMargin, tree.getWidth() - edgeMargin), x);
    setTopLeftPosition (clamped, 0);
    storeRatio (x);
    tree.resized();
}

void CloudItemTree::VerticalResizeBar::mouseUp (const juce::MouseEvent& e)
{
    storeRatio (e.getEventRelativeTo (&tree).x);
}

void CloudItemTree::VerticalResizeBar::storeRatio (int xInTree)
{
    // A tree without width has no fraction: dividing by it would store an infinity.
    if (tree.getWidth() <= 0)
        return;

    if (auto* options = tree.getServices().appOptions)
        options->setValue (ResultsColumn::widthRatioKey, (double)xInTree / (double)tree.getWidth());
}

//==============================================================================
CloudItemTree::ResultsColumn::ResultsColumn (CloudItemTree& treeToUse)
    : tree (treeToUse),
      resizeBar (treeToUse),
      columnQuery (nullptr, treeToUse.getServices().tagManager),
      takenOver (nullptr, treeToUse.getServices().tagManager)
{
    columnContext = tree.getDisplayContext();
    columnContext.query = &columnQuery;
    columnQuery.addListener (this);

    resultsView = std::make_unique<SvFilterResultsView> (tree.getServices(), columnContext, tree.getHeight(),
                                                        makeDoublePaneViewOptions());

    // The pane lists the library's own files, from its first search on (the view has not
    // searched yet: its query has no criteria before it takes over the tree's).
    resultsView->setSearchMode (1);
    synchroniseFromTree();
    resultsView->addListener (this);

    // In this layout the session files are listed here, not in the tree: a double-click on one
    // opens it as a double-click on its tree row would.
    resultsView->openSessionFile = [this] (const juce::File& file)
    {
        if (tree.openSessionFile != nullptr)
            tree.openSessionFile (file);
    };
}

CloudItemTree::ResultsColumn::~ResultsColumn()
{
    stopTimer();
    resultsView->removeListener (this);
    resultsView.reset();
    columnQuery.removeListener (this);
}

//==============================================================================
double CloudItemTree::ResultsColumn::readWidthRatio (const juce::var& storedValue)
{
    // An options file read back holds the number as text, which converts the same way.
    auto ratio = storedValue.isVoid() ? 0.0 : (double)storedValue;

    // A damaged options file can hold an infinity or NaN, which no clamp turns into a position.
    if (!std::isfinite (ratio))
        ratio = 0.0;

    return juce::jlimit (minimumWidthRatio, maximumWidthRatio, ratio);
}

int CloudItemTree::ResultsColumn::getBarPosition (int treeWidth) const
{
    const auto* options = tree.getServices().appOptions;
    const auto ratio = readWidthRatio (options != nullptr ? options->getValue (widthRatioKey) : juce::var());
    return (int)(ratio * treeWidth);
}

//==============================================================================
void CloudItemTree::ResultsColumn::synchroniseFromTree()
{
    // The pane's folders are its own: the tree's query never holds any.
    const auto folders = columnQuery.getProperty (svsdk::Ids::folders);
    takenOver = tree.getFilterQuery();
    takenOver.setProperty (svsdk::Ids::folders, juce::String());
    columnQuery = tree.getFilterQuery();
    columnQuery.setProperty (svsdk::Ids::folders, folders.isVoid() ? juce::var (juce::String()) : folders);

    if (!columnQuery.hasAnyCriteria())
        columnQuery.setProperty (svsdk::Ids::string, juce::String (listEverythingText));

    updateVisibility();
}

void CloudItemTree::ResultsColumn::updateVisibility()
{
    const auto shouldShow = columnQuery.hasAnyCriteria() && !columnQuery.getFolders().empty();

    if (resultsView->isVisible() != shouldShow)
    {
        resultsView->setVisible (shouldShow);
        tree.repaint();
    }
}

juce::String CloudItemTree::ResultsColumn::foldersText (const std::vector<juce::Uuid>& folderUuids)
{
    juce::String text;

    for (auto& uuid : folderUuids)
        text << juce::String::toHexString (uuid.getRawData(), 16, 0).toLowerCase() << " ";

    return text;
}

bool CloudItemTree::ResultsColumn::setFolders (const std::vector<juce::Uuid>& folderUuids)
{
    const auto text = foldersText (folderUuids);

    // A file looked for in the folders shown before is not wanted in the new ones; the same
    // folders published again (the tree's rows were rebuilt) still hold it.
    const auto changed = columnQuery.getProperty (svsdk::Ids::folders).toString() != text;

    if (changed)
        stopLookingForFile();

    columnQuery.setProperty (svsdk::Ids::folders, text);
    updateVisibility();
    return changed;
}

void CloudItemTree::ResultsColumn::searchQueryChanged()
{
    updateVisibility();

    svsdk::SearchQuery edited (columnQuery);

    if (edited.getProperty (svsdk::Ids::string).toString() == listEverythingText)
        edited.setProperty (svsdk::Ids::string, juce::String());

    edited.setProperty (svsdk::Ids::folders, juce::String());

    // Folder changes and the pane taking over the tree's query come back here too; they, and a
    // notice that arrives after the tree's query moved on, must not overwrite the tree's query.
    if (edited == takenOver)
        return;

    takenOver = edited;
    tree.getFilterQuery() = edited;
}

//==============================================================================
void CloudItemTree::ResultsColumn::selectFile (const juce::Uuid& fileUuid)
{
    stopLookingForFile();
    pendingFile = fileUuid;

    if (!selectPendingFileIfListed())
        startTimer (selectRetryMs);
}

void CloudItemTree::ResultsColumn::retryPendingSelection()
{
    if (pendingFile.isNull())
    {
        stopTimer();
        return;
    }

    // The search for the folders starts when the pane's query tells of its change; should that
    // not have come, it starts here, so that the file is looked for in the folders' own rows.
    if (resultsView->isVisible() && !resultsView->showsResultsOfCurrentQuery())
        resultsView->runSearch (false, false, false);

    if (!selectPendingFileIfListed() && ++selectAttempts >= maxSelectAttempts)
        stopLookingForFile();
}

bool CloudItemTree::ResultsColumn::selectPendingFileIfListed()
{
    // Until the search for the new folders has started, the rows are those of the folders (or
    // the whole library) listed before, which may hold the file too: selected there, it would
    // be unselected again a turn later, when that search clears the list.
    if (!resultsView->showsResultsOfCurrentQuery() || !resultsView->selectItem (pendingFile, 0))
        return false;

    stopLookingForFile();
    return true;
}

void CloudItemTree::ResultsColumn::stopLookingForFile()
{
    stopTimer();
    pendingFile = juce::Uuid::null();
    selectAttempts = 0;
}

//==============================================================================
void CloudItemTree::ResultsColumn::selectionChanged (CloudItemSelectionProvider*, bool isEmpty)
{
    tree.callListeners (isEmpty);
}

void CloudItemTree::ResultsColumn::itemsTriggered (CloudItemSelectionProvider*, ItemReference item,
                                                   std::vector<ItemReference> items)
{
    tree.callItemListeners (item, items);
}
