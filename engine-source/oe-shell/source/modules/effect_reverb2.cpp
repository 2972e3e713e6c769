/*
 * Runs a stereo bus reverb in one of two designs, chosen once at construction by the edition. The
 * full design feeds a mono sum through pre-delay, mid band, high cut and a four-stage allpass ring
 * into a line network, then applies low cut, width and the dry and wet levels. The play design
 * sends the sum through four diffusers into eight cross-fed lines. Parameter calls derive
 * coefficients and ramp targets at once, while new delay lengths raise a counter that a later
 * process call answers with a rebuild. Call prepare first: it sizes the memory that the rebuilds
 * divide up.
 */
#include <modules/effect_reverb2.h>

#include <modules/effect_side_input.h>
#include <modules/ringing_tail.h>
#include <modules/stereo_effect_block.h>

#include <engine/audio/mix_gains.h>
#include <engine/edition.h>
#include <engine/instrument.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

// Row numbers are positions in the table and in the storage array of the constructor, so all three
// must keep the same order. Counting starts at 3 because the type, bypass and mods rows take 0 to
// 2.
enum Row : int32_t
{
    modeRow = 3,
    preDelayRow,
    timeRow,
    sizeRow,
    lowCutRow,
    midGainRow,
    midFreqRow,
    highCutRow,
    lowFreqRow,
    lowMultRow,
    highDampRow,
    diffusionRow,
    modulationRow,
    widthRow,
    dryRow,
    wetRow,
    mixRow,
    inputTrimRow
};

enum PlayRow : int32_t
{
    playSizeRow = 3,
    playLastLineScaleRow = 10,
    playFeedbackRow,
    playDiffusionRow,
    playLastDiffuserScaleRow = 15,
    playDiffuserFeedbackRow,
    playDiffuserScaleRow
};

/** A one-pole coefficient for e = corner frequency / sample rate, 1 (no filtering) above 0.548. */
float onePoleCoefficient (double e) noexcept
{
    // The test is written as a negation so that a NaN, which fails every comparison, also gives 1
    // instead of passing into the filter states.
    if (!(e <= 0.548))
        return 1.0f;

    // The cubic meets the constant branch almost without a step: e = 0.548 gives about 0.9999,
    // while e = 0.1 gives 0.1 × (6.283 − 1.62), about 0.466.
    return static_cast<float> (e * (6.2831855 + 18.0 * (e * e - e)));
}

/** The inner-tap distances of the nested allpasses at Size 100 %. */
constexpr int32_t innerTaps[Reverb2Network::numLines] = {644, 690, 759, 722, 736, 851,  805,  782,
                                                         828, 912, 966, 987, 969, 1045, 1127, 1197};

} // namespace

//==============================================================================
// clang-format off
const Param EffectReverb2::table[] = {
    moduleTypeRow ("EffectReverb2"),
    effectBypassParam,
    effectModsParam,
    {"Mode", nullptr, 0.0, 0.0, 42.0, 0u, 1, PT::Integer, 0,
     "Basic|Legacy OE|Vintage Q|Vintage Q Dense|Vintage Q Sparse|Vintage E|Vintage 80s|Vintage 80s II|Gated|"
     "Reverse|Plate|Reso Plate|Fat Plate|Room|Tight Room|Dense Room|Tiled Room|Chamber|Dance Studio|Hall|Theater|"
     "Grainy|Grainy 2|Big Cave|Subway|Taj Mahal|Left To Right|Back Row|Back Of Hall|Dense Hall|Wood Hall|"
     "Large Hall|Stadium|Sports Hall|Parking Garage|Wide|Diffuse Hall|Deep Space|ER Drums|ER Chamber|ER Stage|"
     "ER Opera|ER Stadium", nullptr},
    {"Pre Delay", "ms", 0.0, 0.0, 250.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Time", "s", 0.1, 0.5, 60.0, ParameterFlags::InfinityAtMaximum, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Size", "%", 25.0, 0.66667, 200.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Low Cut", "Hz", 20.0, 0.25, 2000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Mid Gain", "dB", -6.0, 0.5, 6.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Mid Freq", "Hz", 40.0, 0.75, 16000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"High Cut", "kHz", 2.0, 0.75, 20.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Low Freq", "Hz", 20.0, 0.5, 2000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Low Mult", "x", 0.0, 0.5, 4.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"High Damp", "kHz", 2.0, 1.0, 20.0, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    {"Diffusion", "%", 0.0, 0.65, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Modulation", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Width", "%", 0.0, 0.6667, 150.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Dry", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Wet", "dB", -100.0, 0.629960525, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Input Trim", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    endOfParams,
};

const Param EffectReverb2::playTable[] = {
    moduleTypeRow ("EffectReverb2"),
    effectBypassParam,
    effectModsParam,
    {"Size", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"s2", "%", 0.0, 0.86333, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"s3", "%", 0.0, 0.75, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"s4", "%", 0.0, 0.63, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"s5", "%", 0.0, 0.51667, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"s6", "%", 0.0, 0.37333, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"s7", "%", 0.0, 0.23667, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"s8", "%", 0.0, 0.23667, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"Feedback", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"Diffusion", "%", 0.0, 0.1672, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"d2", "%", 0.0, 0.6059, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"d3", "%", 0.0, 0.4073, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"d4", "%", 0.0, 0.2847, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"Diff Feedback", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, 24, nullptr, nullptr},
    {"Diff Scale", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    endOfParams,
};

// Diffusion, C1, C2, D1..D4, DS, network, negative, p; lengths; left gains; right gains. The tap
// gains of Basic, Legacy OE, the Vintage Q family, Reso Plate, Plate, Room, Hall and ER Drums are
// the reference voicings; those of the other modes follow the pattern of the voicing with the same
// network (alternating sides and signs at the same levels, early-reflection modes as ER Drums).
const Reverb2Mode reverb2ModeTable[EffectReverb2::numModes] = {
    // Basic
    {90, 63, 94, {3806, 4526, 5382, 6400}, 800, 6, 1, 89,
     {760, 1796, 0, 0, 680, 1280, 0, 0, 3480, 4400, 5206, 6400, 0, 0, 0, 0},
     {-5, 40, 0, 0, 8, -22, 0, 0, 50, -1, -50, 0, 0, 0, 0, 0},
     {4, -21, 0, 0, -7, 40, 0, 0, -1, 60, 0, -50, 0, 0, 0, 0}},
    // Legacy OE
    {100, 100, 36, {1870, 1080, 2480, 3200}, 1000, 7, 0, 61,
     {1778, 1361, 1885, 1119, 1257, 683, 1057, 317, 6400, 4198, 4992, 3237, 4525, 2765, 3805, 2242},
     {60, 60, 0, 0, 0, 0, -60, -60, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 60, 60, -60, -60, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0}},
    // Vintage Q
    {28, 100, 70, {1326, 2245, 3791, 6400}, 4967, 1, 0, 65,
     {2772, 3060, 3201, 3268, 3296, 3441, 3535, 3570, 3744, 3984, 4116, 4324, 4437, 4620, 4900, 5166},
     {50, 50, -50, 50, -50, -50, -50, 50, 50, 50, 50, 50, -50, -50, -50, -50},
     {50, 50, 50, 50, 50, 50, 50, 50, -50, -50, -50, -50, -50, -50, -50, -50}},
    // Vintage Q Dense
    {28, 100, 70, {1326, 2245, 3791, 6400}, 2000, 1, 0, 100,
     {2772, 3060, 3201, 3268, 3296, 3441, 3535, 3570, 3744, 3984, 4116, 4324, 4437, 4620, 4900, 5166},
     {50, 50, -50, 50, -50, -50, -50, 50, 50, 50, 50, 50, -50, -50, -50, -50},
     {50, 50, 50, 50, 50, 50, 50, 50, -50, -50, -50, -50, -50, -50, -50, -50}},
    // Vintage Q Sparse
    {0, 100, 70, {1326, 2245, 3791, 6400}, 1900, 1, 0, 0,
     {2772, 3060, 3201, 3268, 3296, 3441, 3535, 3570, 3744, 3984, 4116, 4324, 4437, 4620, 4900, 5166},
     {50, 50, -50, 50, -50, -50, -50, 50, 50, 50, 50, 50, -50, -50, -50, -50},
     {50, 50, 50, 50, 50, 50, 50, 50, -50, -50, -50, -50, -50, -50, -50, -50}},
    // Vintage E
    {100, 100, 95, {107, 264, 447, 711}, 10000, 2, 0, 0,
     {394, 1080, 1482, 489, 1120, 2360, 658, 2063, 1083, 0, 0, 0, 0, 0, 0, 0},
     {50, 0, -50, -20, 50, 0, 50, 0, -30, 0, 0, 0, 0, 0, 0, 0},
     {-20, -50, 0, 50, 0, 50, 0, 50, -40, 0, 0, 0, 0, 0, 0, 0}},
    // Vintage 80s
    {78, 80, 50, {800, 1160, 2680, 5280}, 3167, 3, 0, 65,
     {1251, 1751, 0, 720, 1443, 1343, 0, 360, 1582, 1981, 0, 87, 1274, 1382, 0, 1912},
     {40, 0, -40, 0, 40, 0, -40, 0, 40, 0, -40, 0, 40, 0, -40, 0},
     {0, 40, 0, -40, 0, 40, 0, -40, 0, 40, 0, -40, 0, 40, 0, -40}},
    // Vintage 80s II
    {50, 100, 53, {1151, 2445, 3955, 6400}, 6017, 3, 0, 60,
     {558, 360, 2082, 1066, 1663, 1807, 923, 320, 2361, 787, 479, 1923, 2207, 919, 1401, 1663},
     {35, 0, 35, 0, -35, 0, -35, 0, 35, 0, 35, 0, -35, 0, -35, 0},
     {0, 35, 0, -35, 0, 35, 0, -35, 0, 35, 0, -35, 0, 35, 0, -35}},
    // Gated
    {65, 100, 11, {257, 441, 1040, 1840}, 2600, 5, 1, 50,
     {4640, 2080, 1720, 1322, 1050, 828, 628, 476, 4639, 2819, 5664, 3852, 4240, 2756, 4851, 3376},
     {40, 0, 40, 0, 40, 0, 40, 0, 25, 0, -25, 0, -25, 0, -25, 0},
     {0, 40, 0, 40, 0, 40, 0, 40, 0, -25, 0, -25, 0, 25, 0, -25}},
    // Reverse
    {75, 71, 26, {2637, 3481, 4641, 6400}, 2133, 5, 1, 65,
     {202, 320, 526, 684, 1202, 2316, 3517, 6400, 4639, 2819, 5664, 3852, 4240, 2756, 4851, 3376},
     {10, 0, 20, 0, 30, 0, 45, 0, 25, 0, -25, 0, -25, 0, -25, 0},
     {0, 15, 0, 25, 0, 35, 0, 50, 0, -25, 0, -25, 0, 25, 0, -25}},
    // Plate
    {70, 88, 79, {1130, 1620, 2410, 4148}, 2333, 2, 1, 0,
     {1213, 1880, 847, 1497, 2026, 1214, 1891, 2957, 1637, 0, 0, 0, 0, 0, 0, 0},
     {50, 0, -50, -20, 50, 0, 50, 0, -34, 0, 0, 0, 0, 0, 0, 0},
     {-21, -50, 0, 50, 0, 50, 0, 50, -44, 0, 0, 0, 0, 0, 0, 0}},
    // Reso Plate
    {65, 100, 91, {1329, 2245, 0, 0}, 1830, 1, 0, 63,
     {2772, 3060, 3201, 3268, 3296, 3441, 3535, 3570, 3744, 3984, 4116, 4324, 4437, 4620, 4900, 5166},
     {50, 50, -50, 50, -50, -50, -50, 50, 50, 50, 50, 50, -50, -50, -50, -50},
     {50, 50, 50, 50, 50, 50, 50, 50, -50, -50, -50, -50, -50, -50, -50, -50}},
    // Fat Plate
    {85, 100, 90, {720, 1680, 3520, 4840}, 1400, 4, 1, 63,
     {160, 240, 480, 640, 920, 1000, 1080, 1120, 5240, 5680, 1905, 2337, 3098, 3783, 4497, 5122},
     {25, 0, 20, 0, -20, 0, 25, 0, 25, 0, -25, 0, -25, 0, -25, 0},
     {0, 25, 0, -20, 0, 20, 0, 25, 0, -25, 0, -25, 0, 25, 0, -25}},
    // Room
    {70, 100, 85, {570, 870, 1030, 2117}, 2333, 0, 0, 100,
     {1885, 1999, 2248, 2251, 2303, 2456, 2607, 2856, 2999, 3030, 3180, 3767, 3960, 4323, 4561, 4917},
     {40, 0, 40, 0, 40, 0, -40, 0, -40, 0, -40, 0, 0, 0, 0, 0},
     {0, 40, 0, -40, 0, 40, 0, -40, 0, 40, 0, -40, 0, 0, 0, 0}},
    // Tight Room
    {54, 100, 57, {1130, 1800, 2410, 3990}, 1833, 5, 1, 32,
     {320, 480, 680, 1000, 1320, 1360, 1080, 560, 1560, 2120, 2520, 2880, 3200, 3800, 4360, 4840},
     {50, 0, -40, 0, 30, 0, -20, 0, 25, 0, -25, 0, -25, 0, -25, 0},
     {0, -50, 0, 40, 0, -30, 0, 20, 0, -25, 0, -25, 0, 25, 0, -25}},
    // Dense Room
    {100, 100, 85, {2250, 3410, 4410, 5560}, 1000, 0, 0, 0,
     {2232, 2290, 2376, 2430, 2554, 2614, 2712, 2764, 2844, 2906, 2982, 3032, 3114, 3178, 3234, 3282},
     {30, 0, 30, 0, -30, 0, 30, 0, -30, 0, 30, 0, -30, 0, -30, 0},
     {0, 30, 0, -30, 0, 30, 0, 30, 0, -30, 0, 30, 0, -30, 0, -30}},
    // Tiled Room
    {65, 66, 53, {142, 641, 920, 805}, 7867, 6, 0, 72,
     {632, 712, 792, 993, 1061, 1308, 1520, 1939, 5360, 4366, 3241, 2127, 1000, 1000, 1000, 1000},
     {-5, 40, 0, 0, 8, -22, 0, 0, 50, -1, -50, 0, 0, 0, 0, 0},
     {4, -21, 0, 0, -7, 40, 0, 0, -1, 60, 0, -50, 0, 0, 0, 0}},
    // Chamber
    {65, 72, 100, {601, 691, 773, 839}, 2800, 1, 0, 71,
     {2232, 2278, 2376, 2422, 2554, 2600, 2712, 2758, 2844, 2890, 2982, 3028, 3114, 3160, 3234, 3280},
     {40, 40, -40, 40, -40, -40, -40, 40, 40, 40, 40, 40, -40, -40, -40, -40},
     {40, 40, 40, 40, 40, 40, 40, 40, -40, -40, -40, -40, -40, -40, -40, -40}},
    // Dance Studio
    {100, 100, 86, {2250, 3410, 4410, 5560}, 1000, 0, 0, 0,
     {900, 954, 1010, 1071, 1134, 1201, 1273, 1349, 1429, 1514, 1604, 1699, 1840, 1960, 2120, 2200},
     {35, 0, 35, 0, 35, 0, -35, 0, -35, 0, -35, 0, 0, 0, 0, 0},
     {0, 35, 0, -35, 0, 35, 0, -35, 0, 35, 0, -35, 0, 0, 0, 0}},
    // Hall
    {65, 100, 69, {720, 1680, 3520, 4840}, 3200, 4, 0, 61,
     {80, 160, 0, 0, 0, 0, 5280, 5200, 1188, 1511, 1922, 2445, 3110, 3955, 5031, 6400},
     {25, -1, 0, 0, 0, 0, 25, 0, 25, 0, -25, 0, -25, 0, -25, 0},
     {0, 25, 0, 0, 0, 0, 0, 25, 0, -25, 0, -25, 0, 25, 0, -25}},
    // Theater
    {50, 93, 73, {1130, 1620, 2410, 4148}, 5800, 2, 0, 56,
     {1213, 1803, 847, 1491, 2091, 1214, 2032, 2957, 1637, 0, 0, 0, 0, 0, 0, 0},
     {45, 0, -45, -20, 45, 0, 45, 0, -34, 0, 0, 0, 0, 0, 0, 0},
     {-21, -45, 0, 45, 0, 45, 0, 45, -44, 0, 0, 0, 0, 0, 0, 0}},
    // Grainy
    {0, 99, 1, {1326, 2245, 3791, 6400}, 1433, 1, 0, 58,
     {4190, 2997, 2387, 1854, 1448, 1346, 1143, 1092, 1092, 1270, 1625, 1981, 2311, 2489, 3149, 3632},
     {50, -50, 50, 50, -50, 50, -50, -50, 50, -50, 50, 50, -50, 50, -50, -50},
     {50, 50, 50, 50, -50, -50, -50, -50, 50, 50, 50, 50, -50, -50, -50, -50}},
    // Grainy 2
    {33, 100, 57, {1326, 2245, 3791, 6400}, 2600, 0, 0, 0,
     {4190, 2997, 2387, 1854, 1448, 1345, 1143, 1091, 765, 1270, 1625, 1981, 2311, 2489, 3149, 3632},
     {40, 0, -40, 0, 40, 0, 40, 0, -40, 0, -40, 0, 0, 0, 0, 0},
     {0, 40, 0, 40, 0, -40, 0, -40, 0, 40, 0, -40, 0, 0, 0, 0}},
    // Big Cave
    {50, 70, 100, {680, 1720, 4000, 6400}, 5767, 6, 0, 41,
     {760, 1520, 2720, 560, 560, 1040, 40, 0, 6400, 3841, 5159, 2839, 0, 0, 0, 0},
     {-5, 35, 0, 0, 8, -20, 0, 0, 50, -1, -50, 0, 0, 0, 0, 0},
     {4, -20, 0, 0, -7, 35, 0, 0, -1, 60, 0, -50, 0, 0, 0, 0}},
    // Subway
    {95, 100, 70, {680, 1720, 4000, 6400}, 3567, 6, 0, 60,
     {4560, 2040, 600, 0, 320, 760, 1600, 0, 6400, 3841, 5159, 2839, 0, 0, 0, 0},
     {-10, 40, 0, 0, 10, -25, 0, 0, 50, -1, -50, 0, 0, 0, 0, 0},
     {5, -25, 0, 0, -10, 40, 0, 0, -1, 60, 0, -50, 0, 0, 0, 0}},
    // Taj Mahal
    {90, 100, 71, {280, 680, 1600, 2840}, 3000, 6, 0, 70,
     {1920, 3760, 5560, 0, 400, 920, 1600, 0, 6400, 3841, 5159, 2839, 0, 0, 0, 0},
     {-5, 45, 0, 0, 8, -25, 0, 0, 50, -1, -50, 0, 0, 0, 0, 0},
     {4, -25, 0, 0, -7, 45, 0, 0, -1, 60, 0, -50, 0, 0, 0, 0}},
    // Left To Right
    {75, 100, 70, {680, 1720, 4000, 6400}, 3567, 6, 0, 60,
     {4280, 4800, 5560, 6400, 400, 920, 1600, 0, 6400, 3841, 5159, 2839, 0, 0, 0, 0},
     {-5, 40, 0, 0, 0, 0, 0, 0, 50, -1, -50, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, -7, 40, 0, 0, -1, 60, 0, -50, 0, 0, 0, 0}},
    // Back Row
    {50, 91, 57, {760, 1400, 3791, 6400}, 9133, 1, 0, 61,
     {2772, 3060, 3201, 3268, 3296, 3441, 3535, 3570, 3744, 3984, 4116, 4324, 4437, 4620, 4900, 5166},
     {45, 45, -45, 45, -45, -45, -45, 45, 45, 45, 45, 45, -45, -45, -45, -45},
     {45, 45, 45, 45, 45, 45, 45, 45, -45, -45, -45, -45, -45, -45, -45, -45}},
    // Back Of Hall
    {65, 77, 82, {1397, 2440, 3886, 5511}, 5333, 0, 0, 100,
     {457, 711, 889, 1041, 1194, 1321, 1497, 1854, 1956, 2108, 2337, 2541, 2819, 2921, 3048, 3505},
     {25, 0, 25, 0, 25, 0, -25, 0, -25, 0, -25, 0, 25, 0, -25, 0},
     {0, 25, 0, -25, 0, 25, 0, -25, 0, 25, 0, -25, 0, 25, 0, 25}},
    // Dense Hall
    {75, 72, 72, {720, 1680, 3520, 4840}, 2600, 5, 1, 52,
     {362, 724, 919, 1407, 1883, 2205, 2437, 2721, 4405, 4923, 5557, 6400, 4115, 3279, 2802, 2315},
     {40, 0, -40, 0, 40, 0, -40, 0, 30, 0, -30, 0, -30, 0, -30, 0},
     {0, 40, 0, -40, 0, 40, 0, -40, 0, -30, 0, -30, 0, 30, 0, -30}},
    // Wood Hall
    {70, 73, 75, {720, 1680, 3520, 4840}, 5900, 4, 0, 59,
     {480, 1680, 0, 0, 0, 0, 0, 0, 1188, 1511, 1922, 2445, 3110, 3955, 5031, 6400},
     {25, -1, 0, 0, 0, 0, 0, 0, 25, 0, -25, 0, -25, 0, -25, 0},
     {0, 25, 0, 0, 0, 0, 0, 0, 0, -25, 0, -25, 0, 25, 0, -25}},
    // Large Hall
    {68, 97, 86, {440, 800, 3520, 4840}, 5933, 4, 0, 64,
     {0, 1480, 0, 0, 0, 0, 5600, 0, 4799, 5193, 5717, 6400, 3121, 3511, 3955, 4359},
     {0, 25, 0, 0, 0, 0, 25, 0, 25, 0, -25, 0, -25, 0, -25, 0},
     {0, -25, 0, 0, 0, 0, 25, 0, 0, -25, 0, -25, 0, 25, 0, -25}},
    // Stadium
    {70, 100, 78, {720, 1680, 3520, 4840}, 4367, 4, 0, 49,
     {440, 640, 0, 0, 0, 0, 5440, 0, 4405, 4923, 5759, 6400, 3921, 3279, 2802, 2315},
     {25, -1, 0, 0, 0, 0, 25, 0, 25, 0, -25, 0, -25, 0, -25, 0},
     {0, 25, 0, 0, 0, 0, -25, 0, 0, -25, 0, -25, 0, 25, 0, -25}},
    // Sports Hall
    {65, 100, 78, {720, 1680, 3520, 4840}, 4367, 4, 0, 57,
     {632, 712, 792, 922, 1061, 1308, 1520, 1939, 2376, 2766, 3183, 3924, 4560, 5817, 1896, 2136},
     {25, 0, 20, 0, -20, 0, 25, 0, 25, 0, -25, 0, -25, 0, -25, 0},
     {0, 25, 0, -20, 0, 20, 0, -25, 0, -25, 0, -25, 0, 25, 0, -25}},
    // Parking Garage
    {68, 100, 90, {720, 1680, 3520, 4840}, 3967, 4, 0, 0,
     {0, 0, 0, 0, 0, 0, 1520, 1939, 2376, 2766, 3183, 3924, 4560, 5817, 1498, 4165},
     {0, 0, 0, 0, 0, 0, 25, 0, 25, 0, -25, 0, -25, 0, -25, 0},
     {0, 0, 0, 0, 0, 0, 0, 25, 0, -25, 0, -25, 0, 25, 0, -25}},
    // Wide
    {81, 61, 69, {3276, 1473, 762, 559}, 4100, 4, 0, 57,
     {1702, 3911, 584, 6044, 584, 4800, 3098, 1321, 1905, 2337, 3200, 3680, 4560, 5080, 5920, 6400},
     {40, 0, 30, 0, -30, 0, 25, 0, 25, 0, -25, 0, -25, 0, -25, 0},
     {0, -40, 0, 30, 0, -30, 0, 25, 0, -25, 0, -25, 0, 25, 0, -25}},
    // Diffuse Hall
    {75, 81, 75, {601, 691, 773, 839}, 7633, 4, 1, 71,
     {640, 1200, 1840, 0, 0, 0, 3600, 4480, 4800, 5200, 5720, 6400, 3160, 3520, 3960, 4360},
     {25, -1, 20, 0, 0, 0, 25, 0, 25, 0, -25, 0, -25, 0, -25, 0},
     {0, 25, 0, 0, 0, 0, -20, 25, 0, -25, 0, -25, 0, 25, 0, -25}},
    // Deep Space
    {75, 100, 100, {1680, 2560, 3680, 5160}, 6700, 3, 0, 67,
     {280, 481, 803, 919, 1201, 1567, 1959, 2161, 2477, 2922, 3681, 4237, 4563, 5239, 5997, 6400},
     {30, 0, -30, 0, 30, 0, -30, 0, 30, 0, -30, 0, 30, 0, -30, 0},
     {0, -30, 0, 30, 0, -30, 0, 30, 0, -30, 0, 30, 0, -30, 0, 30}},
    // ER Drums
    {75, 85, 80, {720, 1680, 3520, 4840}, 3633, 4, 1, 48,
     {2760, 2866, 3257, 3382, 3843, 3991, 4710, 4535, 5867, 6200, 1905, 2337, 3098, 3784, 4495, 5280},
     {70, 0, 50, 0, -65, 0, -50, 0, 0, 0, 50, 0, -30, 0, 30, -30},
     {0, -70, 0, -50, 0, 65, 0, 50, 0, 0, 0, -50, 30, 30, 0, 30}},
    // ER Chamber
    {65, 100, 50, {720, 1680, 3520, 4840}, 3633, 4, 0, 64,
     {835, 936, 1053, 1421, 1320, 1474, 1800, 1655, 5867, 6200, 1905, 2337, 3098, 3784, 4495, 5280},
     {60, 0, 50, 0, -55, 0, -50, 0, 0, 0, 50, 0, -30, 0, 30, -30},
     {0, -60, 0, -50, 0, 55, 0, 50, 0, 0, 0, -50, 30, 30, 0, 30}},
    // ER Stage
    {70, 60, 60, {720, 1680, 3520, 4840}, 3066, 4, 0, 58,
     {1015, 1045, 1075, 1193, 1213, 1253, 1521, 1563, 5867, 6200, 1905, 2337, 3098, 3784, 4495, 5280},
     {65, 0, 55, 0, -60, 0, -45, 0, 0, 0, 45, 0, -30, 0, 30, -30},
     {0, -65, 0, -55, 0, 60, 0, 45, 0, 0, 0, -45, 30, 30, 0, 30}},
    // ER Opera
    {75, 100, 50, {720, 1680, 3520, 4840}, 5333, 4, 0, 70,
     {1000, 887, 2400, 1973, 3622, 3800, 4833, 4836, 5867, 6200, 1905, 2337, 3098, 3784, 4495, 5280},
     {70, 0, 50, 0, -65, 0, -50, 0, 0, 0, 40, 0, -30, 0, 30, -30},
     {0, -70, 0, -50, 0, 65, 0, 50, 0, 0, 0, -40, 30, 30, 0, 30}},
    // ER Stadium
    {49, 84, 84, {720, 1680, 3520, 4840}, 5633, 4, 0, 66,
     {3202, 4162, 4739, 5187, 5443, 5571, 5700, 5891, 5867, 6200, 1905, 2337, 3098, 3784, 4495, 5280},
     {75, 0, 55, 0, -70, 0, -55, 0, 0, 0, 50, 0, -35, 0, 35, -35},
     {0, -75, 0, -55, 0, 70, 0, 55, 0, 0, 0, -50, 35, 35, 0, 35}},
};
// clang-format on

//==============================================================================
EffectReverb2::EffectReverb2 (void* owner) noexcept
    : Effect (owner), playEdition (getEdition() == Edition::play)
{
    // The choice holds for the life of the object: setParameter, prepare and process all branch on
    // playEdition, and the row numbers they receive only make sense with the table bound here.
    if (playEdition)
    {
        auto& r = play;
        // One pointer per table row, in table order. The first three are null because the rows
        // shared by all effects have no field of this class to bind; a row added to the table
        // needs its entry at the same place here.
        void* playStorage[] = {nullptr,
                               nullptr,
                               nullptr,
                               &r.size,
                               &r.lineScales[0],
                               &r.lineScales[1],
                               &r.lineScales[2],
                               &r.lineScales[3],
                               &r.lineScales[4],
                               &r.lineScales[5],
                               &r.lineScales[6],
                               &r.feedback,
                               &r.diffusion,
                               &r.diffuserScales[0],
                               &r.diffuserScales[1],
                               &r.diffuserScales[2],
                               &r.diffuserFeedback,
                               &r.diffuserScaleOn};
        bindParameters (playTable, playStorage);
        return;
    }

    // Same rule as for the play rows: entry i belongs to row i of the table, so swapping two
    // entries would make one control write another one's value.
    void* storage[] = {nullptr,    nullptr,     nullptr,  &mode,    &preDelay, &time,    &size,
                       &lowCut,    &midGain,    &midFreq, &highCut, &lowFreq,  &lowMult, &highDamp,
                       &diffusion, &modulation, &width,   &dry,     &wet,      &mix,     &inputTrim};
    bindParameters (table, storage);
}

// Factor from the lengths in the mode table to samples at the current rate. The exponential is
// 8^x, so Size runs from 0.25 to 2, and its default of 0.66667 gives 0.25 × 4 = 1, the table
// lengths as written.
double EffectReverb2::lengthScale (double sampleRate, double sizeValue) noexcept
{
    // From 44 kHz up the rate counts in whole multiples: 44100 and 48000 both give 1, 96000 gives
    // 2. The same setting is therefore slightly shorter in time at 48 kHz. Lower rates scale by
    // the exact fraction, so 22050 gives 0.5.
    const double base = sampleRate >= 44000.0 ? std::floor (sampleRate / 44000.0) : sampleRate / 44100.0;
    return base * 0.25 * std::exp (2.079441 * clampNormalised (sizeValue));
}

// The base class handles the value first; the switch then derives what depends on the stored
// fields. Updates that need the sample rate do nothing before prepare, which runs them again.
bool EffectReverb2::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    // This must come before the switch, because the play rows reuse the same numbers for other
    // controls.
    if (playEdition)
        return setPlayParameter (row);

    switch (row)
    {
        // Bypass goes the same way as Time and Low Mult because setLineGains takes all three
        // together.
        case bypassRow:
        case timeRow:
        case lowMultRow:
            updateDecay();
            break;
        case modeRow:
            loadMode();
            break;
        // Only a request is counted. Changing the lengths here would move the read positions while
        // the lines still sound; process first fades the wet signal out.
        case sizeRow:
            ++rebuildRequests;
            break;
        case lowCutRow:
        case highCutRow:
        case lowFreqRow:
        case highDampRow:
            updateFilters();
            break;
        case midGainRow:
        case midFreqRow:
            updateMidBand();
            break;
        case diffusionRow:
            // Values just below and at the default are stored just above it.
            if (diffusion >= 0.649 && diffusion < 0.651)
                diffusion = 0.651;

            updateInputGain();
            break;
        case modulationRow:
            updateModulation();
            break;
        case widthRow:
            // This is the share of the left-right difference that process moves across. Width 0
            // gives 0.5, so both sides become the average; 0.66667 (100 %) gives 0 and leaves them
            // alone; 1 gives −0.25, which widens the difference by 1.5.
            widthRamp.target = (0.66667f - unitValue (width)) * 0.75f;
            break;
        case dryRow:
            updateDry();
            break;
        case wetRow:
            updateWet();
            break;
        case mixRow:
            // Both mix gains have to be current before the two updates below, since updateWet
            // multiplies by wetGain and updateDry by dryGain.
            dryGain = mixGains (unitValue (mix), wetGain);
            updateWet();
            updateDry();
            break;
        case inputTrimRow:
            updateInputGain();
            break;
        default:
            break;
    }

    return true;
}

// The level follows Diffusion as well as the trim: 1 + d − d² is 1 at both ends and 1.25 at d =
// 0.5. The trim is cubed, so half way leaves one eighth. Only the target is set and the ramp in
// process gets there.
void EffectReverb2::updateInputGain() noexcept
{
    const float d = unitValue (diffusion);
    const float x = unitValue (inputTrim);
    inputGain.target = (1.0f + d - d * d) * x * x * x * 0.02f;
}

void EffectReverb2::updateWet() noexcept
{
    const float x = unitValue (wet);
    wetRamp.target = rebuildPending() ? 0.0f : x * x * 0.707f * wetGain;
}

// The dry level ignores a waiting rebuild, so the direct sound keeps going while the wet signal
// fades for a Mode or Size change.
void EffectReverb2::updateDry() noexcept
{
    const float x = unitValue (dry);
    dryRamp.target = x * x * dryGain;
}

// Copies a voicing from the table into the working fields. The lengths are kept in table units
// here and become sample counts only in rebuild, which also applies the current Size. The mode
// number is limited first, so an out-of-range value picks the first or last entry.
void EffectReverb2::loadMode() noexcept
{
    const auto& m = reverb2ModeTable[limitRowInteger (mode, 0, numModes - 1)];
    diffuserC1 = m.c1;
    diffuserC2 = m.c2;

    for (int32_t i = 0; i < 4; ++i)
        diffuserLengths[i] = m.diffuser[i];

    // Counted in ten-thousandths: 10000 keeps the stage lengths, while the 800 of Basic turns its
    // first stage of 3806 into about 304 samples at a length scale of 1.
    diffuserScale = m.diffuserScale;
    network.type = limitRowInteger (m.network, 0, 7);
    negativeFeedback = m.negative != 0;
    network.coefficient = static_cast<float> (m.coefficient) / 100.0f;

    for (int32_t k = 0; k < Reverb2Network::numLines; ++k)
        network.lengths[k] = m.lengths[k];

    // The mode's diffusion replaces the stored one as it is, without the row's own handling.
    diffusion = m.diffusion / 100.0;
    // This has to follow the assignment of negativeFeedback, which updateDecay hands to the
    // network.
    updateDecay();
    updateMidBand();
    updateTaps();
    // A counter is enough because rebuild copies its value when it runs: several Mode and Size
    // changes before that moment lead to a single rebuild.
    ++rebuildRequests;

    // Loading a mode has also replaced Diffusion without a call for that row, so the change is
    // counted at the instrument. An effect without an owning instrument skips this.
    if (auto* instrument = owningInstrument (*this))
        ++instrument->changeCount;
}

// Applies the same limit to the mode as loadMode, so both read the same table entry. The gains
// keep the whole numbers of the table, unlike the coefficient, which is divided by 100.
void EffectReverb2::updateTaps() noexcept
{
    const auto& m = reverb2ModeTable[limitRowInteger (mode, 0, numModes - 1)];

    for (int32_t k = 0; k < Reverb2Network::numLines; ++k)
    {
        network.leftGains[k] = m.leftGains[k];
        network.rightGains[k] = m.rightGains[k];
    }
}

// Without a context there is no sample rate yet, so an early call leaves the gains alone and
// prepare calls again. Time, Low Mult, the feedback sign of the mode and bypass go in together, so
// a change of one of them recomputes the gains from all.
void EffectReverb2::updateDecay() noexcept
{
    if (context == nullptr)
        return;

    network.setLineGains (clampNormalised (time), clampNormalised (lowMult), negativeFeedback, bypass != 0);
}

// Turns the corner frequencies into one-pole coefficients. They depend on the sample rate, so
// prepare must repeat this whenever the rate changes.
void EffectReverb2::updateFilters() noexcept
{
    if (context == nullptr)
        return;

    const double sr = context->sampleRate;
    lowCutCoefficient = onePoleCoefficient (20.0 * std::exp (4.60517 * clampNormalised (lowCut)) / sr);
    // The two high-cut stages start apart, at 2 and 8 kHz, and meet at 23 kHz when the control is
    // at its maximum. At the default of 0.75 they lie near 12.5 and 17.7 kHz.
    highCut1 = onePoleCoefficient (2000.0 * std::exp (2.44235 * clampNormalised (highCut)) / sr);
    highCut2 = onePoleCoefficient (8000.0 * std::exp (1.05605 * clampNormalised (highCut)) / sr);
    const float crossover = onePoleCoefficient (20.0 * std::exp (4.60517 * clampNormalised (lowFreq)) / sr);
    // Linear from 2 to 25 kHz, unlike the exponential corners above. At 44.1 kHz the maximum gives
    // e = 0.567, which is over the 0.548 limit, so damping is fully off; at 48 kHz e is 0.521 and
    // a little remains.
    const float damping = onePoleCoefficient ((2000.0 + 23000.0 * clampNormalised (highDamp)) / sr);

    for (auto& line : network.lines)
    {
        line.crossover = crossover;
        line.damping = damping;
    }
}

void EffectReverb2::updateMidBand() noexcept
{
    if (context == nullptr)
        return;

    const double g = clampNormalised (midGain);
    // The centre position 0.5 gives exactly 0, so the band adds nothing. The ends give −0.25 and
    // 0.75, which process uses as the share of the band state added to the signal.
    midBoost = static_cast<float> (g * g - 0.25);
    const double f = 40.0 * std::exp (5.99146 * clampNormalised (midFreq));
    const double d = 1.0 - std::cos (2.0 * 3.141592653589793 * f / context->sampleRate);
    // This is the positive root of c² + d c − 2 d = 0. For low frequencies it comes close to 2π f
    // / rate: 1 kHz at 44.1 kHz gives d of about 0.0101 and c of about 0.137, against 0.142 for
    // the plain ratio.
    midCoefficient = static_cast<float> (std::sqrt (d * d / 4.0 + 2.0 * d) - d / 2.0);
}

// Uses modulationLength, so prepare calls it after that length is set.
void EffectReverb2::updateModulation() noexcept
{
    if (context == nullptr)
        return;

    const float x = unitValue (modulation);
    // The curve (2 − x) x rises fast at first: half way already gives 0.75 of the range. Three
    // samples of the buffer length are held back, and the lower limit keeps the range from going
    // negative with a very short buffer. At 44.1 kHz the length is 66 and the full range 63
    // samples.
    const float range = std::max (0.0f, (2.0f - x) * x * static_cast<float> (modulationLength - 3));
    network.glides[0].range = network.glides[1].range = range;
    network.glides[0].increment = 10.0f * x / context->sampleRate;
    // The second glide runs at an uneven fraction of the first one's speed, so the two do not move
    // in step.
    network.glides[1].increment = 0.8765432f * network.glides[0].increment;
}

// The square law gives up to 250 ms, and half way gives 62.5 ms, about 2756 samples at 44.1 kHz.
// It reads the context without a check, so it may only run after prepare has set one.
int32_t EffectReverb2::preDelaySamples() const noexcept
{
    const double x = clampNormalised (preDelay);
    return positionToIndex (0.25 * x * x * context->sampleRate, 0,
                            std::max (0, preDelayBuffer.getSize() - 1));
}

// Starts the next crossfade. The former target becomes the starting point, so the signal has no
// jump, and the Pre Delay value is read afresh. A change made during a fade therefore waits for
// the next one; with an unchanged value both heads read the same place.
void EffectReverb2::nextPreDelayFade() noexcept
{
    oldHead = newHead;
    newHead = preDelayBuffer.position + preDelaySamples();

    // One subtraction is enough, because the position is below the buffer size and the distance at
    // most size − 1. With size 12, position 10 and distance 5, the head goes from 15 to 3.
    if (newHead >= preDelayBuffer.getSize())
        newHead -= preDelayBuffer.getSize();

    fade = 0.0f;
}

// Applies the stored lengths and clears the delay memory, which cuts off whatever still rings. In
// process it is therefore reached only with the wet level near zero, an idle tail or no input. The
// buffers must have their sizes already.
void EffectReverb2::rebuild() noexcept
{
    rebuildsApplied = rebuildRequests;
    const double a = lengthScale (context->sampleRate, size);

    for (int32_t k = 0; k < Reverb2Network::numLines; ++k)
    {
        auto& line = network.lines[k];
        const int32_t longest = std::max (1, line.size - 1);
        // The table uses 0 for unused taps, and those still get a delay of one sample. The upper
        // limit keeps the read inside the line.
        line.delay = std::max (1, positionToIndex (network.lengths[k] * a + 0.5, 0, longest));
        line.innerTap = positionToIndex (innerTaps[k] * a + 0.5, 0, longest);
        line.clear();
    }

    // Four stages that together fit the ring.
    const int32_t longestStage = std::max (1, ringSize / 4 - 1);
    int32_t total = 0;

    for (int32_t i = 0; i < 4; ++i)
    {
        // Each stage is held to a quarter of the ring less one sample, so the four together always
        // leave room between the first write and the last read. A table length of 0, as in Reso
        // Plate, becomes one sample.
        stageLengths[i] = std::max (
            1, positionToIndex (diffuserLengths[i] * a * diffuserScale / 10000.0 + 0.5, 0, longestStage));
        total += stageLengths[i];
    }

    // The write cursor leads; each stage reads where the next one writes.
    cursors[4] = 0;

    // Adds the lengths up from the end. Stages of 10, 20, 30 and 40 samples put the cursors at
    // 100, 90, 70, 40 and 0, so each neighbouring pair lies exactly one stage length apart.
    for (int32_t i = 3; i >= 0; --i)
        cursors[i] = cursors[i + 1] + stageLengths[i];

    // Clearing up to the leading cursor is enough: cells beyond it are written by the first stage
    // before another stage reads them.
    std::fill (ring.get(), ring.get() + std::min (ringSize, total + 1), 0.0f);

    // Comes after the loop so that the network computes its gains with the new line delays in
    // place. Other types keep the gains from the last updateDecay.
    if (network.type <= 2)
        updateDecay();

    // The input fades in from zero into the emptied lines. If the reverb was idle, process sets it
    // straight to its target instead.
    inputGain.current = 0.0f;
    inputGain.step = 0.0f;
    const float x = unitValue (wet);
    // Restores the level that process or updateWet had set to zero for the fade-out; without this
    // the reverb would stay silent after a Mode or Size change.
    wetRamp.target = x * x * 0.707f * wetGain;

    for (auto& buffer : network.modulationBuffers)
        buffer.setSize (modulationLength, 3);
}

// The base call comes first because every helper below reads the context. Values set before this
// point had no sample rate to work with, so all rate-dependent ones are derived again here.
void EffectReverb2::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);

    if (playEdition)
    {
        preparePlay();
        return;
    }

    const double sr = engineContext.sampleRate;
    // The tail length is one second of samples. A counter of −1 marks the reverb as idle, which
    // process also takes as leave to rebuild at once.
    tail.length = positionToIndex (sr, 0, INT32_MAX);
    tail.counter = -1;

    // 0.291 s holds the longest case: a table length of 6400 at Size 200 % is 12800 samples at
    // 44.1 kHz, and the line gets 12833. Limiting the value to an eighth of the integer range
    // keeps the 4 × lineSize of the ring from overflowing.
    const int32_t lineSize = std::max (4, positionToIndex (0.291 * sr, 0, INT32_MAX / 8));
    preDelayBuffer.setSize (lineSize, 0);

    for (auto& line : network.lines)
        line.setSize (lineSize);

    modulationLength = std::max (1, positionToIndex (0.0015 * sr, 0, INT32_MAX / 8));

    for (int32_t i = 0; i < 2; ++i)
    {
        network.modulationBuffers[i].setSize (modulationLength, 3);
        network.glides[i] = RandomGlide{};
        network.taps[i].bind (network.modulationBuffers[i]);
    }

    midState1 = midState2 = midPrevious = 0.0f;
    highState1 = highState2 = 0.0f;
    lowCutLeft = lowCutRight = 0.0f;
    fade = 0.0f;

    // The ring only grows. After a change to a lower rate the larger one stays, and rebuild takes
    // its limits from ringSize, not from the line size.
    if (ring == nullptr || ringSize < 4 * lineSize)
    {
        ring = std::make_unique<float[]> (static_cast<size_t> (4 * lineSize));
        ringSize = 4 * lineSize;
    }

    // Both heads start at the same place, so the first crossfade is not audible and the set
    // pre-delay applies from the first sample.
    oldHead = newHead = (preDelayBuffer.position + preDelaySamples()) % preDelayBuffer.getSize();
    updateFilters();
    updateMidBand();
    updateDecay();
    // There is no old sound to protect here, so the rebuild runs without waiting for a fade, and
    // the first block finds valid lengths and cursors.
    rebuild();
    updateModulation();
}

void EffectReverb2::process (AudioBus& bus, int32_t frames)
{
    // The work arrays hold maxBlock samples, which limits the block. The return below on zero also
    // protects the divisions by n further down.
    const int32_t n = std::clamp (frames, 0, static_cast<int32_t> (Reverb2Network::maxBlock));

    if (context == nullptr || n == 0)
        return;

    if (playEdition)
    {
        processPlay (bus, n);
        return;
    }

    // This has to be read before the mask is widened below, otherwise every block would seem to
    // carry input and the tail would never end.
    const bool signal = (bus.usedMask & 3u) != 0;

    // A Mode or Size change waits until the wet signal has faded out.
    if (rebuildPending())
    {
        // With the wet level near zero, an idle tail or no input, the rebuild runs now. Otherwise
        // the target drops to zero and the same test repeats on each block until the ramp is low
        // enough.
        if (wetRamp.current < 0.001f || tail.counter < 0 || !signal)
            rebuild();
        else
            wetRamp.target = 0.0f;
    }

    bool wasIdle = false;

    if (!tail.startBlock (bus, n, wasIdle))
        return;

    // Only input wakes an idle reverb, and its ramps start at their targets.
    if (wasIdle)
    {
        // With current and target equal the ramps have nothing to travel, so the first sound after
        // a pause starts at full level instead of fading in.
        for (auto* ramp : {&inputGain, &widthRamp, &dryRamp, &wetRamp})
            ramp->current = ramp->target;
    }

    bus.usedMask |= stereoChannelMask (bus);
    const auto channels = writableChannels (bus, spare, n);
    float* left = channels.left;
    float* right = channels.right;

    for (auto* ramp : {&inputGain, &widthRamp, &dryRamp, &wetRamp})
        ramp->start (minuteFactor);

    // Pre-delay: a 50 ms crossfade from the old to the new head, finishing on a block boundary.
    float increment = 20.0f / context->sampleRate;

    if (fade >= 1.0f)
        nextPreDelayFade();
    else if (fade + static_cast<float> (n) * increment > 1.0f)
        increment = (1.0001f - fade) / static_cast<float> (n);

    const int32_t preSize = preDelayBuffer.getSize();
    const float* pre = preDelayBuffer.getData();

    for (int32_t i = 0; i < n; ++i)
    {
        // The tiny offset keeps the recursive filters and delay lines from decaying into denormal
        // numbers, which are slow on many processors. The low cut after the network takes the
        // constant part out again.
        preDelayBuffer.push (left[i] + right[i] + 1.0e-8f);
        // The heads step back together with the write position, so each keeps its distance to the
        // newest sample.
        oldHead = oldHead > 0 ? oldHead - 1 : preSize - 1;
        newHead = newHead > 0 ? newHead - 1 : preSize - 1;
        const float v = pre[oldHead] + (pre[newHead] - pre[oldHead]) * fade;

        // A two-state band filter fed with the sum of this and the previous input. The second
        // state uses the first one's new value, so these two lines must keep their order, and
        // midPrevious is replaced only after both.
        midState1 += midCoefficient * (v + midPrevious - midState1 - midState2);
        midState2 += midCoefficient * midState1;
        midPrevious = v;

        const float g = inputGain.current;
        inputGain.current += inputGain.step;
        highState1 += ((v + midBoost * midState1) * g - highState1) * highCut1;
        highState2 += (highState1 - highState2) * highCut2;
        // Both sides start from the same mono signal; the right one is replaced in the diffuser by
        // a tap after two stages.
        workLeft[i] = workRight[i] = highState2;
        fade += increment;
    }

    // Diffuser: four allpasses in series, their coefficients falling from g1 to g4.
    const float g1 = 0.7f * diffuserC1 / 100.0f;
    // C1 and C2 are percentages. For Basic, 63 and 94 give 0.441 for the first stage and 0.415 for
    // the last, with 0.432 and 0.423 between. The table keeps both at 100 or less, so no stage
    // exceeds 0.7 and the loops stay stable.
    const float g4 = g1 * diffuserC2 / 100.0f;
    const float gains[4] = {g1, g1 + (g4 - g1) / 3.0f, g1 + 2.0f * (g4 - g1) / 3.0f, g4};
    const float diffusionAmount = unitValue (diffusion);
    float* r = ring.get();

    for (int32_t i = 0; i < n; ++i)
    {
        const float x = workLeft[i];
        float in = x;

        for (int32_t s = 0; s < 4; ++s)
        {
            // The delayed value must be read before the next stage runs, because that stage writes
            // to the same cell. With a gain of 0.441 a pulse comes out at −0.441 at once and at 1
            // − 0.441² = 0.806 one stage length later.
            const float o = r[cursors[s + 1]] - gains[s] * in;
            r[cursors[s]] = gains[s] * o + in;
            in = o;

            if (s == 1)
                workRight[i] = o;
        }

        // Diffusion blends only the left feed between the plain input and all four stages; the
        // right feed has its two stages at any setting.
        workLeft[i] = x + diffusionAmount * (in - x);

        // All five cursors move together, so the stage lengths hold across the wrap.
        for (auto& cursor : cursors)
            if (++cursor >= ringSize)
                cursor = 0;
    }

    const bool modulated = unitValue (modulation) > 0.0f;

    if (modulated)
    {
        for (int32_t i = 0; i < 2; ++i)
            network.taps[i].setTarget (network.glides[i].next (n), 1.0f / static_cast<float> (n));
    }
    else
    {
        for (auto& buffer : network.modulationBuffers)
            buffer.push (0.0f);
    }

    network.process (workLeft, workRight, n, modulated);

    for (int32_t i = 0; i < n; ++i)
    {
        // Subtracting the low-pass state leaves the high part. The state moves after the
        // subtraction, so each sample is compared with the state from the one before.
        const float hL = workLeft[i] - lowCutLeft;
        lowCutLeft += hL * lowCutCoefficient;
        const float hR = workRight[i] - lowCutRight;
        lowCutRight += hR * lowCutCoefficient;

        const float w = widthRamp.current, dr = dryRamp.current, we = wetRamp.current;
        widthRamp.current += widthRamp.step;
        dryRamp.current += dryRamp.step;
        wetRamp.current += wetRamp.step;

        // Moving k from one side to the other keeps the sum hL + hR and changes only the
        // difference. The dry part reads left and right before they are overwritten, since input
        // and output share the buffer.
        const float k = w * (hL - hR);
        left[i] = (hL - k) * we + dr * left[i];
        right[i] = (hR + k) * we + dr * right[i];
    }

    if (!signal)
        holdTailWhileRinging (tail, left, right, n);
}

//==============================================================================
bool EffectReverb2::setPlayParameter (int32_t row) noexcept
{
    // The lengths change at the next block; the feedback values are read every block.
    if ((row >= playSizeRow && row <= playLastLineScaleRow) ||
        (row >= playDiffusionRow && row <= playLastDiffuserScaleRow))
        ++rebuildRequests;

    return true;
}

// Runs from prepare once the context is set. The tail length is a quarter of a second here,
// against a full second in the full design.
void EffectReverb2::preparePlay() noexcept
{
    const double sr = context->sampleRate;
    tail.length = positionToIndex (0.25 * sr, 0, INT32_MAX);
    tail.counter = -1;

    // Room for the longest line and diffuser (0.4 s) and the sample being written.
    const int32_t longest = positionToIndex (0.4 * sr, 1, INT32_MAX / 8) + 1;

    for (auto& line : play.lines)
        line.setSize (longest);

    // One block serves all four stages, each with its own slice of diffuserCapacity samples. It is
    // replaced only when the capacity changes.
    if (play.diffuserMemory == nullptr || play.diffuserCapacity != longest)
    {
        play.diffuserMemory = std::make_unique<float[]> (4 * static_cast<size_t> (longest));
        play.diffuserCapacity = longest;
    }

    // The stages hold raw pointers into the block above, which are set in rebuildPlay. This
    // request makes sure they are renewed before the next sample is processed, even if no
    // parameter has changed.
    ++rebuildRequests;
}

// Takes over new lengths at the start of a block, without the fade-out of the full design, and
// empties the lines and the used part of each diffuser.
void EffectReverb2::rebuildPlay() noexcept
{
    rebuildsApplied = rebuildRequests;
    const double sr = context->sampleRate;
    const double sizeValue = clampNormalised (play.size);
    const int32_t longestLine = play.lines[0].size - 1;

    // A Size of 0 would leave a line without a sample to read: every line keeps at least one.
    for (int32_t k = 0; k < PlayReverb::numLines; ++k)
    {
        const double scale = k == 0 ? 1.0 : clampNormalised (play.lineScales[k - 1]);
        auto& line = play.lines[k];
        // At 44.1 kHz the full length is 17640 samples, so Size 0.5 with a scale of 0.86333 gives
        // about 7614.
        line.delay = std::max (1, positionToIndex (0.4 * sr * sizeValue * scale, 0, longestLine));
        line.clear();
        // The outputs carry feedback from one block to the next, so they are cleared with the
        // lines; otherwise an old value would enter the fresh ones.
        play.outputs[k] = 0.0f;
    }

    const double b = 0.4 * sr * clampNormalised (play.diffusion);

    for (int32_t i = 0; i < 4; ++i)
    {
        const double scale = i == 0 ? 1.0 : clampNormalised (play.diffuserScales[i - 1]);
        auto& stage = play.diffusers[i];
        stage.buffer =
            play.diffuserMemory.get() + static_cast<size_t> (i) * static_cast<size_t> (play.diffuserCapacity);
        // The default Diffusion of 0.1672 gives about 2949 samples at 44.1 kHz. A value of 0
        // leaves one sample, which puts the read and write positions at the same cell.
        stage.length = std::max (1, positionToIndex (b * scale, 0, play.diffuserCapacity));
        std::fill (stage.buffer, stage.buffer + stage.length, 0.0f);
        // The read trails the write by length - 1 samples.
        stage.writePosition = 0;
        stage.readPosition = stage.length - 1;
    }
}

void EffectReverb2::processPlay (AudioBus& bus, int32_t n) noexcept
{
    // Must come before anything touches the diffusers, because after prepare their buffers are
    // only valid once this has run.
    if (rebuildPending())
        rebuildPlay();

    const bool signal = (bus.usedMask & 3u) != 0;
    bool wasIdle = false;

    if (!tail.startBlock (bus, n, wasIdle))
        return;

    bus.usedMask |= stereoChannelMask (bus);
    const auto channels = writableChannels (bus, spare, n);
    float* left = channels.left;
    float* right = channels.right;

    // Feedback and coefficient values are taken from the parameters at each block, so these rows
    // need no rebuild.
    const float g1 = unitValue (play.diffuserFeedback);
    const bool scaled = play.diffuserScaleOn != 0;

    for (int32_t i = 0; i < 4; ++i)
        play.diffusers[i].coefficient =
            i == 0 || !scaled ? g1 : std::pow (g1, unitValue (play.diffuserScales[i - 1]));

    const float fb = unitValue (play.feedback);
    float* y = play.outputs;

    for (int32_t i = 0; i < n; ++i)
    {
        float h = left[i] + right[i] + 1.0e-8f;

        // At zero the input goes straight to the lines. This also keeps out the case of a zero
        // base with a zero exponent, where std::pow returns 1.
        if (g1 > 0.0f)
            for (int32_t stage = 3; stage >= 0; --stage)
                h = play.diffusers[stage].process (h);

        float sum = 0.0f;

        // The sum needs the outputs of all eight lines from the previous sample, so it is complete
        // before the loop below replaces any of them.
        for (int32_t k = 0; k < PlayReverb::numLines; ++k)
            sum += y[k];

        const float o = 0.25f * (fb * sum + h);

        // Together with o this is a Householder reflection for eight lines, scaled by the
        // feedback: each line gets a quarter of the sum less its own output. A single output of 1
        // at full feedback returns −0.75 to its line and 0.25 to the others, and 0.5625 + 7 ×
        // 0.0625 = 1, so the mixing adds no energy.
        for (int32_t k = 0; k < PlayReverb::numLines; ++k)
            y[k] = play.lines[k].delayed (o - fb * y[k]);

        left[i] += y[3] - y[7];
        right[i] += y[4] - y[5];
    }

    // With no input, the output just written decides how long the tail goes on, so this has to
    // follow the sample loop.
    if (!signal)
        holdTailWhileRinging (tail, left, right, n);
}

} // namespace OndrelEngine
