// The host-application install lookups over machines seeded with hand-written registry files, as
// the registry editor would export them from a Windows machine with those products installed.

#include "ostrellib/platform/hostapplications.h"
#include "ostrellib/platform/registry.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace Ostrel;
using namespace Ostrel::WinApi;

namespace {

// Replaces the machine's HKEY_LOCAL_MACHINE hive by the keys given (registry editor text without
// its header line). The first registry use seeds a new machine; the test's hive comes after it.
void seedMachine(const Ostrel::Test::ScopedPrefix& prefix, const std::string& keys) {
    ASSERT_TRUE(Registry::keyExists(u"HKEY_LOCAL_MACHINE\\SOFTWARE"));
    const std::string hive = prefix.path() + "/registry/HKEY_LOCAL_MACHINE.reg";
    {
        // The text goes to a second file that is renamed over the hive, so the hive is replaced as
        // a whole. The inner block closes the stream, and so writes out its buffer, before the
        // rename.
        std::ofstream file(hive + ".new", std::ios::binary);
        file << "Windows Registry Editor Version 5.00\r\n\r\n" << keys;
    }
    ASSERT_EQ(std::rename((hive + ".new").c_str(), hive.c_str()), 0);
}

// A missing folder becomes a text of its own, so one string comparison covers found and not found.
// The generic form has forward slashes, which is why the expected paths differ from the registry
// texts.
std::string path(const Optional<Io::Path>& folder) {
    return folder ? std::string(folder->genericStr().toUtf8().get()) : std::string("(nothing)");
}

} // namespace

TEST(MaxInstallPath, CandidatesInTheirOrder) {
    struct Row {
        const char* name;
        std::string keys;
        // The release in the key is the year less 1998: 2016 reads 18.0, 1998 reads 0.0 and 1995
        // reads -3.0. The smallest int, -2147483648, gives -2147485646, which no longer fits 32
        // bits, so the subtraction needs a wider type.
        int year;
        // A slash at the end appears only where the registry value ends in a backslash; the lookup
        // neither adds nor removes one.
        std::string expected;
    };
    // Both prefixes stop inside the section's bracket, so a row completes them with a release,
    // such as 18.0], or with a language key below it, such as 18.0\MAX-1:40C].
    const std::string max = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3dsMax\\";
    const std::string design = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3dsMaxDesign\\";
    // For each suffix the max key is read before the design key, and the pair without a suffix
    // comes first of all. In the first row the neutral max key exists but holds no Installdir, so
    // the search goes on to 40C, which comes before the 412 of the design keys.
    const Row rows[] = {
        {"only the French release, after the neutral and the 409 keys of both products",
         max + "18.0]\r\n\"Language\"=\"fr\"\r\n\r\n" + max + "18.0\\MAX-1:40C]\r\n"
               "\"Installdir\"=\"C:\\\\Program Files\\\\Autodesk\\\\3ds Max 2016\\\\\"\r\n\r\n" +
             design + "18.0\\MAX-1:412]\r\n\"Installdir\"=\"C:\\\\Korean\"\r\n",
         2016, "C:/Program Files/Autodesk/3ds Max 2016/"},
        {"release 2019 lies under 21.0",
         max + "21.0]\r\n\"Installdir\"=\"C:\\\\Max 2019\\\\\"\r\n\r\n" + max + "20.0]\r\n\"Installdir\"=\"C:\\\\Max 2018\"\r\n",
         2019, "C:/Max 2019/"},
        {"the neutral key of either product wins over every language key",
         max + "21.0]\r\n\r\n" + max + "21.0\\MAX-1:409]\r\n\"Installdir\"=\"C:\\\\English\"\r\n\r\n" + design +
             "21.0]\r\n\"Installdir\"=\"C:\\\\Design\"\r\n",
         2019, "C:/Design"},
        {"for one suffix 3ds Max wins over 3ds Max Design",
         design + "20.0]\r\n\r\n" + design + "20.0\\MAX-1:407]\r\n\"Installdir\"=\"C:\\\\Design German\"\r\n\r\n" + max +
             "20.0]\r\n\r\n" + max + "20.0\\MAX-1:407]\r\n\"Installdir\"=\"C:\\\\Max German\"\r\n",
         2018, "C:/Max German"},
        {"a value that is not text is skipped",
         max + "17.0]\r\n\"Installdir\"=dword:00000001\r\n\r\n" + design + "17.0]\r\n\"Installdir\"=\"D:\\\\Design 2015\"\r\n",
         2015, "D:/Design 2015"},
        {"expandable text comes back unexpanded",
         // "%A%\x" in UTF-16LE with its terminator
         max + "15.0]\r\n\"Installdir\"=hex(2):25,00,41,00,25,00,5c,00,78,00,00,00\r\n", 2013, "%A%/x"},
        {"the fourteenth read is the last candidate",
         design + "16.0\\MAX-1:804]\r\n\"Installdir\"=\"C:\\\\Chinese\"\r\n", 2014, "C:/Chinese"},
        {"another release's folder is not taken", max + "18.0]\r\n\"Installdir\"=\"C:\\\\2016\"\r\n", 2017, "(nothing)"},
        {"year 1998 reads release 0.0", max + "0.0]\r\n\"Installdir\"=\"C:\\\\Zero\"\r\n", 1998, "C:/Zero"},
        {"the smallest year does not overflow", max + "-2147485646.0]\r\n\"Installdir\"=\"C:\\\\Smallest\"\r\n",
         -2147483647 - 1, "C:/Smallest"},
        {"a year before 1998 reads a negative release",
         max + "-3.0]\r\n\"Installdir\"=\"C:\\\\Negative\"\r\n", 1995, "C:/Negative"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new prefix for each row keeps the keys of one row from being found by the next.
        Ostrel::Test::ScopedPrefix prefix;
        seedMachine(prefix, row.keys);
        EXPECT_EQ(path(maxInstallPath(row.year)), row.expected);
    }
}

TEST(MaxInstallPath, NormalMachineHasNone) {
    Ostrel::Test::ScopedPrefix prefix;
    // These years read the releases 15.0 to 21.0 on a machine that has only what the first
    // registry use seeds.
    for (int year = 2013; year <= 2019; ++year) {
        SCOPED_TRACE(year);
        EXPECT_FALSE(maxInstallPath(year));
    }
    EXPECT_FALSE(maxInstallPath(1998));
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int has no
    // plain literal.
    EXPECT_FALSE(maxInstallPath(-2147483647 - 1));
}

TEST(BackburnerInstallPath, ThirtyTwoBitViewFirst) {
    struct Row {
        const char* name;
        std::string keys;
        // Goes into the key as it is, with .0 after it: 3 reads 3.0 and 2016 reads 2016.0. No year
        // is turned into a release here, so 18 does not find the key 2016.0.
        int version;
        std::string expected;
    };
    // On 64-bit Windows the SOFTWARE keys of 32-bit programs lie under Wow6432Node.
    const std::string wow = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Autodesk\\backburner\\";
    const std::string native = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\backburner\\";
    // The first row writes the native key first in the file, so the expected result cannot come
    // from the order of the keys there. A 32-bit value of the wrong type counts as absent, and the
    // native key is read next.
    const Row rows[] = {
        {"both views", native + "2016.0]\r\n\"InstallDir\"=\"C:\\\\Native\\\\\"\r\n\r\n" + wow +
                           "2016.0]\r\n\"InstallDir\"=\"C:\\\\Program Files (x86)\\\\Autodesk\\\\Backburner\\\\\"\r\n",
         2016, "C:/Program Files (x86)/Autodesk/Backburner/"},
        {"only the 64-bit view", native + "3.0]\r\n\"InstallDir\"=\"C:\\\\Backburner\"\r\n", 3, "C:/Backburner"},
        {"the 32-bit value is not text", wow + "3.0]\r\n\"InstallDir\"=dword:00000000\r\n\r\n" + native +
                                             "3.0]\r\n\"InstallDir\"=\"C:\\\\Backburner\"\r\n",
         3, "C:/Backburner"},
        {"the version goes in unchanged", native + "2016.0]\r\n\"InstallDir\"=\"C:\\\\2016\"\r\n", 18, "(nothing)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ostrel::Test::ScopedPrefix prefix;
        seedMachine(prefix, row.keys);
        EXPECT_EQ(path(backburnerInstallPath(row.version)), row.expected);
    }
}
