#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// Every benchmark program runs with the framework initialised, as the plug-in does in a host.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
