#pragma once

#include "sv_main_content_component.h"

#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AutoUpdater;

//==============================================================================
/**
    The application's one top-level window, holding the main content component.

    It starts at the size and place stored in the option windowSize (content size, window
    position) when that place is on a screen and the size is above 200 x 200, else at 95 % of the
    primary display's user area, centred; and it stores them again after every move and resize.
    The title bar and the border come on top of the content's size, so the window is then moved,
    and where it must be shrunk, into the user area of its display: it never starts with an edge
    off the screen.
    It can stay on top of other windows (sonivault_always_on_top) and, with
    sonivault_snaps_to_screen_edges on, snaps to the left or right edge of a screen when the mouse
    drags it there, taking back its earlier size when dragged away again.

    The close button calls the application's systemRequestedQuit(), so every way of quitting
    ends in the application's quit request. The application object makes the window in
    initialise() and deletes it in shutdown(). Message thread only.
*/
class MainWindow : public juce::DocumentWindow, private zel::AppOptions::Listener
{
public:
    /**
        Builds the window with its content, restores its bounds and shows it.
        @param name           the window's title (the application name)
        @param updateSession  handed on to the content's "Check for updates" command; may be null
        @param application    the owner, told about the close button; must outlive the window
    */
    MainWindow (const juce::String& name, AutoUpdater* updateSession, juce::JUCEApplicationBase& application);

    /** Stops listening to the options, deletes the content (and with it every service it owns),
        then the window.
    */
    ~MainWindow() override;

    //==============================================================================
    /** The content: never null while the window exists. */
    MainContentComponent* getContent() const noexcept { return content.get(); }

    /** Set by the application while it asks whether to save an unsaved session, so that further
        quit requests are ignored until the question is answered.
    */
    bool quitQuestionOpen = false;

    /** True while the window sits at a screen edge because of a snap. */
    bool isSnapped() const noexcept { return snapped; }

    /** The default bounds for a primary user area: 95 % of it in each direction, centred. */
    static juce::Rectangle<int> getDefaultBounds();

    //==============================================================================
    /** Asks the application to quit (systemRequestedQuit()). */
    void closeButtonPressed() override;
    /** Top 2, left 2, bottom 4, right 2. */
    juce::BorderSize<int> getBorderThickness() override;
    /** @internal Lays out and stores the bounds. */
    void resized() override;
    /** @internal Snaps when asked to, then stores the bounds. */
    void moved() override;

private:
    //==============================================================================
    int moveDepth = 0;
    std::unique_ptr<MainContentComponent> content;
    zel::AppOptions& options;
    bool snapsToEdges = false;
    bool snapped = false;
    juce::JUCEApplicationBase& application;
    juce::Rectangle<int> preSnapBounds;

    void restoreBounds();
    void fitIntoDisplay();
    void saveBounds();
    void snapToEdgeIfAsked();

    void optionsChanged (const juce::Identifier& key) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
