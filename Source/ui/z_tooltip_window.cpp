/*
 * Decides on a timer when a tooltip appears, changes or goes. Each tick takes the component under
 * the mouse and its tip, compares them and the mouse counters with the previous tick, and then
 * calls displayTip(), hideTip() or neither. The tip comes from the virtual getTipFor(), which the
 * XML variant overrides to look up texts by component ID before falling back to the component's
 * own tooltip. One flag shared by displayTip() and hideTip() keeps either from running inside
 * displayTip().
 */
#include "z_tooltip_window.h"

#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
class DesktopTooltipEnvironment : public ZTooltipWindow::Environment
{
public:
    bool canHover() override { return juce::Desktop::getInstance().getMainMouseSource().canHover(); }

    juce::Component* getComponentUnderMouse() override
    {
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        // A null here makes the tick see an empty tip, so a touch hides a visible tip and never
        // starts a new one.
        return source.isTouch() ? nullptr : source.getComponentUnderMouse();
    }

    juce::Point<float> getMouseScreenPosition() override
    {
        return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    }

    bool isAnyMouseButtonDown() override
    {
        return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    }
    int getMouseClickCounter() override { return juce::Desktop::getInstance().getMouseButtonClickCounter(); }
    int getMouseWheelMoveCounter() override
    {
        return juce::Desktop::getInstance().getMouseWheelMoveCounter();
    }
    juce::uint32 getMillisecondCounter() override { return juce::Time::getApproximateMillisecondCounter(); }
    bool isForegroundProcess() override { return juce::Process::isForegroundProcess(); }
};

/** Counted with unsigned arithmetic, so a wrap of the millisecond counter does no harm. */
juce::uint32 tooltipMillisecondsSince (juce::uint32 then, juce::uint32 now) noexcept
{
    // For example, from 4294967290 to 10 the difference is 16.
    return now - then;
}

bool tooltipsAreDisabled()
{
    return (bool)zel::getAppOptions()->getValue (SettingsKeys::disable_tooltips);
}
} // namespace

//==============================================================================
std::unique_ptr<ZTooltipWindow::Environment> ZTooltipWindow::createDesktopEnvironment()
{
    return std::make_unique<DesktopTooltipEnvironment>();
}

// A null environment is replaced here, so the member is set from the start and getEnvironment()
// can dereference it unchecked.
ZTooltipWindow::ZTooltipWindow (juce::Component* parentToShowIn,
                                std::unique_ptr<Environment> environmentToUse)
    : juce::Component ("tooltip"),
      environment (environmentToUse != nullptr ? std::move (environmentToUse) : createDesktopEnvironment())
{
    setAlwaysOnTop (true);
    setOpaque (true);

    // Added without being made visible; displayTip() shows it later.
    if (parentToShowIn != nullptr)
        parentToShowIn->addChildComponent (this);

    if (environment->canHover())
        startTimer (tickIntervalMs);
}

ZTooltipWindow::~ZTooltipWindow()
{
    stopTimer();
    hideTip();
}

//==============================================================================
juce::String ZTooltipWindow::getTipFor (juce::Component* component)
{
    if (component == nullptr || !environment->isForegroundProcess() || environment->isAnyMouseButtonDown())
        return {};

    // Only the component itself is asked, not its parents: a plain child lying on a component with
    // a tooltip gives an empty tip.
    if (auto* client = dynamic_cast<juce::TooltipClient*> (component))
        if (!component->isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();

    return {};
}

void ZTooltipWindow::displayTip (juce::Point<int> screenPosition, const juce::String& text)
{
    // While tips are disabled the stored text stays empty, so a resting mouse brings the timer
    // back here at each tick. Once the option is turned off, the tip therefore appears at the next
    // tick.
    if (tooltipsAreDisabled())
    {
        hideTip();
        return;
    }

    if (reentrant)
        return;

    // Placing and showing the window can call back into this class, for instance through
    // mouseEnter(). The flag makes such nested calls return at once, and the setter clears it on
    // leaving.
    const juce::ScopedValueSetter<bool> guard (reentrant, true, false);

    if (text != tipShowing)
    {
        // Stored before the repaint because paint() draws this member. An unchanged text skips
        // this step, but the window is still moved below.
        tipShowing = text;
        repaint();
    }

    if (auto* parent = getParentComponent())
    {
        // A null source means screen coordinates: with the parent's corner at (100, 50) on an
        // unscaled screen, (130, 90) becomes (30, 40).
        setBounds (getLookAndFeel().getTooltipBounds (text, parent->getLocalPoint (nullptr, screenPosition),
                                                      parent->getLocalBounds()));
    }
    else
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = displays.getDisplayForPoint (screenPosition);

        // A point outside all the displays falls back to the primary one; without any display the
        // area is empty.
        if (display == nullptr)
            display = displays.getPrimaryDisplay();

        const auto area = display != nullptr ? display->userArea : juce::Rectangle<int>();
        setBounds (getLookAndFeel().getTooltipBounds (text, screenPosition, area));
        // Must come before addToDesktop(), which lets the component's opacity decide whether the
        // native window is semi-transparent.
        setOpaque (false);
        addToDesktop (juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsTemporary |
                      juce::ComponentPeer::windowIgnoresMouseClicks |
                      juce::ComponentPeer::windowIgnoresKeyPresses |
                      juce::ComponentPeer::windowIsSemiTransparent);
    }

    setVisible (true);
    toFront (false);
}

void ZTooltipWindow::hideTip()
{
    if (reentrant)
        return;

    // The text has to be emptied as well, because timerCallback() does not show a tip equal to
    // this one after the wait. The time of hiding is not noted here, only in timerCallback(), so
    // other callers do not open the period without delay.
    tipShowing = {};
    removeFromDesktop();
    setVisible (false);
}

//==============================================================================
void ZTooltipWindow::timerCallback()
{
    auto* newComp = environment->getComponentUnderMouse();
    const auto newTip = newComp != nullptr ? getTipFor (newComp) : juce::String();

    const auto mousePos = environment->getMouseScreenPosition();
    // Measured from tick to tick, so it is a speed: a slow drift within a component does not
    // restart the wait. A step of (9, 9) is about 12.7 pixels and counts as quick, one of exactly
    // 12 does not.
    const auto mouseMovedQuickly = mousePos.getDistanceFrom (lastMousePos) > fastMoveDistance;
    lastMousePos = mousePos;

    const auto clicks = environment->getMouseClickCounter();
    const auto wheelMoves = environment->getMouseWheelMoveCounter();
    // The component is compared as well as the text, so moving between two components with the
    // same tip counts as a change.
    const auto tipChanged = newTip != lastTipUnderMouse || newComp != lastComponentUnderMouse.getComponent();
    const auto clickOrWheel = clicks > mouseClicks || wheelMoves > mouseWheelMoves;

    // Stored only after the comparisons above, which would otherwise compare this tick with
    // itself. The safe pointer turns null if the component is deleted before the next tick.
    lastComponentUnderMouse = newComp;
    lastTipUnderMouse = newTip;
    mouseClicks = clicks;
    mouseWheelMoves = wheelMoves;

    const auto now = environment->getMillisecondCounter();

    if (tipChanged || clickOrWheel || mouseMovedQuickly)
        lastCompChangeTime = now;

    if (isVisible() || tooltipMillisecondsSince (lastHideTime, now) < (juce::uint32)reshowWithoutDelayMs)
    {
        // A tip is showing or has just gone: a new one replaces it without the wait.
        if (newComp == nullptr || clickOrWheel || newTip.isEmpty())
        {
            if (isVisible())
            {
                // Noted only when a visible tip is hidden. Renewing it at every tick without a tip
                // would keep the period without delay open for as long as the mouse is over
                // nothing.
                lastHideTime = now;
                hideTip();
            }
        }
        else if (tipChanged)
        {
            // An unchanged tip is left where it is, so it does not follow the mouse within its
            // component.
            displayTip (mousePos.roundToInt(), newTip);
        }
    }
    else if (newTip.isNotEmpty() && newTip != tipShowing &&
             tooltipMillisecondsSince (lastCompChangeTime, now) > (juce::uint32)millisecondsBeforeTipAppears)
    {
        // If the wait starts at 1000 and ticks come every 123 ms, the fifth tick is 615 ms later
        // and the sixth 738 ms, so the tip appears at the sixth.
        displayTip (mousePos.roundToInt(), newTip);
    }
}

void ZTooltipWindow::paint (juce::Graphics& g)
{
    getLookAndFeel().drawTooltip (g, tipShowing, getWidth(), getHeight());
}

void ZTooltipWindow::mouseEnter (const juce::MouseEvent&)
{
    hideTip();
}

//==============================================================================
ZTooltipWindowUsingXml::ZTooltipWindowUsingXml (const juce::File& tooltipsFile,
                                                juce::Component* parentToShowIn,
                                                std::unique_ptr<Environment> environmentToUse)
    : ZTooltipWindow (parentToShowIn, std::move (environmentToUse)), file (tooltipsFile)
{
    loadFile();
}

juce::String ZTooltipWindowUsingXml::getTipFor (juce::Component* component)
{
    // The timer asks for a tip at each tick with a component under the mouse, so in debug mode the
    // modification time is checked that often; the file is parsed only when it has changed.
    if (debug)
        loadFile();

    auto& env = getEnvironment();

    // Repeated from the base class, because a text found in the file never passes through the base
    // method.
    if (!env.isForegroundProcess() || env.isAnyMouseButtonDown() || component == nullptr)
        return {};

    auto* withId = component;

    // A label without an ID inside a panel with the ID "volume" gets the text for "volume".
    while (withId != nullptr && withId->getComponentID().isEmpty())
        withId = withId->getParentComponent();

    if (withId == nullptr)
        return ZTooltipWindow::getTipFor (component);

    const auto id = withId->getComponentID();
    juce::String tip;

    // This makes the tip non-empty even without a text, so hovering reveals the ID of any
    // component that has one.
    if (debug)
        tip << "[id = " << id << "]";

    const auto found = tips.find (id);
    // An entry in the file wins even when its text is empty. The fallback asks the component under
    // the mouse, not the parent that supplied the ID.
    tip << (found != tips.end() ? found->second : ZTooltipWindow::getTipFor (component));
    return tip;
}

void ZTooltipWindowUsingXml::loadFile()
{
    const auto modified = file.getLastModificationTime().toMilliseconds(); // 0 when unreadable

    // lastModified starts at 0, so a file missing at construction ends here. One that disappears
    // later also reads as 0, which differs from the stored time, and its tips are dropped.
    if (modified == lastModified)
        return;

    tips.clear();
    // Stored before parsing, so a broken file is tried and logged once rather than at each debug
    // lookup.
    lastModified = modified;

    // The bounded reader parses the text alone, so the document cannot pull in other files.
    juce::String parseError;
    const auto root = readBoundedXml (file.existsAsFile() ? file.loadFileAsString() : juce::String(), {},
                                      &parseError);

    if (root == nullptr)
    {
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
            LogEvent ({}, Criticality::error,
                      "cannot load xml tooltips file: " + parseError, "z_tooltip_window",
                      164)
                .post();

        // The tips are now empty but debug keeps its value, so after a faulty edit in debug mode
        // the next save is still picked up.
        return;
    }

    // Read anew at each successful load: removing the attribute from the file ends the reloading
    // by getTipFor().
    debug = root->getBoolAttribute ("debug", false);

    // When two children carry the same component ID, the later one replaces the earlier.
    for (auto* tip : root->getChildIterator())
        if (!tip->isTextElement())
            tips[tip->getStringAttribute ("componentid")] = tip->getStringAttribute ("text");
}
