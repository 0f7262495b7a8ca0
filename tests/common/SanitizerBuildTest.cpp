// The sanitizer build still reports what it is there for: its programs
// register their globals with the address sanitizer through a filter that
// leaves out the undefined behaviour sanitizer's own data (cmake/AsanGlobals.cpp).
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)

#include <climits>
#include <cstddef>

namespace {

// Read through pointers the compiler cannot follow, so that the address
// sanitizer rather than the bounds checks sees the reads past their ends.
int table[4] = {1, 2, 3, 4};
int* volatile tableStart = table;
const char* volatile word = "four";

// Indices the compiler cannot see through.
volatile std::size_t pastTable = 4;
volatile std::size_t pastWord = 5;
volatile int largest = INT_MAX;

int readPastTable() { return tableStart[pastTable]; }
char readPastWord() { return word[pastWord]; }
int overflow() { return largest + 1; }

}  // namespace

TEST(SanitizerBuildDeathTest, ReportsGlobalOverflowsAndUndefinedBehaviour) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A global array, a string literal, and a check whose report needs the
  // undefined behaviour sanitizer's data (the file and line it names).
  EXPECT_DEATH(readPastTable(), "global-buffer-overflow");
  EXPECT_DEATH(readPastWord(), "global-buffer-overflow");
  EXPECT_DEATH(overflow(), "SanitizerBuildTest.cpp:[0-9]+:[0-9]+: runtime error: signed integer overflow");
}

#endif
