#pragma once

#include <browser/sv_system_context.h>
#include <collections/sv_advanced_product_database.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class UploadCoverButton;

//==============================================================================
/**
    The cover at the left of a product or collection page's header: the record's image filling
    the component and, for the user's own collection (not the favourites list), the pencil of
    the edit overlay while the mouse is over it. Releasing the mouse on such a cover opens the
    collection's edit dialog at once on choosing an image. Message thread only.
*/
class CoverImageComponent : public juce::Component
{
public:
    /** Makes the image from the record and the edit overlay; both show at once, the overlay
        only once laid out over an editable cover under the mouse.
        @param services  copied; its product catalogue makes the image (none without one)
    */
    CoverImageComponent (const SystemContext& services, const AdvancedProductDatabase::Record& record);
    ~CoverImageComponent() override;

    /** True for the user's own collection that is not the favourites list: its cover can be
        edited from here.
    */
    bool isEditable() const noexcept;

    /** The share of the larger side left free on every side of the edit overlay. */
    static constexpr double overlayInsetProportion = 0.15;

    /** The copy of the page's record the cover was made from. */
    const AdvancedProductDatabase::Record& getRecord() const noexcept { return record; }

    /** The image filling the cover (a plain component without a catalogue). */
    juce::Component* getImage() const noexcept { return image.get(); }

    /** The edit overlay; laid out and shown only over an editable cover under the mouse. */
    UploadCoverButton& getOverlay() const noexcept { return *overlay; }

    /** Whether the mouse is over the cover. */
    bool isHovered() const noexcept { return hovered; }

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseEnter (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent& event) override;

private:
    const SystemContext services;
    const AdvancedProductDatabase::Record record;
    std::unique_ptr<juce::Component> image;
    std::unique_ptr<UploadCoverButton> overlay;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoverImageComponent)
};
