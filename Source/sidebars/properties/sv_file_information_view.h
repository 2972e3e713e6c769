#pragma once

#include "sv_properties_header.h"

#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <foundation/sv_thread_pool.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/**
    One row of the "File Information" panel: a label, a value computed on the thread pool
    ("calculating..." until it arrives) and an optional command button below.

    A new set of items asks the row's running job to stop and starts a new one at once: the
    message thread never waits for the old job, and whatever it still delivers is dropped, so an
    old result never overwrites a newer selection's.

    Message thread only; value functions run on pool threads with their own copy of the items.
*/
class FileInfoComponent : public juce::Component
{
public:
    /** Answers true once the job has been asked to stop. Any thread. */
    using StopTest = std::function<bool()>;

    /** Computes the value text of a set of items; once shouldStop answers true it may give up
        with an empty text, which leaves the row calculating.
    */
    using ValueFunction = std::function<juce::String (const std::vector<CloudItem>&, const StopTest& shouldStop)>;
    using ItemsTest = std::function<bool (const std::vector<CloudItem>&)>;

    /** The pool job of one set of items; named "job".

        A superseded job is stopped through its own flag rather than the pool's exit request: a
        pool job told to exit before it starts is dropped unrun and never delivered, so it would
        stay listed for the pool's lifetime. With the flag it runs, returns at once and is
        delivered (and ignored), which removes it.
    */
    class Job : public SvThreadPool::Job<juce::Component>
    {
    public:
        Job (SvThreadPool& pool, FileInfoComponent& row, std::vector<CloudItem> items, ValueFunction function,
             juce::int64 generation, std::shared_ptr<std::atomic<bool>> stopRequested);
        JobStatus run() override;
        void finished (juce::Component& owner) override;

    private:
        const std::vector<CloudItem> items;
        const ValueFunction valueFunction;
        const juce::int64 generation;
        const std::shared_ptr<std::atomic<bool>> stopRequested;
        juce::String result;
    };

    /** @param commandId, buttonText  the row's button; no button when buttonText is empty
        @param buttonVisibleWhen      shows the button only for the items it accepts; empty: always
        @param icon                   drawn at the right end of the value; 0 for none
        @param iconShownWhen          draws the icon only for the items it accepts; empty: always
    */
    FileInfoComponent (const SystemContext* services, const juce::String& label, ValueFunction valueFunction,
                       int commandId = 0, const juce::String& buttonText = {}, ItemsTest buttonVisibleWhen = {},
                       int icon = 0, ItemsTest iconShownWhen = {});
    ~FileInfoComponent() override;

    /** Starts computing the value for the items (the previous job is told to stop). */
    void setItems (std::vector<CloudItem> newItems);

    const juce::String& getLabel() const noexcept { return label; }
    const std::vector<CloudItem>& getItems() const noexcept { return items; }
    bool isCalculated() const noexcept { return calculated; }

    /** The text shown: the delivered value, or "calculating..." until then. */
    juce::String getShownText() const { return calculated ? valueText : juce::String ("calculating..."); }

    /** True when the icon is drawn now. */
    bool isIconShown() const;

    RunCommandOnSelectionButton* getButton() const noexcept { return button.get(); }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void deliver (juce::int64 generation, const juce::String& result);
    void updateButton();

    const SystemContext* const services;
    const juce::String label;
    std::vector<CloudItem> items;
    juce::String valueText;
    std::unique_ptr<RunCommandOnSelectionButton> button;
    const ItemsTest buttonVisibleWhen;
    const ValueFunction valueFunction;
    bool calculated = false;
    const int icon;
    const ItemsTest iconShownWhen;
    juce::int64 generation = 0;
    std::shared_ptr<std::atomic<bool>> stopCurrentJob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileInfoComponent)
};

//==============================================================================
/**
    The "File Information" panel of the properties sidebar: the file name of the one selected
    item with "Reveal in Finder", its download state with "Delete", and the total size of the
    selection.

    Message thread only.
*/
class FileInformationComponent : public juce::Component
{
public:
    explicit FileInformationComponent (const SystemContext& services);
    ~FileInformationComponent() override;

    /** Gives the items to the three rows, in order. */
    void setItems (std::vector<CloudItem> newItems);
    const std::vector<CloudItem>& getItems() const noexcept { return items; }

    FileInfoComponent& getPathRow() noexcept { return pathRow; }
    FileInfoComponent& getDownloadRow() noexcept { return downloadRow; }
    FileInfoComponent& getSizeRow() noexcept { return sizeRow; }

    //==============================================================================
    using StopTest = FileInfoComponent::StopTest;

    /** The three value functions, usable on any thread. */
    static juce::String filePathText (const std::vector<CloudItem>& items, const StopTest& shouldStop);
    static juce::String downloadStateText (const std::vector<CloudItem>& items, const StopTest& shouldStop);
    static juce::String fileSizeText (const std::vector<CloudItem>& items, const StopTest& shouldStop);

    /** A byte count as the size row writes it: one significant digit and a unit ("2Kb", "20Mb",
        "1000" for 999 bytes, "0").
    */
    static juce::String formatSize (juce::int64 bytes);

    /** Exactly one item, and its file is on disk (download state 1). */
    static bool isOneDownloadedItem (const std::vector<CloudItem>& items);

    static constexpr int headerHeight = 34;
    static constexpr int margin = 10;
    static constexpr int rowHeight = 44;
    static constexpr int revealCommand = 5305;
    static constexpr int deleteCommand = 5206;
    static constexpr int downloadedIcon = -961;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    std::vector<CloudItem> items;
    const SystemContext* const services;
    FileInfoComponent pathRow, downloadRow, sizeRow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileInformationComponent)
};
