// Which item names a Windows machine would refuse as file names (isValidWindowsFileName).

#include <foundation/sv_windows_file_names.h>

#include <gtest/gtest.h>

// Runs a table of names through isValidWindowsFileName and compares each verdict with the expected
// one, then checks one accented name.
TEST (WindowsFileNames, ReservedNamesCharactersAndTrailingStops)
{
    struct Case
    {
        const char* name;
        bool valid;
    };

    // Device names are refused in either case but only as the whole name: "com1" fails, while
    // "con1", "COM0", "LPT10" and "CON.txt" pass.
    const Case cases[] = {
        {"", true},      {"Loops", true}, {"kick 01.wav", true}, {"CON.txt", true},    {"aux.wav", true},
        {"con1", true},  {"COM0", true},  {"LPT10", true},       {"CON", false},       {"aux", false},
        {"Nul", false},  {"com1", false}, {"LPT9", false},       {"ends.", false},     {"a|b", false},
        {"a<b", false},  {"a>b", false},  {"a:b", false},        {"a\"b", false},      {"a/b", false},
        {"a\\b", false}, {"a?b", false},  {"a*b", false},        {"tab\there", false},
    };

    // EXPECT_EQ lets the loop go on after a mismatch, so the printed name tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (isValidWindowsFileName (juce::String::fromUTF8 (c.name)), c.valid)
            << "\"" << c.name << "\"";

    // Non-ASCII letters are fine on Windows.
    EXPECT_TRUE (isValidWindowsFileName (juce::String::fromUTF8 ("Caf\xc3\xa9 Loop")));
}
