#include "plugin_state.h"

#include <engine/instrument.h>
#include <engine/module.h>
#include <engine/oe_pub.h>
#include <engine/render_lock.h>
#include <engine/value_path.h>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
using Json = nlohmann::ordered_json;

constexpr uint32_t dataChunkTag = 0x64617461u;
constexpr uint32_t zoneUseChunkTag = 0x70757267u;

constexpr int firstController = 1;
constexpr int lastController = OndrelEngine::Instrument::numControllers - 1;

/** Saved parameter values are held to this many decimals: a value read back after it was set
    then differs from the saved one only far below the last of them, so it saves the same text. */
constexpr int valueDecimals = 9;

//==============================================================================
constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string toBase64 (const std::vector<uint8_t>& bytes)
{
    std::string text;
    text.reserve ((bytes.size() + 2) / 3 * 4);

    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const auto left = bytes.size() - i;
        const uint32_t group = static_cast<uint32_t> (bytes[i]) << 16 |
                               (left > 1 ? static_cast<uint32_t> (bytes[i + 1]) << 8 : 0u) |
                               (left > 2 ? static_cast<uint32_t> (bytes[i + 2]) : 0u);

        text += base64Alphabet[group >> 18 & 63];
        text += base64Alphabet[group >> 12 & 63];
        text += left > 1 ? base64Alphabet[group >> 6 & 63] : '=';
        text += left > 2 ? base64Alphabet[group & 63] : '=';
    }

    return text;
}

int base64Digit (char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

/** Strict: whole groups of four, padding only at the end, nothing outside the alphabet. */
bool fromBase64 (const std::string& text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 4 != 0)
        return false;

    bytes.clear();
    bytes.reserve (text.size() / 4 * 3);

    for (size_t i = 0; i < text.size(); i += 4)
    {
        const bool last = i + 4 == text.size();
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        uint32_t group = 0;

        for (int k = 0; k < 4; ++k)
        {
            const int digit = k >= 4 - padding ? 0 : base64Digit (text[i + static_cast<size_t> (k)]);

            if (digit < 0)
                return false;

            group = group << 6 | static_cast<uint32_t> (digit);
        }

        bytes.push_back (static_cast<uint8_t> (group >> 16));

        if (padding < 2)
            bytes.push_back (static_cast<uint8_t> (group >> 8));
        if (padding < 1)
            bytes.push_back (static_cast<uint8_t> (group));
    }

    return true;
}

//==============================================================================
std::vector<uint8_t> compress (const std::vector<uint8_t>& bytes)
{
    auto size = compressBound (static_cast<uLong> (bytes.size()));
    std::vector<uint8_t> compressed (size);

    if (compress2 (compressed.data(), &size, bytes.data(), static_cast<uLong> (bytes.size()),
                   Z_BEST_COMPRESSION) != Z_OK)
        return {};

    compressed.resize (size);
    return compressed;
}

/** Inflates one whole zlib stream (its check included) that gives exactly `size` bytes; a stream
    that ends early, goes on past `size` or is followed by anything is refused. */
bool inflateExactly (const std::vector<uint8_t>& compressed, size_t size, std::vector<uint8_t>& bytes)
{
    bytes.assign (size, 0);

    z_stream stream{};

    if (inflateInit (&stream) != Z_OK)
        return false;

    stream.next_in = const_cast<Bytef*> (compressed.data());
    stream.avail_in = static_cast<uInt> (compressed.size());
    stream.next_out = bytes.data();
    stream.avail_out = static_cast<uInt> (size);

    int result = Z_OK;

    while (result == Z_OK && stream.avail_out > 0)
        result = inflate (&stream, Z_NO_FLUSH);

    if ((result == Z_OK || result == Z_BUF_ERROR) && stream.avail_out == 0)
    {
        // Every declared byte is out: only the stream's end (and its check) may follow.
        uint8_t extra = 0;
        stream.next_out = &extra;
        stream.avail_out = 1;
        result = inflate (&stream, Z_NO_FLUSH);

        if (stream.avail_out == 0)
            result = Z_DATA_ERROR;
    }

    const bool whole = result == Z_STREAM_END && stream.avail_in == 0 && stream.total_out == size;
    inflateEnd (&stream);
    return whole;
}

//==============================================================================
/** The nesting depth of a JSON text's arrays and objects, counted outside its strings. */
bool nestsAtMost (const char* text, size_t size, int limit) noexcept
{
    int depth = 0;
    bool inString = false;

    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];

        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return true;
}

double heldForSaving (double value) noexcept
{
    if (!std::isfinite (value))
        return 0.0;

    value = std::clamp (value, 0.0, 1.0);

    char text[32];
    const auto written =
        std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, valueDecimals);
    double held = value;
    std::from_chars (text, written.ptr, held);
    return held;
}

bool savesNumber (const OndrelEngine::OEParameter& parameter)
{
    using OndrelEngine::ParameterType;
    const auto* row = parameter.getRow();

    return row != nullptr && (row->type == ParameterType::Normalized || row->type == ParameterType::Real ||
                              row->type == ParameterType::Integer);
}

bool isSaved (const OndrelEngine::OEPub& engine, const OndrelEngine::OEParameter& parameter)
{
    return (parameter.persistence & 2) != 0 && savesNumber (parameter) &&
           engine.findPublishedParameter (parameter.key) == &parameter;
}

/** What the state holds of a saved parameter: its value, or for a row of several elements (a
    script's array) every element's, each normalised as the parameter normalises element 0. */
Json savedValue (const OndrelEngine::OEParameter& parameter)
{
    const auto count = parameter.getCount();

    if (count <= 1)
        return heldForSaving (parameter.getNormalizedValue());

    auto values = Json::array();

    for (int i = 0; i < count; ++i)
        values.push_back (heldForSaving (parameter.getNormalizedValueAt (i)));

    return values;
}

/** Writes element i (from 1 on) of the parameter's row from a normalised value, converted as the
    parameter converts the value it writes into element 0. */
void setElement (OndrelEngine::OEParameter& parameter, int element, double normalised)
{
    using OndrelEngine::ParameterType;
    auto* module = parameter.getModule();
    const auto* row = parameter.getRow();

    if (module == nullptr || row == nullptr)
        return;

    const auto span = row->maximum - row->minimum;

    if (row->type == ParameterType::Integer)
    {
        const auto value = static_cast<int32_t> (row->minimum) + static_cast<int32_t> (span * normalised + 0.5);
        module->setParameter (parameter.getRowNumber(), {&value, element});
    }
    else
    {
        const double value = row->type == ParameterType::Real ? row->minimum + span * normalised : normalised;
        module->setParameter (parameter.getRowNumber(), {&value, element});
    }
}

/** The value path of a controller's row, or empty when the path would not lead back to it. */
std::string pathOfAssignment (OndrelEngine::Instrument& instrument,
                              const OndrelEngine::Instrument::ControllerAssignment& assignment)
{
    auto* module = assignment.module;

    if (module == nullptr || assignment.row < 1 || assignment.row >= module->parameterCount ||
        module->parameters[assignment.row].name == nullptr)
        return {};

    const auto path = instrument.getModulePath (module) + module->parameters[assignment.row].name;
    const auto target = OndrelEngine::findValueAtPath (instrument, path.c_str());

    if (!target.isFound() || target.module != module || target.row != assignment.row || target.index >= 0)
        return {};

    return path;
}

//==============================================================================
/** What a state restores, checked whole before any of it is applied. */
struct Restore
{
    bool hasAdditionalState = false;
    std::vector<uint8_t> additionalState;
    /** Each parameter with its saved elements (one for a value saved as a number). */
    std::vector<std::pair<OndrelEngine::OEParameter*, std::vector<double>>> values;
    std::vector<std::pair<int, std::string>> assignments;
};

std::string readAdditionalState (const Json& state, Restore& restore)
{
    const auto found = state.find ("additionalState");

    if (found == state.end())
        return {};

    if (!found->is_object())
        return "\"additionalState\" is not an object";

    const auto engineState = found->find ("ondrelEngine");

    if (engineState == found->end())
        return {};

    if (!engineState->is_object())
        return "\"ondrelEngine\" is not an object";

    const auto size = engineState->find ("uncompressedSize");
    const auto data = engineState->find ("data");

    if (size == engineState->end() || !size->is_number_unsigned())
        return "\"uncompressedSize\" is not a size";

    if (data == engineState->end() || !data->is_string())
        return "\"data\" is not a text";

    const auto bytes = size->get<uint64_t>();

    if (bytes == 0 || bytes > PluginState::maxAdditionalStateSize)
        return "\"uncompressedSize\" is out of range";

    std::vector<uint8_t> compressed;

    if (!fromBase64 (data->get_ref<const std::string&>(), compressed))
        return "\"data\" is not base64";

    if (!inflateExactly (compressed, static_cast<size_t> (bytes), restore.additionalState))
        return "\"data\" does not inflate to \"uncompressedSize\" bytes";

    if (!PluginState::isWellFormedAdditionalState (restore.additionalState))
        return "the additional state is malformed";

    restore.hasAdditionalState = true;
    return {};
}

std::string readParameters (const OndrelEngine::OEPub& engine, const Json& state, Restore& restore)
{
    const auto found = state.find ("parameters");

    if (found == state.end())
        return {};

    if (!found->is_object())
        return "\"parameters\" is not an object";

    for (const auto& [key, value] : found->items())
    {
        // A number, or one number an element of an array row.
        std::vector<double> numbers;

        for (const auto& element : value.is_array() ? value : Json::array ({value}))
        {
            if (!element.is_number())
                return "the value of parameter \"" + key + "\" is not a number or a list of numbers";

            const auto number = element.get<double>();

            if (!(number >= 0.0 && number <= 1.0))
                return "the value of parameter \"" + key + "\" is outside 0 to 1";

            numbers.push_back (number);
        }

        auto* parameter = engine.findPublishedParameter (key);

        if (parameter != nullptr && (parameter->persistence & 2) != 0 && savesNumber (*parameter) &&
            !numbers.empty())
            restore.values.emplace_back (parameter, std::move (numbers));
    }

    return {};
}

std::string readAssignments (const Json& state, Restore& restore)
{
    const auto found = state.find ("midiAssignments");

    if (found == state.end())
        return {};

    if (!found->is_array())
        return "\"midiAssignments\" is not an array";

    for (const auto& entry : *found)
    {
        if (!entry.is_object())
            return "a MIDI assignment is not an object";

        const auto path = entry.find ("path");
        const auto cc = entry.find ("cc");

        if (path == entry.end() || !path->is_string())
            return "a MIDI assignment's \"path\" is not a text";

        if (cc == entry.end() || !cc->is_number_integer())
            return "a MIDI assignment's \"cc\" is not a whole number";

        const auto controller = cc->get<int64_t>();

        if (controller < firstController || controller > lastController)
            return "a MIDI assignment's \"cc\" is outside 1 to 119";

        restore.assignments.emplace_back (static_cast<int> (controller), path->get<std::string>());
    }

    return {};
}

void apply (OndrelEngine::Instrument& instrument, const Restore& restore)
{
    if (restore.hasAdditionalState)
        instrument.setAdditionalState (restore.additionalState.data(), restore.additionalState.size());

    // A state saved when the row had another length sets the elements both have; a number sets
    // element 0 alone. The scripts' control callbacks know the values come from a recall.
    const OndrelEngine::ScriptRuntime::RecallScope recalling (instrument.getScriptRuntime());

    for (const auto& [parameter, numbers] : restore.values)
    {
        parameter->setNormalizedValue (numbers[0]);

        for (int i = 1; i < std::min (parameter->getCount(), static_cast<int> (numbers.size())); ++i)
            setElement (*parameter, i, numbers[static_cast<size_t> (i)]);
    }

    // Every assignment goes, the pending learn included; the meters stay attached.
    for (int controller = 0; controller <= lastController; ++controller)
        instrument.assignController (controller, nullptr, 0);

    for (const auto& [controller, path] : restore.assignments)
    {
        // A path this instrument does not have (or that names no single row) is passed over.
        const auto target = OndrelEngine::findValueAtPath (instrument, path.c_str());

        if (target.isFound() && target.row >= 0 && target.index < 0)
            instrument.assignController (controller, target.module, target.row);
    }
}
} // namespace

//==============================================================================
std::string PluginState::save (const OndrelEngine::OEPub& engine)
{
    const auto noLoads = engine.holdOffLoads();
    auto state = Json::object();
    auto additionalState = Json::object();
    auto parameters = Json::object();
    auto assignments = Json::array();

    if (auto* instrument = engine.getInstrument())
    {
        const auto bytes = engine.getAdditionalState (0);

        if (!bytes.empty() && bytes.size() <= maxAdditionalStateSize)
        {
            const auto compressed = compress (bytes);

            if (!compressed.empty())
                additionalState["ondrelEngine"] = {{"uncompressedSize", bytes.size()},
                                                   {"data", toBase64 (compressed)}};
        }

        for (const auto& parameter : engine.getPublishedParameters())
            if (isSaved (engine, *parameter))
                parameters[parameter->key] = savedValue (*parameter);

        for (int controller = firstController; controller <= lastController; ++controller)
        {
            const auto path = pathOfAssignment (*instrument, instrument->getController (controller));

            if (!path.empty())
                assignments.push_back ({{"path", path}, {"cc", controller}});
        }
    }

    state["additionalState"] = std::move (additionalState);
    state["parameters"] = std::move (parameters);
    state["midiAssignments"] = std::move (assignments);

    // Texts the engine holds need not be valid UTF-8; such bytes are replaced rather than refused.
    return state.dump (-1, ' ', false, Json::error_handler_t::replace);
}

std::string PluginState::load (OndrelEngine::OEPub& engine, const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return "the state is empty";

    if (size > maxStateSize)
        return "the state is too large";

    const auto* text = static_cast<const char*> (data);

    // The JSON reader takes a NUL for the end of its input, which would let anything after one
    // through unread.
    if (std::memchr (text, 0, size) != nullptr)
        return "the state holds a NUL byte";

    if (!nestsAtMost (text, size, maxNesting))
        return "the state nests too deeply";

    const auto state = Json::parse (text, text + size, nullptr, false);

    if (state.is_discarded())
        return "the state is not JSON";

    if (!state.is_object())
        return "the state is not an object";

    const auto noLoads = engine.holdOffLoads();
    auto* instrument = engine.getInstrument();

    if (instrument == nullptr)
        return "the instance has no instrument";

    Restore restore;

    for (const auto& problem : {readAdditionalState (state, restore), readParameters (engine, state, restore),
                                readAssignments (state, restore)})
        if (!problem.empty())
            return problem;

    // The audio thread skips its blocks meanwhile, so it never plays half a state (nor reads a
    // controller entry half written). While a load holds the lock the audio thread plays nothing
    // anyway, and taking it again would wait for the host to prepare the instance.
    const bool locked = !engine.holdsLoadLock() && engine.getRenderLock().lock();
    apply (*instrument, restore);

    if (locked)
        engine.getRenderLock().unlock();

    return {};
}

bool PluginState::isWellFormedAdditionalState (const std::vector<uint8_t>& bytes)
{
    size_t position = 0;

    const auto readWord = [&bytes, &position] (uint32_t& word)
    {
        if (bytes.size() - position < 4)
            return false;

        word = static_cast<uint32_t> (bytes[position]) | static_cast<uint32_t> (bytes[position + 1]) << 8 |
               static_cast<uint32_t> (bytes[position + 2]) << 16 |
               static_cast<uint32_t> (bytes[position + 3]) << 24;
        position += 4;
        return true;
    };

    for (;;)
    {
        uint32_t tag = 0;

        if (!readWord (tag))
            return false;

        if (tag == 0)
            return position == bytes.size();

        if (tag == dataChunkTag)
        {
            // The name, its zero and the padding up to a whole word; then the count and its values.
            const auto* start = bytes.data() + position;
            const auto* zero = static_cast<const uint8_t*> (std::memchr (start, 0, bytes.size() - position));

            if (zero == nullptr)
                return false;

            const auto padded = (static_cast<size_t> (zero - start) / 4 + 1) * 4;

            if (bytes.size() - position < padded)
                return false;

            position += padded;
            uint32_t count = 0;

            if (!readWord (count) || count > (bytes.size() - position) / 4)
                return false;

            position += 4 * static_cast<size_t> (count);
            continue;
        }

        if (tag == zoneUseChunkTag)
        {
            // Its words run to the zero word that ends the whole state.
            for (uint32_t word = 1; word != 0;)
                if (!readWord (word))
                    return false;

            return position == bytes.size();
        }

        return false;
    }
}
