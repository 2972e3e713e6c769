#pragma once

#include "sv_url.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>

//==============================================================================
/**
    Supplies the authorization header of the web service's requests and renews the credential
    behind it when the service refuses it.

    The holder installs the account's user name and password with setCredentials(), asks for the
    header line before each request and calls updateToken() when the service answers 401. When a
    renewal itself is refused the holder sets credentialsRejected and sends nothing more until new
    credentials arrive.

    The password is never written to a log or shown anywhere; at most its length is.
*/
class HeaderBasedAuthenticator
{
public:
    /** What a renewal achieved. */
    enum class UpdateTokenResult : int
    {
        /** Not produced by a renewal; holders treat it as "nothing happened". */
        noResult = 0,

        /** The service answered 401: the user name or the password is wrong. */
        credentialsRejected = 1,

        /** No answer, an answer that is not a JSON object, or one without a valid token. */
        serverOrNetworkError = 2,

        /** A new credential is in place. */
        success = 3
    };

    HeaderBasedAuthenticator() = default;
    virtual ~HeaderBasedAuthenticator() = default;

    /** The complete header line, ending in CR LF, to add to a request. Any thread. */
    virtual juce::String getAuthorizationHeader() = 0;

    /** Asks the service for a new credential with the current user name and password. Blocks
        for the whole exchange; any thread.
    */
    virtual UpdateTokenResult updateToken() = 0;

    /** The body of the service's last answer to a renewal (also of error answers). Any thread. */
    virtual juce::String getLastResponse() = 0;

    /** Replaces the user name and the password and clears credentialsRejected.

        Each text is replaced as one value without taking any lock, so a renewal running at the
        same time uses either the old or the new text of each, never a mixture of characters.
    */
    void setCredentials (const juce::String& newUsername, const juce::String& newPassword);

    /** Set by the holder when the service refused the credentials; while set the holder sends no
        request. setCredentials() clears it.
    */
    std::atomic<bool> credentialsRejected{false};

    /** The account's user name. */
    juce::String username;

    /** The account's password. Never log it or show it. */
    juce::String password;

private:
    JUCE_DECLARE_NON_COPYABLE (HeaderBasedAuthenticator)
};

//==============================================================================
/**
    The web service's credential: an access token obtained with the OAuth 2 password grant.

    updateToken() POSTs grant_type=password, the user name and the password, form-encoded in the
    request body (never in the address, so they stay out of every log), to the service's token
    address + "/oauth/token". An answer holding a 64-character "access_token" replaces the token;
    the header is then "Authorization: Token " + token. There is no refresh token and no expiry:
    a token is used until the service refuses it, and then a new grant replaces it.

    A 401 from the token address empties the token. Any other failure keeps the previous one; an
    answer longer than maxAnswerBytes or nested too deeply is such a failure, logged as one.

    One lock guards the object and is held for a whole grant, so a header asked for from another
    thread while a grant runs waits for it and then carries the new token.

    Log records (name "generic_api"): an INFO "login_success" with the user name, and an
    ANALYTICS "login_failure" naming the user and the password's length, never the password
    itself nor the token.
*/
class OAuthAuthenticationToken : public HeaderBasedAuthenticator
{
public:
    /** Takes the service's token address; the grant goes to its child path "oauth/token".
        Credentials, token and last answer start empty, and there are no extra parameters.
    */
    explicit OAuthAuthenticationToken (const SvURL& tokenAddress);

    ~OAuthAuthenticationToken() override;

    /** The grant's address for a service's token address: the address + "/oauth/token". */
    static SvURL makeTokenUrl (const SvURL& tokenAddress);

    /** Points later grants at another service's token address (under the lock). */
    void setTokenAddress (const SvURL& tokenAddress);

    /** Sets or replaces a parameter sent with every grant after the grant's own three (the
        client identification, for instance). Parameters go out in the order of their names,
        compared with letter case.
    */
    void setParameter (const juce::String& name, const juce::String& value);

    /** "Authorization: Token " + the token + CR LF; with no token the line ends right after the
        blank that follows "Token".
    */
    juce::String getAuthorizationHeader() override;

    /** Runs the password grant; see the class description. */
    UpdateTokenResult updateToken() override;

    juce::String getLastResponse() override;

    /** The connection time-out of a grant. */
    static constexpr int connectionTimeoutMs = 10000;

    /** The longest token answer read, in bytes; a longer one fails the grant unread past this,
        as does one still arriving connectionTimeoutMs after its first bytes. The answer's JSON
        is read within the default JsonReadLimits.
    */
    static constexpr juce::int64 maxAnswerBytes = 64 * 1024;

    /** The number of characters a token the service hands out has. */
    static constexpr int tokenLength = 64;

    //==============================================================================
    /** Guards the fields below; held for a whole grant. */
    juce::CriticalSection lock;

    /** The body of the last answer of the token address. */
    juce::String lastResponse;

    /** Sent with every grant after grant_type, username and password, in this map's order. */
    std::map<juce::String, juce::String> extraParameters;

    /** The current token: empty until a grant succeeds and after a refusal.

        Always replaced as one value, so a holder may read it without the lock (to build a web
        link, say) and gets either the old or the new token.
    */
    juce::String accessToken;

    /** Where grants are sent: the token address + "/oauth/token". Replace it under the lock. */
    SvURL tokenUrl;

private:
    juce::String describeFailure (const juce::String& reason) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OAuthAuthenticationToken)
};
