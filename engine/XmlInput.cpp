#include "engine/XmlInput.h"

namespace tallowmere
{

namespace
{
    // The framework's copyXmlToBinary: this number, the text's length, then the text.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    bool isValidUtf8 (const void* data, size_t size)
    {
        return size <= (size_t) std::numeric_limits<int>::max()
            && juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) size);
    }

    /** The framework's parser never gets past a processing instruction inside an element when
        text follows it: it rolls back to before the instruction and stops at its '<', forever.
        Documents of ours hold no instruction but the leading declaration.
    */
    bool hasNoInnerProcessingInstruction (const juce::String& text)
    {
        auto body = text.trimStart();

        if (body.startsWith ("<?"))
        {
            const auto end = body.indexOf (2, "?>");

            if (end < 0)
                return false;

            body = body.substring (end + 2);
        }

        return ! body.contains ("<?");
    }

    std::unique_ptr<juce::XmlElement> parseCheckedText (const juce::String& text)
    {
        if (! isValidUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()) || ! hasNoInnerProcessingInstruction (text))
            return {};

        return juce::parseXML (text);
    }
}

std::unique_ptr<juce::XmlElement> readXmlFromBinary (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (textLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto size = juce::jmin (sizeInBytes - 8, textLength);

    if (! isValidUtf8 (text, (size_t) size))
        return {};

    return parseCheckedText (juce::String::fromUTF8 (text, size));
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes) || bytes.isEmpty())
        return {};

    const auto* start = static_cast<const juce::uint8*> (bytes.getData());
    const auto isUtf16 = bytes.getSize() >= 2
                         && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (start)
                             || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (start));

    // UTF-16 text is converted code unit by code unit, which always gives well-formed UTF-8.
    if (! isUtf16 && ! isValidUtf8 (bytes.getData(), bytes.getSize()))
        return {};

    return parseCheckedText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

} // namespace tallowmere
