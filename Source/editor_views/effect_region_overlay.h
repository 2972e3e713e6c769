#pragma once

#include <editor/editor_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class EditorEffectRegion;
class RegionComponent;

//==============================================================================
/**
    The child that fills an effect region's component on its lane: draws the modulation of the
    effect's selected parameter as a curve over the region, offers a round handle at either end
    of the shape, lets the whole curve be dragged up and down, and carries a header row with a
    parameter selector, the effect's name, a link button and a kind selector.

    What it edits is the region's point for the selected parameter (getParameterPoint()), which
    while the effect's modulation is linked is the effect's shared point. Each gesture (a handle
    drag, a curve drag, a kind choice, a switch of the link) begins a step of its own on the undo
    manager: the overlay takes those clicks, so the lane never starts a step for them.

    Only the controls and the curve itself take clicks (hitTest()): everywhere else the lane
    below gets them. The overlay listens to the effect and refreshes asynchronously after any of
    its changes.

    Owned by the region's component (which its lane keeps); the effect must outlive it or tell
    it that it goes (effectDeleted). Message thread only.
*/
class EffectRegionOverlay : public juce::Component,
                            public juce::Button::Listener,
                            public EditorEffect::Listener,
                            private juce::AsyncUpdater
{
public:
    /** The lowest and highest values of a point: the parameter's normalised scale. */
    static constexpr double lowestValue = 0.0, highestValue = 1.0;

    /** The pixel height of the popup menus' items. */
    static constexpr int menuItemHeight = 21;

    //==============================================================================
    /** One of the two round handles: the start handle at the region's left edge, the end handle
        at the end of the first half wave (or of the region for the kinds without a period).
    */
    class Handle : public juce::Component
    {
    public:
        explicit Handle (EffectRegionOverlay& owner);

        /** @internal */
        void mouseDown (const juce::MouseEvent&) override;
        /** @internal */
        void mouseDrag (const juce::MouseEvent&) override;
        /** @internal */
        void paint (juce::Graphics&) override;

    private:
        EffectRegionOverlay& overlay;
        juce::Point<int> grabPosition;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Handle)
    };

    /** The effect's name in large faint capitals, centred in the region; takes no clicks. */
    class EffectName : public juce::Component
    {
    public:
        explicit EffectName (const juce::String& effectName);

        /** The width the text needs, rounded up. */
        int getTextWidth() const;

        /** The effect's name in upper case. */
        const juce::String& getText() const noexcept { return text; }

        /** @internal */
        void paint (juce::Graphics&) override;

    private:
        juce::Font font;
        juce::String text;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectName)
    };

    /** Shows the current kind and offers the six kinds in a menu. */
    class ModulationTypeSelector : public juce::Button
    {
    public:
        ModulationTypeSelector();

        /** The menu of the kinds: ids 1 … 6 for None … Triangle (the kind + 1). */
        static juce::PopupMenu createMenu();

        /** What a menu result does: a kind is handed to onKindChosen; 0 (dismissed) does nothing. */
        void handleMenuResult (int result);

        /** The kind whose name the button shows (any unknown number shows as None); repaints. */
        void setShownKind (int kind);
        int getShownKind() const noexcept { return shownKind; }

        /** Called with the chosen kind. */
        std::function<void (int)> onKindChosen;

        /** @internal */
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    protected:
        /** Pops the menu up under the button; its result arrives only while the button exists. */
        void clicked() override;

    private:
        int shownKind = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationTypeSelector)
    };

    /** Shows the selected parameter's label and, when the effect has more than one parameter,
        offers them all in a menu.
    */
    class ParameterSelector : public juce::Button
    {
    public:
        ParameterSelector (EffectRegionOverlay& owner, EditorEffect* effect);

        /** Whether the effect has more than one parameter to choose from. */
        bool offersChoice() const;

        /** The menu of the effect's parameter labels, ids 1 … N. */
        juce::PopupMenu createMenu() const;

        /** What a menu result does: another parameter becomes the effect's selected one (its
            listeners are told); any choice then refreshes the overlay; 0 does nothing.
        */
        void handleMenuResult (int result);

        /** @internal */
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    protected:
        /** Pops the menu up under the button when there is a choice; its result arrives only while
            the button exists.
        */
        void clicked() override;

    private:
        friend class EffectRegionOverlay;

        EffectRegionOverlay& overlay;
        EditorEffect* effect;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSelector)
    };

    /** The chain link that switches the effect's linked modulation; clicking toggles it. */
    class LinkedButton : public juce::Button
    {
    public:
        LinkedButton();

        /** The icon face's chain link. */
        static constexpr juce::juce_wchar linkGlyph = 0xf0c1;

        /** @internal */
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkedButton)
    };

    //==============================================================================
    /** Builds the children and listens to the region's effect. The region must outlive the
        overlay (its component owns it).
    */
    explicit EffectRegionOverlay (EditorEffectRegion& region);

    /** Stops listening to the effect first. */
    ~EffectRegionOverlay() override;

    //==============================================================================
    /** Shows the current point: the kind, the link and the handles. Nothing when the effect has
        no parameters.
    */
    void refreshControls();

    /** Whether the curve passes within 3 pixels above or below a point of the overlay; never for
        an effect without parameters or the kind None.
    */
    bool isOnCurve (int x, int y) const;

    /**
        Changes the current point as a drag of one handle by a number of pixels: the start
        handle moves the start and keeps the end value; the end handle changes the amount and,
        horizontally (snapped), the period of the periodic kinds.
    */
    void dragHandle (Handle& handle, juce::Point<int> delta);

    /** The y of a point value in this overlay: the lowest value 5 pixels above the bottom, the
        highest 5 pixels below the top.
    */
    int valueToY (double value) const;

    /** The y of a value for a value range and a height. A range without extent (equal highest and
        lowest values) places every value on the middle line.
    */
    static int valueToY (double value, double lowest, double highest, int height);

    /** As the region component's: 0 when the region has no component. */
    int timeToX (double beats) const;
    double xToTime (int x, bool snap) const;

    /** The time of the end handle: half the period for Sine, Square and Triangle, the period for
        Saw, 0 for the other kinds.
    */
    double getEndHandleTime() const;

    /** Shows the up-down cursor and the brighter curve, or not; repaints when it changes. */
    void setHovered (bool shouldBeHovered);
    bool isHovered() const noexcept { return hovered; }

    /** Whether a press on the curve is being dragged. */
    bool isDraggingCurve() const noexcept { return draggingCurve; }

    //==============================================================================
    /** The overlay's children, which it lays out and shows itself. */
    Handle& getStartHandle() noexcept { return startHandle; }
    Handle& getEndHandle() noexcept { return endHandle; }
    ParameterSelector& getParameterSelector() noexcept { return parameterSelector; }
    EffectName& getEffectName() noexcept { return effectName; }
    ModulationTypeSelector& getModulationTypeSelector() noexcept { return modulationTypeSelector; }
    LinkedButton& getLinkedButton() noexcept { return linkedButton; }

    //==============================================================================
    /** True on the controls (their bounds as last set, also while hidden) and on the curve; the
        effect's name is not part of it, so clicks beside the curve reach the lane.
    */
    bool hitTest (int x, int y) override;

    /** The link button: its new state becomes the effect's link, as one step. Switching it off
        gives every region of the effect's lane a copy of the shared points.
    */
    void buttonClicked (juce::Button*) override;

    /** Both only schedule a refresh. */
    void effectParametersChanged (EditorEffect*) override;
    void selectedParameterChanged (EditorEffect*) override;

    /** Drops the effect: the overlay shows nothing more of it. */
    void effectDeleted (EditorEffect*) override;
    void presetSaved (EditorEffect*) override {}

    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void mouseMove (const juce::MouseEvent&) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;

private:
    EffectModulationSettings* getCurrentPoint() const;
    RegionComponent* getRegionComponent() const;
    bool hasParameters() const;
    juce::Rectangle<int> getClipArea() const;
    juce::Path createCurve (const EffectModulationSettings& point) const;
    void beginStep (const juce::String& name);
    void chooseKind (int kind);
    void handleAsyncUpdate() override;

    EditorEffectRegion& region;
    Handle startHandle, endHandle;
    ParameterSelector parameterSelector;
    EditorEffect* effect = nullptr;
    EffectName effectName;
    ModulationTypeSelector modulationTypeSelector;
    LinkedButton linkedButton;
    juce::Point<int> lastDragPosition;
    bool draggingCurve = false, hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectRegionOverlay)
};
