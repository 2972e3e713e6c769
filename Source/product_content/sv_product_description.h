#pragma once

#include <browser/sv_system_context.h>
#include <collections/sv_advanced_product_database.h>
#include <foundation/sv_lazy_data.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    The description of a product or collection under the page's title, in a short form (the
    first 300 characters on a line or two, for the normal and compact header) or in full (the
    expanded header).

    The text is the record's description with the server's markup removed and its trailing line
    breaks and blanks trimmed. For the user's own collection (not the favourites list) a click
    opens the collection's edit dialog with the description focused.

    It watches its own copy of the page's record and follows every change. Message thread only.
*/
class ProductDescription : public juce::Component
{
public:
    using Record = AdvancedProductDatabase::Record;

    /** @param services  copied; its collections helper opens the edit dialog
        @param record    the page's record, shared (a copy of the holder is kept)
        Reads the record once at once.
    */
    ProductDescription (const SystemContext& services, const LazyData<Record>& record);
    ~ProductDescription() override;

    //==============================================================================
    /** True shows the short form, false the whole text. Repaints when it changes. */
    void setShortForm (bool shouldBeShort);
    bool isShortForm() const noexcept { return shortForm; }

    /** The height of the form shown now, laid out at the component's width. */
    float getPreferredHeight() const;

    /** The colour the text is drawn in; lays out again when it differs. */
    void setTextColour (juce::Colour newColour);
    juce::Colour getTextColour() const noexcept { return textColour; }

    /** The text shown in full, without markup and trailing blanks. */
    const juce::String& getText() const noexcept { return lastText; }

    /** The short form as it was last laid out (empty before the first layout). */
    juce::String getShortText() const { return shortText.getText(); }

    /** Run on a mouse release; set for an own collection, empty otherwise. */
    std::function<void (const juce::MouseEvent&)> onClick;

    /** The record's description as it is shown: markup removed (each span from "<" to the next
        ">"), then trailing line breaks and blanks removed.
    */
    static juce::String cleanDescription (const juce::String& description);

    /** The description's font: "Montserrat" Medium 16. */
    static juce::Font getDescriptionFont();

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void updateFromRecord();
    void styleText (juce::AttributedString& text) const;

    SystemContext services;
    LazyData<Record> record;
    LazyDataUpdateAction recordWatcher;
    bool recordChangePending = false; // set by the watcher, cleared by the next layout
    juce::Font font;
    juce::Colour textColour;
    juce::AttributedString fullText, shortText;
    juce::TextLayout fullLayout, shortLayout;
    juce::String text, lastText;
    int lastWidth = -1, lastHeight = -1;
    bool shortForm = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductDescription)
};
