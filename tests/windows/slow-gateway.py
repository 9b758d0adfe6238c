#!/usr/bin/env python3
"""A gateway on loopback that takes a request's body slowly, so a client's
upload stays in progress long enough to be watched and cancelled.

Listens on ADDRESS:PORT, prints "listening", takes one connection and reads
CHUNK bytes every 0.1 s until the body (by its Content-Length) is whole or the
client goes or sends nothing for 3 s; then writes "received N of LENGTH" to
REPORT and stops. Stops by itself after 90 s in any case.
Usage: slow-gateway.py ADDRESS PORT REPORT [CHUNK]
"""
import socket
import sys
import time

address, port, report = sys.argv[1:4]
chunk = int(sys.argv[4]) if len(sys.argv) > 4 else 65536
deadline = time.monotonic() + 90
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
# A small receive buffer, so the client's sends stall early.
server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
server.bind((address, int(port)))
server.listen(1)
server.settimeout(60)
print("listening", flush=True)
connection, _ = server.accept()
connection.settimeout(5)
data = b""
while b"\r\n\r\n" not in data and time.monotonic() < deadline:
    part = connection.recv(chunk)
    if not part:
        break
    data += part
head, _, body = data.partition(b"\r\n\r\n")
length = -1
for line in head.split(b"\r\n")[1:]:
    name, _, value = line.partition(b":")
    if name.strip().lower() == b"content-length":
        length = int(value.strip())
received = len(body)
connection.settimeout(3)
while received < length and time.monotonic() < deadline:
    time.sleep(0.1)
    try:
        part = connection.recv(chunk)
    except OSError:  # the client went, or went quiet (a time-out)
        break
    if not part:
        break
    received += len(part)
if received >= length >= 0:
    ok = b"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://tempuri.org/\">1</string>"
    connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(ok) + ok)
connection.close()
with open(report, "w") as out:
    out.write(f"received {received} of {length}\n")
