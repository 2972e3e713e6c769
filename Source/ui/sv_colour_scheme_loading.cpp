/*
 * Turns the scheme name held in the options into colours on screen: the name becomes a file, the
 * file a value tree, and the tree updates the colour table, from which the look and feel is
 * refreshed. The free functions stop at the table. The loader class adds the refresh, runs the
 * chain at construction and on option changes, and posts a message only for the latter.
 */
#include "sv_colour_scheme_loading.h"

#include "sv_colour_scheme.h"
#include "sv_look_and_feel.h"

#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_settings_defaults.h>
#include <zel/zel_settings_keys.h>

//==============================================================================
juce::ValueTree loadValueTreeFromXml (const juce::File& file)
{
    return readBoundedXmlValueTree (file);
}

juce::File getColourSchemeFile (const juce::String& schemeName)
{
    if (schemeName.isEmpty())
        return {};

    const auto folder = getColourSchemesFolder();
    const auto file = folder.getChildFile (schemeName + ".xml");

    // getChildFile() resolves parent steps and accepts absolute paths, so the result can lie
    // elsewhere: for "a/b" the parent is the sub-folder "a", and the name is refused.
    if (file.getParentDirectory() != folder)
        return {};

    return file;
}

bool applyColourSchemeFile (const juce::File& schemeFile)
{
    if (!schemeFile.existsAsFile())
        return false;

    const auto scheme = loadValueTreeFromXml (schemeFile);

    if (!scheme.isValid())
        return false;

    Sv::applyColourScheme (scheme);
    return true;
}

//==============================================================================
SvColourSchemeLoader::SvColourSchemeLoader (zel::AppOptions& options, SimpleMessageManager& bus,
                                            SvLookAndFeel& laf, juce::Component& componentToRefresh)
    : appOptions (options), messageBus (bus), lookAndFeel (laf), component (componentToRefresh),
      schemeChangedHandler (bus, [this] { refreshLookAndFeel(); })
{
    JUCE_ASSERT_MESSAGE_THREAD
    appOptions.addListener (this);
    loadSelectedScheme();
}

SvColourSchemeLoader::~SvColourSchemeLoader()
{
    appOptions.removeListener (this);
}

//==============================================================================
juce::String SvColourSchemeLoader::getSelectedSchemeName() const
{
    return appOptions.getValue (SettingsKeys::colour_scheme_2).toString();
}

bool SvColourSchemeLoader::loadSelectedScheme()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!applyColourSchemeFile (getColourSchemeFile (getSelectedSchemeName())))
        return false;

    refreshLookAndFeel();
    return true;
}

void SvColourSchemeLoader::optionsChanged (const juce::Identifier& key)
{
    if (key != SettingsKeys::colour_scheme_2)
        return;

    loadSelectedScheme();

    // Posted whether or not a file was found: views that cache colours re-read them either way.
    messageBus.post<ColourSchemeChanged>();
}

void SvColourSchemeLoader::refreshLookAndFeel()
{
    // Has to come before the window is told, because components reacting to the change may read
    // their colours from the look and feel.
    lookAndFeel.refreshColours();

    // A component without a parent is its own top level, so this is not null even before it joins
    // a window.
    auto* window = component.getTopLevelComponent();
    window->sendLookAndFeelChange();
    window->repaint();
}
