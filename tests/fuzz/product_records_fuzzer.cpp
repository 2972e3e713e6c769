// The product catalogue archive as the service sends it (gzip) or as it comes out of the
// decompressor: cut into its "<product>" records by the splitter the import reads it with, and
// each record read through the bounded XML reader. The splitter must cut exactly where a plain
// search of the whole text would, give up on a record over its size limit and tell an archive
// cut short inside a record from one that ends between records.

#include "sv_fuzz_input.h"

#include <api/product_element_reader.h>
#include <foundation/sv_bounded_xml_reader.h>

#include <string>

using fuzzinput::require;

namespace
{
constexpr size_t maxElementBytes = 2048;

/** What a search over the whole text finds from at on: the result and the record's bounds. */
ProductElementReader::Result expectedAt (const std::string& text, size_t& at, std::string& record)
{
    static const std::string startTag ("<product>"), endTag ("</product>");
    const auto start = text.find (startTag, at);

    if (start == std::string::npos)
        return ProductElementReader::Result::end;

    const auto end = text.find (endTag, start + startTag.size());

    if (end == std::string::npos)
        return text.size() - start > maxElementBytes ? ProductElementReader::Result::oversized
                                                     : ProductElementReader::Result::truncated;

    record = text.substr (start, end + endTag.size() - start);
    at = end + endTag.size();
    return record.size() > maxElementBytes ? ProductElementReader::Result::oversized
                                           : ProductElementReader::Result::element;
}

/** The whole of a stream, as bytes. */
std::string readAll (juce::InputStream& in)
{
    juce::MemoryOutputStream out;
    out.writeFromInputStream (in, -1);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const bool gzipped = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;

    auto open = [&]() -> std::unique_ptr<juce::InputStream>
    {
        auto raw = std::make_unique<juce::MemoryInputStream> (data, size, false);

        if (!gzipped)
            return raw;

        return std::make_unique<juce::GZIPDecompressorInputStream> (raw.release(), true,
                                                                    juce::GZIPDecompressorInputStream::gzipFormat);
    };

    std::string text;
    {
        auto in = open();
        text = readAll (*in);
    }

    // The splitter straight over the decompressor, as the import reads it: the records it cuts are
    // whole and within the limit. (Damaged gzip data need not decompress to the same bytes when
    // read in other pieces, so the comparison below is made over the text read once.)
    if (gzipped)
    {
        auto in = open();
        ProductElementReader reader (*in, maxElementBytes);

        while (reader.readNext() == ProductElementReader::Result::element)
        {
            const auto element = reader.getElement();
            require (element.isEmpty() || (element.startsWith ("<product>") && element.endsWith ("</product>")
                                           && element.getNumBytesAsUTF8() <= maxElementBytes));
        }
    }

    juce::MemoryInputStream in (text.data(), text.size(), false);
    ProductElementReader reader (in, maxElementBytes);
    size_t at = 0;

    for (;;)
    {
        std::string expectedRecord;
        const auto expected = expectedAt (text, at, expectedRecord);
        const auto result = reader.readNext();
        require (result == expected);

        if (result != ProductElementReader::Result::element)
            break;

        // A record that is not UTF-8 is handed over empty, and skipped.
        const auto element = reader.getElement();

        if (juce::CharPointer_UTF8::isValidString (expectedRecord.data(), (int) expectedRecord.size()))
            require (element == juce::String::fromUTF8 (expectedRecord.data(), (int) expectedRecord.size()));
        else
            require (element.isEmpty());

        if (auto record = readBoundedXml (element))
        {
            // The import's reading of a record's identity, by exact names.
            require (record->getTagName() == "product");

            for (auto* child : record->getChildIterator())
                if (child->getTagName() == "id" || child->getTagName() == "deleted")
                    child->getAllSubText().getIntValue();
        }
    }

    return 0;
}
