#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/**
    A column of toolbars stacked from the top, each as wide as the stack and as high as it is
    itself. The stack is as high as its visible toolbars together: hiding, showing or resizing a
    toolbar, or adding or removing one, lays the column out again and changes the stack's height.

    Toolbars are added as ordinary children, in the order they stack. Message thread.
*/
class SvToolbar : public juce::Component, private juce::ComponentListener
{
public:
    SvToolbar();
    ~SvToolbar() override;

    /** The height of the visible children together. */
    int getHeightOfVisibleChildren() const;

    /** @internal */
    void resized() override;
    /** @internal */
    void childrenChanged() override;

private:
    void layOut (const juce::Component* leaving = nullptr);
    void listenToChildren();

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    std::vector<juce::Component::SafePointer<juce::Component>> watched;
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvToolbar)
};
