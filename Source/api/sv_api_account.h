#pragma once

#include "sv_api_request_sender.h"

//==============================================================================
/**
    The account requests of the cloud API client: the user's account record, the page and
    sidebar layouts, the server clock and the news of the web site. Each is one request through
    the sender; the contracts are those of the GenericApi operations of the same names.
*/
class SvAccountRequests
{
public:
    /** The sender must outlive this object. */
    explicit SvAccountRequests (SvApiRequestSender& sender);

    //==============================================================================
    /** Fetches the user's account record into result (left alone when none came); sends
        nothing while offline.
    */
    int requestUserData (std::unique_ptr<juce::XmlElement>& result);

    /** Fetches a page layout ("home" for an empty name or "/"). A name with a "." or ".."
        segment is refused (ServerOutcome::rejected) without sending; a null result pointer
        answers ServerOutcome::noConnection.
    */
    int getLayout (const juce::String& pageName, std::unique_ptr<juce::XmlElement>* result);

    /** Fetches a sidebar layout; names are refused as for getLayout(). */
    int getSidebarLayout (const juce::String& sidebarName, std::unique_ptr<juce::XmlElement>* result);

    /** Fetches the support sidebar's layout. */
    int getSupportSidebarLayout (std::unique_ptr<juce::XmlElement>* result);

    /** Reads the server's clock and counts its answer as the service's last answer; sends
        nothing while offline.
    */
    int getServerTimestamp (juce::int64& serverTime);

    /** Reads the news image of the web site (id -1 and sizes 0 when the answer leaves them
        out; left alone when no XML came); the record is logged either way.
    */
    int getNewsImage (GenericApi::NewsImage& image);

    /** Tells the web site not to show a news item again. */
    int markNewsItemRead (int newsId);

private:
    /** A layout document, kept only from an answer with the success status. */
    int requestLayout (const SvURL& address, std::unique_ptr<juce::XmlElement>* result);

    SvApiRequestSender& sender;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvAccountRequests)
};
