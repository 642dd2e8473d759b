// The arithmetic helpers every numeric module relies on.
#include <gtest/gtest.h>

#include "base/arith.h"

namespace zk {
namespace {

TEST(Arith, StoreRoundsOnceAndReportsOverflow) {
  SetFatalErrorHandler(ThrowingFatalErrorHandler);
  EXPECT_EQ(Store(X(kOneTenth) + X(kOneTenth)), 0.2f);
  EXPECT_EQ(Store(static_cast<Extended>(FLT_MAX)), FLT_MAX);
  EXPECT_THROW(Store(kSingleOverflowEdge), FatalErrorThrown);
  EXPECT_THROW(Div(1, 0), FatalErrorThrown);
  EXPECT_THROW(Div(0, 0), FatalErrorThrown);
  SetFatalErrorHandler(nullptr);
}

}  // namespace
}  // namespace zk
