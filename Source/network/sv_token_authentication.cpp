#include "sv_token_authentication.h"

#include "sv_web_input_stream.h"

#include <foundation/sv_bounded_json_reader.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

namespace
{
// The records of the web service client all carry this source name.
const char* const logSource = "generic_api";
} // namespace

//==============================================================================
void HeaderBasedAuthenticator::setCredentials (const juce::String& newUsername,
                                               const juce::String& newPassword)
{
    // juce::String assignment swaps the text pointer in one step, so a grant reading these on
    // another thread sees either the old or the new text.
    username = newUsername;
    password = newPassword;
    credentialsRejected = false;
}

//==============================================================================
OAuthAuthenticationToken::OAuthAuthenticationToken (const SvURL& tokenAddress)
    : tokenUrl (makeTokenUrl (tokenAddress))
{
}

OAuthAuthenticationToken::~OAuthAuthenticationToken() = default;

SvURL OAuthAuthenticationToken::makeTokenUrl (const SvURL& tokenAddress)
{
    return tokenAddress.getChildURL ("oauth/token");
}

void OAuthAuthenticationToken::setTokenAddress (const SvURL& tokenAddress)
{
    auto newUrl = makeTokenUrl (tokenAddress);
    const juce::ScopedLock sl (lock);
    tokenUrl = std::move (newUrl);
}

void OAuthAuthenticationToken::setParameter (const juce::String& name, const juce::String& value)
{
    const juce::ScopedLock sl (lock);
    extraParameters[name] = value;
}

juce::String OAuthAuthenticationToken::getAuthorizationHeader()
{
    const juce::ScopedLock sl (lock);
    return "Authorization: Token " + accessToken + "\r\n";
}

juce::String OAuthAuthenticationToken::getLastResponse()
{
    const juce::ScopedLock sl (lock);
    return lastResponse;
}

juce::String OAuthAuthenticationToken::describeFailure (const juce::String& reason) const
{
    // Only the password's length (in characters, not bytes) ever leaves this object.
    return reason + " with " + username + " with password of length " + juce::String (password.length());
}

HeaderBasedAuthenticator::UpdateTokenResult OAuthAuthenticationToken::updateToken()
{
    // Held for the whole exchange: a header asked for meanwhile waits and gets the new token.
    const juce::ScopedLock sl (lock);

    // The credentials travel form-encoded in the POST body; the address itself stays free of them.
    auto request = tokenUrl.withParameter ("grant_type", "password")
                       .withParameter ("username", username)
                       .withParameter ("password", password);

    for (const auto& [name, value] : extraParameters)
        request.addParameter (name, value);

    int statusCode = 0;
    auto stream = request.createInputStream (true, nullptr, nullptr, {}, connectionTimeoutMs, nullptr,
                                             &statusCode, 5, "POST");

    if (stream == nullptr)
    {
        logAnalyticsValue (logSource, __LINE__, "login_failure", describeFailure ("server or network error"));
        return UpdateTokenResult::serverOrNetworkError;
    }

    // A token answer is a few hundred bytes: a larger one is refused as soon as it is seen to be,
    // and one still arriving after the connection time-out is given up, so that neither its size
    // nor its pace holds the grant (and the start-up's sign-in, on the message thread, with any
    // quit asked for meanwhile) up for longer.
    juce::String answerText;
    const auto read = readTextWithinSize (*stream, maxAnswerBytes, answerText, connectionTimeoutMs);
    stream.reset();
    lastResponse = answerText;

    if (read.failed())
    {
        logAnalyticsValue (logSource, __LINE__, "login_failure",
                           describeFailure ("answer refused: " + read.getErrorMessage()));
        return UpdateTokenResult::serverOrNetworkError;
    }

    if (statusCode == 401)
    {
        logAnalyticsValue (logSource, __LINE__, "login_failure", describeFailure ("credentials error"));
        accessToken = juce::String();
        return UpdateTokenResult::credentialsRejected;
    }

    // Only a text too deep to parse safely is told of; one that is no JSON at all simply carries
    // no token, as before.
    if (const auto check = checkJsonWithinLimits (lastResponse); check.failed())
    {
        logAnalyticsValue (logSource, __LINE__, "login_failure",
                           describeFailure ("answer refused: " + check.getErrorMessage()));
        return UpdateTokenResult::serverOrNetworkError;
    }

    juce::var answer;
    readBoundedJson (lastResponse, answer);

    // juce::var counts arrays as objects too; only a JSON object can carry the token.
    auto* answerObject = answer.getDynamicObject();

    if (answerObject == nullptr)
        return UpdateTokenResult::serverOrNetworkError;

    const auto newAccessToken = answerObject->getProperty ("access_token").toString();

    if (newAccessToken.length() != tokenLength)
    {
        logAnalyticsValue (logSource, __LINE__, "login_failure", describeFailure ("invalid newAccessToken"));
        return UpdateTokenResult::serverOrNetworkError;
    }

    LogEvent ({}, Criticality::info, "login_success", logSource, __LINE__)
        .withAdditionalData (username)
        .post();

    accessToken = newAccessToken;
    return UpdateTokenResult::success;
}
