#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zel
{

//==============================================================================
/**
    A juce::Label that, once attached to a component with attachToComponent(), sits just below
    it (overlapping its bottom 3 pixels, as wide as it, one label line high), and that can own a
    child drawn over it at its own size.

    A SliderBase whose attached label it is marks it while the mouse is over the slider and
    recolours its text unless the colour is fixed. Message thread only.
*/
class LabelZL : public juce::Label
{
public:
    /** Makes a label that is not yet attached to any component. */
    explicit LabelZL (const juce::String& name = {}, const juce::String& labelText = {});

    /** Deletes the child, then releases the shared object. */
    ~LabelZL() override;

    //==============================================================================
    /** Gives the label a child that keeps its position and takes the label's size, such as an
        icon or a meter drawn over the text. Replaces (and deletes) an earlier child.
    */
    void setChild (std::unique_ptr<juce::Component> newChild);

    /** The owned child, or null. */
    juce::Component* getChild() const noexcept { return child.get(); }

    /** Keeps an object alive for as long as the label exists, for a child that draws shared
        data such as an image or a level source.
    */
    void setSharedObject (juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> object);

    //==============================================================================
    /** Set by the slider this label belongs to while the mouse is over that slider. */
    void setMouseIsOver (bool isOver) noexcept { mouseIsOver = isOver; }

    /** True while the mouse is over the slider this label belongs to. */
    bool getMouseIsOver() const noexcept { return mouseIsOver; }

    /** When set, the slider leaves the text colour alone when the mouse enters or leaves it. */
    void setFixedColour (bool shouldKeepColour) noexcept { fixedColour = shouldKeepColour; }

    /** True when the slider leaves the text colour alone. */
    bool hasFixedColour() const noexcept { return fixedColour; }

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void componentMovedOrResized (juce::Component& owner, bool wasMoved, bool wasResized) override;

private:
    //==============================================================================
    std::unique_ptr<juce::Component> child;
    bool mouseIsOver = false;
    bool fixedColour = false;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> sharedObject;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelZL)
};

} // namespace zel
