"""The installer server of the download tests: http.server on 127.0.0.1 over TLS.

    downloadserver.py <folder> <cert> <key>

writes its port to <folder>/port and serves until its standard input closes. Before answering it
appends the request's target, as sent, to <folder>/requests, then answers as <folder>/routes.json
(read at every request) says for that target, or for "*" when the target has no entry of its own:

    {"status": 200, "file": path, "body": text, "length": "exact" | "none" | n, "etag": text,
     "send": n, "block": n, "delay": seconds, "location": target}

file or body is the body (default empty); length "exact" (default) sends its Content-Length,
"none" sends the body chunked, a number sends that Content-Length; send cuts the body after n
bytes and then closes the connection; block and delay send the body in pieces of block bytes with
a pause before each; location adds a Location header (for redirects).
"""
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[1]
LOCK = threading.Lock()
FILES = {}  # bodies read once: a benchmark asks for the same large file again and again


def file_bytes(path):
    info = os.stat(path)
    stamp = (info.st_mtime_ns, info.st_size, info.st_ino)
    with LOCK:
        cached = FILES.get(path)
    if cached is None or cached[0] != stamp:
        with open(path, "rb") as f:
            cached = (stamp, f.read())
        with LOCK:
            FILES[path] = cached
    return cached[1]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with LOCK:
            with open(os.path.join(FOLDER, "requests"), "a") as log:
                log.write(self.path + "\n")
            with open(os.path.join(FOLDER, "routes.json")) as f:
                routes = json.load(f)
        route = routes.get(self.path, routes.get("*", {"status": 404}))
        if "file" in route:
            body = file_bytes(route["file"])
        else:
            body = route.get("body", "").encode()
        length = route.get("length", "exact")
        self.send_response(route.get("status", 200))
        if "etag" in route:
            self.send_header("ETag", route["etag"])
        if "location" in route:
            self.send_header("Location", route["location"])
        if length == "none":
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(body) if length == "exact" else length))
        self.end_headers()
        self.wfile.flush()
        if "send" in route:
            body = body[:route["send"]]
            self.close_connection = True
        block = route.get("block", 65536)
        delay = route.get("delay", 0)
        try:
            for at in range(0, len(body), block):
                if delay:
                    time.sleep(delay)
                piece = memoryview(body)[at:at + block]
                if length == "none":
                    piece = b"%x\r\n%s\r\n" % (len(piece), bytes(piece))
                self.wfile.write(piece)
                self.wfile.flush()
            if length == "none" and "send" not in route:
                self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    port_file = os.path.join(FOLDER, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
