#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>

#include <set>

namespace
{
struct NamedColour
{
    const char* name;
    juce::Colour* variable;
    juce::uint32 argb;
};

/** The colours and defaults as the code declares them, in declaration order, found without the
    table so that the variables are checked independently of it.
*/
std::vector<NamedColour> declaredDefaults()
{
#define SV_TEST_DEFAULT(name, defaultArgb) NamedColour{#name, &SvColours::name, (juce::uint32)defaultArgb},
    return {SV_SCHEME_COLOURS (SV_TEST_DEFAULT)};
#undef SV_TEST_DEFAULT
}

const Sv::ColourSchemeEntry* findEntry (const juce::String& name)
{
    for (const auto& entry : Sv::getColourSchemeEntries())
        if (entry.name == name)
            return &entry;

    return nullptr;
}

// Uses the table from this file's static initialisation, as a careless view might. GNU ld
// initialises the test files before the library's, so here the table is built before the colour
// variables are constructed, and the defaults must survive that construction.
const size_t tableSizeDuringStaticInitialisation = Sv::getColourSchemeEntries().size();

/** A scheme file as the application ships it, as committed. */
juce::File findSchemeAsset (const juce::String& fileName)
{
    return svtest::getRepositoryAssetsFolder().getChildFile ("views/schemes7").getChildFile (fileName);
}

juce::ValueTree loadScheme (const juce::String& fileName)
{
    const auto file = findSchemeAsset (fileName);

    if (auto xml = juce::parseXML (file))
        return juce::ValueTree::fromXml (*xml);

    ADD_FAILURE() << "cannot read " << file.getFullPathName();
    return {};
}

/** Every test here changes the process-wide colours, so each puts them back afterwards, and can
    compare against the values from before it ran.
*/
class ColourSchemeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& entry : Sv::getColourSchemeEntries())
            before.push_back (*entry.colour);
    }

    void TearDown() override
    {
        const auto& entries = Sv::getColourSchemeEntries();

        for (size_t i = 0; i < entries.size(); ++i)
            *entries[i].colour = before[i];
    }

    /** The names of the entries whose colour differs from before the test. */
    std::set<juce::String> changedEntries() const
    {
        std::set<juce::String> changed;
        const auto& entries = Sv::getColourSchemeEntries();

        for (size_t i = 0; i < entries.size(); ++i)
            if (*entries[i].colour != before[i])
                changed.insert (entries[i].name);

        return changed;
    }

    static juce::Colour colourOf (const char* name)
    {
        const auto* entry = findEntry (name);
        return entry != nullptr ? *entry->colour : juce::Colour();
    }

    std::vector<juce::Colour> before;
};
} // namespace

//==============================================================================
// First in this file on purpose: it reads the variables before any test has changed them.
TEST (ColourSchemeTable, EveryVariableHoldsItsDefaultFromTheStart)
{
    EXPECT_EQ (tableSizeDuringStaticInitialisation, 475u);

    const auto declared = declaredDefaults();

    for (const auto& d : declared)
        EXPECT_EQ (d.variable->getARGB(), d.argb) << d.name;

    const auto& entries = Sv::getColourSchemeEntries();
    ASSERT_EQ (entries.size(), declared.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].name, declared[i].name) << "position " << i + 1;
        EXPECT_EQ (entries[i].colour, declared[i].variable) << declared[i].name;
    }
}

TEST (ColourSchemeTable, HoldsEveryColourOnceInRegistrationOrder)
{
    const auto& entries = Sv::getColourSchemeEntries();

    ASSERT_EQ (entries.size(), 475u);
    EXPECT_EQ (entries.front().name, "tagInstrument");
    EXPECT_EQ (entries.back().name, "tagSuggestionTagBg");

    std::set<juce::String> names;
    std::set<const juce::Colour*> variables;

    for (const auto& entry : entries)
    {
        EXPECT_TRUE (names.insert (entry.name).second) << "duplicate name " << entry.name;
        ASSERT_NE (entry.colour, nullptr) << entry.name;
        EXPECT_TRUE (variables.insert (entry.colour).second) << "shared variable " << entry.name;
    }

    // The variables views paint with are the ones the table writes to.
    EXPECT_EQ (findEntry ("dialogBg")->colour, &SvColours::dialogBg);
    EXPECT_EQ (findEntry ("tagInstrument")->colour, &SvColours::tagInstrument);
}

// A golden table: the positions the colour editor lists and the defaults users see, written from
// the published colour table rather than from the source. Change it only when that table changes.
TEST (ColourSchemeTable, PositionsAndDefaultsAsPublished)
{
    struct Case
    {
        size_t position; // 1-based, as the colour editor lists them
        const char* name;
        juce::uint32 argb;
    };

    const Case cases[] = {
        {1, "tagInstrument", 0xFFDEE350},
        {9, "tagUnknown", 0xFFFF00FF},
        {13, "preferencesTrackColour", 0x66272B2D},
        {30, "attribSidebarLabel", 0xFFC9DAE3},
        {31, "sidebarHeadingTitle", 0xFFFFFFFF},
        {105, "dragableBars", 0xFFF9F9F9},
        {119, "launchPageIconBassOutline", 0x00000000},
        {159, "pageBg", 0xFFF9F9F9},
        {178, "searchRowDivider", 0x0FFDEDED},
        {188, "accent", 0xFF85D6FF},
        {207, "packBuyButtonBgInctive", 0xFF565F66},
        {210, "packBuyButtonFgInctive", 0xFFB3C2CA},
        {237, "editorToolbarCallToActionButtontopBg", 0xFFFFC708},
        {241, "filterMidiKeyboarddark", 0xFF38414B},
        {243, "filterMidiKeyboardselectedPartial", 0x30FFFFFF},
        {250, "propertiesButtononFg", 0xFFFFFFFF},
        {267, "editorFilenameBg", 0xB2272B2D},
        {322, "systemDialogBg", 0xFF303030},
        {341, "editorGridMinorLine", 0x0DF0F0F0},
        {351, "dialogBg", 0xFF3D454F},
        {353, "dialogTextBody", 0xFFCFCFCF},
        {405, "auditionPlayerRenderingBg", 0x901C212B},
        {426, "scrollbarFg", 0x803E3E3E},
        {465, "sidebarTabFg", 0x523E3E3E},
        {475, "tagSuggestionTagBg", 0xFF3E3E3E},
    };

    const auto& entries = Sv::getColourSchemeEntries();
    ASSERT_EQ (entries.size(), 475u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (entries[c.position - 1].name, c.name);
        EXPECT_EQ (entries[c.position - 1].colour->getARGB(), c.argb);
    }
}

TEST (ColourSchemeTable, RegisteringStoresTheDefaultAndAppendsTheVariable)
{
    std::vector<Sv::ColourSchemeEntry> table;
    juce::Colour first (0x12345678u), second;

    Sv::registerSchemeColour (table, "first", first, 0xFF010203u);
    Sv::registerSchemeColour (table, "second", second, 0x80FFFFFFu);

    ASSERT_EQ (table.size(), 2u);
    EXPECT_EQ (table[0].name, "first");
    EXPECT_EQ (table[0].colour, &first);
    EXPECT_EQ (first.getARGB(), 0xFF010203u);
    EXPECT_EQ (table[1].name, "second");
    EXPECT_EQ (table[1].colour, &second);
    EXPECT_EQ (second.getARGB(), 0x80FFFFFFu);
}

//==============================================================================
TEST (ColourSchemeText, ParsesHexDigitsAndSkipsEverythingElse)
{
    struct Case
    {
        const char* text;
        juce::uint32 expected;
    };

    const Case cases[] = {
        {"0", 0x00000000},
        {"", 0x00000000},
        {"ff85d6ff", 0xFF85D6FF},
        {"FF85D6FF", 0xFF85D6FF},
        {"Ff85D6fF", 0xFF85D6FF},
        {"85d6ff", 0x0085D6FF},     // short values are not padded on the right
        {"12ff85d6ff", 0xFF85D6FF}, // only the last 8 digits count
        {"ffffffff00000001", 0x00000001},
        {"#ff85d6ff", 0xFF85D6FF},
        {"0xff85d6ff", 0xFF85D6FF}, // the x is skipped and the leading 0 shifted out
        {" ff 85-d6:ff\n", 0xFF85D6FF},
        {"ff85gzd6ff", 0xFF85D6FF}, // g and z are not digits
        {"none", 0x0000000E},       // only the e is a digit
        {"\xc3\xa9", 0x00000000},   // non-ASCII letters are not digits
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Sv::parseSchemeColourText (juce::String::fromUTF8 (c.text)), c.expected);
    }
}

//==============================================================================
TEST_F (ColourSchemeTest, SchemeNamingSomeEntriesChangesExactlyThose)
{
    juce::ValueTree scheme ("sonivault_theme");
    scheme.setProperty ("dialogBg", "ff101112", nullptr);
    scheme.setProperty ("packBuyButtonBgInctive", "0", nullptr);
    scheme.setProperty ("tagSuggestionTagBg", "80A0B0C0", nullptr);
    scheme.setProperty ("notAColour", "ff00ff00", nullptr);

    Sv::applyColourScheme (scheme);

    EXPECT_EQ (changedEntries(),
               (std::set<juce::String>{"dialogBg", "packBuyButtonBgInctive", "tagSuggestionTagBg"}));
    EXPECT_EQ (SvColours::dialogBg.getARGB(), 0xFF101112u);
    EXPECT_EQ (SvColours::packBuyButtonBgInctive.getARGB(), 0x00000000u);
    EXPECT_EQ (SvColours::tagSuggestionTagBg.getARGB(), 0x80A0B0C0u);
}

TEST_F (ColourSchemeTest, SecondSchemeLeavesWhatItDoesNotNameAtTheFirstSchemesValue)
{
    juce::ValueTree schemeA ("sonivault_theme");
    schemeA.setProperty ("accent", "ff0000aa", nullptr);
    schemeA.setProperty ("menuBg", "ff0000bb", nullptr);

    juce::ValueTree schemeB ("sonivault_theme");
    schemeB.setProperty ("menuBg", "ff0000cc", nullptr);
    schemeB.setProperty ("menuFg", "ff0000dd", nullptr);

    Sv::applyColourScheme (schemeA);
    Sv::applyColourScheme (schemeB);

    EXPECT_EQ (SvColours::accent.getARGB(), 0xFF0000AAu); // A's value, not the default
    EXPECT_EQ (SvColours::menuBg.getARGB(), 0xFF0000CCu);
    EXPECT_EQ (SvColours::menuFg.getARGB(), 0xFF0000DDu);
    EXPECT_EQ (changedEntries(), (std::set<juce::String>{"accent", "menuBg", "menuFg"}));
}

TEST_F (ColourSchemeTest, SchemesThatNameNoEntryChangeNothing)
{
    juce::ValueTree wrongCase ("sonivault_theme");
    wrongCase.setProperty ("TagInstrument", "ff000000", nullptr);
    wrongCase.setProperty ("dialogbg", "ff000000", nullptr);
    wrongCase.setProperty ("ACCENT", "ff000000", nullptr);
    wrongCase.setProperty ("packBuyButtonBgInactive", "ff000000",
                           nullptr); // the correct spelling is not the name

    juce::ValueTree noProperties ("sonivault_theme");
    noProperties.appendChild (juce::ValueTree ("dialogBg"), nullptr); // children are not colours

    const std::pair<const char*, juce::ValueTree> cases[] = {
        {"names differing in case or spelling", wrongCase},
        {"no properties", noProperties},
        {"invalid tree", juce::ValueTree()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.first);
        Sv::applyColourScheme (c.second);
        EXPECT_TRUE (changedEntries().empty());
    }
}

//==============================================================================
TEST_F (ColourSchemeTest, DarkSchemeFileRestoresEveryDefault)
{
    const auto scheme = loadScheme ("Dark.xml");
    ASSERT_TRUE (scheme.isValid());
    EXPECT_EQ (scheme.getType().toString(), "sonivault_theme");
    EXPECT_EQ (scheme.getNumProperties(), 475);

    for (const auto& entry : Sv::getColourSchemeEntries())
        *entry.colour = juce::Colour (0x12345678u);

    Sv::applyColourScheme (scheme);

    for (const auto& d : declaredDefaults())
        EXPECT_EQ (colourOf (d.name).getARGB(), d.argb) << d.name;
}

TEST_F (ColourSchemeTest, SchemeFilesNameOnlyEntriesWithEightDigitValues)
{
    for (const auto* fileName : {"Dark.xml", "Light.xml"})
    {
        SCOPED_TRACE (fileName);
        const auto scheme = loadScheme (fileName);
        ASSERT_TRUE (scheme.isValid());
        EXPECT_EQ (scheme.getType().toString(), "sonivault_theme");
        EXPECT_GT (scheme.getNumProperties(), 0);

        for (int i = 0; i < scheme.getNumProperties(); ++i)
        {
            const auto name = scheme.getPropertyName (i).toString();
            const auto text = scheme[scheme.getPropertyName (i)].toString();

            // A mistyped name or value would load without complaint and silently show the default
            // or some other colour, so the shipped files are checked here.
            EXPECT_NE (findEntry (name), nullptr) << name;
            EXPECT_TRUE (text.length() == 8 && text.containsOnly ("0123456789abcdefABCDEF"))
                << name << "=" << text;
        }
    }
}

TEST_F (ColourSchemeTest, LightSchemePutsDarkTextOnLightBackgrounds)
{
    const auto scheme = loadScheme ("Light.xml");
    ASSERT_TRUE (scheme.isValid());

    Sv::applyColourScheme (scheme);

    // Pairs painted on top of each other: a light scheme that left one side alone would be
    // unreadable there (white on white, or dark on dark).
    const std::pair<const char*, const char*> pairs[] = {
        {"pageBg", "searchRowTextFg"},
        {"dialogBg", "dialogTextBody"},
        {"dialogBg", "dialogTextHeading"},
        {"preferencesPropertyBg", "preferencesPropertyEnabledText"},
        {"mainToolbarBg", "mainToolbarFg"},
        {"editorTrackControlBg", "editorTrackControlVolumeText"},
        {"statusBarBg", "statusBarText"},
        {"collectionSearchBg", "collectionSearchTitleText"},
        {"menuBg", "menuFg"},
    };

    for (const auto& [background, text] : pairs)
    {
        SCOPED_TRACE (juce::String (background) + " / " + text);
        EXPECT_GT (colourOf (background).getPerceivedBrightness(), 0.8f);
        EXPECT_LT (colourOf (text).getPerceivedBrightness(), 0.4f);
    }
}
