#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tallowmere
{

/** The framework's XML readers for text from outside (host state, preset files).

    The framework's UTF-8 walkers trust a sequence's lead byte, so its parser steps past the
    end of text that is not valid UTF-8, and it loops forever on a processing instruction
    followed by text inside an element. These refuse such text first and give null for it, as
    for text that does not parse; other text parses as the framework's getXmlFromBinary and
    parseXML (File) would.
*/
std::unique_ptr<juce::XmlElement> readXmlFromBinary (const void* data, int sizeInBytes);
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file);

} // namespace tallowmere
