/*
 * Builds a drum kit as JSON records in memory and saves it as text. The pad setters change only
 * their own pad's record, and toText() copies the pad records into the kit record, so a pad
 * changed later shows up only after the next toText() or saveTo().
 */
#include "sv_ravu_kit.h"

namespace
{
std::string toUtf8 (const juce::String& text)
{
    return text.toStdString();
}
} // namespace

//==============================================================================
RavuKitPad::RavuKitPad()
    : record ({{"filename", ""},
               {"itemUuid", "00000000-0000-0000-0000-000000000000"},
               {"fingerprint", ""},
               {"notes", ""},
               {"volume", 1.0}})
{
}

void RavuKitPad::setFilename (const juce::String& filename) { record["filename"] = toUtf8 (filename); }
void RavuKitPad::setItemUuid (const juce::Uuid& uuid) { record["itemUuid"] = toUtf8 (uuid.toDashedString().toLowerCase()); }
void RavuKitPad::setFingerprint (const juce::String& fingerprint) { record["fingerprint"] = toUtf8 (fingerprint); }
void RavuKitPad::setNotes (const juce::String& notes) { record["notes"] = toUtf8 (notes); }

//==============================================================================
RavuKit::RavuKit()
    : kitRecord ({{"author", ""}, {"kitName", "New Kit"}, {"notes", ""}})
{
}

RavuKitPad* RavuKit::getPad (int index)
{
    // Negative indexes are refused as well: -1 and 16 both give null.
    return juce::isPositiveAndBelow (index, numPads) ? &pads[(size_t)index] : nullptr;
}

void RavuKit::setName (const juce::String& name)
{
    kitRecord["kitName"] = toUtf8 (name);
}

std::string RavuKit::toText()
{
    // Built anew on each call, so a second save replaces "pads" instead of adding 16 more entries.
    auto padArray = nlohmann::json::array();

    for (const auto& pad : pads)
        padArray.push_back (pad.getRecord());

    kitRecord["pads"] = std::move (padArray);

    // Texts are made valid UTF-8 where they are read in, so strict writing never throws here;
    // replacing stays as the last line of defence on the worker thread.
    return kitRecord.dump (4, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool RavuKit::saveTo (const juce::File& file)
{
    if (file.isDirectory())
        return false;

    const auto text = toText();
    // The two false arguments ask for UTF-8 without a byte-order mark; the last one writes each
    // "\n" of the text as CR LF.
    return file.replaceWithText (juce::String::fromUTF8 (text.data(), (int)text.size()), false, false, "\r\n");
}
