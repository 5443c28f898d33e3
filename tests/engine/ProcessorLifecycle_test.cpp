#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

using tallowmere::ReferenceProcessor;

TEST (ProcessorLifecycle, FreshInstanceIdentity)
{
    ReferenceProcessor processor;
    EXPECT_EQ (processor.getName(), "Tallowmere Reference");
}
