// The additional-data download's texts and its server address.

#include "ostreldeploy/shared/additionaldatadownload.h"

#include "tests/support/locales.h"
#include "tests/support/scopedenv.h"
#include "tests/support/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Ostrel;
namespace T = Ostrel::Test;

TEST(FormatByteCount, UnitsAndOneDecimal) {
    const struct {
        uint64_t count;
        const char* text;
    } rows[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KiB"},
        {1536, "1.5 KiB"},
        {2048, "2 KiB"},
        {1048575, "1024 KiB"}, // rounds up without changing unit
        {1048576, "1 MiB"},
        {1572864, "1.5 MiB"},
        {1073741823, "1024 MiB"},
        {1073741824, "1 GiB"},
        {uint64_t(5) << 40, "5120 GiB"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(T::utf8(formatByteCount(row.count)), row.text) << row.count;
}

TEST(FormatByteCount, KeepsTheLocalesDecimalComma) {
    ASSERT_TRUE(T::localeInstalled("de_DE.UTF-8")) << T::localeMissing("de_DE.UTF-8");
    const T::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    // the locale's separator is read once per process
    EXPECT_EXIT(
        {
            const std::string kib = T::utf8(formatByteCount(1536));
            const std::string gib = T::utf8(formatByteCount(uint64_t(3) << 29));
            std::fprintf(stderr, "%s|%s\n", kib.c_str(), gib.c_str());
            std::exit(kib == "1,5 KiB" && gib == "1,5 GiB" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "1,5 KiB\\|1,5 GiB");
}
