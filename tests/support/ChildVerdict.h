#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace tallowmere::test
{

/** Runs check as the body of a death test's child and makes its verdict the child's exit
    code: 0 when nothing failed. The child's failures go to its error output, which the
    death test shows when the exit code is not the expected one.
*/
template <typename Check>
[[noreturn]] void runInChild (Check&& check)
{
    check();
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();

    for (int i = 0; i < result->total_part_count(); ++i)
        if (const auto& part = result->GetTestPartResult (i); part.failed())
            std::fprintf (stderr, "%s:%d: %s\n", part.file_name(), part.line_number(), part.message());

    std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
}

} // namespace tallowmere::test
