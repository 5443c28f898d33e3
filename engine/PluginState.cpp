#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

std::unique_ptr<juce::XmlElement> ReferenceProcessor::createStateXml()
{
    auto xml = std::make_unique<juce::XmlElement> ("TallowmereReference");
    xml->setAttribute ("version", 1);
    if (auto controls = parameters.copyState().createXml())
        xml->addChildElement (controls.release());
    return xml;
}

bool ReferenceProcessor::applyStateXml (const juce::XmlElement& xml)
{
    if (! xml.hasTagName ("TallowmereReference") || xml.getIntAttribute ("version") != 1)
        return false;

    auto* controls = xml.getChildByName ("Controls");
    if (controls == nullptr)
        return false;

    parameters.replaceState (juce::ValueTree::fromXml (*controls));
    return true;
}

bool ReferenceProcessor::savePreset (const juce::File&, juce::String&) { return false; }
bool ReferenceProcessor::loadPreset (const juce::File&, juce::String&) { return false; }
bool ReferenceProcessor::copyReferenceToLibrary (int, juce::String&) { return false; }
void ReferenceProcessor::applyAnalyzerPreset (int) {}

juce::File ReferenceProcessor::getPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tallowmere/Reference/Presets");
}

juce::File ReferenceProcessor::getReferenceFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Tallowmere References");
}

} // namespace tallowmere
