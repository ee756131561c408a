/*
 * Turns a text recipe into a pack by driving PackWriter, with sizes, flags and directory parts
 * that need not agree with each other. readRecipe splits the text into fields, bytesOf expands a
 * BYTES field, and writeRecipePack replays the instructions in order. It goes over the lines
 * twice, because the writer puts seed and guard into the file as soon as it is constructed.
 * Directory instructions only set overrides that take effect in finish, and truncation waits until
 * the file is closed.
 */
#include "tools/packtool/recipe.h"

#include "tools/packtool/packwriter.h"
#include "tools/packtool/toolsupport.h"

#include "ostrellib/io/packfilevfs.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace Ostrel::PackTool {

namespace {

namespace fs = std::filesystem;

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case '0': out.push_back('\0'); break;
        case 'x':
            // i stands on the x, so the digits are at i + 1 and i + 2. For \x4 at the end of the
            // text, i + 2 equals the size and the escape is refused; with \x41 both digits are
            // there.
            if (i + 2 >= text.size()) {
                fail("short \\x escape");
            }
            out.push_back(char(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
            break;
        // Any other character stands for itself, which is also how a doubled backslash becomes a
        // single one.
        default: out.push_back(c);
        }
    }
    return out;
}

// Works from the outside in by calling itself: deflate:repeat:3:text:ab expands text:ab to "ab",
// repeats it to "ababab" and compresses that. File paths are taken relative to the recipe's
// folder, not the working directory.
std::string bytesOf(const std::string& form, const fs::path& recipeFolder) {
    auto after = [&form](size_t prefix) { return form.substr(prefix); };
    if (form.rfind("hex:", 0) == 0) {
        const std::string hex = after(4);
        if (hex.size() % 2 != 0) {
            fail("odd hex: " + form);
        }
        std::string out;
        for (size_t i = 0; i < hex.size(); i += 2) {
            out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        return out;
    }
    if (form.rfind("text:", 0) == 0) {
        return unescape(after(5));
    }
    if (form.rfind("zeros:", 0) == 0) {
        return std::string(size_t(number(after(6))), '\0');
    }
    if (form.rfind("file:", 0) == 0) {
        return readFile(recipeFolder / after(5));
    }
    if (form.rfind("deflate:", 0) == 0) {
        return deflateBytes(bytesOf(after(8), recipeFolder), -1);
    }
    // Only the first two colons separate fields; the rest belongs to the inner form. In
    // cut:2:text:a:b the count is 2 and the inner form text:a:b gives "a:b", so the result is
    // "a:".
    if (form.rfind("repeat:", 0) == 0 || form.rfind("cut:", 0) == 0) {
        const size_t colon = form.find(':');
        const size_t second = form.find(':', colon + 1);
        if (second == std::string::npos) {
            fail("bad bytes: " + form);
        }
        const int64_t n = number(form.substr(colon + 1, second - colon - 1));
        const std::string inner = bytesOf(form.substr(second + 1), recipeFolder);
        if (form[0] == 'c') {
            // A count beyond the inner length gives all of the inner bytes.
            return inner.substr(0, size_t(std::min<int64_t>(n, int64_t(inner.size()))));
        }
        std::string out;
        out.reserve(inner.size() * size_t(n));
        for (int64_t i = 0; i < n; ++i) {
            out += inner;
        }
        return out;
    }
    // No return follows, so this relies on fail never returning.
    fail("bad bytes: " + form);
}

// The recipe's lines, each split at its tabs; empty and comment lines dropped.
std::vector<std::vector<std::string>> readRecipe(const fs::path& path) {
    std::ifstream recipe(path);
    if (!recipe) {
        fail("cannot read " + path.string());
    }
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(recipe, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            fields.push_back(line.substr(start, tab - start));
        }
        // The rest after the last tab, or the whole line when it has none. Every line therefore
        // has at least one field and fields[0] can be used unchecked; two tabs in a row give an
        // empty field.
        fields.push_back(line.substr(start));
        lines.push_back(fields);
    }
    return lines;
}

} // namespace

void writeRecipePack(const fs::path& out, const fs::path& recipePath) {
    const fs::path recipeFolder = recipePath.parent_path();
    const std::vector<std::vector<std::string>> lines = readRecipe(recipePath);
    // These defaults hold when the recipe names no other value. The instructions may stand
    // anywhere in the recipe, and the last of each kind counts.
    uint32_t seed = 0;
    uint32_t guard = PackFileVfs::kGuard;
    for (const auto& fields : lines) {
        if (fields[0] == "seed" && fields.size() == 2) {
            seed = uint32_t(number(fields[1]));
        } else if (fields[0] == "guard" && fields.size() == 2) {
            guard = uint32_t(number(fields[1]));
        }
    }
    std::optional<int64_t> truncateTo;
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (file == nullptr) {
        fail("cannot write " + out.string());
    }
    try {
        PackWriter writer(file, seed, guard);
        for (const auto& fields : lines) {
            const std::string& what = fields[0];
            auto need = [&fields, &what](size_t n) {
                if (fields.size() < n) {
                    fail("too few fields for " + what);
                }
            };
            if (what == "seed" || what == "guard") {
                continue;
            } else if (what == "entry") {
                need(3);
                const bool compress = fields.size() > 3 && fields[3] == "compressed";
                if (compress) {
                    // Goes through addRaw because addFile would fall back to storing when
                    // deflating does not help. Here the entry is compressed even if that makes it
                    // larger.
                    const std::string plain = bytesOf(fields[2], recipeFolder);
                    const std::string packed = deflateBytes(plain, -1);
                    writer.addRaw(unescape(fields[1]), packed, int64_t(packed.size()), int64_t(plain.size()), 1);
                } else {
                    writer.addFile(unescape(fields[1]), bytesOf(fields[2], recipeFolder), false);
                }
            } else if (what == "record") {
                need(6);
                const std::string bytes = bytesOf(fields[5], recipeFolder);
                const int64_t stored = fields[2] == "auto" ? int64_t(bytes.size()) : number(fields[2]);
                // An automatic size follows the STORED field, not the real length: with STORED 10,
                // SIZE auto and text:abc, the record claims 10 and 10 while 3 bytes go to the
                // entry area.
                const int64_t size = fields[3] == "auto" ? stored : number(fields[3]);
                writer.addRaw(unescape(fields[1]), bytes, stored, size, uint8_t(number(fields[4])));
            } else if (what == "dir-records") {
                need(2);
                writer.setDirectoryRecords(bytesOf(fields[1], recipeFolder));
            } else if (what == "dir-block") {
                need(2);
                writer.setDirectoryBlock(fields.size() > 1 ? bytesOf(fields[1], recipeFolder) : std::string());
            } else if (what == "dir-size") {
                need(2);
                writer.setDirectorySize(number(fields[1]));
            } else if (what == "truncate") {
                need(2);
                truncateTo = number(fields[1]);
            } else {
                fail("unknown instruction: " + what);
            }
        }
        writer.finish();
    } catch (...) {
        // Unlike create, this closes the output but leaves on disk what was written so far.
        std::fclose(file);
        throw;
    }
    if (std::fclose(file) != 0) {
        fail("cannot write " + out.string());
    }
    // Done after the close, so that no buffered bytes can land behind the cut. A length beyond the
    // end extends the file with zeros instead.
    if (truncateTo) {
        fs::resize_file(out, uintmax_t(*truncateTo));
    }
}

} // namespace Ostrel::PackTool
