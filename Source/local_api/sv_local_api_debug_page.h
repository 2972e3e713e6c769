#pragma once

#include "sv_local_api.h"

/**
    The page that a developer's browser lands on in test mode ("--apitest"): it echoes what it was
    asked, shows the session's token and links to an example of every functional route, each with
    that token, so that every route can be tried by a click. The examples name the demo library of
    the stand-in web service.
*/
class DebugUrlHandler : public LocalApiUrlHandler
{
public:
    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

    /** The page for a request with this method, path and parameters. Every echoed name and value
        is escaped for HTML.
    */
    static juce::String makePage (const juce::String& method, const juce::String& path,
                                  const std::vector<LocalApiText::Parameter>& parameters);

    /** The text with "&", "<", ">", '"' and "'" written as character references. */
    static juce::String escapeHtml (const juce::String& text);
};
