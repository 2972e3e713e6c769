#pragma once

#include <controls/control_component.h>
#include <controls/js_amp_env_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/**
    The square an envelope's user drags: it draws nothing itself (the editor paints every
    handle) and moves its place inside its region, sideways (x) or up and down (y), 300 pixels of
    mouse travel for the whole range; an up-and-down handle stops at 0.1 from the top.
*/
class PointHandle : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void handleMoved (PointHandle& handle) = 0;
        /** A press and a release, which bracket the drag's moves. */
        virtual void handlePressed (PointHandle&) {}
        virtual void handleReleased (PointHandle&) {}
    };

    explicit PointHandle (bool movesHorizontally) : horizontal (movesHorizontally) {}

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    Listener* listener = nullptr;
    float x = 0.0f, y = 0.0f;   // the place inside the region, 0 to 1
    const bool horizontal;
    float dragStartX = 0.0f, dragStartY = 0.0f;
    static constexpr float pixelsPerUnit = 300.0f;
    static constexpr float lowestY = 0.1f;
};

//==============================================================================
/**
    One stage's column of the editor: it carries the stage's handle and takes no clicks itself.
    Attack, hold and decay columns slide with their handles' values (the handle sits at the
    column's left); sustain and release sit in fixed columns and their handles move inside.
*/
class EnvRegion : public juce::Component, public PointHandle::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The region's handle moved: by the user (writeBack) or from the model. */
        virtual void regionChanged (EnvRegion& region, bool writeBack) = 0;
        virtual void regionPressed (EnvRegion&) {}
        virtual void regionReleased (EnvRegion&) {}
    };

    /** Takes the stage's start place, size and direction (sustain moves up and down). */
    explicit EnvRegion (const AmpEnvStage& stageToShow);
    ~EnvRegion() override;

    /** Places the handle from its place and the region's size. */
    void resized() override;

    void handleMoved (PointHandle& moved) override;
    void handlePressed (PointHandle&) override;
    void handleReleased (PointHandle&) override;

    PointHandle& getHandle() noexcept { return *handle; }
    const PointHandle& getHandle() const noexcept { return *handle; }

    const AmpEnvStage stage;      // as it was when the editor was built
    juce::Colour handleColour{0xff000000}, textColour{0xff000000};
    Listener* listener = nullptr;
    const int handleSize;
    const int stageIndex;

private:
    std::unique_ptr<PointHandle> handle;

    JUCE_DECLARE_NON_COPYABLE (EnvRegion)
};

//==============================================================================
/**
    The component of an amplitude envelope editor (JSAmpEnvModel): over the model's background,
    a straight line through the centres of the five handles (hidden ones included) and the
    visible handles as rounded squares with their texts.

    Columns: a fifth of the width each while hold shows, a quarter without it (hold then shares
    the attack's column). A drag moves its handle, writes the stage's proportion into the model
    (which writes the bound value) once per change, wrapped in the host's change gesture when the
    stage is bound to a parameter the host sees (none in the play edition); the sustain handle
    drags the decay handle to its height. Changes from the model move the handles without
    writing back. Message thread only.
*/
class JSAmpEnvControl : public ControlPattern::ControlComponent<JSAmpEnvModel>,
                        public JSAmpEnvModel::Listener,
                        public EnvRegion::Listener
{
public:
    JSAmpEnvControl (JSAmpEnvModel& modelToShow, UiAssets* assetsToUse);
    ~JSAmpEnvControl() override;

    void paint (juce::Graphics& g) override;

    void stageValueChanged (int stage) override;
    void stageAppearanceChanged() override;
    void curveChanged() override;

    void regionChanged (EnvRegion& region, bool writeBack) override;
    void regionPressed (EnvRegion& region) override;
    void regionReleased (EnvRegion& region) override;

    /** Lays the columns out from the current size and handle places. */
    void layoutRegions();

    EnvRegion& getRegion (int stage) noexcept { return *regions[(size_t)stage]; }
    juce::Colour getCurveColour() const noexcept { return curveColour; }

    /** A handle's centre in the editor's coordinates, where the curve passes. */
    juce::Point<float> handleCentre (int stage) const;

private:
    using FontPart = ControlPattern::FontPart<JSAmpEnvModel>;

    void updateColours();
    int32_t boundParameterId (int stage) const;

    JSAmpEnvModel& envelopeModel;
    /** Child components in stage order; deleted with the children. */
    std::array<EnvRegion*, JSAmpEnvModel::numStages> regions{};
    juce::Colour curveColour{0x00000000};
    /** The id whose gesture a drag began, so that the same one ends it. */
    int32_t gestureParameterId = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSAmpEnvControl)
};
