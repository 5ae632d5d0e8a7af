#include <gtest/gtest.h>

#include "app/Global.h"

TEST(Global, WithTrailingBackslashAppendsTheSeparatorOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "/"}, {"/", "/"}, {"/home/u", "/home/u/"}, {"/home/u/", "/home/u/"}, {"a\\", "a\\/"}};
  for (auto [in, out] : cases) {
    std::string path = in;
    WithTrailingBackslash(path);
    EXPECT_EQ(path, out) << in;
  }
}
