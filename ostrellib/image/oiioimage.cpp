// Decoding and encoding through OpenImageIO: the channel map and gamma of a file's spec, pixels read
// straight into the bottom-up block, and saveImage.

#include "ostrellib/common/badalloc.h"
#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/image/imageio.h"
#include "ostrellib/image/oiiostreams.h"
#include "ostrellib/io/filehelpers.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/hostpath.h"
#include "ostrellib/io/path.h"
#include "ostrellib/io/standardpaths.h"
#include "ostrellib/platform/host/files.h"
#include "ostrellib/platform/host/memorystatus.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>
#include <limits>
#include <memory>
#include <string>

namespace Ostrel {

namespace {

constexpr const char16_t* kStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\image\\oiioimage.cpp(";

String fromUtf8(const std::string& text) { return String::fromUtf8(text.c_str()); }

std::string toUtf8(const String& text) {
    const String::CharBuffer<char> utf8 = text.toUtf8();
    return std::string(utf8.get(), size_t(utf8.getLength()));
}

// message, then " -- " and the library's text when it has one, then the stream's own message.
[[noreturn]] void fail(const String& message, const std::string& libraryError,
                       const OIIO::Filesystem::IOProxy* proxy = nullptr) {
    String text = message;
    if (!libraryError.empty())
        text += String(u" -- ") + fromUtf8(libraryError);
    if (proxy) {
        const std::string streamError = proxy->error();
        if (!streamError.empty() && libraryError.find(streamError) == std::string::npos)
            text += String(u" -- ") + fromUtf8(streamError);
    }
    throw Exception(text);
}

String quotedNative(const char16_t* prefix, const Io::Path& path) {
    return String(prefix) + path.nativeStr() + String(u"'");
}

std::string firstExtension(ImageFormat format) {
    return toUtf8(getImageFormatDescriptor(format).extensions[0]);
}

// The host path a plug-in without stream support opens, after the file layer's own checks.
std::string checkedHostPathForReading(const Io::Path& path) {
    Io::FileInputStream probe(path);
    probe.close();
    return Host::resolvePath(Io::Detail::hostText(path));
}

// Removes the scratch file on every path.
class ScratchFile {
public:
    explicit ScratchFile(Io::Path path) : m_path(std::move(path)) {}
    ~ScratchFile() { Io::removeFile(m_path); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const Io::Path& path() const { return m_path; }

private:
    Io::Path m_path;
};

// ---- reading

struct Input {
    OIIO::ImageSpec config;
    std::unique_ptr<OIIO::ImageInput> input;
};

Input createInput(ImageFormat format, const Io::Path* path) {
    Input holder;
    holder.config.attribute("oiio:UnassociatedAlpha", 1);
    holder.input = OIIO::ImageInput::create(firstExtension(format), false, &holder.config, nullptr, "");
    if (!holder.input) {
        OIIO::geterror(); // the library keeps the failed creation's text per thread
        throw Exception(path ? quotedNative(u"Unknown image format of file '", *path)
                             : String(u"Unknown image format of stream"));
    }
    return holder;
}

struct ChannelMap {
    Image::Descriptor descriptor;
    int channels[4] = {0, 0, 0, 0};
    int count = 0;
    bool floatData = false;
};

String unsupportedChannels(const OIIO::ImageSpec& spec) {
    String text(u"Unsupported channel format: ");
    for (int i = 0; i < spec.nchannels; ++i) {
        if (i > 0)
            text += String(u", ");
        const std::string name = spec.channel_name(i);
        const std::string type = spec.channelformat(i).c_str();
        if (name.empty())
            text += fromUtf8(type);
        else
            text += fromUtf8(name) + String(u" (") + fromUtf8(type) + String(u")");
    }
    return text;
}

ChannelMap mapChannels(OIIO::ImageSpec& spec) {
    ChannelMap map;
    const int n = spec.nchannels;
    int alpha = spec.alpha_channel;
    // An index past the channels (the GIF plug-in reports 4 of 4) names no channel: take the one
    // named "A", if any.
    if (alpha >= n)
        alpha = spec.channelindex("A");
    if (n == 4 && alpha < 0 && spec.get_int_attribute("tiff:PhotometricInterpretation", 0) == 2) {
        alpha = 3;
        spec.alpha_channel = 3;
    }
    map.floatData = spec.format != OIIO::TypeDesc::UINT8;
    bool unnamed = true;
    for (const std::string& name : spec.channelnames)
        unnamed = unnamed && name.empty();
    if (n == 1) {
        map.channels[0] = 0;
        map.count = 1;
    } else if (n == 2 && alpha >= 0) {
        const int grey = 1 - alpha;
        map.channels[0] = map.channels[1] = map.channels[2] = grey;
        map.channels[3] = alpha;
        map.count = 4;
    } else {
        const int r = spec.channelindex("R");
        const int g = spec.channelindex("G");
        const int b = spec.channelindex("B");
        if (r >= 0 && g >= 0 && b >= 0) {
            map.channels[0] = r;
            map.channels[1] = g;
            map.channels[2] = b;
            map.count = 3;
        } else if (unnamed && n == 3 + (alpha >= 0 ? 1 : 0)) {
            for (int i = 0; i < n; ++i)
                if (i != alpha)
                    map.channels[map.count++] = i;
        }
        // The alpha index follows R, G, B in both cases: read literally only unnamed channels
        // would keep it, and every RGBA PNG, TIFF or EXR would load without its alpha.
        if (map.count == 3 && alpha >= 0)
            map.channels[map.count++] = alpha;
    }
    Image::PixelFormat format = Image::NONE;
    switch (map.count) {
    case 1: format = map.floatData ? Image::FLT32_GREY : Image::UINT8_GREY; break;
    case 3: format = map.floatData ? Image::FLT32_RGB : Image::UINT8_RGB; break;
    case 4: format = map.floatData ? Image::FLT32_RGBA : Image::UINT8_RGBA; break;
    default: throw Exception(unsupportedChannels(spec));
    }
    float gamma = spec.get_float_attribute("oiio:Gamma", 0.0f);
    const std::string colorSpace = spec.get_string_attribute("oiio:ColorSpace");
    if (colorSpace == "sRGB")
        gamma = 2.2f;
    else if (colorSpace == "Rec709")
        gamma = 2.0f;
    if (!std::isfinite(gamma) || !(gamma > 0.0f))
        gamma = spec.format.is_floating_point() ? 1.0f : 2.2f;
    map.descriptor = Image::Descriptor{spec.width, spec.height, format, gamma};
    return map;
}

// The library's own limit ("limits:imagesize_MB", read at each call), and at most half the
// physical memory: its default of 32 GB passes blocks that would only end in the system killing
// the process.
int64_t imageSizeLimitBytes() {
    int megabytes = 0;
    if (!OIIO::getattribute("limits:imagesize_MB", megabytes) || megabytes <= 0)
        megabytes = 32768;
    int64_t limit = int64_t(megabytes) * 1024 * 1024;
    const uint64_t physical = Host::globalMemoryStatus().totalPhysical;
    if (physical > 0)
        limit = std::min(limit, int64_t(physical / 2));
    return limit;
}

// The decoded image of an opened input.
Image readPixels(OIIO::ImageInput& input, OIIO::ImageSpec& spec, const OIIO::Filesystem::IOProxy* proxy) {
    const String readError(u"Error reading image");
    const ChannelMap map = mapChannels(spec);
    const Image::Descriptor& d = map.descriptor;
    if (d.width <= 0 || d.height <= 0)
        fail(readError, "the image has no pixels");
    const int bytesPerPixel = Image::getPixelFormatNumberOfBytes(d.pixelFormat);
    // A header can ask for any size: refuse what overflows or exceeds the library's own limit
    // before allocating.
    // The library converts through a buffer of the file's own pixels, up to 256 rows of them
    // whatever the height, which counts as well.
    const int64_t pixelCount = int64_t(d.width) * int64_t(d.height);
    const int64_t limit = imageSizeLimitBytes();
    const int64_t maxPixels = std::numeric_limits<int64_t>::max() / 1024;
    const int64_t nativePixelBytes = int64_t(spec.pixel_bytes(true));
    const int64_t nativeChunk = int64_t(d.width) * std::max(spec.tile_height, 256) * nativePixelBytes;
    if (pixelCount > maxPixels || pixelCount * bytesPerPixel > limit || nativePixelBytes > 1024 ||
        pixelCount * nativePixelBytes > limit || nativeChunk > limit)
        fail(readError, "the image size " + std::to_string(d.width) + " x " + std::to_string(d.height) +
                            " exceeds the limit \"limits:imagesize_MB\"");
    Image::Pixels pixels;
    try {
        pixels = Image::Pixels(pixelCount * bytesPerPixel);
    } catch (const BadAlloc& e) {
        fail(readError, e.what());
    }
    const OIIO::TypeDesc type = map.floatData ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT8;
    const int bytesPerChannel = bytesPerPixel / map.count;
    const int64_t row = int64_t(d.width) * bytesPerPixel;
    uint8_t* start = pixels.data + (int64_t(d.height) - 1) * row;
    auto readChannels = [&](int channelBegin, int channelEnd, uint8_t* target, int64_t xStride, int64_t yStride) {
        bool ok = false;
        if (spec.tile_width > 0)
            ok = input.read_tiles(0, 0, spec.x, spec.x + d.width, spec.y, spec.y + d.height, spec.z, spec.z + 1,
                                  channelBegin, channelEnd, type, target, xStride, yStride, OIIO::AutoStride);
        else
            ok = input.read_scanlines(0, 0, spec.y, spec.y + d.height, spec.z, channelBegin, channelEnd, type, target,
                                      xStride, yStride);
        if (!ok || input.has_error())
            fail(readError, input.geterror(), proxy);
    };
    // Runs of consecutive source channels (c, c + 1, ...).
    int runs = 0;
    for (int i = 0; i < map.count; ++i)
        runs += i == 0 || map.channels[i] != map.channels[i - 1] + 1 ? 1 : 0;
    if (runs == 1) {
        readChannels(map.channels[0], map.channels[map.count - 1] + 1, start, bytesPerPixel, -row);
        return Image(d, std::move(pixels));
    }
    // Readers of sequential formats (PNG among them) reopen the file by its name to read the same
    // rows a second time, which a stream cannot give them: read the channels once and place them.
    if (map.count == 4 && map.channels[0] == map.channels[1] && map.channels[1] == map.channels[2] &&
        map.channels[3] == map.channels[2] + 1) {
        // grey and alpha into the last two places, the grey then copied to red and green
        readChannels(map.channels[2], map.channels[3] + 1, start + 2 * bytesPerChannel, bytesPerPixel, -row);
        for (int64_t p = 0; p < pixelCount; ++p) {
            uint8_t* pixel = pixels.data + p * bytesPerPixel;
            std::memcpy(pixel, pixel + 2 * bytesPerChannel, size_t(bytesPerChannel));
            std::memcpy(pixel + bytesPerChannel, pixel + 2 * bytesPerChannel, size_t(bytesPerChannel));
        }
        return Image(d, std::move(pixels));
    }
    int lowest = map.channels[0], highest = map.channels[0];
    for (int i = 1; i < map.count; ++i) {
        lowest = std::min(lowest, map.channels[i]);
        highest = std::max(highest, map.channels[i]);
    }
    const int span = highest - lowest + 1;
    const int64_t sourcePixel = int64_t(span) * bytesPerChannel;
    Array<uint8_t, HeapAllocator, int64_t> scratch(pixelCount * sourcePixel);
    readChannels(lowest, highest + 1, scratch.data, sourcePixel, int64_t(d.width) * sourcePixel);
    for (int64_t y = 0; y < d.height; ++y) {
        for (int64_t x = 0; x < d.width; ++x) {
            const uint8_t* from = scratch.data + (y * d.width + x) * sourcePixel;
            uint8_t* to = start - y * row + x * bytesPerPixel;
            for (int i = 0; i < map.count; ++i)
                std::memcpy(to + i * bytesPerChannel, from + (map.channels[i] - lowest) * bytesPerChannel,
                            size_t(bytesPerChannel));
        }
    }
    return Image(d, std::move(pixels));
}

// Opens through the proxy (null: by the name) and decodes.
Image decode(Input& holder, const std::string& name, OIIO::Filesystem::IOProxy* proxy, const String& openError) {
    OIIO::ImageInput& input = *holder.input;
    try {
        OIIO::ImageSpec config = holder.config;
        if (proxy) {
            // Through the configuration: an open without it would drop a proxy set beforehand.
            void* pointer = proxy;
            config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &pointer);
        }
        OIIO::ImageSpec spec;
        if (!input.open(name, spec, config))
            fail(openError, input.geterror(), proxy);
        Image image = readPixels(input, spec, proxy);
        input.close();
        return image;
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& e) {
        // the library's own allocation for a damaged header, and the like
        fail(openError, e.what(), proxy);
    }
}

// The JPEG plug-in takes only its own memory reader (or a C file): the rest of the stream, in
// memory.
Image decodeJpeg(Input& holder, const std::string& name, Io::SeekableBinaryInputStream& stream,
                 const String& openError) {
    std::vector<uint8_t> bytes;
    try {
        const int64_t start = stream.tellg();
        stream.seekgImpl(0, Io::FROM_END);
        const int64_t size = stream.tellg() - start;
        stream.seekgImpl(start, Io::FROM_BEGINNING);
        if (size < 0 || size > imageSizeLimitBytes())
            fail(openError, "the file is larger than the limit \"limits:imagesize_MB\"");
        bytes.resize(size_t(size));
        Io::readRequired(stream, bytes.data(), size);
    } catch (const Exception& e) {
        const std::string text = e.what();
        if (text.rfind("Error reading image", 0) == 0)
            throw;
        fail(openError, text);
    }
    OIIO::Filesystem::IOMemReader memory(bytes.data(), bytes.size());
    return decode(holder, name, &memory, openError);
}

// ---- writing

OIIO::TypeDesc savePixelType(ImageSavePixelFormat format) {
    switch (format) {
    case ImageSavePixelFormat::DEFAULT: return OIIO::TypeDesc::UNKNOWN;
    case ImageSavePixelFormat::UINT8_RGB: return OIIO::TypeDesc::UINT8;
    case ImageSavePixelFormat::UINT16_RGB: return OIIO::TypeDesc::UINT16;
    case ImageSavePixelFormat::FLT16_LINEAR_RGB: return OIIO::TypeDesc::HALF;
    case ImageSavePixelFormat::FLT32_LINEAR_RGB: return OIIO::TypeDesc::FLOAT;
    }
    throwStop(kStopSource, 262);
}

struct SaveSpec {
    OIIO::ImageSpec spec;
    bool alpha = false;
    bool floatData = false;
};

SaveSpec makeSaveSpec(OIIO::ImageOutput& output, const ImageFormatDescriptor& descriptor,
                      const Abstract::BitmapIterator& bitmap, const ImageSaveSettings& settings) {
    const String formatName = fromUtf8(output.format_name());
    if (!descriptor.features.has(WRITABLE))
        throw Exception(String(u"Saving to image format '") + formatName + String(u"' is not supported"));
    ImageSavePixelFormat pixelFormat = settings.pixelFormat;
    if (pixelFormat == ImageSavePixelFormat::DEFAULT)
        pixelFormat = descriptor.defaultSaveFormat;
    // One named flag of the mask (a value of two bits is no save format).
    const uint32_t bits = uint32_t(pixelFormat);
    if (!std::has_single_bit(bits) || bits > 8 || (descriptor.saveFormats & bits) == 0)
        throw Exception(String(u"Saving to image format '") + formatName + String(u"' with pixel format ") +
                        Detail::valueToString(int64_t(pixelFormat), imageSavePixelFormatNames()) +
                        String(u" is not supported"));
    SaveSpec save;
    const OIIO::TypeDesc type = savePixelType(pixelFormat);
    save.floatData = type.is_floating_point();
    save.alpha = descriptor.features.has(ALPHA) && settings.alpha && bitmap.hasAlpha();
    const Pixel size = bitmap.getSize();
    save.spec = OIIO::ImageSpec(size.x, size.y, 3 + (save.alpha ? 1 : 0), type);
    save.spec.attribute("oiio:UnassociatedAlpha", 1);
    if (save.floatData) {
        save.spec.attribute("oiio:ColorSpace", "Linear");
        save.spec.attribute("oiio:Gamma", 1.0f);
    } else {
        save.spec.attribute("oiio:ColorSpace", "GammaCorrected2.2");
        save.spec.attribute("oiio:Gamma", 2.2f);
    }
    return save;
}

// Whether a file that a plug-in wrote by name decodes in full: those plug-ins do not check their
// own writes, so a full disk leaves a cut file behind a success.
bool readsBack(ImageFormat format, const std::string& hostPath) {
    try {
        Input holder = createInput(format, nullptr);
        OIIO::ImageSpec spec;
        if (!holder.input->open(hostPath, spec, holder.config))
            return false;
        std::vector<uint8_t> pixels(size_t(spec.image_bytes()));
        return holder.input->read_image(0, 0, 0, spec.nchannels, spec.format, pixels.data()) &&
               !holder.input->has_error();
    } catch (const std::exception&) {
        return false;
    }
}

inline float signedPower(float value, float exponent) {
    return value < 0.0f ? -std::pow(-value, exponent) : std::pow(value, exponent);
}

} // namespace

namespace Detail {

Image readImageThroughOiio(Io::SeekableBinaryInputStream& stream, ImageFormat format) {
    Input holder = createInput(format, nullptr);
    const String openError(u"Error reading image");
    if (format == ImageFormat::JPG)
        return decodeJpeg(holder, std::string(), stream, openError);
    if (holder.input->supports("ioproxy")) {
        SeekableBinaryInputStreamOiioAdapter adapter(stream);
        return decode(holder, std::string(), &adapter, openError);
    }
    // The plug-in reads only named files: decode a private copy of the rest of the stream.
    const Expected<Io::Path, String> folder = Io::StandardPaths::temporary();
    if (!folder)
        throw Exception(openError + String(u" -- ") + folder.error());
    Expected<Io::Path, String> made =
        Io::createRandomNamedFile(*folder, getImageFormatDescriptor(format).extensions[0]);
    if (!made)
        throw Exception(openError + String(u" -- ") + made.error());
    ScratchFile scratch(std::move(*made));
    Io::forwardStreamToFile(stream, scratch.path());
    return decode(holder, Host::resolvePath(Io::Detail::hostText(scratch.path())), nullptr, openError);
}

Image readImageThroughOiio(const Io::Path& path, ImageFormat format) {
    Input holder = createInput(format, &path);
    const String openError = quotedNative(u"Error reading image '", path);
    try {
        if (format == ImageFormat::JPG) {
            Io::FileInputStream file(path);
            return decodeJpeg(holder, toUtf8(path.nativeStr()), file, openError);
        }
        if (holder.input->supports("ioproxy")) {
            Io::FileInputStream file(path);
            SeekableBinaryInputStreamOiioAdapter adapter(file);
            return decode(holder, toUtf8(path.nativeStr()), &adapter, openError);
        }
        const std::string hostPath = checkedHostPathForReading(path);
        return decode(holder, hostPath, nullptr, openError);
    } catch (const Exception& e) {
        const std::string text = e.what();
        if (text.rfind("Error reading image", 0) == 0 || text.rfind("Unsupported channel format: ", 0) == 0)
            throw;
        // the file layer's refusal (missing, a folder, a pipe) with the image's text
        fail(openError, text);
    }
}

} // namespace Detail

void saveImage(const Io::Path& path, Abstract::BitmapIterator& bitmap, bool linear, Optional<ImageFormat>&& format,
               const ImageSaveSettings& settings) {
    Optional<ImageFormat> taken = std::move(format);
    format.reset();
    const ImageFormat chosen = taken ? *taken : getImageFormatFromFileName(path);
    const ImageFormatDescriptor& descriptor = getImageFormatDescriptor(chosen);
    std::unique_ptr<OIIO::ImageOutput> output = OIIO::ImageOutput::create(firstExtension(chosen), nullptr, "");
    if (!output) {
        OIIO::geterror();
        throw Exception(quotedNative(u"Unknown image format of file '", path));
    }
    SaveSpec save = makeSaveSpec(*output, descriptor, bitmap, settings);
    const String writeError = quotedNative(u"Error writing image '", path);

    // The file layer opens (and checks) the target; the plug-in writes through it, or, when it
    // takes no stream, to the host path the layer resolved.
    Io::FileOutputStream file;
    try {
        file.open(path, {});
    } catch (const Exception& e) {
        fail(writeError, e.what());
    }
    std::unique_ptr<ScratchFile> scratch;
    std::unique_ptr<SeekableBinaryOutputStreamOiioAdapter> adapter;
    // On every way out the writer goes before the proxy it writes through.
    struct WriterFirst {
        std::unique_ptr<OIIO::ImageOutput>& writer;
        ~WriterFirst() { writer.reset(); }
    } writerFirst{output};
    std::string name = toUtf8(path.nativeStr());
    // Debian's IFF plug-in claims stream support but writes its data in close through a proxy it
    // has already let go (a crash): it writes a scratch file, as the plug-ins without streams do.


    if (output->supports("ioproxy") && chosen != ImageFormat::IFF) {
        adapter = std::make_unique<SeekableBinaryOutputStreamOiioAdapter>(file);
        if (!output->set_ioproxy(adapter.get()))
            fail(writeError, output->geterror(), adapter.get());
        void* pointer = adapter.get();
        save.spec.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &pointer);
    } else {
        // The plug-in writes a private scratch file, which is then copied through the file layer
        // (so a full disk or a failed close is heard of: these plug-ins ignore their write errors).
        const Expected<Io::Path, String> folder = Io::StandardPaths::temporary();
        if (!folder)
            fail(writeError, toUtf8(folder.error()));
        Expected<Io::Path, String> made = Io::createRandomNamedFile(*folder, descriptor.extensions[0]);
        if (!made)
            fail(writeError, toUtf8(made.error()));
        scratch = std::make_unique<ScratchFile>(std::move(*made));
        name = Host::resolvePath(Io::Detail::hostText(scratch->path()));
    }
    if (!output->open(name, save.spec, OIIO::ImageOutput::Create))
        fail(writeError, output->geterror(), adapter.get());

    const Pixel size = bitmap.getSize();
    const int32_t width = size.x;
    // Tiled-only writers (IFF) take no scanlines: they get the whole picture at once.
    const bool tiled = output->spec().tile_width > 0;
    Array<Rgb, HeapAllocator, int64_t> rowBuffer(tiled ? int64_t(width) * size.y : width);
    const bool convert = save.floatData != linear;
    const float exponent = linear ? 0.45454544f : 2.2f;
    for (int32_t y = 0; y < size.y; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            float alpha = 1.0f;
            Rgb c = bitmap.getColor(Pixel(x, y), alpha);
            if (convert) {
                c.r = signedPower(c.r, exponent);
                c.g = signedPower(c.g, exponent);
                c.b = signedPower(c.b, exponent);
                c.a = signedPower(c.a, exponent);
            }
            if (save.alpha)
                c.a = std::min(1.0f, std::max(0.0f, alpha));
            rowBuffer[(tiled ? int64_t(y) * width : 0) + x] = c;
        }
        if (!tiled && (!output->write_scanline(y, 0, OIIO::TypeDesc::FLOAT, rowBuffer.data, sizeof(Rgb)) ||
                       (adapter && adapter->failed())))
            fail(writeError, output->geterror(), adapter.get());
    }
    if (tiled && (!output->write_image(OIIO::TypeDesc::FLOAT, rowBuffer.data, sizeof(Rgb)) ||
                  (adapter && adapter->failed())))
        fail(writeError, output->geterror(), adapter.get());
    if (!output->close() || (adapter && adapter->failed()))
        fail(writeError, output->geterror(), adapter.get());
    output.reset();
    if (scratch && !readsBack(chosen, name))
        fail(writeError, "the plug-in's file does not read back (a write it did not report failed)");
    try {
        if (scratch) {
            Io::FileInputStream written(scratch->path());
            Io::forwardStreamTo(written, file);
        }
        file.close();
    } catch (const Exception& e) {
        fail(writeError, e.what());
    }
}

} // namespace Ostrel
