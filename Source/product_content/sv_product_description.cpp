/*
 * Turns a record's description into two text layouts, one short and one full, and draws whichever
 * the form switch selects. A record change runs updateFromRecord(), which refreshes the text and
 * the click action and then calls resized(), where both layouts are made. The width, height and
 * text of the last layout are remembered, so a call that changes nothing returns early; a pending
 * record change or a reset width forces the work.
 */
#include "sv_product_description.h"

#include <browser/sv_browser_actions.h>
#include <store/sv_page_widgets.h>
#include <store/sv_store_text.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

namespace
{
/** Opens the edit dialog with the description field focused. */
constexpr int editDescriptionMode = 1;

// Leaves the layouts practically unbounded in height, so that getHeight() reports what the wrapped
// text needs.
constexpr float fullLayoutMaxHeight = 10000000.0f;
} // namespace

ProductDescription::ProductDescription (const SystemContext& servicesToUse,
                                        const LazyData<Record>& recordToWatch)
    : services (servicesToUse), record (recordToWatch), recordWatcher (record,
                                                                       [this]
                                                                       {
                                                                           // Must be set before the update: resized() would
                                                                           // otherwise return early when the new record has the
                                                                           // same text and the size is unchanged.
                                                                           recordChangePending = true;
                                                                           updateFromRecord();
                                                                       }),
      font (getDescriptionFont()), textColour (SvColours::productTitleFg)
{
    updateFromRecord();
}

ProductDescription::~ProductDescription() = default;

juce::Font ProductDescription::getDescriptionFont()
{
    // A font made from a typeface alone has JUCE's default height, hence withHeight(). Without the
    // embedded face the font is looked up by name.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", "Medium", 16.0f)))
        return juce::Font (face).withHeight (16.0f);

    return juce::Font ("Montserrat", "Medium", 16.0f);
}

juce::String ProductDescription::cleanDescription (const juce::String& description)
{
    auto plain = stripMarkup (description);

    // Only the end is trimmed, so leading blanks stay: " Warm pads \r\n" becomes " Warm pads". A
    // text of nothing but blanks ends up empty, which stops the loop.
    while (plain.isNotEmpty())
    {
        const auto last = plain.getLastCharacter();

        if (last != '\n' && last != '\r' && last != ' ' && last != '\t')
            break;

        plain = plain.dropLastCharacters (1);
    }

    return plain;
}

void ProductDescription::updateFromRecord()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto current = record.get();
    text = cleanDescription (current.description);

    if (current.productId == -1 && current.owned && !current.userFavouritesList)
    {
        // The id is captured by value, so the click keeps the collection of this update; the next
        // record change replaces the whole action.
        const auto collection = current.collectionId;
        onClick = [this, collection] (const juce::MouseEvent&)
        {
            if (auto* utils = services.getCollectionsUtils())
                utils->showEditDialog (collection, editDescriptionMode);
        };
    }
    else
    {
        onClick = nullptr;
    }

    resized();
}

void ProductDescription::setShortForm (bool shouldBeShort)
{
    if (shortForm == shouldBeShort)
        return;

    shortForm = shouldBeShort;
    // No new layout is needed, as resized() makes both forms each time. The preferred height may
    // differ now, and the owner has to ask for it.
    repaint();
}

float ProductDescription::getPreferredHeight() const
{
    return shortForm ? shortLayout.getHeight() : fullLayout.getHeight();
}

void ProductDescription::setTextColour (juce::Colour newColour)
{
    if (newColour == textColour)
        return;

    textColour = newColour;
    lastWidth = -1; // the layouts carry the colour: make them again
    resized();
    repaint();
}

void ProductDescription::styleText (juce::AttributedString& string) const
{
    string.setJustification (juce::Justification::topLeft);
    string.setLineSpacing (5.0f);
    string.setColour (textColour);
    string.setFont (font);
}

void ProductDescription::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (w == lastWidth && h == lastHeight && text == lastText && !recordChangePending)
        return;

    recordChangePending = false;
    lastWidth = w;
    lastHeight = h;
    lastText = text;

    fullText = {};
    fullText.append (text);
    styleText (fullText);
    fullLayout.createLayout (fullText, (float)w, fullLayoutMaxHeight);

    shortText = {};
    shortText.append (summariseProductDescription (text, font, w));
    styleText (shortText);
    shortLayout.createLayout (shortText, (float)w, fullLayoutMaxHeight);

    repaint();
}

void ProductDescription::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    (shortForm ? shortLayout : fullLayout).draw (g, area);
}

void ProductDescription::mouseUp (const juce::MouseEvent& event)
{
    if (onClick)
        onClick (event);
}
