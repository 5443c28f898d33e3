#include "engine/CompressedFormats.h"

namespace tallowmere
{

void registerCompressedFormats (juce::AudioFormatManager&) {}

} // namespace tallowmere
