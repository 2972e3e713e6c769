#pragma once

#include <foundation/sv_message_manager.h>
#include <foundation/sv_status_reporter.h>
#include <zel/zel_multi_async_updater.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class SvAppStatus;

//==============================================================================
/**
    One entry of the application status strip: a short text with an optional progress figure,
    visible only while it has something to say.

    Constructing one lists it with its SvAppStatus, so entries appear from the left in the order
    in which they were made. It starts hidden; the first text (or a show) makes it appear and
    hide() takes it away again.

    The texts may be set from any thread: they are guarded by the component's lock, visibility
    changes are queued to the message thread, and the relayout that follows a text change comes
    through the juce::AsyncUpdater. The owning SvAppStatus must outlive the component.

    It is the strip's form of a status item (SvStatusReporter::Item), which is how the services
    below the user interface hold their entries.
*/
class AppStatusBarComponent : public juce::Component, public juce::AsyncUpdater, public SvStatusReporter::Item
{
public:
    /** Lists the component with the owner; it starts hidden, with empty texts. Message thread. */
    explicit AppStatusBarComponent (SvAppStatus& owner);

    ~AppStatusBarComponent() override;

    //==============================================================================
    /** Shows a plain text and drops any progress figure. Any thread.

        Setting the text it already shows, with no progress figure, changes nothing: in
        particular a component hidden with hide() stays hidden.
    */
    void setText (const juce::String& newText) override;

    /** Shows a text with a progress figure: fraction 0.425 reads "42.5%". While the figure shows,
        the component counts as busy and the strip shows its spinner. Any thread.
    */
    void setTextAndProgress (const juce::String& newText, double fraction) override;

    /** Hides the component (on the message thread, soon) and drops its progress figure. The main
        text is kept. Any thread.
    */
    void hide() override;

    /** The main text. Any thread. */
    juce::String getText() const;

    /** The progress figure, e.g. "42.5%", or empty. Any thread. */
    juce::String getProgressText() const;

    /** The visibility that the last show or hide asked for, once it has reached the message
        thread. Message thread only.
    */
    bool wantsToBeVisible() const noexcept { return wantVisible; }

    //==============================================================================
    /** True while the component is visible and shows a progress figure. */
    virtual bool isBusy() const;

    /** Where the texts go for a row of the given height: the full width, height - 2 pixels,
        centred vertically in the component.
    */
    virtual juce::Rectangle<int> getTextArea (int rowHeight) const;

    /** The width that fits the texts in a plain font of height (rowHeight - 2): the main text,
        plus 4 pixels and the progress figure when there is one.
    */
    virtual int getPreferredWidth (int rowHeight) const;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;

    /** Lays the strip out again after a text change. Message thread. */
    void handleAsyncUpdate() override;

protected:
    /** Queues the component's appearance on the message thread. Any thread. */
    void queueShow();

    /** Guards text and progressText. */
    juce::CriticalSection lock;
    juce::String text, progressText;
    SvAppStatus& owner;

private:
    //==============================================================================
    bool wantVisible = false;
    zel::MultiAsyncUpdater callQueue; // show and hide run here, in the order asked

    void queueHide();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppStatusBarComponent)
};

//==============================================================================
/**
    The strip along the bottom of the sample browser's window.

    It lays out three kinds of children, none of which it owns:
    - status components (AppStatusBarComponent), from the left in list order, each only while
      visible, with separators between them and a spinner in front while any of them is busy;
    - widgets (buttons), from the right in the order added; a widget that does not fit is left
      where it is rather than squeezed;
    - bars: taller panels stacked above the status row while they are visible.

    It owns the spinner and the error indicator, which shows the title of the latest error report
    for 20 seconds and offers the details on a click. Errors are reported with reportError() from
    any thread, or by posting message 43 (a juce::String) on the bus.

    The parent places it with the height getPreferredHeight(); when a bar appears or goes, the
    parent's resized() is called so that it can do so again.

    Layout, painting and the listener callbacks run on the message thread. Every status component,
    widget and bar that is deleted is dropped from the strip automatically. Status components
    must be deleted before the strip.

    It is the status reporter of the services below the user interface: their items are status
    components and their errors go to the error indicator.
*/
class SvAppStatus : public juce::Component, public juce::ComponentListener, public SvStatusReporter
{
public:
    /** Bus message 31: an error report, as (title, details). */
    using ErrorReportMessage = SimpleMessageManager::Message<31, std::pair<juce::String, juce::String>>;

    /** Bus message 43: an error text, shown with the title "error". */
    using ErrorTextMessage = SimpleMessageManager::Message<43, juce::String>;

    //==============================================================================
    /** The busy indicator in front of the status components: a ring that turns by 0.2 radians
        every 200 ms while visible.
    */
    class Spinner : public juce::Component, public juce::Timer
    {
    public:
        Spinner();
        ~Spinner() override;

        /** The current angle in radians, in [0, 2 pi). */
        float getAngle() const noexcept { return angle; }

        /** One step of the turn. Called by the timer; public so that tests can step it. */
        void timerCallback() override;

        /** @internal */
        void paint (juce::Graphics& g) override;
        /** Runs the timer exactly while visible. */
        void visibilityChanged() override;

    private:
        float angle = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spinner)
    };

    //==============================================================================
    /**
        Shows the title of the latest error report (bus message 31) in orange, and disappears
        20 seconds after the last report. A click offers the details of the latest 20 reports,
        one a line, with a button that copies them to the clipboard.
    */
    class ErrorStatusComponent : public AppStatusBarComponent, public juce::Timer
    {
    public:
        ErrorStatusComponent (SvAppStatus& owner, SimpleMessageManager& bus);
        ~ErrorStatusComponent() override;

        /** How long the indicator stays after the last report. */
        static constexpr int showTimeMs = 20000;

        /** How many reports' details are kept. */
        static constexpr int maxDetails = 20;

        /** The title of the latest report. */
        const juce::String& getTitle() const noexcept { return title; }

        /** The details of the latest reports, oldest first. */
        const juce::StringArray& getDetails() const noexcept { return details; }

        /** Shows the question with the joined details; the first button copies them. */
        void showDetails();

        /** The end of the showing time: stops the timer and hides the indicator. Called by the
            timer; public so that tests need not wait for it.
        */
        void timerCallback() override;

        //==============================================================================
        /** Never busy. */
        bool isBusy() const override;
        /** The title's width in a plain font of height (rowHeight - 2), plus 10. */
        int getPreferredWidth (int rowHeight) const override;

        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void mouseUp (const juce::MouseEvent& event) override;
        /** @internal */
        void mouseEnter (const juce::MouseEvent& event) override;
        /** @internal */
        void mouseExit (const juce::MouseEvent& event) override;

    private:
        SimpleMessageManager& bus;
        SimpleHandler<ErrorReportMessage> reportHandler;
        juce::String title;
        juce::StringArray details; // oldest first, at most maxDetails

        void addReport (const juce::String& newTitle, const juce::String& newDetails);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ErrorStatusComponent)
    };

    //==============================================================================
    /** Registers for bus message 43 and makes the spinner and the error indicator, both hidden.
        Message thread.
    */
    explicit SvAppStatus (SimpleMessageManager& bus);

    ~SvAppStatus() override;

    //==============================================================================
    /** Lists a status component (once), makes it a child without changing its visibility, and
        lays out again. Called by the AppStatusBarComponent constructor. Null is ignored.
    */
    void addStatusComponent (AppStatusBarComponent* component);

    /** Moves a listed status component to the first place; does nothing for one not listed. */
    void moveStatusComponentToFront (AppStatusBarComponent* component);

    /** Adds a button (once) on the right of the strip and makes it visible. Null is ignored. */
    void addWidget (juce::Button* widget);

    /** Stacks a panel (once) above the status row, 100 pixels tall, without changing its
        visibility, and asks the parent to lay out again. Null is ignored.
    */
    void addBar (juce::Component* bar);

    /** Forgets a panel added with addBar(); returns how many records of it were removed. */
    int removeBar (juce::Component* bar);

    /** 25 plus the heights of the visible bars. */
    int getPreferredHeight() const;

    /** Makes a status component of this strip, listed after the existing ones and hidden.
        Message thread; delete it there too, before the strip.
    */
    std::unique_ptr<SvStatusReporter::Item> createItem() override;

    /**
        Reports an error to the user: the error indicator shows the title. Any thread: the
        report travels as bus message 31, which the bus delivers on the message thread.

        While working offline, reports titled exactly "Login failure" are dropped: the user chose
        not to log in, so the cloud client's refusals say nothing new.
    */
    void reportError (const juce::String& title, const juce::String& details) override;

    /** Set while the session runs offline; see reportError(). Any thread. */
    void setWorkingOffline (bool shouldBeOffline) noexcept { workingOffline = shouldBeOffline; }
    bool isWorkingOffline() const noexcept { return workingOffline; }

    /** Lays out the widgets, the spinner and the status components in the content area. */
    void refresh();

    //==============================================================================
    /** The status components, in display order from the left. */
    const std::vector<AppStatusBarComponent*>& getStatusComponents() const noexcept
    {
        return statusComponents;
    }

    /** The status components placed by the last refresh, in order; deleted ones read null. */
    const std::vector<juce::Component::SafePointer<AppStatusBarComponent>>&
    getPlacedComponents() const noexcept
    {
        return placedComponents;
    }

    /** The widgets, in the order added. */
    const std::vector<juce::Button*>& getWidgets() const noexcept { return widgets; }

    /** The inner area of the status row, as of the last resized(). */
    juce::Rectangle<int> getContentArea() const noexcept { return contentArea; }

    Spinner& getSpinner() noexcept { return *spinner; }
    ErrorStatusComponent& getErrorStatus() noexcept { return *errorStatus; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    /** @internal */
    void componentVisibilityChanged (juce::Component& component) override;
    /** @internal */
    void componentBeingDeleted (juce::Component& component) override;

private:
    //==============================================================================
    struct Bar
    {
        int height;
        juce::Component* bar;
    };

    std::vector<juce::Button*> widgets;
    std::vector<AppStatusBarComponent*> statusComponents;
    std::vector<juce::Component::SafePointer<AppStatusBarComponent>> placedComponents;
    bool inRefresh = false;
    SimpleMessageManager& bus;
    SimpleHandler<ErrorTextMessage> errorMessageHandler;
    juce::Rectangle<int> contentArea;
    std::unique_ptr<Spinner> spinner;
    std::unique_ptr<ErrorStatusComponent> errorStatus;
    std::atomic<bool> workingOffline{false};
    std::vector<Bar> bars;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvAppStatus)
};
