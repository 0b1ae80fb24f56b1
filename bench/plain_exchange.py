#!/usr/bin/env python3
"""The plain way to make the program's exchanges: a pyserial script.

vkr-bench runs it beside the program, against the same simulator, so that
the program's time and processor use stand beside a plain script's.

    plain_exchange.py TRANSMITTER_PATH METER_PATH

Reads blocks from standard input, one per operation:

    op NAME COUNT
    t|m HEX LINES        (COUNT such lines: port, command as hex, lines to await)

runs each block's exchanges one after the other (write the command, read the
given number of lines each ended by CR, each with its own 2 s limit) and
prints "done NAME WALL_NS OK" when the block is through.
"""

import sys
import time

import serial


def exchange(port, command, lines):
    port.write(command)
    for _ in range(lines):
        line = port.read_until(b"\r")
        if not line.endswith(b"\r"):
            return False
    return True


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ports = {
        "t": serial.Serial(sys.argv[1], 2400, timeout=2.0),
        "m": serial.Serial(sys.argv[2], 9600, timeout=2.0),
    }
    print("ready", flush=True)
    for header in sys.stdin:
        fields = header.split()
        if not fields:
            continue
        if fields[0] == "quit":
            break
        name, count = fields[1], int(fields[2])
        todo = [sys.stdin.readline().split() for _ in range(count)]
        start = time.monotonic_ns()
        ok = all(exchange(ports[p], bytes.fromhex(h), int(n)) for p, h, n in todo)
        print("done", name, time.monotonic_ns() - start, int(ok), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
