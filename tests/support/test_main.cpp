// The test programs' main: GoogleTest's own, but on Windows the program ends through the
// platform once its results are written. Ending through exit gives Wine's server a moment in
// which it kills a program that has already reported (see platform/process_end), and that
// would fail a suite that passed. Linux returns as usual, so the sanitizers' exit checks run.
#include "platform/process_end.hpp"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#ifdef _WIN32
    std::fflush(nullptr);
    tovrel::platform::end_process(result);
#else
    return result;
#endif
}
