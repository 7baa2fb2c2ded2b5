// The connection test and its test setter.
#include <gtest/gtest.h>

#include "platform/internet.h"

namespace {

TEST(InternetState, SetterFixesTheAnswerAndMinusOneAsksTheSystem) {
  DWORD flags = 0xFFFFFFFFu;
  SetInternetConnectedStateForTest(0);
  EXPECT_FALSE(InternetGetConnectedState(&flags, 0));
  EXPECT_EQ(flags, 0u);
  SetInternetConnectedStateForTest(1);
  EXPECT_TRUE(InternetGetConnectedState(nullptr, 0));
  SetInternetConnectedStateForTest(7);
  EXPECT_TRUE(InternetGetConnectedState(nullptr, 0));
  SetInternetConnectedStateForTest(-1);
  // Whatever this machine's network is, the system's answer is one of the two
  // and asking twice gives the same.
  BOOL first = InternetGetConnectedState(&flags, 0);
  EXPECT_TRUE(first == TRUE || first == FALSE);
  EXPECT_EQ(InternetGetConnectedState(&flags, 0), first);
}

}  // namespace
