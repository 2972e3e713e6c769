/*
 * Runs a guided tour in a floating window whose pages are tied to a browser that is dimmed and
 * highlighted to match. The pair currentLesson and currentStep is the shared position: a button
 * changes it, and showCurrentStep() brings page, highlight, event name and buttons into line. Step
 * hooks may change the position again from inside these calls, so code after a hook must not rely
 * on the step read before it. Clicks and named events feed the current step, and the close
 * callback finally deletes the window with the view it holds.
 */
#include "sv_first_steps.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_full_screen_dialog.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>

namespace
{
/** The name the tutorial's log records give as their source. */
constexpr const char* firstStepsLogSource = "initial_screen_views";

void storeShowFirstSteps (bool show)
{
    if (auto* options = zel::getAppOptions())
        options->setValue (SettingsKeys::show_first_steps, show);
}

/** Ends a mouse press whose component has been deleted.

    A window deleted inside its own mouse-down takes the button's release with it: the release
    is addressed to a native window that no longer exists, so the pointer stays "held". Every
    later press then counts as part of that drag and reaches no component, and the first click
    on whatever shows next is lost. Such a press is ended here as though the button had come up
    off the screen, where no component receives the release. A press whose release does arrive,
    or one still on a live component, is left alone.
*/
void endPressesOfDeletedComponents()
{
    auto& desktop = juce::Desktop::getInstance();

    for (auto& source : desktop.getMouseSources())
    {
        if (source.getType() != juce::MouseInputSource::InputSourceType::mouse || !source.isDragging()
            || source.getComponentUnderMouse() != nullptr)
            continue;

        auto* peer = juce::ComponentPeer::getNumPeers() > 0 ? juce::ComponentPeer::getPeer (0) : nullptr;

        if (peer == nullptr)
            return;

        // The event carries modifiers without mouse buttons, which makes the peer treat it as a
        // release; the global state is cleared too, so that later code does not still see a button
        // held.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
        peer->handleMouseEvent (source.getType(), peer->globalToLocal (juce::MouseInputSource::offscreenMousePos),
                                juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis(), {},
                                source.getIndex());
    }
}
} // namespace

//==============================================================================
/** Follows clicks anywhere in the program, to walk the spotlight chain. */
class TutorialView::MouseClickHandler : public juce::MouseListener
{
public:
    explicit MouseClickHandler (TutorialView& owner) : view (owner) {}

    void mouseDown (const juce::MouseEvent& e) override { view.handleClickOn (e.eventComponent); }

private:
    TutorialView& view;
};

//==============================================================================
TutorialView::NavigationView::NavigationView (TutorialView& owner) : tutorialView (owner)
{
    setPrimaryButtonStyle (nextButton);
    setPrimaryButtonStyle (getStartedButton);
    skipButton.getProperties().set ("style", "link");

    completedLabel.backgroundColour = SvColours::dialogBg;
    completedLabel.textColour = SvColours::dialogTextBody;
    completedLabel.drawBackground = false;

    backButton.onClick = [this] { tutorialView.showPreviousStep(); };
    nextButton.onClick = [this] { tutorialView.showNextStep(); };
    skipButton.onClick = [this] { tutorialView.skipLesson(); };
    getStartedButton.onClick = [this] { tutorialView.getStarted(); };

    for (auto* c : std::initializer_list<juce::Component*>{&backButton, &nextButton, &skipButton, &getStartedButton,
                                                           &completedLabel})
        addChildComponent (c);
}

TutorialView::NavigationView::~NavigationView()
{
    stopTimer();
}

// Brings the buttons into line with the current step. The completion test runs at once, so a step
// already complete on entry fires its onCompleted hook here. A step without a test counts as
// complete; otherwise the timer runs until the test passes.
void TutorialView::NavigationView::updateButtons()
{
    auto& view = tutorialView;
    const auto& context = view.getContext();

    {
        const auto& step = view.getCurrentStepData();
        stepComplete = step.isComplete == nullptr || step.isComplete (context, view);

        if (stepComplete && step.onCompleted != nullptr)
        {
            // The hook may move the tutorial on (which brings these buttons up to the next step
            // first): everything below reads the step that is current after it.
            auto hook = step.onCompleted;
            hook (context, view);
        }
    }

    const auto& current = view.getCurrentStepData();
    isFirstStep = view.isFirstStep();
    isLastStep = view.isLastStep();
    completedLabel.setText (current.completedText);
    skipButton.setButtonText (current.skipText);
    showNext = current.showNext;
    updateButtonVisibility();

    // After a hook that moved on, stepComplete already holds the result that the nested call
    // stored for the new step.
    if (stepComplete)
        stopTimer();
    else
        startTimer (pollInterval);
}

// Relies on stepComplete, the step flags and the texts being set beforehand. An incomplete step
// disables NEXT but does not hide it; only showNext or the last step does that. SKIP gives way to
// the completed text because their bounds overlap.
void TutorialView::NavigationView::updateButtonVisibility()
{
    auto& view = tutorialView;
    showCompletedText = stepComplete && completedLabel.getText().isNotEmpty();
    const auto nextAllowed = showNext == nullptr || showNext (view.getContext(), view);

    backButton.setVisible (!isFirstStep);
    nextButton.setVisible (nextAllowed && !isLastStep);
    nextButton.setEnabled (stepComplete);
    skipButton.setVisible (!isLastStep && !showCompletedText);
    completedLabel.setVisible (showCompletedText);
    getStartedButton.setVisible (isLastStep);
}

// Runs the test again and acts only when the answer differs from the stored one, so onCompleted
// fires on the change and not on every check.
void TutorialView::NavigationView::recheckCompletion()
{
    auto& view = tutorialView;
    const auto& step = view.getCurrentStepData();
    const auto complete = step.isComplete == nullptr || step.isComplete (view.getContext(), view);

    if (complete == stepComplete)
        return;

    stepComplete = complete;
    updateButtonVisibility();

    if (stepComplete)
    {
        stopTimer();

        if (step.onCompleted != nullptr)
        {
            // Called from a copy and as the last action: the hook may change the step, and nothing
            // here is read afterwards.
            auto hook = step.onCompleted;
            hook (view.getContext(), view);
        }
    }
}

void TutorialView::NavigationView::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto y = juce::jmin (h, 13);
    const auto left = juce::jmin (w, 27);
    // For a width of 600 right is 573: NEXT spans 498 to 573, SKIP 370 to 500 and the completed
    // text 340 to 470. Below a width of 54 the right margin shrinks, so that right does not drop
    // below left.
    const auto right = w - juce::jmin (w - left, 27);
    backButton.setBounds (left, y, 75, 31);
    nextButton.setBounds (right - 75, y, 75, 31);
    skipButton.setBounds (right - 203, y, 130, 31);
    completedLabel.setBounds (right - 233, y, 130, 31);
    getStartedButton.setBounds (right - 150, y, 130, 31);
}

//==============================================================================
TutorialView::PageView::PageView (TutorialView& owner, const SystemContext& context, const juce::String& title,
                                  const TutorialPage& page)
    : titleView (owner, title), content (context, page)
{
    addAndMakeVisible (titleView);
    addAndMakeVisible (content);
}

void TutorialView::PageView::resized()
{
    const auto t = juce::jmin (getHeight(), titleHeight);
    titleView.setBounds (0, 0, getWidth(), t);
    content.setBounds (0, t, getWidth(), getHeight() - t);
}

//==============================================================================
namespace
{
// Drops lessons without steps and, if none remain, supplies one lesson with a blank page. The view
// indexes lessons and steps unchecked and depends on this: lessons of 3, 0 and 2 steps become two
// lessons, and an empty list becomes one.
std::vector<TutorialLesson> firstStepsWithAtLeastOneStep (std::vector<TutorialLesson> lessons)
{
    lessons.erase (std::remove_if (lessons.begin(), lessons.end(), [] (auto& l) { return l.steps.empty(); }),
                   lessons.end());

    if (lessons.empty())
        lessons.push_back ({{}, {TutorialStep (TutorialPage ({}, {}))}});

    return lessons;
}
} // namespace

// pageView is built from lessons.front(), so lessons has to be initialised first; that order
// follows the member declarations in the class, not this list. The front() calls rely on
// firstStepsWithAtLeastOneStep().
TutorialView::TutorialView (std::vector<TutorialLesson> lessonsToShow, const SystemContext& services,
                            FirstStepsBrowser& browserToUse)
    : context (services), browserComponent (&browserToUse.getBrowserComponent()), browser (&browserToUse),
      lessons (firstStepsWithAtLeastOneStep (std::move (lessonsToShow))), navigationView (*this),
      pageView (*this, context, lessons.front().title, lessons.front().steps.front().page)
{
    const auto& first = getCurrentStepData();
    // A copy that clicks shorten; the step keeps its full chain for the next visit.
    highlights = first.highlights;

    if (context.messageManager != nullptr)
        eventHandler = std::make_unique<SimpleHandler<FirstStepsEventMessage>> (
            *context.messageManager, [this] (const juce::String& name) { handleFirstStepsEvent (name); });

    addAndMakeVisible (pageView);
    addAndMakeVisible (navigationView);

    if (highlights.empty())
        highlightInBrowser ({}, 0);
    else
        highlightInBrowser (highlights.back().first, highlights.back().second);

    currentEventName = first.eventName;

    mouseClickHandler = std::make_unique<MouseClickHandler> (*this);
    juce::Desktop::getInstance().addGlobalMouseListener (mouseClickHandler.get());

    selectionManager = &browser->getSelectionManager();
    selectionManager->addListener (this);

    // Only now: a step's test may read the page.
    navigationView.updateButtons();
}

TutorialView::~TutorialView()
{
    // The timer, the desktop and the event handler reach back into this view, so they are stopped
    // or removed before its members go.
    navigationView.stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener (mouseClickHandler.get());

    // The selection model goes with the browser.
    if (getBrowser() != nullptr && selectionManager != nullptr)
        selectionManager->removeListener (this);

    eventHandler.reset();
}

//==============================================================================
const TutorialStep& TutorialView::getCurrentStepData() const
{
    return lessons[(size_t)currentLesson].steps[(size_t)currentStep];
}

juce::MouseListener& TutorialView::getGlobalClickListener() noexcept
{
    return *mouseClickHandler;
}

// Gives null once browserComponent reads null, so ask again for each use instead of keeping the
// pointer.
FirstStepsBrowser* TutorialView::getBrowser() const
{
    return browserComponent != nullptr ? browser : nullptr;
}

juce::String TutorialView::getPositionDescription() const
{
    return "Lesson " + juce::String (currentLesson + 1) + "/" + juce::String ((int)lessons.size()) + " Page "
           + juce::String (currentStep + 1) + " (" + lessons[(size_t)currentLesson].title + ")";
}

bool TutorialView::isFirstStep() const
{
    return currentLesson == 0 && currentStep == 0;
}

bool TutorialView::isLastStep() const
{
    return currentLesson == (int)lessons.size() - 1
           && currentStep == (int)lessons[(size_t)currentLesson].steps.size() - 1;
}

void TutorialView::logMove (const juce::String& message, bool withPosition) const
{
    LogEvent event ({}, Criticality::info, message, firstStepsLogSource, __LINE__);

    if (withPosition)
        event.withAdditionalData (getPositionDescription());

    event.post();
}

//==============================================================================
void TutorialView::showNextStep()
{
    // Logged before the move, so the record names the page being left.
    logMove ("FIRST STEPS: user pressed NEXT at position", true);

    // With lessons of 3 and 2 steps, lesson 0 step 2 leads to lesson 1 step 0. On the very last
    // step neither branch applies and the same step is entered again, hooks included.
    if (currentStep < (int)lessons[(size_t)currentLesson].steps.size() - 1)
    {
        ++currentStep;
    }
    else if (currentLesson < (int)lessons.size() - 1)
    {
        ++currentLesson;
        currentStep = 0;
    }

    showCurrentStep();
}

void TutorialView::showPreviousStep()
{
    logMove ("FIRST STEPS: user pressed BACK at position", true);

    if (currentStep > 0)
    {
        --currentStep;
    }
    else if (currentLesson > 0)
    {
        // The first step of the previous lesson, not its last.
        --currentLesson;
        currentStep = 0;
    }

    showCurrentStep();
}

void TutorialView::skipLesson()
{
    logMove ("FIRST STEPS: user pressed SKIP at position", true);

    if (currentLesson < (int)lessons.size() - 1)
    {
        ++currentLesson;
        currentStep = 0;
    }

    showCurrentStep();
}

// Applies the position to everything on screen. onEnter runs before the buttons are updated, so
// that a completion test sees what the hook set up. If the hook moves on through a nested call,
// the two calls after it work on the newer step.
void TutorialView::showCurrentStep()
{
    const auto& lesson = lessons[(size_t)currentLesson];
    const auto& step = getCurrentStepData();

    pageView.getTitleView().setTitle (lesson.title);
    pageView.getContent().setPage (step.page);

    highlights = step.highlights;

    if (highlights.empty())
        highlightInBrowser ({}, 0);
    else
        highlightInBrowser (highlights.back().first, highlights.back().second);

    currentEventName = step.eventName;

    if (auto* b = getBrowser(); b != nullptr && b->isDimmed() != step.dimBrowser)
        b->setDimmed (step.dimBrowser);

    if (step.onEnter != nullptr)
    {
        auto hook = step.onEnter;
        hook (context, *this);
    }

    navigationView.updateButtons();
    centreOverMainWindow();
}

// Finishing clears show_first_steps without asking, unlike abandon(). The setting is stored first
// because the callback deletes the window that holds this view.
void TutorialView::getStarted()
{
    logMove ("FIRST STEPS: user completed last step!", false);
    storeShowFirstSteps (false);

    if (auto close = closeCallback)
        close();
}

void TutorialView::abandon()
{
    logMove ("FIRST STEPS: user abandoned at position", true);

    // The callback deletes this view: it runs from a copy, and nothing of the view is used after.
    if (auto close = closeCallback)
        close();

    // The window went while the cross was pressed. Once the press that deleted it has been
    // dispatched, the press is ended, so that the question's buttons take the next click.
    juce::MessageManager::callAsync (endPressesOfDeletedComponents);
    askWhetherToShowNextTime();
}

// The answer may arrive after the window is gone, so the callback captures nothing of the view.
// Result 0 leaves show_first_steps on; every other result turns it off.
void TutorialView::askWhetherToShowNextTime()
{
    SvNotify::getInstance()->askYesNo (0, {}, showNextTimeQuestion,
                                       [] (SvNotify::ButtonResult result) { storeShowFirstSteps (result == 0); });
}

void TutorialView::highlightInBrowser (const juce::String& name, int kind)
{
    if (auto* b = getBrowser())
        b->highlightComponent (name, kind);
}

// Runs on each step change too, which undoes a drag by the user. It does nothing until the view
// sits in a FirstSteps window and the main component has a parent.
void TutorialView::centreOverMainWindow()
{
    auto* window = findParentComponentOfClass<FirstSteps>();

    if (window == nullptr)
        return;

    auto* main = context.mainContentComponent.getComponent();
    auto* mainWindow = main != nullptr ? main->getParentComponent() : nullptr;

    if (mainWindow == nullptr)
        return;

    mainWindow->toFront (true);
    const auto over = mainWindow->getScreenBounds();
    // A main window at 100, 50 of 1000 by 700 puts a 400 by 300 tutorial at 400, 250. The size
    // stays the same, so this causes no further resized() call.
    window->setBounds (over.withSizeKeepingCentre (window->getWidth(), window->getHeight()));
}

//==============================================================================
void TutorialView::handleFirstStepsEvent (const juce::String& name)
{
    // An unnamed event must not match a step that names no event. Events meant for other steps are
    // dropped, not kept for later.
    if (name.isEmpty() || name != currentEventName)
        return;

    const auto& step = getCurrentStepData();

    if (step.onEvent != nullptr)
    {
        auto hook = step.onEvent;
        hook (context, *this);
    }
}

// Walks the highlight chain from its end. With A, B and C, C is shown first; a click on C moves to
// B, a click on B to A, and A then stays, since the last remaining entry is not removed.
void TutorialView::handleClickOn (juce::Component* clicked)
{
    if (clicked == nullptr || highlights.size() < 2)
        return;

    // A reference into the chain, which dangles after pop_back().
    const auto& last = highlights.back().first;

    if (clicked->getName() != last && clicked->getComponentID() != last)
        return;

    highlights.pop_back();
    highlightInBrowser (highlights.back().first, highlights.back().second);
}

// Posts the kind of message that eventHandler listens for, so a step can wait for a selection by
// naming "soundSelected" as its event.
void TutorialView::selectionChanged (CloudItemSelectionProvider*)
{
    if (context.messageManager != nullptr)
        context.messageManager->post<FirstStepsEventMessage> (juce::String ("soundSelected"));
}

//==============================================================================
void TutorialView::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (SvColours::dialogBg);
    g.fillRoundedRectangle (area, 10.0f);
    g.setColour (SvColours::dialogBorder);
    g.drawRoundedRectangle (area, 10.0f, 1.0f);
}

void TutorialView::resized()
{
    // The navigation strip has priority: when the height is below navigationHeight it takes
    // everything and the page gets none.
    const auto n = juce::jmin (getHeight(), navigationHeight);
    navigationView.setBounds (0, getHeight() - n, getWidth(), n);
    pageView.setBounds (0, 0, getWidth(), getHeight() - n);
}

//==============================================================================
FirstSteps::FirstSteps (const SystemContext& services, FirstStepsBrowser& browser)
    : FirstSteps (services, browser, createFirstStepsLessons())
{
}

// The window deletes itself through the close callback, so it must be created with new and not be
// owned elsewhere.
FirstSteps::FirstSteps (const SystemContext& services, FirstStepsBrowser& browser, std::vector<TutorialLesson> lessons)
    : juce::TopLevelWindow ("First Steps", true), context (services), tutorialView (std::move (lessons), context, browser)
{
    setOpaque (false);
    setVisible (true);
    centreWithSize (windowWidth, windowHeight);
    addAndMakeVisible (tutorialView);
    setAlwaysOnTop (true);

    tutorialView.closeCallback = [this]
    {
        if (auto* b = tutorialView.getBrowser(); b != nullptr && b->isDimmed())
            b->setDimmed (false);

        // Destroys tutorialView and with it the stored function being run, which is why
        // getStarted() and abandon() call a copy.
        delete this;
    };

    // Includes nested children, so a press on a child of the view can also drag the window.
    tutorialView.addMouseListener (this, true);

    if (!browser.isDimmed())
        browser.setDimmed (true);

    // The resize from centreWithSize() came before the view had this window as its parent, so
    // centring over the main window did nothing then.
    resized();
}

FirstSteps::~FirstSteps()
{
    tutorialView.removeMouseListener (this);
}

void FirstSteps::mouseDown (const juce::MouseEvent& e)
{
    // The press may come from a child, so its position is converted to window coordinates;
    // otherwise the window would jump when the drag starts.
    dragger.startDraggingComponent (this, e.getEventRelativeTo (this).withNewPosition (
                                              e.getEventRelativeTo (this).position.roundToInt().toFloat()));
}

void FirstSteps::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e.getEventRelativeTo (this), nullptr);
}

void FirstSteps::resized()
{
    tutorialView.setBounds (getLocalBounds());
    tutorialView.centreOverMainWindow();
}
