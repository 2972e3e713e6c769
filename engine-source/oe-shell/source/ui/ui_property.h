#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

class UiContext;

/** The value a control property holds or reads through its binding; a new one is the double 0.0.
    The parameter operations produce index 0 (a number), 3 (a text) and 4 (a list of numbers). */
using UiPropertyValue = std::variant<double,                    // 0
                                     int,                       // 1
                                     bool,                      // 2
                                     std::string,               // 3
                                     std::vector<double>,       // 4
                                     std::vector<int>,          // 5
                                     std::vector<bool>,         // 6
                                     std::vector<std::string>>; // 7

//==============================================================================
/**
    One entry of a control model's property table: a plain stored value, or a binding to a
    script binding (an object and a property of the script's binding table) or to an instrument
    parameter (by its id).

    Reads of a bound entry go through the binding; writes of a bound entry go to the binding
    (a script binding gets the value posted to the script thread; an instrument parameter is set
    through UiContext::setParameterValue, which tells the other bindings of that parameter).

    Threads: the table is built on the script thread; controls read and write it on the message
    thread.
*/
class UiProperty
{
public:
    enum class Kind
    {
        plain = 0,
        scriptBinding = 1,
        parameter = 2
    };

    /** A plain entry without value. */
    UiProperty() = default;

    /** A plain entry holding value. */
    explicit UiProperty (UiPropertyValue value);

    /** A bound entry for the script binding objectName.propertyName of the context's script. */
    static UiProperty forScriptBinding (UiContext* context, std::string objectName, std::string propertyName);

    /** A bound entry for the instrument parameter with this id. */
    static UiProperty forParameter (UiContext* context, int32_t parameterId);

    //==============================================================================
    /** The current value: a plain entry's stored value, a script binding's cached value, an
        instrument parameter's value (UiContext::parameterValue; the number 0.0 for an id without
        a parameter). */
    UiPropertyValue getValue() const;

    /** The value converted to the result type; the default for an entry without value (and for
        a value that has no such form: a text read as a number, say). Numbers read as text are
        written as "%f" writes them; a list read as text is the default followed by its
        elements' texts. */
    std::string getString (const std::string& defaultValue) const;
    int getInt (int defaultValue) const;
    bool getBool (bool defaultValue) const;
    double getDouble (double defaultValue) const;
    std::vector<double> getDoubles (const std::vector<double>& defaultValue) const;
    std::vector<uint8_t> getBytes (const std::vector<uint8_t>& defaultValue) const;

    /** For a parameter entry the parameter's value names, or a one-element list holding the
        entry's text when it has none; else the value as a list of texts, or the default. */
    std::vector<std::string> getStrings (const std::vector<std::string>& defaultValue) const;

    /** For a parameter entry the parameter's text for its current value; else getString with an
        empty default for an entry with a value, otherwise the default. */
    std::string getDisplayText (const std::string& defaultValue) const;

    /** The empty text for a parameter entry (parameters carry no unit label here), else the
        default. */
    std::string getUnitText (const std::string& defaultValue) const;

    //==============================================================================
    /** Writes a value: a plain entry stores it, a script binding gets it posted, a parameter
        entry sets the parameter in its plain units (UiContext::setParameterValue). */
    void setInt (int value);
    void setDouble (double value);
    void setBool (bool value);
    void setString (const std::string& value);

    /** Writes a list: a plain entry stores it, a script binding gets it posted. A parameter
        entry hands a list of numbers on to its parameter (UiContext::setParameterValues: one
        value takes the list's last entry, several take it entry by entry) and ignores a list of
        texts. */
    void setDoubles (std::vector<double> values);
    void setStrings (std::vector<std::string> values);

    //==============================================================================
    /** For a parameter entry its exposed-to-host flag, else false. */
    bool isAutomatable() const;

    /** For a parameter entry its inverted flag, else the default. */
    bool isParameterInverted (bool defaultValue) const;

    /** For a parameter entry its step interval unless that is -1, else the default. */
    double parameterInterval (double defaultValue) const;

    /** For a parameter entry: the parameter back to its default (UiContext::resetParameterToDefault);
        else nothing. */
    void resetToDefault();

    //==============================================================================
    bool isBound() const noexcept { return bound; }
    Kind getKind() const noexcept { return kind; }
    UiContext* getContext() const noexcept { return context; }
    int32_t getParameterId() const noexcept { return parameterId; }
    const std::string& getBindingObject() const noexcept { return bindingObject; }
    const std::string& getBindingProperty() const noexcept { return bindingProperty; }

    /** The stored value of a plain entry. */
    const UiPropertyValue& getStoredValue() const noexcept { return value; }

private:
    /** A number or flag: posted to its script binding, set on its parameter, or stored. */
    template <typename Value, typename Posted>
    void setScalar (Value newValue, Posted posted);

    /** Whether the entry has a value: set for a stored value and for every binding. */
    bool bound = false;
    Kind kind = Kind::plain;
    UiContext* context = nullptr;
    UiPropertyValue value;
    std::string bindingObject, bindingProperty;
    int32_t parameterId = -1;
};

/** A control model's property table, by property name. */
using UiPropertyTable = std::map<std::string, UiProperty>;
