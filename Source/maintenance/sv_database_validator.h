#pragma once

#include <browser/sv_view_stack.h>
#include <foundation/sv_app_services.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <unordered_map>

class SqliteStatement;
struct sqlite3;

//==============================================================================
/**
    The browser's diagnostics page ("Database Validator"): a fixed sequence of read-only checks
    over the library database and the tag catalogue, run on a thread of its own ("sv db
    validator"), shown as a list of text lines that the user can copy. It changes nothing; its
    REPAIR button stays disabled.

    The browser makes one per use of "Run diagnostics":
    @code
    auto* page = new SvDatabaseValidator (services, &viewStack);

    if (viewStack.addLayer (page, true)) // a refused page is deleted
        page->startThread();
    @endcode

    Stopping the page (CANCEL, or its deletion) interrupts the statement that is running, so that
    even an integrity check of a large file ends at once.

    Create, use and delete it on the message thread.
*/
class SvDatabaseValidator : public juce::Component,
                            public juce::Thread,
                            public juce::Button::Listener,
                            public juce::ListBoxModel,
                            public juce::AsyncUpdater,
                            public ViewStackLayer
{
public:
    /** Takes the library database and the tag catalogue from the services, which must outlive
        the page; the thread is not started.
        @param viewStack  the stack that the page is added to; CANCEL removes it from there. May
                          be null for a page that is not in a stack.
    */
    SvDatabaseValidator (const AppServices& services, ViewStack* viewStack);

    /** Stops the thread (interrupting its statement) before anything is torn down. */
    ~SvDatabaseValidator() override;

    //==============================================================================
    /** Appends a report line and shows it soon. Any thread.
        @returns the line's index, for setLine()
    */
    int addLine (const juce::String& text);

    /** Replaces the line at the index (nothing when there is none) and shows it soon. The
        progress of the file-name check rewrites its own line this way, so problem lines found
        in between keep their place. Any thread.
    */
    void setLine (int index, const juce::String& text);

    /** When the condition is false, appends the text, a space and the uuid's dashed form; shown
        with the next addLine(). Any thread.
    */
    void addLineUnless (bool condition, const juce::Uuid& uuid, const juce::String& text);

    /** A copy of the report so far. Any thread. */
    juce::StringArray getLines() const;

    //==============================================================================
    /** Reacts to a chosen entry of the row's menu: 1 copies the line, 2 every line joined with
        "\n". The menu calls it once the user chose; a row that no longer exists copies nothing.
    */
    void menuItemChosen (int row, int result);

    /** Stops the check and closes the page: removes it from the stack, which deletes it. */
    void cancel();

    //==============================================================================
    /** @internal */
    juce::String getTitle() override { return "Database Validator"; }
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
    void run() override;
    /** @internal */
    void buttonClicked (juce::Button* button) override;
    /** @internal */
    int getNumRows() override;
    /** @internal */
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    /** @internal */
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    /** @internal */
    void handleAsyncUpdate() override;

    /** Paints one line of a report list: the dialog background, the text left-justified in the
        dialog's text colour, cut short with an ellipsis. Selection is not drawn. The duplicate
        report draws its rows the same way.
    */
    static void paintReportLine (juce::Graphics& g, const juce::String& text, int width, int height);

private:
    //==============================================================================
    class StatementInterrupter;

    /** True while the thread may go on reading rows: the statement gave one and no stop was asked. */
    bool nextRow (SqliteStatement& statement);

    void checkTagCatalogue();
    void checkIntegrity();
    void countItems();
    void loadFolders();
    void checkItems();
    void checkFileNames();
    void checkAssignedTags();
    void checkTagIdMap();

    std::unordered_map<juce::Uuid, juce::Uuid> folders; // the check thread's alone
    LocalSampleDatabase* const database;
    svsdk::TagManager* const tagManager;
    ViewStack* const viewStack;

    juce::TextButton cancelButton{"CANCEL"};
    juce::TextButton repairButton{"REPAIR"};
    juce::ListBox list;

    juce::CriticalSection linesLock;
    juce::StringArray lines; // guarded by linesLock

    juce::CriticalSection connectionLock;
    sqlite3* runningConnection = nullptr; // guarded by connectionLock: the check thread's, while open

    std::unique_ptr<StatementInterrupter> interrupter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvDatabaseValidator)
};
