#pragma once

#include <editor/editor_audio.h>
#include <editor/editor_region.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AudioRegion;
class RegionSequenceEditor;

//==============================================================================
/** The part of a region under the pointer, which picks the edit a press starts. */
enum class HitZone : int
{
    none = 0,          /**< nothing in particular: the empty upper part */
    leftEdge = 1,      /**< within 4 pixels of the left edge */
    rightEdge = 2,     /**< within 4 pixels of the right edge */
    fadeInHandle = 3,  /**< the fade-in handle or the fade-in line */
    fadeOutHandle = 4, /**< the fade-out handle or the fade-out line */
    volumeLine = 5,    /**< the gain line or the volume label */
    body = 6           /**< the lower part (below 60 % of the height); everywhere in compact mode */
};

//==============================================================================
/**
    Where a region's fades and handles lie in a drawing `width` pixels wide, for a component
    that shows only part of its region (the clip fractions cut off either side).

    Invalid when the visible part has no width to scale by: a width or fraction sum that leaves
    no visible share of the region, or fractions that are not numbers. Callers then draw nothing
    but the background, so that nothing divides by zero or hands a NaN to a path.
*/
struct RegionFadeGeometry
{
    RegionFadeGeometry (double width, double leftClipFraction, double rightClipFraction, double fadeInFraction,
                        double fadeOutFraction);

    bool valid = false;
    double fullWidth = 0.0;
    double fadeInEnd = 0.0;
    double fadeOutStart = 0.0;

    /** The 10 × 10 handle squares at the top; empty when the drawing is 9 pixels wide or less. */
    juce::Rectangle<int> fadeInSquare, fadeOutSquare;
};

//==============================================================================
/**
    Shows one region on its lane (a RegionSequenceEditor, its parent). It paints only: clicks
    pass through to the lane, which asks getHitZone() what lies under the pointer.

    The lane places it with setFullBounds(); a long region is cut to the view plus 30 pixels each
    side, and painting works from the clip fractions so that the cached image never grows with
    the zoom. This base paints effect regions; audio regions use AudioRegionComponent.

    The lane keeps the component it shows a region with (RegionComponentMap), deletes it when
    the region goes and repaints it when the region asks; the region must outlive it. Message
    thread only.
*/
class RegionComponent : public juce::Component
{
public:
    /** How far each side of the lane's visible area a component may reach. */
    static constexpr int visibleMargin = 30;

    /**
        A new component for a region on a lane: an AudioRegionComponent for an audio region; for
        an effect region a RegionComponent with an overlay that draws and edits the modulation
        of the effect's selected parameter. Null for a region of another kind. The lane makes
        and keeps one per region (RegionSequenceEditor::makeComponentFor()).
    */
    static std::unique_ptr<RegionComponent> create (EditorRegion& region, RegionSequenceEditor& editor);

    /** @param region       the region shown; it must outlive the component
        @param undoManager  the region's undo manager, or null
        @param editor       the lane that hosts the component, or null outside a lane
    */
    RegionComponent (EditorRegion& region, juce::UndoManager* undoManager, RegionSequenceEditor* editor);
    ~RegionComponent() override;

    //==============================================================================
    /** Places the component on the part of the whole region's rectangle `fullArea` that lies
        within the visible area widened by visibleMargin, and sets the clip fractions. A region
        wholly outside gets an empty component at the full rectangle's corner: no width beside
        the band, no height above or below it.
    */
    void setFullBounds (juce::Rectangle<int> fullArea, juce::Rectangle<int> visibleArea);

    /** The whole region's rectangle in the lane's coordinates. */
    juce::Rectangle<int> getFullBounds() const noexcept { return fullBounds; }

    /** The shares of the full width cut off on the left and on the right. */
    double getLeftClipFraction() const noexcept { return leftClipFraction; }
    double getRightClipFraction() const noexcept { return rightClipFraction; }

    //==============================================================================
    /** Each setter stores its flag and repaints only when it changes. */
    void setHovered (bool shouldBeHovered);
    void setSelected (bool shouldBeSelected);
    void setDimmed (bool shouldBeDimmed);

    bool isHovered() const noexcept { return hovered; }
    bool isSelected() const noexcept { return selected; }
    bool isDimmed() const noexcept { return dimmed; }

    /** Takes ownership of a child that fills the component, and shows it. */
    void addOverlay (juce::Component* overlay);

    //==============================================================================
    /** The colour rule for everything a region draws: desaturated at 30 % alpha when dimmed;
        then, with the tint, brighter by 0.1 when selected or at 90 % alpha otherwise; at 20 %
        alpha when the region is muted.
    */
    juce::Colour getDisplayColour (juce::Colour colour, bool applySelectionTint) const;

    /** getDisplayColour() of the region's own colour, with the selection tint. */
    juce::Colour getRegionDisplayColour() const;

    /** The beat within the region at pixel x of the component; 0 when the full width is below
        one pixel. With snap, passed through the lane's beat snapping.
    */
    double xToTime (int x, bool snap) const;

    /** The component pixel of a beat within the region; 0 for a region without length. */
    int timeToX (double beats) const;

    /** What lies under the pointer; the event is in this component's coordinates. */
    virtual HitZone getHitZone (const juce::MouseEvent& e) const;

    /** The zone at a point of the component, as getHitZone() answers it. */
    virtual HitZone getHitZoneAt (juce::Point<int> position) const;

    EditorRegion& getRegion() const noexcept { return region; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

protected:
    /** Whether the hosting lane shows the compact editor. */
    bool isCompactMode() const;

    /** Whether the component shows a visible share of a region with a length and a width. */
    bool hasDrawableGeometry() const;

    juce::Path outline, innerOutline;
    bool hovered = false, selected = false, dimmed = false;
    double leftClipFraction = 0.0, rightClipFraction = 0.0;
    EditorRegion& region;
    juce::UndoManager* undoManager;
    RegionSequenceEditor* editor;
    juce::Rectangle<int> fullBounds;
    juce::OwnedArray<juce::Component> childComponents;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegionComponent)
};

//==============================================================================
/**
    An audio region on its lane: waveform, the gain and fade envelope (or the pitch overlay while
    the lane's pitch tool is current), the fade handles and the volume or pitch label.
*/
class AudioRegionComponent : public RegionComponent
{
public:
    AudioRegionComponent (AudioRegion& region, RegionSequenceEditor* editor);

    /** Draws an audio region on its own, off any lane: the area filled with the context's
        current colour, then the region's waveform over it, dimmed while the region is muted.
    */
    static void drawRegion (juce::Graphics& g, const AudioRegion& region, juce::Rectangle<int> area);

    /** The gain line's y for a multiplier 0 … 1 of the region's gain, in a component `height`
        pixels high: −60 dB on the bottom line, 0 dB and above on the top one.
    */
    static double gainLineY (double volume, double multiplier, int height);

    /** "+3.0 dB", "-12.5 dB", "-INF dB" for the region's gain. */
    static juce::String formatVolume (double decibels);

    /** Where the volume (or pitch) label sits for a line at y; it is drawn only when the area
        lies wholly inside the component.
    */
    juce::Rectangle<float> getLabelArea (double lineY) const;

    AudioRegion& getAudioRegion() const noexcept { return audioRegion; }

    HitZone getHitZoneAt (juce::Point<int> position) const override;

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    void drawWaveform (juce::Graphics& g);
    void drawEnvelope (juce::Graphics& g, const RegionFadeGeometry& geometry);
    void drawPitchOverlay (juce::Graphics& g);
    void drawFadeHandles (juce::Graphics& g, const RegionFadeGeometry& geometry);
    double getFadeInFraction() const;
    double getFadeOutFraction() const;

    AudioRegion& audioRegion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRegionComponent)
};

//==============================================================================
/**
    The strip the slip tool shows while a region is slipped: the whole source, with the part the
    region uses highlighted. Keeps the audio alive while it exists; reads it only.
*/
class SubRegionThumbnailComponent : public juce::Component
{
public:
    explicit SubRegionThumbnailComponent (std::shared_ptr<EditorAudio> audio);

    /** The part of the source the region uses, in seconds. */
    void setSelection (double startSeconds, double endSeconds);

    double getSelectionStart() const noexcept { return selectionStart; }
    double getSelectionEnd() const noexcept { return selectionEnd; }
    double getTotalLength() const noexcept { return totalLength; }

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    void drawSection (juce::Graphics& g, double start, double end, bool isSelected);

    std::shared_ptr<EditorAudio> audio;
    juce::AudioThumbnailBase* thumbnail = nullptr;
    double totalLength = 0.0;
    double selectionStart = 0.0, selectionEnd = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubRegionThumbnailComponent)
};
