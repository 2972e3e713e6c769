// Search texts against the fixture library: which items each term and each combination accepts.
#include "z_search_test_library.h"

#include <gtest/gtest.h>

#include <search/z_search_nodes.h>

using namespace searchtest;

namespace
{
struct MatchCase
{
    const char* text;
    juce::String expected; // sorted names, or "(fails)"
};

void expectMatches (Library& library, std::initializer_list<MatchCase> cases,
                    svsdk::TagManager* tagManager = nullptr, ProductInformationInterface* products = nullptr)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (library.find (juce::String::fromUTF8 (c.text), tagManager, products), c.expected);
    }
}

const juce::String allFiles = names ({"Kick 01.wav", "Snare 02.WAV", "kick clap.aif", "Kick Snare Loop.wav",
                                      "kick hat.wav", "Bass 128 Am.wav", "Sub Bass.mp3", "Rain.wav",
                                      "foo:bar.wav", "Big Kick.wav", "kick", "K\xc3\xa4se Kick.flac"});
const juce::String catalogueFiles =
    names ({"Kick 01.wav", "Snare 02.WAV", "kick clap.aif", "Kick Snare Loop.wav", "kick hat.wav",
            "Bass 128 Am.wav", "Sub Bass.mp3"});
const juce::String userFiles =
    names ({"Rain.wav", "foo:bar.wav", "Big Kick.wav", "kick", "K\xc3\xa4se Kick.flac"});
} // namespace

//==============================================================================
TEST (SearchMatching, NamesAndOperators)
{
    Library library;

    expectMatches (
        library,
        {
            {"kick", names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav", "kick hat.wav",
                             "Big Kick.wav", "kick", "K\xc3\xa4se Kick.flac"})},
            {"kick snare", names ({"Kick Snare Loop.wav"})},
            {"snare kick", names ({"Kick Snare Loop.wav"})},
            {"kick AND snare OR clap", names ({"kick clap.aif", "Kick Snare Loop.wav"})},
            {"NOT kick AND snare", names ({"Kick 01.wav", "Snare 02.WAV", "kick clap.aif", "kick hat.wav",
                                           "Bass 128 Am.wav", "Sub Bass.mp3", "Rain.wav", "foo:bar.wav",
                                           "Big Kick.wav", "kick", "K\xc3\xa4se Kick.flac"})},
            {"kick AND NOT snare", names ({"Kick 01.wav", "kick clap.aif", "kick hat.wav", "Big Kick.wav",
                                           "kick", "K\xc3\xa4se Kick.flac"})},
            {"kick NOT",
             names ({"Snare 02.WAV", "Bass 128 Am.wav", "Sub Bass.mp3", "Rain.wav", "foo:bar.wav"})},
            {"(kick OR bass) AND wav", names ({"Kick 01.wav", "Kick Snare Loop.wav", "kick hat.wav",
                                               "Bass 128 Am.wav", "Big Kick.wav"})},
            {"kick OR NOT wav", names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav", "kick hat.wav",
                                        "Big Kick.wav", "kick", "K\xc3\xa4se Kick.flac", "Sub Bass.mp3"})},
            // Quotes and escapes keep blanks inside one word; a quoted AND is still the operator.
            {"Loop Snare", names ({"Kick Snare Loop.wav"})},
            {"Loop\\ Snare", ""},
            {"Snare\\ Loop", names ({"Kick Snare Loop.wav"})},
            {"\"kick clap\"", names ({"kick clap.aif"})},
            {"kick \"AND\" hat", names ({"kick hat.wav"})},
            {"KICK and", ""}, // a lower-case "and" is a word that no name contains
            // An unlisted key is part of the name text, its key compared ignoring case.
            {"foo:bar", names ({"foo:bar.wav"})},
            {"FOO:BAR", names ({"foo:bar.wav"})},
            // Case is ignored beyond ASCII too.
            {"K\xc3\x84SE", names ({"K\xc3\xa4se Kick.flac"})},
            {"", "(fails)"},
            {"kick (snare", "(fails)"},
            {"all:yes", allFiles},
            {"all:YES", allFiles},
            {"all:no", ""},
            {"NOT all:no", allFiles},
        });
}

TEST (SearchMatching, NameTermsFolderExtensionRegex)
{
    Library library;

    expectMatches (
        library,
        {
            {"folder:pack", catalogueFiles},
            {"folder:SAMPLES/field", names ({"Rain.wav"})},
            {"\"folder:My Samples\"", userFiles},
            {"folder:\"My Samples\"", "(fails)"}, // the key alone is one token, the quoted value another
            {"folder:", allFiles},
            {"folder:Rain", ""}, // the item's own name is not part of its folder
            {"extension:WAV", names ({"Kick 01.wav", "Snare 02.WAV", "Kick Snare Loop.wav", "kick hat.wav",
                                      "Bass 128 Am.wav", "Rain.wav", "foo:bar.wav", "Big Kick.wav"})},
            {"EXTENSION:mp3", names ({"Sub Bass.mp3"})},
            {"extension:.wav", ""},
            {"extension:kick", names ({"kick"})}, // no dot: the whole name
            // A regular expression must match the whole name, case-sensitively.
            {"regex:kick", names ({"kick"})},
            {"regex:Kick.*", names ({"Kick 01.wav", "Kick Snare Loop.wav"})},
            {"regex:[A-Z].*\\\\.wav",
             names ({"Kick 01.wav", "Kick Snare Loop.wav", "Bass 128 Am.wav", "Rain.wav", "Big Kick.wav"})},
            {"\"regex:(k|K)ick .*\"",
             names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav", "kick hat.wav"})},
            {"regex:K.se.*", names ({"K\xc3\xa4se Kick.flac"})}, // one character, not one byte
            {"regex:", ""},
            {"regex:[", "(fails)"},
            {"regex:kick AND folder:samples", names ({"kick"})},
        });
}

TEST (SearchMatching, NumbersFlagsAndStates)
{
    Library library;

    const auto slowOrUntimed = names ({"Kick 01.wav", "Snare 02.WAV", "kick clap.aif", "Rain.wav",
                                       "foo:bar.wav", "Big Kick.wav", "kick", "K\xc3\xa4se Kick.flac"});

    expectMatches (
        library,
        {
            {"BPM:120", names ({"Kick Snare Loop.wav"})},
            {"bpm:130-120", names ({"Kick Snare Loop.wav", "kick hat.wav", "Bass 128 Am.wav"})},
            {"bpm:120-130", names ({"Kick Snare Loop.wav", "kick hat.wav", "Bass 128 Am.wav"})},
            {"bpm:130.5", names ({"Sub Bass.mp3"})},
            {"bpm:-100", slowOrUntimed},
            {"bpm:128-", names ({"Kick 01.wav", "Snare 02.WAV", "kick clap.aif", "Kick Snare Loop.wav",
                                 "kick hat.wav", "Bass 128 Am.wav", "Rain.wav", "foo:bar.wav", "Big Kick.wav",
                                 "kick", "K\xc3\xa4se Kick.flac"})},
            // Invalid ranges match everything.
            {"bpm:0", allFiles},
            {"bpm:x", allFiles},
            {"bpm:0-0", allFiles},
            {"bpm:-", allFiles},
            // An exponent past an int's range is beyond any tempo, not wrapped round to 1.2e2.
            {"bpm:1.2e4294967298", ""},
            {"bpm:1.2e00000000004294967298-1.2e4294967298", ""},
            // Every bit of the mask must be set.
            {"flags:1024", names ({"Snare 02.WAV", "kick hat.wav"})},
            {"flags:512abc", names ({"Kick 01.wav", "kick hat.wav"})},
            {"flags:256", userFiles},
            {"flags:0", allFiles},
            {"flags:x", allFiles},
            {"flags:-1", ""}, // sign-extended: all 64 bits
            {"downloaded:yes", names ({"Kick 01.wav"})},
            {"downloaded:maybe", names ({"Kick 01.wav"})},
            {"downloaded:DOWNLOADING", names ({"Snare 02.WAV"})},
            {"downloaded:error", names ({"kick hat.wav"})},
            {"downloaded:No",
             names ({"kick clap.aif", "Kick Snare Loop.wav", "Bass 128 Am.wav", "Sub Bass.mp3", "Rain.wav",
                     "foo:bar.wav", "Big Kick.wav", "kick", "K\xc3\xa4se Kick.flac"})},
            // Added now, ten days ago, or never (no date: long ago).
            {"recent:1", names ({"Rain.wav"})},
            {"recent:0", names ({"Rain.wav"})},
            {"recent:-3", names ({"Rain.wav"})},
            {"recent:11", names ({"Rain.wav", "foo:bar.wav"})},
            {"recent:99999999999999999999", allFiles}, // even items without a date
        });
}

TEST (SearchMatching, ContentRootOnline)
{
    Library library;

    expectMatches (library, {
                                {"online:yes", allFiles},
                                {"online:no", ""},
                            });

    // With hidden roots not shown, the user's own items are offline; catalogue items never are.
    library.db.setShowHidden (false);

    expectMatches (library, {
                                {"online:yes", catalogueFiles},
                                {"online:no", userFiles},
                                {"online:maybe", userFiles},
                                {"online:YES", userFiles}, // only "yes" itself means online
                            });

    ZSearchString::SearchContentRootOnline online (true), offline (false);
    EXPECT_TRUE (online.matches (CloudItem()));
    EXPECT_FALSE (offline.matches (CloudItem()));
}

TEST (SearchMatching, ReleaseDates)
{
    Library library;
    FakeProducts products;
    products.releaseTimes[7] = 1000 * 1000; // the drums pack, at 1000 s
    products.releaseTimes[8] = 5000 * 1000; // the bass pack

    const auto drumsPack = names ({"Kick 01.wav", "Snare 02.WAV", "kick clap.aif", "Kick Snare Loop.wav"});

    expectMatches (
        library,
        {
            {"release:500-2000", drumsPack},
            {"release:1000-1000", drumsPack},
            {"release:0-10000", catalogueFiles},
            {"release:2000-500", ""},         // the bounds are not swapped
            {"release:500--2000", drumsPack}, // empty parts are dropped
            {"release:1000", ""},             // not two numbers: 0 to 0
            {"release:1-2-3", ""},
            {"release:9223372036854775807-9223372036854775807", ""}, // no overflow into a match
            {"release:500-2000 AND kick", names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav"})},
        },
        nullptr, &products);

    // A folder that matched once answers for its other items; misses are asked again.
    products.numLookups = 0;
    EXPECT_EQ (library.find ("release:500-2000", nullptr, &products), drumsPack);
    EXPECT_EQ (products.numLookups, 1 + 3);

    // Without a product database the term is a name text.
    ZSearchString expression (nullptr, nullptr);
    expression.setText ("release:500-2000");
    EXPECT_EQ (library.find (expression), "");
    EXPECT_TRUE (expression.getUsesFileNames());
}

TEST (SearchMatching, TagsByNameAndUuid)
{
    Library library;
    Catalogue catalogue;

    const auto kickSubtree = names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav"});
    const auto kickUuid = Tags::kick.toDashedString();

    expectMatches (library,
                   {
                       {"tag:Kick", kickSubtree},
                       {"tag:KICK", kickSubtree},
                       {"TAG:kick", kickSubtree},
                       {"tag:Drums", names ({"Kick 01.wav", "Snare 02.WAV", "kick clap.aif",
                                             "Kick Snare Loop.wav", "Big Kick.wav"})},
                       {"\"tag:Kick Ravu\"", names ({"Kick Snare Loop.wav"})},
                       {"tag:Kick\\ Ravu", names ({"Kick Snare Loop.wav"})},
                       {"tag:\"Kick Ravu\"", "(fails)"},
                       {"tag:Nowhere", ""},
                       {"tag:Kick AND tag:Snare", names ({"kick clap.aif"})},
                       {"tag:Bass AND NOT tag:Mine", names ({"Bass 128 Am.wav"})},
                       {"kick AND tag:Snare", names ({"kick clap.aif"})},
                       {"tag:Kick kick", "(fails)"},
                       // Exactly the tag, not its subtree.
                       {"exacttag:Kick", names ({"Kick 01.wav", "kick clap.aif"})},
                       {"exacttag:drums", names ({"Big Kick.wav"})},
                       {"exacttag:Nowhere", ""},
                       // At least two tags of the subtree, the type tag counting as one.
                       {"multipletags:Drums", names ({"kick clap.aif"})},
                       {"multipletags:INSTRUMENT", names ({"kick clap.aif"})},
                       {"multipletags:Kick", ""},
                   },
                   catalogue.get());

    // A uuid is taken as it is: dashed, bare, any case; anything else is a name.
    const juce::String uuidCases[] = {kickUuid, kickUuid.removeCharacters ("-"), kickUuid.toUpperCase()};

    for (const auto& text : uuidCases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (library.find ("tag:" + text, catalogue.get()), kickSubtree);
        EXPECT_EQ (library.find ("exacttag:" + text, catalogue.get()),
                   names ({"Kick 01.wav", "kick clap.aif"}));
    }

    EXPECT_EQ (library.find ("tag:" + kickUuid.dropLastCharacters (1), catalogue.get()), "");
    EXPECT_EQ (library.find ("tag:" + Tags::stray.toDashedString(), catalogue.get()), "");

    // Without a catalogue only uuids are known, without their subtrees.
    EXPECT_EQ (library.find ("tag:" + kickUuid), names ({"Kick 01.wav", "kick clap.aif"}));
    EXPECT_EQ (library.find ("tag:Kick"), "");
}

TEST (SearchMatching, TagReferences)
{
    Catalogue catalogue;

    struct Case
    {
        juce::String value;
        juce::Uuid expected;
    };

    const Case cases[] = {
        {"Kick", Tags::kick},
        {"kick ravu", Tags::kickRavu},
        {Tags::bass.toDashedString(), Tags::bass},
        {Tags::bass.toString(), Tags::bass},
        {Tags::stray.toDashedString(), Tags::stray}, // a uuid need not be known
        {"Kick ", SpecialUuids::noSuchTag},
        {"", SpecialUuids::noSuchTag},
        {"2400000000004000-8000-000000000001xxx", SpecialUuids::noSuchTag},
        {"24000000-0000-4000-8000-00000000000g", SpecialUuids::noSuchTag},
        {"2400000-00000-4000-8000-000000000001", SpecialUuids::noSuchTag}, // hyphens out of place
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (ZSearchString::resolveTagReference (catalogue.get(), c.value), c.expected);
    }

    EXPECT_EQ (ZSearchString::resolveTagReference (nullptr, "Kick"), SpecialUuids::noSuchTag);
}

TEST (SearchMatching, ExactTagNeedsADatabase)
{
    Library library;
    Catalogue catalogue;

    // Rule taggers compile without a database: the term is allowed but matches nothing.
    ZSearchString expression (catalogue.get(), nullptr);
    expression.setText ("exacttag:Kick OR snare");
    ASSERT_TRUE (expression.compile (nullptr, nullptr));

    juce::StringArray found;

    for (const auto& item : library.files)
        if (expression.getRoot()->matches (item))
            found.add (item.getName());

    EXPECT_EQ (found.joinIntoString ("|"), "Snare 02.WAV|Kick Snare Loop.wav");
}

TEST (SearchMatching, ExactTagStopsWhenCancelled)
{
    Library library;

    struct AskedToExit : public juce::Thread
    {
        AskedToExit() : juce::Thread ("cancelled search") { signalThreadShouldExit(); }
        void run() override {}
    } cancelled;

    ZSearchString expression (nullptr, nullptr);
    expression.setText ("exacttag:" + Tags::kick.toDashedString());
    ASSERT_TRUE (expression.compile (&cancelled, &library.db));
    EXPECT_FALSE (expression.getRoot()->matches (library.file ("Kick 01.wav")));

    ASSERT_TRUE (expression.compile (nullptr, &library.db));
    EXPECT_TRUE (expression.getRoot()->matches (library.file ("Kick 01.wav")));
}

TEST (SearchMatching, RegexLimitsCountAsNoMatch)
{
    Library library;
    const auto field = CloudItem::forUuid (library.db, library.file ("Rain.wav").getParentUuid());
    library.add ("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab!", field, 0.0, 0, {});
    library.add ("aab!", field, 0.0, 0, {});

    // The first alternative backtracks without end on the long name, so the engine gives up on
    // it (though the second alternative would match); the search goes on with the next item.
    EXPECT_EQ (library.find ("\"regex:(a+)+b|.*!\""), names ({"aab!"}));
}

TEST (SearchMatching, NullItem)
{
    // Nodes read the null item as an item without name, flags, tags or attributes.
    Catalogue catalogue;
    FakeProducts products;
    ZSearchString expression (catalogue.get(), &products);

    struct Case
    {
        const char* text;
        bool matches;
    };

    const Case cases[] = {
        {"kick", false},
        {"folder:", true},
        {"folder:x", false},
        {"extension:wav", false},
        {"regex:.*", true},
        {"flags:0", true},
        {"flags:1", false},
        {"downloaded:no", true},
        {"recent:1", false},
        {"bpm:0-10", true},
        {"release:0-1", false},
        {"tag:Kick", false},
        {"multipletags:Drums", false},
        {"all:yes", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        expression.setText (c.text);
        ASSERT_TRUE (expression.compile (nullptr, nullptr));
        EXPECT_EQ (expression.getRoot()->matches (CloudItem()), c.matches);
    }
}
