#include "sv_appear_on_mouse_over.h"

namespace Sv
{

AppearOnMouseOver::AppearOnMouseOver (juce::Component& watchedComponent, juce::Component& targetComponent)
    : target (&targetComponent), watched (watchedComponent)
{
    watched.addMouseListener (this, true);
    target->addComponentListener (this);
}

AppearOnMouseOver::~AppearOnMouseOver()
{
    stopTimer();
    watched.removeMouseListener (this);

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
    if (target != nullptr && !watched.isMouseOver (true))
        startTimer (100);
}

void AppearOnMouseOver::timerCallback()
{
    if (target == nullptr)
    {
        stopTimer();
        return;
    }

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();

    if (watched.getScreenBounds().contains (mouse))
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
