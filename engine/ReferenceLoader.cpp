#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

void ReferenceProcessor::runLoadJob (int, juce::File, juce::int64) {}

} // namespace tallowmere
