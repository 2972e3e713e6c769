/*
 * Compiles a script's source into a program and shows each of its controls, up to a limit, as a
 * parameter row behind the module's fixed rows. Storing the source row recompiles: the old program
 * is set aside, the new one runs its init callback, rows are built from the resulting controls,
 * and matching values are carried over. A write to a control row lands in the script variable and
 * then runs the control's callback at once or counts it for runPendingControls. Rows, value
 * entries, links and meters hold raw pointers into the program and into each other, so the order
 * of building and tearing down matters. A negative callback address stands for "no callback"
 * throughout.
 */
#include <engine/containers/script.h>

#include <engine/containers/container_support.h>
#include <engine/engine_output.h>
#include <engine/engine_text.h>
#include <engine/instrument.h>
#include <engine/script/script_compiler.h>
#include <engine/script_runtime.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;

constexpr int32_t textEditLimit = 127;

/** Row kinds of the control rows (the value text's kinds). */
enum RowKind : int32_t
{
    plainKind = 0,
    switchKind = 1,
    labelKind = 2,
    meterKind = 4,
    rangedKind = 5,
    continuousKind = 6,
    panKind = 9,
    timeFromZeroKind = 11,
    timeKind = 12,
    waveformKind = 14,
    // buildRows picks one of these four from the control's display divisor: below 2 gives the
    // first, 2 to 10 the second, 11 to 100 the third, and anything larger the last.
    divisor1Kind = 21,
    divisor10Kind = 22,
    divisor100Kind = 23,
    divisorLargeKind = 24,
    customKind = 26
};

// An empty prefix matches every text. carryValues passes the old control's name as the text and
// the new one's as the prefix.
bool startsWithIgnoringCase (const std::string& text, const std::string& prefix)
{
    if (prefix.size() > text.size())
        return false;

    // The casts matter: std::tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower (static_cast<unsigned char> (text[i])) !=
            std::tolower (static_cast<unsigned char> (prefix[i])))
            return false;

    return true;
}
} // namespace

//==============================================================================
void ScriptCustomDisplay::getText (char* out, double)
{
    // The numeric value is ignored, because the text comes from the script and not from the row's
    // value.
    copyText (out, text != nullptr ? text : "", 255);
}

double ScriptCustomDisplay::valueFromText (const char*)
{
    // A custom text has no reading back into a number, so typed text gives a constant.
    return 0.0;
}

//==============================================================================
// clang-format off
const Param Script::table[] = {
    moduleTypeRow ("Script"),
    {"Bypass", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Script Path", nullptr, 0, 0, 0, 0, 1, PT::Text, 0, nullptr, nullptr},
    {"Script", nullptr, 0, 0, 0, ContainerFlags::structural, 1, PT::Text, 20, nullptr, nullptr},
    {"Status", nullptr, 0, 0, 0, 0, 1, PT::Text, 4, nullptr, nullptr},
    endOfParams,
};
// clang-format on

Script::Script (void* parentObject) noexcept : Module (parentObject)
{
    // One storage address per table row, in the table's order. The module type row has no storage,
    // hence the leading null. Adding a row to the table means adding its address at the same place
    // here.
    void* storage[] = {nullptr, &bypass, &path, &source, &status};
    setupParameters (table, storage, false);

    // Until a program is compiled, no callback kind has an address.
    for (auto& entry : callbackEntries)
        entry = -1;
}

Script::~Script()
{
    // Only the fixed rows own texts; the control rows show the program's storage.
    parameterCount = std::min (parameterCount, static_cast<int32_t> (numFixedRows));
    // Runs after the count is cut, so the text rows of controls, which point into the program's
    // memory, are outside the range.
    freeTexts();
}

int32_t Script::getCallbackEntry (int32_t kind) const noexcept
{
    // The bounds check comes before the array access, so an unknown kind reads as having no
    // callback, just like a missing program or a bypassed callback.
    if (program == nullptr || kind < 0 || kind >= static_cast<int32_t> (ScriptCallback::count))
        return -1;

    return callbackEntries[kind];
}

int32_t Script::getNumControls() const noexcept
{
    return program != nullptr ? static_cast<int32_t> (program->controls.size()) : 0;
}

ScriptControl* Script::getControl (int32_t index) noexcept
{
    // The count is 0 without a program, so this check also guards the dereference. The pointer
    // leads into the current program and dies with it at the next recompile.
    return index >= 0 && index < getNumControls() ? &program->controls[static_cast<std::size_t> (index)] : nullptr;
}

ScriptRuntime* Script::findRuntime() const noexcept
{
    // The cast gives null when the host is not an instrument. Callers have to handle a script
    // without a runtime.
    auto* instrument = dynamic_cast<Instrument*> (findContainerHost (this));
    return instrument != nullptr ? &instrument->getScriptRuntime() : nullptr;
}

//==============================================================================
bool Script::setParameter (int32_t row, const ValueRef& ref)
{
    // Control rows start right after the fixed ones: with five fixed rows, row 5 is control 0 and
    // row 7 is control 2.
    if (row >= numFixedRows && row < parameterCount)
    {
        const auto index = row - numFixedRows;
        auto* control = getControl (index);

        if (control == nullptr)
            return false;

        // Labels and waveforms are text rows as well, but they only display, so a write to them is
        // refused.
        if (parameters[row].type == PT::Text)
        {
            // A text edit's text goes into the variable's own element.
            if (control->valueType != ScriptControl::textEditValue)
                return false;

            auto& variable = program->variables[static_cast<std::size_t> (control->variable)];
            // The reference holds the address of a text pointer, not the text itself. A null at
            // either level stores an empty text.
            const char* text = ref.value != nullptr ? *static_cast<const char* const*> (ref.value) : nullptr;

            if (variable.texts == nullptr)
                return false;

            copyText (variable.texts, text != nullptr ? text : "", textEditLimit);
            controlChanged (index, true);
            return true;
        }

        if (parameters[row].type == PT::Normalized)
        {
            if (ref.value == nullptr)
                return false;

            auto& variable = program->variables[static_cast<std::size_t> (control->variable)];
            // The host writes from its own thread while the audio thread reads: whole stores.
            auto normalized = std::clamp (*static_cast<const double*> (ref.value), 0.0, 1.0);
            // The exact position is kept even when the integer below does not change, so a fine
            // movement of the host's control is not lost.
            __atomic_store (&control->normalized, &normalized, __ATOMIC_RELAXED);

            // Adding 0.5 before the cast rounds to the nearest step. With a range of -50 to 50 and
            // a normalized 0.25, 100 × 0.25 + 0.5 = 25.5 becomes 25, and adding the minimum gives
            // -25.
            const auto span = static_cast<float> (static_cast<int32_t> (control->maximum - control->minimum));
            const auto value = static_cast<int32_t> (span * static_cast<float> (normalized) + 0.5f) + control->minimum;

            if (variable.integers == nullptr)
                return false;

            // Small moves often round to the same integer: in that range 0.252 still gives -25.
            // The callback is then skipped unless updates are forced, and the write still counts
            // as successful.
            if (value == variable.integers[0] && !forceUpdates)
                return true;

            __atomic_store_n (&variable.integers[0], value, __ATOMIC_RELAXED);
            controlChanged (index, true);
            return true;
        }

        // Integer rows have entries that point straight at the variable's integers, so the base
        // class writes the script's variable itself and only the callback is left to do.
        if (!Module::setParameter (row, ref))
            return false;

        controlChanged (index, true);
        return true;
    }

    // The base class stores first, because setBypass and recompile read the new values from the
    // members.
    if (!Module::setParameter (row, ref))
        return false;

    switch (row)
    {
        case bypassRow:
            setBypass();
            break;

        // Of the fixed rows, only the source text triggers a compile. The path and the status are
        // merely stored.
        case scriptRow:
            recompile();
            break;

        default:
            break;
    }

    return true;
}

void Script::controlChanged (int32_t index, bool)
{
    auto* control = getControl (index);

    // A control without a callback needs no further work, since its variable already holds the new
    // value.
    if (control == nullptr || control->callbackAddress < 0)
        return;

    auto* runtime = findRuntime();

    // From the runtime's own thread (a script, the audio thread) the callback runs now; a change
    // from another thread, or from inside a control's callback, waits for the audio thread, which
    // runs it before its next events.
    const bool recalled = runtime != nullptr && runtime->isRecallingParameters();

    if (runtime != nullptr && runtime->isDispatching() && runningDirect == 0)
    {
        // The recall state is saved and put back because this call can be nested in a dispatch
        // that is itself recalling. The callback sees it set if either the outer state or this
        // change comes from a recall.
        const bool wasRecalling = runtime->recallingState;
        runtime->recallingState = wasRecalling || recalled;
        runControlCallback (*control);
        runtime->recallingState = wasRecalling;
        return;
    }

    // Set before the count goes up, so a pass that sees the pending change also finds its recall
    // mark.
    if (recalled)
        control->pendingFromRecall.store (true);

    // The control's own count rises before the script's total. In the other order a pass could
    // clear the total, find this control still at zero, and leave the change behind with nothing
    // in the total to announce it.
    control->pendingChanges.fetch_add (1);
    pendingControlChanges.fetch_add (1);

    if (runtime != nullptr)
        runtime->controlChangePending();
}

void Script::runControlCallback (ScriptControl& control) noexcept
{
    auto* runtime = findRuntime();

    if (runtime == nullptr || control.callbackAddress < 0)
        return;

    // The runtime addresses scripts by their position in its list. A script that is not in the
    // list runs as slot 0.
    int32_t slot = 0;

    for (int32_t i = 0; i < runtime->getNumScripts(); ++i)
        if (runtime->getScript (i) == this)
            slot = i;

    // A control callback belongs to no note or controller event, so none is passed.
    runtime->runCallback (*this, slot, control.callbackAddress, nullptr, true);
}

// With onlySynchronous set, only controls marked synchronous run. The others keep their pending
// counts for a later full pass.
void Script::runPendingControls (bool onlySynchronous) noexcept
{
    if (program == nullptr)
        return;

    // Cleared before the controls are looked at: a change counted while they are walked stays
    // counted for the next pass.
    pendingControlChanges.store (0);
    // Counts controls that were left waiting, not their changes: one control with three changes
    // and one with a single change give 2.
    int32_t left = 0;

    for (auto& control : program->controls)
    {
        if (control.pendingChanges.load() <= 0)
            continue;

        if (onlySynchronous && !control.synchronous)
        {
            ++left;
            continue;
        }

        // Several changes since the last block run the callback once, on the latest value.
        control.pendingChanges.store (0);
        // The mark is taken and cleared in one step, so it applies to this run and does not leak
        // into the control's next change.
        const bool recalled = control.pendingFromRecall.exchange (false);
        auto* runtime = findRuntime();

        // Lets the callback and whatever it triggers know whether the value came from a recall. It
        // is cleared again before the next control, which may have been changed by hand.
        if (runtime != nullptr)
            runtime->recallingState = recalled;

        runControlCallback (control);

        if (runtime != nullptr)
            runtime->recallingState = false;
    }

    // Added rather than stored, because other threads may have counted new changes since the total
    // was cleared, and a plain store would erase them.
    if (left > 0)
        pendingControlChanges.fetch_add (left);
}

void Script::setBypass() noexcept
{
    if (program == nullptr)
        return;

    // Bypass silences these four kinds only. Control callbacks run by their own address and keep
    // working, so a bypassed script still reacts to its controls.
    for (const auto kind : {ScriptCallback::note, ScriptCallback::release, ScriptCallback::controller,
                            ScriptCallback::polyAt})
    {
        const auto index = static_cast<int32_t> (kind);
        const auto address = program->getCallbackAddress (kind);
        // Leaving bypass takes the address from the program again, so nothing has to be remembered
        // while the entries are -1.
        callbackEntries[index] = bypass != 0 ? -1 : address;
    }
}

//==============================================================================
void Script::recompile()
{
    auto* runtime = findRuntime();
    auto* instrument = dynamic_cast<Instrument*> (findContainerHost (this));

    // The old assignments are released while the old controls still exist, as they name this
    // module's rows, which are about to go. Controller 0 is left out, matching the assignment at
    // the end, where 0 means that a control has no controller.
    if (getNumControls() > 0)
    {
        if (instrument != nullptr)
            for (int32_t controller = 1; controller < Instrument::numControllers; ++controller)
                if (instrument->getController (controller).module == this)
                    instrument->assignController (controller, nullptr, 0);
    }

    if (runtime != nullptr)
        runtime->reset();

    // The old level meters leave the modules they show: the new program attaches its own.
    for (auto& link : links)
        link.meter = nullptr;

    meters.clear();

    // The old program stays until the new controls have taken over its values.
    auto previous = std::move (program);
    // The control rows point at names and integers of the old program, so they are dropped before
    // it can be freed. From here until buildRows the module shows its fixed rows alone.
    installFixedRows();

    for (auto& entry : callbackEntries)
        entry = -1;

    // "Status" holds the messages of this compile only.
    const char* noText = nullptr;
    Module::setParameter (statusRow, {&noText, 0});

    std::string message;
    program = ScriptCompiler::compile (source != nullptr ? source : "", message, builtinTable);

    // Messages are stored and printed whether or not a program came back. An absent message leaves
    // the status empty.
    if (!message.empty())
    {
        const char* text = message.c_str();
        Module::setParameter (statusRow, {&text, 0});
        EngineOutput::printLine (status);
        EngineOutput::printLine ("");
    }

    // An empty source without a program is a normal state and prints nothing.
    if (program == nullptr && source != nullptr && source[0] != 0)
        EngineOutput::printLine ("Script failed to load!");

    if (program != nullptr)
    {
        for (int32_t kind = 0; kind < static_cast<int32_t> (ScriptCallback::count); ++kind)
            callbackEntries[kind] = program->getCallbackAddress (static_cast<ScriptCallback> (kind));

        // The links get their final size here, before the variables receive pointers to them.
        // Growing the vector later would leave those pointers dangling.
        links.assign (program->controls.size(), ControlLink{});

        for (std::size_t i = 0; i < links.size(); ++i)
        {
            links[i].script = this;
            links[i].index = static_cast<int32_t> (i);
            program->variables[static_cast<std::size_t> (program->controls[i].variable)].control = &links[i];
        }

        // Needs the links in place: the meters are sized from them and each one is stored in its
        // control's link.
        makeMeters();

        // The init callback runs before buildRows, so the rows start from the values and control
        // settings that it leaves behind.
        const auto init = program->getCallbackAddress (ScriptCallback::init);

        if (init >= 0 && runtime != nullptr)
        {
            auto* event = runtime->allocateEvent();

            if (event != nullptr)
                event->kind = 0;

            int32_t slot = 0;

            for (int32_t i = 0; i < runtime->getNumScripts(); ++i)
                if (runtime->getScript (i) == this)
                    slot = i;

            const auto result = runtime->runCallback (*this, slot, init, event, true);
            // Handed back before the result is examined, so both outcomes release it.
            runtime->returnEvent (event);

            if (result.status == ScriptRunResult::failed)
            {
                if (status != nullptr && status[0] != 0)
                    EngineOutput::printLine (status);

                // A failed init discards the new program, and the old one is not brought back: the
                // module ends up with its fixed rows only. The program goes before the links
                // because its variables point at them.
                meters.clear();
                program.reset();
                links.clear();

                for (auto& entry : callbackEntries)
                    entry = -1;
            }

            // What "on init" queued runs now.
            if (program != nullptr)
                runtime->runScheduler (0);
        }
        else if (init >= 0)
        {
            // Without a runtime the interpreter runs init directly on the script's own context,
            // with no event and no scheduler pass afterwards.
            ScriptPosition position;
            const auto result = ScriptInterpreter::start (*program, context, init, true, position);

            if (result.status == ScriptRunResult::failed)
            {
                meters.clear();
                program.reset();
                links.clear();

                for (auto& entry : callbackEntries)
                    entry = -1;
            }
        }
    }

    // The addresses were filled in above without regard to bypass, so an active bypass is applied
    // again here.
    if (bypass != 0)
        setBypass();

    buildRows();

    // Comes after buildRows, which derives each normalized value from the new program. Carried
    // values therefore win over both the declared defaults and what init set.
    if (previous != nullptr && program != nullptr)
        carryValues (*previous);

    previous.reset();

    // Assignments name row numbers, so they wait until the rows exist. Controls beyond the row
    // limit have no row to assign.
    if (instrument != nullptr && program != nullptr)
        for (int32_t i = 0; i < getNumControls() && i < maxControlRows; ++i)
            if (const auto controller = program->controls[static_cast<std::size_t> (i)].midiController; controller > 0)
                instrument->assignController (controller, this, rowOfControl (i));
}

void Script::makeMeters()
{
    meters.clear();
    // One slot per control, left null for those that are not meters, so a control's index also
    // finds its meter.
    meters.resize (links.size());

    for (std::size_t i = 0; i < links.size(); ++i)
    {
        const auto& control = program->controls[i];

        if (control.valueType != ScriptControl::meterValue)
            continue;

        const auto& variable = program->variables[static_cast<std::size_t> (control.variable)];
        meters[i] = std::make_unique<ScriptMeter> (variable.getNumElements());
        links[i].meter = meters[i].get();
    }
}

void Script::installFixedRows()
{
    // Back to the five fixed rows, keeping their values.
    auto* entries = new (std::nothrow) ValueEntry[numFixedRows];

    // On failed allocation the current rows stay as they are, since nothing has been changed yet.
    if (entries == nullptr)
        return;

    // Copies the entries, which are pointers to storage and counts; the stored values themselves
    // do not move. The old array is deleted only after this.
    std::copy (values, values + numFixedRows, entries);
    delete[] values;
    values = entries;
    parameters = table;
    parameterCount = numFixedRows;
    // The vectors are emptied last, because the parameter pointer may have led into this one until
    // it was set back to the table.
    rows.clear();
    rowItems.clear();
    rowTexts.clear();
    displays.clear();
}

void Script::buildRows()
{
    installFixedRows();

    // Controls past the limit get no row, but they keep their variables and callbacks.
    const auto count = std::min (getNumControls(), maxControlRows);

    if (count == 0)
        return;

    rows.assign (table, table + numFixedRows);
    rows.reserve (static_cast<std::size_t> (numFixedRows + count + 1));
    // Both vectors are sized once, before the loop takes addresses inside them. Growing them would
    // invalidate the joined texts and the text pointers that rows and entries refer to.
    rowItems.assign (static_cast<std::size_t> (count), std::string());
    rowTexts.assign (static_cast<std::size_t> (count), nullptr);
    std::vector<ValueEntry> entries (values, values + numFixedRows);

    for (int32_t i = 0; i < count; ++i)
    {
        auto& control = program->controls[static_cast<std::size_t> (i)];
        auto& variable = program->variables[static_cast<std::size_t> (control.variable)];
        const auto elements = variable.getNumElements();

        Param row{};
        row.name = control.name.c_str();
        row.unit = control.unit;
        row.minimum = control.minimum;
        row.defaultValue = control.defaultValue;
        row.maximum = control.maximum;
        row.count = 1;
        row.type = PT::Integer;
        row.kind = plainKind;

        // The starting point for each control is a plain integer row on the variable's first
        // integer. The cases below change what differs.
        ValueEntry entry{variable.integers, 1};

        if (!control.items.empty())
        {
            // Item texts become a single list separated by bars: "Sine" and "Saw" give "Sine|Saw".
            // The row points at this string, so it has to live as long as the row.
            auto& joined = rowItems[static_cast<std::size_t> (i)];

            for (std::size_t k = 0; k < control.items.size(); ++k)
                joined += (k > 0 ? "|" : "") + control.items[k];

            row.items = joined.c_str();
        }

        const double span = static_cast<double> (control.maximum) - control.minimum;
        const auto value = variable.integers != nullptr ? variable.integers[0] : 0;
        auto normalizedOver = [&] (double range, bool zeroGivesZero)
        {
            // An empty range cannot be divided by. Depending on the type it gives 0 or the plain
            // distance from the minimum, which normalizedRow then clamps to 0 or 1.
            if (range == 0.0)
                return zeroGivesZero ? 0.0 : (value - control.minimum) / 1.0;

            return (value - control.minimum) / range;
        };

        auto textRow = [&] (int32_t kind, char* text)
        {
            // An entry needs the address of a text pointer, so each text row gets a lasting one
            // here rather than a local variable.
            auto& pointer = rowTexts[static_cast<std::size_t> (i)];
            pointer = text;
            row.type = PT::Text;
            row.kind = kind;
            // The row's default is its own storage: nothing treats it as an owned copy.
            row.items = text;
            entry = {&pointer, 1};
        };

        auto normalizedRow = [&] (int32_t kind, double minimum, double maximum, double normalized)
        {
            // The row's value runs from 0 to 1 while its minimum and maximum hold the range to
            // show. A default of 0 in a declared range of -50 to 50 becomes 0.5.
            row.type = PT::Normalized;
            row.kind = kind;
            row.minimum = minimum;
            row.maximum = maximum;
            row.defaultValue =
                span != 0.0 ? std::clamp ((control.defaultValue - control.minimum) / span, 0.0, 1.0) : 0.0;
            control.normalized = std::clamp (normalized, 0.0, 1.0);
            entry = {&control.normalized, 1};
        };

        if (elements > 1 && control.valueType != ScriptControl::meterValue)
        {
            // An array stays an integer row with one value per element. It has no normalized copy,
            // so readValue declines it.
            row.count = elements;
            entry = {variable.integers, elements};
        }
        else
        {
            switch (control.valueType)
            {
                case ScriptControl::switchValue:
                    row.kind = switchKind;
                    // A button has a single state, hence a maximum of 0; other switches have two.
                    row.maximum = control.kind == ScriptControl::button ? 0 : 1;

                    if (row.items == nullptr)
                        row.items = "Off|On";
                    break;

                case ScriptControl::continuousValue:
                    normalizedRow (continuousKind, control.minimum, control.displayMaximum,
                                   normalizedOver (span, false));
                    break;

                case ScriptControl::integerValue:
                {
                    const auto m = control.displayDivisor;
                    // A divisor of 0 counts as 1. A declared range of 0 to 1000 with a divisor of
                    // 100 is shown as 0 to 10.
                    const auto divisor = m == 0 ? 1.0 : static_cast<double> (m);
                    const auto kind = m < 2 ? divisor1Kind : m <= 10 ? divisor10Kind : m <= 100 ? divisor100Kind
                                                                                                 : divisorLargeKind;
                    normalizedRow (kind, control.minimum / divisor, control.maximum / divisor,
                                   normalizedOver (span, false));

                    if (control.minimum < 0)
                    {
                        if (std::strcmp (control.unit, "L/R") == 0)
                        {
                            row.kind = panKind;
                            // The row's unit points at this same array, so clearing it also
                            // removes the unit from the row. The comparison has to come first.
                            control.unit[0] = 0;
                        }
                        else if (control.unit[0] != 0 && std::strchr (control.unit + 1, '|') != nullptr)
                        {
                            // A bar after the unit's first character, as in "L|R", also selects
                            // the pan display, but here the unit is kept.
                            row.kind = panKind;
                        }
                    }
                    break;
                }

                case ScriptControl::menuValue:
                    break;

                case ScriptControl::labelValue:
                    textRow (labelKind, variable.texts != nullptr ? variable.texts : control.displayText);
                    break;

                case ScriptControl::timeValue:
                {
                    // The second pair is divided by 1000 for display: 500 and 20000 show as 0.5 to
                    // 20. A minimum of 0 shows as 0.01 and selects the kind that starts from zero,
                    // as does a negative minimum.
                    const auto minimum = std::abs (control.secondMinimum / 1000.0);
                    normalizedRow (control.secondMinimum <= 0 ? timeFromZeroKind : timeKind,
                                   minimum == 0.0 ? 0.01 : minimum, std::abs (control.secondMaximum / 1000.0),
                                   normalizedOver (span, true));
                    break;
                }

                case ScriptControl::rangedValue:
                    // prop_squared's row follows the square-law curve; prop_linear's runs straight
                    // between the two ends, with the decimals the square law would show.
                    normalizedRow (control.linear ? (control.secondMaximum <= 10 ? plainKind : divisor100Kind)
                                                  : rangedKind,
                                   control.secondMinimum, control.secondMaximum, normalizedOver (span, true));
                    break;

                case ScriptControl::meterValue:
                    normalizedRow (meterKind, control.meterRange ? -50.0 : row.minimum, row.maximum,
                                   normalizedOver (span, false));

                    // The row shows what its meter measures: one value per element.
                    if (const auto k = static_cast<std::size_t> (i); k < meters.size() && meters[k] != nullptr)
                    {
                        auto& shownBy = *meters[k];
                        row.count = shownBy.getNumValues();
                        row.defaultValue = 0.0;
                        entry = {shownBy.getShown(), shownBy.getNumValues()};
                    }
                    break;

                case ScriptControl::textEditValue:
                    textRow (plainKind, variable.texts != nullptr ? variable.texts : control.displayText);
                    break;

                case ScriptControl::waveformValue:
                    textRow (waveformKind, control.displayText);
                    break;

                default:
                    break;
            }
        }

        const bool readOnly = (control.flags & ScriptControl::displayOnlyFlag) != 0 &&
                              (control.flags & ScriptControl::readOnlyFlag) == 0;

        // Changes the look only: the row keeps its type, range and storage. A waveform keeps its
        // own kind, which draws it.
        if (readOnly && control.valueType != ScriptControl::waveformValue)
            row.kind = meterKind;

        // Decided last, so a custom text overrides the kinds chosen above. Text rows are left out
        // because they show their text directly, sometimes from this very buffer.
        if (control.displayText[0] != 0 && row.type != PT::Text)
        {
            // Held by pointer so that a formatter's address stays valid while the list grows.
            displays.push_back (std::make_unique<ScriptCustomDisplay> (control.displayText));
            row.kind = customKind;
            row.formatter = displays.back().get();
        }

        // Rows and entries grow together, so one row number indexes both.
        rows.push_back (row);
        entries.push_back (entry);
    }

    // The end marker has no entry, which is why the parameter count is taken from the entries and
    // not from the rows.
    rows.push_back (endOfParams);

    auto* entryTable = new (std::nothrow) ValueEntry[entries.size()];

    // If this allocation fails, the fixed rows installed at the start remain in use.
    if (entryTable == nullptr)
        return;

    std::copy (entries.begin(), entries.end(), entryTable);
    delete[] values;
    values = entryTable;
    // The row vector must not grow after this, as the module reads its rows through this pointer.
    parameters = rows.data();
    parameterCount = static_cast<int32_t> (entries.size());
}

// Brings an existing row in line after a script changed the control's range or default. The row is
// edited in place, so pointers to it stay valid; its kind, items and element count do not change.
void Script::reshapeControlRow (int32_t index) noexcept
{
    auto* control = getControl (index);
    const auto rowNumber = rowOfControl (index);

    // While init runs, the control rows do not exist yet and this returns. buildRows later picks
    // up the changed declaration.
    if (control == nullptr || rowNumber >= parameterCount ||
        static_cast<std::size_t> (rowNumber) >= rows.size())
        return;

    auto& row = rows[static_cast<std::size_t> (rowNumber)];
    auto& variable = program->variables[static_cast<std::size_t> (control->variable)];
    const auto elements = variable.getNumElements();

    // A switch keeps its two values, a meter shows what it measures, and a text has no range.
    if (row.type == PT::Text || variable.isText() || variable.integers == nullptr ||
        control->valueType == ScriptControl::meterValue ||
        (control->valueType == ScriptControl::switchValue && elements <= 1))
        return;

    // The host and the audio thread read the row while the script changes it: whole stores.
    const auto store = [] (double& field, double value)
    { __atomic_store (&field, &value, __ATOMIC_RELAXED); };
    const auto minimum = control->minimum;
    // std::clamp requires a lower bound no greater than the upper one. A range declared as 10 to 5
    // therefore holds values at 10.
    const auto maximum = std::max (control->minimum, control->maximum);

    for (int32_t i = 0; i < std::max (1, elements); ++i)
    {
        // Values outside the new range are pulled to its nearest end, and only those that differ
        // are written.
        const auto held = std::clamp (variable.integers[i], minimum, maximum);

        if (held != variable.integers[i])
            __atomic_store_n (&variable.integers[i], held, __ATOMIC_RELAXED);
    }

    if (row.type == PT::Integer)
    {
        store (row.minimum, minimum);
        store (row.maximum, control->maximum);
        store (row.defaultValue, control->defaultValue);
    }
    else
    {
        // As buildRows gives each value type its range: the shown range follows the declared one
        // for continuous and integer rows; times and ranged numbers show their second pair.
        if (control->valueType == ScriptControl::continuousValue)
        {
            store (row.minimum, control->minimum);
            store (row.maximum, control->displayMaximum);
        }
        else if (control->valueType == ScriptControl::integerValue)
        {
            const auto divisor =
                control->displayDivisor == 0 ? 1.0 : static_cast<double> (control->displayDivisor);
            store (row.minimum, control->minimum / divisor);
            store (row.maximum, control->maximum / divisor);
        }

        const double span = static_cast<double> (control->maximum) - control->minimum;
        const bool zeroGivesZero = control->valueType == ScriptControl::timeValue ||
                                   control->valueType == ScriptControl::rangedValue;
        store (row.defaultValue,
               span != 0.0 ? std::clamp ((control->defaultValue - control->minimum) / span, 0.0, 1.0) : 0.0);

        // The position is derived again from the clamped value: 50 in a range of 0 to 100 is 0.5,
        // and after the range grows to 0 to 200 it is 0.25.
        const auto value = static_cast<double> (variable.integers[0]) - control->minimum;
        auto normalized = std::clamp (span != 0.0 ? value / span : (zeroGivesZero ? 0.0 : value), 0.0, 1.0);
        __atomic_store (&control->normalized, &normalized, __ATOMIC_RELAXED);
    }

    // Listeners are told after all the stores, so they read the new range together with the new
    // position.
    declarationChanged();

    if (auto* runtime = findRuntime())
        runtime->notifyParameterChanged (this, rowNumber);
}

void Script::carryValues (ScriptProgram& previous)
{
    const auto previousCount = static_cast<int32_t> (previous.controls.size());

    if (previousCount == 0)
        return;

    // Continuing after the last match pairs equal names in order: with two controls called "Gain"
    // on both sides, the first new one takes the first old one and the second takes the second.
    int32_t searchStart = 0;

    for (int32_t i = 0; i < getNumControls(); ++i)
    {
        auto& control = program->controls[static_cast<std::size_t> (i)];
        auto& variable = program->variables[static_cast<std::size_t> (control.variable)];

        // Only controls declared persistent keep their values across a compile. Text variables
        // start afresh.
        if ((control.flags & ScriptControl::persistentFlag) == 0 || variable.isText() ||
            variable.integers == nullptr)
            continue;

        // From after the last match, wrapping around once.
        for (int32_t step = 0; step < previousCount; ++step)
        {
            // With four old controls and a start of 3, the candidates are 3, 0, 1 and 2.
            const auto candidateIndex = (searchStart + step) % previousCount;
            auto& candidate = previous.controls[static_cast<std::size_t> (candidateIndex)];

            // The old name may be longer than the new one: an old "Cutoff Freq" matches a new
            // "Cutoff", but not the reverse. Range, value type and kind must be equal, so that the
            // old number keeps its meaning.
            if (!startsWithIgnoringCase (candidate.name, control.name) || candidate.minimum != control.minimum ||
                candidate.maximum != control.maximum || candidate.valueType != control.valueType ||
                candidate.kind != control.kind)
                continue;

            const auto& old = previous.variables[static_cast<std::size_t> (candidate.variable)];

            if (old.integers != nullptr && !old.isText())
            {
                // Arrays of different length share their common part: 8 old and 4 new elements
                // copy 4. Extra new elements keep what the new program gave them.
                const auto elements = std::max (1, std::min (old.getNumElements(), variable.getNumElements()));

                if (!std::equal (old.integers, old.integers + elements, variable.integers))
                    std::copy (old.integers, old.integers + elements, variable.integers);
            }

            // Copied instead of recomputed, because it can hold a finer position than the integer.
            control.normalized = candidate.normalized;
            searchStart = (candidateIndex + 1) % previousCount;

            // Called directly and not through controlChanged, so the script reacts to the carried
            // value now instead of queuing it. It runs for a match even if the value was already
            // equal.
            if (control.callbackAddress >= 0)
                runControlCallback (control);

            break;
        }
    }
}

bool Script::ControlLink::readValue (int32_t& value) noexcept
{
    // A false result tells the caller that there is no separate value here and the variable itself
    // holds it.
    auto* control = script->getControl (index);

    // Only a normalised row keeps the value apart from the variable.
    if (control == nullptr || index + numFixedRows >= script->parameterCount ||
        script->parameters[index + numFixedRows].type != PT::Normalized ||
        control->valueType == ScriptControl::meterValue)
        return false;

    double normalized = 0.0;
    __atomic_load (&control->normalized, &normalized, __ATOMIC_RELAXED);
    // The same rounding as in setParameter, so both directions agree: 0 to 127 at 0.5 gives 63.5 +
    // 0.5 = 64.
    const auto span = static_cast<float> (static_cast<int32_t> (control->maximum - control->minimum));
    value = static_cast<int32_t> (span * static_cast<float> (normalized) + 0.5f) + control->minimum;
    return true;
}

void Script::ControlLink::variableChanged() noexcept
{
    // A script changed the variable: the row's normalised value follows it.
    auto* control = script->getControl (index);

    if (control == nullptr)
        return;

    // Updates the row's position only. No callback runs from here, so a script that sets its own
    // control does not trigger itself through this path.
    const auto& variable = script->program->variables[static_cast<std::size_t> (control->variable)];

    if (variable.isText() || variable.integers == nullptr)
        return;

    const double span = static_cast<double> (control->maximum) - control->minimum;

    // With an empty range there is no position to compute, and the old one stays.
    if (span != 0.0)
    {
        // The first element alone decides the position, and it is pinned to the ends: 150 in a
        // range of 0 to 100 gives 1.0, while the variable keeps 150.
        auto normalized = std::clamp ((variable.integers[0] - control->minimum) / span, 0.0, 1.0);
        __atomic_store (&control->normalized, &normalized, __ATOMIC_RELAXED);
    }
}

} // namespace OndrelEngine
