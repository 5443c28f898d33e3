#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

bool ReferenceProcessor::readAnalyzerBlock (juce::AudioBuffer<float>&) { return false; }

} // namespace tallowmere
