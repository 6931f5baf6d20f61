// Libraries loaded on first use: a function found is the library's own, and a library or function that
// is not there gives null and a reason, never a crash.
#include "ondemand/library.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A forwarder of the kind the program defines, for a function of libm.
double forwardedHypot(double x, double y);

ondemand::Library& libm()
{
    static ondemand::Library library("libm.so.6");
    return library;
}

TEST(OnDemandLibrary, FindsTheLibrarysOwnFunction)
{
    using Hypot = double (*)(double, double);
    const auto hypot = reinterpret_cast<Hypot>(libm().function("hypot"));
    ASSERT_NE(hypot, nullptr);
    EXPECT_EQ(hypot(3, 4), 5);
    EXPECT_TRUE(libm().error().empty());
}

TEST(OnDemandLibrary, KeepsWhatAForwarderResolved)
{
    const auto first = ondemand::resolve<&forwardedHypot>(libm(), "hypot");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first(6, 8), 10);
    EXPECT_EQ(ondemand::resolve<&forwardedHypot>(libm(), "hypot"), first);
}

TEST(OnDemandLibrary, AFunctionItLacksIsNull)
{
    EXPECT_EQ(libm().function("no_such_function_in_libm"), nullptr);
    EXPECT_NE(libm().function("hypot"), nullptr); // the library itself is still there
}

TEST(OnDemandLibrary, ALibraryThatIsNotThereGivesNullAndSaysWhy)
{
    ondemand::Library missing("libkousuan-no-such-library.so.0");
    EXPECT_EQ(missing.function("anything"), nullptr);
    EXPECT_NE(missing.error().find("libkousuan-no-such-library.so.0"), std::string::npos) << missing.error();
    EXPECT_EQ(missing.function("anything"), nullptr); // and stays unavailable
}

// What a program is told before it calls into a library: nothing while every function it names is
// there, else the first one missing, or the loader's words for a library that is not there at all.
TEST(OnDemandLibrary, SaysWhichFunctionItLacks)
{
    EXPECT_EQ(libm().lacking({"hypot", "cos"}), "");
    EXPECT_EQ(libm().lacking({"hypot", "no_such_function_in_libm", "cos"}),
              "libm.so.6 中没有函数 no_such_function_in_libm");
    ondemand::Library missing("libkousuan-no-such-library.so.0");
    EXPECT_EQ(missing.lacking({"anything"}), missing.error());
    EXPECT_FALSE(missing.error().empty());
}

double forwardedHypot(double x, double y)
{
    return std::hypot(x, y);
}

} // namespace
