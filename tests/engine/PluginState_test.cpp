/*
 * Checks how the reference processor saves and restores its whole state as an XML document,
 * through both the host's binary state and preset files. Tests build state on one processor and
 * move it through createStateXml, getStateInformation/setStateInformation or
 * savePreset/loadPreset. They then compare the result field by field or as one fingerprint string.
 * The cases cover the exact layout of a fresh document, background reloading of referenced files,
 * clamping of out-of-range values and documents without mixGain. They also cover refusal of
 * foreign or damaged input without any change, preset saves that keep the old file when writing
 * fails, analyzer preset gestures, and restores racing a running audio thread.
 */
#include "support/AudioFiles.h"
#include "support/FileSizeLimit.h"
#include "support/Loading.h"
#include "support/ProcessorAccess.h"
#include "support/ScriptedPlayHead.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using tallowmere::ReferenceProcessor;
using tallowmere::ReferenceProcessorTestAccess;
using tallowmere::SlotInfo;
using namespace tallowmere::test;

namespace
{
    // Reads the parameter's raw, unnormalised value by id from the value tree.
    float plain (ReferenceProcessor& p, const char* id)
    {
        return p.parameters.getRawParameterValue (id)->load();
    }

    juce::File writeReferenceFile (const juce::File& file, double seconds = 1.0)
    {
        // Writes a stereo 48 kHz file lasting the given seconds and filled by the sine helper. A
        // failed write is only recorded, and the file is still returned.
        EXPECT_TRUE (writeAudioFile (file, 48000.0, 2, (juce::int64) (seconds * 48000.0), sine (440.0, 48000.0, 0.25f)));
        return file;
    }

    juce::MemoryBlock hostState (ReferenceProcessor& p)
    {
        juce::MemoryBlock block;
        // These are the bytes a host stores and later hands back to setStateInformation.
        p.getStateInformation (block);
        return block;
    }

    /** Everything a restore can change, as one comparable string. */
    juce::String fingerprint (ReferenceProcessor& p)
    {
        // Joins the state XML, the meter's reset generation and, per slot, the loading flag,
        // message, length and whether audio is published. Equal fingerprints mean nothing among
        // these changed.
        auto text = p.createStateXml()->toString();
        text << "|meter " << p.meterEngine.resetGeneration.load();

        for (int slot = 0; slot < ReferenceProcessor::numSlots; ++slot)
        {
            const auto info = p.getSlotInfo (slot);
            text << "|slot " << slot << (info.loading ? " loading " : " idle ") << info.message
                 << " " << info.lengthSeconds
                 << (ReferenceProcessorTestAccess::slotReferences (p)[(size_t) slot].load() != nullptr ? " audio" : " none");
        }

        return text;
    }

    juce::XmlElement* childAt (juce::XmlElement& parent, const char* tag, int n)
    {
        int i = 0;
        // Counts only children with the tag, returning the nth (0-based) or nullptr when there are
        // fewer.
        for (auto* child : parent.getChildWithTagNameIterator (tag))
            if (i++ == n)
                return child;

        return nullptr;
    }

    /** A processor with something other than the defaults in every part of the state. */
    void configure (ReferenceProcessor& p, const juce::File& fileA, const juce::File& fileB)
    {
        p.setParameterValue ("ab", 1.0f);
        p.setParameterValue ("slot", 2.0f);
        p.setParameterValue ("mode", 0.0f);
        p.setParameterValue ("play", 1.0f);
        p.setParameterValue ("low", 123.5f);
        p.setParameterValue ("monitor", 3.0f);
        p.setParameterValue ("floor", -80.0f);
        p.setParameterValue ("fftOrder", 4.0f);

        p.setBandRange (0, 25.5f, 70.25f);
        p.setBandRange (5, 7000.0f, 19000.0f);

        p.safeComparison = true;
        p.resetOnSeek = false;
        p.simpleView = true;
        p.editorWidth = 1234;
        p.editorHeight = 777;

        p.loadReference (0, fileA, false);
        p.loadReference (2, fileB, false);
        // An ASSERT failing here returns only from configure, so the calling test keeps running
        // with a partly configured processor.
        ASSERT_TRUE (waitForLoads (p));

        p.setOffset (0, -1.75);
        p.setLoop (0, true);
        p.setSection (0, 1, 0.25, 0.5, "Drop");
        p.selectSection (0, 1);
        p.setReferenceGainDb (0, -4.5f);
        p.setMixGainDb (0, -1.5f);

        p.setOffset (2, 3.0);
        p.setSection (2, 4, 0.1, 0.9, "Outro");
        p.setReferenceGainDb (2, 2.0f);

        // An empty slot keeps settings and pending gains too.
        p.setOffset (1, 12.0);
        p.setReferenceGainDb (1, -7.0f);
    }

    // Compares everything a round trip should carry: raw parameter values, band ranges, flags and
    // editor size. Then, per slot, it compares path, offset, selected section, loop, each
    // section's name and times, and both gains.
    void expectSameSettings (ReferenceProcessor& expected, ReferenceProcessor& actual)
    {
        for (auto* parameter : expected.getParameters())
        {
            // Every parameter must carry an id, and values are compared by that id.
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
            ASSERT_NE (withId, nullptr);
            EXPECT_EQ (plain (expected, withId->paramID.toRawUTF8()), plain (actual, withId->paramID.toRawUTF8())) << withId->paramID;
        }

        for (int band = 0; band < ReferenceProcessor::numBands; ++band)
            EXPECT_EQ (expected.getBandRange (band), actual.getBandRange (band)) << "band " << band;

        EXPECT_EQ (expected.safeComparison.load(), actual.safeComparison.load());
        EXPECT_EQ (expected.resetOnSeek.load(), actual.resetOnSeek.load());
        EXPECT_EQ (expected.simpleView.load(), actual.simpleView.load());
        EXPECT_EQ (expected.editorWidth.load(), actual.editorWidth.load());
        EXPECT_EQ (expected.editorHeight.load(), actual.editorHeight.load());

        for (int slot = 0; slot < ReferenceProcessor::numSlots; ++slot)
        {
            SCOPED_TRACE ("slot " + juce::String (slot));
            const auto a = expected.getSlotInfo (slot), b = actual.getSlotInfo (slot);
            EXPECT_EQ (a.path, b.path);
            EXPECT_EQ (a.offsetSeconds, b.offsetSeconds);
            EXPECT_EQ (a.sectionIndex, b.sectionIndex);
            EXPECT_EQ (a.loop, b.loop);

            for (size_t s = 0; s < a.sections.size(); ++s)
            {
                EXPECT_EQ (a.sections[s].name, b.sections[s].name);
                EXPECT_EQ (a.sections[s].start, b.sections[s].start);
                EXPECT_EQ (a.sections[s].end, b.sections[s].end);
            }

            EXPECT_EQ (expected.getReferenceGainDb (slot), actual.getReferenceGainDb (slot));
            EXPECT_EQ (expected.getMixGainDb (slot), actual.getMixGainDb (slot));
        }
    }
}

//==============================================================================
TEST (PluginState, FreshDocumentHasEveryPartInOrder)
{
    ReferenceProcessor processor;
    const auto xml = processor.createStateXml();

    ASSERT_TRUE (xml->hasTagName ("TallowmereReference"));
    // Attribute order is checked as well as values, so both names and defaults must appear exactly
    // as listed.
    const juce::StringArray names { "version", "resetOnSeek", "safeComparison", "simpleView", "width", "height" };
    const juce::StringArray values { "1", "1", "0", "0", "1600", "820" };
    ASSERT_EQ (xml->getNumAttributes(), names.size());
    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), names[i]);
        EXPECT_EQ (xml->getAttributeValue (i), values[i]) << names[i];
    }

    // One Controls element, six Band elements and three Reference elements, in that order.
    ASSERT_EQ (xml->getNumChildElements(), 1 + 6 + 3);
    auto* controls = xml->getChildElement (0);
    ASSERT_TRUE (controls->hasTagName ("Controls"));
    // Controls holds 24 PARAM entries, and each id must name a live parameter and store its
    // current value.
    EXPECT_EQ (controls->getNumChildElements(), 24);
    for (auto* param : controls->getChildIterator())
    {
        EXPECT_TRUE (param->hasTagName ("PARAM"));
        const auto id = param->getStringAttribute ("id");
        ASSERT_NE (processor.parameters.getParameter (id), nullptr) << id;
        EXPECT_EQ ((float) param->getDoubleAttribute ("value"), plain (processor, id.toRawUTF8())) << id;
    }

    // Default low and high edges of the six bands in Hz.
    const float defaultBands[6][2] { { 20, 60 }, { 60, 250 }, { 250, 800 }, { 800, 2500 }, { 2500, 6000 }, { 6000, 20000 } };
    for (int i = 0; i < 6; ++i)
    {
        auto* band = xml->getChildElement (1 + i);
        ASSERT_TRUE (band->hasTagName ("Band"));
        EXPECT_EQ (band->getIntAttribute ("index"), i);
        EXPECT_EQ (band->getDoubleAttribute ("low"), defaultBands[i][0]);
        EXPECT_EQ (band->getDoubleAttribute ("high"), defaultBands[i][1]);
    }

    // Each empty slot still writes every attribute in this order, plus five named sections with
    // zero start and end.
    const juce::StringArray referenceNames { "index", "path", "gain", "mixGain", "offset", "section", "loop" };
    const juce::StringArray sectionNames { "Intro", "Tension", "Build", "Climax", "Ending" };
    for (int slot = 0; slot < 3; ++slot)
    {
        auto* reference = xml->getChildElement (7 + slot);
        ASSERT_TRUE (reference->hasTagName ("Reference"));
        ASSERT_EQ (reference->getNumAttributes(), referenceNames.size());
        for (int i = 0; i < referenceNames.size(); ++i)
            EXPECT_EQ (reference->getAttributeName (i), referenceNames[i]);

        EXPECT_EQ (reference->getIntAttribute ("index"), slot);
        EXPECT_EQ (reference->getStringAttribute ("path"), "");
        EXPECT_EQ (reference->getDoubleAttribute ("gain"), 0.0);
        EXPECT_EQ (reference->getDoubleAttribute ("mixGain"), 0.0);
        EXPECT_EQ (reference->getDoubleAttribute ("offset"), 0.0);
        EXPECT_EQ (reference->getIntAttribute ("section"), -1);
        EXPECT_EQ (reference->getIntAttribute ("loop"), 0);

        ASSERT_EQ (reference->getNumChildElements(), 5);
        for (int s = 0; s < 5; ++s)
        {
            auto* section = reference->getChildElement (s);
            EXPECT_TRUE (section->hasTagName ("Section"));
            EXPECT_EQ (section->getStringAttribute ("name"), sectionNames[s]);
            EXPECT_EQ (section->getDoubleAttribute ("start"), 0.0);
            EXPECT_EQ (section->getDoubleAttribute ("end"), 0.0);
        }
    }
}

TEST (PluginState, HostStateRestoresIntoFreshInstanceAndReloadsInBackground)
{
    TempFolder folder;
    const auto fileA = writeReferenceFile (folder.getFile ("A.wav"));
    const auto fileB = writeReferenceFile (folder.getFile ("B.wav"), 2.0);

    // configure loads A (1 s) into slot 0 and B (2 s) into slot 2, and gives the empty slot 1 an
    // offset and a gain.
    ReferenceProcessor original;
    configure (original, fileA, fileB);
    const auto state = hostState (original);

    ReferenceProcessor restored;
    const auto meterGeneration = restored.meterEngine.resetGeneration.load();
    // A restore bumps the meter's reset generation by exactly one.
    restored.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (restored.meterEngine.resetGeneration.load(), meterGeneration + 1);
    // Files reload in the background, so right after the restore slot 0 may still be loading or
    // may already report its length. The settings must match in either case.
    EXPECT_TRUE (restored.getSlotInfo (0).loading || restored.getSlotInfo (0).lengthSeconds > 0.0);
    expectSameSettings (original, restored);

    ASSERT_TRUE (waitForLoads (restored));
    expectSameSettings (original, restored);

    // After loading, each slot reports its file's length, shows no message and has audio
    // published.
    for (const auto& [slot, seconds] : { std::pair { 0, 1.0 }, std::pair { 2, 2.0 } })
    {
        const auto info = restored.getSlotInfo (slot);
        EXPECT_FALSE (info.loading);
        EXPECT_EQ (info.message, "");
        EXPECT_DOUBLE_EQ (info.lengthSeconds, seconds);
        EXPECT_NE (ReferenceProcessorTestAccess::slotReferences (restored)[(size_t) slot].load(), nullptr);
    }

    // Slot 1 had settings but no file, so it stays without a path or audio.
    EXPECT_EQ (restored.getSlotInfo (1).path, "");
    EXPECT_EQ (ReferenceProcessorTestAccess::slotReferences (restored)[1].load(), nullptr);
}

TEST (PluginState, RestoreEmptiesSlotsTheDocumentLeavesEmpty)
{
    TempFolder folder;
    const auto file = writeReferenceFile (folder.getFile ("Loaded.wav"));

    ReferenceProcessor processor;
    processor.loadReference (1, file, false);
    ASSERT_TRUE (waitForLoads (processor));
    // The slot's load generation before the restore, so the test can show that the restore
    // advanced it.
    const auto generation = ReferenceProcessorTestAccess::loadGeneration (processor)[1].load();

    ReferenceProcessor fresh;
    // A fresh document names no file for slot 1, so applying it unloads the slot: path, length,
    // waveform and published audio all go.
    ASSERT_TRUE (processor.applyStateXml (*fresh.createStateXml()));

    const auto info = processor.getSlotInfo (1);
    EXPECT_EQ (info.path, "");
    EXPECT_EQ (info.lengthSeconds, 0.0);
    EXPECT_TRUE (info.waveform.empty());
    EXPECT_FALSE (info.loading);
    EXPECT_EQ (ReferenceProcessorTestAccess::slotReferences (processor)[1].load(), nullptr);
    EXPECT_GT (ReferenceProcessorTestAccess::loadGeneration (processor)[1].load(), generation);
}

TEST (PluginState, SlotWithoutReferenceElementKeepsItsSettings)
{
    ReferenceProcessor processor;
    processor.setOffset (1, 4.0);
    processor.setLoop (1, true);
    processor.selectSection (1, 2);
    processor.setReferenceGainDb (1, -5.0f);
    processor.setMixGainDb (1, -2.0f);

    auto xml = ReferenceProcessor().createStateXml();
    // With slot 1's Reference element gone, the slot keeps every setting. By contrast, an element
    // with an empty path clears the slot's file.
    xml->removeChildElement (childAt (*xml, "Reference", 1), true);
    ASSERT_TRUE (processor.applyStateXml (*xml));

    const auto info = processor.getSlotInfo (1);
    EXPECT_EQ (info.offsetSeconds, 4.0);
    EXPECT_TRUE (info.loop);
    EXPECT_EQ (info.sectionIndex, 2);
    EXPECT_EQ (processor.getReferenceGainDb (1), -5.0f);
    EXPECT_EQ (processor.getMixGainDb (1), -2.0f);
}

TEST (PluginState, PathsThatAreNotAbsoluteHereAskForARelink)
{
    // Each stored path must end up reported as missing, without any load being started.
    for (const auto* path : { "C:\\Music\\Song.wav", "Song.wav", "../Music/Song.wav" })
    {
        SCOPED_TRACE (path);
        ReferenceProcessor processor;
        auto xml = processor.createStateXml();
        childAt (*xml, "Reference", 0)->setAttribute ("path", path);
        childAt (*xml, "Reference", 0)->setAttribute ("gain", -4.0);
        ASSERT_TRUE (processor.applyStateXml (*xml));

        // Nothing is looked up relative to the host's working folder; the path is kept to be saved again.
        const auto info = processor.getSlotInfo (0);
        EXPECT_EQ (info.path, path);
        EXPECT_EQ (info.message, "Missing file. Click Relink.");
        EXPECT_FALSE (info.loading);
        EXPECT_EQ (processor.getReferenceGainDb (0), -4.0f);
        // Writing the state again keeps the path exactly as it was read.
        EXPECT_EQ (childAt (*processor.createStateXml(), "Reference", 0)->getStringAttribute ("path"), path);

        juce::String message;
        // A slot with no loaded file cannot be copied to the library.
        EXPECT_FALSE (processor.copyReferenceToLibrary (0, message));
    }
}

//==============================================================================
TEST (PluginState, OutOfRangeValuesAreClampedOrSkipped)
{
    // Each case edits a fresh default document, applies it to another fresh processor and checks
    // only the field it changed.
    struct Case
    {
        const char* what;
        std::function<void (juce::XmlElement&)> edit;
        std::function<void (ReferenceProcessor&)> expect;
    };

    // Finds a slot's Reference element. The cases expect the offset stored unclamped, a
    // non-numeric offset read as 0, gain kept within -60..30 dB and mix gain within -60..0 dB.
    const auto reference = [] (juce::XmlElement& xml, int slot) { return childAt (xml, "Reference", slot); };
    // Finds the nth Section of a slot. The cases expect the selected index clamped to -1..4,
    // negative times raised to 0, an end before its start raised to the start, names cut to 32
    // characters and a missing name read as empty.
    const auto section = [reference] (juce::XmlElement& xml, int slot, int n) { return childAt (*reference (xml, slot), "Section", n); };
    const auto bandIs = [] (int index, float low, float high)
    {
        return [=] (ReferenceProcessor& p) { EXPECT_EQ (p.getBandRange (index), std::make_pair (low, high)); };
    };

    // Width is kept within 800..4000 and height within 300..2200, with 1600 x 820 when missing.
    // For bands, low goes to at least 10 and at most 22000, and high goes to at most 23900 and at
    // least 1 above low. So 5/8 becomes 10/11, and low 30000 with the default high 60 becomes
    // 22000/22001. A missing or non-numeric low reads as 20 and a missing high as 20000.
    const Case cases[] {
        { "width above range", [] (auto& x) { x.setAttribute ("width", 5000); }, [] (auto& p) { EXPECT_EQ (p.editorWidth.load(), 4000); } },
        { "width below range", [] (auto& x) { x.setAttribute ("width", 100); }, [] (auto& p) { EXPECT_EQ (p.editorWidth.load(), 800); } },
        { "height below range", [] (auto& x) { x.setAttribute ("height", 100); }, [] (auto& p) { EXPECT_EQ (p.editorHeight.load(), 300); } },
        { "height above range", [] (auto& x) { x.setAttribute ("height", 9000); }, [] (auto& p) { EXPECT_EQ (p.editorHeight.load(), 2200); } },
        { "missing window size", [] (auto& x) { x.removeAttribute ("width"); x.removeAttribute ("height"); },
          [] (auto& p) { EXPECT_EQ (p.editorWidth.load(), 1600); EXPECT_EQ (p.editorHeight.load(), 820); } },

        { "band edges below range", [] (auto& x) { childAt (x, "Band", 2)->setAttribute ("low", 5.0); childAt (x, "Band", 2)->setAttribute ("high", 8.0); },
          bandIs (2, 10.0f, 11.0f) },
        { "band high above range", [] (auto& x) { childAt (x, "Band", 5)->setAttribute ("high", 30000.0); }, bandIs (5, 6000.0f, 23900.0f) },
        { "band low above range", [] (auto& x) { childAt (x, "Band", 0)->setAttribute ("low", 30000.0); }, bandIs (0, 22000.0f, 22001.0f) },
        { "band edges missing", [] (auto& x) { childAt (x, "Band", 3)->removeAttribute ("low"); childAt (x, "Band", 3)->removeAttribute ("high"); },
          bandIs (3, 20.0f, 20000.0f) },
        { "band edge not a number", [] (auto& x) { childAt (x, "Band", 4)->setAttribute ("low", "nan"); }, bandIs (4, 20.0f, 6000.0f) },
        { "band index out of range", [] (auto& x)
          {
              // Bands numbered 6 and -1 lie outside 0..5 and must be ignored rather than clamped
              // onto band 5 or band 0.
              for (auto index : { 6, -1 })
              {
                  auto* band = x.createNewChildElement ("Band");
                  band->setAttribute ("index", index);
                  band->setAttribute ("low", 1000.0);
                  band->setAttribute ("high", 2000.0);
              }
              // This is the first Band, index 0. Without its index, the new low of 1000 must be
              // ignored, so band 0 keeps its default.
              auto* unnumbered = x.getChildByName ("Band");
              unnumbered->removeAttribute ("index");
              unnumbered->setAttribute ("low", 1000.0);
          },
          [] (auto& p)
          {
              EXPECT_EQ (p.getBandRange (0), std::make_pair (20.0f, 60.0f));
              EXPECT_EQ (p.getBandRange (5), std::make_pair (6000.0f, 20000.0f));
          } },

        { "section index above range", [reference] (auto& x) { reference (x, 0)->setAttribute ("section", 7); },
          [] (auto& p) { EXPECT_EQ (p.getSlotInfo (0).sectionIndex, 4); } },
        { "section index below range", [reference] (auto& x) { reference (x, 0)->setAttribute ("section", -5); },
          [] (auto& p) { EXPECT_EQ (p.getSlotInfo (0).sectionIndex, -1); } },
        { "negative section times", [section] (auto& x) { section (x, 1, 2)->setAttribute ("start", -3.0); section (x, 1, 2)->setAttribute ("end", -1.0); },
          [] (auto& p) { EXPECT_EQ (p.getSlotInfo (1).sections[2].start, 0.0); EXPECT_EQ (p.getSlotInfo (1).sections[2].end, 0.0); } },
        { "section end before start", [section] (auto& x) { section (x, 2, 0)->setAttribute ("start", 5.0); section (x, 2, 0)->setAttribute ("end", 2.0); },
          [] (auto& p) { EXPECT_EQ (p.getSlotInfo (2).sections[0].start, 5.0); EXPECT_EQ (p.getSlotInfo (2).sections[0].end, 5.0); } },
        { "long section name", [section] (auto& x) { section (x, 0, 4)->setAttribute ("name", juce::String::repeatedString ("abcd", 10)); },
          [] (auto& p) { EXPECT_EQ (p.getSlotInfo (0).sections[4].name, juce::String::repeatedString ("abcd", 8)); } },
        { "missing section name", [section] (auto& x) { section (x, 0, 1)->removeAttribute ("name"); },
          [] (auto& p) { EXPECT_EQ (p.getSlotInfo (0).sections[1].name, ""); } },
        { "extra sections ignored, missing ones kept", [reference] (auto& x)
          {
              // Sections are matched by position, so the renamed first child lands in sections[0].
              // Slot 1's two removed sections keep their default names, such as Climax.
              auto* r = reference (x, 1);
              r->removeChildElement (r->getChildElement (4), true);
              r->removeChildElement (r->getChildElement (3), true);
              r->getChildElement (0)->setAttribute ("name", "First");
              auto* r2 = reference (x, 2);
              // A sixth section on slot 2 has no place and is ignored.
              r2->createNewChildElement ("Section")->setAttribute ("name", "Sixth");
          },
          [] (auto& p)
          {
              const auto one = p.getSlotInfo (1), two = p.getSlotInfo (2);
              EXPECT_EQ (one.sections[0].name, "First");
              EXPECT_EQ (one.sections[3].name, "Climax");
              EXPECT_EQ (two.sections[4].name, "Ending");
          } },

        { "offset is not clamped", [reference] (auto& x) { reference (x, 1)->setAttribute ("offset", -12.5); },
          [] (auto& p) { EXPECT_EQ (p.getSlotInfo (1).offsetSeconds, -12.5); } },
        { "offset not a number", [reference] (auto& x) { reference (x, 1)->setAttribute ("offset", "nan"); },
          [] (auto& p) { EXPECT_EQ (p.getSlotInfo (1).offsetSeconds, 0.0); } },
        { "gains above range", [reference] (auto& x) { reference (x, 0)->setAttribute ("gain", 40.0); reference (x, 0)->setAttribute ("mixGain", 3.0); },
          [] (auto& p) { EXPECT_EQ (p.getReferenceGainDb (0), 30.0f); EXPECT_EQ (p.getMixGainDb (0), 0.0f); } },
        { "gains below range", [reference] (auto& x) { reference (x, 0)->setAttribute ("gain", -80.0); reference (x, 0)->setAttribute ("mixGain", -90.0); },
          [] (auto& p) { EXPECT_EQ (p.getReferenceGainDb (0), -60.0f); EXPECT_EQ (p.getMixGainDb (0), -60.0f); } },
        { "reference index out of range", [] (auto& x)
          {
              // Slot 3 lies past the last slot and must not be clamped onto any slot, so every
              // slot keeps offset 0 and section -1.
              auto* r = x.createNewChildElement ("Reference");
              r->setAttribute ("index", 3);
              r->setAttribute ("offset", 9.0);
              r->setAttribute ("section", 2);
          },
          [] (auto& p)
          {
              for (int slot = 0; slot < 3; ++slot)
              {
                  EXPECT_EQ (p.getSlotInfo (slot).offsetSeconds, 0.0);
                  EXPECT_EQ (p.getSlotInfo (slot).sectionIndex, -1);
              }
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto xml = ReferenceProcessor().createStateXml();
        c.edit (*xml);

        // A fresh processor for each case, so one case's edit cannot leak into the next.
        ReferenceProcessor processor;
        ASSERT_TRUE (processor.applyStateXml (*xml));
        c.expect (processor);
    }
}

TEST (PluginState, DocumentsWithoutMixGainMoveABoostOntoTheMix)
{
    struct Case
    {
        float gain;
        std::optional<float> mixGain;
        std::optional<int> safeComparison;
        float expectedReference, expectedMix;
        bool expectedSafe;
    };

    // With no mixGain, a positive gain moves onto the mix as its negation, capped at -60 dB (70
    // gives -60), and the reference gain becomes 0. A negative gain stays. When safeComparison is
    // absent, the expected flag is true exactly when slot 1 ends with a mix gain below 0 dB. An
    // explicit 0 keeps it off, and a present mixGain stops any move.
    const Case cases[] {
        { 4.0f,  {}, {}, 0.0f, -4.0f, true },
        { -3.0f, {}, {}, -3.0f, 0.0f, false },
        { 70.0f, {}, {}, 0.0f, -60.0f, true },
        { 4.0f,  {}, 0, 0.0f, -4.0f, false },
        { 2.0f,  -6.0f, {}, 2.0f, -6.0f, true },
        { 2.0f,  0.0f, {}, 2.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("gain " + juce::String (c.gain) + (c.mixGain ? " mixGain " + juce::String (*c.mixGain) : " no mixGain")
                      + (c.safeComparison ? " safeComparison " + juce::String (*c.safeComparison) : ""));

        auto xml = ReferenceProcessor().createStateXml();
        // Removed first, so the attribute is present only when a case supplies it.
        xml->removeAttribute ("safeComparison");
        if (c.safeComparison)
            xml->setAttribute ("safeComparison", *c.safeComparison);

        // mixGain goes from every Reference and comes back only on slot 1 in the last two cases.
        for (auto* reference : xml->getChildWithTagNameIterator ("Reference"))
            reference->removeAttribute ("mixGain");

        auto* reference = childAt (*xml, "Reference", 1);
        reference->setAttribute ("gain", c.gain);
        if (c.mixGain)
            reference->setAttribute ("mixGain", *c.mixGain);

        ReferenceProcessor processor;
        ASSERT_TRUE (processor.applyStateXml (*xml));
        EXPECT_EQ (processor.getReferenceGainDb (1), c.expectedReference);
        EXPECT_EQ (processor.getMixGainDb (1), c.expectedMix);
        EXPECT_EQ (processor.safeComparison.load(), c.expectedSafe);
    }
}

//==============================================================================
TEST (PluginState, ForeignOrDamagedStateChangesNothing)
{
    TempFolder folder;
    const auto file = writeReferenceFile (folder.getFile ("Kept.wav"));

    // The refused documents carry a different, otherwise valid state, so accepting one shows.
    ReferenceProcessor other;
    other.setParameterValue ("floor", -100.0f);
    other.setBandRange (1, 70.0f, 300.0f);
    other.editorWidth = 2000;
    const auto valid = other.createStateXml();

    // The processor under test differs from other in monitor, band 2, simpleView and a loaded slot
    // 1 with gain, so accepting any refused document would change the fingerprint.
    ReferenceProcessor processor;
    processor.setParameterValue ("monitor", 2.0f);
    processor.setBandRange (2, 300.0f, 900.0f);
    processor.simpleView = true;
    processor.loadReference (1, file, false);
    processor.setReferenceGainDb (1, -3.0f);
    ASSERT_TRUE (waitForLoads (processor));
    const auto before = fingerprint (processor);

    const std::pair<const char*, std::function<void (juce::XmlElement&)>> refusedEdits[] {
        { "another plug-in's root", [] (auto& x) { x.setTagName ("OtherPluginState"); } },
        { "version 2", [] (auto& x) { x.setAttribute ("version", 2); } },
        { "missing version", [] (auto& x) { x.removeAttribute ("version"); } },
        { "no Controls", [] (auto& x) { x.deleteAllChildElementsWithTagName ("Controls"); } },
    };

    for (const auto& [what, edit] : refusedEdits)
    {
        SCOPED_TRACE (what);
        auto xml = std::make_unique<juce::XmlElement> (*valid);
        edit (*xml);

        // Each refused edit must fail applyStateXml and must also be ignored when it arrives in
        // the binary host format.
        EXPECT_FALSE (processor.applyStateXml (*xml));

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (fingerprint (processor), before);
    }

    juce::MemoryBlock good;
    juce::AudioProcessor::copyXmlToBinary (*valid, good);
    juce::MemoryBlock garbage (4096);
    // The fixed seed 7 gives the same random bytes on every run.
    juce::Random random (7);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    // None of these blobs may change anything. Plain XML text lacks the binary wrapper that
    // copyXmlToBinary adds, and the truncated and header-only blocks are cut from a valid one.
    const std::pair<const char*, juce::MemoryBlock> blocks[] {
        { "random bytes", garbage },
        { "empty", juce::MemoryBlock() },
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "header only", juce::MemoryBlock (good.getData(), 8) },
        { "plain XML text", juce::MemoryBlock (valid->toString().toRawUTF8(), valid->toString().getNumBytesAsUTF8()) },
    };

    for (const auto& [what, block] : blocks)
    {
        SCOPED_TRACE (what);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (fingerprint (processor), before);
    }
}

//==============================================================================
TEST (PluginState, PresetFileRestoresIntoFreshInstance)
{
    TempFolder folder;
    const auto fileA = writeReferenceFile (folder.getFile ("A.wav"));
    const auto fileB = writeReferenceFile (folder.getFile ("B.wav"), 2.0);
    // Two folder levels that do not exist yet, which savePreset must create.
    const auto preset = folder.getFile ("Nested/Deeper/Mine.xml");

    ReferenceProcessor original;
    configure (original, fileA, fileB);

    juce::String message { "untouched" };
    // A successful save leaves the message untouched, writes a UTF-8 XML declaration and leaves no
    // .tmp file beside the preset.
    ASSERT_TRUE (original.savePreset (preset, message));
    EXPECT_EQ (message, "untouched");
    EXPECT_TRUE (preset.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (preset.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.tmp").isEmpty());

    ReferenceProcessor restored;
    // Loading a preset starts reloading the referenced files, which the test waits for before
    // comparing.
    ASSERT_TRUE (restored.loadPreset (preset, message));
    EXPECT_EQ (message, "untouched");
    ASSERT_TRUE (waitForLoads (restored));
    expectSameSettings (original, restored);
    EXPECT_DOUBLE_EQ (restored.getSlotInfo (2).lengthSeconds, 2.0);

    // Saving again replaces the earlier preset.
    original.editorWidth = 999;
    ASSERT_TRUE (original.savePreset (preset, message));
    ASSERT_TRUE (restored.loadPreset (preset, message));
    EXPECT_EQ (restored.editorWidth.load(), 999);
}

TEST (PluginState, PresetThatIsNotOursChangesNothing)
{
    TempFolder folder;
    ReferenceProcessor other;
    // hold is set so that a wrongly accepted preset would show in the fingerprint.
    other.setParameterValue ("hold", 1.0f);
    const auto valid = other.createStateXml();

    const auto write = [&] (const char* name, const juce::String& text)
    {
        const auto file = folder.getFile (name);
        file.replaceWithText (text);
        return file;
    };

    auto wrongRoot = std::make_unique<juce::XmlElement> (*valid);
    wrongRoot->setTagName ("SomethingElse");
    auto version2 = std::make_unique<juce::XmlElement> (*valid);
    version2->setAttribute ("version", 2);

    // Each file must be refused with the same message: wrong root, unsupported version, non-XML
    // text, empty, 200 characters short, nonexistent, and a folder.
    const std::pair<const char*, juce::File> files[] {
        { "wrong root", write ("root.xml", wrongRoot->toString()) },
        { "version 2", write ("version.xml", version2->toString()) },
        { "not XML", write ("text.xml", "just some words") },
        { "empty", write ("empty.xml", {}) },
        { "cut short", write ("short.xml", valid->toString().dropLastCharacters (200)) },
        { "missing", folder.getFile ("absent.xml") },
        { "a folder", folder.get() },
    };

    ReferenceProcessor processor;
    processor.setParameterValue ("view", 2.0f);
    const auto before = fingerprint (processor);

    for (const auto& [what, file] : files)
    {
        SCOPED_TRACE (what);
        juce::String message;
        EXPECT_FALSE (processor.loadPreset (file, message));
        EXPECT_EQ (message, "This is not a Reference preset.");
        EXPECT_EQ (fingerprint (processor), before);
    }
}

TEST (PluginState, FailedPresetSaveKeepsTheExistingFile)
{
    TempFolder folder;
    ReferenceProcessor processor;
    processor.setParameterValue ("floor", -90.0f);

    {
        SCOPED_TRACE ("parent folder cannot be created");
        // A plain file named NotAFolder blocks creating a folder of that name, so the preset's
        // parent cannot be made.
        folder.getFile ("NotAFolder").replaceWithText ("x");
        juce::String message;
        EXPECT_FALSE (processor.savePreset (folder.getFile ("NotAFolder/Mine.xml"), message));
        EXPECT_EQ (message, "Could not save preset.");
    }

    {
        // A file size limit makes the write stop part-way, as a full disk does.
        SCOPED_TRACE ("write stops part-way");
        const auto good = folder.getFile ("Good.xml");
        juce::String ignored;
        // A fresh processor's preset is over 1000 characters, so a 512-byte limit cuts any rewrite
        // short.
        ASSERT_TRUE (ReferenceProcessor().savePreset (good, ignored));
        const auto goodText = good.loadFileAsString();
        ASSERT_GT (goodText.length(), 1000);

        juce::String message;
        bool saved = true;

        {
            // The limit lasts only for this scope, so the checks below read the file without it.
            const tallowmere::test::FileSizeLimit limit (512);
            ASSERT_TRUE (limit.isApplied());
            saved = processor.savePreset (good, message);
        }

        EXPECT_FALSE (saved);
        EXPECT_EQ (message, "Could not save preset.");
        // Good.xml must be unchanged, and the folder must hold only NotAFolder and Good.xml.
        EXPECT_EQ (good.loadFileAsString(), goodText);
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 2) << "a temporary file was left behind";
    }
}

//==============================================================================
TEST (PluginState, AnalyzerPresetsSetTwelveDisplayParametersWithGestures)
{
    const char* ids[] { "fftOrder", "overlap", "average", "smoothing", "displaySlope", "floor",
                        "ceiling", "freqLo", "freqHi", "fillOpacity", "freeze", "hold" };
    // Every value differs from all five presets' values in the table below, so each preset must
    // truly change all twelve parameters.
    const float elsewhere[] { 1, 10, 1, 0.5f, 3, -30, 10, 100, 1000, 0.9f, 1, 1 };

    struct Case { int type; float values[12]; };
    // Type -1, which is not one of the listed types, is expected to give the same values as type
    // 3.
    const Case cases[] {
        { 0,  { 2, 50, 0.05f, 0, 0, -62.4f, 2, 20, 20000, 0.4f, 0, 0 } },
        { 1,  { 4, 50, 0.3f,  0, 0, -90,    0, 20, 500,   0.4f, 0, 0 } },
        { 2,  { 0, 75, 0.05f, 0, 0, -72,    0, 20, 20000, 0.4f, 0, 0 } },
        { 3,  { 2, 50, 0.05f, 0, 0, -62.4f, 0, 20, 20000, 0.4f, 0, 0 } },
        { -1, { 2, 50, 0.05f, 0, 0, -62.4f, 0, 20, 20000, 0.4f, 0, 0 } },
    };

    // Counts listener callbacks; each parameter must be set inside one begin/end gesture with one
    // change notification, giving 12 of each.
    struct GestureCounter : juce::AudioProcessorListener
    {
        int begins = 0, ends = 0, changes = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + juce::String (c.type));
        ReferenceProcessor processor;
        for (int i = 0; i < 12; ++i)
            processor.setParameterValue (ids[i], elsewhere[i]);

        GestureCounter counter;
        // The listener is attached only around applyAnalyzerPreset, so the setup writes above are
        // not counted.
        processor.addListener (&counter);
        processor.applyAnalyzerPreset (c.type);
        processor.removeListener (&counter);

        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR (plain (processor, ids[i]), c.values[i], juce::jmax (1.0e-3f, std::abs (c.values[i]) * 1.0e-6f)) << ids[i];

        EXPECT_EQ (counter.begins, 12);
        EXPECT_EQ (counter.ends, 12);
        EXPECT_EQ (counter.changes, 12);
    }
}

//==============================================================================
TEST (PluginState, RestoreWhileAudioPlaysAndLoadsRun)
{
    TempFolder folder;
    const auto fileA = writeReferenceFile (folder.getFile ("A.wav"), 3.0);
    const auto fileB = writeReferenceFile (folder.getFile ("B.wav"), 2.0);

    ReferenceProcessor source;
    source.loadReference (0, fileA, false);
    source.loadReference (1, fileB, false);
    ASSERT_TRUE (waitForLoads (source));
    // The source selects B on slot 1 with a 0.5 s offset and loop on. Slot 2 stays empty.
    source.setParameterValue ("ab", 1.0f);
    source.setParameterValue ("slot", 1.0f);
    source.setOffset (1, 0.5);
    source.setLoop (1, true);
    const auto state = hostState (source);

    ReferenceProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    // Prepared at 48 kHz with 512-frame blocks to match the audio thread.
    processor.prepareToPlay (48000.0, 512);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // The audio thread uses its own play head and fills its input with 0.1. It calls processBlock
    // repeatedly, advancing host time by each block, until running turns false.
    std::thread audio ([&]
    {
        ScriptedPlayHead playHead;
        playHead.playing = true;
        processor.setPlayHead (&playHead);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.1f, 512);

            processor.processBlock (buffer, midi);
            playHead.timeSeconds += 512.0 / 48000.0;
            ++blocks;
        }
    });

    // Meanwhile there are 40 restores, a load of A into slot 2 every third round, a slot change
    // every fifth round, and pauses of 0..3 ms.
    for (int i = 0; i < 40; ++i)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
        if (i % 3 == 0)
            processor.loadReference (2, fileA, false);
        if (i % 5 == 0)
            processor.setParameterValue ("slot", (float) (i % 3));
        juce::Thread::sleep (i % 4);
    }

    // This last restore sets the end state. Its document leaves slot 2 empty, so the earlier loads
    // into slot 2 must not survive.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (waitForLoads (processor));
    // Waits until at least 20 blocks have run before the thread is stopped.
    while (blocks.load() < 20)
        juce::Thread::yield();

    running = false;
    audio.join();
    // The play head was a local inside the audio thread's lambda and is gone after join, so the
    // pointer is cleared.
    processor.setPlayHead (nullptr);

    expectSameSettings (source, processor);
    for (int slot = 0; slot < 3; ++slot)
    {
        SCOPED_TRACE ("slot " + juce::String (slot));
        const auto info = processor.getSlotInfo (slot);
        const auto published = ReferenceProcessorTestAccess::slotReferences (processor)[(size_t) slot].load();
        EXPECT_FALSE (info.loading);
        EXPECT_EQ (info.message, "");

        if (slot == 2)
        {
            EXPECT_EQ (info.path, "");
            EXPECT_EQ (published, nullptr);
        }
        else
        {
            EXPECT_NE (published, nullptr);
            EXPECT_GT (info.lengthSeconds, 0.0);
        }
    }
}
