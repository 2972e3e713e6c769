#pragma once

#include <juce_core/juce_core.h>

class SqliteDB;
class SvLogger;

//==============================================================================
/**
    How a catalogue record (a "<product>" element of the archive or of a change list) becomes a
    row of the product table: for each column, the child element it is read from and the kind
    of value it holds.

    The insert statement is built once and reused through the connection's statement cache, so
    storing a record costs one bind per column and one step.
*/
class ProductFieldMapping
{
public:
    /** How a child element's text becomes a column value. */
    enum Kind
    {
        text = 0,    ///< the child's whole text; missing: the empty text
        boolean = 1, ///< 1 when the text is exactly "true", else 0; missing: 0
        integer = 2, ///< the leading decimal number of the text (0 without one); missing: -1
        xml = 3      ///< the child written as one line of XML; missing: NULL, with a warning
    };

    ProductFieldMapping() = default;

    /** The mapping of every column of the product table, in table order. */
    static std::unique_ptr<ProductFieldMapping> createForProductTable();

    /** Adds a column read from the first child of that (case-sensitive) name. Add every field
        before the first insert: the statement is built then.
    */
    void addField (const juce::String& column, const juce::String& xmlName, Kind kind);

    /** "insert or replace into products (<columns>) values (?, ..., ?)", one placeholder per
        field; built on the first call.
    */
    const juce::String& buildInsertStatement();

    /** Inserts or replaces the record's row on the calling thread's connection. A failed step
        is recorded as the warning "error inserting product" and answers false; a missing XML
        child is logged with the whole record, so that the faulty record can be found.
    */
    bool insertRecord (SqliteDB& database, const juce::XmlElement& record, SvLogger& log);

    int getNumFields() const noexcept { return columns.size(); }

private:
    juce::StringArray columns, xmlNames;
    juce::Array<int> kinds;
    juce::String insertStatement;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductFieldMapping)
};
