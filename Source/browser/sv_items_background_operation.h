#pragma once

#include <database/cloud_item.h>
#include <database/sv_performed_edit_hand_over.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class LocalSampleDatabase;

//==============================================================================
namespace SvItemsBackgroundOperation
{
/** What an operation over items does; any of them may be empty (an empty one is skipped). */
struct Callbacks
{
    std::function<void()> onStart;            ///< worker thread, once, after the transaction has begun
    std::function<void (CloudItem*)> perItem; ///< worker thread, per owned file (and folder with includeFolders)
    std::function<void()> onFinish;           ///< worker thread, once, after the last item, before the commit
    std::function<void()> onComplete;         ///< message thread, once the worker has ended
};

/** Flag bits of an operation. */
enum Flags
{
    callerFlag = 1,         ///< not read by the operation; callers set it
    includeFolders = 2,     ///< perItem is also called for owned folders, before their contents
    skipOwnershipTest = 4,  ///< every item counts as the user's own
    noDescent = 16,         ///< folders are not descended into (nor their contents counted)
    noTransaction = 32      ///< the items are not walked inside one library transaction
};
} // namespace SvItemsBackgroundOperation

//==============================================================================
/**
    The modal overlay of an operation over items: it runs the work on a thread of its own, shows
    a panel with a line of text, a progress bar and a "CANCEL" button over its parent, and calls
    the completion on the message thread once the work has returned.

    The panel is painted from the fourth tick of its 100 ms timer and the bar and button appear
    on the fifth, so that short operations do not flash it. The thread's connection to the
    library is closed before the work counts as finished.
*/
class SvProgressBarTask : private juce::Thread, public juce::Component, private juce::Timer
{
public:
    using Work = std::function<void (SvProgressBarTask&)>;

    /** Starts the thread and the timer at once. Message thread.

        @param database     the library whose per-thread connection the work uses
        @param work         run on the task's thread; should look at isCancelRequested()
        @param completion   called on the message thread after the work has returned
    */
    SvProgressBarTask (LocalSampleDatabase& database, Work work, std::function<void()> completion);

    /** Stops the thread (stopThreadOrCrash) before the members go. */
    ~SvProgressBarTask() override;

    //==============================================================================
    /** True once "CANCEL" was pressed (or cancel() called). Any thread. */
    bool isCancelRequested() const noexcept { return cancelRequested.load(); }

    /** What "CANCEL" does: the work stops at its next look. Message thread. */
    void cancel();

    /** The bar's value: 0 to 1, or any value outside that range for a bar that moves without
        showing one. Any thread; shown at the next tick.
    */
    void setProgress (double newProgress) noexcept { sharedProgress = newProgress; }

    /** The value last given to setProgress(). Any thread. */
    double getProgress() const noexcept { return sharedProgress.load(); }

    /** The line of text on the panel. Any thread. */
    void setStatusText (const juce::String& newText);

    /** The line of text on the panel. Any thread. */
    juce::String getStatusText() const;

    /** True once the work has returned. Any thread. */
    bool hasFinished() const noexcept { return finished.load(); }

    /** True when called on the task's own thread. */
    bool isTaskThread() const noexcept { return juce::Thread::getCurrentThreadId() == getThreadId(); }

    /** True once the panel is painted (from the fourth tick); the bar and "CANCEL" follow. */
    bool isPanelShown() const noexcept { return revealCountdown <= 0; }

    /** The "CANCEL" button. */
    juce::Button& getCancelButton() noexcept { return cancelButton; }

    /** The progress bar. */
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void parentSizeChanged() override;
    /** @internal */
    void parentHierarchyChanged() override;

private:
    void run() override;
    void timerCallback() override;
    void fillParent();

    std::atomic<bool> cancelRequested{false}, finished{false};
    juce::Rectangle<int> panelArea, textArea;
    int revealCountdown = 4;
    std::atomic<double> sharedProgress{0.0}; // written by the worker
    double progress = 0.0;                   // the bar's copy, written on the message thread only
    juce::ProgressBar progressBar{progress};
    const std::function<void()> completion;
    const Work work;
    mutable juce::SpinLock statusLock;
    juce::String statusText; // guarded by statusLock
    juce::String paintedStatusText;
    juce::TextButton cancelButton{"CANCEL"};
    LocalSampleDatabase& database;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvProgressBarTask)
};

//==============================================================================
/**
    Runs one operation over library items at a time, off the message thread: the items are walked
    on the progress overlay's thread inside one library transaction (unless the flags say
    otherwise), folders are descended into, items the user does not own are skipped and counted
    for a notice, and a second operation is refused while one runs.

    The walk commits and reopens its transaction once it has been open for more than five
    seconds, so that other writers of the library are not held up for the whole operation.

    Message thread, apart from performUndoableEdit().
*/
class SvItemsBackgroundOperationManager
{
public:
    /** @param database      the library whose transaction the operations use; its items are the
                             user's own
        @param parent        the component that the progress overlay covers
        @param undoManager   where the operations' undoable edits are entered, as one step each
    */
    SvItemsBackgroundOperationManager (LocalSampleDatabase& database, juce::Component& parent,
                                       juce::UndoManager& undoManager);

    /** Stops a running operation (its completion is not called). */
    ~SvItemsBackgroundOperationManager();

    /** Starts the operation over the items, or refuses (false, no callback called, the error
        "operation already in progress" logged) while another runs.

        More than confirmationThreshold affected items are first confirmed by the user ("Lots of
        items selected"); the operation then starts only after "Yes", and true only means that
        the question was asked.

        @param limit   stop after this many processed entries; -1 for no limit
    */
    bool startOperation (SvItemsBackgroundOperation::Callbacks callbacks, int flags,
                         std::vector<CloudItem> items, int limit);

    /** Tells onAnswer whether an operation over the items may go ahead: at once (true) for at most
        confirmationThreshold affected items, else once the user has answered "Lots of items
        selected" (true only for "Yes"). The answer comes on the message thread.
    */
    static void confirmLargeOperation (const std::vector<CloudItem>& items, int flags,
                                       std::function<void (bool)> onAnswer);

    /** The number of items an operation would affect, as the question gives it: the items
        themselves and, unless noDescent is set, the files below each folder among them.
    */
    static int countAffectedItems (const std::vector<CloudItem>& items, int flags);

    /** The number of files below a folder at any depth: the library's count cache's figure, or
        counted from the rows while the cache has none. 0 for a file.
    */
    static int countFilesBelow (const CloudItem& folder);

    /** The largest number of items changed without asking first. */
    static constexpr int confirmationThreshold = 200;

    /** Performs an undoable edit now. Called by an operation's callback on its worker thread, the
        edit joins the operation's undo step, which enters the undo manager on the message thread
        once the walk has ended, without being performed again. Called anywhere else, it is only
        performed (not undoable). Answers what the edit's perform() answered.
    */
    bool performUndoableEdit (std::unique_ptr<juce::UndoableAction> edit);

    /** True while an operation runs (until its completion has been called). */
    bool isRunning() const noexcept { return current != nullptr; }

    /** The running operation's overlay, or null. */
    SvProgressBarTask* getTask() const noexcept { return isRunning() ? task.get() : nullptr; }

    /** Answers the time in milliseconds that the walk's transaction renewal reads. */
    using Clock = std::function<juce::uint32()>;

    /** Replaces the millisecond counter read by later operations (tests step one of their own). */
    void setClock (Clock newClock) { clock = std::move (newClock); }

    class CloudItemsOperation;

private:
    void launch (SvItemsBackgroundOperation::Callbacks callbacks, int flags, std::vector<CloudItem> items,
                 int limit);
    void finish();

    std::unique_ptr<CloudItemsOperation> current;
    LocalSampleDatabase& database;
    juce::Component& parent;
    juce::UndoManager& undoManager;
    PerformedEditHandOver editHandOver{undoManager};
    std::unique_ptr<SvProgressBarTask> task, retiredTask;
    Clock clock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SvItemsBackgroundOperationManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvItemsBackgroundOperationManager)
};
