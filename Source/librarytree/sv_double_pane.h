#pragma once

#include "sv_cloud_item_tree.h"

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_page_search_context.h>
#include <results/sv_filter_results_view.h>
#include <svsdk/sv_search_query.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    The bar between the folders and the results pane of the double-pane layout. Dragging it
    stores its position as a fraction of the tree's width in "user_library_results_column_width"
    and lays the tree out again; the tree places it from that fraction.
*/
class CloudItemTree::VerticalResizeBar : public juce::Component
{
public:
    explicit VerticalResizeBar (CloudItemTree& tree);

    /** How close to either edge of the tree a drag may take the bar. */
    static constexpr int edgeMargin = 50;

    /** The bar's width. */
    static constexpr int barWidth = 4;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    /** @internal */
    void mouseDrag (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void storeRatio (int xInTree);

    CloudItemTree& tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalResizeBar)
};

//==============================================================================
/**
    The right-hand pane of the double-pane layout: a results view of what the folders selected in
    the tree contain.

    The pane searches with a query of its own that follows the tree's filter query: whatever the
    tree's query says, limited to the selected folders ("folders"), and "all:yes" when the tree's
    query has no criteria so that a folder lists everything. Edits made through the pane (tags,
    text) flow back into the tree's query without either of those two. The results view is shown
    only while the query has criteria and names a folder; the tree paints a placeholder instead.

    Selections made in the pane are passed on to the tree's own listeners, so everything that
    follows the tree (sidebars, audition) follows the files picked here.

    Message thread only.
*/
class CloudItemTree::ResultsColumn : private CloudItemSelectionProvider::Listener,
                                     private svsdk::SearchQuery::Listener,
                                     private juce::Timer
{
public:
    explicit ResultsColumn (CloudItemTree& tree);
    ~ResultsColumn() override;

    /** The option that stores the bar's position as a fraction of the tree's width. */
    static const juce::Identifier widthRatioKey;

    /** The text query that lists everything. */
    static constexpr const char* listEverythingText = "all:yes";

    /** How often a file asked for by selectFile() is looked for, and how many times. */
    static constexpr int selectRetryMs = 500;
    static constexpr int maxSelectAttempts = 60;

    /** The stored fraction, read for a layout: clamped to [0.1, 0.9]; an absent, unreadable or
        non-finite value reads as 0 and so as 0.1.
    */
    static double readWidthRatio (const juce::var& storedValue);

    /** The bar's x for a tree of this width, from the stored fraction. */
    int getBarPosition (int treeWidth) const;

    /** Copies the tree's query into the pane's, keeping the pane's folders; "all:yes" when that
        leaves no criteria. Then updates the visibility.
    */
    void synchroniseFromTree();

    /** The results view is visible only while the pane's query has criteria and names a folder. */
    void updateVisibility();

    /** The folders whose contents the pane lists, in order. Other folders than before cancel a
        file still looked for.
        @returns true when they are other folders than before
    */
    bool setFolders (const std::vector<juce::Uuid>& folderUuids);

    /** The "folders" text of a list of folders: each uuid as 32 lower-case hexadecimal digits
        followed by one space.
    */
    static juce::String foldersText (const std::vector<juce::Uuid>& folderUuids);

    /** Selects the file in the results of the pane's current folders; while those are not in
        yet (the rows shown may still be those of the folders before), tries again every
        selectRetryMs (at most maxSelectAttempts times).
    */
    void selectFile (const juce::Uuid& fileUuid);

    /** The file selectFile() still looks for; null when none. */
    juce::Uuid getPendingFile() const noexcept { return pendingFile; }

    /** One more attempt at the pending file (what the retry timer does); starts the search for
        the current folders first if the results view has not started it yet.
    */
    void retryPendingSelection();

    //==============================================================================
    VerticalResizeBar& getResizeBar() noexcept { return resizeBar; }
    SvFilterResultsView& getResultsView() noexcept { return *resultsView; }
    svsdk::SearchQuery& getQuery() noexcept { return columnQuery; }

private:
    void selectionChanged (CloudItemSelectionProvider*, bool isEmpty) override;
    void itemsTriggered (CloudItemSelectionProvider*, ItemReference item, std::vector<ItemReference> items) override;
    void searchQueryChanged() override;
    void timerCallback() override { retryPendingSelection(); }
    bool selectPendingFileIfListed();
    void stopLookingForFile();

    CloudItemTree& tree;
    VerticalResizeBar resizeBar;
    svsdk::SearchQuery columnQuery;

    // The tree's query as last taken over, without folders: a pane change that leaves the
    // pane's query equal to it is the pane's own follow-up (or stale), not an edit to send back.
    svsdk::SearchQuery takenOver;
    PageSearchContext columnContext;
    std::unique_ptr<SvFilterResultsView> resultsView;
    juce::Uuid pendingFile = juce::Uuid::null();
    int selectAttempts = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResultsColumn)
};
