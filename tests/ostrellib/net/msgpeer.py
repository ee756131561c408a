"""The other end of the socket-message tests: speaks the header-and-payload frames with Python's own
socket, xml.etree and zlib, so that both directions are checked against an independent reading of
the protocol.

    msgpeer.py <port> <script.json>

connects to 127.0.0.1:<port> and runs the script's steps in order:
    {"frame": {"children": [[name, value], ...], "file": path, "compress": bool}, "piece": n, "pause": s}
        sends one frame: the header (DataType first, as given), then the file's bytes (deflated when
        compress is set, with FileSize, Compressed and CompressedSize added), in pieces of n bytes
        with a pause of s seconds after each; "cut": k stops after k bytes of the whole frame.
    {"raw": hex, "piece": n, "pause": s}   sends the bytes as they are
    {"recv": n, "out": folder}             reads n frames; for frame i writes header<i>.xml (the header
                                           bytes), payload<i>.bin (inflated when compressed) and
                                           meta<i>.json (children in order, payload size on the wire)
    {"expect_close": true}                 reads until the other side closes; prints the extra bytes
    {"sleep": s}
Prints "ok" at the end.
"""
import json
import socket
import sys
import time
import xml.etree.ElementTree as ET
import zlib


def header_bytes(children):
    root = ET.Element("root")
    for name, value in children:
        ET.SubElement(root, name).text = value
    return ET.tostring(root, encoding="utf-8", xml_declaration=False) + b"\0"


def send(sock, data, piece, pause, cut=None):
    if cut is not None:
        data = data[:cut]
    piece = piece or len(data) or 1
    for at in range(0, len(data), piece):
        sock.sendall(data[at:at + piece])
        if pause:
            time.sleep(pause)


def read_exact(sock, count):
    out = bytearray()
    while len(out) < count:
        part = sock.recv(min(65536, count - len(out)))
        if not part:
            raise EOFError("closed after %d of %d bytes" % (len(out), count))
        out += part
    return bytes(out)


def read_header(sock):
    out = bytearray()
    while True:
        c = sock.recv(1)
        if not c:
            raise EOFError("closed inside a header")
        if c == b"\0":
            return bytes(out)
        out += c


def main():
    port = int(sys.argv[1])
    with open(sys.argv[2]) as f:
        steps = json.load(f)
    sock = socket.create_connection(("127.0.0.1", port))
    for step in steps:
        if "frame" in step:
            frame = step["frame"]
            children = [list(c) for c in frame.get("children", [])]
            payload = b""
            if "file" in frame:
                with open(frame["file"], "rb") as f:
                    payload = f.read()
                size = len(payload)
                if frame.get("compress"):
                    payload = zlib.compress(payload)
                    children += [["FileSize", str(size)], ["Compressed", "1"], ["CompressedSize", str(len(payload))]]
                else:
                    children += [["FileSize", str(size)], ["Compressed", "0"]]
            send(sock, header_bytes(children) + payload, step.get("piece"), step.get("pause"), step.get("cut"))
        elif "raw" in step:
            send(sock, bytes.fromhex(step["raw"]), step.get("piece"), step.get("pause"))
        elif "recv" in step:
            for i in range(step["recv"]):
                header = read_header(sock)
                with open("%s/header%d.xml" % (step["out"], i), "wb") as f:
                    f.write(header)
                root = ET.fromstring(header.decode("utf-8"))
                children = [[c.tag, c.text or ""] for c in root]
                values = dict(children)
                wire = 0
                payload = b""
                if values.get("DataType") in ("1", "2"):
                    compressed = values.get("Compressed") == "1" and "CompressedSize" in values
                    wire = int(values["CompressedSize"] if compressed else values["FileSize"])
                    payload = read_exact(sock, wire)
                    if compressed:
                        payload = zlib.decompress(payload)
                with open("%s/payload%d.bin" % (step["out"], i), "wb") as f:
                    f.write(payload)
                with open("%s/meta%d.json" % (step["out"], i), "w") as f:
                    json.dump({"root": root.tag, "children": children, "wire": wire}, f)
        elif "expect_close" in step:
            extra = 0
            while True:
                part = sock.recv(65536)
                if not part:
                    break
                extra += len(part)
            print("extra", extra)
        elif "sleep" in step:
            time.sleep(step["sleep"])
    sock.close()
    print("ok")


if __name__ == "__main__":
    main()
