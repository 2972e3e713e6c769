#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    Sends one file as a multipart form POST and returns the reply's body.

    Crash reports are sent at start, before the application's network service exists, so this
    uses a short-lived transfer of its own. Blocking: run it on a worker thread.

    @param address          the report address (http or https)
    @param queryParameters  appended to the address as a query, in order
    @param fieldName        the form field that carries the file
    @param file             sent with its file name and the given MIME type
    @param shouldAbort      polled during the transfer; returning true abandons it
    @returns the reply's body, or an empty text when nothing (or an error status) came back
*/
juce::String postFileAsForm (const juce::String& address, const juce::StringPairArray& queryParameters,
                             const juce::String& fieldName, const juce::File& file, const juce::String& mimeType,
                             std::function<bool()> shouldAbort);
