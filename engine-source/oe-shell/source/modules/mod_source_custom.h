#pragma once

#include <engine/modulation/mod_source.h>

namespace OndrelEngine
{

/** A drawn curve of up to 16 segments. Its "Curve" row holds the point count, the loop start, the
    loop end and then 17 points of (level, time, curve); with loop start < loop end < count the
    curve is an envelope that holds in its loop while the note is held and then runs to its end. */
class ModSourceCustom : public ModSource
{
public:
    explicit ModSourceCustom (void* owner) noexcept;
    ~ModSourceCustom() override;

    bool setParameter (int32_t row, const ValueRef& ref) override;

    enum Row : int32_t
    {
        syncRow = 3,
        curveRow
    };

    /** Elements of the "Curve" row: the header, then the points. */
    static constexpr int32_t countElement = 0;
    static constexpr int32_t loopStartElement = 1;
    static constexpr int32_t loopEndElement = 2;
    static constexpr int32_t firstPointElement = 3;
    static constexpr int32_t maxPoints = 17;
    static constexpr int32_t curveElements = firstPointElement + 3 * maxPoints;
    /** The last segment ends at the next point's level, so 17 points hold 16 segments. */
    static constexpr int32_t maxSegments = maxPoints - 1;

    static const Param table[];

    double curve[curveElements]{};

private:
    Segment points[maxPoints];

    void updateHeader() noexcept;
    void updatePointValue (int32_t element) noexcept;
};

} // namespace OndrelEngine
