/*
 * Draws the modulation of one effect parameter as a curve over its region and turns mouse gestures
 * into edits of the point behind that curve. Handles, curve drags and menus end in dragHandle(),
 * chooseKind() or buttonClicked(), which change the model and then call refreshControls() to place
 * the handles and repaint. Painting and hit tests fetch the point afresh through
 * getCurrentPoint(), so no copy of it can go stale. Times convert through the parent region
 * component, and without one nothing is painted. beginStep() has to run before a gesture's first
 * change, because the undo manager gathers what follows into that step.
 */
#include "effect_region_overlay.h"

#include "editor_region_component.h"

#include <editor/editor_effect_region.h>
#include <editor/editor_track_effect.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

#include <cmath>
#include <initializer_list>

namespace
{
constexpr int overlayValueMargin = 5;
// Compared with a strict less-than on whole pixels, so a distance of 3 still hits and 4 misses.
constexpr int overlayCurveTolerance = 4; // "within 3 pixels"
constexpr int overlayHandleSize = 18;
constexpr int overlayHandleHalf = overlayHandleSize / 2;
// The handles' centres sit this far inside the overlay's edge. With a half size of 9 the start
// handle's bounds begin at x = -7, and the overlay cuts off the part outside itself.
constexpr int overlayHandleEdgeCentre = 2;
constexpr int overlayHeaderInset = 10;
constexpr int overlayRowHeight = 18;
constexpr int overlayKindWidth = 70;
constexpr int overlayLinkWidth = 30;
// 70 + 5 + 30 = 105 pixels: resized() both tests the available width against this and measures the
// link button's left edge with it.
constexpr int overlayLinkAndKindWidth = overlayKindWidth + 5 + overlayLinkWidth;
constexpr int overlayParameterWidth = 60;
constexpr int overlaySineFirstColumn = 5;
constexpr float overlayMenuCorner = 3.0f;
constexpr float overlayMenuFontHeight = 12.0f;
constexpr float overlayNameFontHeight = 18.0f;
constexpr float overlayHoverTowardsWhite = 0.7f;
constexpr float overlayHighlightContrast = 0.1f;
constexpr int overlayLinkIconSize = 12;

// Each gesture of the overlay is one step of the history, named for the undo menu.
const char* const handleDragStep = "drag handle";
const char* const curveDragStep = "drag curve";
const char* const kindChoiceStep = "modulation kind";
const char* const linkSwitchStep = "link modulation";

// Relies on the kinds being numbered consecutively from Sweep to Triangle. None and unknown
// numbers fall outside, so they get no curve, no handles and no hits on the curve.
bool isDrawnKind (int kind) noexcept
{
    return kind >= EffectModulationSettings::Sweep && kind <= EffectModulationSettings::Triangle;
}

/** The period the curve is drawn with: what the point uses, never below its shortest. */
double drawnPeriod (const EffectModulationSettings& point)
{
    // The wave loops in createCurve() advance by this period until they reach the region's end.
    // With a period of zero or NaN they would never get there, hence the floor and the finite
    // check.
    const auto period = point.getPeriod();
    return std::isfinite (period) ? juce::jmax (period, EffectModulationSettings::minimumPeriod)
                                  : EffectModulationSettings::minimumPeriod;
}

// Tries the embedded face first and falls back to the default bold font. A font built from a
// typeface comes with a default height, so the wanted height is set again afterwards.
juce::Font overlayBoldFont (float height)
{
    // The embedded face is not known to the system by name, so it is handed to the font directly.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", "Bold", height)))
        return juce::Font (face).withHeight (height);

    return juce::Font (height, juce::Font::bold);
}

// Shared look of the kind and parameter selectors; the caller decides what counts as highlighted,
// which lets a selector without a choice stay flat.
void paintMenuButton (juce::Graphics& g, juce::Component& button, juce::Colour base, bool highlighted,
                      const juce::String& text)
{
    g.setColour (highlighted ? base.contrasting (overlayHighlightContrast) : base);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), overlayMenuCorner);
    g.setColour (SvColours::editorRegionEffectMenuFg);
    g.setFont (overlayMenuFontHeight);
    g.drawText (text, button.getLocalBounds(), juce::Justification::centred, false);
}

/** Shows a menu under a button; the result reaches the handler only while the button exists. */
template <typename ButtonType> void showMenuUnder (ButtonType& button, juce::PopupMenu menu)
{
    // showMenuAsync() returns at once and the callback runs later, when the button may have been
    // deleted along with its overlay. The safe pointer turns null in that case, where a plain
    // pointer would dangle.
    juce::Component::SafePointer<ButtonType> alive (&button);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetScreenArea (button.getScreenBounds())
                            .withStandardItemHeight (EffectRegionOverlay::menuItemHeight),
                        [alive] (int result)
                        {
                            if (alive != nullptr)
                                alive->handleMenuResult (result);
                        });
}
} // namespace

//==============================================================================
EffectRegionOverlay::Handle::Handle (EffectRegionOverlay& owner) : overlay (owner)
{
    // paint() picks a brighter colour while the mouse is over the handle, so entering and leaving
    // have to cause a repaint.
    setRepaintsOnMouseActivity (true);
}

void EffectRegionOverlay::Handle::mouseDown (const juce::MouseEvent& e)
{
    // Stays fixed for the whole drag. Event positions are relative to the handle, and the handle
    // itself moves with each edit, so the difference to this point is just the movement not yet
    // applied.
    grabPosition = e.getPosition();
    overlay.beginStep (handleDragStep);
}

void EffectRegionOverlay::Handle::mouseDrag (const juce::MouseEvent& e)
{
    overlay.dragHandle (*this, e.getPosition() - grabPosition);
}

void EffectRegionOverlay::Handle::paint (juce::Graphics& g)
{
    auto* component = overlay.getRegionComponent();

    if (component == nullptr)
        return;

    // getClipArea() is in the overlay's coordinates; subtracting the handle's position brings it
    // into the handle's own, which this graphics context uses.
    g.reduceClipRegion (overlay.getClipArea() - getPosition());

    auto colour = component->getRegionDisplayColour();

    // Hovering the curve brightens both handles too, so curve and handles light up as one shape.
    if (isMouseOverOrDragging() || overlay.isHovered())
        colour = colour.interpolatedWith (juce::Colours::white, overlayHoverTowardsWhite);

    g.setColour (colour);
    g.fillEllipse (getLocalBounds().reduced (1).toFloat());
}

//==============================================================================
EffectRegionOverlay::EffectName::EffectName (const juce::String& effectName)
    : font (overlayBoldFont (overlayNameFontHeight)), text (effectName.toUpperCase())
{
    // The name lies across the middle of the region, where it would otherwise take presses meant
    // for the curve.
    setInterceptsMouseClicks (false, false);
}

int EffectRegionOverlay::EffectName::getTextWidth() const
{
    return (int)std::ceil (font.getStringWidthFloat (text));
}

void EffectRegionOverlay::EffectName::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.setFont (font);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
EffectRegionOverlay::ModulationTypeSelector::ModulationTypeSelector() : juce::Button ({}) {}

// The ids are shifted by one because a popup menu reports 0 when it is dismissed, which would be
// indistinguishable from the kind None.
juce::PopupMenu EffectRegionOverlay::ModulationTypeSelector::createMenu()
{
    juce::PopupMenu menu;

    for (int kind = EffectModulationSettings::None; kind <= EffectModulationSettings::Triangle; ++kind)
        menu.addItem (kind + 1, EffectModulationSettings::getModulationKindName (kind), true, false);

    return menu;
}

void EffectRegionOverlay::ModulationTypeSelector::clicked()
{
    showMenuUnder (*this, createMenu());
}

// The button does not store the chosen kind itself. The callback leads to chooseKind(), whose
// refreshControls() passes the point's actual kind back through setShownKind(). Result 1, for
// example, hands on kind 0, None.
void EffectRegionOverlay::ModulationTypeSelector::handleMenuResult (int result)
{
    if (result <= 0)
        return;

    if (onKindChosen != nullptr)
        onKindChosen (result - 1);

    repaint();
}

void EffectRegionOverlay::ModulationTypeSelector::setShownKind (int kind)
{
    shownKind = kind;
    repaint();
}

void EffectRegionOverlay::ModulationTypeSelector::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    paintMenuButton (g, *this, SvColours::editorRegionEffectMenuBg, highlighted,
                     EffectModulationSettings::getModulationKindName (shownKind).toUpperCase());
}

//==============================================================================
EffectRegionOverlay::ParameterSelector::ParameterSelector (EffectRegionOverlay& owner, EditorEffect* e)
    : juce::Button ({}), overlay (owner), effect (e)
{
}

// With a single parameter the button is only a label: clicked() opens no menu and paintButton()
// leaves out the highlight.
bool EffectRegionOverlay::ParameterSelector::offersChoice() const
{
    return effect != nullptr && effect->getNumAutomatableParameters() > 1;
}

juce::PopupMenu EffectRegionOverlay::ParameterSelector::createMenu() const
{
    juce::PopupMenu menu;

    if (effect != nullptr)
        for (int i = 0; i < effect->getNumAutomatableParameters(); ++i)
            menu.addItem (i + 1, effect->getParameterName (i), true, false);

    return menu;
}

void EffectRegionOverlay::ParameterSelector::clicked()
{
    if (offersChoice())
        showMenuUnder (*this, createMenu());
}

void EffectRegionOverlay::ParameterSelector::handleMenuResult (int result)
{
    if (result <= 0 || effect == nullptr)
        return;

    // Menu ids start at 1 and parameter indices at 0, so result 3 stands for parameter 2. Choosing
    // the parameter that is already selected skips the notification.
    if (result != effect->getSelectedParameter() + 1)
    {
        // The selection is no state of the tree, so nobody hears of it unless told.
        effect->setSelectedParameter (result - 1);
        auto* changed = effect;
        effect->callListeners ([changed] (EditorEffect::Listener& l)
                               { l.selectedParameterChanged (changed); });
    }

    overlay.refreshControls();
}

void EffectRegionOverlay::ParameterSelector::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto label =
        effect != nullptr ? effect->getParameterName (effect->getSelectedParameter()) : juce::String();
    paintMenuButton (g, *this, SvColours::editorRegionEffectMenuBg, highlighted && offersChoice(),
                     label.toUpperCase());
}

//==============================================================================
EffectRegionOverlay::LinkedButton::LinkedButton() : juce::Button ({})
{
    // The state flips before the click listeners are called, so buttonClicked() reads the new
    // state and not the one being left.
    setClickingTogglesState (true);
}

void EffectRegionOverlay::LinkedButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // When on, the button swaps the foreground and background colours, so the glyph stays readable
    // in both states.
    const auto on = getToggleState();
    const auto base = on ? SvColours::editorRegionEffectMenuFg : SvColours::editorRegionEffectMenuBg;

    g.setColour (highlighted ? base.contrasting (overlayHighlightContrast) : base);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), overlayMenuCorner);

    g.setColour (on ? SvColours::editorRegionEffectMenuBg : SvColours::editorRegionEffectMenuFg);
    const auto icon = getLocalBounds().withSizeKeepingCentre (overlayLinkIconSize, overlayLinkIconSize);
    drawIconGlyph (g, linkGlyph, icon.toFloat(), 0);
}

//==============================================================================
EffectRegionOverlay::EffectRegionOverlay (EditorEffectRegion& r)
    : region (r), startHandle (*this), endHandle (*this), parameterSelector (*this, r.getEffect()),
      effect (r.getEffect()), effectName (effect != nullptr ? effect->getName() : juce::String())
{
    // The cursors follow what dragHandle() does: the start handle reacts to vertical movement
    // only, while the end handle can also change the period horizontally. In the initialiser list
    // above, the name reads the effect member, so that member must stay declared before it.
    startHandle.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    endHandle.setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    modulationTypeSelector.onKindChosen = [this] (int kind) { chooseKind (kind); };
    linkedButton.addListener (this);

    setOpaque (false);
    setInterceptsMouseClicks (true, true);

    for (auto* child :
         std::initializer_list<juce::Component*>{&startHandle, &endHandle, &parameterSelector, &effectName,
                                                 &modulationTypeSelector, &linkedButton})
        addAndMakeVisible (child);

    if (effect != nullptr)
        effect->addListener (this);
}

EffectRegionOverlay::~EffectRegionOverlay()
{
    // The pointer is null if effectDeleted() came first; the effect must not be touched then.
    if (effect != nullptr)
        effect->removeListener (this);

    // Cancelled only after the overlay has left the effect's listeners, so that no further change
    // can schedule a refresh on an object being destroyed.
    cancelPendingUpdate();
    linkedButton.removeListener (this);
}

//==============================================================================
RegionComponent* EffectRegionOverlay::getRegionComponent() const
{
    // The overlay lives in the component that shows its region.
    return dynamic_cast<RegionComponent*> (getParentComponent());
}

bool EffectRegionOverlay::hasParameters() const
{
    return effect != nullptr && effect->getNumAutomatableParameters() > 0;
}

// Null means there is nothing to edit or draw: no effect, no parameters, or no point from the
// region. Callers check for it before using the result, and effectDeleted() relies on that to
// silence the overlay.
EffectModulationSettings* EffectRegionOverlay::getCurrentPoint() const
{
    if (!hasParameters())
        return nullptr;

    return region.getParameterPoint (effect->getSelectedParameter());
}

juce::Rectangle<int> EffectRegionOverlay::getClipArea() const
{
    // The region's outline runs 1 pixel inside the component; one more keeps the drawing off it.
    if (auto* component = getRegionComponent())
        return component->getLocalBounds().reduced (2) - getPosition();

    return {};
}

void EffectRegionOverlay::beginStep (const juce::String& name)
{
    // The region's undo manager comes first and the effect's is the fallback. With neither, no
    // step is begun and the edit still goes ahead. Drags call this once, on mouse down, so all
    // their movements undo together.
    auto* undoManager = region.getUndoManager();

    if (undoManager == nullptr && effect != nullptr)
        undoManager = effect->getUndoManager();

    if (undoManager != nullptr)
        undoManager->beginNewTransaction (name);
}

//==============================================================================
int EffectRegionOverlay::valueToY (double value, double lowest, double highest, int height)
{
    // Screen y grows downwards, so the scale runs from bottom to top. At height 110 on the range 0
    // to 1, bottom is 105 and top is 5, and a value of 0.25 gives -100 * 0.25 + 105 = 80.
    const auto bottom = (double)(height - overlayValueMargin);
    const auto top = (double)overlayValueMargin;

    // Equal limits would divide by zero below.
    if (!(highest != lowest))
        return height / 2;

    return juce::roundToInt ((top - bottom) * (value - lowest) / (highest - lowest) + bottom);
}

int EffectRegionOverlay::valueToY (double value) const
{
    return valueToY (value, lowestValue, highestValue, getHeight());
}

int EffectRegionOverlay::timeToX (double beats) const
{
    // The component answers in its own coordinates; taking off the overlay's x makes them local.
    // xToTime() adds it back for the opposite direction, and the two must stay in step.
    if (auto* component = getRegionComponent())
        return component->timeToX (beats) - getX();

    return 0;
}

double EffectRegionOverlay::xToTime (int x, bool snap) const
{
    if (auto* component = getRegionComponent())
        return component->xToTime (x + getX(), snap);

    return 0.0;
}

double EffectRegionOverlay::getEndHandleTime() const
{
    auto* point = getCurrentPoint();

    if (point == nullptr)
        return 0.0;

    // This is where the shape first reaches start + amount, matching createCurve(): the symmetric
    // waves peak after half a period, a saw climbs for all of it.
    switch (point->getKind())
    {
        case EffectModulationSettings::Sine:
        case EffectModulationSettings::Square:
        case EffectModulationSettings::Triangle:
            return point->getPeriod() / 2.0;
        case EffectModulationSettings::Saw:
            return point->getPeriod();
        default:
            return 0.0;
    }
}

bool EffectRegionOverlay::isOnCurve (int x, int y) const
{
    auto* point = getCurrentPoint();

    if (point == nullptr || !isDrawnKind (point->getKind()))
        return false;

    // Unsnapped, because the test needs the time exactly under the mouse and not the nearest grid
    // line.
    const auto t = xToTime (x, false);
    // The added 0.5 moves the result of getValue() onto the 0 to 1 scale that valueToY() works
    // with, so 0.25 becomes 0.75. Only the vertical distance at this x is then compared.
    const auto v = (double)point->getValue (region.getLength(), t) + 0.5;
    return std::abs (y - valueToY (v)) < overlayCurveTolerance;
}

//==============================================================================
void EffectRegionOverlay::refreshControls()
{
    auto* point = getCurrentPoint();

    if (point == nullptr)
        return;

    const auto kind = point->getKind();
    modulationTypeSelector.setShownKind (kind);
    // Without a notification, since a notified change would come back as a click in
    // buttonClicked() and begin an undo step for a mere refresh.
    linkedButton.setToggleState (region.isLinked(), juce::dontSendNotification);

    const auto showHandles = isDrawnKind (kind);
    startHandle.setVisible (showHandles);
    endHandle.setVisible (showHandles);

    const auto start = point->getStart();
    startHandle.setBounds (overlayHandleEdgeCentre - overlayHandleHalf, valueToY (start) - overlayHandleHalf,
                           overlayHandleSize, overlayHandleSize);

    const auto w = getWidth();
    // Sweep is drawn but has no period, so it is left out here and its end handle goes to the
    // right edge.
    const auto periodic =
        kind >= EffectModulationSettings::Sine && kind <= EffectModulationSettings::Triangle;
    // The periodic kinds place the handle by time, which may lie beyond the visible width.
    // Otherwise it sits 2 pixels inside the right edge, or at x = 2 when the overlay is narrower
    // than 5 pixels.
    const auto endCentre =
        periodic ? timeToX (getEndHandleTime())
                 : (w >= overlayValueMargin ? w - overlayHandleEdgeCentre : overlayHandleEdgeCentre);
    endHandle.setBounds (endCentre - overlayHandleHalf,
                         valueToY (start + point->getAmount()) - overlayHandleHalf, overlayHandleSize,
                         overlayHandleSize);

    repaint();
}

void EffectRegionOverlay::dragHandle (Handle& handle, juce::Point<int> delta)
{
    auto* point = getCurrentPoint();

    if (point == nullptr)
        return;

    const auto range = highestValue - lowestValue;
    // Read before anything changes, as both the snapped target time and the later shift are
    // measured from the handle's old place. Snapping applies to the handle's new position, not to
    // the distance dragged.
    const auto handleTime = getEndHandleTime();
    const auto t = xToTime (delta.x + timeToX (handleTime), true);
    const auto h = getHeight();
    // Converts pixels to a value: at height 110 a movement of 20 pixels down is 20 / 100 = 0.2,
    // which is subtracted below because down means smaller. The height check keeps the divisor
    // above zero.
    const auto d = h > 10 ? range * delta.y / (h - 2 * overlayValueMargin) + lowestValue : 0.0;

    if (&handle == &startHandle)
    {
        // The amount follows the start by what the start really moved, so that the end value
        // stays put also when the start meets its limit.
        const auto oldStart = point->getStart();
        // With start 0.1, amount 0.5 and d = 0.2, wanted is -0.1 and the new start is 0. Only 0.1
        // was really moved, so the amount becomes 0.6 and the end value remains 0.6.
        const auto wanted = oldStart - d;
        const auto newStart = juce::jlimit (lowestValue, highestValue, wanted);
        const auto moved = newStart == wanted ? d : oldStart - newStart;
        point->setStart (newStart);
        point->setAmount (juce::jlimit (-range, range, point->getAmount() + moved));
    }
    else if (&handle == &endHandle)
    {
        const auto start = point->getStart();
        // The limits depend on the start so that start + amount stays between 0 and 1: a start of
        // 0.3 allows amounts from -0.3 to 0.7.
        point->setAmount (juce::jlimit (lowestValue - start, highestValue - start, point->getAmount() - d));

        const auto shift = t - handleTime;

        // The handle marks half a period for the symmetric waves, so the period grows by twice the
        // shift. With period 4 the handle is at 2; dragging it to 3 gives period 6, whose half is
        // 3 again. A saw's handle marks the full period and needs no doubling.
        switch (point->getKind())
        {
            case EffectModulationSettings::Sine:
            case EffectModulationSettings::Square:
            case EffectModulationSettings::Triangle:
                point->setPeriod (point->getPeriod() + 2.0 * shift);
                break;
            case EffectModulationSettings::Saw:
                point->setPeriod (point->getPeriod() + shift);
                break;
            default:
                break;
        }
    }

    refreshControls();
}

void EffectRegionOverlay::setHovered (bool shouldBeHovered)
{
    // Called for each mouse move, so an unchanged state returns early and spares the repaint.
    if (hovered == shouldBeHovered)
        return;

    hovered = shouldBeHovered;
    setMouseCursor (hovered ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

//==============================================================================
bool EffectRegionOverlay::hitTest (int x, int y)
{
    // JUCE asks the parent's hitTest() before it looks among the children, so a control missing
    // from this list would receive no clicks of its own.
    for (auto* control : std::initializer_list<juce::Component*>{
             &modulationTypeSelector, &linkedButton, &parameterSelector, &startHandle, &endHandle})
        if (control->getBounds().contains (x, y))
            return true;

    return isOnCurve (x, y);
}

void EffectRegionOverlay::buttonClicked (juce::Button* button)
{
    if (button != &linkedButton)
        return;

    // Without an effect there is no link to switch: the button stays off.
    if (effect == nullptr)
    {
        linkedButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    const auto linked = linkedButton.getToggleState();

    // The link and every region's copy of the shared points are one step.
    beginStep (linkSwitchStep);
    region.setLinked (linked);

    if (!linked)
    {
        // The effect's lane may hold other kinds of region, which the cast skips. Without a track
        // entry there is no lane to walk, and only this overlay's region takes its copy.
        if (auto* entry = region.getTrackEffect())
        {
            auto& lane = entry->getSequence();

            for (int i = 0; i < lane.getNumRegions(); ++i)
                if (auto* effectRegion = dynamic_cast<EditorEffectRegion*> (lane.getRegion (i)))
                    effectRegion->adoptSharedModulation();
        }
        else
        {
            region.adoptSharedModulation();
        }
    }

    refreshControls();
}

void EffectRegionOverlay::chooseKind (int kind)
{
    // The step has to begin before the region changes, or the new kind would join the previous
    // step.
    beginStep (kindChoiceStep);
    region.chooseModulationKind (kind);
    refreshControls();
}

void EffectRegionOverlay::effectParametersChanged (EditorEffect*)
{
    // Several changes in a row collapse into a single refresh, which runs later on the message
    // thread once the caller has finished.
    triggerAsyncUpdate();
}

void EffectRegionOverlay::selectedParameterChanged (EditorEffect*)
{
    triggerAsyncUpdate();
}

void EffectRegionOverlay::effectDeleted (EditorEffect* deleted)
{
    // After the first call the pointer is null, so a repeated call does nothing.
    if (deleted != effect || effect == nullptr)
        return;

    effect->removeListener (this);
    effect = nullptr;
    // The selector holds its own copy of the pointer and must lose it too, as its menu and paint
    // code read from the effect.
    parameterSelector.effect = nullptr;
    cancelPendingUpdate();
    repaint();
}

void EffectRegionOverlay::handleAsyncUpdate()
{
    refreshControls();
}

//==============================================================================
void EffectRegionOverlay::resized()
{
    // Handle positions depend on the overlay's size, so they are updated even when there is no
    // region component to lay out the header against.
    refreshControls();

    auto* component = getRegionComponent();

    if (component == nullptr)
        return;

    // The full bounds are in the coordinates of the component's parent. Subtracting the
    // component's position and then the overlay's makes them local, so the header is laid out
    // against the full region and may start outside the overlay.
    const auto full = component->getFullBounds() - component->getPosition() - getPosition();
    const auto left = full.getX() + overlayHeaderInset;
    const auto top = full.getY() + overlayHeaderInset;
    const auto e = juce::jmax (0, full.getWidth() - 2 * overlayHeaderInset);
    const auto f = juce::jmax (0, full.getHeight() - 2 * overlayHeaderInset);

    // The kind and link buttons claim their space first. An inner width of 180 leaves 180 - 105 =
    // 75, enough for the parameter selector; 160 leaves 55, so the selector and the name are
    // hidden. At 80 the two buttons are hidden instead, and the selector has the whole 80.
    auto room = e;
    const auto showKind = e > overlayLinkAndKindWidth;
    modulationTypeSelector.setVisible (showKind);
    linkedButton.setVisible (showKind);

    if (showKind)
    {
        modulationTypeSelector.setBounds (left + e - overlayKindWidth, top, overlayKindWidth,
                                          overlayRowHeight);
        linkedButton.setBounds (left + e - overlayLinkAndKindWidth, top, overlayLinkWidth, overlayRowHeight);
        room = e - overlayLinkAndKindWidth;
    }

    const auto showParameter = room > overlayParameterWidth;
    parameterSelector.setVisible (showParameter);
    effectName.setVisible (showParameter);

    if (showParameter)
        parameterSelector.setBounds (left, top, overlayParameterWidth, overlayRowHeight);

    const auto n = effectName.getTextWidth();

    if (n < e)
        effectName.setBounds (left + e / 2 - n / 2, top + f / 2 - overlayRowHeight / 2, n, overlayRowHeight);
}

juce::Path EffectRegionOverlay::createCurve (const EffectModulationSettings& point) const
{
    juce::Path curve;
    const auto length = region.getLength();
    const auto s = point.getStart(), a = point.getAmount();
    const auto x = [this] (double beats) { return (float)timeToX (beats); };
    const auto y = [this] (double value) { return (float)valueToY (value); };

    curve.startNewSubPath (x (0.0), y (s));

    const auto kind = point.getKind();

    // Handled before the period is looked at, since a sweep is one straight line across the
    // region.
    if (kind == EffectModulationSettings::Sweep)
    {
        curve.lineTo (x (length), y (s + a));
        return curve;
    }

    const auto p = drawnPeriod (point);

    if (kind == EffectModulationSettings::Sine)
    {
        // Drawn column by column from the time under each pixel, so the number of segments follows
        // the width and not the period. The wave term is 0 at the start of a period, 0.5 after a
        // quarter and 1 after half, where the curve meets the end handle.
        for (int c = overlaySineFirstColumn; c <= getWidth() - 6; ++c)
        {
            const auto t = xToTime (c, false);
            const auto wave =
                (1.0 - std::cos (juce::MathConstants<double>::twoPi * std::fmod (t / p, 1.0))) / 2.0;
            curve.lineTo ((float)c, y (s + a * wave));
        }

        return curve;
    }

    // The loops below end when k reaches the length. A NaN or infinite length would never be
    // reached, and for an empty region the starting point is all there is.
    if (!(length > 0.0) || !std::isfinite (length))
        return curve;

    // Each wave runs on until the step that reaches the region's end.
    if (kind == EffectModulationSettings::Saw)
    {
        // With period 4 and length 10, k runs through 4, 8 and 12: each step climbs to start +
        // amount and drops straight back. The last tooth passes the region's end, and the clip in
        // paint() cuts it off.
        for (int n = 1;; ++n)
        {
            const auto k = n * p;
            curve.lineTo (x (k), y (s + a));
            curve.lineTo (x (k), y (s));

            if (k >= length)
                break;
        }
    }
    else if (kind == EffectModulationSettings::Square)
    {
        // Steps are half periods. Odd ones run level at the start value and then jump up; even
        // ones run level at start + amount and drop back.
        for (int n = 1;; ++n)
        {
            const auto k = n * p / 2.0;
            const auto odd = (n % 2) == 1;
            curve.lineTo (x (k), y (odd ? s : s + a));
            curve.lineTo (x (k), y (odd ? s + a : s));

            if (k >= length)
                break;
        }
    }
    else if (kind == EffectModulationSettings::Triangle)
    {
        // Also in half periods: odd steps end at the peak, even ones back at the start value.
        for (int n = 1;; ++n)
        {
            const auto k = n * p / 2.0;
            curve.lineTo (x (k), y ((n % 2) == 1 ? s + a : s));

            if (k >= length)
                break;
        }
    }

    return curve;
}

void EffectRegionOverlay::paint (juce::Graphics& g)
{
    auto* component = getRegionComponent();

    if (component == nullptr || !hasParameters())
        return;

    // Needed because the wave loops draw past the region's end.
    g.reduceClipRegion (getClipArea());

    auto* point = getCurrentPoint();

    if (point == nullptr || !isDrawnKind (point->getKind()))
        return;

    const auto curve = createCurve (*point);

    auto colour = component->getRegionDisplayColour();
    colour = colour.withMultipliedAlpha (0.8f);

    juce::Path midline;
    const auto middle = (float)getHeight() / 2.0f;
    midline.addLineSegment ({0.0f, middle, (float)getWidth(), middle}, 1.0f);
    g.setColour (colour.withMultipliedAlpha (0.3f));
    g.strokePath (midline, juce::PathStrokeType (1.0f));

    // Applied after the midline is drawn, so hovering brightens the curve but not the line behind
    // it.
    if (hovered)
        colour = colour.interpolatedWith (juce::Colours::white, overlayHoverTowardsWhite);

    const auto thickness = component->isSelected() ? 2.0f : 1.0f;
    // Each channel is scaled to five sevenths, so 210 becomes 150. Stroked first and one pixel
    // wider, this leaves a darker rim around the curve.
    const auto shadow =
        juce::Colour ((juce::uint8) (colour.getRed() * 5 / 7), (juce::uint8) (colour.getGreen() * 5 / 7),
                      (juce::uint8) (colour.getBlue() * 5 / 7), colour.getAlpha());
    g.setColour (shadow);
    g.strokePath (curve, juce::PathStrokeType (thickness + 1.0f));
    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (thickness));
}

//==============================================================================
void EffectRegionOverlay::mouseDown (const juce::MouseEvent& e)
{
    // hitTest() also accepts the bounds of controls, hidden ones included, so a press can arrive
    // here without being on the curve.
    if (!isOnCurve (e.x, e.y))
        return;

    beginStep (curveDragStep);
    lastDragPosition = e.getPosition();
    draggingCurve = true;

    if (!hovered)
    {
        hovered = true;
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        repaint();
    }
}

void EffectRegionOverlay::mouseDrag (const juce::MouseEvent& e)
{
    if (!draggingCurve)
        return;

    // The overlay stays put during the drag, so each event applies only the movement since the
    // last one. Horizontal movement is dropped.
    const juce::Point<int> step (0, e.y - lastDragPosition.y);
    // Two moves shift the whole curve. With start 0.2, amount 0.3 and d = 0.1, the first gives
    // start 0.1 and amount 0.4, keeping the end at 0.5; the second takes the amount back to 0.3
    // and the end to 0.4.
    dragHandle (startHandle, step);
    dragHandle (endHandle, step);
    lastDragPosition = e.getPosition();
}

void EffectRegionOverlay::mouseUp (const juce::MouseEvent& e)
{
    if (!draggingCurve)
        return;

    draggingCurve = false;
    // The mouse may have left the curve during the drag, so the highlight is decided anew from
    // where the button was released.
    setHovered (isOnCurve (e.x, e.y));
}

void EffectRegionOverlay::mouseMove (const juce::MouseEvent& e)
{
    setHovered (isOnCurve (e.x, e.y) || draggingCurve);
}

void EffectRegionOverlay::mouseExit (const juce::MouseEvent&)
{
    // A drag keeps its highlight and cursor outside the overlay; mouseUp() settles them
    // afterwards.
    if (!draggingCurve && hovered)
    {
        hovered = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
}
