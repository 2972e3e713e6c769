#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The edit overlay of an own collection's cover: the "editCover.svg" pencil of the assets'
    "collections" folder, drawn white, centred with its proportions kept, 4 pixels in from every
    edge.

    It takes no mouse clicks (nor do its children), so that a click on it reaches the cover
    beneath, which opens the editor. Its owner shows it while the mouse is over the cover.
    Message thread only.
*/
class UploadCoverButton : public juce::Component
{
public:
    /** Loads the icon; a missing or unreadable file leaves the overlay empty. */
    UploadCoverButton();
    ~UploadCoverButton() override;

    /** The icon as loaded (still black), or null when it could not be read. */
    const juce::Drawable* getIcon() const noexcept { return icon.get(); }

    /** The margin left free on every side of the icon's area. */
    static constexpr int iconMargin = 4;

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Drawable> icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UploadCoverButton)
};
