#pragma once

#include <network/sv_url.h>

//==============================================================================
/**
    Where one item's preview can be fetched: one entry of a bulk preview answer
    (GenericApi::getPreviewUrls), kept by the preview link cache until it is used.
*/
struct PreviewLink
{
    /** The item's uuid, as the answer gives it. */
    juce::String uuid;

    /** The preview's address, exactly as the answer gives it (its query is not split off, so a
        signed address travels unchanged).
    */
    SvURL address;

    /** True when the answer had no plain preview and the address is that of the preview with
        added noise.
    */
    bool noised = false;
};
