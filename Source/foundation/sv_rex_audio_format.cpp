#include "sv_rex_audio_format.h"

RexAudioFormat::RexAudioFormat() : juce::AudioFormat ("REX file", juce::StringArray (".rex", ".rx2")) {}

RexAudioFormat::~RexAudioFormat() = default;

juce::Array<int> RexAudioFormat::getPossibleSampleRates()
{
    return {};
}

juce::Array<int> RexAudioFormat::getPossibleBitDepths()
{
    return {};
}

bool RexAudioFormat::canDoStereo()
{
    return true;
}

bool RexAudioFormat::canDoMono()
{
    return true;
}

bool RexAudioFormat::canHandleFile (const juce::File&)
{
    return false;
}

juce::AudioFormatReader* RexAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                          bool deleteStreamIfOpeningFails)
{
    if (deleteStreamIfOpeningFails)
        delete sourceStream; // the AudioFormat contract hands the stream over when opening fails

    return nullptr;
}

juce::AudioFormatWriter* RexAudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                          const juce::StringPairArray&, int)
{
    return nullptr;
}
