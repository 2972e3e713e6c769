#include "sv_appear_on_mouse_over.h"

namespace Sv
{

AppearOnMouseOver::AppearOnMouseOver (juce::Component& watchedComponent, juce::Component& targetComponent)
    : target (&targetComponent), watched (&watchedComponent)
{
    watchedComponent.addMouseListener (this, true);
    target->addComponentListener (this);
}

AppearOnMouseOver::~AppearOnMouseOver()
{
    stopTimer();

    if (watched != nullptr)
        watched->removeMouseListener (this);

    if (target != nullptr)
        target->removeComponentListener (this);
}

void AppearOnMouseOver::mouseEnter (const juce::MouseEvent&)
{
    if (target == nullptr)
        return;

    target->setVisible (true);
    target->toFront (false);
}

void AppearOnMouseOver::mouseExit (const juce::MouseEvent&)
{
    if (target != nullptr && watched != nullptr && !watched->isMouseOver (true))
        startTimer (100);
}

void AppearOnMouseOver::timerCallback()
{
    if (target == nullptr)
    {
        stopTimer();
        return;
    }

    // Compared unrounded: on a scaled display the pointer sits between whole logical pixels, and
    // rounding would count the watched component's last half pixel as outside it.
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();

    if (watched != nullptr && watched->getScreenBounds().toFloat().contains (mouse))
        return;

    stopTimer();
    target->setVisible (false);
}

void AppearOnMouseOver::componentBeingDeleted (juce::Component&)
{
    target = nullptr;
    stopTimer();
}

} // namespace Sv
