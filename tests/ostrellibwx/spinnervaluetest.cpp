// The spinner's number without its window: shown texts, rounding and clamping, steps, drags and
// typed numbers.

#include "ostrellibwx/spinnervalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Ostrel;
using Ostrel::Wx::SpinnerValue;

namespace {

std::string shown(const Optional<String>& text) { return text ? std::string(text->toUtf8().get()) : "(nothing)"; }

} // namespace

TEST(SpinnerValue, ShowsRoundedClampedAndTrimmedNumbers) {
    struct Case {
        float minimum, maximum, x;
        int precision;
        char16_t separator;
        const char* text;
        float value;
    };
    const Case cases[] = {
        {0, 10, 2.0f, 3, u'.', "2.0", 2.0f},
        {0, 10, 1.5f, 3, u'.', "1.50", 1.5f},
        {0, 10, 0.1234f, 3, u'.', "0.123", 0.123f},
        {0, 100, 10.0f, 3, u'.', "10.0", 10.0f},
        {0, 10, 1.006f, 2, u'.', "1.01", 1.01f},
        {0, 10, 2.5f, 1, u',', "2,5", 2.5f},
        {0, 10, 2.0f, 3, u',', "2,0", 2.0f},
        {0, 255, 127.5f, 0, u'.', "128", 128.0f},
        {0, 10, 20.0f, 1, u'.', "10.0", 10.0f},
        {0, 10, -3.0f, 0, u'.', "0", 0.0f},
        {5, 1, 3.0f, 0, u'.', "1", 1.0f}, // reversed: the maximum wins
        {0, std::numeric_limits<float>::infinity(), 1e-7f, 3, u'.', "0.0", 0.0f},
        {1e-6f, std::numeric_limits<float>::infinity(), 0.0f, 3, u'.', "0.0", 0.0f}, // shown 0, read back, raised
    };
    for (const Case& c : cases) {
        SpinnerValue number(c.minimum, c.maximum, 0.0f, 0.0f, c.separator);
        SCOPED_TRACE(testing::Message() << c.x << " with " << c.precision << " decimals");
        EXPECT_EQ(shown(number.setValue(c.x, c.precision)), c.text);
        EXPECT_EQ(number.value, std::max(c.value, std::min(c.minimum, c.maximum))) << "value";
        EXPECT_EQ(number.shownPrecision, c.precision);
        EXPECT_EQ(number.offset, 0.0f);
    }
}

TEST(SpinnerValue, NumbersThatAreNotFiniteChangeNothing) {
    const float infinity = std::numeric_limits<float>::infinity();
    SpinnerValue open(0.0f, infinity, 1.0f, 0.0f, u'.');
    ASSERT_EQ(shown(open.setValue(1.25f, 2)), "1.25");
    for (const float x : {std::numeric_limits<float>::quiet_NaN(), infinity}) {
        EXPECT_EQ(shown(open.setValue(x, 2)), "(nothing)");
        EXPECT_EQ(open.value, 1.25f);
    }
    // clamped into a finite range, an infinity is the maximum
    SpinnerValue closed(0.0f, 10.0f, 1.0f, 0.0f, u'.');
    EXPECT_EQ(shown(closed.setValue(infinity, 0)), "10");
    EXPECT_EQ(shown(closed.setValue(-infinity, 0)), "0");
}

TEST(SpinnerValue, Steps) {
    // precision 0, speed 0.4: below the smallest shown step, so one whole unit
    SpinnerValue slow(0.0f, 100.0f, 0.0f, 0.4f, u'.');
    (void)slow.setValue(0.0f, 0);
    EXPECT_EQ(shown(slow.step(true, {}, 0)), "1");
    EXPECT_EQ(shown(slow.step(false, {}, 0)), "0");

    // speed 2.5 from 5: 7.5 shows as 8, the dropped half is kept, so the next step reaches 10
    SpinnerValue fast(0.0f, 100.0f, 0.0f, 2.5f, u'.');
    (void)fast.setValue(5.0f, 0);
    EXPECT_EQ(shown(fast.step(true, {}, 0)), "8");
    EXPECT_EQ(fast.offset, -0.5f);
    EXPECT_EQ(shown(fast.step(true, {}, 0)), "10");
    EXPECT_EQ(fast.value, 10.0f);

    // automatic speed at 0 with two decimals: 0.004 is below 0.01
    SpinnerValue automatic(-1.0f, 1.0f, 0.0f, 0.0f, u'.');
    (void)automatic.setValue(0.0f, 2);
    EXPECT_EQ(shown(automatic.step(true, {}, 2)), "0.01");
    // automatic speed at 500: 2 per step
    automatic = SpinnerValue(0.0f, 1000.0f, 0.0f, 0.0f, u'.');
    (void)automatic.setValue(500.0f, 0);
    EXPECT_EQ(shown(automatic.step(true, {}, 0)), "502");

    // an override replaces the step; the range holds
    SpinnerValue overridden(0.0f, 12.0f, 0.0f, 0.4f, u'.');
    (void)overridden.setValue(0.0f, 0);
    EXPECT_EQ(shown(overridden.step(true, 5.0f, 0)), "5");
    EXPECT_EQ(shown(overridden.step(true, 5.0f, 0)), "10");
    EXPECT_EQ(shown(overridden.step(true, 5.0f, 0)), "12");
}

TEST(SpinnerValue, DragsAndReapplies) {
    SpinnerValue number(0.0f, 100.0f, 0.0f, 0.5f, u'.');
    (void)number.setValue(10.0f, 0);
    EXPECT_EQ(shown(number.drag(-3, 1.0f, 0)), "12"); // up 3 pixels: +1.5, shown 12 (11.5 to even)
    EXPECT_EQ(number.offset, -0.5f);
    EXPECT_EQ(shown(number.drag(-1, 1.0f, 0)), "12"); // 11.5 + 0.5 = 12 exactly
    EXPECT_EQ(number.offset, 0.0f);
    EXPECT_EQ(shown(number.drag(4, 2.0f, 0)), "11"); // down 4 pixels at factor 2: -1
    EXPECT_EQ(shown(number.drag(1000, 1.0f, 0)), "0");

    // a change of precision takes the dropped part in again
    SpinnerValue fine(0.0f, 100.0f, 0.0f, 1.25f, u'.');
    (void)fine.setValue(1.0f, 0);
    EXPECT_EQ(shown(fine.step(true, {}, 0)), "2"); // 2.25
    EXPECT_EQ(shown(fine.reapply(2)), "2.25");
    EXPECT_EQ(fine.value, 2.25f);
}

TEST(SpinnerValue, ParsesEitherPoint) {
    const std::pair<const char16_t*, float> numbers[] = {{u"1,5", 1.5f}, {u"1.5", 1.5f}, {u" 2", 2.0f},
                                                         {u"-0,25", -0.25f}, {u"3abc", 3.0f}};
    for (const auto& [text, number] : numbers) {
        const Optional<float> parsed = SpinnerValue::parse(String(text));
        ASSERT_TRUE(parsed) << String(text);
        EXPECT_EQ(*parsed, number) << String(text);
    }
    for (const char16_t* text : {u"abc", u"", u","})
        EXPECT_FALSE(SpinnerValue::parse(String(text))) << String(text);
}
