#pragma once

#include <engine/module.h>

#include <cstdint>

namespace OndrelEngine
{

class ContainerHost;

/** Whether a group plays a note: one integer of the instrument's controller state tested against
    a range, combined with the next condition of the group's "Conditions" list. Four forms, chosen
    by the type name: "ConditionAlternate" (round-robin position), "ConditionKeyswitch" (last
    keyswitch key), "ConditionController" (a MIDI controller's value) and "ConditionRandom"
    (random position without repeats). */
class Condition : public Module
{
public:
    enum class Form
    {
        alternate,
        controller,
        keyswitch,
        random
    };

    /** Entries of the instrument's controller state that the forms test (0..127 are controllers). */
    enum Source : int32_t
    {
        keyswitchSource = 130,
        alternateSource = 131,
        randomSource = 132
    };

    enum Next : int32_t
    {
        nextAnd = 0,
        nextOr = 1,
        nextAndNot = 2
    };

    Condition (void* parent, Form form) noexcept;
    ~Condition() override;

    /** The form a type name makes, by its tenth character ('A', 'C', 'K' or 'R'); false for other
        names. */
    static bool formForTypeName (const char* typeName, Form& form) noexcept;

    /** A factory creator for the four condition names. */
    static Module* create (const char* typeName, void* parent);

    //==============================================================================
    /** Stores a row; the alternate and random forms keep "To" equal to "From"; a condition that
        knows its instrument makes it recompute its ranges (controller conditions need none). */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** Called by the group that inserts the condition: the instrument to tell of later changes. */
    void attachToInstrument (ContainerHost* instrument) noexcept { host = instrument; }

    Form getForm() const noexcept { return form; }

    //==============================================================================
    ContainerHost* host = nullptr;
    /** The tested entry: a controller number 0..127, or one of Source. */
    int32_t source = 0;
    /** The random form's range is assigned by the instrument when it numbers its random
        conditions. */
    int32_t from = 0, to = 0;
    int32_t next = nextAnd;

private:
    const Form form;
};

} // namespace OndrelEngine
