#include "engine/ReferenceProcessor.h"
#include "support/BusErrors.h"
#include "support/ChildVerdict.h"
#include "support/Loading.h"
#include "support/MessageLoop.h"
#include "support/ProcessorAccess.h"
#include "support/ScriptedPlayHead.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

using namespace tallowmere;

//==============================================================================
// This binary interposes sigaction, to stand in for another thread that installs a SIGBUS
// handler at the worst moment: just after a call of ours for SIGBUS returns.
namespace
{
    void (*afterTheNextBusErrorAction)() = nullptr;
}

extern "C" int sigaction (int signalNumber, const struct sigaction* action, struct sigaction* previous) noexcept
{
    using Sigaction = int (*) (int, const struct sigaction*, struct sigaction*);
    static const auto next = reinterpret_cast<Sigaction> (dlsym (RTLD_NEXT, "sigaction"));
    const auto result = next (signalNumber, action, previous);

    if (signalNumber == SIGBUS)
        if (auto* const meanwhile = std::exchange (afterTheNextBusErrorAction, nullptr))
            meanwhile();

    return result;
}

// Every case here runs in a child process: the faults are real, and one that is not caught
// must take down the child, not the test binary.

namespace
{
    using Access = ReferenceProcessorTestAccess;

    const juce::String changedText { "The reference file changed on disk. Load it again." };

    constexpr double fs = 48000.0;
    constexpr int fileFrames = 96000;
    constexpr int headerBytes = 44;
    constexpr int bytesPerFrame = 8;     // stereo 32-bit float

    /** Never zero, so that a zero in the output can only be a frame the file lost. */
    float frameValue (int channel, juce::int64 frame)
    {
        return (channel == 0 ? 1.0f : -1.0f) * (0.001f + 0.9f * (float) (frame % 4801) / 4800.0f);
    }

    /** A float WAV with the plainest header, so that the byte offset of every frame is known. */
    void writeWav (const juce::File& file)
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        const auto dataBytes = (juce::uint32) (fileFrames * bytesPerFrame);

        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (3);                              // IEEE float
        out.writeShort (2);
        out.writeInt ((int) fs);
        out.writeInt ((int) fs * bytesPerFrame);
        out.writeShort ((short) bytesPerFrame);
        out.writeShort (32);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);

        for (int i = 0; i < fileFrames; ++i)
            for (int c = 0; c < 2; ++c)
                out.writeFloat (frameValue (c, i));
    }

    /** Cuts the file in place, as a program that opens it for writing and truncates it does. */
    void truncateTo (const juce::File& file, off_t bytes)
    {
        const auto fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (ftruncate (fd, bytes), 0);
        close (fd);
    }

    //==============================================================================
    struct Cut
    {
        const char* name;
        off_t fileBytes;          // what is left of the file
        int framesKept;           // whole frames still in it
        int framesAfterReload;    // length of a fresh load of what is left
        const char* reloadMessage;
    };

    /** Plays the mapped file in a loop on an audio thread of its own while the test's thread
        cuts it, and checks each block against what the file holds: the original before the
        cut, only the kept frames after it (zeros elsewhere), either of the two during it.
    */
    void playWhileCutting (const Cut& cut)
    {
        test::TempFolder folder;
        const auto file = folder.getFile ("mix.wav");
        writeWav (file);

        ReferenceProcessor processor;
        test::ScriptedPlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (fs, 512);
        processor.loadReference (0, file, false);
        ASSERT_TRUE (test::waitUntilLoaded (processor, 0));

        const auto reference = Access::slotReferences (processor)[0].load();
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (reference->mapGuard, nullptr) << "the file must be played from its map";

        processor.setLoop (0, true);
        processor.setOffset (0, 0.0);
        processor.setSection (0, 2, 0.5, 1.0, "Chorus");
        const auto infoBefore = processor.getSlotInfo (0);
        juce::MemoryBlock stateBefore;
        processor.getStateInformation (stateBefore);

        enum { before, cutting, after };
        std::atomic<int> phase { before };
        std::atomic<int> blocksAfterCut { 0 };
        std::atomic<int> wrongFrames[3] {};
        std::atomic<juce::int64> blocksPlayed { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            playHead.playing = true;

            // Two passes over the file after the cut, so that every lost page is read.
            for (juce::int64 frame = 0; blocksAfterCut.load() < 2 * fileFrames / 512; frame += 512)
            {
                playHead.timeSamples = frame;
                playHead.timeSeconds = (double) frame / fs;
                buffer.clear();
                const auto phaseAtStart = phase.load();
                processor.processBlock (buffer, midi);
                const auto blockPhase = phase.load() == phaseAtStart ? phaseAtStart : cutting;
                const auto& scratch = Access::scratch (processor);

                for (int i = 0; i < 512; ++i)
                {
                    const auto fileFrame = (frame + i) % fileFrames;

                    for (int c = 0; c < 2; ++c)
                    {
                        const auto heard = scratch.getSample (c, i);
                        const auto original = frameValue (c, fileFrame);
                        const auto kept = fileFrame < cut.framesKept;
                        const auto right = blockPhase == before ? heard == original
                                         : blockPhase == after  ? heard == (kept ? original : 0.0f)
                                                                : heard == original || heard == 0.0f;
                        if (! right)
                            ++wrongFrames[blockPhase];
                    }
                }

                if (blockPhase == after)
                    ++blocksAfterCut;

                ++blocksPlayed;
            }
        });

        // Cut while the audio thread is well into its second pass over the file.
        ASSERT_TRUE (test::waitUntil ([&] { return blocksPlayed.load() > 300; }));
        phase = cutting;
        truncateTo (file, cut.fileBytes);
        phase = after;
        audio.join();

        EXPECT_EQ (wrongFrames[before].load(), 0);
        EXPECT_EQ (wrongFrames[cutting].load(), 0);
        EXPECT_EQ (wrongFrames[after].load(), 0);

        // The slot says so; nothing else of the record or the state moved.
        ASSERT_TRUE (test::pumpUntil ([&] { return processor.getSlotInfo (0).message == changedText; }));
        const auto infoAfter = processor.getSlotInfo (0);
        EXPECT_EQ (infoAfter.path, infoBefore.path);
        EXPECT_EQ (infoAfter.loop, infoBefore.loop);
        EXPECT_EQ (infoAfter.offsetSeconds, infoBefore.offsetSeconds);
        EXPECT_EQ (infoAfter.sections[2].name, "Chorus");
        EXPECT_EQ (infoAfter.sections[2].end, 1.0);
        EXPECT_EQ (Access::slotReferences (processor)[0].load(), reference);

        juce::MemoryBlock stateAfter;
        processor.getStateInformation (stateAfter);
        EXPECT_EQ (stateAfter, stateBefore);

        // Relink: the file loads as it is now.
        processor.loadReference (0, file, true);
        ASSERT_TRUE (test::waitUntilLoaded (processor, 0));
        const auto reloaded = processor.getSlotInfo (0);
        EXPECT_EQ (reloaded.message, juce::String (cut.reloadMessage));

        if (cut.framesAfterReload >= 0)
        {
            const auto fresh = Access::slotReferences (processor)[0].load();
            ASSERT_NE (fresh, nullptr);
            EXPECT_EQ (fresh->lengthSamples, cut.framesAfterReload);
            EXPECT_FALSE (fresh->mapGuard != nullptr && fresh->mapGuard->fileChanged());
        }
    }
}

TEST (MappedFileGuard, ATruncatedReferencePlaysSilenceWhereItsDataIsGoneAndSaysSo)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const Cut cuts[] {
        { "to its header", headerBytes, 0, 0, "" },
        { "to half its length", headerBytes + fileFrames / 2 * bytesPerFrame, fileFrames / 2, fileFrames / 2, "" },
        { "to nothing", 0, 0, -1, "Unsupported audio. Choose another file." },
    };

    for (const auto& cut : cuts)
    {
        SCOPED_TRACE (cut.name);
        EXPECT_EXIT (test::runInChild ([&]
        {
            test::endChildIfStuck();
            playWhileCutting (cut);
        }), ::testing::ExitedWithCode (0), "");
    }
}

TEST (MappedFileGuard, AFileRenamedOverTheReferenceKeepsTheOldOneWhileOneWrittenInPlaceAsksForAReload)
{
    struct Change
    {
        const char* name;
        bool renamedOver;
        const char* message;
    };

    const Change changes[] {
        { "a new file renamed over it", true, "" },
        { "rewritten in place at the same length", false, "The reference file changed on disk. Load it again." },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        test::TempFolder folder;
        const auto file = folder.getFile ("mix.wav");
        writeWav (file);

        ReferenceProcessor processor;
        processor.prepareToPlay (fs, 512);
        processor.loadReference (0, file, false);
        ASSERT_TRUE (test::waitUntilLoaded (processor, 0));
        const auto reference = Access::slotReferences (processor)[0].load();
        ASSERT_TRUE (reference != nullptr && reference->mapGuard != nullptr);

        if (change.renamedOver)
        {
            const auto replacement = folder.getFile ("bounce.wav");
            ASSERT_TRUE (replacement.replaceWithData ("RIFF", 4));
            ASSERT_EQ (std::rename (replacement.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        }
        else
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            out.setPosition (headerBytes);
            out.writeFloat (0.5f);
            out.flush();
            // Set by hand: a write in the same clock tick as the load would keep the time.
            file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (2.0));
        }

        processor.reportChangedReferences();
        EXPECT_EQ (processor.getSlotInfo (0).message, juce::String (change.message));

        float frame[2] {};
        reference->mappedReader->getSample (1, frame);
        EXPECT_EQ (frame[0], frameValue (0, 1));
    }
}

//==============================================================================
namespace
{
    constexpr int handlerExit = 42, infoHandlerExit = 43, survived = 50;
    volatile std::sig_atomic_t returningHandlerCalls = 0;

    void exitingHandler (int) { std::_Exit (handlerExit); }
    void exitingInfoHandler (int, siginfo_t* info, void*) { std::_Exit (info->si_signo == SIGBUS ? infoHandlerExit : 1); }
    void returningHandler (int) { returningHandlerCalls = returningHandlerCalls + 1; }

    /** A SIGBUS action that the host set before the plug-in came, and how a child that had
        it ends when a SIGBUS is sent to it and when it faults: as it would without us.
    */
    struct EarlierAction
    {
        const char* name;
        void (*handler) (int);                              // also SIG_DFL or SIG_IGN
        void (*infoHandler) (int, siginfo_t*, void*);
        int flags;
        std::function<bool (int)> endWhenSent, endOnFault;

        void install() const
        {
            struct sigaction action {};

            if (infoHandler != nullptr)
                action.sa_sigaction = infoHandler;
            else
                action.sa_handler = handler;

            action.sa_flags = flags;
            sigemptyset (&action.sa_mask);
            sigaction (SIGBUS, &action, nullptr);
        }
    };

    struct GuardedMapping
    {
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader;
        std::unique_ptr<MappedFileGuard> guard;
    };

    /** Maps and guards a new file and lets change act on it while it exists. Then the file is
        gone, since what comes next may end the child; the mapping stays.
    */
    void guardAMapping (GuardedMapping& mapping, const std::function<void (const juce::File&)>& change = {})
    {
        const test::TempFolder folder;
        const auto file = folder.getFile ("guarded.wav");
        writeWav (file);
        mapping.reader.reset (juce::WavAudioFormat().createMemoryMappedReader (file));
        ASSERT_TRUE (mapping.reader != nullptr && mapping.reader->mapEntireFile());
        mapping.guard = MappedFileGuard::watch (*mapping.reader);
        ASSERT_NE (mapping.guard, nullptr);

        if (change)
            change (file);
    }

    const EarlierAction aHandlerOfTheHosts { "a handler", exitingHandler, nullptr, 0, {}, {} };
    const EarlierAction aOneShotHandler { "a one-shot handler", returningHandler, nullptr, (int) SA_RESETHAND, {}, {} };

    enum class OtherBusError { sent, memoryErrorNotice, fault };

    /** Guards a mapping, then a SIGBUS arrives that is not about it. */
    void busErrorOutsideOurMappings (OtherBusError kind)
    {
        GuardedMapping mapping;
        guardAMapping (mapping);

        if (::testing::Test::HasFatalFailure())
            return;

        switch (kind)
        {
            case OtherBusError::sent:               raise (SIGBUS); break;
            case OtherBusError::memoryErrorNotice:  test::sendMemoryErrorNotice(); break;
            case OtherBusError::fault:              test::causeBusErrorOutsideAnyGuardedMapping(); break;
        }
    }
}

TEST (MappedFileGuard, BusErrorsOutsideOurMappingsGoWhereTheyWouldWithoutUs)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto killed = ::testing::KilledBySignal (SIGBUS);
    const auto exited = [] (int code) { return ::testing::ExitedWithCode (code); };

    // SIG_DFL and SIG_IGN with SA_SIGINFO, as an action saved and restored keeps them; the
    // kernel kills on a fault whose SIGBUS is ignored, since the instruction cannot go on.
    const EarlierAction actions[] {
        { "default", SIG_DFL, nullptr, 0, killed, killed },
        { "default with SA_SIGINFO", SIG_DFL, nullptr, SA_SIGINFO, killed, killed },
        { "ignore", SIG_IGN, nullptr, 0, exited (survived), killed },
        { "ignore with SA_SIGINFO", SIG_IGN, nullptr, SA_SIGINFO, exited (survived), killed },
        { "a handler", exitingHandler, nullptr, 0, exited (handlerExit), exited (handlerExit) },
        { "an SA_SIGINFO handler", nullptr, exitingInfoHandler, SA_SIGINFO, exited (infoHandlerExit), exited (infoHandlerExit) },
        // Called once, then the default: a fault comes back to the default action.
        { "a one-shot handler that returns", returningHandler, nullptr, (int) SA_RESETHAND, exited (survived + 1), killed },
    };

    struct Kind
    {
        const char* name;
        OtherBusError kind;
    };

    // The kernel's notice of a memory error in a page nobody is using does not come back
    // either: it ends like a sent signal.
    const Kind kinds[] {
        { "sent", OtherBusError::sent },
        { "a memory-error notice", OtherBusError::memoryErrorNotice },
        { "a fault on another mapping", OtherBusError::fault },
    };

    for (const auto& action : actions)
    {
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE (juce::String (action.name) + ", " + kind.name);

            EXPECT_EXIT ({
                test::endChildIfStuck (30);     // it maps a file and takes one signal
                action.install();
                busErrorOutsideOurMappings (kind.kind);
                std::_Exit (::testing::Test::HasFailure() ? 1 : survived + returningHandlerCalls);
            }, (kind.kind == OtherBusError::fault ? action.endOnFault : action.endWhenSent), "");
        }
    }
}

TEST (MappedFileGuard, AOneShotEarlierActionRunsOnceAndLeavesOurHandlerInPlace)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT ({
        test::endChildIfStuck (30);
        aOneShotHandler.install();

        GuardedMapping mapping;
        guardAMapping (mapping, [] (const juce::File& file)
        {
            raise (SIGBUS);     // not ours: the one-shot handler takes it, once
            truncateTo (file, headerBytes);
        });

        if (! ::testing::Test::HasFatalFailure())
        {
            juce::AudioBuffer<float> heard (2, fileFrames);

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (heard.getWritePointer (c), 1.0f, fileFrames);

            EXPECT_TRUE (mapping.reader->read (&heard, 0, fileFrames, 0, true, true));
            int soundingSamples = 0;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < fileFrames; ++i)
                    soundingSamples += heard.getSample (c, i) != 0.0f ? 1 : 0;

            EXPECT_EQ (soundingSamples, 0);
            EXPECT_TRUE (mapping.guard->faultCaught());
        }

        std::_Exit (::testing::Test::HasFailure() ? 1 : survived + returningHandlerCalls);
    }, ::testing::ExitedWithCode (survived + 1), "");
}

//==============================================================================
// An earlier handler that a SIGBUS not ours is passed on to runs as the kernel would have run
// it: each delivery below ends the same with and without the guard.
namespace
{
    namespace probe = test::handlerProbe;

    struct Delivery
    {
        const char* name;
        void (*handler) (int);      // the earlier SIGBUS action's, or SIG_IGN
        int flags;
        int blockedSignal;          // in its mask; 0 for none
        void (*sendAndCheck)();
    };

    void runWithTheGuard (const Delivery& delivery)
    {
        SCOPED_TRACE (delivery.name);

        EXPECT_EXIT (test::runInChild ([&]
        {
            test::endChildIfStuck (30);
            ASSERT_TRUE (test::setSignalAction (SIGBUS, delivery.handler, delivery.flags, delivery.blockedSignal));
            GuardedMapping mapping;
            guardAMapping (mapping);

            if (! ::testing::Test::HasFatalFailure())
                delivery.sendAndCheck();
        }), ::testing::ExitedWithCode (0), "");
    }
}

TEST (MappedFileGuard, AnEarlierHandlerRunsWithItsOwnMask)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const Delivery deliveries[] {
        { "SA_NODEFER: a SIGBUS it raises nests in it", probe::raisingItAgain, SA_NODEFER, 0,
          [] { raise (SIGBUS); EXPECT_TRUE (probe::nestedInTheFirstCall); EXPECT_EQ (probe::calls, 2); } },
        { "without SA_NODEFER: one it raises waits until it returns", probe::raisingItAgain, 0, 0,
          [] { raise (SIGBUS); EXPECT_FALSE (probe::nestedInTheFirstCall); EXPECT_EQ (probe::calls, 2); } },
        { "its mask holds SIGUSR1 until it returns", probe::raisingSIGUSR1, 0, SIGUSR1, []
          {
              ASSERT_TRUE (test::setSignalAction (SIGUSR1, probe::countingOtherSignals));
              raise (SIGBUS);
              EXPECT_EQ (probe::otherSignalCallsInside, 0);
              EXPECT_EQ (probe::otherSignalCalls, 1);
          } },
        // A fault where SIGBUS is blocked is not delivered: the kernel kills.
        { "SA_NODEFER: recovers from a fault inside it with siglongjmp", probe::recoveringFromAFaultInside, SA_NODEFER, 0, []
          {
              probe::pageWithoutFile = test::mapPageWithoutFile();
              ASSERT_NE (probe::pageWithoutFile, nullptr);
              raise (SIGBUS);
              EXPECT_TRUE (probe::recoveredInside);
          } },
    };

    for (const auto& delivery : deliveries)
        runWithTheGuard (delivery);
}

TEST (MappedFileGuard, AnEarlierHandlerRunsOnTheStackItAskedFor)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The thread has an alternate stack of 32 KB, above pages that end a handler needing more.
    const Delivery deliveries[] {
        { "without SA_ONSTACK: the thread's own", probe::notingTheStack, 0, 0,
          [] { test::giveThisThreadASmallAlternateStack(); raise (SIGBUS); EXPECT_FALSE (probe::ranOnAlternateStack); } },
        { "with SA_ONSTACK: the alternate one", probe::notingTheStack, SA_ONSTACK, 0,
          [] { test::giveThisThreadASmallAlternateStack(); raise (SIGBUS); EXPECT_TRUE (probe::ranOnAlternateStack); } },
        { "without SA_ONSTACK: the thread's own, which has room for 64 KB", probe::using64KBOfStack, 0, 0,
          [] { test::giveThisThreadASmallAlternateStack(); raise (SIGBUS); EXPECT_EQ (probe::calls, 1); } },
    };

    for (const auto& delivery : deliveries)
        runWithTheGuard (delivery);
}

TEST (MappedFileGuard, AReadThatAnotherSIGBUSInterruptsIsRestartedOnlyWhereTheEarlierActionWouldRestartIt)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const Delivery deliveries[] {
        { "a handler without SA_RESTART", probe::counting, 0, 0, []
          {
              const auto read = test::readThatABusErrorComesTo();
              EXPECT_EQ (read.result, -1);
              EXPECT_EQ (read.error, EINTR);
              EXPECT_EQ (probe::calls, 1);
          } },
        { "a handler with SA_RESTART", probe::counting, SA_RESTART, 0,
          [] { EXPECT_EQ (test::readThatABusErrorComesTo().result, 1); EXPECT_EQ (probe::calls, 1); } },
        // The kernel drops an ignored signal: nothing is interrupted.
        { "ignored", SIG_IGN, 0, 0, [] { EXPECT_EQ (test::readThatABusErrorComesTo().result, 1); } },
    };

    for (const auto& delivery : deliveries)
        runWithTheGuard (delivery);
}

TEST (MappedFileGuard, AHandlerInstalledMeanwhileByAnotherThreadIsNeverLost)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // Installed between the guard's reading the earlier action and installing its own: ours
    // goes in over it, so it is the earlier action, and runs as it asked, nesting.
    EXPECT_EXIT (test::runInChild ([]
    {
        test::endChildIfStuck (30);
        afterTheNextBusErrorAction = [] { test::setSignalAction (SIGBUS, probe::raisingItAgain, SA_NODEFER); };
        busErrorOutsideOurMappings (OtherBusError::sent);
        EXPECT_TRUE (probe::nestedInTheFirstCall);
    }), ::testing::ExitedWithCode (0), "");

    // Then another, installed over ours as soon as ours is in: it takes the next SIGBUS.
    EXPECT_EXIT ({
        test::endChildIfStuck (30);
        afterTheNextBusErrorAction = []
        {
            test::setSignalAction (SIGBUS, probe::raisingItAgain, SA_NODEFER);
            afterTheNextBusErrorAction = [] { aHandlerOfTheHosts.install(); };
        };
        busErrorOutsideOurMappings (OtherBusError::sent);
        std::_Exit (::testing::Test::HasFailure() ? 1 : survived);
    }, ::testing::ExitedWithCode (handlerExit), "");
}
