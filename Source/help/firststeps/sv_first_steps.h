#pragma once

#include "sv_first_steps_views.h"

#include <browser/sv_selection_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

//==============================================================================
/**
    The first-steps tutorial: the rounded panel holding the page (title and content) and the
    navigation bar, and the controller that walks through the lessons.

    It spotlights the current step's component in the browser, dims the browser as the step asks,
    watches the step's goal (500 ms polling while the step is incomplete), passes first-steps
    events (bus message 45) to the step that waits for them, and announces selection changes of
    the browser as the event "soundSelected". Every move is logged with the position before it.

    The browser is held through a safe pointer: once it is gone, nothing of it is touched. Message
    thread only.
*/
class TutorialView : public juce::Component,
                     private SelectionManager::SelectionListener
{
public:
    //==============================================================================
    /** The back, next, skip and get started buttons and the action-completed label. */
    class NavigationView : public juce::Component,
                           public juce::Timer
    {
    public:
        explicit NavigationView (TutorialView& owner);
        ~NavigationView() override;

        /** Tests the current step, runs its completion hook when complete, then sets the
            buttons from the position after the hook and polls while the step is incomplete.
        */
        void updateButtons();

        /** Tests the current step again; on a change the buttons follow, and a step that has
            become complete stops the polling and runs its completion hook.
        */
        void recheckCompletion();

        /** @internal */
        void timerCallback() override { recheckCompletion(); }
        /** @internal */
        void resized() override;

        bool isStepComplete() const noexcept { return stepComplete; }

        FirstStepsButton& getBackButton() noexcept { return backButton; }
        FirstStepsButton& getNextButton() noexcept { return nextButton; }
        FirstStepsButton& getSkipButton() noexcept { return skipButton; }
        FirstStepsButton& getGetStartedButton() noexcept { return getStartedButton; }
        ActionCompletedLabel& getCompletedLabel() noexcept { return completedLabel; }

        static constexpr int pollInterval = 500;

    private:
        void updateButtonVisibility();

        bool isFirstStep = false, isLastStep = false, stepComplete = false, showCompletedText = false;
        TutorialTestHook showNext;
        FirstStepsButton backButton{"back"}, nextButton{"next"}, skipButton{"skip step"},
            getStartedButton{"get started"};
        TutorialView& tutorialView;
        ActionCompletedLabel completedLabel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavigationView)
    };

    /** The title above the page content. */
    class PageView : public juce::Component
    {
    public:
        PageView (TutorialView& owner, const SystemContext& context, const juce::String& title,
                  const TutorialPage& page);

        TitleView& getTitleView() noexcept { return titleView; }
        PageContentView& getContent() noexcept { return content; }

        static constexpr int titleHeight = 91;

        /** @internal */
        void resized() override;

    private:
        TitleView titleView;
        PageContentView content;
    };

    //==============================================================================
    /** Starts at lesson 1, step 1: spotlights its component and listens for events, clicks and
        selection changes. The first step's onEnter hook is not run here. The context must
        outlive the view; the browser may go first, and is then left alone.
    */
    TutorialView (std::vector<TutorialLesson> lessons, const SystemContext& context, FirstStepsBrowser& browser);
    ~TutorialView() override;

    //==============================================================================
    /** Logs "NEXT" and moves to the next step, or the first step of the next lesson. */
    void showNextStep();

    /** Logs "BACK" and moves to the previous step, or the first step of the previous lesson. */
    void showPreviousStep();

    /** Logs "SKIP" and moves to the first step of the next lesson. */
    void skipLesson();

    /** Brings the title, the page, the spotlight, the dimming and the buttons up to the current
        step, runs its onEnter hook and centres the window over the main window.
    */
    void showCurrentStep();

    /** Finishes: stores that the tutorial is not to open again and closes the window. */
    void getStarted();

    /** The close cross: logs, closes the window, then asks whether to show the tutorial at the
        next start and stores the answer. The view is deleted before the question is asked.
    */
    void abandon();

    /** "Lesson 2/4 Page 1 (Syncing Sonivault with your DAW)". */
    juce::String getPositionDescription() const;

    bool isFirstStep() const;
    bool isLastStep() const;

    /** Spotlights the browser's descendant of that name with the kind (an empty name: none). */
    void highlightInBrowser (const juce::String& name, int kind);

    /** Brings the main window to the front and centres the first-steps window over it. */
    void centreOverMainWindow();

    //==============================================================================
    int getCurrentLesson() const noexcept { return currentLesson; }
    int getCurrentStep() const noexcept { return currentStep; }
    const std::vector<TutorialLesson>& getLessons() const noexcept { return lessons; }
    const TutorialStep& getCurrentStepData() const;

    int getConnectCount() const noexcept { return connectCount; }
    void setConnectCount (int count) noexcept { connectCount = count; }

    /** The spotlight entries still to come; the last is shown. */
    const std::vector<std::pair<juce::String, int>>& getHighlights() const noexcept { return highlights; }

    /** The listener the view adds to the desktop's global mouse listeners. */
    juce::MouseListener& getGlobalClickListener() noexcept;

    /** The browser, or null once it has gone. */
    FirstStepsBrowser* getBrowser() const;

    const SystemContext& getContext() const noexcept { return context; }
    NavigationView& getNavigationView() noexcept { return navigationView; }
    PageView& getPageView() noexcept { return pageView; }
    PageContentView& getPageContent() noexcept { return pageView.getContent(); }

    /** Closes the window; installed by the window. */
    std::function<void()> closeCallback;

    static constexpr int navigationHeight = 59;

    /** The question asked after the close cross. */
    static constexpr const char* showNextTimeQuestion = "Show tutorial next time you start sonivault?";

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    class MouseClickHandler;

    void selectionChanged (CloudItemSelectionProvider*) override;
    void selectionCleared() override {}
    void handleFirstStepsEvent (const juce::String& name);
    void handleClickOn (juce::Component* clicked);
    void logMove (const juce::String& message, bool withPosition) const;
    static void askWhetherToShowNextTime();

    int connectCount = 0;
    const SystemContext& context;
    juce::Component::SafePointer<juce::Component> browserComponent;
    FirstStepsBrowser* browser;
    std::vector<TutorialLesson> lessons;
    int currentLesson = 0;
    int currentStep = 0;
    NavigationView navigationView;
    PageView pageView;
    std::vector<std::pair<juce::String, int>> highlights;
    std::unique_ptr<MouseClickHandler> mouseClickHandler;
    juce::String currentEventName;
    std::unique_ptr<SimpleHandler<FirstStepsEventMessage>> eventHandler;
    SelectionManager* selectionManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TutorialView)
};

//==============================================================================
/**
    The "First Steps" window: 710 x 414, always on top, centred over the main window at every
    step, dragged from anywhere inside. It dims the browser while it is open, and deletes itself
    when the tutorial closes (get started or the close cross); the browser deletes it before it
    goes itself.
*/
class FirstSteps : public juce::TopLevelWindow
{
public:
    /** Opens the window on the desktop with the lessons of createFirstStepsLessons(). */
    FirstSteps (const SystemContext& context, FirstStepsBrowser& browser);

    /** The same with other lessons (tests). */
    FirstSteps (const SystemContext& context, FirstStepsBrowser& browser, std::vector<TutorialLesson> lessons);
    ~FirstSteps() override;

    TutorialView& getTutorialView() noexcept { return tutorialView; }

    static constexpr int windowWidth = 710;
    static constexpr int windowHeight = 414;

    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& e) override;
    /** @internal */
    void resized() override;

private:
    SystemContext context;
    TutorialView tutorialView;
    juce::ComponentDragger dragger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirstSteps)
};

//==============================================================================
/** The four lessons every new first-steps window shows, built afresh each time. */
std::vector<TutorialLesson> createFirstStepsLessons();

/** The connect step's article on setting the application up in a DAW: the installation's
    setting "support_daw_setup_url", or the built-in article when that is empty.
*/
juce::String getDawSetupArticleAddress();
