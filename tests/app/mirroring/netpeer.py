"""One connection to a serving instance on loopback, in Python's standard library alone: the
line protocol's framing, as a tool written by someone else would speak it."""

import json
import socket


class Peer:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.buffer = b""

    def send(self, message):
        self.sock.sendall(json.dumps(message, separators=(",", ":")).encode() + b"\n")

    def next(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("the server closed the connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def next_command(self, command):
        while True:
            message = self.next()
            if message.get("@c") == command:
                return message

    def close(self):
        self.sock.close()
