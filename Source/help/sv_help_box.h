#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

//==============================================================================
/**
    What a help box points at: a component, and where across its width the arrow goes.

    The component is held through a safe pointer: once it has gone the box keeps its last
    position.
*/
struct HelpBoxTarget
{
    /** 0 the left edge, 1 the right edge of the component. */
    float fraction = 0.5f;

    juce::Component::SafePointer<juce::Component> component;

    /** The strip of the target that the arrow points at, in the parent's coordinates: 1 pixel
        wide and as tall as the target, at fraction of its width (rounded). Empty when the target
        or the parent has gone.
    */
    juce::Rectangle<int> getAreaIn (const juce::Component* parent) const;
};

//==============================================================================
/**
    A speech-bubble panel that holds one component and points with an arrow at a target inside
    its parent.

    It places itself beside the target on whichever side lets it sit closest (below, right, left,
    above, the earlier one winning a tie), moves with the target while it moves or resizes, and
    stays modal until its content calls dismiss(): a click outside it or the Escape key only make
    its outline flash and bring it back to the front.

    Launch one with launchAsynchronously(); JUCE's modal component manager then owns it and its
    content, and deletes both once it has been dismissed (or once it stops showing, as for any
    modal component). Message thread only.
*/
class HelpBox : public juce::Component, private juce::Timer
{
public:
    /** The command the box posts to itself to close. */
    static constexpr int dismissCommandId = 0x4f83a04b;

    /** The arrow's length, in pixels. */
    static constexpr float arrowSize = 16.0f;

    /** Shows the content in a new box over the parent, pointing at the target, and enters its
        modal state, taking the keyboard focus. The content is owned by the box's modal callback
        from then on. The parent must exist and should be showing: a modal component that is not
        on screen is closed by JUCE at once.
    */
    static HelpBox& launchAsynchronously (std::unique_ptr<juce::Component> content, const HelpBoxTarget& target,
                                          juce::Component& parent);

    /** Builds a box (hidden until placed) as a child of the parent; launchAsynchronously() is how
        boxes are made in the application.
    */
    HelpBox (juce::Component& content, const HelpBoxTarget& target, juce::Component& parent);
    ~HelpBox() override;

    /** Closes the box soon after: safe to call from a click handler of its own content. */
    void dismiss();

    /** Places the box again for where the target is now. */
    void reposition();

    /** The margin round the content, which the arrow reaches into: 17. */
    static int getBorderSize() noexcept { return (int)(arrowSize + 1.0f); }

    //==============================================================================
    /** Where a box goes for a target area and an available area. */
    struct Placement
    {
        /** The box's bounds in the parent. */
        juce::Rectangle<int> bounds;

        /** The arrow's tip, in the parent's coordinates. */
        juce::Point<float> targetPoint;

        /** The winning side: 0 below, 1 right, 2 left, 3 above the target. */
        int candidate = 0;

        /** Each side's score, in the order above: the distance from its arrow point to the
            nearest place its centre may take, plus 1000 when the side has no room at all.
        */
        std::array<float, 4> scores{};
    };

    /** The placement of a box holding content of the given size. */
    static Placement computePlacement (int contentWidth, int contentHeight, juce::Rectangle<int> targetArea,
                                       juce::Rectangle<int> availableArea);

    /** Places the box for these areas (parent coordinates) and keeps them for later. */
    void updatePosition (juce::Rectangle<int> targetArea, juce::Rectangle<int> availableArea);

    juce::Point<float> getTargetPoint() const noexcept { return targetPoint; }
    const juce::Path& getOutline() const noexcept { return outline; }
    juce::Component& getContent() const noexcept { return content; }

    /** Counts down while the outline flashes; 0 when it does not. */
    int getFlashCount() const noexcept { return flashCount; }

    //==============================================================================
    /** @internal */
    bool hitTest (int x, int y) override;
    /** @internal */
    void lookAndFeelChanged() override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    bool keyPressed (const juce::KeyPress& key) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void moved() override;
    /** @internal */
    void childBoundsChanged (juce::Component* child) override;
    /** @internal */
    void handleCommandMessage (int commandId) override;
    /** @internal */
    void inputAttemptWhenModal() override;
    /** @internal */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    class MovementWatcher;

    void timerCallback() override;
    void refreshPath();

    juce::Component& content;
    juce::Path outline;
    juce::Rectangle<int> availableArea, targetArea;
    juce::Point<float> targetPoint;
    HelpBoxTarget target;
    juce::Component* parent;
    std::unique_ptr<MovementWatcher> movementWatcher;
    int flashCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpBox)
};
