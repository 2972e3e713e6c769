#pragma once

#include <browser/sv_system_context.h>

#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

class RemotePreviewPlayerInterface;
class SelectionManager;
class TutorialView;

//==============================================================================
/*
    The data of the first-steps tutorial: lessons of steps, each step one page of text and bullet
    points. Plain values, copied freely. A step's hooks are called with the services record and
    the tutorial view that shows the step.
*/

/** A step's test: true when the step's goal is reached (or its next button may show). */
using TutorialTestHook = std::function<bool (const SystemContext&, TutorialView&)>;

/** Something a step does when it is shown, found complete or told about an event. */
using TutorialActionHook = std::function<void (const SystemContext&, TutorialView&)>;

//==============================================================================
/** One bullet point of a page. */
struct TutorialBulletpoint
{
    /** The kinds of row; any other value shows no row. */
    enum Kind
    {
        plainTextKind = 0,
        linkKind = 1,
        actionKind = 2
    };

    /** Note the argument order, which is not the order of the fields. */
    TutorialBulletpoint (juce::String textToShow, int rowHeight, int rowKind, juce::String linkToOpen,
                         int commandToInvoke, juce::String buttonCaption)
        : kind (rowKind), height (rowHeight), commandId (commandToInvoke), text (std::move (textToShow)),
          link (std::move (linkToOpen)), buttonText (std::move (buttonCaption))
    {
    }

    int kind;
    int height;              // the row's height in pixels
    int commandId;           // invoked by an action row's button; 100 on the other kinds, unread
    juce::String text;
    juce::String link;       // opened by a link row
    juce::String buttonText; // an action row's button caption
};

/** What one step shows: a top paragraph (may be empty) and the bullet points below it. */
struct TutorialPage
{
    TutorialPage (juce::String paragraph, std::vector<TutorialBulletpoint> points)
        : text (std::move (paragraph)), bulletpoints (std::move (points))
    {
    }

    juce::String text;
    std::vector<TutorialBulletpoint> bulletpoints;
};

/** One step. Made from its page alone; everything else starts at the defaults below. */
struct TutorialStep
{
    explicit TutorialStep (TutorialPage pageToShow) : page (std::move (pageToShow)) {}

    void setEventName (const juce::String& name) { eventName = name; }

    TutorialPage page;

    /** True when the step's goal is reached; a step without a goal is complete at once. */
    TutorialTestHook isComplete = [] (const SystemContext&, TutorialView&) { return true; };

    /** Run each time the step is shown. */
    TutorialActionHook onEnter;

    /** Run when the step is found complete. */
    TutorialActionHook onCompleted;

    /** Run when a first-steps event named eventName arrives while the step shows. */
    TutorialActionHook onEvent;

    /** Whether the next button may show at all on this step. */
    TutorialTestHook showNext = [] (const SystemContext&, TutorialView&) { return true; };

    juce::String eventName;

    /** Shown in place of the skip button once the step is complete; empty shows no label. */
    juce::String completedText;

    juce::String skipText{"SKIP STEP"};

    /** Components of the browser to spotlight (name, kind); the last entry is the one shown. */
    std::vector<std::pair<juce::String, int>> highlights;

    /** Whether the browser is dimmed around the spotlight while the step shows. */
    bool dimBrowser = true;
};

/** One lesson: a title and at least one step. */
struct TutorialLesson
{
    TutorialLesson (juce::String lessonTitle, std::vector<TutorialStep> lessonSteps)
        : title (std::move (lessonTitle)), steps (std::move (lessonSteps))
    {
    }

    juce::String title;
    std::vector<TutorialStep> steps;
};

//==============================================================================
/**
    The sample browser as the tutorial uses it: its spotlight and dimming, its selection model and
    the DAW-link player of its audition player. The browser implements it; the tutorial reaches
    it only while getBrowserComponent() is alive (it holds it through a safe pointer).
*/
class FirstStepsBrowser
{
public:
    virtual ~FirstStepsBrowser() = default;

    /** The browser itself, whose lifetime the tutorial watches. */
    virtual juce::Component& getBrowserComponent() = 0;

    /** Spotlights the first descendant whose component id or name is the name (none: nothing). */
    virtual void highlightComponent (const juce::String& name, int kind) = 0;

    /** Sets the dimming flag; the browser repaints when it changed. */
    virtual void setDimmed (bool shouldBeDimmed) = 0;
    virtual bool isDimmed() const noexcept = 0;

    /** The browser's selection model, which the tutorial listens to. */
    virtual SelectionManager& getSelectionManager() = 0;

    /** The player that plays through a DAW plug-in; null when the browser has none. */
    virtual RemotePreviewPlayerInterface* getRemotePreviewPlayer() = 0;
};

/** Bus message 45: something the user did, by name ("event_added_folder", "soundSelected"...). */
using FirstStepsEventMessage = SimpleMessageManager::Message<45, juce::String>;
