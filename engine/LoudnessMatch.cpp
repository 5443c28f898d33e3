#include "engine/ReferenceProcessor.h"

namespace tallowmere
{

void ReferenceProcessor::prepareKWeighting (double) {}

} // namespace tallowmere
