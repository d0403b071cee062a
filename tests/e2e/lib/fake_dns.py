"""A name server for the socket tests on 127.0.0.1:53: slow.test is answered after
SLOW_SECONDS with 10.9.9.9, fast.test at once with 10.1.2.3, every other name with NXDOMAIN.
Prints "ready" once it listens, and one line per query it gets."""
import socket
import struct
import sys
import threading
import time

SLOW_SECONDS = float(sys.argv[1]) if len(sys.argv) > 1 else 1.5
ANSWERS = {"slow.test": (SLOW_SECONDS, "10.9.9.9"), "fast.test": (0, "10.1.2.3")}

server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.bind(("127.0.0.1", 53))
print("ready", flush=True)


def answer(query, client):
    i, labels = 12, []
    while query[i]:
        labels.append(query[i + 1:i + 1 + query[i]].decode())
        i += 1 + query[i]
    name = ".".join(labels).lower()
    qtype = struct.unpack(">H", query[i + 1:i + 3])[0]
    question = query[12:i + 5]
    print("query", name, qtype, flush=True)
    delay, address = ANSWERS.get(name, (0, None))
    time.sleep(delay)
    if address and qtype == 1:
        header = query[:2] + struct.pack(">HHHHH", 0x8180, 1, 1, 0, 0)
        record = b"\xc0\x0c" + struct.pack(">HHIH", 1, 1, 60, 4) + socket.inet_aton(address)
    elif address:
        header, record = query[:2] + struct.pack(">HHHHH", 0x8180, 1, 0, 0, 0), b""
    else:
        header, record = query[:2] + struct.pack(">HHHHH", 0x8183, 1, 0, 0, 0), b""
    server.sendto(header + question + record, client)


while True:
    data, peer = server.recvfrom(512)
    threading.Thread(target=answer, args=(data, peer), daemon=True).start()
