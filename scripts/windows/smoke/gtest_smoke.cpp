// Two GoogleTest cases, so that gtest_discover_tests and ctest run them under Wine.
#include <gtest/gtest.h>
#include <thread>

TEST(Smoke, Arithmetic) { EXPECT_EQ(2 + 2, 4); }
TEST(Smoke, Thread) {
  int value = 0;
  std::thread([&] { value = 42; }).join();
  EXPECT_EQ(value, 42);
}
