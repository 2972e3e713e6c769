#pragma once

#include <browser/sv_system_context.h>
#include <ui/application_commands.h>

#include <juce_core/juce_core.h>

namespace zel
{
class AppOptions;
}

//==============================================================================
/**
    The browser's commands that open the help pages on the web: the help (113), the tutorials
    (139), the forum (129), a support request (131) and the feedback form (7027), which learns
    the build and the system. Only an https page is ever handed to the desktop's opener.

    The sample browser makes one and adds its commands to its own table; the commands read the
    application options of the services record, which must outlive this object. Message thread.
*/
class HelpPageCommands
{
public:
    /** The web pages the commands open. */
    enum class HelpPage
    {
        help,
        tutorials,
        forum,
        supportRequest,
        feedbackForm
    };

    explicit HelpPageCommands (const SystemContext& services);

    /** Adds the commands, each calling into this object. */
    void addTo (CommandCallbacks& table);

    /** Opens the page, after logging which one was asked for. */
    void openHelpPage (HelpPage page);

    /** "Send us some feedback": the form, with the build's version and the system's. */
    void openFeedbackForm();

    /** The page's address: the installation's setting for it when that is not empty, otherwise
        the built-in one.
    */
    static juce::String getHelpPageAddress (const zel::AppOptions& options, HelpPage page);

    /** The "osversion" the feedback form is told: the second word of the system's name when the
        name has exactly two words (quoted parts kept together), else "unknown".
    */
    static juce::String getOsVersionField (const juce::String& operatingSystemName);

    /** True for an address the help and feedback commands may open: https, with a host. */
    static bool isWebPageAddressAllowed (const juce::String& address);

private:
    const SystemContext& services;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpPageCommands)
};
