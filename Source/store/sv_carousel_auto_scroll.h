#pragma once

#include "sv_carousel.h"

#include <functional>

//==============================================================================
/**
    The carousel of the row "MainHorizontalTopSlider": no title, the viewport fills it, and once,
    some time after the page is shown, it moves by itself to a random tile (never the last).

    The move waits while the pointer rests on the carousel (its tiles included) or another
    program's window is in front: each 10000 ms tick that finds either skips its turn; the first
    tick that finds neither moves and stops the timer. A mouse press on the carousel stops the
    timer for good. Its height is the factory's tile height.
*/
class SvCarouselComponentAutoScroll : public SvCarouselComponent, private juce::Timer
{
public:
    SvCarouselComponentAutoScroll (const juce::String& title, std::unique_ptr<CarouselTileFactory> factory);
    ~SvCarouselComponentAutoScroll() override;

    /** Starts the 10000 ms timer of the automatic move; the widget factory calls it once the
        carousel is built.
    */
    void startAutoMove();

    /** True while the automatic move is still to come. */
    bool isAutoMoveWaiting() const { return isTimerRunning(); }

    /** How many automatic moves were made: 0 or 1. */
    int getNumAutoMoves() const noexcept { return numAutoMoves; }

    /** One tick of the automatic move's timer; called by the timer, and by tests. Does nothing
        once the timer has stopped (the move is made, or a press turned it off).
    */
    void autoMoveTick();

    /** Replaces the check that this program's window is in front; by default
        juce::Process::isForegroundProcess(). For tests: some X servers never report focus.
    */
    void setForegroundCheck (std::function<bool()> check);

    /** Replaces the check that the pointer rests on the carousel or one of its tiles; by
        default isMouseOver (true). For tests, which have no real pointer.
    */
    void setPointerCheck (std::function<bool()> check);

    /** The viewport fills the carousel; no title is laid out, so none is painted. */
    void resized() override;

    static constexpr int autoMovePeriodMs = 10000;

private:
    /** Hears presses on the carousel and everything in it, and nothing else: the carousel itself
        as such a listener would also pass its tiles' wheel events up to the page a second time.
    */
    class PressWatcher : public juce::MouseListener
    {
    public:
        explicit PressWatcher (SvCarouselComponentAutoScroll& carousel) : owner (carousel) {}
        void mouseDown (const juce::MouseEvent&) override { owner.stopTimer(); }

    private:
        SvCarouselComponentAutoScroll& owner;
    };

    PressWatcher pressWatcher{*this};
    int numAutoMoves = 0;
    std::function<bool()> isForeground;
    std::function<bool()> isPointerOver;

    void timerCallback() override { autoMoveTick(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCarouselComponentAutoScroll)
};
