#!/usr/bin/env python3
"""A TCP proxy in front of a Modbus TCP instrument that counts who talks to it.

    counting_proxy.py UPSTREAM_PORT

Listens on a free port of 127.0.0.1, says "listening PORT", and forwards every connection it
accepts to 127.0.0.1:UPSTREAM_PORT both ways. Each line "stats" on its standard input is answered
with "stats CONNECTIONS REQUESTS": the connections accepted so far and the Modbus TCP requests
(frames of the 6-byte MBAP head and the length it gives) that came through all of them. Ends when
its standard input closes.
"""

import socket
import sys
import threading

UPSTREAM = ("127.0.0.1", int(sys.argv[1]))
lock = threading.Lock()
connections = 0
requests = 0


def pump(source, sink, count):
    global requests
    pending = b""
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            if count:
                pending += data
                while len(pending) >= 6:
                    length = 6 + int.from_bytes(pending[4:6], "big")
                    if len(pending) < length:
                        break
                    pending = pending[length:]
                    with lock:
                        requests += 1
            sink.sendall(data)
    except OSError:
        pass
    for end in (source, sink):
        try:
            end.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(listener):
    global connections
    while True:
        try:
            down, _ = listener.accept()
        except OSError:
            return
        with lock:
            connections += 1
        try:
            up = socket.create_connection(UPSTREAM)
        except OSError:
            down.close()
            continue
        threading.Thread(target=pump, args=(down, up, True), daemon=True).start()
        threading.Thread(target=pump, args=(up, down, False), daemon=True).start()


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print("listening", listener.getsockname()[1], flush=True)
threading.Thread(target=serve, args=(listener,), daemon=True).start()
for line in sys.stdin:
    if line.strip() == "stats":
        with lock:
            print("stats", connections, requests, flush=True)
listener.close()
