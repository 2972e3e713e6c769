// The audio attribute filters of a query: setting and removing ranges, comparing lists and the
// saved value-tree form.

#include <svsdk/sv_audio_attribute_filter.h>

#include <database/sv_audio_attribute_table.h>

#include <gtest/gtest.h>

namespace
{
using svsdk::AudioAttributeFilter;

// Ids from the audio attribute table. They show up as plain numbers in the texts compared below:
// "9:0.2-0.8" is peakLevel from 0.2 to 0.8.
constexpr int sampleRate = 1;
constexpr int peakLevel = 9;
constexpr int spectralCentroid = 15;
constexpr int rhythmicDensity = 21;

// Writes each entry as id:start-end in list order, so one text comparison checks the ids, the
// ranges and the order together.
std::string describe (const AudioAttributeFilter& filter)
{
    juce::StringArray entries;

    for (const auto& a : filter.getAttributes())
        entries.add (juce::String (a.attributeId) + ":" + juce::String (a.start) + "-" +
                     juce::String (a.end));

    return entries.joinIntoString (" ").toStdString();
}

// Builds the filter through setFilter, so its rules hold here too: entries stand in the order they
// were first set, and an end below its start is raised to the start.
AudioAttributeFilter make (std::initializer_list<AudioAttributeFilter::Attrib> entries)
{
    AudioAttributeFilter filter;

    for (const auto& e : entries)
        filter.setFilter (e.attributeId, e.start, e.end);

    return filter;
}

// Builds one child in the form loadFrom reads. A void start or end leaves the property out
// altogether, which is how a test makes an incomplete entry.
juce::ValueTree attrib (const juce::String& name, juce::var start, juce::var end, const char* type = "Attrib")
{
    juce::ValueTree child (type);
    child.setProperty ("name", name, nullptr);

    if (!start.isVoid())
        child.setProperty ("start", start, nullptr);

    if (!end.isVoid())
        child.setProperty ("end", end, nullptr);

    return child;
}
} // namespace

//==============================================================================
TEST (AudioAttributeFilter, SetFilterUpdatesInPlaceAndReportsChanges)
{
    AudioAttributeFilter filter;
    EXPECT_TRUE (filter.isEmpty());

    EXPECT_TRUE (filter.setFilter (peakLevel, 0.2f, 0.8f));
    EXPECT_TRUE (filter.setFilter (sampleRate, 44100.0f, 48000.0f));
    EXPECT_TRUE (filter.setFilter (spectralCentroid, 5.0f, 2.0f)); // the end cannot lie below the start
    EXPECT_EQ (describe (filter), "9:0.2-0.8 1:44100-48000 15:5-5");

    // The result tells whether the stored range changed. It is judged after the end has been
    // raised, so (5, 1) becomes (5, 5), equals what is held and gives false.
    EXPECT_FALSE (filter.setFilter (peakLevel, 0.2f, 0.8f));
    EXPECT_FALSE (filter.setFilter (spectralCentroid, 5.0f, 1.0f)); // stores (5, 5) again
    EXPECT_TRUE (filter.setFilter (peakLevel, 0.2f, 0.9f));         // keeps its place
    EXPECT_TRUE (filter.setFilter (sampleRate, 22050.0f, 48000.0f));
    EXPECT_EQ (describe (filter), "9:0.2-0.9 1:22050-48000 15:5-5");

    EXPECT_TRUE (filter.hasFilter (sampleRate));
    EXPECT_FALSE (filter.hasFilter (rhythmicDensity));
    EXPECT_EQ (filter.getRange (sampleRate), std::make_pair (22050.0f, 48000.0f));
    // An attribute without a filter reads as (0, 0), which a real filter could hold too; only
    // hasFilter tells the two apart.
    EXPECT_EQ (filter.getRange (rhythmicDensity), std::make_pair (0.0f, 0.0f));
}

TEST (AudioAttributeFilter, RemoveFilterKeepsTheOrderOfTheRest)
{
    auto filter = make ({{peakLevel, 0.1f, 0.2f}, {sampleRate, 1.0f, 2.0f}, {rhythmicDensity, 0.3f, 0.4f}});

    EXPECT_TRUE (filter.removeFilter (sampleRate));
    // Removing an id that is not in the list, whether already removed or never set, gives false
    // and leaves the list alone.
    EXPECT_FALSE (filter.removeFilter (sampleRate));
    EXPECT_FALSE (filter.removeFilter (spectralCentroid));
    EXPECT_EQ (describe (filter), "9:0.1-0.2 21:0.3-0.4");

    // A removed attribute comes back at the end.
    filter.setFilter (sampleRate, 3.0f, 4.0f);
    EXPECT_EQ (describe (filter), "9:0.1-0.2 21:0.3-0.4 1:3-4");

    filter.clear();
    EXPECT_TRUE (filter.isEmpty());
    EXPECT_EQ (filter.size(), 0);
}

TEST (AudioAttributeFilter, ListsCompareEqualWhateverTheirOrder)
{
    const auto a = make ({{peakLevel, 0.1f, 0.2f}, {sampleRate, 1.0f, 2.0f}});

    EXPECT_TRUE (attributeFiltersEqual (a, make ({{sampleRate, 1.0f, 2.0f}, {peakLevel, 0.1f, 0.2f}})));
    EXPECT_TRUE (attributeFiltersEqual (make ({}), make ({})));

    // Each list from here on differs from a in one way: an entry fewer, another end, another
    // start, another id, and no entries at all.
    EXPECT_FALSE (attributeFiltersEqual (a, make ({{sampleRate, 1.0f, 2.0f}})));
    EXPECT_FALSE (attributeFiltersEqual (a, make ({{sampleRate, 1.0f, 2.5f}, {peakLevel, 0.1f, 0.2f}})));
    EXPECT_FALSE (attributeFiltersEqual (a, make ({{sampleRate, 1.5f, 2.0f}, {peakLevel, 0.1f, 0.2f}})));
    EXPECT_FALSE (
        attributeFiltersEqual (a, make ({{sampleRate, 1.0f, 2.0f}, {rhythmicDensity, 0.1f, 0.2f}})));
    EXPECT_FALSE (attributeFiltersEqual (a, make ({})));
}

//==============================================================================
TEST (AudioAttributeFilterTree, SavesOneAttribPerEntryNamedByIdentifier)
{
    // Entries are saved in the order they were set, not by id: 21 comes before 9.
    const auto tree = make ({{rhythmicDensity, 0.25f, 0.5f}, {peakLevel, 0.1f, 1.0f}}).toValueTree();

    EXPECT_EQ (tree.getType().toString(), "AudioAttributeFilter");
    ASSERT_EQ (tree.getNumChildren(), 2);

    const auto first = tree.getChild (0);
    EXPECT_EQ (first.getType().toString(), "Attrib");
    EXPECT_EQ (first["name"].toString(), "audio_rhythmicDensity");
    EXPECT_TRUE (first["start"].isDouble());
    // 0.25 and 0.5 are exact in a float, so they can be compared as doubles. 0.1f widened to
    // double would not equal 0.1.
    EXPECT_EQ ((double)first["start"], 0.25);
    EXPECT_EQ ((double)first["end"], 0.5);
    EXPECT_EQ (tree.getChild (1)["name"].toString(), "audio_peakLevel");

    EXPECT_EQ (AudioAttributeFilter().toValueTree().getNumChildren(), 0);
}

TEST (AudioAttributeFilterTree, RoundTripsThroughTheTreeAndItsXml)
{
    const auto original = make (
        {{spectralCentroid, 200.0f, 4000.0f}, {peakLevel, 0.1f, 0.7f}, {sampleRate, 44100.0f, 44100.0f}});

    AudioAttributeFilter loaded;
    loaded.loadFrom (original.toValueTree());
    EXPECT_EQ (describe (loaded), describe (original));
    // The text of describe may round a value; comparing the attributes themselves shows that the
    // floats came back exactly.
    EXPECT_EQ (loaded.getAttributes(), original.getAttributes());

    auto xml = original.toValueTree().createXml();
    ASSERT_NE (xml, nullptr);

    AudioAttributeFilter fromXml;
    // XML attributes come back as text, so this load has to turn strings into numbers, and the
    // text has to carry enough digits to give the same floats.
    fromXml.loadFrom (juce::ValueTree::fromXml (xml->toString()));
    EXPECT_EQ (fromXml.getAttributes(), original.getAttributes());
}

TEST (AudioAttributeFilterTree, LoadingSkipsUnknownNamesAndRepairsTheRest)
{
    juce::ValueTree tree ("AudioAttributeFilter");
    // Names are matched exactly, with prefix and capitals, so none of these four finds an
    // attribute and each child is skipped.
    tree.appendChild (attrib ("audio_nothing", 1.0, 2.0), nullptr);
    tree.appendChild (attrib ("peakLevel", 0.1, 0.2), nullptr); // a key, not an identifier
    tree.appendChild (attrib ("", 0.1, 0.2), nullptr);
    tree.appendChild (attrib ("audio_peak_level", 0.1, 0.2), nullptr);

    AudioAttributeFilter filter = make ({{sampleRate, 1.0f, 2.0f}});
    filter.loadFrom (tree);
    EXPECT_TRUE (filter.isEmpty()); // also dropped what was there

    // Neither the type of the tree nor that of a child is checked: "Whatever" and "Other" load
    // like the usual names.
    juce::ValueTree mixed ("Whatever");
    mixed.appendChild (attrib ("audio_swing", "0.3", "0.1", "Other"), nullptr); // texts, reversed, other type
    mixed.appendChild (attrib ("audio_unknown", 0.0, 1.0), nullptr);
    mixed.appendChild (attrib ("audio_peakLevel", {}, 0.5), nullptr);   // no start
    mixed.appendChild (attrib ("audio_stereoWidth", 0.4, {}), nullptr); // no end: becomes the start
    mixed.appendChild (attrib ("audio_swing", 0.2, 0.6), nullptr);      // a second entry replaces the first

    filter.loadFrom (mixed);
    // Swing (20) is first stored as 0.3-0.3, because its end lies below its start. The last child
    // then changes it to 0.2-0.6 in its first place. Peak level (9) without a start begins at 0.
    EXPECT_EQ (describe (filter), "20:0.2-0.6 9:0-0.5 12:0.4-0.4");
    EXPECT_EQ (findAudioAttributeId (juce::Identifier ("audio_swing")), 20);

    // An invalid tree loads as an empty one and so clears the filter.
    filter.loadFrom ({});
    EXPECT_TRUE (filter.isEmpty());
}
