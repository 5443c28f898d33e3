/*
 * Checks where the reference library and preset folders resolve, and how copying a slot's file
 * into the library behaves. A global test environment points HOME at a temporary folder for the
 * whole binary, and each test empties it first, so folders are only ever created there. A
 * successful copy keeps the file's name, or takes the next free numbered one. The slot then
 * reloads from the copy in the background, keeping its offset, loop, section and gains. A failed
 * copy returns a status message, leaves the slot's path and load generation unchanged, and leaves
 * no partial copy behind.
 */
#include "support/AudioFiles.h"
#include "support/FileSizeLimit.h"
#include "support/Loading.h"
#include "support/ProcessorAccess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using tallowmere::ReferenceProcessor;
using tallowmere::ReferenceProcessorTestAccess;
using namespace tallowmere::test;

namespace
{
    /** Points HOME at a temporary folder for the whole binary, so that the Music and
        application-data folders resolve there and never to the real user's.
    */
    class TemporaryHome : public ::testing::Environment
    {
    public:
        // HOME is switched before either folder is asked for. The previous value is kept, as empty
        // if it was unset, so TearDown can put it back.
        void SetUp() override
        {
            home = std::make_unique<TempFolder>();
            const char* previous = std::getenv ("HOME");
            previousHome = previous != nullptr ? previous : "";
            setenv ("HOME", home->get().getFullPathName().toRawUTF8(), 1);

            ASSERT_TRUE (ReferenceProcessor::getReferenceFolder().isAChildOf (home->get()));
            ASSERT_TRUE (ReferenceProcessor::getPresetFolder().isAChildOf (home->get()));
        }

        void TearDown() override
        {
            setenv ("HOME", previousHome.toRawUTF8(), 1);
            home.reset();
        }

        // The home folder as the framework resolves it. The asserts in SetUp show it follows the
        // HOME set there.
        static juce::File get() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    private:
        std::unique_ptr<TempFolder> home;
        juce::String previousHome;
    };

    // Registered during static initialisation so it wraps every test. gtest takes ownership of the
    // environment.
    [[maybe_unused]] auto* const temporaryHome = ::testing::AddGlobalTestEnvironment (new TemporaryHome);

    /** Each test starts with nothing in the temporary home. */
    class ReferenceLibrary : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Deletes nothing unless home is the temporary folder, so a run where HOME did not
            // switch cannot empty a real home.
            ASSERT_TRUE (TemporaryHome::get().getFileName().startsWith ("tallowmere-test"));

            // Only the top level is listed, without following links, and each child is removed
            // with everything under it.
            for (const auto& child : TemporaryHome::get().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
                child.deleteRecursively();
        }

        juce::File writeSong (const juce::File& file)
        {
            // 24000 frames at 48 kHz, so each song lasts 0.5 s, the length checked after the
            // reload.
            EXPECT_TRUE (writeAudioFile (file, 48000.0, 2, 24000, sine (220.0, 48000.0, 0.3f)));
            return file;
        }

        TempFolder elsewhere;
    };
}

//==============================================================================
TEST_F (ReferenceLibrary, FoldersResolveUnderTheUsersFolders)
{
    EXPECT_EQ (ReferenceProcessor::getReferenceFolder(), TemporaryHome::get().getChildFile ("Music/Tallowmere References"));
    EXPECT_EQ (ReferenceProcessor::getPresetFolder(), TemporaryHome::get().getChildFile (".config/Tallowmere/Reference/Presets"));
}

TEST_F (ReferenceLibrary, CopyTakesTheNextFreeNumberAndReloadsFromTheCopy)
{
    const auto source = writeSong (elsewhere.getFile ("Song.wav"));
    const auto library = ReferenceProcessor::getReferenceFolder();
    ASSERT_TRUE (library.createDirectory());
    // Text placeholders take the bare name and the (2) name, so the copy must become Song(3).wav.
    library.getChildFile ("Song.wav").replaceWithText ("older copy");
    library.getChildFile ("Song(2).wav").replaceWithText ("another copy");

    ReferenceProcessor processor;
    processor.loadReference (1, source, false);
    ASSERT_TRUE (waitForLoads (processor));
    processor.setOffset (1, 2.5);
    processor.setLoop (1, true);
    processor.setSection (1, 0, 0.1, 0.4, "Hook");
    processor.selectSection (1, 0);
    processor.setReferenceGainDb (1, -6.0f);
    processor.setMixGainDb (1, -1.0f);

    juce::String message { "untouched" };
    ASSERT_TRUE (processor.copyReferenceToLibrary (1, message));
    EXPECT_EQ (message, "untouched");

    const auto copy = library.getChildFile ("Song(3).wav");
    ASSERT_TRUE (copy.existsAsFile());
    juce::MemoryBlock original, copied;
    source.loadFileAsData (original);
    copy.loadFileAsData (copied);
    EXPECT_EQ (original, copied);
    EXPECT_EQ (library.getChildFile ("Song.wav").loadFileAsString(), "older copy");

    // Checked before waiting: the slot points at the copy as soon as the copy call returns. The
    // reload then restores the settings made above.
    EXPECT_EQ (processor.getSlotInfo (1).path, copy.getFullPathName());
    ASSERT_TRUE (waitForLoads (processor));

    const auto info = processor.getSlotInfo (1);
    EXPECT_FALSE (info.loading);
    EXPECT_EQ (info.message, "");
    EXPECT_DOUBLE_EQ (info.lengthSeconds, 0.5);
    EXPECT_EQ (info.offsetSeconds, 2.5);
    EXPECT_TRUE (info.loop);
    EXPECT_EQ (info.sectionIndex, 0);
    EXPECT_EQ (info.sections[0].name, "Hook");
    EXPECT_DOUBLE_EQ (info.sections[0].start, 0.1);
    EXPECT_DOUBLE_EQ (info.sections[0].end, 0.4);
    EXPECT_EQ (processor.getReferenceGainDb (1), -6.0f);
    EXPECT_EQ (processor.getMixGainDb (1), -1.0f);
    EXPECT_NE (ReferenceProcessorTestAccess::slotReferences (processor)[1].load(), nullptr);
}

TEST_F (ReferenceLibrary, FirstCopyKeepsTheNameAndCreatesTheFolder)
{
    const auto source = writeSong (elsewhere.getFile ("Mix Reference.wav"));

    ReferenceProcessor processor;
    processor.loadReference (0, source, false);
    ASSERT_TRUE (waitForLoads (processor));

    juce::String message;
    ASSERT_TRUE (processor.copyReferenceToLibrary (0, message));
    EXPECT_TRUE (ReferenceProcessor::getReferenceFolder().getChildFile ("Mix Reference.wav").existsAsFile());
}

TEST_F (ReferenceLibrary, FailuresReportAndLeaveTheSlotAlone)
{
    const auto source = writeSong (elsewhere.getFile ("Song.wav"));
    const auto gone = writeSong (elsewhere.getFile ("Gone.wav"));

    ReferenceProcessor processor;
    processor.loadReference (0, source, false);
    processor.loadReference (2, gone, false);
    ASSERT_TRUE (waitForLoads (processor));
    ASSERT_TRUE (gone.deleteFile());

    const auto expectFailure = [&] (int slot, const char* expected)
    {
        const auto before = processor.getSlotInfo (slot);
        // The index is clamped to 0..2, so the out-of-range slot 5 reads slot 2's generation. An
        // unchanged generation shows no new load was started.
        const auto generation = ReferenceProcessorTestAccess::loadGeneration (processor)[(size_t) juce::jlimit (0, 2, slot)].load();
        juce::String message;
        EXPECT_FALSE (processor.copyReferenceToLibrary (slot, message));
        EXPECT_EQ (message, expected);
        EXPECT_EQ (processor.getSlotInfo (slot).path, before.path);
        EXPECT_EQ (ReferenceProcessorTestAccess::loadGeneration (processor)[(size_t) juce::jlimit (0, 2, slot)].load(), generation);
    };

    {
        SCOPED_TRACE ("file deleted since it was loaded");
        expectFailure (2, "Relink the missing file first.");
    }
    {
        SCOPED_TRACE ("empty slot");
        expectFailure (1, "Relink the missing file first.");
    }
    {
        SCOPED_TRACE ("slot out of range");
        expectFailure (5, "Relink the missing file first.");
    }
    {
        SCOPED_TRACE ("Music is a file, so the folder cannot be made");
        const auto music = TemporaryHome::get().getChildFile ("Music");
        // A file named Music blocks creation of the folder beneath it, and it is removed
        // afterwards.
        music.replaceWithText ("not a folder");
        expectFailure (0, "Could not create reference folder.");
        music.deleteFile();
    }
    {
        // A file size limit stops the copy part-way, as a full disk does.
        SCOPED_TRACE ("copy stops part-way");
        ASSERT_TRUE (ReferenceProcessor::getReferenceFolder().createDirectory());

        {
            // A 24000-frame stereo song is far larger than 4096 bytes, so the copy stops part-way.
            // The limit holds only within this scope.
            const tallowmere::test::FileSizeLimit limit (4096);
            ASSERT_TRUE (limit.isApplied());
            expectFailure (0, "Could not copy reference.");
        }

        EXPECT_EQ (ReferenceProcessor::getReferenceFolder().getNumberOfChildFiles (juce::File::findFiles), 0)
            << "a partial copy was left behind";
    }
}
