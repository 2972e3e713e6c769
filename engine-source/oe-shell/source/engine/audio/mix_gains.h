#pragma once

namespace OndrelEngine
{
/** The dry and wet gain laws of the effects' "Mix" rows. Both give 1 and 1 at a Mix of 0.5, and
    1.414 on the one path left at either end, so that a half mix sounds as loud as either extreme.
    Mix is 0..1 (dry only .. wet only). */

/** For Mix up to 0.5 wet = 4 Mix² and dry = 1.414 − 6.624 Mix⁴; above, with a = 1 − Mix,
    wet = 1.414 − 1.656 a² and dry = 2a. Stores the wet gain and returns the dry one. */
float mixGains (float mix, float& wet) noexcept;

/** The evener law: for Mix up to 0.5 wet = 2 Mix and dry = 1.414 − 1.656 Mix²; above, with
    a = 1 − Mix, dry = 2a and wet = 1.414 − 1.656 a². Stores the wet gain and returns the dry
    one. */
float mixGainsEven (float mix, float& wet) noexcept;
} // namespace OndrelEngine
