#pragma once

// Included first into every file of the fuzz build: a failed JUCE assertion aborts, so the fuzzer
// reports it as a crash with the input that led there.
#include <cstdlib>

// A library whose assertions flag the data rather than its caller (the codecs) defines it empty.
#ifndef JUCE_LOG_CURRENT_ASSERTION
 #define JUCE_LOG_CURRENT_ASSERTION ::abort();
#endif
