// Maschine group files (".mxgrp") as users have them: the ".wav" references the kit import finds
// in their bytes. There are never more references than matches, each is as long as the window it
// was cut from allows, and each is valid UTF-8, which the kit file's JSON writer takes without
// throwing.

#include "sv_fuzz_input.h"

#include <import_formats/sv_maschine_group_references.h>

#include <nlohmann/json.hpp>

#include <string_view>

using fuzzinput::require;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    const auto references = findMaschineWavReferences (in);

    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    int matches = 0;

    for (auto at = bytes.find (".wav"); at != std::string_view::npos; at = bytes.find (".wav", at + 4))
        ++matches;

    require (references.size() <= matches);

    for (const auto& reference : references)
    {
        // A window of 256 bytes, each of which becomes at most three of UTF-8.
        require (reference.getNumBytesAsUTF8() <= 3 * 256);
        require (juce::CharPointer_UTF8::isValidString (reference.toRawUTF8(), (int) reference.getNumBytesAsUTF8()));
        const auto kitText = nlohmann::json (reference.toStdString()).dump();
        require (!kitText.empty());
    }

    return 0;
}
