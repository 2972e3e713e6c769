/*
 * Presents one module row as a parameter that can be read, written, named and converted to and
 * from text. Reads of the current value go to the module's own storage, while the setters fill
 * pendingValue and leave the rest to valueChanged. The conversions between plain and normalised
 * values rest on the minimum and maximum that takeRange sets. Access to the row goes through
 * getRow, so after detach the object stays usable but finds no row. readDeclaration gathers from a
 * script control the details that applyDeclaration and takeDeclaration accept.
 */
#include <engine/oe_parameter.h>

#include <engine/containers/script.h>
#include <engine/engine_text.h>
#include <engine/module.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OndrelEngine
{
namespace
{
// The host writes from its own threads while the audio thread reads: one atomic access each, so
// that a double is never seen half written.
double loadNumber (const void* element, int32_t type) noexcept
{
    // Any type but Integer is read as a double, so the type passed in has to be the one getElement
    // reported for this element.
    if (type == ParameterType::Integer)
    {
        int32_t value;
        __atomic_load (static_cast<const int32_t*> (element), &value, __ATOMIC_RELAXED);
        return value;
    }

    double value;
    __atomic_load (static_cast<const double*> (element), &value, __ATOMIC_RELAXED);
    return value;
}

bool isKindPublishedAsUnitRange (int32_t kind) noexcept
{
    return kind == ParameterKind::SquareLaw || kind == ParameterKind::Fader || kind == ParameterKind::Time ||
           kind == ParameterKind::Frequency;
}

// Lowers ASCII letters only, whatever the locale: "Filter Cutoff" becomes "filter_cutoff". A null
// name gives an empty key.
std::string makeKey (const char* rowName)
{
    std::string key (rowName != nullptr ? rowName : "");

    for (auto& c : key)
    {
        if (c == ' ')
            c = '_';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    }

    return key;
}

// Replaces in the other direction from makeKey and keeps the case: "LFO_Rate" becomes "LFO Rate".
std::string makeName (const char* rowName)
{
    std::string name (rowName != nullptr ? rowName : "");
    std::replace (name.begin(), name.end(), '_', ' ');
    return name;
}

/** The "|"-separated tokens of a step text. */
std::vector<std::string> splitItems (const char* items)
{
    std::vector<std::string> tokens;
    const char* start = items;

    for (;;)
    {
        // Empty tokens are kept so that positions still match step numbers: "A||B" gives "A", ""
        // and "B". The text must not be null, and the result holds at least one token.
        const char* end = std::strchr (start, '|');

        if (end == nullptr)
        {
            tokens.emplace_back (start);
            return tokens;
        }

        tokens.emplace_back (start, static_cast<size_t> (end - start));
        start = end + 1;
    }
}

std::string formatted (const Param& row, double value)
{
    char text[256];
    Param::formatValue (row, text, value);
    return text;
}

// Returned by getNormalizedValueAt for an index outside the row's values, which keeps that case
// apart from the 0.0 given when there is no readable number.
constexpr double outsideTheRow = -4711.0;

/** Rows with more steps than this are named by their value texts, not by a list. */
constexpr int maxStepNames = 65536;
} // namespace

//==============================================================================
OEParameter::OEParameter (Module* owner, int32_t row, ValueChangedFunction function,
                          const std::string& displayName)
    : valueChanged (std::move (function)), module (owner), rowNumber (row)
{
    const auto* param = getRow();

    if (param == nullptr)
        return;

    // The key comes from the row's own name, not from displayName, so renaming a parameter leaves
    // its key unchanged.
    key = makeKey (param->name);
    rowName = makeName (param->name);
    name = displayName.empty() ? rowName : displayName;
    declaredName = displayName;
    unit = param->unit != nullptr ? param->unit : "";
    // Has to come before pendingValue is filled, because getNormalizedValue divides by the range
    // set here.
    takeRange (*param);
    // Only normalised rows are published over 0 to 1, and those are read as stored.
    pendingValue.store (getNormalizedValue(), std::memory_order_relaxed);

    // Entry i is the step of value minimum + i, which is the item text at position i: the value
    // texts count items from the minimum too, so a name and its value text always agree.
    if (const int steps = stepCount; param->type == ParameterType::Integer && param->items != nullptr &&
                                     steps > 0 && steps <= maxStepNames)
    {
        auto tokens = splitItems (param->items);
        // Makes the list exactly one entry per step: 4 steps with "Low|Mid" get two empty names at
        // the end, and surplus tokens are dropped.
        tokens.resize (static_cast<size_t> (steps));
        stepNames = std::move (tokens);
    }
}

// Returns true when the range, default or step count differs from what was held. The constructor
// ignores the result; takeDeclaration uses it to report a reshaped row.
bool OEParameter::takeRange (const Param& param)
{
    // The script may be changing the row on the audio thread: whole loads.
    const auto load = [] (const double& field)
    {
        double value;
        __atomic_load (&field, &value, __ATOMIC_RELAXED);
        return value;
    };

    const auto low = load (param.minimum);
    const auto high = load (param.maximum);
    const auto rowDefault = load (param.defaultValue);
    int steps = 0;

    // Both ends count, hence the + 1: 0 to 127 gives 128 steps. The upper clamp is one below the
    // largest int, so that the addition cannot overflow.
    if (param.type == ParameterType::Integer)
        steps = static_cast<int> (std::clamp (high - low, -2147483647.0, 2147483646.0)) + 1;

    // A default is held normalised: a real row from 20 to 220 with default 70 gives 50 / 200 =
    // 0.25. With equal limits the row's default is taken as it stands, which avoids a division by
    // zero.
    const double normalisedDefault = param.type == ParameterType::Normalized || low == high
                                         ? rowDefault
                                         : (rowDefault - low) / (high - low);
    const bool unitRange =
        param.type == ParameterType::Normalized && (low == high || isKindPublishedAsUnitRange (param.kind));
    const double shownLow = unitRange ? 0.0 : low;
    const double shownHigh = unitRange ? 1.0 : high;

    const bool changed = shownLow != minimum || shownHigh != maximum || normalisedDefault != defaultValue ||
                         steps != stepCount;
    minimum = shownLow;
    maximum = shownHigh;
    defaultValue = normalisedDefault;
    stepCount = steps;
    // A reversed range keeps its order in minimum and maximum. The formulas still work: from 10
    // down to 0, a stored 4 normalises to -6 / -10 = 0.6.
    inverted = !unitRange && low > high;
    return changed;
}

// Checks module, row number and table on each call, so callers need only test for null. The
// pointer leads into the module's own table and must not be kept beyond the module's life.
const Param* OEParameter::getRow() const noexcept
{
    if (module == nullptr || rowNumber < 0 || rowNumber >= module->parameterCount ||
        module->parameters == nullptr)
        return nullptr;

    return &module->parameters[rowNumber];
}

// Sets type only once the row and the index have proved valid; on an earlier null return the
// caller's value is untouched. Rows that are not numeric, such as Text, also give null.
const void* OEParameter::getElement (int i, int32_t& type) const noexcept
{
    const auto* param = getRow();

    if (param == nullptr)
        return nullptr;

    const auto& entry = module->getValueEntries()[rowNumber];

    if (i < 0 || i >= entry.count || entry.values == nullptr)
        return nullptr;

    type = param->type;

    switch (type)
    {
        case ParameterType::Normalized:
        case ParameterType::Real:
            return static_cast<const double*> (entry.values) + i;
        case ParameterType::Integer:
            return static_cast<const int32_t*> (entry.values) + i;
        default:
            return nullptr;
    }
}

double OEParameter::getNormalizedValue() const noexcept
{
    // A detached parameter has no stored value left to read, so it answers with the last value
    // set.
    if (module == nullptr)
        return getPendingValue();

    int32_t type = -1;
    const auto* element = getElement (0, type);

    if (element == nullptr)
        return 0.0;

    const auto stored = loadNumber (element, type);

    if (type == ParameterType::Normalized)
        return stored;

    return minimum == maximum ? 0.0 : (stored - minimum) / (maximum - minimum);
}

double OEParameter::getNormalizedValueAt (int i) const noexcept
{
    if (i < 0 || i >= getCount())
        return outsideTheRow;

    int32_t type = -1;
    const auto* element = getElement (i, type);

    if (element == nullptr)
        return 0.0;

    const auto stored = loadNumber (element, type);
    return type == ParameterType::Normalized ? stored : (stored - minimum) / (maximum - minimum);
}

// The value is stored before the callback runs, so that valueChanged can read it from the
// parameter. x is not clamped. While attached, getNormalizedValue keeps returning the module's
// stored value until that itself changes.
void OEParameter::setNormalizedValue (double x)
{
    pendingValue.store (x, std::memory_order_relaxed);
    valueChanged (this);
}

double OEParameter::getValue() const noexcept
{
    return minimum + (maximum - minimum) * getNormalizedValue();
}

void OEParameter::setValue (double plain)
{
    pendingValue.store (toNormalized (plain), std::memory_order_relaxed);
    valueChanged (this);
}

double OEParameter::toNormalized (double plain) const noexcept
{
    return minimum == maximum ? 0.0 : (plain - minimum) / (maximum - minimum);
}

int OEParameter::getCount() const noexcept
{
    return getRow() != nullptr ? module->getValueEntries()[rowNumber].count : 0;
}

std::string OEParameter::getText() const
{
    const auto* param = getRow();

    if (param == nullptr || param->type != ParameterType::Text)
        return {};

    const char* text = module->getText (rowNumber);
    // A text row with missing or empty text gives a single space, so an empty result means that
    // this is not a text row.
    return text != nullptr && text[0] != 0 ? std::string (text) : std::string (" ");
}

std::string OEParameter::getTextForValue (double x) const
{
    const auto* param = getRow();

    if (param == nullptr)
        return {};

    switch (param->type)
    {
        case ParameterType::Normalized:
            return formatted (*param, x);
        case ParameterType::Real:
            // The row shows plain values: a normalised x is taken through the range first.
            return formatted (*param, minimum + (maximum - minimum) * x);
        case ParameterType::Integer:
            // Rounds to the nearest whole step: for 1 to 5, x = 0.4 lies at 2.6, and floor (3.1)
            // shows 3.
            return formatted (*param, std::floor ((maximum - minimum) * x + minimum + 0.5));
        case ParameterType::Text:
        {
            const char* text = module->getText (rowNumber);
            return text != nullptr ? std::string (text) : std::string();
        }
        default:
            return {};
    }
}

double OEParameter::getValueForText (const std::string& text) const
{
    const auto* param = getRow();

    // Position i of n names maps to i / (n - 1), so the fourth of five gives 0.75; a single name
    // gives 0 instead of 0 / 0. With duplicate names the first wins. A text that matches no name
    // falls through to the number parsing below.
    if (!stepNames.empty())
    {
        // Steps beyond the step text have no name, so an empty text names none of them.
        for (size_t i = 0; i < stepNames.size(); ++i)
            if (!stepNames[i].empty() && stepNames[i] == text)
                return stepNames.size() == 1
                           ? 0.0
                           : static_cast<double> (i) / static_cast<double> (stepNames.size() - 1);
    }
    else if (param != nullptr)
    {
        const auto parsed = Param::parseValue (*param, text.c_str());

        // Integer and real rows parse to plain values; the caller wants them normalised like the
        // normalised rows' own parse.
        if ((param->type == ParameterType::Integer || param->type == ParameterType::Real) &&
            minimum != maximum)
            return (parsed - minimum) / (maximum - minimum);

        return parsed;
    }

    // Reached when no step name matched, or when there are neither names nor a row. The text is
    // taken as a plain number and clamped: for steps 0 to 4, "3" gives 0.75 and "9" gives 1.
    const auto number = text.empty() ? 0.0 : parseNumber (text.c_str(), nullptr);

    if (minimum == maximum || !std::isfinite (number))
        return 0.0;

    return std::clamp ((number - minimum) / (maximum - minimum), 0.0, 1.0);
}

std::string OEParameter::getName() const
{
    const std::lock_guard<std::mutex> guard (nameLock);
    return name;
}

void OEParameter::setName (const std::string& newName)
{
    const std::lock_guard<std::mutex> guard (nameLock);
    // An empty name brings back the row's own name. declaredName is left alone, which matters to
    // takeDeclaration.
    name = newName.empty() ? rowName : newName;
}

std::string OEParameter::getCategory() const
{
    const std::lock_guard<std::mutex> guard (nameLock);
    return category;
}

bool OEParameter::takeDeclaration (const ParameterDeclaration& declaration)
{
    const auto* row = getRow();

    if (row == nullptr)
        return false;

    bool shown = false;

    {
        const std::lock_guard<std::mutex> guard (nameLock);

        // Compared with the last declared name, not the current one: a name given through setName
        // survives until the declaration itself changes.
        if (declaration.displayName != declaredName)
        {
            declaredName = declaration.displayName;
            const auto renamed = declaredName.empty() ? rowName : declaredName;
            shown = shown || renamed != name;
            name = renamed;
        }

        if (declaration.category != category)
        {
            category = declaration.category;
            shown = true;
        }
    }

    const bool reshaped = takeRange (*row);
    // exchange returns the previous parts, so storing and comparing are one atomic step.
    const bool rehidden = hiddenParts.exchange (declaration.hiddenParts) != declaration.hiddenParts;

    if (reshaped || rehidden)
        shapeVersion.fetch_add (1, std::memory_order_release);

    // A change of hiddenParts alone raises shapeVersion but is not reported here; the result
    // covers name, category and range.
    return shown || reshaped;
}

void OEParameter::detach()
{
    module = nullptr;
    rowNumber = -1;
    // A callable that does nothing, not an empty std::function: the setters call it unchecked, and
    // an empty one would throw.
    valueChanged = [] (OEParameter*) {};
}

//==============================================================================
void applyDeclaration (OEParameter& parameter, const ParameterDeclaration& declaration)
{
    const auto flags = declaration.flags;
    // The three bits are remapped independently and added: flags 0x30 give 1 + 2 = 3, flags 0x24
    // give 1 + 4 = 5.
    parameter.persistence =
        ((flags & 0x20u) != 0 ? 1 : 0) + ((flags & 0x04u) != 0 ? 4 : 0) + ((flags & 0x10u) != 0 ? 2 : 0);
    parameter.automatable = (flags & 0x20u) != 0;
    // Both bits, 0x08 and 0x02, have to be set; either one alone is not enough.
    parameter.meta = (flags & 0x0au) == 0x0au;
    parameter.silent = declaration.kind == 5;

    // A number outside 1 to 119 leaves the parameter's present controller as it is.
    if (declaration.midiController >= 1 && declaration.midiController <= 119)
        parameter.midiController = declaration.midiController;

    // An empty category keeps the present one here, whereas takeDeclaration would clear it.
    if (!declaration.category.empty())
    {
        const std::lock_guard<std::mutex> guard (parameter.nameLock);
        parameter.category = declaration.category;
    }

    parameter.hiddenParts = declaration.hiddenParts;
}

ParameterDeclaration readDeclaration (Module& module, int32_t n)
{
    ParameterDeclaration declaration;
    auto* script = dynamic_cast<Script*> (&module);
    auto* control = script != nullptr ? script->getControl (n) : nullptr;

    // Modules that are not scripts, and rows without a control, yield a default declaration, not
    // an error.
    if (control == nullptr)
        return declaration;

    declaration.displayName = control->automationName.read();
    declaration.category = control->category.read();
    declaration.flags = control->flags;
    declaration.kind = control->kind;
    declaration.midiController = control->midiController;
    declaration.hiddenParts = __atomic_load_n (&control->hiddenParts, __ATOMIC_RELAXED);
    return declaration;
}
} // namespace OndrelEngine
