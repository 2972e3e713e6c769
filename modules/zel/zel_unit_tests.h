#pragma once

#include <juce_core/juce_core.h>

namespace zel
{

/** The helper framework's built-in unit tests (category "sonivault"). Each joins JUCE's test
    registry on its first call, so the order of first calls is the order they run in.
*/
juce::UnitTest& getInterleavedFifoTest();
juce::UnitTest& getBlowFishExtendedTests();
juce::UnitTest& getStoredCredentialsUnitTest();

} // namespace zel
