#pragma once

#include <database/cloud_item.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class LocalSampleDatabase;

//==============================================================================
namespace SvItemsBackgroundOperation
{
/** What an operation over items does; any of them may be empty. */
struct Callbacks
{
    std::function<void()> onStart;            ///< worker thread, once, before the first item
    std::function<void (CloudItem*)> perItem; ///< worker thread, once per item
    std::function<void()> onFinish;           ///< worker thread, once, after the last item
    std::function<void()> onComplete;         ///< message thread, once the worker has ended
};

/** Flag bits of an operation. */
enum Flags
{
    callerFlag = 1,    ///< not read by the operation; callers set it
    noTransaction = 32 ///< the items are not walked inside one library transaction
};
} // namespace SvItemsBackgroundOperation

//==============================================================================
/**
    The modal overlay of an operation over items: it runs the work on a thread of its own, shows
    a panel with a progress bar and a "CANCEL" button over its parent, and calls the completion on
    the message thread once the work has returned.

    The panel shows only after a few ticks of its 100 ms timer, so that short operations do not
    flash it. The thread's connection to the library is closed when the thread ends.
*/
class SvProgressBarTask : public juce::Component, private juce::Thread, private juce::Timer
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

    /** The bar's value, 0 to 1. Any thread; shown at the next tick. */
    void setProgress (double newProgress) noexcept { progress = newProgress; }

    /** True once the work has returned. Any thread. */
    bool hasFinished() const noexcept { return finished.load(); }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void parentSizeChanged() override;

private:
    void run() override;
    void timerCallback() override;

    LocalSampleDatabase& database;
    const Work work;
    const std::function<void()> completion;

    std::atomic<bool> cancelRequested{false}, finished{false};
    double progress = 0.0; // written by the worker, read by the bar on the message thread
    int revealCountdown = 4;
    juce::Rectangle<int> panelArea, textArea;
    juce::ProgressBar progressBar{progress};
    juce::TextButton cancelButton{"CANCEL"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvProgressBarTask)
};

//==============================================================================
/**
    Runs one operation over library items at a time, off the message thread: the items are walked
    on the progress overlay's thread inside one library transaction (unless the flags say
    otherwise), and a second operation is refused while one runs.

    Walks the items it is given; folders are passed to perItem like files, not descended into.
    Message thread.
*/
class SvItemsBackgroundOperationManager
{
public:
    /** @param database   the library whose transaction the operations use
        @param parent     the component that the progress overlay covers
    */
    SvItemsBackgroundOperationManager (LocalSampleDatabase& database, juce::Component& parent);

    /** Stops a running operation (its completion is not called). */
    ~SvItemsBackgroundOperationManager();

    /** Starts the operation over the items, or refuses (false, no callback called, the error
        "operation already in progress" logged) while another runs.

        More than confirmationThreshold items are first confirmed by the user ("Lots of items
        selected"); the operation then starts only after "Yes", and true only means that the
        question was asked.

        @param limit   stop after this many items; -1 for no limit
    */
    bool startOperation (SvItemsBackgroundOperation::Callbacks callbacks, int flags,
                         std::vector<CloudItem> items, int limit);

    /** The largest number of items changed without asking first. */
    static constexpr size_t confirmationThreshold = 200;

    /** True while an operation runs (until just after its completion has been called). */
    bool isRunning() const noexcept { return task != nullptr; }

    /** The running operation's overlay, or null. */
    SvProgressBarTask* getTask() const noexcept { return task.get(); }

private:
    void launch (SvItemsBackgroundOperation::Callbacks callbacks, int flags, std::vector<CloudItem> items,
                 int limit);

    LocalSampleDatabase& database;
    juce::Component& parent;
    std::unique_ptr<SvProgressBarTask> task;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SvItemsBackgroundOperationManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvItemsBackgroundOperationManager)
};
