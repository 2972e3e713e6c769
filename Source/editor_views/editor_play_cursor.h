#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <zel/gui/zel_time_axis.h>

#include <memory>

//==============================================================================
/**
    The play position of the loop editor, drawn as a head and a line over the whole editor.

    A transparent overlay that takes no clicks. It follows cursor 0 of the editor's cursors (the
    play position) and the view's visible range, but a change only computes the new x: the line
    moves on the next tick of a 41 ms timer, which repaints just the columns the line left and
    entered, so playback never repaints the editor below as a whole.

    The heads come from "head_white.svg" and "head_shadow.svg" in the "transport" asset folder;
    either may be missing, and then only the line is drawn.

    Message thread only.
*/
class LoopEditorPlayCursor : public juce::Component,
                             public zel::DataViewCursors::Listener,
                             public zel::DataViewController::Listener,
                             private juce::Timer
{
public:
    /** The cursor whose moves the overlay follows. */
    static constexpr int playCursorId = 0;

    /** The period of the repaint timer in milliseconds. */
    static constexpr int refreshIntervalMs = 41;

    /** Loads the heads, stops taking clicks, follows both and starts the timer. Both must
        outlive the overlay.
    */
    LoopEditorPlayCursor (zel::DataViewCursors& cursors, zel::DataViewController& view);

    /** Stops following the cursors and the view and stops the timer. */
    ~LoopEditorPlayCursor() override;

    //==============================================================================
    /** The x of a time in seconds on the view's visible range, for this overlay's width. The
        view keeps its span above zero, so the division is safe.
    */
    float timeToX (double seconds) const;

    /** The x where the line was last painted; -1 before the first position. */
    float getDrawnX() const noexcept { return drawnX; }

    /** The x of the newest play position, painted at the next timer tick. */
    float getTargetX() const noexcept { return targetX; }

    /** The last play position in seconds; -1 before cursor 0 first moves. */
    double getPlayPosition() const noexcept { return position; }

    /** Moves the painted line to the newest x, repainting only the columns it left and entered.
        Run by the timer; nothing happens while the line is where it should be.
    */
    void refreshLine();

    //==============================================================================
    /** Draws the heads and the line at the drawn x. */
    void paint (juce::Graphics& g) override;

    /** Takes the new height as the line's end and places the line at once. */
    void resized() override;

    /** Does nothing: the overlay passes no clicks on. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Takes cursor 0's position; every other cursor is ignored. */
    void cursorMoved (zel::DataViewCursors::Cursor& movedCursor) override;

    /** Nothing to do: a new cursor has not moved yet. */
    void cursorsChanged() override {}

    /** Places the line for the new range, at the next timer tick. */
    void visibleRangeChanged() override;

private:
    void timerCallback() override;
    juce::Rectangle<float> getLineArea (float x) const;

    zel::DataViewCursors& cursors;
    zel::DataViewController& view;
    float drawnX = -1.0f;
    float targetX = -1.0f;
    float lineBottom = 0.0f;
    double position = -1.0;
    std::unique_ptr<juce::Drawable> whiteHead, headShadow; // either may be missing

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopEditorPlayCursor)
};
