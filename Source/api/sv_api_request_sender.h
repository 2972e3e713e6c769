#pragma once

#include "generic_api.h"
#include "sv_error_timeout.h"

#include <network/sv_token_authentication.h>
#include <network/sv_web_input_stream.h>

//==============================================================================
/**
    Sends the cloud API client's requests and keeps what all of them share: the addresses of the
    selected service, the client identification, the renewal of the access token, the API version
    and the time of the service's last answer, and the online state.

    Every request goes through openRequest(), which adds the client identification and the
    authorization header, renews the token and repeats on 401, logs each attempt to the client's
    API log, reports problems to the application status and keeps the online state. Requests run
    on the callers' threads and block them until the answer is in; any number may run at once.

    Until setEnabled (true), every request answers 555 "API disabled" without sending.

    The access token only ever travels to the selected service's own API and web site addresses,
    and only over https: a request for any other address is sent without it.

    The client and the token belong to the owner and must outlive the sender.
*/
class SvApiRequestSender
{
public:
    /** The version this program reports to the service. */
    static constexpr const char* clientVersion = "7.2.5";

    /** The API version this program understands, sent with every request. */
    static constexpr const char* apiVersionSupport = "4";

    /** Takes the client whose log, login state and online state the requests keep, the token
        the requests carry, the client identification and the selected service's addresses.
    */
    SvApiRequestSender (GenericApi& client, OAuthAuthenticationToken& token, const juce::String& clientAppId,
                        const SvURL& apiBaseUrl, const SvURL& webBaseUrl);

    //==============================================================================
    /** Installs the stored user name and the deciphered stored credential in the token and asks
        for a new token.
    */
    void loginWithStoredCredentials();

    /** Runs a password grant with the token's credentials and applies its result to the login
        state, the online state and the error timeout. A refusal that is the service's "LIMITS
        EXCEEDED" answer also switches the client off through setVersionCheckResult (false).
    */
    void renewToken();

    /** False when a token answer is the service's "LIMITS EXCEEDED" refusal (whose message is
        shown once per process), true otherwise.
    */
    static bool checkLimitsExceeded (const juce::String& answerText);

    //==============================================================================
    /** Sends a request (see the class description) and returns its open stream when the final
        status is 200 or 404, otherwise nothing. The status is always written; the error record,
        when given, gets the final status and the body of a failed answer.
    */
    std::unique_ptr<SvWebInputStream> openRequest (const SvURL& address, bool usePost, int& status,
                                                   RequestError* error, const juce::String& requestCommand);

    /** openRequest(), with the body parsed as XML; a 404 is reported as missing content. */
    std::unique_ptr<juce::XmlElement> requestXml (const SvURL& address, bool usePost, int& status,
                                                  RequestError* error, const juce::String& requestCommand);

    /** requestXml() without POST, without an error record and without the 404 report. */
    std::unique_ptr<juce::XmlElement> requestXmlPlain (const SvURL& address, int& status,
                                                       const juce::String& requestCommand);

    /** openRequest(), with the whole body as text (empty when no stream came back). */
    juce::String requestText (const SvURL& address, bool usePost, int& status, RequestError* error,
                              const juce::String& requestCommand);

    /** What sendForOutcome() writes to the log when an answer brings no XML. */
    enum class MissingAnswerLog
    {
        none,
        failure,          ///< "<command> failure error"
        nullXmlWithStatus ///< "<command> null XML error - statusCode=<status>"
    };

    /** Sends a request whose answer only matters for its status, and returns that status's
        outcome.
    */
    int sendForOutcome (const SvURL& address, bool usePost, const juce::String& requestCommand,
                        MissingAnswerLog missingAnswerLog = MissingAnswerLog::none);

    /** Appends "page" and "per_page". */
    static SvURL addPagingParameters (const SvURL& address, int page, int pageSize);

    /** Walks a paged list from page 0, handing every element but the paging block to the
        handler; a handler answer of false ends the walk with ServerOutcome::cancelled.
    */
    int forEachPagedElement (const SvURL& address,
                             const std::function<bool (const juce::XmlElement&)>& handler);

    //==============================================================================
    /** The most uuids or hashes one lookup request carries. */
    static constexpr int maxUuidsPerRequest = 45;

    /** Whether a uuid or hash can be placed in a route as it is: one path segment of letters,
        digits, "-" and "_". Anything else could lead the request to another route.
    */
    static bool isPlainRouteSegment (const juce::String& text);

    /** Whether a uuid or hash may go into a request's path (see isPlainRouteSegment()); when it
        may not, logs "refused to " followed by the refusal.
    */
    bool acceptRouteSegment (const juce::String& segment, const char* refusal);

    /** Whether the access token may be sent with a request for this address: only to the
        selected service's own API and web site origins, and only over https.
    */
    bool mayCarryToken (const SvURL& address) const;

    /** An address that the service's answers name, when it is the service's own API: a path
        "/api/…" (without "." or ".." segments) is taken on the API's origin, an absolute address
        only when its origin is the API's, written without user information. Anything else
        gives an empty text, so that nothing is asked of a server the answer chose.
    */
    juce::String ownApiAddress (const juce::String& address) const;

    //==============================================================================
    /** Requests are sent only while enabled (the client version check decides). Any thread. */
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }

    /** Whether requests are sent at all. Any thread. */
    bool isEnabled() const noexcept { return enabled.load(); }

    /** True while the last token request failed for want of the service or the network: the
        requests that depend on a login send nothing then.
    */
    bool isOffline() const noexcept { return client.loginState.load() == GenericApi::offline; }

    /** Records now as the time of the service's last answer. */
    void noteServerAnswer() noexcept { lastServerAnswerTime = juce::Time::currentTimeMillis(); }

    /** Milliseconds since 1970 of the last answer with status 200 or 404 (or noteServerAnswer());
        0 before the first.
    */
    juce::int64 getLastServerAnswerTime() const noexcept { return lastServerAnswerTime.load(); }

    /** The service's API version from the last "API-VERSION" answer header; 1 before any. */
    int getApiVersion() const noexcept { return apiVersion.load(); }

    /** The API path for a route: the API address with its path replaced. */
    SvURL apiUrl (const juce::String& path) const { return apiBaseUrl.withNewSubPath (path); }

    /** The selected service's API address. */
    const SvURL& getApiBaseUrl() const noexcept { return apiBaseUrl; }

    /** The selected service's web site address. */
    const SvURL& getWebBaseUrl() const noexcept { return webBaseUrl; }

    /** The client identification (the option "session" as read when the client was made). */
    const juce::String& getClientAppId() const noexcept { return clientAppId; }

    /** The clock that turns lasting connection failures into the offline state. */
    ErrorTimeout& getErrorTimeout() noexcept { return errorTimeout; }

    /** Appends one line to the client's API log (see GenericApi::log()). Any thread. */
    void log (int level, const juce::String& text) { client.log (level, text); }

private:
    GenericApi& client;
    OAuthAuthenticationToken& token;
    const juce::String clientAppId;
    const SvURL apiBaseUrl, webBaseUrl;
    ErrorTimeout errorTimeout;

    std::atomic<bool> enabled{false};
    std::atomic<int> apiVersion{1};
    std::atomic<juce::int64> lastServerAnswerTime{0};

    // Several threads that meet a 401 at once run one grant between them: a thread renews only
    // when no renewal has finished since it read the header it was refused with.
    juce::CriticalSection renewalLock;
    std::atomic<int> tokenGeneration{0};

    void reportProblem (const juce::String& title, const juce::String& detail);
    SvURL withClientParameters (const SvURL& address) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvApiRequestSender)
};
