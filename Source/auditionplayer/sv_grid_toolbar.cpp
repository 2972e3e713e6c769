/*
 * Shows the grid in use on a drop-down button and turns menu choices into changes of the ruler
 * model and the grid settings. A choice writes to the model or the settings; their listener
 * callbacks, like those for changes made elsewhere, lead to refreshText(), which works the text
 * out afresh. The toolbar around the button either owns its model and settings or refers to ones
 * passed in, and the button works the same on both.
 */
#include "sv_grid_toolbar.h"

#include <ui/sv_colour_scheme.h>

namespace
{
constexpr int gridToolbarMenuItemHeight = 21;
} // namespace

//==============================================================================
AuditionGridToolbar::GridSizeMenu::GridSizeMenu (BeatBarRulerModel& rulerModel, LoopEditorGridSettings& gridSettings)
    : AuditionPlayerToolbarButtonWithDropDown (rulerModel.getGridName()), model (rulerModel),
      settings (gridSettings), modifiers ([] { return juce::ModifierKeys::getCurrentModifiersRealtime(); })
{
    setTriggeredOnMouseDown (true);
    model.addListener (this);
    settings.addListener (this);
    refreshText();
}

AuditionGridToolbar::GridSizeMenu::~GridSizeMenu()
{
    settings.removeListener (this);
    model.removeListener (this);
}

juce::String AuditionGridToolbar::GridSizeMenu::getGridText (juce::ModifierKeys held) const
{
    // Holding a key can invert snapping, so the same stored settings may give "OFF" now and a grid
    // name once the key is let go.
    if (!settings.isSnapEffective (held))
        return "OFF";

    return model.getGridName();
}

void AuditionGridToolbar::GridSizeMenu::refreshText()
{
    setButtonText (getGridText (modifiers()));
}

void AuditionGridToolbar::GridSizeMenu::setModifierSource (ModifierSource source)
{
    // Calling an empty function would throw, so null brings back the realtime keyboard state.
    modifiers = source != nullptr ? std::move (source)
                                  : ModifierSource ([] { return juce::ModifierKeys::getCurrentModifiersRealtime(); });
    refreshText();
}

juce::PopupMenu AuditionGridToolbar::GridSizeMenu::makeMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (snapItemId, "Snap to grid", true, settings.isSnapEffective (modifiers()));
    menu.addSeparator();
    menu.addItem (autoItemId, "AUTO");
    menu.addSeparator();

    const auto& entries = model.getDivisions();

    // Ids count unlisted entries too, so they can have gaps: with entry 1 unlisted the menu offers
    // 1, then 3. The + 1 keeps 0 free, which JUCE reports for a dismissed menu.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].listed)
            menu.addItem ((int)i + 1, entries[i].getName());

    return menu;
}

void AuditionGridToolbar::GridSizeMenu::showMenu()
{
    juce::Component::SafePointer<GridSizeMenu> safeThis (this);
    makeMenu().showMenuAsync (juce::PopupMenu::Options()
                                  .withTargetComponent (this)
                                  .withStandardItemHeight (gridToolbarMenuItemHeight),
                              [safeThis] (int result)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->handleMenuResult (result);
                              });
}

void AuditionGridToolbar::GridSizeMenu::handleMenuResult (int result)
{
    const auto& entries = model.getDivisions();

    if (result == autoItemId)
    {
        model.setAutoGrid();
    }
    else if (result == snapItemId)
    {
        // The stored flag becomes the opposite of the snapping the user sees (and the tick shows)
        // now, so the choice holds once an inverting key that is held is let go.
        const auto held = (modifiers().getRawFlags() & settings.getSnapInvertingModifiers()) != 0;
        // With snapping stored as on and an inverting key held, true == true keeps it on, which
        // shows once the key is released. With no key held, true == false stores off.
        settings.setSnapEnabled (settings.isSnapEnabled() == held);
    }
    else if (result >= 1 && result <= (int)entries.size() && entries[(size_t)result - 1].listed)
    {
        model.selectDivision (result - 1);
    }

    refreshText();
}

void AuditionGridToolbar::GridSizeMenu::clicked()
{
    showMenu();
}

void AuditionGridToolbar::GridSizeMenu::modifierKeysChanged (const juce::ModifierKeys& mods)
{
    AuditionPlayerToolbarButtonWithDropDown::modifierKeysChanged (mods);
    // The text comes from the modifier source, not from mods, so a source that was set decides
    // here too.
    refreshText();
}

void AuditionGridToolbar::GridSizeMenu::gridChanged()
{
    refreshText();
}

void AuditionGridToolbar::GridSizeMenu::gridSettingsChanged (LoopEditorGridSettings&)
{
    refreshText();
}

//==============================================================================
AuditionGridToolbar::AuditionGridToolbar()
    : AuditionGridToolbar (std::make_unique<BeatBarRulerModel>(), nullptr, std::make_unique<LoopEditorGridSettings>(),
                           nullptr)
{
}

AuditionGridToolbar::AuditionGridToolbar (BeatBarRulerModel& m)
    : AuditionGridToolbar (nullptr, &m, std::make_unique<LoopEditorGridSettings>(), nullptr)
{
}

AuditionGridToolbar::AuditionGridToolbar (BeatBarRulerModel& m, LoopEditorGridSettings& s)
    : AuditionGridToolbar (nullptr, &m, nullptr, &s)
{
}

// The public constructors all end here. One pointer of each pair must be non-null, and the
// external one wins. The owned objects are declared before the references, so they exist when the
// references bind to them.
AuditionGridToolbar::AuditionGridToolbar (std::unique_ptr<BeatBarRulerModel> m, BeatBarRulerModel* externalModel,
                                          std::unique_ptr<LoopEditorGridSettings> s,
                                          LoopEditorGridSettings* externalSettings)
    : ownModel (std::move (m)), ownSettings (std::move (s)),
      model (externalModel != nullptr ? *externalModel : *ownModel),
      settings (externalSettings != nullptr ? *externalSettings : *ownSettings),
      menu (std::make_unique<GridSizeMenu> (model, settings))
{
    addAndMakeVisible (title);
    addAndMakeVisible (*menu);
}

AuditionGridToolbar::~AuditionGridToolbar()
{
    // The menu removes itself as a listener while it is destroyed, so the model and settings must
    // still exist then.
    menu.reset();
}

void AuditionGridToolbar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorToolbarBorders);
}

void AuditionGridToolbar::resized()
{
    // One column at the right and one row under the title stay uncovered and show the border
    // colour. At height 41 the title takes rows 0 to 18, row 19 is the line and the button starts
    // at 20.
    const auto w1 = juce::jmax (0, getWidth() - 1);
    const auto h = getHeight();
    title.setBounds (0, 0, w1, juce::jmax (0, h / 2 - 1));
    menu->setBounds (0, h / 2, w1, h - h / 2);
}
