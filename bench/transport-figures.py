#!/usr/bin/env python3
"""Figures for SECURITY.md's rows on a hostile reply, on loopback only.

Usage: bench/transport-figures.py SETTINGS DOCUMENT ADDRESS -- FAXSEND [ARGS...]

FAXSEND is the command that sends DOCUMENT with SETTINGS, whose ServiceHost
is ADDRESS (a loopback address; the peer listens there on port 8060): the
Linux faxsend, or faxsend.exe under wine with Z: paths. Prints, for each
peer, the seconds until the command ended, its exit status and the peak
resident memory of the processes it started:
  - a reply trickled a byte a second (the status line, then the body);
  - headers sent at full speed without end;
  - a reply cut short of its Content-Length, and one cut inside a chunk.
Each peer stops by itself after 300 s.
"""

import resource
import socket
import subprocess
import sys
import threading
import time


def serve(address, answer):
    """Serves one connection on ADDRESS:8060 with `answer(connection)`."""
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, 8060))
    server.listen(1)
    server.settimeout(60)

    def run():
        try:
            connection, _ = server.accept()
        except OSError:
            server.close()
            return
        connection.settimeout(30)
        data = b""
        try:
            while b"\r\n\r\n" not in data:
                data += connection.recv(65536)
            head, _, body = data.partition(b"\r\n\r\n")
            length = int([l.split(b":")[1] for l in head.split(b"\r\n")
                          if l.lower().startswith(b"content-length")][0])
            while len(body) < length:
                body += connection.recv(65536)
            answer(connection)
        except OSError:
            pass
        connection.close()
        server.close()

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread


def trickle(connection):
    started = time.monotonic()
    for byte in b"HTTP/1.0 200 OK\r\n\r\n" + b"8" * 400:
        if time.monotonic() - started > 300:
            return
        connection.sendall(bytes([byte]))
        time.sleep(1)


def header_flood(connection):
    started = time.monotonic()
    connection.sendall(b"HTTP/1.0 200 OK\r\n")
    line = b"X-Filler: " + b"a" * 1000 + b"\r\n"
    while time.monotonic() - started < 300:
        connection.sendall(line * 64)


def cut_length(connection):
    connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n123456789012"[:-5])


def cut_chunk(connection):
    connection.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nc\r\n1234567")


def main():
    if len(sys.argv) < 6 or sys.argv[4] != "--":
        sys.exit(__doc__)
    address = sys.argv[3]
    command = sys.argv[5:]
    for name, answer in (("trickled reply", trickle), ("header flood", header_flood),
                         ("cut Content-Length", cut_length), ("cut chunk", cut_chunk)):
        peer = serve(address, answer)
        started = time.monotonic()
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=600)
        took = time.monotonic() - started
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        said = (done.stdout + done.stderr).decode(errors="replace").strip().splitlines()
        print("%s: ended after %.1f s, exit %d, peak %.0f MB%s: %s" %
              (name, took, done.returncode, peak / 1024,
               "" if peak > before else " (no new peak)", said[0] if said else ""))
        peer.join(5)


if __name__ == "__main__":
    main()
