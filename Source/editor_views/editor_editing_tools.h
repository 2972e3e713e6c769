#pragma once

#include "editor_region_sequence_editor.h"

#include <editor/audio_region.h>

#include <memory>
#include <optional>

/*
    The lane's editing tools besides the drag tool. Each changes the model only inside an undo
    step of its own, ignores a gesture with no region of its kind under the pointer, and works
    on the message thread only. The lane owns its tools and outlives them.
*/

/** Splits the region under the snapped point; hovering shows that point as the edit cursor. */
class SplitToolOperation : public ToolOperations
{
public:
    explicit SplitToolOperation (RegionSequenceEditor& lane);
    juce::MouseCursor getMouseCursor() override { return cursor; }
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    RegionSequenceEditor& lane;
    juce::MouseCursor cursor;
};

/** Moves the audio inside a region, the region staying in place; a call-out shows which part
    of the source plays.
*/
class SlipToolOperation : public ToolOperations
{
public:
    explicit SlipToolOperation (RegionSequenceEditor& lane);
    ~SlipToolOperation() override;
    juce::MouseCursor getMouseCursor() override { return cursor; }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The call-out of the gesture under way, or null. */
    juce::Component* getCallOut() const noexcept { return callOut.get(); }

    static constexpr int thumbnailWidth = 300, thumbnailHeight = 36;

private:
    void updateHighlight();
    void endGesture (const juce::MouseEvent* e);

    double startOffsetAtPress = 0.0;
    AudioRegion* region = nullptr;
    RegionSequenceEditor& lane;
    juce::MouseCursor cursor;
    std::unique_ptr<SubRegionThumbnailComponent> thumbnail;
    std::unique_ptr<juce::CallOutBox> callOut;
    juce::Point<int> pressScreenPosition;
    bool pointerHidden = false;
};

/** Mutes or unmutes the audio region under a click. */
class MuteToolOperation : public ToolOperations
{
public:
    explicit MuteToolOperation (RegionSequenceEditor& lane);
    juce::MouseCursor getMouseCursor() override { return cursor; }
    void mouseUp (const juce::MouseEvent&) override;

    /** The glyph of the mute cursor: one the embedded icon font has. */
    static constexpr juce::juce_wchar cursorGlyph = 0xf026;

private:
    RegionSequenceEditor& lane;
    juce::MouseCursor cursor;
};

/** Changes a region's volume by dragging up or down; a double-click gives 0 dB. */
class VolumeToolOperation : public ToolOperations
{
public:
    explicit VolumeToolOperation (RegionSequenceEditor& lane);
    juce::MouseCursor getMouseCursor() override { return cursor; }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    juce::MouseCursor cursor;
    double decibelsAtPress = 0.0;
    RegionSequenceEditor& lane;
    AudioRegion* region = nullptr;
};

/** Reverses the region under a click so that the same slice of its source plays backwards. */
class ReverseToolOperation : public ToolOperations
{
public:
    explicit ReverseToolOperation (RegionSequenceEditor& lane);
    juce::MouseCursor getMouseCursor() override { return cursor; }
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::MouseCursor cursor;
    RegionSequenceEditor& lane;
};

/** Changes a region's pitch by dragging, in whole semitones unless Shift is held. */
class PitchToolOperation : public ToolOperations
{
public:
    explicit PitchToolOperation (RegionSequenceEditor& lane);

    /** Made on the first call: the icon set it draws from is loaded by its first user. */
    juce::MouseCursor getMouseCursor() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    static constexpr double semitonesPerPixel = 0.03;

private:
    std::optional<juce::MouseCursor> cursor;
    double pitchAtPress = 0.0;
    RegionSequenceEditor& lane;
    AudioRegion* region = nullptr;
    juce::Point<float> pressScreenPosition;
    bool unbounded = false;
};

/** Draws a new region; the regions under it are cut around it at the release. */
class DrawToolOperation : public ToolOperations
{
public:
    explicit DrawToolOperation (RegionSequenceEditor& lane);
    juce::MouseCursor getMouseCursor() override { return cursor; }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    bool drawing = false;
    juce::MouseCursor cursor;
    double anchor = 0.0;
    RegionSequenceEditor& lane;
    EditorRegion* region = nullptr;
};
