// The message protocol over the endpoints: headers, strings, files (plain or deflated), raw data,
// UDP strings and the Legacy string functions.

#include "ostrellib/net/sockets.h"

#include "ostrellib/common/exception.h"
#include "ostrellib/common/stop.h"
#include "ostrellib/io/deflatestream.h"
#include "ostrellib/io/filestream.h"
#include "ostrellib/io/filesystem.h"
#include "ostrellib/io/memorystream.h"
#include "ostrellib/utility/functiontracer.h"
#include "ostrellib/utility/timer.h"

#include <wx/socket.h>

#include <cstring>
#include <string>

namespace Ostrel {

namespace {

constexpr const char16_t* kHeaderStopSource = u"STOP@c:\\ostrel\\src\\ostrellib\\net\\sockets.h(";

// Largest single read or write of a payload. The time limit and the state of the socket are looked
// at between pieces, so this also sets how often a long transfer can stop.
constexpr int64_t kPieceBytes = 65536;
constexpr int64_t kMaxRawBytes = 0x7fffffff;
constexpr long kHeaderTimeoutSeconds = 1;
constexpr long kFileTimeoutSeconds = 120;
constexpr long kRawTimeoutSeconds = 3600;
constexpr long kRawReadTimeoutSeconds = 5;
// Counts the terminating NUL, so the text itself can take 510 bytes of UTF-8.
constexpr int kUdpMaxSend = 511;
constexpr int kUdpBuffer = 512;

// Without a limit this is never true. The comparison is strict: with a limit of 500 the answer
// turns true at 501.
bool expired(const Optional<int64_t>& timeoutMs, const Timer& timer) {
    return timeoutMs.hasValue() && timer.getElapsed() > *timeoutMs;
}

// wx time-outs are whole seconds, so the division drops the rest: 2500 ms gives 2. The fallback is
// used only when the caller set no limit.
long secondsOf(const Optional<int64_t>& timeoutMs, long fallback) {
    return timeoutMs.hasValue() ? long(*timeoutMs / 1000) : fallback;
}

// Empty when the child is missing, holds a minus sign or does not parse, so callers can tell an
// unreadable number from a real 0.
Optional<uint64_t> unsignedChild(const XmlString& header, const char16_t* name) {
    const Optional<String> text = header.getChild(String(name));
    uint64_t value = 0;
    // the stream would read "-1" as its two's complement
    if (!text || text->findFirstOf(L'-') != String::nPos || !fromString(*text, value))
        return Optional<uint64_t>();
    return Optional<uint64_t>(value);
}

// Reads up to and including the next NUL; bytes comes without it. Each wait for more bytes lasts up
// to the socket's time-out, so a header that pauses longer fails. What arrived is looked at before
// it is taken, so bytes behind the NUL stay for the next reader. False when the socket delivers
// nothing, ok() turns false, or the header would reach kMaxHeaderBytes with its NUL.
bool readUntilNul(wxSocketBase& socket, std::string& bytes, const Function<bool()>& ok) {
    bytes.clear();
    char buffer[4096];
    // A header longer than the buffer takes several rounds. Each round removes what it peeked at,
    // so the next Peek sees new bytes.
    for (;;) {
        if (!ok() || !socket.WaitForRead(socket.GetTimeout()))
            return false;
        socket.Peek(buffer, sizeof buffer);
        const wxUint32 seen = socket.LastCount();
        if (seen == 0)
            return false;
        const void* nul = std::memchr(buffer, 0, seen);
        // With "abc", a NUL and "xyz" waiting, seen is 7, used is 3 and take below is 4: the NUL
        // is consumed but not stored, and "xyz" stays in the socket.
        const wxUint32 used = nul ? wxUint32(static_cast<const char*>(nul) - buffer) : seen;
        // the protocol sets no limit; a peer must not make us hold more than this
        if (int64_t(bytes.size()) + int64_t(used) + 1 > kMaxHeaderBytes)
            return false;
        const wxUint32 take = nul ? used + 1 : used;
        // These bytes were just seen by Peek, so they are already there; a smaller count means the
        // socket failed.
        socket.Read(buffer, take);
        if (socket.LastReadCount() != take)
            return false;
        bytes.append(buffer, used);
        if (nul)
            return true;
    }
}

// The payload of a deflated file as a stream for the inflater: the socket's bytes, at most
// remaining of them, in pieces of at most 64 KiB. A socket that stops delivering throws.
class SocketPayloadStream : public Io::BinaryInputStream {
public:
    // Keeps references to the socket and to ok, so both must outlive the stream. A temporary
    // Function passed here would dangle.
    SocketPayloadStream(wxSocketBase& socket, uint64_t size, const Function<bool()>& ok)
        : m_socket(socket), m_remaining(size), m_ok(ok) {}

    // Lets receiveFile check that the inflater has used up the whole announced payload.
    uint64_t remaining() const { return m_remaining; }

protected:
    // Returns 0 only at the end of the payload or for a count below 1. Otherwise it keeps reading
    // until at least one byte has come or the socket is no longer ok, so a slow peer is not
    // mistaken for the end.
    int64_t readImpl(void* buffer, int64_t count) override {
        if (m_remaining == 0 || count < 1)
            return 0;
        // The first min is done unsigned because the size comes from the header and may exceed the
        // int64_t range; after it the value fits. With 100000 bytes left and a large count, the
        // pieces are 65536 and 34464.
        const int64_t piece = std::min<int64_t>(std::min<uint64_t>(m_remaining, uint64_t(kPieceBytes)), count);
        // as for a plain file, a pause only ends the reception when the socket is no longer ok
        for (;;) {
            m_socket.Read(buffer, wxUint32(piece));
            const int64_t got = int64_t(m_socket.LastReadCount());
            if (got < piece)
                debugPrint(u"Received less data than I should:", toString(got) + u"/" + toString(piece));
            // Only what really came is subtracted, so a short read leaves the count right for the
            // next one.
            m_remaining -= uint64_t(got);
            debugPrint(u"Read piece, remaining", m_remaining);
            if (!m_ok())
                throw Exception(String(u"The connection ended inside the compressed data"));
            if (got > 0)
                return got;
        }
    }
    bool eofImpl() const override { return m_remaining == 0; }

private:
    wxSocketBase& m_socket;
    uint64_t m_remaining;
    const Function<bool()>& m_ok;
};

} // namespace

// ReadDataContext ---------------------------------------------------------------------------------

ReadDataContext::~ReadDataContext() = default;

Io::Path ReadDataContext::getTargetPath(const XmlString&) const { throwStop(kHeaderStopSource, 131); }

void ReadDataContext::onStarted(const XmlString&) const {}

void ReadDataContext::onFinished(const XmlString&) const {}

// Writing -----------------------------------------------------------------------------------------

SocketResult TcpSocket::writeHeader(DataType type, const XmlString* extra, Optional<int64_t> timeoutMs) {
    // The callers hold m_lock. They looked at the socket before taking it, so the state is checked
    // again here, where close() can no longer destroy the socket.
    if (!okUnlocked())
        return SocketResult::FAILURE;
    XmlWriterNode root(String(u"root"), String());
    root.addChild(String(u"DataType"), toString(int32_t(type)));
    if (extra != nullptr) {
        // The extra text is parsed again and only the children of its "root" node are merged, next
        // to DataType. Without such a node nothing is added.
        const XmlReaderNode document(*extra);
        const XmlReaderNode* extraRoot = document.isEmpty() ? nullptr : document.getChild(String(u"root"));
        if (extraRoot != nullptr)
            extraRoot->enumerateChildren([&root](const XmlReaderNode& child) { root.addTree(child); });
    }
    const String header = root.toString(false);

    // A short wait per Write lets the loop below look at the limit and at close() about once a
    // second.
    setTimeoutSeconds(kHeaderTimeoutSeconds);
    const Timer timer;
    const String::CharBuffer<char> bytes = header.toUtf8();
    const wxUint32 count = wxUint32(bytes.getLength() + 1); // with its NUL
    m_socket->Write(bytes.get(), count);
    wxUint32 written = m_socket->LastWriteCount();
    // Only a write that sent nothing is repeated. After a partial one, starting over would send
    // the first bytes twice, so that case ends as FAILURE below. Without a limit the loop ends
    // once bytes go out or the socket is no longer ok.
    while (written == 0 && okUnlocked() && !expired(timeoutMs, timer)) {
        m_socket->Write(bytes.get(), count);
        written = m_socket->LastWriteCount();
    }
    // The limit is checked before the count, so a header that went out completely but too late is
    // still TIMEOUT.
    if (expired(timeoutMs, timer))
        return SocketResult::TIMEOUT;
    return written == count && m_socket->IsOk() ? SocketResult::SUCCESS : SocketResult::FAILURE;
}

// Sends size bytes in pieces of at most kPieceBytes: 150000 bytes go as 65536, 65536 and 18928,
// and a size of 0 succeeds without a write. The caller holds m_lock, has set the wx time-out and
// started the timer. A result other than SUCCESS can leave the message half sent, and the peer
// would take whatever is sent next as the rest of it.
SocketResult TcpSocket::sendPieces(const uint8_t* bytes, int64_t size, const Optional<int64_t>& timeoutMs,
                                   const Timer& timer, bool reportFailedPiece) {
    int64_t sent = 0;
    while (sent < size) {
        const wxUint32 piece = wxUint32(std::min(size - sent, kPieceBytes));
        m_socket->Write(bytes + sent, piece);
        wxUint32 written = m_socket->LastWriteCount();
        while (written == 0 && okUnlocked() && !expired(timeoutMs, timer)) {
            m_socket->Write(bytes + sent, piece);
            written = m_socket->LastWriteCount();
        }
        if (expired(timeoutMs, timer))
            return SocketResult::TIMEOUT;
        // A piece that went out in part is not continued; it ends the transfer.
        if (written != piece || !m_socket->IsOk()) {
            if (reportFailedPiece)
                debugPrint(u"!!!!! FAILED TO WRITE CHUNK", sent, u"/", size);
            return SocketResult::FAILURE;
        }
        sent += piece;
    }
    return SocketResult::SUCCESS;
}

// The message is the header itself, so no payload follows and the whole transfer is one
// writeHeader call.
SocketResult TcpSocket::writeString(const XmlString& message, Optional<int64_t> timeoutMs) {
    if (!isOk())
        return SocketResult::FAILURE;
    ScopedLock lock(m_lock);
    return writeHeader(DataType::STRING, &message, timeoutMs);
}

// Everything that can fail locally before the transfer (size, opening, deflating) comes before the
// header, so such a failure leaves nothing on the wire and the connection stays usable. An
// Exception at any step becomes FAILURE.
SocketResult TcpSocket::writeFile(const Io::Path& path, const XmlString& extra, DataCompression compression,
                                  DataType type, Optional<int64_t> timeoutMs) {
    if (!isOk())
        return SocketResult::FAILURE;
    ScopedLock lock(m_lock);
    try {
        const int64_t size = Io::fileSize(path);
        if (size < 0)
            return SocketResult::FAILURE;
        // Started after the lock is held, so waiting for another transfer does not count against
        // timeoutMs, but deflating does. writeHeader measures its own time from zero.
        const Timer timer;
        Io::FileInputStream file(path);
        Stack64<uint8_t> piece;
        piece.resize(kPieceBytes);

        Stack64<uint8_t> compressed;
        int64_t compressedSize = 0;
        if (compression == DataCompression::DEFLATE) {
            // The whole file is deflated into a buffer of its own size before anything is sent; a
            // file that deflate does not make smaller (an empty one too) does not fit and fails.
            compressed.resize(size);
            Io::MemoryOutputStream memory(compressed.data, size);
            // The deflater takes ownership of the stream it is given, so it gets a forwarding one;
            // memory stays a local that can still be asked for its position afterwards.
            Io::DeflateOutputStream deflater(AutoPtr<Io::BinaryOutputStream>(new Io::ForwardingBinaryOutputStream(memory)));
            for (;;) {
                const int64_t got = file.read(piece.data, kPieceBytes);
                if (got <= 0)
                    break;
                deflater.write(piece.data, got);
            }
            // Deflate holds back output until it is finished, so the sizes can only be compared
            // after close().
            compressedSize = deflater.close();
            // the memory stream stores what fits without a word: every compressed byte must be there
            if (compressedSize <= 0 || memory.tellp() != compressedSize)
                return SocketResult::FAILURE;
        }

        // FileSize is the size of the original content in both modes. CompressedSize is the number
        // of bytes that follow the header, and receiveFile refuses a deflated file without it.
        XmlString header = extra;
        header.addChild(String(u"FileSize"), toString(size));
        header.addChild(String(u"Compressed"), toString(int32_t(compression)));
        if (compression == DataCompression::DEFLATE)
            header.addChild(String(u"CompressedSize"), toString(compressedSize));
        const SocketResult headerResult = writeHeader(type, &header, timeoutMs);
        if (headerResult != SocketResult::SUCCESS)
            return headerResult;

        // Must come after writeHeader, which sets its own one-second time-out. A limit of 30000
        // gives 30 seconds here, none gives 120.
        setTimeoutSeconds(secondsOf(timeoutMs, kFileTimeoutSeconds));
        if (compression == DataCompression::DEFLATE)
            return sendPieces(compressed.data, compressedSize, timeoutMs, timer, false);
        // The plain file is never held in memory as a whole. The count starts from the size
        // already announced, so bytes appended to the file meanwhile are not sent and the peer's
        // count stays right.
        int64_t left = size;
        while (left > 0) {
            const int64_t want = std::min(left, kPieceBytes);
            Io::readRequired(file, piece.data, want);
            const SocketResult result = sendPieces(piece.data, want, timeoutMs, timer, false);
            if (result != SocketResult::SUCCESS)
                return result;
            left -= want;
        }
        return SocketResult::SUCCESS;
    } catch (const Exception&) {
        return SocketResult::FAILURE;
    }
}

// Only keeps the timing object alive around the call, so the wait for the lock is inside the
// measured span.
SocketResult TcpSocket::writeRawMemory(ArrayView<const uint8_t> data, const XmlString& extra,
                                       DataCompression compression, DataType type, Optional<int64_t> timeoutMs) {
    const Detail::FunctionElapsedTime timing("Function call: ", "Ostrel::TcpSocket::writeRawMemory");
    return writeRawMemoryLocked(data, extra, compression, type, timeoutMs);
}

// Takes m_lock itself: writeRawMemory calls it without holding the lock.
SocketResult TcpSocket::writeRawMemoryLocked(ArrayView<const uint8_t> data, const XmlString& extra,
                                             DataCompression compression, DataType type, Optional<int64_t> timeoutMs) {
    if (!isOk())
        return SocketResult::FAILURE;
    ScopedLock lock(m_lock);
    // Shared by all pieces in sendPieces, so timeoutMs covers the header and the payload together,
    // not each piece.
    const Timer timer;
    XmlString header = extra;
    header.addChild(String(u"FileSize"), toString(data.count));
    header.addChild(String(u"Compressed"), toString(int32_t(compression)));
    const SocketResult headerResult = writeHeader(type, &header, timeoutMs);
    if (headerResult != SocketResult::SUCCESS)
        return headerResult;
    // Replaces the one-second time-out left by writeHeader.
    setTimeoutSeconds(secondsOf(timeoutMs, kRawTimeoutSeconds));
    return sendPieces(data.data, data.count, timeoutMs, timer, true);
}

// Sends on what readData produced, without a time limit. The type goes into the header unchecked
// for files and raw data, so it has to match the alternative held; a string ignores both type and
// compression. A file is read again from its path, which must still exist.
SocketResult TcpSocket::writeData(const ReceivedData& data, DataCompression compression, DataType type) {
    if (data.isEmpty())
        return SocketResult::FAILURE;
    if (data.holds<XmlString>())
        return writeString(data.get<XmlString>(), Optional<int64_t>());
    if (data.holds<ReceivedFile>()) {
        const ReceivedFile& file = data.get<ReceivedFile>();
        return writeFile(file.path, file.header, compression, type, Optional<int64_t>());
    }
    // Empty, string and file are ruled out above, so raw data is the one alternative left.
    const ReceivedRawData& raw = data.get<ReceivedRawData>();
    return writeRawMemory(ArrayView<const uint8_t>(raw.data), raw.header, compression, type, Optional<int64_t>());
}

// Reading -----------------------------------------------------------------------------------------

SocketResult TcpSocket::readHeader(XmlString& header) {
    // Called by readData with m_lock held.
    if (!okUnlocked())
        return SocketResult::FAILURE;
    setTimeoutSeconds(kHeaderTimeoutSeconds);
    std::string bytes;
    if (!readUntilNul(*m_socket, bytes, Function<bool()>([this] { return okUnlocked(); })))
        return SocketResult::FAILURE;
    const String text = String::fromUtf8(bytes.c_str());
    debugPrint(u"Received header: ", text);
    header = XmlString::fromString(text);
    // SUCCESS promises that a DataType child exists; readData dereferences it without another
    // check.
    return header.getChild(String(u"DataType")) ? SocketResult::SUCCESS : SocketResult::FAILURE;
}

// One lock covers header and payload, so two readers cannot take parts of the same message. data
// is switched to the arriving alternative before its content is received, and an alternative
// already held is kept. After FAILURE it may thus be empty or still hold an earlier message: look
// at the result first.
SocketResult TcpSocket::readData(ReceivedData& data, const ReadDataContext& context) {
    if (!isOk())
        return SocketResult::FAILURE;
    ScopedLock lock(m_lock);
    XmlString header;
    const SocketResult headerResult = readHeader(header);
    if (headerResult != SocketResult::SUCCESS)
        return headerResult;
    int32_t type = 0;
    // A DataType that is no number counts as 0 and is handled as STRING. The assignment discards
    // whatever the failed parse left in type.
    if (!fromString(*header.getChild(String(u"DataType")), type))
        type = 0;

    switch (type) {
    case int32_t(DataType::STRING):
        if (!data.holds<XmlString>())
            data.emplace<XmlString>();
        data.get<XmlString>() = header;
        return SocketResult::SUCCESS;
    case int32_t(DataType::FILE):
        if (!data.holds<ReceivedFile>())
            data.emplace<ReceivedFile>();
        return receiveFile(data, header, context);
    case int32_t(DataType::RAW_DATA):
        if (!data.holds<ReceivedRawData>())
            data.emplace<ReceivedRawData>();
        return receiveRawData(data, header, context);
    case ReceivedData::EMPTY:
        // callers rely on the throw of an empty Variant's dispatch
        data.reset();
        data.visit([](const auto&) {});
        return SocketResult::FAILURE;
    default:
        // beyond the alternatives (a negative type too): what a Variant index out of range gives
        data.reset();
        throwStop(Detail::kVariantStopSource, 172);
    }
}

SocketResult TcpSocket::receiveFile(ReceivedData& data, const XmlString& header, const ReadDataContext& context) {
    // Both context calls stand before the try, so what they throw reaches the caller of readData.
    // They run with m_lock held. Every return after onStarted is preceded by onFinished.
    const Io::Path path = context.getTargetPath(header);
    context.onStarted(header);
    const Timer timer;
    const Optional<uint64_t> fileSize = unsignedChild(header, u"FileSize");
    const Optional<uint64_t> compressedFlag = unsignedChild(header, u"Compressed");
    if (!fileSize || !compressedFlag) {
        // without them the content is unknown: an empty file would pass for a received one
        debugPrint(u"Received invalid XML header (couldn't read metadata)");
        context.onFinished(header);
        return SocketResult::FAILURE;
    }
    // Only the value 1 means deflated; any other number is received as a plain file.
    const bool compressed = *compressedFlag == 1;
    const uint64_t size = *fileSize;
    // The payload is what travels, size is what ends up in the file: content of 1000000 bytes
    // deflated to 250000 has a payload of 250000. For a plain file they are the same.
    Optional<uint64_t> payload = compressed ? unsignedChild(header, u"CompressedSize") : fileSize;
    if (!payload) {
        context.onFinished(header);
        return SocketResult::FAILURE;
    }
    // Named rather than passed in place because SocketPayloadStream keeps a reference to it.
    const Function<bool()> ok([this] { return okUnlocked(); });

    try {
        // A file that cannot be created throws here and ends as FAILURE before any payload is
        // read. When the reception breaks off later, nothing here removes what was already written
        // to path.
        Io::FileOutputStream file(path, {});
        // With one second per Read, a silent peer cannot keep the loops from looking at the
        // socket, so close() on another thread takes effect soon.
        setTimeoutSeconds(kHeaderTimeoutSeconds);
        Stack64<uint8_t> piece;
        piece.resize(kPieceBytes);
        bool complete = true;
        if (!compressed) {
            uint64_t remaining = size;
            while (remaining > 0) {
                const int64_t want = int64_t(std::min<uint64_t>(remaining, uint64_t(kPieceBytes)));
                m_socket->Read(piece.data, wxUint32(want));
                const int64_t got = int64_t(m_socket->LastReadCount());
                file.write(piece.data, got);
                // A short read is only a pause: the count drops by what came and the loop goes on.
                // There is no overall time limit; the end is either all bytes or a socket that is
                // no longer ok.
                remaining -= uint64_t(got);
                if (got < want)
                    debugPrint(u"Received less data than I should:", toString(got) + u"/" + toString(want));
                debugPrint(u"Read piece, remaining", remaining);
                // Checked after the bytes are stored, and after the last piece too.
                if (!okUnlocked()) {
                    complete = false;
                    break;
                }
            }
        } else {
            // The file is what the zlib stream holds: exactly FileSize bytes, then its end.
            auto* source = new SocketPayloadStream(*m_socket, *payload, ok);
            Io::DeflateInputStream inflater{AutoPtr<Io::BinaryInputStream>(source)};
            uint64_t remaining = size;
            while (remaining > 0 && complete) {
                const int64_t want = int64_t(std::min<uint64_t>(remaining, uint64_t(kPieceBytes)));
                // Never asks for more than is left of FileSize, so a stream that would inflate to
                // more cannot make the file larger than announced.
                const int64_t got = inflater.read(piece.data, want);
                if (got <= 0) {
                    complete = false; // the stream ended early
                    break;
                }
                file.write(piece.data, got);
                remaining -= uint64_t(got);
            }
            // Reading one byte past FileSize makes the inflater run to the end of its stream; 0
            // confirms that there is no further output.
            uint8_t beyond = 0;
            // the stream must end here: more output, or payload left over, is a corrupt stream
            if (complete && (inflater.read(&beyond, 1) != 0 || source->remaining() != 0))
                complete = false;
        }
        // Closed inside the try and before success is reported, so an Exception from closing also
        // gives FAILURE.
        file.close();
        if (!complete) {
            context.onFinished(header);
            return SocketResult::FAILURE;
        }
    } catch (const Exception&) {
        context.onFinished(header);
        return SocketResult::FAILURE;
    }

    // readData has made data hold a ReceivedFile. It is filled only here, once the file is
    // complete.
    ReceivedFile& received = data.get<ReceivedFile>();
    received.header = header;
    received.path = path;
    received.elapsedMs = uint32_t(timer.getElapsed());
    debugPrint(u"Successfully read scene");
    context.onFinished(header);
    return SocketResult::SUCCESS;
}

// Unlike a file, raw data is kept in memory, so its size is limited to kMaxRawBytes. The
// Compressed number must be readable, but its value changes nothing here: the bytes are stored as
// they come.
SocketResult TcpSocket::receiveRawData(ReceivedData& data, const XmlString& header, const ReadDataContext& context) {
    const Optional<uint64_t> fileSize = unsignedChild(header, u"FileSize");
    const Optional<uint64_t> compressedFlag = unsignedChild(header, u"Compressed");
    if (!fileSize || !compressedFlag)
        debugPrint(u"Received invalid XML header (couldn't read metadata)");
    // A missing number becomes size 0, which the range check below refuses together with an
    // announced 0.
    const uint64_t size = fileSize && compressedFlag ? *fileSize : 0;
    // Called before the size is checked, so onFinished on the refusal path always has its
    // onStarted.
    context.onStarted(header);
    debugPrint(u"Receiving data of size ", size);
    if (size < 1 || size > uint64_t(kMaxRawBytes)) {
        debugPrint(u"Received invalid XML header (couldn't read file size)");
        context.onFinished(header);
        return SocketResult::FAILURE;
    }

    setTimeoutSeconds(kRawReadTimeoutSeconds);
    // The buffer grows as the bytes arrive, not on the header's word.
    Stack<uint8_t> bytes;
    int64_t have = 0;
    bool complete = true;
    while (have < int64_t(size)) {
        const int64_t want = std::min(int64_t(size) - have, kPieceBytes);
        // Resized before bytes.data is used, since growing can move the block. For 100000 bytes
        // the buffer becomes 65536 and then 100000 long.
        bytes.resize(have + want);
        m_socket->Read(bytes.data + have, wxUint32(want));
        const int64_t got = int64_t(m_socket->LastReadCount());
        have += got;
        // Here a short piece ends the reception, where receiveFile would wait on: a peer that
        // pauses longer than the five-second time-out gives FAILURE.
        if (got != want || !okUnlocked()) {
            complete = false;
            break;
        }
    }
    SocketResult result = SocketResult::FAILURE;
    if (complete && okUnlocked()) {
        // data is touched only now, so a broken reception leaves its previous content as it was.
        ReceivedRawData& received = data.get<ReceivedRawData>();
        received.header = header;
        received.data = std::move(bytes);
        debugPrint(u"Data successfully received");
        result = SocketResult::SUCCESS;
    }
    context.onFinished(header);
    return result;
}

// message changes only on SUCCESS. The base context is used, so a FILE message ends in the STOP
// error of getTargetPath instead of a result.
SocketResult TcpSocket::readString(XmlString& message) {
    ReceivedData data;
    const ReadDataContext context;
    if (readData(data, context) != SocketResult::SUCCESS || !data.holds<XmlString>())
        return SocketResult::FAILURE;
    message = data.get<XmlString>();
    return SocketResult::SUCCESS;
}

// UDP ---------------------------------------------------------------------------------------------

SocketResult UdpSocket::writeString(const XmlString& message, Optional<SocketAddress> destination) {
    ScopedLock lock(m_lock);
    if (m_socket == nullptr || !m_socket->IsOk())
        return SocketResult::FAILURE;
    const String::CharBuffer<char> bytes = message.toUtf8();
    const int count = bytes.getLength() + 1; // with its NUL
    // Checked in encoded bytes, not characters: a letter such as é counts as two.
    if (count > kUdpMaxSend)
        return SocketResult::FAILURE;
    // Without a destination the address given to the constructor doubles as the target.
    m_socket->SendTo(destination ? destination->wx() : m_localAddress.wx(), bytes.get(), wxUint32(count));
    return m_socket->LastWriteCount() == wxUint32(count) ? SocketResult::SUCCESS : SocketResult::FAILURE;
}

// The socket is made with wxSOCKET_NOWAIT, so this does not wait: with no datagram there it is
// FAILURE at once. message and sender are set only on SUCCESS.
SocketResult UdpSocket::readString(XmlString& message, SocketAddress& sender) {
    ScopedLock lock(m_lock);
    if (m_socket == nullptr || !m_socket->IsOk())
        return SocketResult::FAILURE;
    // One byte more than Windows' buffer: Linux cuts a longer datagram to the buffer without a word,
    // where Windows refuses it.
    char buffer[kUdpBuffer + 1];
    wxIPV4address from;
    m_socket->RecvFrom(from, buffer, sizeof buffer);
    const wxUint32 got = m_socket->LastReadCount();
    // A datagram of 600 bytes fills all 513 and is refused, while one of exactly 512 passes. The
    // extra byte is what tells them apart.
    if (got == 0 || got > wxUint32(kUdpBuffer))
        return SocketResult::FAILURE;
    // The sender may have left out the NUL, so the search for it is bounded by what was received.
    const std::string text(buffer, strnlen(buffer, got));
    message = XmlString::fromString(String::fromUtf8(text.c_str()));
    sender.wx() = from;
    return SocketResult::SUCCESS;
}

// Legacy ------------------------------------------------------------------------------------------

namespace Legacy {

namespace {

// Checks the socket and sets its time-out, which stays changed after the call.
bool usable(wxSocketBase& socket, uint32_t timeoutSeconds) {
    if (!socket.IsOk() || socket.IsClosed())
        return false;
    if (socket.GetTimeout() != long(timeoutSeconds))
        socket.SetTimeout(long(timeoutSeconds));
    return true;
}

} // namespace

// One write without a retry: a text that goes out only in part is FAILURE, and the peer then has a
// piece without its NUL.
SocketResult WxSocket::writeString(wxSocketBase& socket, const String& text, uint32_t timeoutSeconds) {
    if (!usable(socket, timeoutSeconds))
        return SocketResult::FAILURE;
    const String::CharBuffer<char> bytes = text.toUtf8();
    const wxUint32 count = wxUint32(bytes.getLength() + 1);
    socket.Write(bytes.get(), count);
    return socket.LastWriteCount() == count ? SocketResult::SUCCESS : SocketResult::FAILURE;
}

SocketResult WxSocket::readString(wxSocketBase& socket, String& text, uint32_t timeoutSeconds) {
    if (!usable(socket, timeoutSeconds))
        return SocketResult::FAILURE;
    std::string bytes;
    // No extra condition is needed here; a wait that times out or a failed read ends the loop.
    // Bytes behind the NUL stay for the next call.
    if (!readUntilNul(socket, bytes, Function<bool()>([] { return true; })))
        return SocketResult::FAILURE;
    text = String::fromUtf8(bytes.c_str());
    return SocketResult::SUCCESS;
}

} // namespace Legacy

} // namespace Ostrel
