/*
 * Tests the three reference slots of ReferenceProcessor: out-of-range indexes, section edits and
 * selection, gains, relinking, clearing, seeking and the lifetime of retired references. The
 * fixture writes a 60 s and a 10 s mono sine file and sets the host rate to the files' rate before
 * any test runs. Tests call the public setters, then compare getSlotInfo records and the atomics
 * of the LoadedReference published for each slot, read through ReferenceProcessorTestAccess. The
 * last test calls publish directly and watches the release pool to check when a replaced reference
 * is freed.
 */
#include "engine/ReferenceProcessor.h"
#include "support/AudioFiles.h"
#include "support/Loading.h"
#include "support/ProcessorAccess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace tallowmere;

namespace
{
    using Access = ReferenceProcessorTestAccess;

    // At 8000 Hz the 60 s file is 480000 frames, so writing and loading stay small.
    constexpr double fileRate = 8000.0;

    /** A processor whose host runs at the files' rate, so that loads map the file and stay quick. */
    struct SlotsFixture : public ::testing::Test
    {
        SlotsFixture()
        {
            // Stored before any load, so every load in these tests sees a host rate equal to the
            // files' rate.
            processor.hostSampleRate.store (fileRate);
            // 60 * 8000 = 480000 frames of a 440 Hz sine at amplitude 0.5, one channel, 16-bit.
            test::writeAudioFile (sixtySeconds, fileRate, 1, (juce::int64) (60 * fileRate), test::sine (440.0, fileRate, 0.5f), 16);
            test::writeAudioFile (tenSeconds, fileRate, 1, (juce::int64) (10 * fileRate), test::sine (440.0, fileRate, 0.5f), 16);
        }

        // ASSERT_ inside a void helper returns only from the helper, so a failed load still marks
        // the test failed but the caller runs on.
        void load (int slot, const juce::File& file, bool keepSettings)
        {
            processor.loadReference (slot, file, keepSettings);
            ASSERT_TRUE (test::waitUntilLoaded (processor, slot));
            ASSERT_EQ (processor.getSlotInfo (slot).message, juce::String());
        }

        // Reads the slot's atomic pointer as the audio side sees it; it is null once the slot has
        // been cleared.
        ReferencePtr published (int slot) { return Access::slotReferences (processor)[(size_t) slot].load(); }

        test::TempFolder folder;
        juce::File sixtySeconds = folder.getFile ("sixty.wav");
        juce::File tenSeconds = folder.getFile ("ten.wav");
        ReferenceProcessor processor;
    };

    // Compares every SlotInfo field, then the name, start and end of each of a's sections against
    // b's at the same index.
    bool sameRecord (const SlotInfo& a, const SlotInfo& b)
    {
        if (a.path != b.path || a.message != b.message || a.lengthSeconds != b.lengthSeconds
            || a.offsetSeconds != b.offsetSeconds || a.sectionIndex != b.sectionIndex
            || a.loop != b.loop || a.loading != b.loading || a.waveform != b.waveform)
            return false;

        for (size_t i = 0; i < a.sections.size(); ++i)
            if (a.sections[i].name != b.sections[i].name || a.sections[i].start != b.sections[i].start
                || a.sections[i].end != b.sections[i].end)
                return false;

        return true;
    }
}

//==============================================================================
TEST_F (SlotsFixture, OutOfRangeIndexesAreIgnoredOrClamped)
{
    // Slot 2 gets a loaded file and a selected section, so the comparison below checks a record
    // that is not all defaults.
    load (2, tenSeconds, false);
    processor.selectSection (2, 1);

    // The job leaves the pool a moment after it has marked the slot loaded.
    ASSERT_TRUE (test::waitForLoads (processor));

    std::array<SlotInfo, 3> before;
    for (int s = 0; s < 3; ++s)
        before[(size_t) s] = processor.getSlotInfo (s);

    // Band 5 is the neighbour an out-of-range write to band 6 could land on if it were clamped
    // instead of ignored.
    const auto bandsBefore = processor.getBandRange (5);
    // A generation that stays unchanged after the bad calls shows that none of them started a
    // load.
    const auto generations = std::array<juce::int64, 3> { Access::loadGeneration (processor)[0].load(),
                                                          Access::loadGeneration (processor)[1].load(),
                                                          Access::loadGeneration (processor)[2].load() };

    // Each call below uses a slot, section or band index outside its valid range and must change
    // nothing.
    processor.loadReference (3, sixtySeconds, false);
    processor.loadReference (-1, sixtySeconds, false);
    processor.clearReference (-1);
    processor.clearReference (3);
    processor.selectSection (5, 2);
    processor.selectSection (-1, 2);
    processor.setSection (3, 0, 1.0, 2.0, "x");
    processor.setSection (0, 5, 1.0, 2.0, "x");
    processor.setSection (0, -1, 1.0, 2.0, "x");
    processor.setBandRange (6, 1.0f, 2.0f);
    processor.setBandRange (-1, 1.0f, 2.0f);

    for (int s = 0; s < 3; ++s)
    {
        EXPECT_TRUE (sameRecord (processor.getSlotInfo (s), before[(size_t) s])) << "slot " << s;
        EXPECT_EQ (Access::loadGeneration (processor)[(size_t) s].load(), generations[(size_t) s]);
    }

    // waitForLoads emptied the pool above, so any job here would have been started by the bad
    // loadReference calls.
    EXPECT_EQ (Access::loaderPool (processor).getNumJobs(), 0);
    // Reads are clamped rather than ignored: index 7 returns slot 2's record and -4 returns slot
    // 0's.
    EXPECT_TRUE (sameRecord (processor.getSlotInfo (7), processor.getSlotInfo (2)));
    EXPECT_TRUE (sameRecord (processor.getSlotInfo (-4), processor.getSlotInfo (0)));
    // Out-of-range band reads clamp to the ends, giving the top band's 6000–20000 Hz and the
    // bottom band's 20–60 Hz.
    EXPECT_EQ (processor.getBandRange (9), std::make_pair (6000.0f, 20000.0f));
    EXPECT_EQ (processor.getBandRange (-2), std::make_pair (20.0f, 60.0f));
    EXPECT_EQ (processor.getBandRange (5), bandsBefore);

    // A valid index still writes, so the ignored calls above were rejected by range alone.
    processor.setBandRange (3, 700.0f, 3000.0f);
    EXPECT_EQ (processor.getBandRange (3), std::make_pair (700.0f, 3000.0f));
}

TEST_F (SlotsFixture, SelectSectionClampsAndSeeksToTheRegion)
{
    load (0, sixtySeconds, false);
    processor.setSection (0, 4, 12.0, 20.0, "Ending");

    struct Case { int index; int expected; };
    // 9 clamps to the last section, 4; -3 clamps to -1, meaning no section. The loop ends with
    // section 4 (12–20 s) selected.
    for (const auto c : { Case { 9, 4 }, Case { -3, -1 }, Case { 2, 2 }, Case { 4, 4 } })
    {
        processor.selectSection (0, c.index);
        EXPECT_EQ (processor.getSlotInfo (0).sectionIndex, c.expected) << "index " << c.index;
    }

    EXPECT_DOUBLE_EQ (published (0)->regionStart.load(), 12.0);
    EXPECT_DOUBLE_EQ (published (0)->regionEnd.load(), 20.0);
    EXPECT_DOUBLE_EQ (published (0)->pendingSeek.load(), 12.0);

    // With no section the region is the whole 60 s file and playback is sent back to 0.
    processor.selectSection (0, -1);
    EXPECT_DOUBLE_EQ (published (0)->regionStart.load(), 0.0);
    EXPECT_DOUBLE_EQ (published (0)->regionEnd.load(), 60.0);
    EXPECT_DOUBLE_EQ (published (0)->pendingSeek.load(), 0.0);
}

TEST_F (SlotsFixture, SetSectionClampsToTheFile)
{
    load (0, sixtySeconds, false);

    struct Case { double start, end; double expectedStart, expectedEnd; };
    // Rows: end before start is raised to start; a negative start becomes 0; an end past 60 s
    // stops at the length; a section wholly past the end becomes 60–60; a NaN start becomes 0; a
    // NaN end ends up equal to the start.
    const Case cases[] {
        { 30.0, 10.0, 30.0, 30.0 },                                           // end before start
        { -5.0, 10.0, 0.0, 10.0 },
        { 10.0, 90.0, 10.0, 60.0 },
        { 75.0, 80.0, 60.0, 60.0 },
        { std::nan (""), 5.0, 0.0, 5.0 },
        { 5.0, std::nan (""), 5.0, 5.0 },
    };

    for (const auto& c : cases)
    {
        processor.setSection (0, 1, c.start, c.end, "Tension");
        const auto section = processor.getSlotInfo (0).sections[1];
        EXPECT_DOUBLE_EQ (section.start, c.expectedStart) << c.start << " .. " << c.end;
        EXPECT_DOUBLE_EQ (section.end, c.expectedEnd) << c.start << " .. " << c.end;
    }

    // A 40-character name is cut to 32 characters, eight repeats of the four letters.
    processor.setSection (0, 2, 1.0, 2.0, juce::String::repeatedString ("abcd", 10));
    EXPECT_EQ (processor.getSlotInfo (0).sections[2].name, juce::String::repeatedString ("abcd", 8));
    EXPECT_EQ (processor.getSlotInfo (0).sectionIndex, -1) << "setting a section does not select it";

    // Without a loaded length every time collapses to 0.
    processor.setSection (1, 0, 3.0, 8.0, "Intro");
    EXPECT_DOUBLE_EQ (processor.getSlotInfo (1).sections[0].start, 0.0);
    EXPECT_DOUBLE_EQ (processor.getSlotInfo (1).sections[0].end, 0.0);
}

TEST_F (SlotsFixture, RegionFollowsRecordChangesAndEmptySectionMeansWholeFile)
{
    load (0, sixtySeconds, false);
    processor.setSection (0, 0, 5.0, 15.0, "Intro");
    processor.setSection (0, 3, 20.0, 20.0, "Climax");

    // Section 0 is 5–15 s; the offset may be negative.
    processor.selectSection (0, 0);
    processor.setLoop (0, true);
    processor.setOffset (0, -2.5);

    // The reference is taken once; its atomics change under later calls, so section edits reach
    // the object already published.
    auto reference = published (0);
    EXPECT_DOUBLE_EQ (reference->regionStart.load(), 5.0);
    EXPECT_DOUBLE_EQ (reference->regionEnd.load(), 15.0);
    EXPECT_TRUE (reference->loop.load());
    EXPECT_DOUBLE_EQ (reference->offset.load(), -2.5);
    EXPECT_DOUBLE_EQ (processor.getSlotInfo (0).offsetSeconds, -2.5);

    // Section 3 was set to 20–20 s; a zero-length section gives the whole file, 0–60 s.
    processor.selectSection (0, 3);
    EXPECT_DOUBLE_EQ (reference->regionStart.load(), 0.0);
    EXPECT_DOUBLE_EQ (reference->regionEnd.load(), 60.0);

    // Collapsing the selected section by editing it also gives the whole file.
    processor.selectSection (0, 0);
    processor.setSection (0, 0, 8.0, 8.0, "Intro");
    EXPECT_DOUBLE_EQ (reference->regionStart.load(), 0.0);
    EXPECT_DOUBLE_EQ (reference->regionEnd.load(), 60.0);
}

TEST_F (SlotsFixture, GainsAreClampedAndKeptWhileNoReferenceIsLoaded)
{
    struct Case { float reference, mix; float expectedReference, expectedMix; };
    // Reference gain clamps to -60..30 dB and mix gain to -60..0 dB: 40 → 30, 3 → 0, -80 → -60.
    // Slot 1 is still empty while they are stored.
    for (const auto c : { Case { 40.0f, 3.0f, 30.0f, 0.0f }, Case { -80.0f, -80.0f, -60.0f, -60.0f },
                          Case { -6.5f, -2.0f, -6.5f, -2.0f } })
    {
        processor.setReferenceGainDb (1, c.reference);
        processor.setMixGainDb (1, c.mix);
        EXPECT_FLOAT_EQ (processor.getReferenceGainDb (1), c.expectedReference);
        EXPECT_FLOAT_EQ (processor.getMixGainDb (1), c.expectedMix);
    }

    // keepSettings carries the gains stored on the empty slot onto the new reference.
    load (1, tenSeconds, true);
    EXPECT_FLOAT_EQ (published (1)->gainDb.load(), -6.5f);
    EXPECT_FLOAT_EQ (published (1)->mixGainDb.load(), -2.0f);

    // The match may leave values on the reference itself; a relink carries them over.
    published (1)->gainDb.store (-70.0f);
    // The -70 dB read back lies below the setter's -60 dB floor, so the relink copies the
    // reference's value without clamping it.
    load (1, sixtySeconds, true);
    EXPECT_FLOAT_EQ (processor.getReferenceGainDb (1), -70.0f);
    EXPECT_FLOAT_EQ (processor.getMixGainDb (1), -2.0f);

    // Loading without keepSettings resets both gains to 0 dB.
    load (1, tenSeconds, false);
    EXPECT_FLOAT_EQ (processor.getReferenceGainDb (1), 0.0f);
    EXPECT_FLOAT_EQ (processor.getMixGainDb (1), 0.0f);

    processor.setReferenceGainDb (1, 4.0f);
    processor.setMixGainDb (1, -3.0f);
    // The slot parameter selects slot 1 before resetGains, which then returns both of its gains to
    // 0 dB.
    processor.setParameterValue ("slot", 1.0f);
    processor.resetGains();
    EXPECT_FLOAT_EQ (processor.getReferenceGainDb (1), 0.0f);
    EXPECT_FLOAT_EQ (processor.getMixGainDb (1), 0.0f);
}

TEST_F (SlotsFixture, NewFileResetsSettingsButKeepsNamesAndRelinkKeepsEverything)
{
    load (0, sixtySeconds, false);
    processor.setSection (0, 1, 10.0, 20.0, "Verse");
    processor.selectSection (0, 1);
    processor.setLoop (0, true);
    processor.setOffset (0, 4.0);

    // Relinking with keepSettings keeps times, selection, loop and offset, and the playhead is
    // sent to the selected section's start, 10 s.
    load (0, sixtySeconds, true);
    auto info = processor.getSlotInfo (0);
    EXPECT_EQ (info.sections[1].name, "Verse");
    EXPECT_DOUBLE_EQ (info.sections[1].start, 10.0);
    EXPECT_EQ (info.sectionIndex, 1);
    EXPECT_TRUE (info.loop);
    EXPECT_DOUBLE_EQ (info.offsetSeconds, 4.0);
    EXPECT_DOUBLE_EQ (published (0)->regionStart.load(), 10.0);
    EXPECT_DOUBLE_EQ (published (0)->pendingSeek.load(), 10.0);

    // A new file without keepSettings takes the new path and length and drops the selection, loop
    // and offset.
    load (0, tenSeconds, false);
    info = processor.getSlotInfo (0);
    EXPECT_EQ (info.path, tenSeconds.getFullPathName());
    EXPECT_DOUBLE_EQ (info.lengthSeconds, 10.0);
    EXPECT_EQ (info.sectionIndex, -1);
    EXPECT_FALSE (info.loop);
    EXPECT_DOUBLE_EQ (info.offsetSeconds, 0.0);

    // Afterwards the five names read as this list, and every start and end is 0.
    const char* names[] { "Intro", "Verse", "Build", "Climax", "Ending" };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (info.sections[i].name, names[i]);
        EXPECT_DOUBLE_EQ (info.sections[i].start, 0.0);
        EXPECT_DOUBLE_EQ (info.sections[i].end, 0.0);
    }
}

TEST_F (SlotsFixture, RestoredSectionPastTheEndIsClampedAtPublication)
{
    load (0, sixtySeconds, false);
    processor.setSection (0, 2, 40.0, 55.0, "Build");
    processor.selectSection (0, 2);

    // The 40–55 s section kept from the 60 s file lies past the new 10 s length, so both ends
    // clamp to 10 s.
    load (0, tenSeconds, true);
    const auto section = processor.getSlotInfo (0).sections[2];
    EXPECT_DOUBLE_EQ (section.start, 10.0);
    EXPECT_DOUBLE_EQ (section.end, 10.0);

    // At publication an empty section stays an empty region.
    EXPECT_DOUBLE_EQ (published (0)->regionStart.load(), 10.0);
    EXPECT_DOUBLE_EQ (published (0)->regionEnd.load(), 10.0);
}

TEST_F (SlotsFixture, ClearEmptiesTheSlotButKeepsItsSettings)
{
    load (0, sixtySeconds, false);
    processor.setSection (0, 0, 1.0, 2.0, "Intro");
    processor.setOffset (0, 1.5);
    processor.setReferenceGainDb (0, -4.0f);

    // Clearing removes the file, its length, its waveform and the published reference; sections,
    // offset and gain stay on the slot.
    processor.clearReference (0);
    const auto info = processor.getSlotInfo (0);
    EXPECT_TRUE (info.path.isEmpty());
    EXPECT_DOUBLE_EQ (info.lengthSeconds, 0.0);
    EXPECT_TRUE (info.waveform.empty());
    EXPECT_EQ (published (0), nullptr);
    EXPECT_DOUBLE_EQ (info.sections[0].end, 2.0);
    EXPECT_DOUBLE_EQ (info.offsetSeconds, 1.5);
    EXPECT_FLOAT_EQ (processor.getReferenceGainDb (0), -4.0f);
}

TEST_F (SlotsFixture, SeekIsClampedToTheSelectedSlotsReference)
{
    load (2, tenSeconds, false);
    // seekReference acts on the slot chosen by the slot parameter, here slot 2, with its 10 s
    // file.
    processor.setParameterValue ("slot", 2.0f);

    struct Case { double seconds, expected; };
    // Cases: inside the file passes unchanged; negative clamps to 0; past the end clamps to 10 s;
    // NaN becomes 0.
    for (const auto c : { Case { 4.0, 4.0 }, Case { -1.0, 0.0 }, Case { 25.0, 10.0 }, Case { std::nan (""), 0.0 } })
    {
        processor.seekReference (c.seconds);
        EXPECT_DOUBLE_EQ (published (2)->pendingSeek.load(), c.expected) << c.seconds;
    }
}

TEST (ReferenceSlots, RetiredReferenceHeldElsewhereIsFreedOnlyByALaterPublish)
{
    ReferenceProcessor processor;
    // The weak pointer tells when the first reference is actually destroyed.
    auto first = std::make_shared<LoadedReference>();
    std::weak_ptr<LoadedReference> watch = first;

    Access::publish (processor, 0, first);
    // This copy holds the reference the way the audio thread would while it plays.
    auto audioThreadCopy = Access::slotReferences (processor)[0].load();
    first.reset();

    // Replacing slot 0's reference moves the old one into the release pool, so the pool now holds
    // one entry.
    Access::publish (processor, 0, std::make_shared<LoadedReference>());
    ASSERT_EQ (Access::releasePool (processor).size(), 1u);

    // The audio thread's release must not be the last one.
    audioThreadCopy.reset();
    // The pool's entry keeps the reference alive after the audio thread's copy goes.
    EXPECT_FALSE (watch.expired());

    // A publish to a different slot also drains the pool, freeing the first reference now that
    // nothing else holds it.
    Access::publish (processor, 1, std::make_shared<LoadedReference>());
    EXPECT_TRUE (watch.expired());
    EXPECT_TRUE (Access::releasePool (processor).empty());
}
