#pragma once

#include <cmath>
#include <cstdint>

namespace OndrelEngine
{

class Module;

/** How one value of a parameter row is stored (the `type` field of a Param). */
struct ParameterType
{
    enum : int32_t
    {
        Normalized = 0, ///< 64-bit float in 0..1, mapped onto minimum..maximum by the row's kind
        Real = 1,       ///< 64-bit float in plain units
        Integer = 2,    ///< signed 32-bit integer; an enumeration when the row has items
        Text = 3,       ///< owned NUL-terminated text, the row's static default, or null
        ModuleRef = 4   ///< a child list (`count` 0) of module pointers
    };
};

/** The display rules and roles of a row (the `kind` field of a Param); only the kinds with a role in
    the module model are named here, the display rules of the others belong to the value text. */
struct ParameterKind
{
    enum : int32_t
    {
        Switch = 1,        ///< on/off switches such as "Bypass"
        Internal = 2,      ///< internal values ("Module", solo states): never read from a state text
        NotAssignable = 3, ///< values that no MIDI controller may take ("Version", "Editor Data")
        Status = 4,        ///< status values ("Voices", "Active Events"): never read from a state text
        SquareLaw = 5,     ///< ratios, depths and delay times: a square-law curve over the range
        Fader = 6,         ///< levels and volumes: a cubic fader in decibels, "maximum" at 1
        LinearGain = 7,    ///< a linear gain shown in decibels, negative for inverted phase
        Output = 8,        ///< output routing: 0 the instrument, negative an effect bus
        Pan = 9,           ///< pans, shown with their side letters
        Note = 10,         ///< key numbers, shown as note names
        Time = 11,         ///< attack, release and smoothing times on a logarithmic curve
        Frequency = 12,    ///< frequencies and reverb times on a logarithmic curve
        Balance = 13,      ///< a left/right ratio shown as a pair
        NotRead = 14,      ///< another kind that a state text never sets
        Decimals0 = 21,    ///< plain numbers with 0, 1, 2 or 4 decimals (the others show 3)
        Decimals1 = 22,
        Decimals2 = 23,
        Decimals4 = 25,
        Custom = 26        ///< the row's formatter converts its values to and from text
    };

    /** True for the kinds that the state text reader reads and ignores. */
    static bool isSkippedByReader (int32_t kind) noexcept
    {
        return kind == Internal || kind == Status || kind == NotRead;
    }
};

/** Bits of the `flags` field of a Param. */
struct ParameterFlags
{
    enum : uint32_t
    {
        Modulated = 1u,                 ///< read by modulation routing
        ModulationDestination = 2u,     ///< offers a row that is not Normalized as a routing destination
        ScriptNotified = 4u,            ///< read by the script runtime when a script sets the value
        InfinityAtMaximum = 8u,         ///< the maximum position shows as "inf"
        NeedsRenderLock = 0xe0000000u,  ///< a change at run time holds the audio render lock
        RebuildsRendering = 0xc0000000u ///< a change also rebuilds the render structures first
    };
};

//==============================================================================
/** One row of a module class's static descriptor table. A table ends with a row whose name is
    null; row 0 of every table is "Module", a Text row whose items hold the type name. Tables and
    the texts they point at are static and never freed. */
struct Param
{
    /** Custom text conversion of a row of kind Custom (script controls, hosted plug-in
        parameters). */
    class CustomDisplay
    {
    public:
        virtual ~CustomDisplay() = default;

        /** Writes the display text of a value, NUL-terminated, into a buffer of at least 256 bytes. */
        virtual void getText (char* out, double value) = 0;

        /** Returns the value that a text stands for. */
        virtual double valueFromText (const char* text) = 0;
    };

    const char* name;    ///< the name in state texts and paths ("Pitch Bend Range"); null ends a table
    const char* unit;    ///< unit shown after values, or null
    double minimum;      ///< lower bound in plain units
    double defaultValue; ///< default; normalized for Normalized rows, plain otherwise
    double maximum;      ///< upper bound in plain units
    uint32_t flags;      ///< ParameterFlags bits
    int32_t count;       ///< 1 a scalar, N > 1 a fixed array, 0 a variable-length list
    int32_t type;        ///< ParameterType; rows of a negative type are never touched by the model
    int32_t kind;        ///< ParameterKind
    const char* items;   ///< Integer rows: "|"-separated item texts from minimum; Text rows: the default text
    CustomDisplay* formatter; ///< custom conversion for kind Custom, or null

    //==============================================================================
    // Value texts: the same rules serve the host's parameter display, value paths and scripts.
    // None of them allocates.

    /** Writes the text of a value of `row`, NUL-terminated, into `out` (at least 256 bytes). The
        value is normalized (0..1) for Normalized rows, plain for Real rows and the integer for
        Integer rows. */
    static void formatValue (const Param& row, char* out, double value) noexcept;

    /** The value a text typed by a user or a script stands for, in the same form as formatValue
        takes (normalized for Normalized rows). A null or blank text gives the row's default; a
        number outside the range is held to it. */
    static double parseValue (const Param& row, const char* text) noexcept;

    /** Finds the item text of an Integer value: true with its start inside `items` and its length
        (not NUL-terminated there), false when the value has no item. */
    static bool itemText (const Param& row, int32_t value, const char*& text, int32_t& length) noexcept;

    /** True, with the item's value, when `text` equals an item exactly (case-sensitive), compared
        up to `maximumLength` characters or the text's end. */
    static bool itemValue (const Param& row, const char* text, int32_t maximumLength, int32_t& value) noexcept;
};

/** Row 0 of a table: "Module", the Text row holding the type name (an internal value). */
constexpr Param moduleTypeRow (const char* typeName) noexcept
{
    return {"Module", nullptr, 0.0, 0.0, 0.0, 0u, 1, ParameterType::Text, ParameterKind::Internal,
            typeName, nullptr};
}

/** The row that ends every table. */
inline constexpr Param endOfParams{nullptr, nullptr, 0.0, 0.0, 0.0, 0u, 0, 0, 0, nullptr, nullptr};

/** Where the values of one row are stored: one entry a row, in the module's owned entry table. */
struct ValueEntry
{
    void* values;  ///< the first value of the row inside the module's fields (a child list's item array)
    int32_t count; ///< number of stored values: the row's count, or a child list's current length
};

/** A new value handed to Module::setParameter. */
struct ValueRef
{
    /** The value in the row type's storage form: a double, an int32_t, a pointer to a text pointer,
        or a pointer to a module pointer. A null value stands for a null text or a null module. */
    const void* value;
    int32_t slot; ///< index of the value within the row (ignored for rows of count 1)
};

//==============================================================================
// Rows are stored as given (a state text, a script or an automation lane is outside input), so the
// code that turns a stored value into an index, a count, a divisor or a position limits it there,
// with these helpers. None of them allocates.

/** An Integer row's value used as an index, a count or a divisor: held to low..high. */
constexpr int32_t limitRowInteger (int32_t value, int32_t low, int32_t high) noexcept
{
    return value < low ? low : (value > high ? high : value);
}

/** A Normalized value that sets a distance or an index: held to 0..1, NaN giving 0. */
inline double clampNormalised (double value) noexcept
{
    return value >= 0.0 ? (value <= 1.0 ? value : 1.0) : 0.0; // NaN fails the first test
}

/** A computed position turned into an integer index: limited to low..high while still a floating
    point number, so that a huge, infinite or NaN position never reaches the conversion (NaN gives
    low); the fraction is truncated toward low. */
inline int32_t positionToIndex (double position, int32_t low, int32_t high) noexcept
{
    if (!(position > static_cast<double> (low)))
        return low;

    if (position >= static_cast<double> (high))
        return high;

    return static_cast<int32_t> (std::floor (position));
}

//==============================================================================
// The modulation targets of a per-voice module: its Normalized rows and its rows flagged
// ModulationDestination, numbered in row order from 0; the three header rows never count. Each
// target has one float sum in the voice's state, which the group's routings fill once per block
// and the module puts back to its start after reading it (also while bypassed): a target flagged
// Modulated is multiplied into (its sum starts at 1), every other is added to (it starts at 0).

/** The number of modulation targets of a table. */
int32_t countModulationTargets (const Param* table) noexcept;

/** The row of modulation target `target`, or -1 when the table has no such target. */
int32_t modulationTargetRow (const Param* table, int32_t target) noexcept;

/** Puts the sums of every target of `table` back to their start values. */
void resetModulationSums (const Param* table, float* sums) noexcept;

//==============================================================================
/** The child list of a ModuleRef row. Its item array is also the row's value storage, so the
    row's ValueEntry always shows the list's current items and length. The list owns its children
    and destroys them, last first, when it is cleared or destroyed. */
class ModuleList
{
public:
    ModuleList() = default;
    ~ModuleList();

    ModuleList (const ModuleList&) = delete;
    ModuleList& operator= (const ModuleList&) = delete;

    /** Makes `valueEntry` the row entry that mirrors this list (done by Module::setupParameters when
        the list is given as the row's storage). */
    void bind (ValueEntry& valueEntry) noexcept;

    /** Inserts a module at `index` (0..size). Allocates when the array is full. Returns false and
        changes nothing when the index is outside 0..size, the module is null or memory runs out. */
    bool insert (int32_t index, Module* module) noexcept;

    /** Takes the child at `index` out of the list and returns it (the caller now owns it), or null
        when the index is not below the list's length. */
    Module* remove (int32_t index) noexcept;

    /** Destroys every child, last first, and frees the item array. */
    void clear() noexcept;

    /** The change a state text or an edit asks of a child list: a null module removes the child at
        the reference's slot (returned through `removed`, now owned by the caller; null when the
        slot holds none), any other module is inserted there. Returns false, changing nothing, when
        a module would be inserted outside 0..size; the module then stays the caller's. */
    bool applyChange (const ValueRef& ref, Module*& removed) noexcept;

    int32_t size() const noexcept { return length; }
    Module* operator[] (int32_t index) const noexcept { return items[index]; }
    Module** begin() const noexcept { return items; }
    Module** end() const noexcept { return items + length; }

    Module** items = nullptr;    ///< the children; also the row's value storage
    ValueEntry* entry = nullptr; ///< the row's entry, kept equal to {items, length}

private:
    int32_t length = 0;
    int32_t capacity = 0;
    void syncEntry() noexcept;
};

//==============================================================================
/** An object that displays a module (a script control). A module has at most one attached meter. */
class ModuleMeter
{
public:
    virtual ~ModuleMeter() = default;

    /** Attaches to a module, or detaches when `module` is null; the two numbers are the meter's own. */
    virtual void attach (Module* module, double first, double second) = 0;

    /** Refreshes the display from the attached module. */
    virtual void update() = 0;

    /** The display values that a module measuring into the meter writes (an audio meter), and
        their count; both belong to the meter, which may have none (null and 0). */
    double* values = nullptr;
    int32_t valueCount = 0;
};

//==============================================================================
/** The base of every engine object. A module has no accessors for its settings: it exposes a
    static table of parameter rows plus one value entry a row pointing at its own fields, and every
    change goes through setParameter, so the class sees each change whatever its source.

    A class constructor initialises its fields, then calls setupParameters with its table and the
    address of each row's storage. Ownership: the module owns its entry table, its Text values (a
    class with Text rows calls freeTexts() from its destructor) and the children in its lists (a
    ModuleList member frees them). */
class Module
{
public:
    /** `parent` is the object that made the module: the module whose child list holds it, or, for
        the root instrument, the engine's sample pool. */
    explicit Module (void* parent) noexcept;
    virtual ~Module();

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    //==============================================================================
    /** Returns the entry table. Every generic reader and writer uses this rather than `values`, so
        a class may show values it does not store itself. */
    virtual ValueEntry* getValueEntries();

    /** Stores the value of row `row`: the single entry for changing a value. Numbers are stored as
        given (ranges are the callers' concern), a text is copied (the previous copy freed, a static
        default never), a module pointer stored (the previous child is not freed here). Returns
        false, changing nothing, when the row or the slot is outside the row's values: callers such
        as state texts are outside input. Overrides store through this base, then update derived
        state; classes with variable-length rows grow their storage first. */
    virtual bool setParameter (int32_t row, const ValueRef& ref);

    //==============================================================================
    /** Creates a module by its type name (the engine's own types, the registered types, then the
        custom-module registry), or returns null. See module_factory.h. */
    static Module* create (const char* typeName, void* parent);

    /** Returns the first row of `table` whose name matches `name`, or -1. A lower-case letter or a
        digit of the row name must be matched by itself, an upper-case letter by itself or its lower-
        case form, any other character by itself or "_". The row matches when its name ends where
        `name` ends or after `length` characters (a negative length: `name` is NUL-terminated). */
    static int32_t findParameter (const Param* table, const char* name, int32_t length);

    /** The row's value as a double (Normalized, Real or Integer rows; 0 otherwise). */
    double getNumber (int32_t row, int32_t slot = 0);

    /** The row's text (Text rows; null otherwise). */
    const char* getText (int32_t row, int32_t slot = 0);

    /** Attaches a meter, detaching the previous one (null only detaches). Attach and detach
        only while the module does not render (under the render lock, or on the audio thread
        itself): the audio thread reads `meter` without a lock. */
    void setMeter (ModuleMeter* newMeter, double first = 0.0, double second = 0.0);

    /** Audio thread, once per block of a module that shows something: copies the first `count`
        values of `shown` (as many as the meter holds; none when `shown` is null, for a module
        that wrote into the meter's values itself) and lets the meter refresh its display.
        Nothing without a meter. */
    void showOnMeter (const double* shown, int32_t count) noexcept;

    //==============================================================================
    void* parent;               ///< the object that created the module
    int32_t parameterCount = 0; ///< rows in the descriptor table
    int32_t changeCount = 0; ///< bumped by changes from outside the module's code; polled, not synchronised
    const Param* parameters = nullptr; ///< the class's descriptor table
    ValueEntry* values = nullptr;      ///< the owned entry table, one entry a row
    char* typeName = nullptr;          ///< storage of row 0, the type name
    ModuleMeter* meter = nullptr;      ///< the attached meter, or null

protected:
    /** Installs a descriptor table: counts its rows, makes the entry table, fills every row's storage
        with its default (Integer defaults truncated toward zero; Text rows the static default
        text; child lists empty) and, when `apply` is set, passes each scalar numeric row's default
        through setParameter in row order so that overrides compute their derived state.
        `storage` holds one address a row: the field or array of the row's values; for a ModuleRef row
        its ModuleList (bound to the row's entry) or null; for row 0 it may be null, the module's own
        `typeName` is used. Returns false when memory runs out (the module then has no rows). */
    bool setupParameters (const Param* table, void* const* storage, bool apply);

    /** Frees the Text values that are copies the module owns; for destructors of classes with Text
        rows (the static defaults stay). */
    void freeTexts() noexcept;
};

//==============================================================================
/** Shows what a module's meter displays once a block's work ends, on whichever path the work
    returns: a module declares one at the top of its process with the values its meter shows,
    which are read when the block is done. */
class MeterShownAtEnd
{
public:
    MeterShownAtEnd (Module& moduleToShow, const double* valuesToShow, int32_t numValues) noexcept
        : module (moduleToShow), shown (valuesToShow), count (numValues)
    {
    }

    ~MeterShownAtEnd() { module.showOnMeter (shown, count); }

    MeterShownAtEnd (const MeterShownAtEnd&) = delete;
    MeterShownAtEnd& operator= (const MeterShownAtEnd&) = delete;

private:
    Module& module;
    const double* shown;
    int32_t count;
};

} // namespace OndrelEngine
