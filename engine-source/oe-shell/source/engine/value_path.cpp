/*
 * Resolves a textual path to a module, row and element by walking down from a root module. Each
 * pass of the loop in findValueAtPath cuts out one row name, looks it up, reads an index if text
 * follows, and then returns or moves on into a child module. Failures travel back as a status,
 * which getMessage turns into text.
 */
#include <engine/value_path.h>

#include <engine/engine_text.h>
#include <engine/module.h>

namespace OndrelEngine
{
const char* ValuePathTarget::getMessage() const noexcept
{
    switch (status)
    {
        case Status::found:
            return nullptr;
        case Status::expectedIndex:
            return "Expected index in path";
        case Status::invalidIndex:
            return "Invalid index in path";
        case Status::notFound:
            break;
    }

    return "Path not found";
}

namespace
{
/** A component ends at a "/" that is not followed by another "/" (a doubled one is part of it). */
const char* endOfComponent (const char* start) noexcept
{
    auto* end = start;

    while (*end != 0)
    {
        if (*end == '/')
        {
            if (end[1] != '/')
                break;

            // Both slashes are skipped together, so "a//b/3" gives the component "a//b" and stops
            // before "/3".
            end += 2;
            continue;
        }

        ++end;
    }

    return end;
}

ValuePathTarget notFound (ValuePathTarget::Status status = ValuePathTarget::Status::notFound) noexcept
{
    ValuePathTarget target;
    target.status = status;
    return target;
}
} // namespace

ValuePathTarget findValueAtPath (Module& root, const char* path) noexcept
{
    using Status = ValuePathTarget::Status;

    if (path == nullptr)
        path = "";

    if (*path == '/')
        ++path;

    Module* current = &root;

    if (*path == 0)
        return {Status::found, current, -1, -1};

    // Indices are bounded so that a long run of digits cannot overflow.
    constexpr int32_t largestIndex = 100000000;

    for (;;)
    {
        auto* end = endOfComponent (path);

        if (end == path)
            return notFound();

        const auto row = Module::findParameter (current->parameters, path, static_cast<int32_t> (end - path));

        if (row < 0 || row >= current->parameterCount)
            return notFound();

        if (*end == 0)
            return {Status::found, current, row, -1};

        const auto& param = current->parameters[row];

        // A scalar takes no index, so further text is reported as not found and not as a missing
        // index.
        if (param.count == 1)
            return notFound();

        if (end[0] != '/' || !isDigit (end[1]))
            return notFound (Status::expectedIndex);

        const char* cursor = end + 1;
        int32_t index = 0;

        while (isDigit (*cursor))
        {
            index = index * 10 + (*cursor - '0');

            // Clamped after each digit, the next step reaches at most 1000000009, which still fits
            // in 32 bits.
            if (index > largestIndex)
                index = largestIndex;

            ++cursor;
        }

        // The index is returned as parsed. Only the descent into a child below compares it with
        // the element count.
        if (*cursor == 0)
            return {Status::found, current, row, index};

        const auto& entry = current->getValueEntries()[row];

        if (index >= entry.count)
            return notFound (Status::invalidIndex);

        // A slash with nothing behind it, as in "row/0/", names nothing.
        if (param.type != ParameterType::ModuleRef || cursor[0] != '/' || cursor[1] == 0)
            return notFound();

        auto* child = static_cast<Module**> (entry.values)[index];

        if (child == nullptr)
            return notFound();

        current = child;
        path = cursor + 1;
    }
}
} // namespace OndrelEngine
