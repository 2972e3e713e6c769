#pragma once

#include <foundation/sv_message_manager.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

class SvLookAndFeel;

//==============================================================================
/**
    Reads an XML file into a value tree: the top element becomes the tree, its attributes the
    properties and its child elements the children.

    @returns an invalid tree when the file is missing, cannot be read or is not well-formed XML;
             nothing is reported, so check isValid() before relying on it.
*/
juce::ValueTree loadValueTreeFromXml (const juce::File& file);

/**
    The file of a colour scheme: "<schemeName>.xml" in getColourSchemesFolder(), whether or not
    it exists.

    @returns File() for an empty name or a name that would lead out of the folder ("../x",
             "a/b"): the name comes from the options file, which the user can edit.
*/
juce::File getColourSchemeFile (const juce::String& schemeName);

/**
    Loads a scheme file into the colour table (Sv::applyColourScheme): colours it names take its
    values, all others keep theirs.

    @returns false, changing nothing, when the file does not exist or does not parse. Either way
             nothing is posted or repainted: the caller refreshes the look and feel and announces
             the change.
*/
bool applyColourSchemeFile (const juce::File& schemeFile);

//==============================================================================
/**
    Keeps the colours in line with the colour scheme the user picked (the application option
    colour_scheme_2), for the main content component, which owns one.

    At construction and whenever the option changes, it loads the named file from the colour
    scheme folder, has the look and feel copy the new colours and tells the component's window
    that the look and feel changed, which repaints it; a name without a file changes no colour.
    After each change of the option it posts message 3 (ColourSchemeChanged) on the bus, file or
    not, so views that cache colours refresh.

    It also handles message 3 from elsewhere (the colour editor posts it after editing colours):
    the look and feel copies the colours again and the component repaints.

    The options store, bus, look and feel and component must outlive it. Message thread only.
*/
class SvColourSchemeLoader : private zel::AppOptions::Listener
{
public:
    /** The bus message that announces a change of colours. */
    using ColourSchemeChanged = SimpleMessageManager::MessageNoContent<3>;

    /** Starts listening and loads the scheme the options name now, without posting anything.

        @param options             the application options holding colour_scheme_2
        @param bus                 where message 3 is posted and handled
        @param lookAndFeel         refreshed after each load
        @param componentToRefresh  its top-level window is told that the look and feel changed
    */
    SvColourSchemeLoader (zel::AppOptions& options, SimpleMessageManager& bus, SvLookAndFeel& lookAndFeel,
                          juce::Component& componentToRefresh);

    /** Stops listening. Messages already posted stay on the bus for others to handle. */
    ~SvColourSchemeLoader() override;

    //==============================================================================
    /** The scheme the option names now (empty when unset). */
    juce::String getSelectedSchemeName() const;

    /**
        Loads the scheme the option names and refreshes the look and feel and the window.

        @returns false, changing nothing, when the named scheme has no readable file. Posts
                 nothing: only a change of the option does.
    */
    bool loadSelectedScheme();

private:
    //==============================================================================
    void optionsChanged (const juce::Identifier& key) override;
    void refreshLookAndFeel();

    zel::AppOptions& appOptions;
    SimpleMessageManager& messageBus;
    SvLookAndFeel& lookAndFeel;
    juce::Component& component;
    SimpleHandlerNoContent<ColourSchemeChanged> schemeChangedHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvColourSchemeLoader)
};
