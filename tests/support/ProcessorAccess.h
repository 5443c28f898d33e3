/*
 * Gives tests static accessors for a ReferenceProcessor's private fields, so a test can inspect or
 * drive the processor's internal state through one struct. The accessors returning int, float or
 * double copy the value at the moment of the call. The auto& accessors return the live member, so
 * a test that keeps the reference sees later changes and can write through it. publish is the one
 * accessor that acts: it calls publishReference while holding the slot lock, the same lock
 * readSlotState takes.
 */
#pragma once

#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

/** Reaches the processor's private members for tests that check internal state. */
struct ReferenceProcessorTestAccess
{
    static auto& scratch (ReferenceProcessor& p)          { return p.referenceScratch; }
    static int scratchCapacity (ReferenceProcessor& p)    { return p.scratchCapacity; }
    static double currentSampleRate (ReferenceProcessor& p) { return p.currentSampleRate; }
    static auto& powerRing (ReferenceProcessor& p)        { return p.powerRing; }
    static int activeSlot (ReferenceProcessor& p)         { return p.activeSlot; }
    static auto& playingReference (ReferenceProcessor& p) { return p.playingReference; }
    static auto& slotReferences (ReferenceProcessor& p)   { return p.slotReferences; }
    static auto& loadGeneration (ReferenceProcessor& p)   { return p.loadGeneration; }
    static auto& releasePool (ReferenceProcessor& p)      { return p.releasePool; }
    static auto& slotLock (ReferenceProcessor& p)         { return p.slotLock; }
    static auto& loaderPool (ReferenceProcessor& p)       { return p.loaderPool; }
    static auto& formatManager (ReferenceProcessor& p)    { return p.formatManager; }
    static auto& crossfade (ReferenceProcessor& p)        { return p.crossfadeSmoother; }
    static auto& referenceGain (ReferenceProcessor& p)    { return p.referenceGainSmoother; }
    static auto& mixGain (ReferenceProcessor& p)          { return p.mixGainSmoother; }
    static auto& soloAmount (ReferenceProcessor& p)       { return p.soloAmountSmoother; }
    static auto& soloHighPass (ReferenceProcessor& p)     { return p.soloHighPass; }
    static auto& soloLowPass (ReferenceProcessor& p)      { return p.soloLowPass; }
    static float soloDesignLow (ReferenceProcessor& p)    { return p.soloDesignLow; }
    static float soloDesignHigh (ReferenceProcessor& p)   { return p.soloDesignHigh; }
    static int soloDesignSlope (ReferenceProcessor& p)    { return p.soloDesignSlope; }
    static double mixMeanPower (ReferenceProcessor& p)    { return p.mixMeanPower; }
    static double referenceMeanPower (ReferenceProcessor& p) { return p.referenceMeanPower; }
    static int powerRingFill (ReferenceProcessor& p)      { return p.powerRingFill; }
    static void publish (ReferenceProcessor& p, int slot, ReferencePtr r)
    {
        // Holding slotLock makes the publication indivisible for any reader taking the same lock,
        // such as readSlotState, which must see a slot's record and its published reference as a
        // matching pair.
        const juce::ScopedLock sl (p.slotLock);
        p.publishReference (slot, std::move (r));
    }
};

} // namespace tallowmere
