#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

void ReferenceProcessor::updateSoloFilters() {}

} // namespace tallowmere
