#pragma once

#include <engine/containers/script.h>
#include <engine/engine_text.h>
#include <engine/instrument.h>

#include <vector>

namespace engine_test
{
/** A script module whose rows after the five fixed ones are given by the test, as a compiled
    script's controls would make them, each with storage of its own. Joins an instrument's
    "Scripts" like any script. */
class RowScript final : public OndrelEngine::Script
{
public:
    static constexpr int maxElements = 8;

    RowScript (void* owner, const std::vector<OndrelEngine::Param>& controlRows) : Script (owner)
    {
        using namespace OndrelEngine;

        rows.assign (Script::table, Script::table + numFixedRows);
        rows.insert (rows.end(), controlRows.begin(), controlRows.end());
        rows.push_back (endOfParams);
        storage.resize (controlRows.size());

        std::vector<void*> addresses{nullptr, &bypass, &path, &source, &status};

        for (size_t i = 0; i < controlRows.size(); ++i)
        {
            auto& slot = storage[i];
            const auto type = controlRows[i].type;
            addresses.push_back (type == ParameterType::Integer ? static_cast<void*> (slot.integers)
                                 : type == ParameterType::Text  ? static_cast<void*> (slot.texts)
                                                                : static_cast<void*> (slot.numbers));
        }

        setupParameters (rows.data(), addresses.data(), false);
    }

    ~RowScript() override
    {
        freeTexts();
        // The base frees its fixed rows' texts from its own table: ours goes with this object.
        parameters = Script::table;
        parameterCount = numFixedRows;
    }

    /** The control rows store their values as given, as the plain model does. */
    bool setParameter (int32_t row, const OndrelEngine::ValueRef& ref) override
    {
        if (row >= numFixedRows)
            return Module::setParameter (row, ref);

        return Script::setParameter (row, ref);
    }

    /** Puts the script at the end of the instrument's "Scripts"; the list owns it then. */
    static RowScript& addTo (OndrelEngine::Instrument& instrument,
                             const std::vector<OndrelEngine::Param>& controlRows)
    {
        using namespace OndrelEngine;
        const auto listRow = Instrument::getListRow (Instrument::List::scripts);
        auto* script = new RowScript (&instrument, controlRows);
        Module* raw = script;
        instrument.setParameter (listRow, {&raw, instrument.getList (Instrument::List::scripts).size()});
        return *script;
    }

    struct Storage
    {
        double numbers[maxElements] = {};
        int32_t integers[maxElements] = {};
        char* texts[maxElements] = {};
    };

    std::vector<OndrelEngine::Param> rows;
    std::vector<Storage> storage;
};

/** A control row: count 1 unless given, no flags, no formatter. */
inline OndrelEngine::Param controlRow (const char* name, int32_t type, double minimum, double defaultValue,
                                       double maximum, int32_t kind = 0, const char* unit = nullptr,
                                       const char* items = nullptr, int32_t count = 1)
{
    return {name, unit, minimum, defaultValue, maximum, 0u, count, type, kind, items, nullptr};
}
} // namespace engine_test
