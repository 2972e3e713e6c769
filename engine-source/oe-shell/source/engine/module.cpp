/*
 * Keeps the settings of engine modules as rows of a static parameter table, each with a value
 * entry that points at the storage of its values. setupParameters builds the entries and fills in
 * defaults, and has to succeed before rows can be read or changed. After that setParameter stores
 * changes, and getNumber and getText read through the same entries. A child list uses its item
 * array as row storage and refreshes its entry after each change. The free functions at the end
 * number the rows that modulation can reach and reset their sums.
 */
#include <engine/module.h>

#include <engine/engine_text.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace OndrelEngine
{

//==============================================================================
ModuleList::~ModuleList()
{
    // Clearing writes to the bound entry, so the entry table must still exist here. A list that is
    // a member of a derived module is destroyed before the base destructor frees that table.
    clear();
}

// Synchronises at once, so children inserted before the binding show in the entry too. The list
// keeps the entry's address, so the entry must not move while bound.
void ModuleList::bind (ValueEntry& valueEntry) noexcept
{
    entry = &valueEntry;
    syncEntry();
}

void ModuleList::syncEntry() noexcept
{
    if (entry != nullptr)
    {
        entry->values = items;
        entry->count = length;
    }
}

bool ModuleList::insert (int32_t index, Module* module) noexcept
{
    if (module == nullptr || index < 0 || index > length)
        return false;

    // Below this limit a full list has a capacity under INT32_MAX, so the growth that follows
    // yields a larger array even when it is capped.
    if (length == INT32_MAX)
        return false;

    if (length == capacity)
    {
        // Grown by half again, so that a list read from a text of n children is copied O(n) times
        // in all rather than once per child.
        const int64_t wanted = static_cast<int64_t> (capacity) + capacity / 2 + 4;
        // Computed in 64 bits because the sum may exceed an int32_t. Starting from nothing the
        // capacities are 4, 10, 19: for example 4 + 2 + 4 = 10.
        const auto newCapacity = static_cast<int32_t> (wanted < INT32_MAX ? wanted : INT32_MAX);
        auto* grown = new (std::nothrow) Module*[static_cast<size_t> (newCapacity)];

        if (grown == nullptr)
            return false;

        for (int32_t i = 0; i < length; ++i)
            grown[i] = items[i];

        delete[] items;
        items = grown;
        capacity = newCapacity;
    }

    // Runs from the end down, so each item is moved before its place is overwritten.
    for (int32_t i = length; i > index; --i)
        items[i] = items[i - 1];

    items[index] = module;
    ++length;
    syncEntry();
    return true;
}

// The array keeps its capacity, so a later insertion can reuse the freed place without allocating.
Module* ModuleList::remove (int32_t index) noexcept
{
    if (index < 0 || index >= length)
        return nullptr;

    auto* child = items[index];

    for (int32_t i = index + 1; i < length; ++i)
        items[i - 1] = items[i];

    --length;
    syncEntry();
    return child;
}

void ModuleList::clear() noexcept
{
    // Later children may refer to earlier ones (a modulator to its source), so the last goes first.
    while (length > 0)
    {
        auto* child = items[--length];
        // The child is already out of the list and its entry when its destructor runs, so code
        // reached from there does not find a half-destroyed module.
        syncEntry();
        delete child;
    }

    delete[] items;
    items = nullptr;
    capacity = 0;
    syncEntry();
}

bool ModuleList::applyChange (const ValueRef& ref, Module*& removed) noexcept
{
    removed = nullptr;
    // A null reference and a reference to a null module pointer both end up as null here, and both
    // ask for removal.
    auto* module = ref.value != nullptr ? *static_cast<Module* const*> (ref.value) : nullptr;

    if (module == nullptr)
    {
        removed = remove (ref.slot);
        return true;
    }

    return insert (ref.slot, module);
}

//==============================================================================
Module::Module (void* parentObject) noexcept : parent (parentObject) {}

Module::~Module()
{
    // Tells the meter to let go, so it does not keep a pointer to a destroyed module.
    setMeter (nullptr);
    delete[] values;
}

ValueEntry* Module::getValueEntries()
{
    return values;
}

bool Module::setupParameters (const Param* table, void* const* storage, bool apply)
{
    int32_t rows = 0;

    while (table[rows].name != nullptr)
        ++rows;

    delete[] values;
    values = new (std::nothrow) ValueEntry[static_cast<size_t> (rows)];
    parameters = table;
    // With no rows, the range checks in setParameter, getNumber and getText reject every row, so
    // the null entry table is not read.
    parameterCount = values != nullptr ? rows : 0;

    if (values == nullptr)
        return false;

    for (int32_t row = 0; row < rows; ++row)
    {
        const auto& param = table[row];
        auto& entry = values[row];
        void* address = storage != nullptr ? storage[row] : nullptr;

        if (row == 0 && address == nullptr)
            address = &typeName;

        entry.values = address;
        entry.count = param.count;

        if (param.type == ParameterType::ModuleRef)
        {
            // The row stays empty unless a list is given; binding then replaces both fields with
            // the list's items and length.
            entry.count = 0;
            entry.values = nullptr;

            if (address != nullptr)
                static_cast<ModuleList*> (address)->bind (entry);

            continue;
        }

        // Rows of a negative type keep their entry, but their storage is left as the constructor
        // set it.
        if (address == nullptr || param.type < 0)
            continue;

        for (int32_t slot = 0; slot < param.count; ++slot)
        {
            switch (param.type)
            {
                case ParameterType::Normalized:
                case ParameterType::Real:
                    static_cast<double*> (address)[slot] = param.defaultValue;
                    break;
                case ParameterType::Integer:
                    static_cast<int32_t*> (address)[slot] = static_cast<int32_t> (param.defaultValue);
                    break;
                case ParameterType::Text:
                    // The static default is shared, never copied: setParameter and freeTexts
                    // recognise it by its address.
                    static_cast<char**> (address)[slot] = const_cast<char*> (param.items);
                    break;
                default:
                    break;
            }
        }
    }

    if (apply)
    {
        // A separate pass, so an override that derives state from several rows finds defaults in
        // all of them. Called from a constructor, the virtual call reaches the override of the
        // class under construction, not that of a class derived from it.
        for (int32_t row = 0; row < rows; ++row)
        {
            const auto& param = table[row];
            auto* address = values[row].values;

            if (param.count != 1 || address == nullptr)
                continue;

            if (param.type == ParameterType::Normalized || param.type == ParameterType::Real)
            {
                const double value = *static_cast<double*> (address);
                setParameter (row, {&value, 0});
            }
            else if (param.type == ParameterType::Integer)
            {
                const int32_t value = *static_cast<int32_t*> (address);
                setParameter (row, {&value, 0});
            }
        }
    }

    return true;
}

bool Module::setParameter (int32_t row, const ValueRef& ref)
{
    if (row < 0 || row >= parameterCount)
        return false;

    const auto& param = parameters[row];
    auto* entries = getValueEntries();
    auto& entry = entries[row];
    // Scalar rows ignore the given slot: a reference with slot 7 still stores into slot 0.
    const int32_t slot = param.count == 1 ? 0 : ref.slot;

    // Fixed arrays and lists store only into existing slots: a state text is outside input.
    if (slot < 0 || slot >= entry.count || entry.values == nullptr)
        return false;

    switch (param.type)
    {
        case ParameterType::Normalized:
        case ParameterType::Real:
            if (ref.value == nullptr)
                return false;
            // One atomic store: the host sets published values from its own threads while the
            // audio thread reads them.
            {
                // copied first: clang's __atomic_store takes no pointer to a const value
                auto value = *static_cast<const double*> (ref.value);
                __atomic_store (static_cast<double*> (entry.values) + slot, &value, __ATOMIC_RELAXED);
            }
            return true;

        case ParameterType::Integer:
            if (ref.value == nullptr)
                return false;
            // The relaxed store keeps a concurrent atomic reader from seeing half a value, but it
            // does not order any other data around it.
            __atomic_store_n (static_cast<int32_t*> (entry.values) + slot, *static_cast<const int32_t*> (ref.value),
                              __ATOMIC_RELAXED);
            return true;

        case ParameterType::Text:
        {
            const char* source =
                ref.value != nullptr ? *static_cast<const char* const*> (ref.value) : nullptr;
            char* copy = nullptr;

            if (source != nullptr)
            {
                // Copied before the old text is freed: a failed copy leaves the row unchanged, and
                // the source may be the stored text itself.
                copy = duplicateText (source);

                if (copy == nullptr)
                    return false;
            }

            auto& stored = static_cast<char**> (entry.values)[slot];

            if (stored != param.items)
                freeText (stored);

            stored = copy;
            return true;
        }

        case ParameterType::ModuleRef:
            // Replaces the pointer in an occupied slot only; the list's length changes through
            // ModuleList instead.
            static_cast<Module**> (entry.values)[slot] =
                ref.value != nullptr ? *static_cast<Module* const*> (ref.value) : nullptr;
            return true;

        default:
            return false;
    }
}

void Module::freeTexts() noexcept
{
    for (int32_t row = 0; row < parameterCount; ++row)
    {
        const auto& param = parameters[row];

        if (param.type != ParameterType::Text || values[row].values == nullptr)
            continue;

        auto* texts = static_cast<char**> (values[row].values);

        for (int32_t slot = 0; slot < values[row].count; ++slot)
        {
            if (texts[slot] != param.items)
                freeText (texts[slot]);

            // Back to the shared default, so a second call finds nothing to free.
            texts[slot] = const_cast<char*> (param.items);
        }
    }
}

double Module::getNumber (int32_t row, int32_t slot)
{
    if (row < 0 || row >= parameterCount)
        return 0.0;

    const auto& entry = getValueEntries()[row];

    if (slot < 0 || slot >= entry.count || entry.values == nullptr)
        return 0.0;

    switch (parameters[row].type)
    {
        case ParameterType::Normalized:
        case ParameterType::Real:
            return static_cast<const double*> (entry.values)[slot];
        case ParameterType::Integer:
            return static_cast<const int32_t*> (entry.values)[slot];
        default:
            return 0.0;
    }
}

// Returns the stored pointer, not a copy: it is valid only until the row's text is replaced or
// freed.
const char* Module::getText (int32_t row, int32_t slot)
{
    if (row < 0 || row >= parameterCount || parameters[row].type != ParameterType::Text)
        return nullptr;

    const auto& entry = getValueEntries()[row];

    if (slot < 0 || slot >= entry.count || entry.values == nullptr)
        return nullptr;

    return static_cast<char* const*> (entry.values)[slot];
}

void Module::setMeter (ModuleMeter* newMeter, double first, double second)
{
    if (meter != nullptr && meter != newMeter)
    {
        auto* old = meter;
        // Cleared before the call, so a meter that looks back at the module while detaching finds
        // none attached. Passing the meter already attached skips this and attaches it again with
        // the new numbers.
        meter = nullptr;
        old->attach (nullptr, 0.0, 0.0);
    }

    meter = newMeter;

    if (meter != nullptr)
        meter->attach (this, first, second);
}

void Module::showOnMeter (const double* shown, int32_t count) noexcept
{
    if (meter == nullptr)
        return;

    // The copy is bounded on both sides: 8 shown values for a meter of 2 copy 2, and a negative
    // count copies none. The inner maximum keeps the upper bound from falling below 0, which
    // std::clamp requires.
    if (shown != nullptr && meter->values != nullptr)
        std::copy (shown, shown + std::clamp (count, 0, std::max (meter->valueCount, 0)), meter->values);

    meter->update();
}

//==============================================================================
int32_t Module::findParameter (const Param* table, const char* name, int32_t length)
{
    if (table == nullptr || name == nullptr)
        return -1;

    const int32_t limit = length < 0 ? INT32_MAX : length;

    for (int32_t row = 0; table[row].name != nullptr; ++row)
    {
        const char* rowName = table[row].name;

        for (int32_t i = 0;; ++i)
        {
            const char expected = rowName[i];
            // The limit is tested first, so a name without a terminator is not read past its given
            // length.
            const bool givenEnds = i >= limit || name[i] == 0;

            if (expected == 0)
            {
                // Both must end together: "Pan" does not match "Panorama", nor the other way
                // round. "pitch_bend_range" does match "Pitch Bend Range".
                if (givenEnds)
                    return row;

                break;
            }

            if (givenEnds)
                break;

            const char given = name[i];

            if (given == expected)
                continue;

            // An upper-case letter may be given in lower case; a character other than a lower-case
            // letter or a digit may be given as "_".
            if (expected >= 'A' && expected <= 'Z')
            {
                if (given != expected - 'A' + 'a')
                    break;
            }
            else if ((expected >= 'a' && expected <= 'z') || (expected >= '0' && expected <= '9') ||
                     given != '_')
            {
                break;
            }
        }
    }

    return -1;
}

//==============================================================================
namespace
{
constexpr int32_t firstOwnRow = 3; // "Module", "Bypass" and the routing list come first

// The Modulated flag alone does not make a row a target; it only chooses the start value of a
// target's sum.
bool isModulationTarget (const Param& row) noexcept
{
    return row.type == ParameterType::Normalized || (row.flags & ParameterFlags::ModulationDestination) != 0;
}

/** Rows of a table, without reading past its end for a table of fewer than the header rows. */
int32_t countRows (const Param* table) noexcept
{
    int32_t rows = 0;

    while (table != nullptr && table[rows].name != nullptr)
        ++rows;

    return rows;
}
} // namespace

int32_t countModulationTargets (const Param* table) noexcept
{
    const int32_t rows = countRows (table);
    int32_t targets = 0;

    for (int32_t row = firstOwnRow; row < rows; ++row)
        if (isModulationTarget (table[row]))
            ++targets;

    return targets;
}

int32_t modulationTargetRow (const Param* table, int32_t target) noexcept
{
    const int32_t rows = countRows (table);

    // The target number counts down on target rows only. If row 3 is Normalized, row 4 a plain
    // Integer and row 5 a flagged Real, target 1 drops to 0 at row 3, skips row 4 and returns 5;
    // target 2 runs out of rows and gives -1. A negative target never enters the loop.
    for (int32_t row = firstOwnRow; row < rows && target >= 0; ++row)
        if (isModulationTarget (table[row]) && target-- == 0)
            return row;

    return -1;
}

// Sums are packed in target order without gaps for other rows, so the array needs room for
// countModulationTargets values.
void resetModulationSums (const Param* table, float* sums) noexcept
{
    const int32_t rows = countRows (table);
    int32_t target = 0;

    for (int32_t row = firstOwnRow; row < rows; ++row)
        if (isModulationTarget (table[row]))
            sums[target++] = (table[row].flags & ParameterFlags::Modulated) != 0 ? 1.0f : 0.0f;
}

} // namespace OndrelEngine
