#pragma once

#include <browser/sv_view_stack.h>
#include <foundation/sv_app_services.h>

#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class SvDuplicateItemCache;

//==============================================================================
/**
    The browser's page "Duplicate Finder" (component name "Duplicate Report"): the items of the
    library that share their content, as a readable report. Totals come first; then, for files
    over 200 KiB, every group of duplicates that involves the user's own files, each item marked
    as a user item or a shop item.

    The browser opens at most one:
    @code
    if (viewStack.showLayerNamed ("Duplicate Report") == nullptr)
    {
        auto* page = new SvDuplicateReport (services, &viewStack);

        if (viewStack.addLayer (page, true)) // a refused page is deleted
            page->startSearch();
    }
    @endcode

    The rows are worked out on the duplicate finder's thread and handed to the page on the
    message thread, so a page closed meanwhile is never touched. Create, use and delete it on the
    message thread.
*/
class SvDuplicateReport : public juce::Component,
                          public juce::ListBoxModel,
                          public juce::AsyncUpdater,
                          public ViewStackLayer
{
public:
    /** Asks the browser to show an item in the library (the page's "Show Item in Library"). */
    using ShowItemInLibrary = SimpleMessageManager::Message<20, juce::Uuid>;

    /** One line of the report: the null uuid for headings and totals, the item's for item rows. */
    struct Row
    {
        juce::String text;
        juce::Uuid uuid = juce::Uuid::null(); // juce::Uuid() would be a random one
    };

    /** Takes the library database and the message bus from the services, which must outlive the
        page. Nothing is searched until startSearch().
        @param viewStack  the stack the page is added to; "Show Item in Library" removes it from
                          there. May be null for a page that is not in a stack.
    */
    SvDuplicateReport (const AppServices& services, ViewStack* viewStack);

    ~SvDuplicateReport() override;

    /** Asks the library's duplicate finder for a run; the report fills in once it has ended. */
    void startSearch();

    /** The report's rows for the finder's latest groups: totals, then the groups over 200 KiB
        that hold a user item. Reads the library on the calling thread.
    */
    static std::vector<Row> buildRows (LocalSampleDatabase& database, const SvDuplicateItemCache& finder);

    /** Appends a row and shows it soon. Any thread. */
    void addRow (const juce::String& text, const juce::Uuid& uuid);

    /** Appends rows, shown with one update. Any thread. */
    void addRows (const std::vector<Row>& newRows);

    /** A copy of the rows so far. Any thread. */
    std::vector<Row> getRows() const;

    /** The entries of the menu for a row: 1 "Show Item in Library" (a row with an item), 2 "Copy
        line to clipboard" (an existing row) and always 3 "Copy all to clipboard".
    */
    juce::PopupMenu makeMenuForRow (int row) const;

    /** Reacts to a chosen menu entry for the row: 1 posts ShowItemInLibrary and closes the page
        (it is deleted), 2 copies the row's text, 3 every row's text joined with "\n". A row that
        no longer exists does nothing.
    */
    void menuItemChosen (int row, int result);

    //==============================================================================
    /** @internal */
    juce::String getTitle() override { return "Duplicate Finder"; }
    /** @internal */
    juce::Component* getComponent() override { return this; }
    /** @internal Not restored with the workspace: writes nothing. */
    void addToWorkspace (WorkspaceData&) override {}
    /** @internal A text report: nothing on it to audition. */
    bool allowsAuditionPlayer() override { return false; }
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    int getNumRows() override;
    /** @internal */
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    /** @internal */
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    /** @internal */
    void handleAsyncUpdate() override;

private:
    //==============================================================================
    LocalSampleDatabase* const database;
    ViewStack* const viewStack;
    SimpleMessageManager* const messageBus;
    juce::ListBox list;

    juce::CriticalSection rowsLock;
    std::vector<Row> rows; // guarded by rowsLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvDuplicateReport)
};
