#include "zel_blowfish_extended.h"
#include "zel_unit_tests.h"

namespace zel
{

/** The cipher helpers' own test, run by the application's test mode: short texts and an empty
    tree go through a round trip under a fixed 32-byte key.
*/
class BlowFishExtendedTests : public juce::UnitTest
{
public:
    BlowFishExtendedTests() : juce::UnitTest ("BlowFishExtended", "sonivault") {}

    void runTest() override
    {
        // A fixed key keeps a failure reproducible; its value has no meaning.
        juce::uint8 key[32];

        for (int i = 0; i < (int)sizeof (key); ++i)
            key[i] = (juce::uint8) (i * 7 + 3);

        const BlowFishExtended cipher (key, (int)sizeof (key));

        beginTest ("texts of 0 to 10 characters");

        const juce::String digits ("1234567890");

        for (int length = digits.length(); length >= 0; --length)
        {
            const auto text = digits.substring (0, length);
            const auto enciphered = cipher.encipherText (text);

            // The padding always adds 1 to 8 bytes.
            expectEquals ((int)enciphered.getSize(), (length / 8 + 1) * 8, "length for \"" + text + "\"");

            juce::String deciphered ("unchanged");
            const auto result = cipher.decipherToText (enciphered, deciphered);

            expect (result.wasOk(), "\"" + text + "\": " + result.getErrorMessage());
            expectEquals (deciphered, text);
        }

        beginTest ("an empty tree");

        const juce::ValueTree empty ("tree");
        juce::ValueTree deciphered;
        const auto result = cipher.decipherToValueTree (cipher.encipherValueTree (empty), deciphered);

        expect (result.wasOk(), result.getErrorMessage());
        expect (deciphered.hasType ("tree"),
                "the type came back as \"" + deciphered.getType().toString() + "\"");
        expectEquals (deciphered.getNumProperties(), 0);
        expectEquals (deciphered.getNumChildren(), 0);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlowFishExtendedTests)
};

/** The test's single instance, made (and so registered with JUCE) on the first call. */
juce::UnitTest& getBlowFishExtendedTests()
{
    static BlowFishExtendedTests instance;
    return instance;
}

} // namespace zel
