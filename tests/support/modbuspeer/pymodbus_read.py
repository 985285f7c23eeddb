"""An independent Modbus TCP client (Debian's python3-pymodbus) that reads unit 1 on 127.0.0.1.

Arguments: the port, then one read per argument as AREA:ADDRESS:COUNT, AREA being one of
coils, discrete, holding, input. Prints one line per read: the values separated by commas, or
"exception N" for an exception reply, or "error" when no reply came."""
import sys

from pymodbus.client import ModbusTcpClient


def main():
    client = ModbusTcpClient("127.0.0.1", port=int(sys.argv[1]), timeout=5, retries=0)
    if not client.connect():
        print("cannot connect", flush=True)
        return 1
    readers = {
        "coils": client.read_coils,
        "discrete": client.read_discrete_inputs,
        "holding": client.read_holding_registers,
        "input": client.read_input_registers,
    }
    for spec in sys.argv[2:]:
        area, address, count = spec.split(":")
        reply = readers[area](int(address), int(count), slave=1)
        if reply is None or not hasattr(reply, "function_code"):
            print("error", flush=True)
        elif reply.isError():
            print("exception %d" % reply.exception_code, flush=True)
        elif area in ("coils", "discrete"):
            print(",".join(str(int(b)) for b in reply.bits[: int(count)]), flush=True)
        else:
            print(",".join(str(r) for r in reply.registers), flush=True)
    client.close()
    return 0


sys.exit(main())
