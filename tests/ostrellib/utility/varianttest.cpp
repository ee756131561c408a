/*
 * Exercises a three-way Variant through construction, copy, move, emplace, reset and assignment
 * from its own content. Counted keeps static statistics shared by the whole process, so the
 * lifetime test clears them first and reads them only after its inner block has destroyed each
 * variant.
 */
#include "ostrellib/utility/variant.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/containers/string.h"
#include "tests/support/counted.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Ostrel;
using Ostrel::Test::Counted;

using V = Variant<String, Counted, int>;

std::string messageOf(V& v) {
    try {
        v.visit([](auto&) {});
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

TEST(Variant, EmptyUntilGivenAValueAndVisitingEmptyThrows) {
    V v;
    EXPECT_TRUE(v.isEmpty());
    // An empty variant reports one past the last alternative: 0 to 2 are String, Counted and int,
    // so 3 means no value.
    EXPECT_EQ(v.index(), 3u);
    EXPECT_EQ(messageOf(v), "Visiting Variant without type");
    const V& constant = v;
    EXPECT_THROW(constant.visit([](const auto&) {}), Exception);

    v = String(u"text");
    EXPECT_EQ(v.index(), 0u);
    EXPECT_TRUE(v.holds<String>());
    EXPECT_EQ(v.get<String>(), String(u"text"));
    EXPECT_THROW(v.get<int>(), Exception);
    const int length = v.visit([](auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, String>)
            return value.getLength();
        else
            return -1;
    });
    // A result of -1 would show that the visitor had been given another alternative than the
    // String.
    EXPECT_EQ(length, 4);
    v.reset();
    EXPECT_TRUE(v.isEmpty());
}

TEST(Variant, DestroysExactlyTheValueItHolds) {
    Counted::resetStats();
    {
        V v(Counted(7));
        EXPECT_EQ(v.index(), 1u);
        V copy(v);
        EXPECT_EQ(copy.get<Counted>().value(), 7);
        V moved(std::move(copy));
        EXPECT_EQ(moved.get<Counted>().value(), 7);
        v.emplace<int>(3); // the Counted goes
        EXPECT_EQ(v.get<int>(), 3);
        v = moved;
        EXPECT_EQ(v.get<Counted>().value(), 7);
        moved = V();
        EXPECT_TRUE(moved.isEmpty());
        v = v; // self-assignment keeps the value
        EXPECT_EQ(v.get<Counted>().value(), 7);
    }
    // The block above has closed, so its variants are gone; zero alive means that each Counted
    // built, temporaries included, was also destroyed.
    EXPECT_EQ(Counted::stats.alive(), 0);
    EXPECT_EQ(Counted::stats.faults, 0);
}

TEST(Variant, AssigningAValueTakenFromItselfKeepsIt) {
    V v(String(u"held text"));
    v = v.get<String>(); // the same alternative
    EXPECT_EQ(v.get<String>(), String(u"held text"));
    // The cast offers the same value as a const reference, so assignment is tried with that form
    // of argument too.
    v = static_cast<const String&>(v.get<String>());
    EXPECT_EQ(v.get<String>(), String(u"held text"));

    Variant<String, Counted> other(Counted(5));
    other = other.get<Counted>();
    EXPECT_EQ(other.get<Counted>().value(), 5);
}

} // namespace
