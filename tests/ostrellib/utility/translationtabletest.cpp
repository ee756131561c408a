#include "ostrellib/utility/translationtable.h"

#include "ostrellib/common/memory.h"
#include "tests/support/filetext.h"
#include "tests/support/ostrelmatchers.h"
#include "tests/support/tempfolder.h"
#include "tests/ostrellib/io/streampeers.h"
#include "tests/support/utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Ostrel;
using Ostrel::Test::utf8;

namespace {

String text(const std::string& utf8Text) { return String::fromUtf8(utf8Text.c_str()); }

std::vector<std::string> languagesOf(const TranslationTable& table) {
    std::vector<std::string> out;
    for (const String& language : table.getLanguageList())
        out.push_back(utf8(language));
    return out;
}

// Every test starts with a fresh table and leaves none behind. The texts handed over as resources
// live in the fixture, since the table keeps only views of them.
class TranslationTableTest : public testing::Test {
protected:
    void SetUp() override { TranslationTable::shutdown(); }
    void TearDown() override { TranslationTable::shutdown(); }

    TranslationTable& table() { return TranslationTable::getInstance(); }

    void registerText(const std::string& csv) {
        const std::string& kept = m_texts.emplace_back(csv);
        table().registerResource(ArrayView<const uint8_t>(reinterpret_cast<const uint8_t*>(kept.data()), int64_t(kept.size())));
    }

    std::string localized(const std::string& key) { return utf8(table().getLocalized(text(key))); }

    std::deque<std::string> m_texts;
};

const char* const kTable = "key,English,German\n"
                           "hello,Hello,Hallo\n"
                           "onlyEnglish,Only,\n"
                           "short,Short\n";

TEST_F(TranslationTableTest, FreshTable) {
    EXPECT_EQ(localized("any key"), "any key");
    EXPECT_EQ(localized(""), "");
    EXPECT_EQ(languagesOf(table()), std::vector<std::string> {"English"});
    EXPECT_EQ(utf8(table().getCurrentLanguage()), "English");
}

TEST_F(TranslationTableTest, Cases) {
    using Texts = std::vector<std::pair<std::string, std::string>>;
    struct Row {
        const char* name;
        std::vector<std::string> texts; // registered in this order
        const char* language;           // switched to afterwards; null for none
        Texts expected;
        std::vector<std::string> languages;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const Row rows[] = {
        {"English column", {kTable}, nullptr,
         {{"hello", "Hello"}, {"onlyEnglish", "Only"}, {"short", "Short"}, {"missing", "missing"}},
         {"English", "German"}},
        {"German column; empty and missing cells give the key", {kTable}, "German",
         {{"hello", "Hallo"}, {"onlyEnglish", "onlyEnglish"}, {"short", "short"}, {"missing", "missing"}},
         {"English", "German"}},
        {"header without the current language", {"key,French\nhello,Bonjour\n"}, nullptr,
         {{"hello", "hello"}}, {"English", "French"}},
        {"texts without rows change nothing", {kTable, "", bom, "\xFF\xFE", "\xFE\xFF"}, nullptr,
         {{"hello", "Hello"}, {"short", "Short"}}, {"English", "German"}},
        {"a later text replaces a key, also with an empty text", {kTable, "key,English\nhello,Hi\nshort,\n"}, nullptr,
         {{"hello", "Hi"}, {"short", "short"}, {"onlyEnglish", "Only"}}, {"English", "German"}},
        {"a language named twice: the later column wins", {"key,German,English,German\nhello,Erst,Hello,Zweit\nend,Ende,End\n"}, "German",
         {{"hello", "Zweit"}, {"end", "end"}}, {"English", "German"}},
        {"the list is sorted by code units", {"key,espa\xC3\xB1ol,German\n", "key,Deutsch,English\n"}, nullptr,
         {}, {"Deutsch", "English", "German", "espa\xC3\xB1ol"}},
        {"a language no header names: every key comes back", {kTable}, "Klingon",
         {{"hello", "hello"}, {"onlyEnglish", "onlyEnglish"}}, {"English", "German"}},
        {"line ends, quotes and a byte-order mark", {bom + "key,English\r\n\"a,b\",\"say \"\"hi\"\"\"\r\nmulti,\"one\r\ntwo\"\r\n\r\nlast,Last"}, nullptr,
         {{"a,b", "say \"hi\""}, {"multi", "one\ntwo"}, {"last", "Last"}}, {"English"}},
        {"keys are sorted by code units", {"key,English\nb,B\na,A\n\xC3\xA4,AE\nB,BB\n"}, nullptr,
         {{"a", "A"}, {"b", "B"}, {"B", "BB"}, {"\xC3\xA4", "AE"}}, {"English"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TranslationTable::shutdown();
        m_texts.clear();
        for (const std::string& csv : row.texts)
            registerText(csv);
        if (row.language)
            table().switchLanguage(text(row.language));
        for (const auto& [key, expected] : row.expected)
            EXPECT_EQ(localized(key), expected) << key;
        EXPECT_EQ(languagesOf(table()), row.languages);
    }
}

TEST_F(TranslationTableTest, SwitchingToTheCurrentLanguageCallsNothing) {
    int calls = 0;
    const TranslationTable::Callback callback = [&calls](const TranslationTable&) { ++calls; };
    table().registerCallback(callback);
    EXPECT_EQ(calls, 1); // once at registration
    table().switchLanguage(String(u"English"));
    EXPECT_EQ(calls, 1);
    table().switchLanguage(String(u"German"));
    EXPECT_EQ(calls, 2);
    table().switchLanguage(String(u"German"));
    EXPECT_EQ(calls, 2);
    registerText(kTable);
    EXPECT_EQ(calls, 3);
}

TEST_F(TranslationTableTest, AfterASwitchResourcesWinOverFiles) {
    Ostrel::Test::TempFolder folder;
    const std::string file = folder / "file.csv";
    Ostrel::Test::writeText(file, "key,English,German\nk,FileEn,FileDe\nfileOnly,F,FD\n");
    const std::string resource = "key,English,German\nk,ResEn,ResDe\n";
    for (const bool resourceFirst : {true, false}) {
        SCOPED_TRACE(resourceFirst ? "resource registered first" : "file registered first");
        TranslationTable::shutdown();
        if (resourceFirst)
            registerText(resource);
        table().registerFile(Io::Path(text(file)));
        if (!resourceFirst)
            registerText(resource);
        // before a switch the text read last wins
        EXPECT_EQ(localized("k"), resourceFirst ? "FileEn" : "ResEn");
        table().switchLanguage(String(u"German"));
        EXPECT_EQ(localized("k"), "ResDe");
        EXPECT_EQ(localized("fileOnly"), "FD");
    }
}

TEST_F(TranslationTableTest, AnExpiredCallbackIsNotCalledAndLeavesTheList) {
    int expiredCalls = 0;
    const int64_t before = getAllocatedMemory();
    {
        // a large capture, so that its block shows in the byte count
        std::array<char, 65536> ballast {};
        const TranslationTable::Callback callback = [&expiredCalls, ballast](const TranslationTable&) {
            expiredCalls += ballast[0] + 1;
        };
        table().registerCallback(callback);
    }
    EXPECT_EQ(expiredCalls, 1);
    table().switchLanguage(String(u"German"));
    EXPECT_EQ(expiredCalls, 1);
    // the table's weak reference still holds the callable's block
    EXPECT_GE(getAllocatedMemory() - before, 65536);
    int calls = 0;
    const TranslationTable::Callback other = [&calls](const TranslationTable&) { ++calls; };
    table().registerCallback(other);
    EXPECT_LT(getAllocatedMemory() - before, 65536);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(expiredCalls, 1);
}

TEST_F(TranslationTableTest, ACallbackMayRegisterOthersWhileItIsTold) {
    // Enough new callbacks to move the list while the notification walks it.
    std::vector<TranslationTable::Callback> added;
    std::vector<int> addedCalls(32, 0);
    int calls = 0;
    const TranslationTable::Callback first = [&](const TranslationTable& told) {
        ++calls;
        if (calls != 2)
            return;
        EXPECT_EQ(&told, &table());
        for (size_t i = 0; i < addedCalls.size(); ++i) {
            added.push_back([&addedCalls, i](const TranslationTable&) { ++addedCalls[i]; });
            table().registerCallback(added.back());
        }
    };
    int laterCalls = 0;
    const TranslationTable::Callback later = [&laterCalls](const TranslationTable&) { ++laterCalls; };
    table().registerCallback(first);
    table().registerCallback(later);
    table().switchLanguage(String(u"German"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(laterCalls, 2); // the walk went on past the registrations
    EXPECT_EQ(addedCalls, std::vector<int>(32, 1)); // each its first call, at once
    table().switchLanguage(String(u"French"));
    EXPECT_EQ(addedCalls, std::vector<int>(32, 2));
    EXPECT_EQ(laterCalls, 3);
}

TEST_F(TranslationTableTest, AnUnreadableTextCostsNoOtherText) {
    Ostrel::Test::TempFolder folder;
    const std::string gone = folder / "gone.csv";
    const std::string kept = folder / "kept.csv";
    Ostrel::Test::writeText(gone, "key,English,German\ng,G,GDe\n");
    Ostrel::Test::writeText(kept, "key,English,German\nk,K,KDe\n");
    int calls = 0;
    const TranslationTable::Callback callback = [&calls](const TranslationTable&) { ++calls; };
    table().registerCallback(callback);
    table().registerFile(Io::Path(text(gone)));
    table().registerFile(Io::Path(text(kept)));
    registerText("key,English,German\nr,R,RDe\n");
    // bytes that do not decode: UTF-16 of an odd length
    EXPECT_THAT(Ostrel::Test::messageOf([&] { registerText(std::string("\xFF\xFEk\0,\0x\0\n\0y", 11)); }),
                testing::Not(testing::IsEmpty()));
    ASSERT_EQ(calls, 4);
    std::filesystem::remove(gone);

    const std::string message = Ostrel::Test::messageOf([&] { table().switchLanguage(String(u"German")); });
    EXPECT_THAT(message, testing::HasSubstr("gone.csv"));
    EXPECT_EQ(utf8(table().getCurrentLanguage()), "German");
    EXPECT_EQ(localized("k"), "KDe");
    EXPECT_EQ(localized("r"), "RDe");
    EXPECT_EQ(localized("g"), "g");
    EXPECT_EQ(calls, 5);

    // a file missing at registration throws there, and stays recorded
    const std::string never = folder / "never.csv";
    EXPECT_THAT(Ostrel::Test::messageOf([&] { table().registerFile(Io::Path(text(never))); }), testing::HasSubstr("never.csv"));
    EXPECT_EQ(calls, 5);
    Ostrel::Test::writeText(gone, "key,English,French\ng,G,GFr\n");
    EXPECT_THAT(Ostrel::Test::messageOf([&] { table().switchLanguage(String(u"French")); }), testing::HasSubstr("never.csv"));
    EXPECT_EQ(localized("g"), "GFr");
    EXPECT_EQ(calls, 6);
}

TEST_F(TranslationTableTest, AnOddUtf16ResourceThrowsAndChangesNothing) {
    registerText(kTable);
    const std::string odd("\xFE\xFF\0k\0,", 7);
    m_texts.push_back(odd);
    const ArrayView<const uint8_t> view(reinterpret_cast<const uint8_t*>(m_texts.back().data()), int64_t(odd.size()));
    EXPECT_THAT(Ostrel::Test::messageOf([&] { table().registerResource(view); }), testing::Not(testing::IsEmpty()));
    EXPECT_EQ(localized("hello"), "Hello");
}

// Python's csv module writes the tables; Python also says which text each key must give in German.
const char* const kPythonPeer = R"(
import csv, sys
folder = sys.argv[1]
rows = [
    ["key", "English", "German"],
    ["plain", "Plain", "Schlicht"],
    ["com,ma", "a, b", "c, d"],
    ['q"uote', 'say "hi"', 'sag ""hallo""'],
    ["multi", "line\none", "Zeile\nzwei"],
    ["emoji\U0001F600", "\U0001F600 smile", "\U0001F642 l\u00e4cheln \U00010348"],
    ["onlykey"],
    ["emptyGerman", "E", ""],
    ["dup", "first", "erst"],
    ["dup", "second", "zweit"],
    ["\u00fcber", "over", "\u00fcber"],
]
expected = {}
for row in rows[1:]:
    text = row[2] if len(row) > 2 else ""
    expected[row[0]] = text if text else row[0]
def hexed(s):
    return s.encode("utf-8").hex()
with open(folder + "/expected.txt", "w") as out:
    for key, text in expected.items():
        out.write(hexed(key) + " " + hexed(text) + "\n")
for name, encoding, bom in [("utf-8", "utf-8", ""), ("utf-8-sig", "utf-8-sig", ""),
                            ("utf-16-le", "utf-16-le", "\ufeff"), ("utf-16-be", "utf-16-be", "\ufeff")]:
    with open(folder + "/" + name + ".csv", "w", encoding=encoding, newline="") as f:
        f.write(bom)
        csv.writer(f).writerows(rows)
)";

std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

TEST_F(TranslationTableTest, ReadsTablesWrittenByPython) {
    Ostrel::Test::TempFolder folder;
    Ostrel::Test::writeText(folder / "peer.py", kPythonPeer);
    const std::string command = "/usr/bin/python3 '" + folder / "peer.py" + "' '" + folder.path() + "' 2>&1";
    std::string output;
    ASSERT_EQ(Ostrel::Test::runCommand(command, &output), 0) << output;

    std::vector<std::pair<std::string, std::string>> expected;
    std::istringstream lines(Ostrel::Test::readText(folder / "expected.txt"));
    std::string key, value;
    while (lines >> key >> value)
        expected.emplace_back(fromHex(key), fromHex(value));
    ASSERT_EQ(expected.size(), 9u);

    for (const char* encoding : {"utf-8", "utf-8-sig", "utf-16-le", "utf-16-be"}) {
        SCOPED_TRACE(encoding);
        TranslationTable::shutdown();
        const std::string file = folder / (std::string(encoding) + ".csv");
        table().registerFile(Io::Path(text(file)));
        EXPECT_EQ(localized("plain"), "Plain");
        table().switchLanguage(String(u"German"));
        for (const auto& [k, v] : expected)
            EXPECT_EQ(localized(k), v) << k;
        EXPECT_EQ(languagesOf(table()), (std::vector<std::string> {"English", "German"}));
        // the same bytes as a resource
        TranslationTable::shutdown();
        registerText(Ostrel::Test::readText(file));
        table().switchLanguage(String(u"German"));
        for (const auto& [k, v] : expected)
            EXPECT_EQ(localized(k), v) << k;
    }
}

} // namespace
