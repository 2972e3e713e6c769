/*
 * Puts one component into a speech bubble that points at a target in the same parent and stays
 * modal until told to close. Placement runs through updatePosition(): computePlacement() picks a
 * side, setBounds() applies it, and the resized() or moved() call that follows has refreshPath()
 * rebuild the outline that paint() draws and hitTest() tests. Moves of the target come in through
 * the watcher, size changes of the content through childBoundsChanged(). Closing goes through a
 * posted command, so content may ask for it from its own handlers.
 */
#include "sv_help_box.h"

#include <ui/sv_colour_scheme.h>

//==============================================================================
juce::Rectangle<int> HelpBoxTarget::getAreaIn (const juce::Component* parent) const
{
    auto* comp = component.getComponent();

    if (comp == nullptr || parent == nullptr)
        return {};

    const auto local = parent->getLocalArea (comp, comp->getLocalBounds());
    return {local.getX() + juce::roundToInt ((float)local.getWidth() * fraction), local.getY(), 1, local.getHeight()};
}

//==============================================================================
class HelpBox::MovementWatcher : public juce::ComponentMovementWatcher
{
public:
    MovementWatcher (juce::Component& watched, HelpBox& ownerBox)
        : juce::ComponentMovementWatcher (&watched), owner (ownerBox)
    {
    }

    void componentMovedOrResized (bool, bool) override { owner.reposition(); }
    void componentPeerChanged() override { owner.reposition(); }
    void componentVisibilityChanged() override {}

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    HelpBox& owner;
};

//==============================================================================
namespace
{
/** Owns a launched box and its content while the box is modal; the modal component manager
    deletes it once the box has left its modal state: the box first, then the content.
*/
class HelpBoxCallback : public juce::ModalComponentManager::Callback
{
public:
    HelpBoxCallback (std::unique_ptr<juce::Component> contentToOwn, const HelpBoxTarget& target,
                     juce::Component& parent)
        : content (std::move (contentToOwn)), box (*content, target, parent)
    {
        box.setVisible (true);
        // The last argument keeps the manager from deleting the box directly: it is a member of
        // this callback and may only go with it.
        box.enterModalState (true, this, false);
    }

    void modalStateFinished (int) override {}

    // Must stay declared before box: members are built in this order, and the box's constructor is
    // handed *content.
    std::unique_ptr<juce::Component> content;
    HelpBox box;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpBoxCallback)
};
} // namespace

//==============================================================================
HelpBox& HelpBox::launchAsynchronously (std::unique_ptr<juce::Component> content, const HelpBoxTarget& target,
                                        juce::Component& parent)
{
    // Null is not allowed, since the callback dereferences the content at once. The returned
    // reference is good only until the manager deletes the callback.
    jassert (content != nullptr);
    // The modal component manager takes the callback over when the box enters its modal state.
    return (new HelpBoxCallback (std::move (content), target, parent))->box;
}

HelpBox::HelpBox (juce::Component& contentToShow, const HelpBoxTarget& targetToUse, juce::Component& parentToUse)
    : content (contentToShow), target (targetToUse), parent (&parentToUse)
{
    setWantsKeyboardFocus (true);
    content.setVisible (true);
    addAndMakeVisible (content);

    if (auto* targetComponent = target.component.getComponent())
        movementWatcher = std::make_unique<MovementWatcher> (*targetComponent, *this);

    setVisible (false);
    parent->addChildComponent (this);
    updatePosition (target.getAreaIn (parent), parent->getLocalBounds());
    setVisible (true);
}

HelpBox::~HelpBox()
{
    // Both sources of calls are cut off while the members still exist, so neither a tick nor a
    // target move reaches a half-destroyed box.
    stopTimer();
    movementWatcher.reset();
}

void HelpBox::dismiss()
{
    postCommandMessage (dismissCommandId);
}

void HelpBox::reposition()
{
    updatePosition (target.getAreaIn (parent), parent->getLocalBounds());
}

//==============================================================================
HelpBox::Placement HelpBox::computePlacement (int contentWidth, int contentHeight, juce::Rectangle<int> targetArea,
                                              juce::Rectangle<int> availableArea)
{
    // Example: content of 200 by 100 makes a box of 234 by 134, so hw is 117, hh 67 and
    // arrowIndent 1. With a target strip at x 400, y 290 to 310, in an area of 800 by 600, the
    // centre for "below" may slide along y 376 from x 317 to 483. Its point nearest the target,
    // (400, 376), scores 66 and puts the box at (283, 309). Right and left score 116, above 66 as
    // well, and the strict comparison keeps "below".
    const auto border = getBorderSize();
    Placement placement;
    placement.bounds = {contentWidth + border * 2, contentHeight + border * 2};

    const auto hw = placement.bounds.getWidth() / 2;
    const auto hh = placement.bounds.getHeight() / 2;
    const auto hwReduced = (float)(hw - border * 2);
    const auto hhReduced = (float)(hh - border * 2);
    const auto arrowIndent = (float)border - arrowSize;
    const auto fhw = (float)hw, fhh = (float)hh;

    const juce::Point<float> targets[4] = {{(float)targetArea.getCentreX(), (float)targetArea.getBottom()},
                                           {(float)targetArea.getRight(), (float)targetArea.getCentreY()},
                                           {(float)targetArea.getX(), (float)targetArea.getCentreY()},
                                           {(float)targetArea.getCentreX(), (float)targetArea.getY()}};

    // The segment of places each side allows for the box's centre.
    const juce::Line<float> lines[4] = {
        {targets[0].translated (-hwReduced, fhh - arrowIndent), targets[0].translated (hwReduced, fhh - arrowIndent)},
        {targets[1].translated (fhw - arrowIndent, -hhReduced), targets[1].translated (fhw - arrowIndent, hhReduced)},
        {targets[2].translated (-(fhw - arrowIndent), -hhReduced),
         targets[2].translated (-(fhw - arrowIndent), hhReduced)},
        {targets[3].translated (-hwReduced, -(fhh - arrowIndent)), targets[3].translated (hwReduced, -(fhh - arrowIndent))}};

    // The centres that keep the whole box inside the area. An area smaller than the box shrinks to
    // zero size here, not a negative one.
    const auto centreArea = availableArea.reduced (hw, hh).toFloat();
    const auto targetCentre = targetArea.getCentre().toFloat();
    auto nearest = 1.0e9f;

    for (int i = 0; i < 4; ++i)
    {
        const juce::Line<float> constrained (centreArea.getConstrainedPoint (lines[i].getStart()),
                                             centreArea.getConstrainedPoint (lines[i].getEnd()));

        const auto centre = constrained.findNearestPointTo (targetCentre);
        auto score = centre.getDistanceFrom (targets[i]);

        // The penalty ranks sides without room behind the others but does not exclude them: when
        // none has room, the lowest score still places the box.
        if (!centreArea.intersects (lines[i]))
            score += 1000.0f;

        placement.scores[(size_t)i] = score;

        if (score < nearest)
        {
            nearest = score;
            placement.candidate = i;
            placement.targetPoint = targets[i];
            placement.bounds.setPosition ((int)(centre.x - fhw), (int)(centre.y - fhh));
        }
    }

    return placement;
}

void HelpBox::updatePosition (juce::Rectangle<int> newTargetArea, juce::Rectangle<int> newAvailableArea)
{
    // All three fields must be set before setBounds(), which calls moved() and resized()
    // synchronously: refreshPath() reads targetPoint there, and if resized() shifts the content,
    // childBoundsChanged() comes back here with the stored areas.
    targetArea = newTargetArea;
    availableArea = newAvailableArea;

    const auto placement = computePlacement (content.getWidth(), content.getHeight(), targetArea, availableArea);
    targetPoint = placement.targetPoint;
    setBounds (placement.bounds);
}

//==============================================================================
void HelpBox::refreshPath()
{
    repaint();
    outline.clear();
    // The tip is converted from parent to local coordinates: with the box at (283, 309) and the
    // target point at (400, 310) it is (117, 1), just inside the top edge. The body takes 4.5
    // pixels of the margin, leaving 12.5 for the arrow.
    outline.addBubble (content.getBounds().toFloat().expanded (4.5f), getLocalBounds().toFloat(),
                       targetPoint - getPosition().toFloat(), 10.0f, arrowSize * 0.7f);
}

bool HelpBox::hitTest (int x, int y)
{
    return outline.contains ((float)x, (float)y);
}

void HelpBox::lookAndFeelChanged()
{
    resized();
    repaint();
}

void HelpBox::paint (juce::Graphics& g)
{
    g.setColour (SvColours::dialogBg);
    g.fillPath (outline);

    const auto flashing = flashCount > 0 && flashCount % 2 == 0;
    g.setColour (flashing ? SvColours::dialogBorder.contrasting (0.5f) : SvColours::dialogBorder);
    g.strokePath (outline, juce::PathStrokeType (3.0f));
}

bool HelpBox::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        inputAttemptWhenModal();
        return true;
    }

    return false;
}

void HelpBox::resized()
{
    const auto border = getBorderSize();
    content.setTopLeftPosition (border, border);
    refreshPath();
}

void HelpBox::moved()
{
    // The arrow's tip is relative to the box, so a move without a resize changes the path too.
    refreshPath();
}

void HelpBox::childBoundsChanged (juce::Component*)
{
    // The box's size follows the content's. This does not loop: once the content sits at its
    // margin and the bounds are unchanged, no further callback comes.
    updatePosition (targetArea, availableArea);
}

void HelpBox::handleCommandMessage (int commandId)
{
    juce::Component::handleCommandMessage (commandId);

    if (commandId == dismissCommandId)
    {
        // The manager deletes the callback, and this box with it, from a later message, so the box
        // is still alive for setVisible().
        exitModalState (0);
        setVisible (false);
    }
}

void HelpBox::inputAttemptWhenModal()
{
    juce::ModalComponentManager::getInstance()->bringModalComponentsToFront (true);
    // The ticks take the count through 5, 4, 3, 2, 1 and 0, with the outline bright on even values
    // above zero; the seventh tick finds 0 and stops the timer. Another attempt meanwhile starts
    // again at 6.
    flashCount = 6;
    startTimer (100);
}

void HelpBox::timerCallback()
{
    toFront (true);

    if (flashCount <= 0)
    {
        stopTimer();
        return;
    }

    --flashCount;
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> HelpBox::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}
