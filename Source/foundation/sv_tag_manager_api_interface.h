#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace svsdk
{

/**
    What the tag catalogue needs of the web service: whether it may ask yet, and the whole tag
    tree as the service sends it.

    The cloud API client implements it, so the catalogue can be built and tested without the
    client's other requests.
*/
class TagManagerApiInterface
{
public:
    TagManagerApiInterface() = default;
    virtual ~TagManagerApiInterface() = default;

    /** True once requests may be sent. Any thread. */
    virtual bool isTagServiceReady() = 0;

    /** Fetches the tag tree and hands the parsed answer to the caller (or nothing). Blocks the
        calling thread until the answer is in.

        @returns 0 success, 1 a failure worth retrying, 2 the request was refused (do not retry),
                 3 the service cannot be reached now (retry later)
    */
    virtual int downloadTags (std::unique_ptr<juce::XmlElement>& answer) = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (TagManagerApiInterface)
};

} // namespace svsdk
