#pragma once

#include <ui/sv_system_context.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The page of the tag management mode, as far as it goes yet: the catalogue's tag names as a
    plain alphabetical list. Editing tags arrives with the preferences' tag manager.
*/
class SvTagManagerView : public juce::Component, private juce::ListBoxModel
{
public:
    /** Lists the tags of the services' catalogue; none without one. */
    explicit SvTagManagerView (const SystemContext& services);

    /** The names shown, in order. */
    const juce::StringArray& getTagNames() const noexcept { return names; }

    /** Reads the catalogue again. */
    void refreshTags();

    /** @internal */
    void resized() override;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

    svsdk::TagManager* const tagManager;
    juce::StringArray names;
    juce::ListBox list{"tags", this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvTagManagerView)
};
