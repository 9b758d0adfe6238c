#!/usr/bin/env python3
"""A loopback recorder for the request bytes a client puts on the wire.

Listens on ADDRESS:PORT, takes COUNT requests one after another, writes each
one's bytes as they came (head and body) to PREFIX-N.bin and answers each as
the gateway does, with ANSWER. Prints "listening" once ready; stops by itself
after COUNT requests or 120 s.
Usage: recorder.py ADDRESS PORT COUNT PREFIX NAMESPACE ANSWER
"""
import socket
import sys

address, port, count, prefix, namespace, answer = sys.argv[1:7]
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((address, int(port)))
server.listen(1)
server.settimeout(120)
print("listening", flush=True)
for n in range(int(count)):
    connection, _ = server.accept()
    connection.settimeout(60)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(65536)
        if not chunk:
            break
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = connection.recv(65536)
        if not chunk:
            break
        body += chunk
    with open(f"{prefix}-{n}.bin", "wb") as out:
        out.write(head + b"\r\n\r\n" + body)
    reply = (f'<?xml version="1.0" encoding="utf-8"?>\r\n<string xmlns="{namespace}">'
             f"{answer}</string>").encode()
    connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                       + b"Content-Length: " + str(len(reply)).encode() + b"\r\n\r\n" + reply)
    connection.close()
server.close()
