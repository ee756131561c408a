"""The HTTP peer of the client tests: http.server on 127.0.0.1, optionally with TLS.

    httpserver.py <port-file> [<cert> <key>]

writes its port to <port-file> and serves until its standard input closes. Routes:
    /big            1 MiB (byte i is i*7 % 251) with Content-Length and ETag "v1"
    /chunked        the same bytes of /big's first 300000, chunked, no length
    /gzip           a gzip body sent as Content-Encoding: gzip
    /missing        404 with a body
    /crlf           "a\r\nb\rc\n"
    /hop/<n>        302 to /hop/<n-1>; /hop/0 is "final" with ETag "end"
    /to/<url>       302 to the URL (percent-decoded)
    /via/<code>     a redirect of that status to /hop/0
    /status/<n>     status n with the body "status <n>"
    /silent         never answers
    /stall          Content-Length 1000, 100 bytes, then nothing
    /short          Content-Length 1000, 500 bytes, then closes
    /chunkcut       one chunk, then closes without the last chunk
    /reset          Content-Length 1000, 100 bytes, then a reset
    /drip           Content-Length 10, one byte every 0.3 s
    /file/<path>    the file, sent with sendfile
    anything else   200 with a JSON echo of method, target, headers and body
"""
import gzip
import json
import os
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BIG = bytes((i * 7) % 251 for i in range(1 << 20))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def partial(self, length, body):
        self.send_response(200)
        self.send_header("Content-Length", str(length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_POST(self):
        self.do_GET()

    def do_GET(self):
        path = self.path
        if path == "/big":
            self.send(200, BIG, [("ETag", '"v1"')])
        elif path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            data = BIG[:300000]
            for at in range(0, len(data), 70000):
                piece = data[at:at + 70000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/gzip":
            self.send(200, gzip.compress(b"plain text " * 100), [("Content-Encoding", "gzip")])
        elif path == "/missing":
            self.send(404, b"no such page")
        elif path == "/crlf":
            self.send(200, b"a\r\nb\rc\n")
        elif path.startswith("/hop/"):
            n = int(path[5:])
            if n == 0:
                self.send(200, b"final", [("ETag", '"end"')])
            else:
                self.send(302, b"moved", [("Location", "/hop/%d" % (n - 1))])
        elif path.startswith("/via/"):
            self.send(int(path[5:]), b"moved", [("Location", "/hop/0")])
        elif path.startswith("/status/"):
            self.send(int(path[8:]), b"status " + path[8:].encode())
        elif path.startswith("/to/"):
            self.send(302, b"moved", [("Location", urllib.parse.unquote(path[4:]))])
        elif path == "/silent":
            time.sleep(30)
        elif path == "/stall":
            self.partial(1000, b"s" * 100)
            time.sleep(30)
        elif path == "/short":
            self.partial(1000, b"s" * 500)
            self.close_connection = True
        elif path == "/chunkcut":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"5\r\nhello\r\n")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/reset":
            self.partial(1000, b"r" * 100)
            time.sleep(0.2)
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
        elif path == "/drip":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.flush()
            for i in range(10):
                time.sleep(0.3)
                self.wfile.write(b"%d" % i)
                self.wfile.flush()
        elif path.startswith("/file/"):
            name = urllib.parse.unquote(path[5:])
            size = os.path.getsize(name)
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.flush()
            with open(name, "rb") as f:
                offset = 0
                while offset < size:
                    offset += os.sendfile(self.connection.fileno(), f.fileno(), offset, size - offset)
        else:
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length) if length else b""
            echo = {"method": self.command, "target": self.path, "headers": dict(self.headers.items()),
                    "body": body.decode("latin-1")}
            self.send(200, json.dumps(echo, sort_keys=True).encode())


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
