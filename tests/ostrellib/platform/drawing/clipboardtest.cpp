// The clipboard: the device-independent block byte for byte, and both calls read back by xclip in
// another process while the main thread turns the GTK loop (the owner answers from it), the
// pictures decoded by PIL.

#include "ostrellib/platform/clipboard.h"
#include "ostrellib/platform/userpresence.h"
#include "tests/ostrellib/platform/drawing/drawinggui.h"
#include "tests/support/command.h"
#include "tests/support/filetext.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Ostrel;

namespace {

using Bytes = std::vector<uint8_t>;

// Puts four bytes together, lowest first; at + 3 must lie inside the vector. The top byte is made
// unsigned before the shift, as 255 << 24 does not fit an int.
uint32_t le32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// Takes the pixels row by row in the bitmap's own order, with row 0 as the top of the picture. The
// list must not hold more than width x height entries.
BitmapImpl<Rgb, 0> bitmapOf(int32_t width, int32_t height, std::initializer_list<Rgb> pixels) {
    BitmapImpl<Rgb, 0> bitmap(width, height);
    int64_t k = 0;
    for (const Rgb& p : pixels)
        bitmap.pixels[k++] = p;
    return bitmap;
}

TEST(ClipboardDib, HeaderAndRows) {
    // One pixel takes 3 bytes, padded to a row of 4, so 40 + 4 = 44. The bytes run blue, green,
    // red: 0, then 0.5 x 255 = 127.5 as 128, then 255. The alpha of 0.25 does not appear.
    const Bytes one = Detail::makeClipboardDib(bitmapOf(1, 1, {Rgb(1, 0.5f, 0, 0.25f)}));
    ASSERT_EQ(one.size(), 44u);
    const Bytes header = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                          0,  0, 0, 0, 96, 0, 0, 0, 96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(one.begin(), one.begin() + 40), header);
    EXPECT_EQ(Bytes(one.begin() + 40, one.end()), (Bytes{0, 128, 255, 0}));

    // Width 2: rows of 8 (6 pixel bytes, 2 zero bytes); out-of-range channels clamp; 127.5 rounds to
    // even; the bottom row comes first.
    const Bytes two = Detail::makeClipboardDib(bitmapOf(2, 2, {Rgb(1.7f, -0.3f, 0.5f), Rgb(0, 0, 0), // top
                                                               Rgb(0.2f, 0.4f, 0.6f), Rgb(1, 1, 1)}));
    ASSERT_EQ(two.size(), 40u + 16u);
    EXPECT_EQ(le32(two, 4), 2u);
    EXPECT_EQ(le32(two, 8), 2u);
    // The bottom row: 0.6, 0.4 and 0.2 times 255 are 153, 102 and 51 in blue, green, red order,
    // then white and two zero bytes.
    EXPECT_EQ(Bytes(two.begin() + 40, two.begin() + 48), (Bytes{153, 102, 51, 255, 255, 255, 0, 0}));
    EXPECT_EQ(Bytes(two.begin() + 48, two.end()), (Bytes{128, 0, 255, 0, 0, 0, 0, 0}));

    // Stride by width: 3 x width rounded up to 4; NaN is no colour.
    for (int32_t width : {1, 3, 4, 5, 7}) {
        BitmapImpl<Rgb, 0> wide(width, 3);
        // Width 5 gives 15 bytes, rounded up to 16, and 40 + 16 x 3 = 88 in all; width 4 gives 12,
        // which needs no padding.
        EXPECT_EQ(Detail::makeClipboardDib(wide).size(), 40u + size_t((3 * width + 3) / 4 * 4) * 3) << width;
    }
    const Bytes nan = Detail::makeClipboardDib(bitmapOf(1, 1, {Rgb(NAN, 2, NAN)}));
    EXPECT_EQ(Bytes(nan.begin() + 40, nan.end()), (Bytes{0, 255, 0, 0}));
}

// Each test puts something on the clipboard from this process and has xclip fetch it from another.
// The fetch needs this process's GTK loop to turn, so reads go through whileLooping().
class ClipboardGui : public testing::Test {
protected:
    void SetUp() override { REQUIRE_DRAWING_GUI(); }

    // Runs the shell command in another process while the GTK loop turns here.
    static int whileLooping(const std::string& command) {
        // The peer sets done after storing status, and join() comes before the return, so the
        // plain int is read once the thread has finished with it.
        std::atomic<bool> done{false};
        int status = -1;
        std::thread peer([&] {
            status = Ostrel::Test::runCommand(command);
            done = true;
        });
        while (!done) {
            if (!WinApi::runGuiIteration())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        peer.join();
        return status;
    }

    std::string read(const std::string& target) {
        const std::string file = m_folder.path() + "/out";
        // The time limit turns a request that gets no answer into a non-zero status, where the
        // test would otherwise hang. The output goes through a file, so line ends and zero bytes
        // arrive unchanged.
        EXPECT_EQ(whileLooping("timeout 10 xclip -o -selection clipboard -t " + target + " > " + file), 0) << target;
        return Ostrel::Test::readText(file);
    }

    // PIL's reading of what the target gives: width, height, then the pixels top row first.
    std::vector<int> decoded(const std::string& target) {
        const std::string file = m_folder.path() + "/picture";
        EXPECT_EQ(whileLooping("timeout 10 xclip -o -selection clipboard -t " + target + " > " + file), 0) << target;
        // By now the picture is in the file and the clipboard is no longer involved, so this
        // command may block the main thread.
        std::istringstream out(Ostrel::Test::commandOutput("/usr/bin/python3 " OSTREL_DRAWING_TEST_DIR "/pilpixels.py " + file));
        std::vector<int> values;
        // Stops at the first thing that is not a number; a script that fails gives a short or
        // empty vector, which then differs from the expected one.
        for (int v; out >> v;)
            values.push_back(v);
        return values;
    }

    Ostrel::Test::TempFolder m_folder;
};

TEST_F(ClipboardGui, TextReadsBackAsUtf8) {
    // Mixes both kinds of line end, characters of two and three UTF-8 bytes, and one that takes
    // two UTF-16 units, so any conversion of line ends or loss of a surrogate shows.
    const String text(u"Grüße\nzweite Zeile\r\n€ und 😀");
    ASSERT_TRUE(setClipboardData(text));
    EXPECT_EQ(read("UTF8_STRING"), "Grüße\nzweite Zeile\r\n€ und 😀");
}

TEST_F(ClipboardGui, BitmapAsPngAndBmpRightWayUp) {
    // Red above blue: both targets show red on top.
    ASSERT_TRUE(setClipboardData(bitmapOf(1, 2, {Rgb(1, 0, 0), Rgb(0, 0, 1)})));
    // Width 1, height 2, then three channels a pixel: red first, so the top row is on top.
    EXPECT_EQ(decoded("image/png"), (std::vector<int>{1, 2, 255, 0, 0, 0, 0, 255}));
    EXPECT_EQ(decoded("image/bmp"), (std::vector<int>{1, 2, 255, 0, 0, 0, 0, 255}));

    const BitmapImpl<Rgb, 0> sample = bitmapOf(2, 1, {Rgb(1.7f, -0.3f, 0.5f), Rgb(1, 0.5f, 0)});
    ASSERT_TRUE(setClipboardData(sample));
    const std::string bmp = read("image/bmp");
    const Bytes dib = Detail::makeClipboardDib(sample);
    // The file is a header of 14 bytes followed by the very block makeClipboardDib gives. Here
    // that is 14 + 40 + 8 = 62 bytes, with the pixels starting at 14 + 40 = 54.
    ASSERT_EQ(bmp.size(), 14 + dib.size());
    const Bytes file(bmp.begin(), bmp.end());
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(file, 2), file.size());
    EXPECT_EQ(le32(file, 6), 0u);
    EXPECT_EQ(le32(file, 10), 54u);
    EXPECT_EQ(Bytes(file.begin() + 14, file.end()), dib);
    EXPECT_EQ(decoded("image/png"), (std::vector<int>{2, 1, 255, 0, 128, 255, 128, 0}));
    EXPECT_EQ(decoded("image/bmp"), (std::vector<int>{2, 1, 255, 0, 128, 255, 128, 0}));

    // A bitmap without pixels is refused.
    EXPECT_FALSE(setClipboardData(BitmapImpl<Rgb, 0>()));
}

TEST_F(ClipboardGui, TakesTheClipboardFromAnotherOwnerAndBack) {
    // xclip stays behind in the background to serve the selection, so its output is sent away and
    // holds no inherited stream open.
    ASSERT_EQ(Ostrel::Test::runCommand("printf before | xclip -i -selection clipboard >/dev/null 2>&1"), 0);
    EXPECT_EQ(read("UTF8_STRING"), "before");
    ASSERT_TRUE(setClipboardData(String(u"ours")));
    EXPECT_EQ(read("UTF8_STRING"), "ours");
    // xclip takes it back; then our next call works again.
    ASSERT_EQ(whileLooping("printf theirs | xclip -i -selection clipboard >/dev/null 2>&1"), 0);
    EXPECT_EQ(read("UTF8_STRING"), "theirs");
    ASSERT_TRUE(setClipboardData(String(u"ours again")));
    EXPECT_EQ(read("UTF8_STRING"), "ours again");
    // Replaces text by a picture while this process already owns the clipboard.
    ASSERT_TRUE(setClipboardData(bitmapOf(1, 1, {Rgb(0, 1, 0)})));
    EXPECT_EQ(decoded("image/png"), (std::vector<int>{1, 1, 0, 255, 0}));
}

TEST_F(ClipboardGui, OffTheMainThreadBothCallsRefuse) {
    // Both start true, so false can only come from the calls.
    bool text = true, picture = true;
    std::thread([&] {
        text = setClipboardData(String(u"worker"));
        picture = setClipboardData(bitmapOf(1, 1, {Rgb(1, 1, 1)}));
    }).join();
    EXPECT_FALSE(text);
    EXPECT_FALSE(picture);
}

} // namespace
