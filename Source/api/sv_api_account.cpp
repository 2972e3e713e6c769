// The account record, the page and sidebar layouts, the server clock and the news of the web
// site: each is one request through the request sender.

#include "sv_api_account.h"
#include "api_answer_xml.h"
#include "sv_api_detail.h"

namespace
{
/** A layout name made safe to be a part of the request path: each "/"-separated segment is
    escaped, so a name cannot bring a query, a fragment or a space into the address. A
    segment "." or ".." would let a name from a layout reach another route of the service;
    such a name gives false.
*/
bool escapeLayoutName (const juce::String& name, juce::String& result)
{
    result.clear();
    int start = 0;

    for (;;)
    {
        const auto slash = name.indexOfChar (start, '/');
        const auto segment = name.substring (start, slash < 0 ? name.length() : slash);

        if (segment == "." || segment == "..")
            return false;

        result << juce::URL::addEscapeChars (segment, false);

        if (slash < 0)
            return true;

        result << '/';
        start = slash + 1;
    }
}

/** A name from outside as it may appear in one line of the API log. */
juce::String oneLine (const juce::String& text)
{
    return text.replaceCharacters ("\r\n", "  ");
}

using sv_api_detail::namedChildText;
} // namespace

//==============================================================================
juce::String GenericApi::NewsImage::toString() const
{
    return "id " + juce::String (id) + "; " + "name " + name + "; " + "url " + url + "; " + "width " +
           juce::String (width) + "; " + "height " + juce::String (height) + "; ";
}

//==============================================================================
SvAccountRequests::SvAccountRequests (SvApiRequestSender& senderToUse) : sender (senderToUse) {}

//==============================================================================
int SvAccountRequests::requestUserData (std::unique_ptr<juce::XmlElement>& result)
{
    if (sender.isOffline())
        return ServerOutcome::noConnection;

    int status = 0;
    auto xml = sender.requestXml (sender.apiUrl ("/api/me.xml"), false, status, nullptr, "GET");

    if (xml != nullptr)
        result = std::move (xml);
    else
        sender.log (0, "request user data failed");

    return ServerOutcome::fromStatus (status);
}

int SvAccountRequests::getLayout (const juce::String& pageName, std::unique_ptr<juce::XmlElement>* result)
{
    if (result == nullptr)
        return ServerOutcome::noConnection;

    auto page = juce::String ("home");

    if (pageName.isNotEmpty() && pageName != "/")
    {
        if (!escapeLayoutName (pageName.trimCharactersAtStart ("/").trimCharactersAtEnd ("/"), page))
        {
            sender.log (0, "layout name refused: " + oneLine (pageName));
            return ServerOutcome::rejected;
        }
    }

    return requestLayout (sender.apiUrl ("/api/layouts/" + page), result);
}

int SvAccountRequests::getSidebarLayout (const juce::String& sidebarName,
                                         std::unique_ptr<juce::XmlElement>* result)
{
    if (result == nullptr)
        return ServerOutcome::noConnection;

    juce::String sidebar;

    if (!escapeLayoutName (sidebarName, sidebar))
    {
        sender.log (0, "sidebar name refused: " + oneLine (sidebarName));
        return ServerOutcome::rejected;
    }

    return requestLayout (sender.apiUrl ("/api/layouts/sidebar/" + sidebar), result);
}

int SvAccountRequests::getSupportSidebarLayout (std::unique_ptr<juce::XmlElement>* result)
{
    if (result == nullptr)
        return ServerOutcome::noConnection;

    return requestLayout (sender.apiUrl ("/api/layouts/sidebar/support.xml"), result);
}

int SvAccountRequests::requestLayout (const SvURL& address, std::unique_ptr<juce::XmlElement>* result)
{
    int status = 0;
    *result = sender.requestXml (address, true, status, nullptr, "GET");
    const auto outcome = ServerOutcome::fromStatus (status);

    // An error page can be XML too: a page built from it would show the error's text as if it
    // were the store's, and would never be asked for again.
    if (outcome != ServerOutcome::success)
        result->reset();

    return outcome;
}

//==============================================================================
int SvAccountRequests::getServerTimestamp (juce::int64& serverTime)
{
    if (sender.isOffline())
        return ServerOutcome::noConnection;

    int status = 0;

    if (auto xml = sender.requestXml (sender.apiUrl ("/api/timestamp.xml"), true, status, nullptr, "GET"))
    {
        serverTime = xml->getAllSubText().getLargeIntValue();
        sender.noteServerAnswer();
    }

    return ServerOutcome::fromStatus (status);
}

//==============================================================================
int SvAccountRequests::getNewsImage (GenericApi::NewsImage& image)
{
    int status = 0;

    if (auto xml = sender.requestXml (sender.getWebBaseUrl().withNewSubPath ("/api/cloud/news"), true, status,
                                      nullptr, "GET"))
        image = readNewsImageXml (*xml);

    sender.log (2, image.toString());
    return ServerOutcome::fromStatus (status);
}

int SvAccountRequests::markNewsItemRead (int newsId)
{
    const auto address =
        sender.getWebBaseUrl().withNewSubPath ("/api/cloud/news/dont_show/" + juce::String (newsId));

    int status = 0;
    const auto xml = sender.requestXml (address, true, status, nullptr, "POST");
    const auto outcome = ServerOutcome::fromStatus (status);

    if (xml == nullptr || outcome != ServerOutcome::success)
        sender.log (1, "failed to mark news item as read " + address.toString (true));
    else
        sender.log (2, "marked news item as read " + address.toString (true));

    return outcome;
}
