#pragma once

#include "sv_audition_player.h"
#include <editor_views/sv_loop_editor_component.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AuditionBpmToolbar;
class AuditionFxToolbar;
class AuditionGridToolbar;
class AuditionKeyToolbar;
class AuditionPatternToolbar;
class AuditionToolsMenu;
class AuditionZoomMiniToolbar;

//==============================================================================
/**
    The strip of small toolbars in the audition header: tempo, key and pitch, pattern, grid,
    zoom, tool and effects, side by side at fixed widths, centred when they all fit. In the
    compact view only the tempo and key toolbars take part, left-aligned.

    Toolbars that do not fit go, in order, into the overflow toolbar: once one toolbar
    overflows, every later one does too. While any overflows, a small more button at the strip's
    right end opens the overflow toolbar in an always-on-top window "Toolbar", placed next to the
    button; the window hides while another application is in front.

    Message thread only. The player must outlive the strip.
*/
class AuditionPlayerToolbar : public AuditionToolbarView,
                              private LoopEditorComponent::EditorListener
{
public:
    /** The margin left and right of the row. */
    static constexpr int margin = 6;
    /** The width kept for the more button outside the compact view. */
    static constexpr int moreButtonReserve = 22;
    /** The most the overflowed toolbars take together. */
    static constexpr int overflowBudget = 1988;
    /** Where the overflowed toolbars sit in the overflow toolbar. */
    static constexpr int overflowTop = 8;

    /** One toolbar of the row. */
    struct Item
    {
        juce::Component* component = nullptr;
        int minimumWidth = 0;
        int maximumWidth = 0;
        bool shownInCompactView = false;
    };

    /** Where the row's parts go for a width, a height and a view. */
    struct Layout
    {
        enum class Place
        {
            strip,
            overflow,
            leftOut
        };

        /** Per item, in item order: where it goes and its bounds there. */
        std::vector<Place> places;
        std::vector<juce::Rectangle<int>> bounds;

        bool moreButtonShown = false;
        juce::Rectangle<int> moreButton;

        /** The overflow toolbar's size: tall enough for its toolbars below the top gap. */
        int overflowWidth = 0, overflowHeight = 0;
    };

    /** The layout rule on its own, over the items' widths and compact flags. */
    static Layout computeLayout (const std::vector<Item>& items, int width, int height, bool compact);

    /**
        Where the overflow window's top-left corner goes: next to the target (the more button on
        the screen), below, right, left or above it, whichever puts the window's centre nearest
        its anchor while the window stays inside the available area. A side where the window
        cannot lie inside the area at all counts 1000 pixels farther.
    */
    static juce::Point<int> placeOverflowWindow (juce::Rectangle<int> target, juce::Rectangle<int> available,
                                                 int contentWidth, int contentHeight);

    //==============================================================================
    /** Builds the toolbars for the player, makes them children and shows the tempo. */
    explicit AuditionPlayerToolbar (AuditionPlayer& owner);
    ~AuditionPlayerToolbar() override;

    /** Stores the compact flag and lays the strip out again. */
    void setCompact (bool shouldBeCompact) override;
    bool isCompact() const noexcept { return compact; }

    /** Shows the audition tempo and the current track's speed without notifications. */
    void refreshTempo (double bpm, double multiplier) override;
    void refreshTempo();

    //==============================================================================
    /** The toolbar parent of the toolbars that do not fit. */
    class RemainingToolbar : public juce::Component
    {
    public:
        RemainingToolbar();
        /** @internal */
        void paint (juce::Graphics&) override;
    };

    /** The button at the strip's right end that opens the overflow window. */
    class MoreButton : public juce::Button
    {
    public:
        /** The always-on-top window that shows the overflow toolbar. */
        class Window : public juce::DocumentWindow, private juce::Timer
        {
        public:
            Window (AuditionPlayerToolbar& strip, std::function<void()> onClose);
            ~Window() override;

            /** Places the window next to the more button again. */
            void updatePosition();

            /** Decides whether another application is in front; by default
                juce::Process::isForegroundProcess(). For tests.
            */
            void setForegroundCheck (std::function<bool()> check) { isForeground = std::move (check); }

            /** The visibility rule of the timer, run now. */
            void checkForeground() { timerCallback(); }

            /** @internal */
            void closeButtonPressed() override;
            /** @internal */
            void userTriedToCloseWindow() override;

        private:
            AuditionPlayerToolbar& strip;
            std::function<void()> closeCallback;
            std::function<bool()> isForeground;
            juce::Rectangle<int> lastTarget, lastAvailable;

            void timerCallback() override;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
        };

        explicit MoreButton (AuditionPlayerToolbar& strip);

        /** Replaces any overflow window by a new one. */
        void openWindow();
        void destroyWindow();
        Window* getWindow() const noexcept { return window.get(); }

        /** @internal */
        void clicked() override { openWindow(); }
        /** @internal */
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    private:
        AuditionPlayerToolbar& strip;
        std::unique_ptr<Window> window;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MoreButton)
    };

    //==============================================================================
    AuditionBpmToolbar& getTempoToolbar() noexcept;
    AuditionZoomMiniToolbar& getZoomToolbar() noexcept;
    AuditionToolsMenu& getToolsMenu() noexcept;
    AuditionFxToolbar& getFxToolbar() noexcept;
    AuditionKeyToolbar& getKeyToolbar() noexcept;
    AuditionPatternToolbar& getPatternToolbar() noexcept;
    AuditionGridToolbar& getGridToolbar() noexcept;

    const std::vector<Item>& getItems() const noexcept { return items; }
    RemainingToolbar& getOverflowToolbar() noexcept { return overflowToolbar; }
    MoreButton& getMoreButton() noexcept { return moreButton; }

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    struct Toolbars;

    AuditionPlayer& owner;
    std::unique_ptr<Toolbars> toolbars;
    RemainingToolbar overflowToolbar;
    MoreButton moreButton{*this};
    std::vector<Item> items;
    bool compact = true;

    void selectedTrackChanged (EditorTrack* newTrack) override;
    /** Points the pitch and pattern toolbars at the track (or none). */
    void followTrack (EditorTrack* track);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPlayerToolbar)
};
