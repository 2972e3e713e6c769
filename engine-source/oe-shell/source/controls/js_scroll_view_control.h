#pragma once

#include <controls/control_component.h>
#include <controls/js_scroll_view_model.h>

#include <ui/ui_hierarchy.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/** A component that keeps itself as large as its visible children need: from the origin to the
    furthest right and bottom edge of a visible child (never below 0). It follows children that
    come, go, move, resize or change their visibility. */
class ResizingComponent : public juce::Component, private juce::ComponentListener
{
public:
    ResizingComponent() = default;
    ~ResizingComponent() override;

    void resizeToFitChildren();

    void childrenChanged() override;
    void childBoundsChanged (juce::Component* child) override;

private:
    void componentVisibilityChanged (juce::Component& component) override;
    /** A child taken out while the content is not on screen sends its parent no change. */
    void componentParentHierarchyChanged (juce::Component& component) override;

    /** The children it listens to, also those that left it meanwhile. */
    std::vector<juce::Component::SafePointer<juce::Component>> watched;

    JUCE_DECLARE_NON_COPYABLE (ResizingComponent)
};

//==============================================================================
/**
    The scroll view's component: a juce::Viewport onto a ResizingComponent that holds the controls
    of the model's children. It styles its scrollbars from the model, reports each change of the
    visible area's horizontal position to the model and brings a child into view on request.

    Message thread only. It deletes the child controls its content holds before the content goes.
*/
class JSScrollViewControl : public ControlPattern::ControlComponent<JSScrollViewModel, juce::Viewport>,
                            public ChildControlHost,
                            public JSScrollViewModel::Listener
{
public:
    JSScrollViewControl (JSScrollViewModel& modelToShow, UiAssets* assetsToUse);
    ~JSScrollViewControl() override;

    juce::Component& getChildControlHolder() override { return content; }

    void applySettings() override;
    void scrollChildIntoView (int index) override;

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** The horizontal position of a visible area within content of that width. */
    static double scrollPositionFor (int viewX, int contentWidth, int viewWidth);

    ResizingComponent& getContent() noexcept { return content; }

private:
    JSScrollViewModel& model;
    ResizingComponent content;
    bool ignoreKeys = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSScrollViewControl)
};
