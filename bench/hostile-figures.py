#!/usr/bin/env python3
"""Figures for SECURITY.md's hostile-peer rows, on loopback only.

Usage: bench/hostile-figures.py [BUILD_DIR]   (default build/)

Prints:
  - the CPU time faxaccount spends on a crafted 1 MiB SOAP answer (many
    attributes on the envelope, many sibling bodies);
  - the CPU time the demo gateway spends on the same shape as a request;
  - the gateway's resident memory while 64 connections each send a 31 MiB
    body to the SOAP binding, and after them;
  - a valid faxsend's wall time beside 64 clients sending crafted requests.
Every server and client it starts is stopped before it exits.
"""

import os
import resource
import socket
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SERIAL = "DEM-ACC-123-45678"
PASSWORD = "figures-only"
NS = "http://tempuri.org/"
LIMIT = 1024 * 1024


def crafted(limit=LIMIT, attributes=50000):
    """An envelope of at most `limit` bytes: `attributes` attributes on the
    root, its namespace declared last, then as many empty sibling bodies as
    fit: each body's namespace look-up scans every attribute."""
    head = "<s:Envelope" + "".join(' a%d=""' % i for i in range(1, attributes))
    head += ' xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
    tail = "</s:Envelope>"
    bodies = (limit - len(head) - len(tail)) // len("<s:Body/>")
    return (head + "<s:Body/>" * bodies + tail).encode()


def free_address():
    for last in range(1, 250):
        address = "127.0.6.%d" % last
        with socket.socket() as probe:
            try:
                probe.bind((address, 8060))
                return address
            except OSError:
                continue
    sys.exit("no free loopback address with port 8060")


def settings(folder, name, host):
    path = os.path.join(folder, name)
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write("[ServiceSettings]\nAccountSerial=%s\nAccountPassword=%s\nServiceHost=%s\n"
                "ServiceNamespace=%s\nFaxDestination=01012345678\n" % (SERIAL, PASSWORD, host, NS))
    return path


def cpu_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def post(address, path, headers, body, timeout=120):
    with socket.create_connection((address, 8060), timeout=timeout) as s:
        head = "POST %s HTTP/1.1\r\nHost: g\r\nContent-Length: %d\r\n%s\r\n" % (
            path, len(body), "".join("%s: %s\r\n" % h for h in headers))
        try:
            s.sendall(head.encode() + body)
            s.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        got = b""
        while True:
            try:
                chunk = s.recv(65536)
            except OSError:
                break
            if not chunk:
                break
            got += chunk
        return got


SOAP_HEADERS = [("Content-Type", "text/xml; charset=utf-8"),
                ("SOAPAction", '"%sbalance"' % NS)]


def client_cpu(build, folder, answer):
    class Crafted(BaseHTTPRequestHandler):
        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length", "0")))
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

        def log_message(self, *args):
            pass

    address = free_address()
    server = ThreadingHTTPServer((address, 8060), Crafted)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        run = subprocess.run([os.path.join(build, "faxaccount/faxaccount"), "--settings",
                              settings(folder, "client.ini", address), "--binding", "soap",
                              "balance"], capture_output=True, text=True, timeout=600)
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    finally:
        server.shutdown()
        server.server_close()
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    print("client: crafted %d-byte answer: %.2f s CPU, %.2f s wall, exit %d: %s" %
          (len(answer), cpu, wall, run.returncode, run.stderr.strip()[:120]))


class Gateway:
    def __init__(self, build, folder):
        self.address = free_address()
        self.settings = settings(folder, "gateway.ini", self.address)
        self.process = subprocess.Popen(
            [os.path.join(build, "gateway-demo/fax-gateway-demo"), "--settings", self.settings,
             "--listen", self.address, "--port", "8060", "--outbox",
             os.path.join(folder, "outbox")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("listening on "):
            self.stop()
            sys.exit("the gateway did not start: %r" % line)
        threading.Thread(target=self.process.stdout.read, daemon=True).start()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def gateway_cpu(gateway, request):
    before = cpu_of(gateway.process.pid)
    start = time.monotonic()
    reply = post(gateway.address, "/webservice.asmx", SOAP_HEADERS, request)
    wall = time.monotonic() - start
    cpu = cpu_of(gateway.process.pid) - before
    fault = reply.split(b"<faultstring>")[-1].split(b"</faultstring>")[0][:100]
    print("gateway: crafted %d-byte request: %.2f s CPU, %.2f s wall: %s" %
          (len(request), cpu, wall, fault.decode(errors="replace")))


def big_bodies(gateway, count=64, size=31 * 1024 * 1024):
    chunk = b"x" * (1024 * 1024)
    peak = [rss_mb(gateway.process.pid)]
    done = threading.Event()

    def one():
        try:
            with socket.create_connection((gateway.address, 8060), timeout=60) as s:
                s.sendall(("POST /webservice.asmx HTTP/1.1\r\nHost: g\r\nContent-Length: %d\r\n"
                           "SOAPAction: \"%sbalance\"\r\n\r\n" % (size, NS)).encode())
                for _ in range(size // len(chunk)):
                    s.sendall(chunk)
                s.shutdown(socket.SHUT_WR)
                while s.recv(65536):
                    pass
        except OSError:
            pass  # refused early: the gateway closed while we still sent

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], rss_mb(gateway.process.pid))
            time.sleep(0.05)

    sampler = threading.Thread(target=sample)
    sampler.start()
    clients = [threading.Thread(target=one) for _ in range(count)]
    start = time.monotonic()
    for c in clients:
        c.start()
    for c in clients:
        c.join()
    wall = time.monotonic() - start
    done.set()
    sampler.join()
    time.sleep(1)
    print("gateway: %d concurrent %d MiB SOAP bodies: peak %.1f MB resident, %.1f MB after, "
          "%.1f s" % (count, size >> 20, peak[0], rss_mb(gateway.process.pid), wall))


def faxsend_beside(build, folder, gateway, request, count=64):
    stop = threading.Event()

    def flood():
        while not stop.is_set():
            try:
                post(gateway.address, "/webservice.asmx", SOAP_HEADERS, request, timeout=120)
            except OSError:
                pass

    document = os.path.join(folder, "letter.txt")
    with open(document, "w") as f:
        f.write("a letter\n")
    flooders = [threading.Thread(target=flood) for _ in range(count)]
    for f in flooders:
        f.start()
    time.sleep(1)
    start = time.monotonic()
    run = subprocess.run([os.path.join(build, "faxsend/faxsend"), "--settings",
                          settings(folder, "faxsend.ini", gateway.address), document],
                         capture_output=True, text=True, timeout=300)
    wall = time.monotonic() - start
    stop.set()
    for f in flooders:
        f.join()
    print("faxsend beside %d clients sending crafted requests: %.2f s, exit %d" %
          (count, wall, run.returncode))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    request = crafted()
    with tempfile.TemporaryDirectory() as folder:
        client_cpu(build, folder, crafted())
        gateway = Gateway(build, folder)
        try:
            gateway_cpu(gateway, request)
            big_bodies(gateway)
            faxsend_beside(build, folder, gateway, request)
        finally:
            gateway.stop()


if __name__ == "__main__":
    main()
