#include "engine/ReferenceProcessor.h"
#include "engine/XmlInput.h"

#include <cmath>

namespace tallowmere
{

namespace
{
    const juce::String rootTag { "TallowmereReference" };
    constexpr int stateVersion = 1;

    const juce::String savePresetFailed { "Could not save preset." };
    const juce::String notAPreset { "This is not a Reference preset." };
    const juce::String relinkFirst { "Relink the missing file first." };
    const juce::String referenceFolderFailed { "Could not create reference folder." };
    const juce::String copyReferenceFailed { "Could not copy reference." };

    /** A real attribute, or the default when it is missing or not a finite number, so that a
        damaged document can never put NaN or infinity into a band edge, offset or gain.
    */
    double readReal (const juce::XmlElement& xml, juce::StringRef name, double defaultValue)
    {
        const auto value = xml.getDoubleAttribute (name, defaultValue);
        return std::isfinite (value) ? value : defaultValue;
    }

    //==============================================================================
    struct AnalyzerPreset
    {
        const char* parameterId;
        float values[3];
    };

    // Index 0 is also used for every unknown type (with the ceiling exception below).
    constexpr AnalyzerPreset analyzerPresets[] {
        { "fftOrder",     { 2.0f, 4.0f, 0.0f } },
        { "overlap",      { 50.0f, 50.0f, 75.0f } },
        { "average",      { 0.05f, 0.3f, 0.05f } },
        { "smoothing",    { 0.0f, 0.0f, 0.0f } },
        { "displaySlope", { 0.0f, 0.0f, 0.0f } },
        { "floor",        { -62.4f, -90.0f, -72.0f } },
        { "ceiling",      { 2.0f, 0.0f, 0.0f } },
        { "freqLo",       { 20.0f, 20.0f, 20.0f } },
        { "freqHi",       { 20000.0f, 500.0f, 20000.0f } },
        { "fillOpacity",  { 0.4f, 0.4f, 0.4f } },
        { "freeze",       { 0.0f, 0.0f, 0.0f } },
        { "hold",         { 0.0f, 0.0f, 0.0f } },
    };
}

//==============================================================================
std::unique_ptr<juce::XmlElement> ReferenceProcessor::createStateXml()
{
    auto xml = std::make_unique<juce::XmlElement> (rootTag);
    xml->setAttribute ("version", stateVersion);
    xml->setAttribute ("resetOnSeek", resetOnSeek.load() ? 1 : 0);
    xml->setAttribute ("safeComparison", safeComparison.load() ? 1 : 0);
    xml->setAttribute ("simpleView", simpleView.load() ? 1 : 0);
    xml->setAttribute ("width", editorWidth.load());
    xml->setAttribute ("height", editorHeight.load());

    if (auto controls = parameters.copyState().createXml())
        xml->addChildElement (controls.release());

    const juce::ScopedLock sl (slotLock);

    for (int i = 0; i < numBands; ++i)
    {
        auto* band = xml->createNewChildElement ("Band");
        band->setAttribute ("index", i);
        band->setAttribute ("low", (double) bandRanges[(size_t) i].first);
        band->setAttribute ("high", (double) bandRanges[(size_t) i].second);
    }

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& info = slotInfos[(size_t) slot];
        auto* reference = xml->createNewChildElement ("Reference");
        reference->setAttribute ("index", slot);
        reference->setAttribute ("path", info.path);
        reference->setAttribute ("gain", (double) getReferenceGainDb (slot));
        reference->setAttribute ("mixGain", (double) getMixGainDb (slot));
        reference->setAttribute ("offset", info.offsetSeconds);
        reference->setAttribute ("section", info.sectionIndex);
        reference->setAttribute ("loop", info.loop ? 1 : 0);

        for (const auto& section : info.sections)
        {
            auto* element = reference->createNewChildElement ("Section");
            element->setAttribute ("name", section.name);
            element->setAttribute ("start", section.start);
            element->setAttribute ("end", section.end);
        }
    }

    return xml;
}

// Hosts may set any size on the window without asking its constrainer, and a saved state
// may hold any number; the window must reopen at a size it can take.
void ReferenceProcessor::storeEditorSize (int width, int height)
{
    editorWidth.exchange (juce::jlimit (minimumEditorWidth, maximumEditorWidth, width));
    editorHeight.exchange (juce::jlimit (minimumEditorHeight, maximumEditorHeight, height));
}

bool ReferenceProcessor::applyStateXml (const juce::XmlElement& xml)
{
    if (! xml.hasTagName (rootTag) || xml.getIntAttribute ("version") != stateVersion)
        return false;

    auto* controls = xml.getChildByName ("Controls");
    if (controls == nullptr)
        return false;

    parameters.replaceState (juce::ValueTree::fromXml (*controls));

    simpleView.store (xml.getBoolAttribute ("simpleView", false));
    resetOnSeek.store (xml.getBoolAttribute ("resetOnSeek", true));
    safeComparison.store (xml.getBoolAttribute ("safeComparison", false));

    meterEngine.resetGeneration.fetch_add (1);

    storeEditorSize (xml.getIntAttribute ("width", 1600), xml.getIntAttribute ("height", 820));

    {
        const juce::ScopedLock sl (slotLock);

        for (auto* band : xml.getChildWithTagNameIterator ("Band"))
        {
            const auto index = band->getIntAttribute ("index", -1);
            if (! juce::isPositiveAndBelow (index, numBands))
                continue;

            auto low = (float) readReal (*band, "low", 20.0);
            low = low < 10.0f ? 10.0f : juce::jmin (low, 22000.0f);

            auto high = (float) readReal (*band, "high", 20000.0);
            high = high < low + 1.0f ? low + 1.0f : juce::jmin (high, 23900.0f);

            bandRanges[(size_t) index] = { low, high };
        }
    }

    for (int slot = 0; slot < numSlots; ++slot)
        clearReference (slot);

    const auto documentHasSafeComparison = xml.hasAttribute ("safeComparison");

    for (auto* reference : xml.getChildWithTagNameIterator ("Reference"))
    {
        const auto slot = reference->getIntAttribute ("index", -1);
        if (! juce::isPositiveAndBelow (slot, numSlots))
            continue;

        {
            const juce::ScopedLock sl (slotLock);
            auto& info = slotInfos[(size_t) slot];
            info.offsetSeconds = readReal (*reference, "offset", 0.0);
            info.sectionIndex = juce::jlimit (-1, SlotInfo::numSections - 1, reference->getIntAttribute ("section", -1));
            info.loop = reference->getBoolAttribute ("loop", false);

            size_t sectionIndex = 0;
            for (auto* element : reference->getChildWithTagNameIterator ("Section"))
            {
                if (sectionIndex >= info.sections.size())
                    break;

                auto& section = info.sections[sectionIndex++];
                section.name = element->getStringAttribute ("name").substring (0, ReferenceSection::maxNameLength);
                section.start = juce::jmax (0.0, readReal (*element, "start", 0.0));
                section.end = juce::jmax (section.start, readReal (*element, "end", 0.0));
            }
        }

        const auto gain = (float) readReal (*reference, "gain", 0.0);
        float mix = 0.0f;

        if (reference->hasAttribute ("mixGain"))
        {
            setReferenceGainDb (slot, gain);
            mix = (float) readReal (*reference, "mixGain", 0.0);
        }
        else
        {
            // Documents from before the mix gain existed boosted the reference instead of
            // lowering the mix; turn a boost into the same reduction of the mix.
            setReferenceGainDb (slot, juce::jmin (gain, 0.0f));
            mix = juce::jmin (-gain, 0.0f);
        }

        setMixGainDb (slot, mix);

        if (! documentHasSafeComparison && getMixGainDb (slot) < 0.0f)
            safeComparison.store (true);

        // A document from another system can name a path that is not absolute here (a
        // Windows path, say): the slot keeps it and asks for a relink.
        const auto path = reference->getStringAttribute ("path");
        if (juce::File::isAbsolutePath (path))
            loadReference (slot, juce::File (path), true);
        else if (path.isNotEmpty())
            markReferenceMissing (slot, path);
    }

    return true;
}

//==============================================================================
bool ReferenceProcessor::savePreset (const juce::File& file, juce::String& message)
{
    const auto xml = createStateXml();
    juce::MemoryOutputStream document;
    xml->writeTo (document);

    if (! file.getParentDirectory().createDirectory())
    {
        message = savePresetFailed;
        return false;
    }

    // Written beside the target and moved over it only when complete, so a full disk or a
    // killed host never leaves a truncated preset in place of a good one. The temporary name
    // does not end in .xml, so a leftover never shows up as a preset.
    const juce::TemporaryFile temporary (file, file.getSiblingFile (file.getFileName() + ".tmp")
                                                   .getNonexistentSibling (false));
    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
        {
            message = savePresetFailed;
            return false;
        }

        out.write (document.getData(), document.getDataSize());
        out.flush();

        if (out.getStatus().failed())
        {
            message = savePresetFailed;
            return false;
        }
    }

    // A short write (a file size limit, a quota) is not always reported as an error.
    if (temporary.getFile().getSize() != (juce::int64) document.getDataSize()
         || ! temporary.overwriteTargetFileWithTemporary())
    {
        message = savePresetFailed;
        return false;
    }

    return true;
}

bool ReferenceProcessor::loadPreset (const juce::File& file, juce::String& message)
{
    const auto xml = readXmlFile (file);

    if (xml == nullptr || ! applyStateXml (*xml))
    {
        message = notAPreset;
        return false;
    }

    return true;
}

bool ReferenceProcessor::copyReferenceToLibrary (int slot, juce::String& message)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
    {
        message = relinkFirst;
        return false;
    }

    const auto info = getSlotInfo (slot);
    const auto source = juce::File::isAbsolutePath (info.path) ? juce::File (info.path) : juce::File();

    if (! source.existsAsFile())
    {
        message = relinkFirst;
        return false;
    }

    const auto folder = getReferenceFolder();

    if (! folder.createDirectory())
    {
        message = referenceFolderFailed;
        return false;
    }

    const auto target = folder.getNonexistentChildFile (source.getFileNameWithoutExtension(),
                                                        source.getFileExtension(), true);

    // The framework's copy counts the bytes it read, not those written, so a full disk can
    // pass as success; only a copy of the full size counts.
    if (! source.copyFileTo (target) || target.getSize() != source.getSize())
    {
        target.deleteFile();
        message = copyReferenceFailed;
        return false;
    }

    loadReference (slot, target, true);
    return true;
}

void ReferenceProcessor::applyAnalyzerPreset (int type)
{
    const auto column = (type == 1 || type == 2) ? type : 0;

    for (const auto& preset : analyzerPresets)
    {
        auto value = preset.values[column];

        // Unknown types take the defaults, but only the default type itself raises the ceiling.
        if (juce::String (preset.parameterId) == "ceiling" && type != 0)
            value = 0.0f;

        setParameterValue (preset.parameterId, value);
    }
}

//==============================================================================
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
