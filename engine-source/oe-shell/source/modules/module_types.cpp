#include <modules/module_types.h>

#include <modules/effect_compressor.h>
#include <modules/effect_gate.h>
#include <modules/effect_limiter.h>
#include <modules/effect_reverb2.h>
#include <modules/filter_comb.h>
#include <modules/filter_eq_shelf.h>
#include <modules/filter_crossfade.h>
#include <modules/filter_multimode.h>
#include <modules/filter_phase_mod.h>
#include <modules/filter_pole.h>
#include <modules/filter_sample_osc.h>
#include <modules/filter_svf_ladder.h>
#include <modules/mod_source_adsr.h>
#include <modules/mod_source_custom.h>
#include <modules/mod_source_lfo.h>
#include <modules/mod_source_step_seq.h>
#include <modules/filter_analog_osc.h>
#include <modules/filter_sine_osc.h>
#include <modules/filter_channel_utils.h>
#include <modules/filter_limiter_lofi.h>
#include <modules/filter_mod_shaper.h>
#include <modules/sends.h>
#include <modules/filter_tail_loop.h>
#include <modules/filter_teleport.h>
#include <modules/filter_timestretch.h>
#include <modules/filter_fm_osc.h>
#include <modules/filter_super_osc.h>
#include <modules/filter_wavetable_osc.h>
#include <modules/effect_crossover.h>
#include <modules/effect_eq.h>
#include <modules/effect_isolator_eq.h>
#include <modules/effect_distortion.h>
#include <modules/effect_multi_distortion.h>
#include <modules/effect_saturation.h>
#include <modules/filter_shaper.h>
// Guitar amplifier, grunge, lo-fi, sub-bass, phaser and frequency shifter
#include <modules/effect_freq_shifter.h>
#include <modules/effect_grunge_lofi.h>
#include <modules/effect_guitar_amps.h>
#include <modules/effect_phaser.h>
#include <modules/effect_audio_meter.h>
#include <modules/effect_filter.h>
#include <modules/effect_chorus.h>
#include <modules/effect_rotary.h>
#include <modules/effect_tremolo.h>
// Resonators
#include <modules/effect_resonators.h>
// Vocoder
#include <modules/effect_vocoder.h>
#include <modules/effect_convolution.h>
#include <modules/effect_nonlinear_reverb.h>
#include <modules/effect_reverb.h>
#include <modules/effect_multitap_delay.h>
#include <modules/effect_pan.h>
#include <modules/effect_stereo_delay.h>
// Pitch shifter
#include <modules/effect_pitch_shifter.h>
#include <modules/effect_beat_cutter.h>
// Grain pitch
#include <modules/effect_grain_pitch.h>

namespace OndrelEngine
{

namespace
{
// One row per type; a family that makes several names lists each of them.
const ModuleTypeEntry moduleTypes[] = {
    // Sample oscillator
    {"FilterSampleOsc", createModuleOf<FilterSampleOsc>},
    // One- and two-pole, multimode, state-variable and ladder filters.
    {"FilterLP6", FilterOnePole::createLowPass},
    {"FilterHP6", FilterOnePole::createHighPass},
    {"FilterLP12", FilterTwoPole::createLowPass12},
    {"FilterHP12", FilterTwoPole::createHighPass12},
    {"FilterBP6", FilterTwoPole::createBandPass6},
    {"FilterLP24", FilterTwoPole::createLowPass24},
    {"FilterMS12", FilterMS12::create},
    {"FilterMultiMode", FilterMultiMode::create},
    {"FilterStateVariable", FilterStateVariable::create},
    {"FilterLadder", FilterLadder::create},
    // Modulation sources: envelope, LFO, step sequencer, drawn curve.
    {"ModSourceADSR", createModuleOf<ModSourceADSR>},
    {"ModSourceLFO", createModuleOf<ModSourceLFO>},
    {"ModSourceStepSeq", createModuleOf<ModSourceStepSeq>},
    {"ModSourceCustom", createModuleOf<ModSourceCustom>},
    // Sine and analog oscillators
    {"FilterSineOsc", createModuleOf<FilterSineOsc>},
    {"FilterAnalogOsc", createModuleOf<FilterAnalogOsc>},
    // Sends, modulation shapers, channel utilities, limiter, lo-fi and frequency shifter
    {"EffectSend", createModuleOf<EffectSend>},
    {"FilterSend", createModuleOf<FilterSend>},
    {"FilterModWaveform", createModuleOf<FilterModWaveform>},
    {"FilterModShaper", createModuleOf<FilterModShaper>},
    {"FilterEnvFollower", createModuleOf<FilterEnvFollower>},
    {"FilterMatrix", createModuleOf<FilterMatrix>},
    {"FilterDownmix", createModuleOf<FilterDownmix>},
    {"FilterGain", createModuleOf<FilterGain>},
    {"FilterLimiter", createModuleOf<FilterLimiter>},
    {"FilterLoFi", createModuleOf<FilterLoFi>},
    {"FilterFreqShifter", createModuleOf<FilterFreqShifter>},
    // Comb, EQ, shelf and damping filters, and the phase modulator.
    {"FilterComb", createFilterComb},
    {"FilterEQ", createFilterEQ},
    {"FilterShelf", createFilterShelf},
    {"FilterDamping", createFilterDamping},
    {"FilterPhaseMod", createFilterPhaseMod},
    // Bus dynamics: compressors, limiter, gate, transient shaper, envelope follower.
    {"EffectCompressor", createModuleOf<EffectCompressor>},
    {"EffectBusCompressor", createModuleOf<EffectBusCompressor>},
    {"EffectLimiter", createModuleOf<EffectLimiter>},
    {"EffectGate", createModuleOf<EffectGate>},
    {"EffectTransient", createModuleOf<EffectTransient>},
    {"EffectEnvelopeFollower", createModuleOf<EffectEnvelopeFollower>},
    // Tail loop, time-stretch, teleport and layer crossfade.
    {"FilterTailLoop", FilterTailLoop::create},
    {"FilterTimestretch", FilterTimestretch::create},
    {"FilterTeleport", FilterTeleport::create},
    {"FilterCrossfade", FilterCrossfade::create},
    // FM, super and wavetable oscillators
    {"FilterFMOsc", createModuleOf<FilterFMOsc>},
    {"FilterSuperOsc", createModuleOf<FilterSuperOsc>},
    {"FilterWavetableOsc", createModuleOf<FilterWavetableOsc>},
    // Equalisers, isolator, crossover and multiband dynamics
    {"EffectEQ", createModuleOf<EffectEQ>},
    {"EffectIsolatorEQ", createModuleOf<EffectIsolatorEQ>},
    {"EffectCrossover", createModuleOf<EffectCrossover>},
    {"EffectMultiband", createModuleOf<EffectMultiband>},
    // Distortion, multi-band distortion, saturation, shaper and waveshaper
    {"EffectDistortion", createModuleOf<EffectDistortion>},
    {"EffectMultiDistortion", createModuleOf<EffectMultiDistortion>},
    {"EffectSaturation", createModuleOf<EffectSaturation>},
    {"FilterShaper", createModuleOf<FilterShaper>},
    {"FilterWaveshaper", createModuleOf<FilterWaveshaper>},
    // Guitar amplifier, grunge, lo-fi, sub-bass, phaser and frequency shifter
    {"EffectGuitarAmps", createModuleOf<EffectGuitarAmps>},
    {"EffectGrunge", createModuleOf<EffectGrunge>},
    {"EffectLoFi", createModuleOf<EffectLoFi>},
    {"EffectSubBass", createModuleOf<EffectSubBass>},
    {"EffectPhaser", createModuleOf<EffectPhaser>},
    {"EffectFreqShifter", createModuleOf<EffectFreqShifter>},
    // Reverb2: the 43-mode bus reverb.
    {"EffectReverb2", createModuleOf<EffectReverb2>},
    // Bus filters and the audio meter: filter effect, master filter, peak, correlation, spectrum.
    {"EffectFilter", createModuleOf<EffectFilter>},
    {"EffectMasterFilter", createModuleOf<EffectMasterFilter>},
    {"EffectAudioMeter", createModuleOf<EffectAudioMeter>},
    // Chorus, flanger, rotary speaker, tremolo pan and Rhodes autopan
    {"EffectChorus", createModuleOf<EffectChorus>},
    {"EffectFlanger", createModuleOf<EffectFlanger>},
    {"EffectRotary", createModuleOf<EffectRotary>},
    {"EffectTremoloPan", createModuleOf<EffectTremoloPan>},
    {"EffectRhodesAutopan", EffectRhodesAutopan::create},
    // Resonators: 72 resonators tuned to the pitch classes, excited by the bus.
    {"EffectResonators", createModuleOf<EffectResonators>},
    // Vocoder: a channel vocoder of 4 to 24 bands.
    {"EffectVocoder", createModuleOf<EffectVocoder>},
    // Convolution reverb, the four-line reverb and the non-linear (gated) reverb.
    {"EffectConvolution", createModuleOf<EffectConvolution>},
    {"EffectReverb", createModuleOf<EffectReverb>},
    {"EffectNonLinearReverb", createModuleOf<EffectNonLinearReverb>},
    // Delays, pan, surround pan and width
    {"EffectDelay", createModuleOf<EffectDelay>},
    {"EffectMultiTapDelay", createModuleOf<EffectMultiTapDelay>},
    {"EffectPan", createModuleOf<EffectPan>},
    {"EffectSurroundPan", createModuleOf<EffectSurroundPan>},
    {"EffectWidth", createModuleOf<EffectWidth>},
    // Pitch shifter: phase vocoder with formant and scale correction.
    {"EffectPitchShifter", createModuleOf<EffectPitchShifter>},
    // Beat cutter: tempo-grid slicing, repeats and reversals.
    {"EffectBeatCutter", createModuleOf<EffectBeatCutter>},
    // Grain pitch: the granular delay and pitch shifter.
    {"EffectGrainPitch", createModuleOf<EffectGrainPitch>},
    {nullptr, nullptr},
};
} // namespace

const ModuleTypeEntry* getModuleTypes() noexcept
{
    return moduleTypes;
}

bool registerModuleTypes() noexcept
{
    bool allRegistered = true;

    for (auto* entry = moduleTypes; entry->name != nullptr; ++entry)
        allRegistered = registerModuleType (entry->name, entry->create) && allRegistered;

    return allRegistered;
}

void unregisterModuleTypes() noexcept
{
    for (auto* entry = moduleTypes; entry->name != nullptr; ++entry)
        unregisterModuleType (entry->name);
}

} // namespace OndrelEngine
