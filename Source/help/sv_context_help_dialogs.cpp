/*
 * Builds the hint panel's buttons and text areas, and defines the constants that tell one hint
 * from another. The launching code sizes the panel, which makes resized() work out the areas the
 * paint helpers draw in, then passes in the option key and store. A click on either button ends in
 * dismissHelpBox(), and the panel's later destruction reports back through onClose. The derived
 * classes differ just in heading, text, height and key, so a new hint needs those four definitions
 * here and a declaration in the header.
 */
#include "sv_context_help_dialogs.h"

#include "sv_help_box.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_full_screen_dialog.h>

#include <zel/zel_app_options.h>

//==============================================================================
ContextHelpDialogBase::ContextHelpDialogBase()
{
    addAndMakeVisible (gotItButton);
    addAndMakeVisible (readLaterButton);
    setPrimaryButtonStyle (gotItButton);

    // Capturing this is sound because the button that holds the lambda is a member and cannot
    // outlive the panel.
    gotItButton.onClick = [this]
    {
        // A default-constructed Identifier is invalid, so nothing is stored if setOptionKey() was
        // not called.
        if (options != nullptr && optionKey.isValid())
            options->setValue (optionKey, true);

        dismissHelpBox();
    };

    readLaterButton.onClick = [this] { dismissHelpBox(); };
}

ContextHelpDialogBase::~ContextHelpDialogBase()
{
    // Reporting from the destructor covers every way the panel can go, not just the two buttons;
    // the launcher relies on it to clear its "hint is open" flag, without which later hints would
    // be dropped. The derived part is already destroyed here, so the callback must not use the
    // panel as its concrete type.
    if (onClose != nullptr)
        onClose();
}

void ContextHelpDialogBase::setOptionKey (const juce::Identifier& key, zel::AppOptions* store)
{
    optionKey = key;
    options = store;
}

void ContextHelpDialogBase::dismissHelpBox()
{
    // The box is looked up at click time, so the panel keeps no pointer to it.
    if (auto* box = findParentComponentOfClass<HelpBox>())
        box->dismiss();
}

void ContextHelpDialogBase::paint (juce::Graphics&) {}

void ContextHelpDialogBase::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    gotItButton.setBounds (10, h - 40, 130, 30);
    readLaterButton.setBounds (w - 140, h - 40, 130, 30);

    // The area ends 50 above the buttons before the title and gap are taken off, which moves only
    // its top. At 400 x 200 it starts as (10, 20, 380, 110); the title takes y 20 to 40 and the
    // body is left with y 60 to 130, above buttons at y 160. The jmax calls keep a very small
    // panel from getting negative sizes.
    textArea = {10, 20, juce::jmax (0, w - 20), juce::jmax (0, juce::jmax (0, h - 40) - 50)};
    titleArea = textArea.removeFromTop (20);
    textArea.removeFromTop (20);
}

void ContextHelpDialogBase::paintTitle (juce::Graphics& g, const juce::String& heading)
{
    g.setColour (SvColours::dialogTextHeading);
    g.setFont (juce::Font ("Montserrat", "Bold", 20.0f));
    // Ellipsis is off, so a heading has to fit the title area on one line.
    g.drawText (heading, titleArea, juce::Justification::centredLeft, false);
}

void ContextHelpDialogBase::paintBody (juce::Graphics& g, const juce::String& text)
{
    g.setColour (SvColours::dialogTextBody);
    g.setFont (juce::Font (16.0f));
    // A minimum scale of 1.0 rules out narrowing the glyphs, so a longer text needs a taller hint.
    g.drawFittedText (text, textArea, juce::Justification::topLeft, 10, 1.0f);
}

//==============================================================================
const char* const HelpDialogFavourites::heading = "Favourites";
// Body texts are decoded as UTF-8 when painted, but headings go through the plain juce::String
// constructor and should stay ASCII.
const char* const HelpDialogFavourites::text =
    "Each time you add a sound to your favourites, it will be added to your Favourites collection.\n\n"
    "Find your favourites in the collections sidebar on the right. ";
const int HelpDialogFavourites::height = 200;
// The same key is read before an offer and written by "GOT IT". Renaming it would lose the stored
// answer and show the hint again.
const juce::Identifier HelpDialogFavourites::optionKey{"optionHasShownHelpDialogFavourites"};

const char* const HelpDialogSuggestedTags::heading = "Suggested tags";
const char* const HelpDialogSuggestedTags::text =
    "Tags you can use to narrow down your search.\n\n"
    "These include recently used genres, sub categories of your selected instrument and tags that appear "
    "commonly in these search results.\n\n"
    "If you want to see all the tags click on the tags sidebar on the right.";
const int HelpDialogSuggestedTags::height = 270;
// This key also gates the audio-filters hint, which is not offered until it is set.
const juce::Identifier HelpDialogSuggestedTags::optionKey{"optionHasShownHelpDialogSuggestedTags"};

const char* const HelpDialogAudioFilters::heading = "Audio filters";
const char* const HelpDialogAudioFilters::text =
    "Use the Audio Filters sidebar to narrow down your search.\n\n"
    "For example search by key, tone, length or choose a bpm range for loops";
const int HelpDialogAudioFilters::height = 200;
const juce::Identifier HelpDialogAudioFilters::optionKey{"optionHasShownHelpDialogAudioFilters"};

// Spelled without the "n" of the other keys: stored options already use this key.
const char* const HelpDialogAutoKey::heading = "Pitch Lock";
const char* const HelpDialogAutoKey::text =
    "Set the key of your track here and press LOCK.\n\n"
    "Then pitched samples, like this one, will be automatically transposed.";
const int HelpDialogAutoKey::height = 200;
const juce::Identifier HelpDialogAutoKey::optionKey{"optionHasShowHelpDialogAutoKey"};

const char* const HelpDialogBuyingASound::heading = "Buying a sound";
const char* const HelpDialogBuyingASound::text =
    "When you are sure the sound you've selected is right for your track click the Buy button.\n\n"
    "This will add the sound to your Library. Once you've purchased a sound, you can use it in your tracks "
    "forever. ";
const int HelpDialogBuyingASound::height = 240;
const juce::Identifier HelpDialogBuyingASound::optionKey{"optionHasShownHelpDialogBuyingASound"};

const char* const HelpDialogExportingASound::heading = "Exporting a sound";
const char* const HelpDialogExportingASound::text =
    "Once you are ready to move your selected sounds over to your DAW, click and drag from the Export "
    "button.\n\n"
    "This will automatically hide Sonivault and allow you to drag the sounds into an audio track or "
    "sampler.\n\n"
    "You can also export via the clipboard, and by dragging regions or whole tracks from the editor.";
// The body gets the height less 130, here 160 pixels; recheck this when the text changes.
const int HelpDialogExportingASound::height = 290;
const juce::Identifier HelpDialogExportingASound::optionKey{"optionHasShownHelpDialogExportingASound"};

const char* const HelpDialogWhereIsMultitrack::heading = "Multitrack Editor";
const char* const HelpDialogWhereIsMultitrack::text =
    "Sonivault allows you to preview multiple sounds at once.\n\n"
    "Click on EDIT to access the advanced multitrack features and effects.";
const int HelpDialogWhereIsMultitrack::height = 200;
const juce::Identifier HelpDialogWhereIsMultitrack::optionKey{"optionHasShownHelpDialogWhereIsMultitrack"};
