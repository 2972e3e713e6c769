#pragma once

#include "sv_audition_toolbar_widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/**
    The grids of the loop editor's beat ruler and which one is in use.

    The list runs from 1/64 of a beat to 128 bars; the four longest (16/1 to 128/1) are kept but
    not listed for the user. In automatic mode the ruler picks its grid from the zoom; otherwise
    the current entry is used. Changes are announced by notifyListeners(), which the one making
    the change calls once it is done.

    Message thread only.
*/
class BeatBarRulerModel
{
public:
    enum class GridKind
    {
        none,         /**< no grid: "None" */
        bars,         /**< N whole bars: "N/1" */
        beatFraction  /**< 1/N of a beat: "1/N" */
    };

    struct GridEntry
    {
        GridKind kind = GridKind::none;
        int number = 0;
        bool listed = true;

        /** "None", "N/1" or "1/N". */
        juce::String getName() const;
    };

    /** The full list, automatic mode on, 1/16 current. */
    BeatBarRulerModel();

    const std::vector<GridEntry>& getEntries() const noexcept { return entries; }

    bool isAutomatic() const noexcept { return automatic; }
    void setAutomatic (bool shouldBeAutomatic) noexcept { automatic = shouldBeAutomatic; }

    /** The index of the current entry in getEntries(). */
    int getCurrentEntryIndex() const noexcept { return currentIndex; }
    const GridEntry& getCurrentEntry() const { return entries[(size_t)currentIndex]; }

    /** Makes an entry current; an index outside the list is refused. */
    void setCurrentEntryIndex (int index);

    //==============================================================================
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void rulerModelChanged (BeatBarRulerModel&) = 0;
    };

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Tells every listener that the mode or the current entry changed. */
    void notifyListeners();

private:
    std::vector<GridEntry> entries;
    int currentIndex = 0;
    bool automatic = true;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatBarRulerModel)
};

//==============================================================================
/**
    The loop editor's snapping and the caption of its automatic grid.

    Snapping is effective while the enabled flag differs from whether one of the inverting
    modifier keys is held: holding one of them switches snapping off while it is on, and on while
    it is off. Setters tell the listeners.

    Message thread only.
*/
class LoopEditorGridSettings
{
public:
    bool isSnapEnabled() const noexcept { return snapEnabled; }
    void setSnapEnabled (bool shouldBeEnabled);

    /** The modifier keys (juce::ModifierKeys flags) that invert snapping while held. */
    int getSnapInvertingModifiers() const noexcept { return snapInvertingModifiers; }
    void setSnapInvertingModifiers (int modifierFlags);

    /** Whether snapping acts with these modifier keys held. */
    bool isSnapEffective (juce::ModifierKeys held) const noexcept;

    /** What the grid toolbar shows while the ruler picks the grid itself; "AUTO" until the
        loop editor gives one.
    */
    juce::String getGridCaption() const { return gridCaption; }
    void setGridCaption (const juce::String& caption);

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void gridSettingsChanged (LoopEditorGridSettings&) = 0;
    };

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    bool snapEnabled = true;
    int snapInvertingModifiers = juce::ModifierKeys::shiftModifier;
    juce::String gridCaption{"AUTO"};
    juce::ListenerList<Listener> listeners;
};

//==============================================================================
/**
    The grid toolbar of the audition header (multi-track view only): the title "Grid" and one
    drop-down that shows the grid in use and offers "Snap to grid", "AUTO" and the listed grids.

    The button reads "OFF" while snapping is not effective, else the current grid's name, or in
    automatic mode the loop editor's grid caption.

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

        /** "Snap to grid" (ticked while snapping is effective), "AUTO", then the listed grids. */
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

        void rulerModelChanged (BeatBarRulerModel&) override;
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

    AuditionGridToolbar (std::unique_ptr<BeatBarRulerModel>, std::unique_ptr<LoopEditorGridSettings>);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionGridToolbar)
};
