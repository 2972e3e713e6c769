#pragma once

#include "sv_audition_toolbar_widgets.h"
#include <editor_views/editor_ruler_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/**
    The grid toolbar of the audition header (multi-track view only): the title "Grid" and one
    drop-down that shows the grid in use and offers "Snap to grid", "AUTO" and the listed grids.

    The button reads "OFF" while snapping is not effective, else the ruler model's grid name
    ("AUTO" while the zoom picks the grid).

    The menu is shown asynchronously; a choice arrives at GridSizeMenu::handleMenuResult(), only
    while the toolbar exists. Message thread only; the model and the settings must outlive the
    toolbar.
*/
class AuditionGridToolbar : public juce::Component
{
public:
    /** The toolbar's width in the audition header. */
    static constexpr int preferredWidth = 60;

    /** The width the audition header gives the toolbar. */
    int getPreferredWidth() const noexcept { return preferredWidth; }

    /** Reads the modifier keys held now; tests give their own. */
    using ModifierSource = std::function<juce::ModifierKeys()>;

    /** A toolbar over a ruler model and grid settings of its own. */
    AuditionGridToolbar();

    /** A toolbar that drives the loop editor's ruler model, with grid settings of its own.
        The model must outlive the toolbar.
    */
    explicit AuditionGridToolbar (BeatBarRulerModel& model);

    /** A toolbar over the loop editor's ruler model and grid settings. */
    AuditionGridToolbar (BeatBarRulerModel& model, LoopEditorGridSettings& settings);

    ~AuditionGridToolbar() override;

    //==============================================================================
    /**
        The drop-down of the grid toolbar.
    */
    class GridSizeMenu : public AuditionPlayerToolbarButtonWithDropDown,
                         private BeatBarRulerModel::Listener,
                         private LoopEditorGridSettings::Listener
    {
    public:
        /** The menu item ids besides the grids (which are their list index + 1). */
        static constexpr int autoItemId = 1000;
        static constexpr int snapItemId = 1001;

        GridSizeMenu (BeatBarRulerModel& model, LoopEditorGridSettings& settings);
        ~GridSizeMenu() override;

        /** The text for the model and settings as they are, with these modifier keys held. */
        juce::String getGridText (juce::ModifierKeys held) const;

        /** Shows getGridText() for the modifier keys held now. */
        void refreshText();

        /** "Snap to grid" (ticked while snapping is effective), "AUTO", then the listed grids,
            each with its index in BeatBarRulerModel::getDivisions() + 1 as its id.
        */
        juce::PopupMenu makeMenu() const;

        /** Shows the menu below the button. */
        void showMenu();

        /** Acts on a menu choice (0 when dismissed), then refreshes the text. */
        void handleMenuResult (int result);

        void setModifierSource (ModifierSource source);

        /** @internal */
        void clicked() override;
        /** @internal */
        void modifierKeysChanged (const juce::ModifierKeys&) override;

    private:
        BeatBarRulerModel& model;
        LoopEditorGridSettings& settings;
        ModifierSource modifiers;

        void gridChanged() override;
        void gridSettingsChanged (LoopEditorGridSettings&) override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridSizeMenu)
    };

    //==============================================================================
    GridSizeMenu& getMenuButton() noexcept { return *menu; }
    AuditionPlayerToolbarLabel& getTitle() noexcept { return title; }
    BeatBarRulerModel& getModel() noexcept { return model; }
    LoopEditorGridSettings& getSettings() noexcept { return settings; }

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    std::unique_ptr<BeatBarRulerModel> ownModel;
    std::unique_ptr<LoopEditorGridSettings> ownSettings;
    BeatBarRulerModel& model;
    LoopEditorGridSettings& settings;
    AuditionPlayerToolbarLabel title{"Grid", juce::Justification::centred};
    std::unique_ptr<GridSizeMenu> menu;

    AuditionGridToolbar (std::unique_ptr<BeatBarRulerModel>, BeatBarRulerModel*,
                         std::unique_ptr<LoopEditorGridSettings>, LoopEditorGridSettings*);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionGridToolbar)
};
