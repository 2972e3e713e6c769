/*
 * Builds the row of small toolbars, works out which of them fit, and shows the rest in a separate
 * window. The constructor makes the toolbars and a list of items pointing at them; resized()
 * passes that list to computeLayout(), which only calculates, and then gives each component to the
 * strip, to the overflow toolbar or to no parent. The more button owns the window, while the
 * window merely borrows the overflow toolbar as its content, so a new layout also reaches an open
 * window. Track changes come in through the loop editor's listener and go on to the tempo, key and
 * pattern toolbars.
 */
#include "sv_audition_toolbar_frame.h"

#include "sv_audition_toolbar_widgets.h"
#include "sv_effects_toolbar.h"
#include "sv_grid_toolbar.h"
#include "sv_key_toolbar.h"
#include "sv_pattern_toolbar.h"
#include "sv_tempo_toolbar.h"
#include "sv_tools_menu.h"
#include "sv_zoom_toolbar.h"

#include <help/sv_context_help.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>

#include <limits>

namespace
{
constexpr int overflowWindowTimerMs = 150;
// A penalty and not an exclusion: when no side can hold the window, all four still compete and the
// nearest one wins.
constexpr float overflowSidePenalty = 1000.0f;

/** The point nearest to p inside the area; a side shorter than nothing keeps its middle. */
juce::Point<float> clampIntoCentreArea (juce::Point<float> p, float left, float top, float right, float bottom)
{
    // A window larger than the area gives lo > hi, a range jlimit does not accept. A window 1200
    // wide over an area from 0 to 1000 has the limits 600 and 400 and is centred at 500.
    const auto limit = [] (float value, float lo, float hi)
    { return lo <= hi ? juce::jlimit (lo, hi, value) : (lo + hi) / 2.0f; };

    return {limit (p.x, left, right), limit (p.y, top, bottom)};
}
} // namespace

//==============================================================================
struct AuditionPlayerToolbar::Toolbars
{
    explicit Toolbars (AuditionPlayer& player)
        : owner (player),
          tempo (player.getTempo(), player.getUiState(), player.getLoopEditor().getCurrentTrack()),
          key (player.getEditorSession(), player.getLoopEditor().getCurrentTrack(),
               player.getServices().messageManager,
               [&player] (juce::Component& anchor)
               {
                   // A hint pointing at a toolbar that is not on screen would explain nothing.
                   if (anchor.isShowing())
                       showHelpDialogAutoKey (player.getServices(), anchor);
               }),
          grid (player.getLoopEditor().getRulerModel(), player.getLoopEditor().getGridSettings()),
          tools (player.getServices().commandManager),
          fx (&player.getLoopEditor(), player.getServices().messageManager),
          pattern (player.getLoopEditor().getCurrentTrack(), player.getServices().commandManager),
          zoom (player.getLoopEditor(), player.getServices().commandManager)
    {
    }

    AuditionPlayer& owner;
    // The toolbars are held by value, so the raw pointers in the strip's item list stay valid
    // exactly as long as this object lives.
    AuditionBpmToolbar tempo;
    AuditionKeyToolbar key;
    AuditionGridToolbar grid;
    AuditionToolsMenu tools;
    AuditionFxToolbar fx;
    AuditionPatternToolbar pattern;
    AuditionZoomMiniToolbar zoom;
};

//==============================================================================
AuditionPlayerToolbar::AuditionPlayerToolbar (AuditionPlayer& player) : owner (player)
{
    // The tools and "Zoom all" are the loop editor's commands; they must be known for the
    // buttons that trigger them.
    if (auto* manager = owner.getServices().commandManager)
        manager->registerAllCommandsForTarget (&owner.getLoopEditor());

    toolbars = std::make_unique<Toolbars> (owner);

    // The widths are read once here, and every later layout works from these numbers.
    const auto keyWidth = toolbars->key.getPreferredWidth();
    const auto patternWidth = toolbars->pattern.getPreferredWidth();
    const auto gridWidth = toolbars->grid.getPreferredWidth();

    items = {{&toolbars->tempo, 95, 95, true},   {&toolbars->key, keyWidth, keyWidth, true},
             {&toolbars->pattern, patternWidth, patternWidth, false}, {&toolbars->grid, gridWidth, gridWidth, false},
             {&toolbars->zoom, 60, 60, false},   {&toolbars->tools, 60, 60, false},
             {&toolbars->fx, 60, 60, false}};

    // All toolbars start as children of the strip; the first resized() spreads them over their
    // real parents.
    for (auto& item : items)
        addAndMakeVisible (item.component);

    owner.getLoopEditor().addEditorListener (this);
    // Shows the track that is already current, without waiting for a selection change.
    refreshTempo();
}

AuditionPlayerToolbar::~AuditionPlayerToolbar()
{
    // No track change may arrive from here on, since the toolbars it would be passed to are about
    // to go.
    owner.getLoopEditor().removeEditorListener (this);
    followTrack (nullptr);
    // The items point into toolbars. With the list empty, a resized() set off during the teardown
    // finds nothing to place.
    items.clear();
    // The window goes while the overflow toolbar it displays is still alive.
    moreButton.destroyWindow();
    removeAllChildren();
    overflowToolbar.removeAllChildren();
    toolbars.reset();
}

// The references returned by these getters hold until the strip's destructor resets toolbars.
AuditionBpmToolbar& AuditionPlayerToolbar::getTempoToolbar() noexcept { return toolbars->tempo; }
AuditionZoomMiniToolbar& AuditionPlayerToolbar::getZoomToolbar() noexcept { return toolbars->zoom; }
AuditionToolsMenu& AuditionPlayerToolbar::getToolsMenu() noexcept { return toolbars->tools; }
AuditionFxToolbar& AuditionPlayerToolbar::getFxToolbar() noexcept { return toolbars->fx; }
AuditionKeyToolbar& AuditionPlayerToolbar::getKeyToolbar() noexcept { return toolbars->key; }
AuditionPatternToolbar& AuditionPlayerToolbar::getPatternToolbar() noexcept { return toolbars->pattern; }
AuditionGridToolbar& AuditionPlayerToolbar::getGridToolbar() noexcept { return toolbars->grid; }

void AuditionPlayerToolbar::setCompact (bool shouldBeCompact)
{
    // The flag starts as true, so the strip is laid out compactly until this is called with false.
    // The layout is run directly because the size may not change, and JUCE calls resized() by
    // itself only when it does.
    compact = shouldBeCompact;
    resized();
}

// Both arguments are ignored: the tempo toolbar is refreshed from the current track instead.
void AuditionPlayerToolbar::refreshTempo (double, double)
{
    refreshTempo();
}

void AuditionPlayerToolbar::refreshTempo()
{
    auto* track = owner.getLoopEditor().getCurrentTrack();
    toolbars->tempo.selectedTrackChanged (track, juce::dontSendNotification);

    followTrack (track);
}

void AuditionPlayerToolbar::selectedTrackChanged (EditorTrack* newTrack)
{
    // Unlike refreshTempo(), a real change of track notifies.
    toolbars->tempo.selectedTrackChanged (newTrack, juce::sendNotification);
    followTrack (newTrack);
}

// A null track detaches both toolbars, which the destructor relies on. The tempo toolbar is
// handled by the callers, because they differ in whether it notifies.
void AuditionPlayerToolbar::followTrack (EditorTrack* track)
{
    toolbars->key.setTrack (track);
    toolbars->pattern.setTrack (track);
}

void AuditionPlayerToolbar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorToolbarBg);
}

//==============================================================================
AuditionPlayerToolbar::Layout AuditionPlayerToolbar::computeLayout (const std::vector<Item>& items, int width,
                                                                    int height, bool compact)
{
    Layout layout;
    auto available = juce::jmax (0, width - 2 * margin);
    const auto h = juce::jmax (0, height);
    // Held back for every item, before it is known whether anything overflows. A single toolbar 95
    // wide therefore needs a strip of 129 outside the compact view: 95, the reserve of 22 and two
    // margins of 6.
    const auto reserve = compact ? 0 : moreButtonReserve;

    auto cursor = margin;
    auto budget = overflowBudget;
    auto overflowing = false;
    auto rowX = margin;
    int lastInRow = -1;

    // Example outside the compact view, with width 200 and items 95, 60 and 60: 188 is available.
    // The first goes to x 6 and leaves 93, the second goes to x 101 and leaves 33, and as 33 - 22
    // is less than 60 the third overflows to x 6 of the overflow toolbar.
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];

        // An item left out still gets a place and empty bounds, because resized() reads both
        // vectors with the index of the item.
        if (compact && !item.shownInCompactView)
        {
            layout.places.push_back (Layout::Place::leftOut);
            layout.bounds.push_back ({});
            continue;
        }

        // The flag keeps the order intact: a narrow toolbar after a wide one that overflowed is
        // not pulled back into the row, even if it would fit.
        if (overflowing || available - reserve < item.minimumWidth)
        {
            overflowing = true;
            // Once the budget is used up, further toolbars get width 0, so the overflow toolbar is
            // never wider than margin plus overflowBudget.
            const auto w = juce::jmin (budget, item.minimumWidth);
            layout.places.push_back (Layout::Place::overflow);
            layout.bounds.push_back ({cursor, overflowTop, w, h});
            cursor += w;
            budget -= w;
            continue;
        }

        // Every toolbar's widest is its narrowest, so the row keeps each at that width.
        layout.places.push_back (Layout::Place::strip);
        layout.bounds.push_back ({rowX, 0, item.minimumWidth, h});
        rowX += item.minimumWidth;
        available -= item.minimumWidth;
        lastInRow = (int)i;
    }

    // The cursor started at the left margin, so two overflowed toolbars of 60 give 126, and none
    // gives 6.
    layout.overflowWidth = cursor;
    // The toolbars sit overflowTop below the top edge; a toolbar only as tall as they are would
    // cut off their lower rows in the overflow window.
    layout.overflowHeight = h + overflowTop;

    const auto inner = juce::jmax (0, width - 2 * margin);
    auto rowWidth = inner;

    if (overflowing)
    {
        // In a strip narrower than the reserve, the button shrinks to what lies between the
        // margins.
        const auto w = juce::jmin (inner, reserve);
        layout.moreButtonShown = true;
        layout.moreButton = {inner - w + margin, 0, w, h};
        rowWidth = inner - w;
    }

    if (!overflowing && !compact && lastInRow >= 0)
    {
        // Half the space right of the row. With width 300 and items 95 and 60, the row ends at 161
        // and the shift is (288 + 6 - 161) / 2 = 66, so it runs from 72 to 227.
        const auto shift = (rowWidth + margin - layout.bounds[(size_t)lastInRow].getRight()) / 2;

        if (shift > 0)
            for (size_t i = 0; i < layout.places.size(); ++i)
                if (layout.places[i] == Layout::Place::strip)
                    layout.bounds[i].translate (shift, 0);
    }

    return layout;
}

void AuditionPlayerToolbar::resized()
{
    const auto layout = computeLayout (items, getWidth(), getHeight(), compact);

    // Both parents are emptied first, since a toolbar may change sides between two layouts. This
    // also takes out the more button, and toolbars left out of the compact view end up with no
    // parent.
    removeAllChildren();
    overflowToolbar.removeAllChildren();

    for (size_t i = 0; i < items.size(); ++i)
    {
        auto* component = items[i].component;

        if (layout.places[i] == Layout::Place::strip)
            addAndMakeVisible (component);
        else if (layout.places[i] == Layout::Place::overflow)
            overflowToolbar.addAndMakeVisible (component);
        else
            continue;

        // The bounds are relative to the parent just chosen, so strip and overflow coordinates
        // must not be mixed.
        component->setBounds (layout.bounds[i]);
    }

    // An open window fits itself to this size, because it was told to follow its content.
    overflowToolbar.setSize (layout.overflowWidth, layout.overflowHeight);

    // With nothing overflowing, an open window would be empty, so it is closed along with the
    // button.
    if (!layout.moreButtonShown)
    {
        moreButton.setVisible (false);
        moreButton.destroyWindow();
        return;
    }

    addAndMakeVisible (moreButton);
    // Must come before updatePosition(), which reads the button's position on the screen.
    moreButton.setBounds (layout.moreButton);

    if (auto* window = moreButton.getWindow())
        if (overflowToolbar.getWidth() > 0 && overflowToolbar.getHeight() > 0)
            window->updatePosition();
}

//==============================================================================
juce::Point<int> AuditionPlayerToolbar::placeOverflowWindow (juce::Rectangle<int> targetArea,
                                                            juce::Rectangle<int> availableArea, int contentWidth,
                                                            int contentHeight)
{
    const auto target = targetArea.toFloat();
    const auto area = availableArea.toFloat();
    const auto hw = (float)contentWidth / 2.0f;
    const auto hh = (float)contentHeight / 2.0f;
    const auto centre = target.getCentre();

    // The range for the window's centre, not its corner: inside it, the whole window lies in the
    // available area.
    const auto left = area.getX() + hw, right = area.getRight() - hw;
    const auto top = area.getY() + hh, bottom = area.getBottom() - hh;

    struct Candidate
    {
        juce::Point<float> anchor;
        juce::Line<float> line;
    };

    // For each side, the anchor is the middle of the target's edge, and the line holds the centres
    // at which the window touches that edge.
    const Candidate candidates[] = {
        {{centre.x, target.getBottom()},
         {centre.x - hw, target.getBottom() + hh, centre.x + hw, target.getBottom() + hh}},
        {{target.getRight(), centre.y},
         {target.getRight() + hw, centre.y - hh, target.getRight() + hw, centre.y + hh}},
        {{target.getX(), centre.y}, {target.getX() - hw, centre.y - hh, target.getX() - hw, centre.y + hh}},
        {{centre.x, target.getY()}, {centre.x - hw, target.getY() - hh, centre.x + hw, target.getY() - hh}},
    };

    const auto inside = [&] (juce::Point<float> p)
    { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; };

    const juce::Line<float> edges[] = {
        {left, top, right, top}, {right, top, right, bottom}, {right, bottom, left, bottom}, {left, bottom, left, top}};

    auto bestDistance = 1.0e9f;
    auto bestCentre = centre;

    for (const auto& candidate : candidates)
    {
        // Example: area 1000 x 800, target 22 x 30 at (900, 100), content 200 x 50. The line below
        // runs from (811, 155) to (1011, 155) and is clamped to end at x 900. Its point nearest
        // the target's centre (911, 115) is (900, 155), about 27 from the anchor (911, 130). Right
        // costs 1022 with the penalty, left 100 and above the same 27, so below wins and the
        // corner is (800, 130).
        const juce::Line<float> clamped (clampIntoCentreArea (candidate.line.getStart(), left, top, right, bottom),
                                         clampIntoCentreArea (candidate.line.getEnd(), left, top, right, bottom));
        const auto point = clamped.findNearestPointTo (centre);
        auto distance = point.getDistanceFrom (candidate.anchor);

        // Tested on the unclamped line, since the clamped one has already been moved into the
        // area. A line with both ends outside can still cross it, hence the edges.
        auto reachesArea = inside (candidate.line.getStart()) || inside (candidate.line.getEnd());

        for (const auto& edge : edges)
            reachesArea = reachesArea || candidate.line.intersects (edge);

        if (!reachesArea)
            distance += overflowSidePenalty;

        // Strictly less, so that on a tie the earlier candidate wins: below, right, left, above.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestCentre = point;
        }
    }

    return {(int)(bestCentre.x - hw), (int)(bestCentre.y - hh)};
}

//==============================================================================
AuditionPlayerToolbar::RemainingToolbar::RemainingToolbar()
{
    setName ("Toolbar");
}

void AuditionPlayerToolbar::RemainingToolbar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorToolbarBg);
}

//==============================================================================
AuditionPlayerToolbar::MoreButton::MoreButton (AuditionPlayerToolbar& owningStrip)
    : juce::Button ({}), strip (owningStrip)
{
    setTooltip ("Show the toolbars that do not fit");
}

void AuditionPlayerToolbar::MoreButton::openWindow()
{
    // The old window goes first, so that the overflow toolbar is free for the new one.
    window.reset();
    window = std::make_unique<Window> (strip, [this] { destroyWindow(); });
}

void AuditionPlayerToolbar::MoreButton::destroyWindow()
{
    window.reset();
}

void AuditionPlayerToolbar::MoreButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto lit = highlighted || down;
    const auto colour = SvColours::editorToolbarLabels.contrasting (lit ? 0.1f : 0.0f);

    // Without the icon set the button stays blank but can still be clicked.
    if (auto* icons = SvCustomIcons::getInstance())
        icons->drawIcon (g, SvCustomIcons::getIconIdForName ("detach"),
                         juce::Rectangle<float> ((float)((getWidth() - 12) / 2), 2.0f, 12.0f, 12.0f), &colour);
}

//==============================================================================
AuditionPlayerToolbar::MoreButton::Window::Window (AuditionPlayerToolbar& owningStrip, std::function<void()> onClose)
    : juce::DocumentWindow ("Toolbar", SvColours::editorToolbarBg, juce::DocumentWindow::closeButton, true),
      strip (owningStrip), closeCallback (std::move (onClose)), isForeground ([] { return juce::Process::isForegroundProcess(); })
{
    setUsingNativeTitleBar (false);
    // Not owned, because the toolbar is a member of the strip and outlives each window. The second
    // argument makes the window resize with it.
    setContentNonOwned (&strip.getOverflowToolbar(), true);
    setVisible (true);
    startTimer (overflowWindowTimerMs);
    setAlwaysOnTop (true);
    updatePosition();

    const auto minimumHeight = strip.getOverflowToolbar().getHeight() + 10;
    // The upper limit is raised along with the lower one, so that a very tall toolbar cannot turn
    // the range around.
    setResizeLimits (10, minimumHeight, 2000, juce::jmax (2000, minimumHeight));
    setResizable (false, false);
}

AuditionPlayerToolbar::MoreButton::Window::~Window()
{
    stopTimer();
    // Releases the borrowed toolbar without deleting it, so the next window can show it.
    clearContentComponent();
}

void AuditionPlayerToolbar::MoreButton::Window::updatePosition()
{
    const auto target = strip.getMoreButton().getScreenBounds();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // The display under the button is used, so the window opens on the same monitor. If there is
    // no display at all, the window stays where it is.
    const auto* display = displays.getDisplayForPoint (target.getCentre());

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    if (display == nullptr)
        return;

    lastTarget = target;
    lastAvailable = display->userArea;

    const auto& content = strip.getOverflowToolbar();
    setTopLeftPosition (placeOverflowWindow (lastTarget, lastAvailable, content.getWidth(), content.getHeight()));
}

void AuditionPlayerToolbar::MoreButton::Window::timerCallback()
{
    // Another application in front: keep out of its way until this one is back.
    setVisible (isForeground == nullptr || isForeground());
}

void AuditionPlayerToolbar::MoreButton::Window::closeButtonPressed()
{
    // The callback destroys this window and closeCallback with it. Calling a local copy keeps the
    // function alive until it returns, and no member may be touched afterwards.
    if (auto callback = closeCallback)
        callback();
}

void AuditionPlayerToolbar::MoreButton::Window::userTriedToCloseWindow()
{
    // Closing by way of the system takes the same path, so this window no longer exists when the
    // call returns.
    closeButtonPressed();
}
