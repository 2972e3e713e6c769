#pragma once

#include "sv_audition_toolbar_widgets.h"

#include <editor/editor_track.h>
#include <editor_views/preset_folder.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The pattern toolbar of the audition header (multi-track view only): the title "Pattern" and
    a "RESET" button above; previous, the pattern drop-down, next and random below.

    The drop-down shows the followed track's pattern (its preset): its name, "AUTO" for none, with
    a "*" in front while the track has changed since the pattern was loaded or saved. Its menu
    offers "Reset to auto" and "Save pattern..." and the patterns of the pattern preset folder; a
    chosen pattern is loaded into the track when it is still a file. The buttons invoke the
    loop editor's pattern commands through the command manager.

    The menu is shown asynchronously; a choice arrives at PatternMenu::handleMenuResult(), only
    while the toolbar exists. Message thread only; the followed track must outlive the toolbar
    or be replaced first (setTrack (nullptr)).
*/
class AuditionPatternToolbar : public juce::Component
{
public:
    /** The toolbar's width in the audition header. */
    static constexpr int preferredWidth = 200;

    /** The width the audition header gives the toolbar. */
    int getPreferredWidth() const noexcept { return preferredWidth; }

    /** The loop editor's pattern commands. */
    enum CommandIds
    {
        savePatternCommand = 90110,
        resetToAutoCommand = 90111,
        nextPatternCommand = 90113,
        previousPatternCommand = 90114,
        randomPatternCommand = 90115
    };

    /**
        @param selectedTrack   the loop editor's selected track, or null
        @param commandManager  where the buttons and command items find the loop editor's
                               commands; may be null (the buttons then do nothing)
        @param patternPresets  the pattern preset folder; null for createPatternPresetFolder()
    */
    AuditionPatternToolbar (EditorTrack* selectedTrack, juce::ApplicationCommandManager* commandManager,
                            std::unique_ptr<PresetFolder> patternPresets = nullptr);

    ~AuditionPatternToolbar() override;

    /** The loop editor selected another track (or none). */
    void setTrack (EditorTrack* newTrack);

    //==============================================================================
    /**
        The pattern drop-down: follows the selected track as a preset document.
    */
    class PatternMenu : public AuditionPlayerToolbarButtonWithDropDown, private PresetBasedDocument::Listener
    {
    public:
        PatternMenu (PresetFolder& presets, juce::ApplicationCommandManager* commandManager);
        ~PatternMenu() override;

        /** Follows another track (or none); the text follows it, and stays as it is without one. */
        void setTrack (EditorTrack* newTrack);
        EditorTrack* getFollowedTrack() const noexcept { return track; }

        /** The text for a track's pattern: "*" when changed, then its name or "AUTO". */
        static juce::String getPatternText (const EditorTrack& track);

        /** Shows getPatternText() for the followed track; nothing without one. */
        void refreshText();

        /** Rescans the folder (twice when the first gives nothing) and builds the menu: "Reset
            to auto", "Save pattern...", a separator, then the folder's patterns.
        */
        juce::PopupMenu makeMenu();

        /** Shows the menu below the button; nothing without a followed track. */
        void showMenu();

        /** Acts on a menu choice (0 when dismissed): a pattern is loaded into the followed track
            when its path still names a file; command items are left to the command manager.
        */
        void handleMenuResult (int result);

        /** @internal */
        void clicked() override;

    private:
        PresetFolder& presets;
        juce::ApplicationCommandManager* commands = nullptr;
        EditorTrack* track = nullptr;

        void presetDocumentChanged (PresetBasedDocument*) override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternMenu)
    };

    /** "RESET", right-aligned. */
    class ResetButton : public juce::Button
    {
    public:
        ResetButton();

        /** @internal */
        void paintButton (juce::Graphics&, bool, bool) override;
    };

    /** A triangle pointing left (previous) or right (next). */
    class PrevNextButton : public juce::Button
    {
    public:
        explicit PrevNextButton (bool isPrevious);

        bool isPreviousButton() const noexcept { return previous; }

        /** The triangle's corners within a button of this size, lit or not. */
        juce::Path getTriangle (bool isLit) const;

        /** @internal */
        void paintButton (juce::Graphics&, bool, bool) override;

    private:
        const bool previous;
    };

    //==============================================================================
    PatternMenu& getMenuButton() noexcept { return *menu; }
    ResetButton& getResetButton() noexcept { return resetButton; }
    PrevNextButton& getPreviousButton() noexcept { return previousButton; }
    PrevNextButton& getNextButton() noexcept { return nextButton; }
    AuditionPlayerToolbarButton& getRandomButton() noexcept { return randomButton; }
    AuditionPlayerToolbarLabel& getTitle() noexcept { return title; }
    PresetFolder& getPresetFolder() noexcept { return *presets; }

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    std::unique_ptr<PresetFolder> presets;
    AuditionPlayerToolbarLabel title{"Pattern"};
    ResetButton resetButton;
    std::unique_ptr<PatternMenu> menu;
    PrevNextButton previousButton{true};
    PrevNextButton nextButton{false};
    AuditionPlayerToolbarButton randomButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPatternToolbar)
};
