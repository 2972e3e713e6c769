#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace OndrelEngine
{
class Module;
struct Param;
struct ParameterDeclaration;

/** One parameter that an instrument publishes to the host: a script module's row from row 5 on.
    It reads and writes the module's own value storage and keeps no copy of the value beyond the
    last one set through it.

    The engine instance makes them after every load and keeps every build alive until it goes,
    since the shell and the script host may still hold parameters of an earlier build; those are
    detached from their module (see detach) so that they read 0 and write nothing.

    Threads: the host sets values from its own threads and the shell's listener reads them on the
    audio thread. Every read and write of a number in the module's storage is one atomic access,
    so neither side ever sees half of a double.
*/
struct OEParameter
{
    /** Writes the pending value into the module. */
    using ValueChangedFunction = std::function<void (OEParameter*)>;

    /** A parameter over row `rowNumber` of module, as that row stands now: key, name, unit,
        range (adjusted, below), steps, default and the current value. An empty displayName keeps
        the row's name with "_" shown as blanks.

        Normalized rows of kinds 5, 6, 11 and 12, and those whose minimum equals their maximum,
        are published with the range 0 to 1; any other row keeps its range and is inverted when
        its minimum is above its maximum. */
    OEParameter (Module* module, int32_t rowNumber, ValueChangedFunction valueChanged,
                 const std::string& displayName);

    //==============================================================================
    /** The stored value of element 0 as 0 to 1 (Normalized rows as stored; 0 for texts and
        modules and for a number row whose range is empty). */
    double getNormalizedValue() const noexcept;

    /** Stores x as the pending value and has the value-changed function write it into the module.
        Throws std::bad_function_call without a function (the engine always sets one). */
    void setNormalizedValue (double x);

    /** minimum + (maximum - minimum) x the normalised value. */
    double getValue() const noexcept;

    /** Sets a plain value (through toNormalized). */
    void setValue (double plain);

    /** (plain - minimum) / (maximum - minimum); 0 when the range is empty. */
    double toNormalized (double plain) const noexcept;

    double getDefaultValue() const noexcept { return defaultValue; }
    double getMinValue() const noexcept { return minimum; }
    double getMaxValue() const noexcept { return maximum; }

    /** The row's current element count (0 once detached). */
    int getCount() const noexcept;

    /** Element i as 0 to 1, or -4711.0 when i is not an element of the row. */
    double getNormalizedValueAt (int i) const noexcept;

    /** A text row's current text, " " when it is empty or null; the empty text for other rows. */
    std::string getText() const;

    /** The display text of a normalised value, as the row shows it. */
    std::string getTextForValue (double x) const;

    /** The normalised value a text stands for: a step name, else the row's own parsing, else a
        number over the range (held to 0 to 1). */
    double getValueForText (const std::string& text) const;

    /** The row, or null once detached or when the module no longer has that row. */
    const Param* getRow() const noexcept;

    Module* getModule() const noexcept { return module; }
    int32_t getRowNumber() const noexcept { return rowNumber; }

    /** Cuts the parameter off its module (the module is about to go): reads give 0 (the pending
        value for getNormalizedValue), writes only keep the pending value. */
    void detach();

    /** The normalised value last set through the parameter. */
    double getPendingValue() const noexcept { return pendingValue.load (std::memory_order_relaxed); }

    /** Shown to the user: the declared display name, else the row name with "_" shown as blanks,
        until a script renames it. Any thread but the audio thread. */
    std::string getName() const;

    /** A script's new name for the parameter; an empty one gives the row's own name back. The
        host only shows it once it is told that names changed. Any thread but the audio thread. */
    void setName (const std::string& newName);

    /** The declared category, empty when none. Any thread but the audio thread. */
    std::string getCategory() const;

    /** Takes up what the script declares about the parameter now (OEPub does it after a script
        changed a control at run time): a declared name that changed renames the parameter as
        setName does (a rename by another script stays until the declared name changes again),
        the category, the hidden parts, and the range and default the row holds now (its step
        names stay those it was published with). Never on the audio thread.
        @returns whether the name, the category, the range or the default changed, which the host
                 shows */
    bool takeDeclaration (const ParameterDeclaration& declaration);

    /** Counts the changes of the range, the default and the hidden parts that takeDeclaration
        took up, for the windows that show them. */
    uint32_t getShapeVersion() const noexcept { return shapeVersion.load (std::memory_order_acquire); }

    //==============================================================================
    /** Position in the instance's published list. */
    int index = 0;
    /** The row name with blanks as "_", lower-cased: what the host binds to. */
    std::string key;
    /** The row's unit, empty when it has none. */
    std::string unit;
    /** One name a step for stepped rows with item texts (value minimum + i for entry i). */
    std::vector<std::string> stepNames;
    /** The range and the default may change while the host's threads read them (a script that
        changes its control's range at run time): atomics. */
    std::atomic<double> minimum{0.0};
    std::atomic<double> maximum{0.0};
    /** Normalised default. */
    std::atomic<double> defaultValue{0.0};
    /** (int) (maximum - minimum) + 1 for integer rows, else 0. */
    std::atomic<int> stepCount{0};
    /** Bit 0 shown in the host, bit 1 saved with the plug-in state, bit 2 saved in presets. */
    int persistence = 7;
    /** The declared default controller 1 to 119, else -1. */
    int midiController = -1;
    /** Equal to bit 0 of persistence. */
    bool automatable = false;
    /** The host treats it as a meta parameter. */
    bool meta = false;
    /** Changes are not forwarded to the user-interface bindings. */
    bool silent = false;
    /** minimum > maximum. */
    std::atomic<bool> inverted{false};
    /** The parts of its control the script hid ("HIDE_PART_..." bits, 255 the whole control),
        as published and as takeDeclaration took them up since; the windows read it. */
    std::atomic<int> hiddenParts{0};
    ValueChangedFunction valueChanged;

private:
    friend void applyDeclaration (OEParameter& parameter, const ParameterDeclaration& declaration);

    const void* getElement (int i, int32_t& type) const noexcept;

    /** The range, steps and default of the row as it stands (the constructor's steps 1 to 5).
        @returns whether any of them changed */
    bool takeRange (const Param& row);

    Module* module = nullptr;
    int32_t rowNumber = -1;
    /** Written by the host's threads, read by the value-changed function and the audio thread. */
    std::atomic<double> pendingValue{0.0};
    /** Renamed on the script host's thread, read by the host's and the message thread; the
        category and the declared name with them. */
    std::string name;
    std::string rowName;
    std::string category;
    /** The declared name the parameter last took (empty: none). */
    std::string declaredName;
    mutable std::mutex nameLock;
    std::atomic<uint32_t> shapeVersion{0};
};

//==============================================================================
/** What a script declared about a published control beyond its row. */
struct ParameterDeclaration
{
    /** Shown instead of the row name when not empty. */
    std::string displayName;
    /** Empty when none. */
    std::string category;
    /** 0x20 shown in the host (and automatable), 0x10 saved with the plug-in state, 0x04 saved
        in presets; 0x02 together with 0x08 makes a meta parameter. */
    uint32_t flags = 0;
    /** The control's kind; 5 (a level meter) is silent. */
    int32_t kind = 0;
    /** A default MIDI controller 1 to 119; anything else is none. */
    int32_t midiController = 0;
    /** The parts of the control the script hid. */
    int32_t hiddenParts = 0;
};

/** Sets what a declaration decides on a freshly made parameter: persistence, automatable, meta,
    silent, controller, category and the hidden parts (the declared name is the constructor's). */
void applyDeclaration (OEParameter& parameter, const ParameterDeclaration& declaration);

/** The declaration of control n of a script module as it stands (an empty one for other modules
    and for rows without a control): its automation name, category, flags, kind, controller and
    hidden parts. Any thread but the audio thread. */
ParameterDeclaration readDeclaration (Module& module, int32_t n);
} // namespace OndrelEngine
