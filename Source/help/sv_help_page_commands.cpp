/*
 * Turns menu commands into web pages opened in the desktop's browser. A command logs its request
 * where openHelpPage() handles it, getHelpPageAddress() picks the configured or built-in address,
 * and openHelpWebPage() checks that address before adding parameters and launching it. Without
 * application options nothing is opened.
 */
#include "sv_help_page_commands.h"

#include "sv_build_info.h"

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <network/sv_url.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <utility>
#include <vector>

namespace
{
// The usage log names the browser, whose menus the commands are in.
const char* const helpCommandsLogSource = "sample_browser";
const char* const helpCommandsEventSource = "Source\\sample_browser";

// Takes the line as a parameter so that the log shows the caller's __LINE__, not one inside this
// helper.
void logHelpCommandValue (int line, const juce::String& value)
{
    logAnalyticsValue (helpCommandsLogSource, line, "commandManager", value);
}

/** The built-in pages; an installation names its own through the settings. */
struct HelpPageEntry
{
    HelpPageCommands::HelpPage page;
    // A pointer to the key, so building the table does not read the key itself;
    // getHelpPageAddress() does that at lookup.
    const juce::Identifier* setting;
    const char* builtIn;
};

// Rows are found by their page value, so their order is free. A page without a row gets an empty
// address, which openHelpWebPage() logs and refuses.
const HelpPageEntry helpPages[] = {
    {HelpPageCommands::HelpPage::help, &SettingsKeys::help_page_url,
     "https://support.quillhaven.invalid/support/solutions/articles/48000959836-sonivault-faqs"},
    {HelpPageCommands::HelpPage::tutorials, &SettingsKeys::tutorials_page_url,
     "https://www.quillhaven.invalid/cloud/tutorials"},
    {HelpPageCommands::HelpPage::forum, &SettingsKeys::forum_page_url, "https://www.quillhaven.invalid/sonivault-forum"},
    {HelpPageCommands::HelpPage::supportRequest, &SettingsKeys::support_request_url,
     "https://support.quillhaven.invalid/hc/en-us/requests/new"},
    {HelpPageCommands::HelpPage::feedbackForm, &SettingsKeys::feedback_form_url,
     "https://www.quillhaven.invalid/sonivault-feedback"},
};

void openHelpWebPage (const juce::String& address, const std::vector<std::pair<juce::String, juce::String>>& parameters)
{
    // The addresses are installation settings: whatever is set there, only a page on the web
    // is handed to the desktop's opener.
    if (!HelpPageCommands::isWebPageAddressAllowed (address))
    {
        LogEvent ({}, Criticality::warning,
                  address.isEmpty() ? juce::String ("No web page address is set, so none was opened")
                                    : "Not an https address, so not opened: " + SvURL (address).toLogString(),
                  helpCommandsEventSource, __LINE__)
            .post();
        return;
    }

    SvURL url (address);

    for (auto& [name, value] : parameters)
        url = url.withParameter (name, value);

    url.launchInDefaultBrowser();
}
} // namespace

//==============================================================================
HelpPageCommands::HelpPageCommands (const SystemContext& servicesToUse) : services (servicesToUse)
{
}

void HelpPageCommands::addTo (CommandCallbacks& table)
{
    // The callbacks capture this, so the table must not run them after this object is gone.
    table[113] = [this] { openHelpPage (HelpPage::help); };
    table[139] = [this] { openHelpPage (HelpPage::tutorials); };
    table[129] = [this] { openHelpPage (HelpPage::forum); };
    table[131] = [this] { openHelpPage (HelpPage::supportRequest); };
    // The feedback form has its own method because it alone sends parameters.
    table[7027] = [this] { openFeedbackForm(); };
}

juce::String HelpPageCommands::getHelpPageAddress (const zel::AppOptions& options, HelpPage page)
{
    for (auto& entry : helpPages)
    {
        if (entry.page != page)
            continue;

        // Trimming makes a setting of nothing but blanks count as empty, so it falls back to the
        // built-in page. The configured text is returned unchecked; the check comes in
        // openHelpWebPage().
        const auto configured = options.getValue (*entry.setting).toString().trim();
        return configured.isNotEmpty() ? configured : juce::String (entry.builtIn);
    }

    return {};
}

void HelpPageCommands::openHelpPage (HelpPage page)
{
    // There is no default label, so a compiler that warns about unhandled enumerators will point
    // here when a page is added. The feedback form adds no log entry.
    switch (page)
    {
        case HelpPage::help:
            LogEvent ({}, Criticality::info, "help", helpCommandsEventSource, __LINE__).post();
            break;
        case HelpPage::tutorials:
            LogEvent ({}, Criticality::info, "tutorials", helpCommandsEventSource, __LINE__).post();
            break;
        case HelpPage::forum:
            logHelpCommandValue (__LINE__, "visit forum");
            break;
        case HelpPage::supportRequest:
            logHelpCommandValue (__LINE__, "read manual");
            break;
        case HelpPage::feedbackForm:
            break;
    }

    // The request has been logged by now even if there are no options to take an address from.
    if (services.appOptions != nullptr)
        openHelpWebPage (getHelpPageAddress (*services.appOptions, page), {});
}

void HelpPageCommands::openFeedbackForm()
{
    if (services.appOptions == nullptr)
        return;

    // The form learns which build and system the user writes about.
    openHelpWebPage (getHelpPageAddress (*services.appOptions, HelpPage::feedbackForm),
                     {{"appversion", SONIVAULT_VERSION_STRING},
                      {"source", "desktop"},
                      {"os", "linux"},
                      {"osversion", getOsVersionField (juce::SystemStats::getOperatingSystemName())}});
}

//==============================================================================
juce::String HelpPageCommands::getOsVersionField (const juce::String& operatingSystemName)
{
    juce::StringArray words;
    // Quoted text stays one word, and the empty words left by repeated blanks are removed before
    // counting. "Windows 11" gives "11"; "Linux" alone, or a name of three words, gives "unknown".
    words.addTokens (operatingSystemName, " \t\r\n", "\"");
    words.removeEmptyStrings();
    return words.size() == 2 ? words[1] : juce::String ("unknown");
}

bool HelpPageCommands::isWebPageAddressAllowed (const juce::String& address)
{
    // Nothing but a page on the web: no other scheme (file:, a program's own), no spaces or
    // control characters that the desktop's opener could read otherwise.
    if (address.isEmpty() || address.containsAnyOf ("\"'`<>\\"))
        return false;

    for (auto c : address)
        if (c <= 0x20 || c == 0x7f)
            return false;

    // The comparison is case-sensitive, so a scheme written in capitals is refused. The 8 below is
    // the length of this prefix.
    if (!address.startsWith ("https://"))
        return false;

    // A host name (and port), with nothing in front of it that could name another host.
    const auto rest = address.substring (8);
    // The host ends at the first slash, question mark or hash, or with the text if there is none.
    // After the prefix, "host:443/x" gives "host:443", which passes, while "user@host/x" gives
    // "user@host" and is refused for its @. The character list also leaves out non-ASCII letters
    // and the brackets of IPv6 addresses.
    const auto hostEnd = rest.indexOfAnyOf ("/?#");
    const auto host = hostEnd < 0 ? rest : rest.substring (0, hostEnd);
    return host.isNotEmpty() &&
           host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:");
}
