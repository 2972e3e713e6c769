/*
 * Restores, tracks and stores the bounds of a window wrapped around one content component, leaving
 * the geometry to WindowBounds. The constructor builds the content, gives it the saved size, lets
 * the window take its size from it and then fits the result into a display. From then on moved()
 * and resized() normally end in saveBounds(), so the option windowSize follows the window. With
 * snapping on, a move first passes through snapToEdgeIfAsked(), whose setBounds() can re-enter
 * moved(); moveDepth limits that recursion.
 */
#include "sv_main_window.h"

#include "sv_window_bounds.h"

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <zel/zel_settings_keys.h>

namespace
{
// The order matters: snapToEdgeIfAsked() uses the index reported by getSnapSide() to look up an
// area in this array.
juce::Array<juce::Rectangle<int>> getUserAreas()
{
    juce::Array<juce::Rectangle<int>> areas;

    for (auto& display : juce::Desktop::getInstance().getDisplays().displays)
        areas.add (display.userArea);

    return areas;
}

juce::Rectangle<int> getPrimaryUserArea()
{
    if (auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return primary->userArea;

    // Without a primary display the area is empty, and the default bounds are computed from that.
    return {};
}
} // namespace

//==============================================================================
MainWindow::MainWindow (const juce::String& name, AutoUpdater* updateSession, juce::JUCEApplicationBase& app)
    : juce::DocumentWindow (name, juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true),
      options (*zel::getAppOptions()),
      snapsToEdges ((bool)options.getValue (SettingsKeys::sonivault_snaps_to_screen_edges)), application (app)
{
    JUCE_ASSERT_MESSAGE_THREAD

    SvAnalyticsManager::setUserData (options.getValue (SettingsKeys::username).toString());
    setUsingNativeTitleBar (false);

    content = std::make_unique<MainContentComponent> (updateSession);

    // While no component inside the content has the keyboard focus, the window holds it and
    // keys stop here, short of the content's own key listener: the shortcuts must work then too.
    addKeyListener (content->getCommandManager().getKeyMappings());

    restoreBounds();

    // Passing true sizes the window to the content plus border and title bar, so restoreBounds()
    // must have sized the content by now.
    setContentNonOwned (content.get(), true);
    setVisible (true);
    setResizable (true, false);
    setConstrainer (&content->getConstrainer());
    // Needs the final outer size, so it comes after the content is in and the constrainer is set.
    fitIntoDisplay();

    options.addListener (this);

    setAlwaysOnTop ((bool)options.getValue (SettingsKeys::sonivault_always_on_top));
    snapsToEdges = (bool)options.getValue (SettingsKeys::sonivault_snaps_to_screen_edges);
}

MainWindow::~MainWindow()
{
    options.removeListener (this);
    // The key mappings belong to the content's command manager, so they are unhooked while the
    // content still exists.
    removeKeyListener (content->getCommandManager().getKeyMappings());

    // The window holds only a non-owning pointer to the content and must drop it before the
    // content is deleted.
    clearContentComponent();
    content.reset();
}

//==============================================================================
juce::Rectangle<int> MainWindow::getDefaultBounds()
{
    return WindowBounds::getDefault (getPrimaryUserArea());
}

void MainWindow::restoreBounds()
{
    const auto defaultBounds = getDefaultBounds();
    // Set before the read below, so that a first start finds bounds to parse.
    options.setDefaultValue (SettingsKeys::windowSize, defaultBounds.toString());

    const auto saved = WindowBounds::parse (options.getValue (SettingsKeys::windowSize).toString());

    // Logs the bounds as parsed, before chooseStartBounds() can replace them with the default.
    auto record = SV_LOG_EVENT ({}, Criticality::info, "saved window bounds on startup");
    record.properties.set ("width_int", juce::String (saved.getWidth()));
    record.properties.set ("height_int", juce::String (saved.getHeight()));
    record.withAdditionalData (saved.toString()).post();

    const auto start = WindowBounds::chooseStartBounds (saved, defaultBounds, getUserAreas());

    // The window keeps its own size here: it takes the content's size when the content goes in.
    content->setSize (start.getWidth(), start.getHeight());
    setTopLeftPosition (start.getX(), start.getY());
}

void MainWindow::fitIntoDisplay()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForPoint (getPosition());

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    if (display == nullptr)
        return;

    // A move or a resize here stores the fitted bounds, so the next start begins with them.
    const auto fitted = WindowBounds::fitIntoUserArea (getBounds(), display->userArea);

    if (fitted != getBounds())
        setBounds (fitted);
}

void MainWindow::saveBounds()
{
    // The content is null until the constructor has made it. The size check keeps the move in
    // restoreBounds(), made before the window has taken the content's size, from overwriting the
    // saved bounds.
    if (content == nullptr || getWidth() <= 200 || getHeight() <= 200)
        return;

    // The size stored is the content's, so that the title bar and the border do not make the
    // window grow a little at every start.
    const juce::Rectangle<int> stored (getX(), getY(), content->getWidth(), content->getHeight());
    options.setValue (SettingsKeys::windowSize, stored.toString());
}

//==============================================================================
void MainWindow::closeButtonPressed()
{
    application.systemRequestedQuit();
}

juce::BorderSize<int> MainWindow::getBorderThickness()
{
    // Left and right add 4 pixels to the content's width: content 1000 wide gives a window 1004
    // wide. Were 1004 stored, the next start would open at 1008.
    return {2, 2, 4, 2};
}

void MainWindow::resized()
{
    // The base class lays out the content first; saveBounds() then reads the content's new size,
    // not the old one.
    juce::DocumentWindow::resized();
    saveBounds();
}

void MainWindow::moved()
{
    // A drag enters at depth 1 and the move made by its snap at depth 2; a third level neither
    // snaps nor stores. The setter restores the count on every return.
    const juce::ScopedValueSetter<int> depth (moveDepth, moveDepth + 1);

    // Snapping moves the window again; a window manager may answer with further moves.
    if (moveDepth > 2)
    {
        juce::DocumentWindow::moved();
        return;
    }

    if (snapsToEdges)
        snapToEdgeIfAsked();

    juce::DocumentWindow::moved();
    saveBounds();
}

void MainWindow::snapToEdgeIfAsked()
{
    const auto areas = getUserAreas();
    // The mouse position decides the snap, not the window's edges.
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();

    int displayIndex = -1;
    const auto side = WindowBounds::getSnapSide (mouse, areas, displayIndex);

    if (side == WindowBounds::SnapSide::none)
    {
        if (snapped)
        {
            // Only the size comes back; the position stays where the drag has put the window.
            setSize (preSnapBounds.getWidth(), preSnapBounds.getHeight());
            snapped = false;
        }
        else
        {
            // Refreshed on each unsnapped move, so it holds the last free bounds when a snap
            // begins.
            preSnapBounds = getBounds();
        }

        return;
    }

    const auto area = areas[displayIndex];
    const auto& mouseDisplay = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (mouse);
    const auto mouseAreaWidth = mouseDisplay != nullptr ? mouseDisplay->userArea.getWidth() : area.getWidth();
    const auto snapWidth = WindowBounds::getSnapWidth (
        (int)options.getValue (SettingsKeys::snap_to_screen_edge_width), mouseAreaWidth);
    const auto bounds = WindowBounds::getSnappedBounds (side, area, snapWidth);

    setBounds (bounds);

    LogEvent ({}, Criticality::info,
              "Snapping to: (x,y) (" + juce::String (bounds.getX()) + "," + juce::String (bounds.getY()) +
                  ") (w,h) (" + juce::String (bounds.getWidth()) + "," + juce::String (bounds.getHeight()) +
                  ")",
              __FILE__, __LINE__)
        .post();

    snapped = true;
}

void MainWindow::optionsChanged (const juce::Identifier& key)
{
    // Other keys are ignored, windowSize among them, so storing the bounds does not act back on
    // the window.
    if (key == SettingsKeys::sonivault_always_on_top)
        setAlwaysOnTop ((bool)options.getValue (key));
    else if (key == SettingsKeys::sonivault_snaps_to_screen_edges)
        snapsToEdges = (bool)options.getValue (key);
    else if (key == SettingsKeys::username)
        SvAnalyticsManager::setUserData (options.getValue (key).toString());
}
