/*
 * Builds the four kinds of condition as one class whose form selects a row table and the fields
 * its rows write to. A type name leads through formForTypeName to create, and the constructor then
 * binds the rows. Later changes go through setParameter, which corrects dependent fields before it
 * tells the host.
 */
#include <engine/containers/condition.h>

#include <engine/containers/container_host.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;

// Shared by the four tables; the order of the texts matches Next, so "And Not" is 2.
#define OE_NEXT_CONDITION_ROW                                                                                \
    {                                                                                                        \
        "Next Condition", nullptr, 0, 0, 2, 0, 1, PT::Integer, 0, "And|Or|And Not", nullptr                  \
    }

// clang-format off
constexpr Param alternateRows[] = {
    moduleTypeRow ("ConditionAlternate"),
    {"Position", nullptr, 0, 1, 999, 0, 1, PT::Integer, 0, nullptr, nullptr},
    OE_NEXT_CONDITION_ROW,
    endOfParams,
};
// clang-format on

// clang-format off
constexpr Param keyswitchRows[] = {
    moduleTypeRow ("ConditionKeyswitch"),
    {"From", nullptr, 0, 36, 127, 0, 1, PT::Integer, 10, nullptr, nullptr},
    {"To", nullptr, 0, 36, 127, 0, 1, PT::Integer, 10, nullptr, nullptr},
    OE_NEXT_CONDITION_ROW,
    endOfParams,
};
// clang-format on

// clang-format off
constexpr Param controllerRows[] = {
    moduleTypeRow ("ConditionController"),
    {"CC", nullptr, 0, 1, 127, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"From", nullptr, 0, 64, 127, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"To", nullptr, 0, 127, 127, 0, 1, PT::Integer, 0, nullptr, nullptr},
    OE_NEXT_CONDITION_ROW,
    endOfParams,
};
// clang-format on

// clang-format off
constexpr Param randomRows[] = {
    moduleTypeRow ("ConditionRandom"),
    OE_NEXT_CONDITION_ROW,
    endOfParams,
};
// clang-format on

#undef OE_NEXT_CONDITION_ROW
} // namespace

Condition::Condition (void* parentObject, Form conditionForm) noexcept
    : Module (parentObject), form (conditionForm)
{
    // Each storage array runs parallel to its row table, with null for the type name row. A row
    // added to a table needs its pointer at the same place here, or later rows would write to the
    // wrong fields.
    switch (form)
    {
        case Form::alternate:
        {
            source = alternateSource;
            void* storage[] = {nullptr, &from, &next};
            setupParameters (alternateRows, storage, false);
            // This form has no "To" row, so the range is kept one value wide.
            to = from;
            break;
        }

        case Form::keyswitch:
        {
            source = keyswitchSource;
            void* storage[] = {nullptr, &from, &to, &next};
            setupParameters (keyswitchRows, storage, false);
            break;
        }

        case Form::controller:
        {
            // Only here is source bound to a row ("CC"); the other forms set it to a fixed entry.
            void* storage[] = {nullptr, &source, &from, &to, &next};
            setupParameters (controllerRows, storage, false);
            break;
        }

        case Form::random:
        {
            source = randomSource;
            void* storage[] = {nullptr, &next};
            setupParameters (randomRows, storage, false);
            break;
        }
    }
}

Condition::~Condition()
{
    freeTexts();
}

bool Condition::formForTypeName (const char* typeName, Form& result) noexcept
{
    // The nine matched characters make index 9 readable: for the bare name "Condition" it is the
    // terminator, which falls to the default case.
    if (typeName == nullptr || std::strncmp (typeName, "Condition", 9) != 0)
        return false;

    switch (typeName[9])
    {
        case 'A':
            result = Form::alternate;
            return true;
        case 'C':
            result = Form::controller;
            return true;
        case 'K':
            result = Form::keyswitch;
            return true;
        case 'R':
            result = Form::random;
            return true;
        default:
            return false;
    }
}

Module* Condition::create (const char* typeName, void* parent)
{
    Form form;

    if (!formForTypeName (typeName, form))
        return nullptr;

    // Null also when memory runs out, so callers cannot tell that from an unknown name.
    return new (std::nothrow) Condition (parent, form);
}

bool Condition::setParameter (int32_t row, const ValueRef& ref)
{
    // The base class stores the value first; the corrections below work on the stored fields.
    if (!Module::setParameter (row, ref))
        return false;

    // "CC" indexes the controller state, and a state text may hold any number: beyond the
    // controllers it would test the positions kept after them, or read past the state.
    if (form == Form::controller)
        source = std::clamp (source, 0, 127);

    // Controller conditions never get in here: a "CC" of 130 has just become 127 instead of
    // passing for keyswitchSource.
    if (source >= 128)
    {
        // Runs for any stored row, "Next Condition" included, and before the host is told, so that
        // conditionsChanged finds a range of one value.
        if (form != Form::keyswitch)
            to = from;

        if (host != nullptr)
            host->conditionsChanged();
    }

    return true;
}

} // namespace OndrelEngine
