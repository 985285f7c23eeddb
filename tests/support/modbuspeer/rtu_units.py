#!/usr/bin/python3
"""Modbus RTU slaves on one serial line, for tests of the RTU client.

Usage: rtu_units.py PORT UNIT:DELAY_MS [UNIT:DELAY_MS ...]

Every unit answers "read holding registers" (function 3) from its own image, register i of unit
u holding u * 1000 + i, after its own delay; a delay of -1 leaves the unit silent. Each unit
answers on a timer of its own, as separate instruments on a shared RS-485 line would: a late
unit's reply can arrive while the master already waits for another unit. Other functions get
exception 01. Prints "ready" once the port is open and runs until stdin closes.
"""

import sys
import threading

import serial


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes([crc & 0xFF, crc >> 8])


def main():
    port = serial.Serial(sys.argv[1], 115200, timeout=0.01)
    delays = {}
    for arg in sys.argv[2:]:
        unit, delay = arg.split(":")
        delays[int(unit)] = int(delay)
    lock = threading.Lock()

    def send(frame):
        with lock:
            port.write(frame + crc16(frame))
            port.flush()

    def serve():
        buffer = b""
        while True:
            buffer += port.read(256)
            # Requests of function 1 to 6 are 8 bytes long; that is all the tests send.
            while len(buffer) >= 8:
                frame, buffer = buffer[:8], buffer[8:]
                if crc16(frame[:6]) != frame[6:8]:
                    buffer = b""
                    break
                unit, function = frame[0], frame[1]
                delay = delays.get(unit, -1)
                if delay < 0:
                    continue
                if function == 3:
                    address = (frame[2] << 8) | frame[3]
                    count = (frame[4] << 8) | frame[5]
                    data = b"".join(
                        (unit * 1000 + address + i).to_bytes(2, "big") for i in range(count))
                    reply = bytes([unit, 3, 2 * count]) + data
                else:
                    reply = bytes([unit, function | 0x80, 1])
                timer = threading.Timer(delay / 1000.0, send, args=(reply,))
                timer.daemon = True
                timer.start()

    threading.Thread(target=serve, daemon=True).start()
    print("ready", flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
