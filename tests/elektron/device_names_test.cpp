#include <elektron/sv_device_names.h>

#include <gtest/gtest.h>

#include <set>

namespace namestest
{
using namespace elektron::midi_rpc;

TEST (DeviceNames, ExactlyTheHundredAndFourNameCharactersAreKept)
{
    // Written out by hand: the printable ASCII range without " * : < > ? \ |, and the Nordic and
    // German letters.
    const std::string printableKept =
        " !#$%&'()+,-./0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}~";
    const std::vector<int> lettersKept = {0xc4, 0xc5, 0xc6, 0xc7, 0xd1, 0xd6, 0xd8, 0xdc, 0xdf,
                                          0xe4, 0xe5, 0xe6, 0xe7, 0xf1, 0xf6, 0xf8, 0xfc};
    ASSERT_EQ (printableKept.size() + lettersKept.size(), 104u);

    std::set<int> kept (printableKept.begin(), printableKept.end());
    kept.insert (lettersKept.begin(), lettersKept.end());

    for (int byte = 0; byte < 256; ++byte)
    {
        const std::string deviceText (1, (char)byte);
        const auto shown = deviceNameToString (deviceText);
        ASSERT_EQ (shown.length(), 1) << byte;

        if (kept.count (byte) > 0)
        {
            EXPECT_EQ ((int)shown[0], byte) << "byte " << byte << " reads as Latin-1";
            EXPECT_EQ (stringToDeviceName (shown), deviceText) << "byte " << byte << " goes back unchanged";
        }
        else
        {
            EXPECT_EQ (shown, "?") << "byte " << byte;
        }
    }
}

TEST (DeviceNames, TextsBothWays)
{
    struct Case
    {
        std::string device;
        juce::String shown;
    };

    const Case toShown[] = {
        {"", ""},
        {"/drums/kick:1", "/drums/kick?1"},
        {std::string ("Gr\xc5n s\xf6t"),
         "Gr" + juce::String::charToString (0xc5) + "n s" + juce::String::charToString (0xf6) + "t"},
        {std::string ("caf\xc9"), "caf?"},
        {std::string ("a\x7f"
                      "b\x80"
                      "c\xd7"
                      "d\xf7"
                      "e\xfd\xfe\xff",
                      12),
         "a?b?c?d?e???"},
        {std::string ("x\0y", 3), "x?y"},
    };

    for (const auto& each : toShown)
        EXPECT_EQ (deviceNameToString (each.device), each.shown) << each.device;

    struct Towards
    {
        juce::String name;
        std::string device;
    };

    const Towards toDevice[] = {
        {juce::String::charToString (0x2013) + "x", "-x"},
        {juce::String::charToString (0x2053), "~"},
        {juce::String::charToString (0x20ac), "?"}, // in the map as 80 hex, not a name character
        {juce::String::charToString (0x0141), "?"}, // not in the map
        {"a:b", "a?b"},
    };

    for (const auto& each : toDevice)
        EXPECT_EQ (stringToDeviceName (each.name), each.device) << each.name;

    // The holes of the code page read as U+0007, and U+0007 goes back to the last of them.
    EXPECT_EQ (deviceToUnicodeMap().at (0x81), 7u);
    EXPECT_EQ (unicodeToDeviceMap().at (7), 0x9d);
    EXPECT_EQ (deviceToUnicodeMap().count (0xff), 0u);
    EXPECT_EQ (deviceToUnicodeMap().at (0x96), 0x2013u);
}
} // namespace namestest
