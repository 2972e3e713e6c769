#include "sv_similarity_search_position.h"

#include "sv_ids.h"
#include "sv_tag_manager.h"

#include <foundation/sv_bounded_xml_reader.h>
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cmath>

namespace svsdk
{

namespace
{
/** ln of a value, with a floor so silent or unanalysed sounds (0) stay comparable. */
float flooredLog (float value) noexcept
{
    return std::log (std::max (value, 0.0001f));
}

float square (float value) noexcept
{
    return value * value;
}

float readFloat (const juce::ValueTree& tree, const juce::Identifier& property, float defaultValue)
{
    return (float)(double)tree.getProperty (property, (double)defaultValue);
}
} // namespace

//==============================================================================
float prefixSimilarity (const juce::String& a, const juce::String& b) noexcept
{
    const auto lengthA = a.length();
    const auto lengthB = b.length();

    if (std::min (lengthA, lengthB) == 0)
        return 0.5f;

    auto charA = a.getCharPointer();
    auto charB = b.getCharPointer();
    int shared = 0;

    while (shared < std::min (lengthA, lengthB) && charA.getAndAdvance() == charB.getAndAdvance())
        ++shared;

    return (float)shared / (float)std::max (lengthA, lengthB);
}

//==============================================================================
juce::String SimilaritySearchPosition::toXmlText() const
{
    juce::StringArray genreTexts;

    for (const auto& genre : genres)
        genreTexts.add (genre.toDashedString());

    juce::ValueTree tree (Ids::similaritySearchPosition);
    tree.setProperty (Ids::length, (double)length, nullptr);
    tree.setProperty (Ids::tone, (double)tone, nullptr);
    tree.setProperty (Ids::uuid, uuid.toDashedString(), nullptr);
    tree.setProperty (Ids::folderName, folderName, nullptr);
    tree.setProperty (Ids::fileName, fileName, nullptr);
    tree.setProperty (Ids::isOneShot, isOneShot, nullptr);
    tree.setProperty (Ids::note, note, nullptr);
    tree.setProperty (Ids::rhythmicDensity, (double)rhythmicDensity, nullptr);
    tree.setProperty (Ids::attackTime, (double)attackTime, nullptr);
    tree.setProperty (Ids::decayTime, (double)decayTime, nullptr);
    tree.setProperty (Ids::bpm, (double)bpm, nullptr);
    tree.setProperty (Ids::genres, genreTexts.joinIntoString (","), nullptr);

    if (auto xml = tree.createXml())
        return xml->toString();

    jassertfalse; // a tree with a valid type always makes an element
    return {};
}

SimilaritySearchPosition SimilaritySearchPosition::fromXmlText (const juce::String& xmlText)
{
    const auto tree = readBoundedXmlValueTree (xmlText);

    SimilaritySearchPosition position;

    if (tree.hasProperty (Ids::uuid))
        position.uuid = juce::Uuid (tree[Ids::uuid].toString());

    position.length = readFloat (tree, Ids::length, position.length);
    position.tone = readFloat (tree, Ids::tone, position.tone);
    position.folderName = tree.getProperty (Ids::folderName, position.folderName).toString();
    position.fileName = tree.getProperty (Ids::fileName, position.fileName).toString();
    position.isOneShot = (bool)tree.getProperty (Ids::isOneShot, position.isOneShot);
    position.rhythmicDensity = readFloat (tree, Ids::rhythmicDensity, position.rhythmicDensity);
    position.attackTime = readFloat (tree, Ids::attackTime, position.attackTime);
    position.decayTime = readFloat (tree, Ids::decayTime, position.decayTime);

    // Any MIDI note reads as its key; values outside the MIDI range (negative ones included) mean
    // "no key". A text without a note reads as 0, the key C, as older saved queries expect.
    const auto midiNote = (int)tree.getProperty (Ids::note, 0);
    position.note = (unsigned int)midiNote > 127u ? -1 : midiNote % 12;

    const auto genreText = tree[Ids::genres].toString();

    for (const auto& part : juce::StringArray::fromTokens (genreText, ",", {}))
        position.genres.push_back (juce::Uuid (part));

    position.bpm = readFloat (tree, Ids::bpm, 0.0f);
    return position;
}

//==============================================================================
std::vector<std::pair<juce::String, juce::String>>
SimilaritySearchPosition::toRequestParameters (const TagManager& tagCatalogue) const
{
    std::vector<std::pair<juce::String, juce::String>> parameters;

    if (uuid.isNull() && fileName.isEmpty())
        return parameters;

    // Numbers go as JUCE writes a double without fixed decimals (six significant digits).
    const auto number = [] (float value) { return juce::String ((double)value); };
    const auto add = [&parameters] (const char* key, const juce::String& value)
    { parameters.emplace_back (juce::String ("similar") + key, value); };

    add ("[length]", number (length));
    add ("[tone]", number (tone));
    add ("[uuid]", uuid.toDashedString());
    add ("[folder]", folderName);
    add ("[file]", fileName);
    add ("[one_shot]", isOneShot ? "1" : "0");

    if (note != -1)
        add ("[note]", tagCatalogue.getKeyTag (note).toDashedString());

    add ("[rhythmic_density]", number (rhythmicDensity));
    add ("[attack_time]", number (attackTime));
    add ("[decay_time]", number (decayTime));
    add ("[bpm]", number (bpm));

    for (const auto& genre : genres)
        add ("[genres][]", genre.toDashedString());

    return parameters;
}

//==============================================================================
float SimilaritySearchPosition::distanceTo (const SimilaritySearchPosition& other) const noexcept
{
    const auto& p = *this;
    const auto& q = other;

    const auto toneDifference = flooredLog (p.tone * 0.05f) - flooredLog (q.tone * 0.05f);
    auto d = square (toneDifference) * 0.01f + square (1.0f - prefixSimilarity (p.fileName, q.fileName));

    if (p.folderName.isNotEmpty() && q.folderName.isNotEmpty())
        d += square (square (1.0f - prefixSimilarity (p.folderName, q.folderName)));
    else
        d += 0.2f;

    if (p.isOneShot != q.isOneShot)
    {
        d += 5.0f;
    }
    else if (p.isOneShot)
    {
        d += square (flooredLog (p.length) - flooredLog (q.length)) * 0.0625f +
             (square (flooredLog (p.attackTime) - flooredLog (q.attackTime)) +
              square (flooredLog (p.decayTime) - flooredLog (q.decayTime))) *
                 0.25f;
    }
    else
    {
        d += square (p.rhythmicDensity - q.rhythmicDensity) + square (p.bpm - q.bpm) * 0.0011111113f;

        const auto numGenres = std::max (p.genres.size(), q.genres.size());
        auto overlap = 1.0f;

        if (numGenres > 0)
        {
            size_t shared = 0;

            for (const auto& genre : p.genres)
                if (std::find (q.genres.begin(), q.genres.end(), genre) != q.genres.end())
                    ++shared;

            overlap = (float)shared / (float)numGenres;
        }

        const auto missing = 1.0f - overlap;
        d += 3.0f * missing * missing * missing;
    }

    if ((p.note == -1) != (q.note == -1))
        return std::sqrt (1.0f + d);

    // The signed semitone distance, -6 to 5. Worked in 64 bits with a floor modulo so that notes
    // set outside 0 to 11 by hand still give a distance in that span.
    float k = 0.0f;

    if (p.note != -1)
    {
        const auto difference = (juce::int64)p.note - (juce::int64)q.note + 18;
        k = (float)(((difference % 12) + 12) % 12 - 6);
    }

    return std::sqrt (d + square (k / 6.0f) * (1.0f / 36.0f) * square (k));
}

bool SimilaritySearchPosition::operator== (const SimilaritySearchPosition& other) const noexcept
{
    return uuid == other.uuid && length == other.length && rhythmicDensity == other.rhythmicDensity &&
           tone == other.tone && fileName == other.fileName && folderName == other.folderName &&
           isOneShot == other.isOneShot && bpm == other.bpm && genres == other.genres &&
           attackTime == other.attackTime && decayTime == other.decayTime && note == other.note;
}

} // namespace svsdk
