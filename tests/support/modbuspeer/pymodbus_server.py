"""A second, independent Modbus TCP server for the client tests (Debian's python3-pymodbus).

Serves unit 1 on 127.0.0.1 at a free port, which it prints as the first line of its output.
Image (protocol addresses, zero_mode): holding and input register i holds 1000 + i, coil and
discrete input i hold i % 2, for i below 200, or below the image size given as the only
argument. Ends when its standard input closes."""
import asyncio
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server.async_io import ModbusTcpServer


async def main():
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    words = [(1000 + i) & 0xFFFF for i in range(size)]
    bits = [i % 2 for i in range(size)]
    slave = ModbusSlaveContext(di=ModbusSequentialDataBlock(0, bits),
                               co=ModbusSequentialDataBlock(0, list(bits)),
                               hr=ModbusSequentialDataBlock(0, words),
                               ir=ModbusSequentialDataBlock(0, list(words)),
                               zero_mode=True)
    server = ModbusTcpServer(ModbusServerContext(slaves=slave, single=True),
                             address=("127.0.0.1", 0))
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    print(server.server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)
    task.cancel()


asyncio.run(main())
