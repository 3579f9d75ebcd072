"""WebSocket peer for the tests, on Python's websockets package.

Binds 127.0.0.1 on a free port chosen by the system and prints "PORT <n>" as its first line,
then serves until stdin closes (the test that started it holds the pipe) or it is killed.

Every connection plays the same script, given as arguments and run in order:
  bin:HEX          send a binary message
  text:TEXT        send a text message
  echo:N           echo the next N messages back, binary as binary, text as text
  echo             echo until the peer closes
  recv:N           read N messages and print "GOT <hex>" for each (stdout)
  close:CODE:WHY   close with that status code and reason
  flood:N:SIZE     send N binary frames of SIZE bytes (>= 12): a game frame with main id 7
                   whose body starts with the big-endian sequence number 0..N-1
  hold             keep the connection open until the peer closes
Options before the script: --tls CERT KEY (serve wss://), --once (stop after one connection).
"""
import asyncio
import ssl
import struct
import sys

import websockets


def parse(argv):
    tls = None
    once = False
    steps = []
    i = 0
    while i < len(argv):
        if argv[i] == "--tls":
            tls = (argv[i + 1], argv[i + 2])
            i += 3
            continue
        if argv[i] == "--once":
            once = True
        else:
            steps.append(argv[i])
        i += 1
    return tls, once, steps


async def flood(ws, count, size):
    # websockets' own send costs ~15 us a message, too slow for a million: after its
    # handshake the flood writes ready-made unmasked frames in large chunks, with drain.
    if size < 12 or size > 125:
        raise ValueError("flood frame size must be 12..125")
    head = bytes([0x82, size]) + struct.pack(">ii", size - 4, 7)
    pad = bytes(size - 12)
    chunk = 4096
    for start in range(0, count, chunk):
        blob = b"".join(head + struct.pack(">I", n) + pad for n in range(start, min(count, start + chunk)))
        ws.transport.write(blob)
        await ws.drain()


async def play(ws, steps):
    for step in steps:
        kind, _, rest = step.partition(":")
        if kind == "bin":
            await ws.send(bytes.fromhex(rest))
        elif kind == "text":
            await ws.send(rest)
        elif kind == "echo" and rest:
            for _ in range(int(rest)):
                await ws.send(await ws.recv())
        elif kind == "echo":
            async for message in ws:
                await ws.send(message)
            return
        elif kind == "recv":
            for _ in range(int(rest)):
                message = await ws.recv()
                data = message if isinstance(message, bytes) else message.encode()
                print("GOT " + data.hex(), flush=True)
        elif kind == "close":
            code, _, reason = rest.partition(":")
            await ws.close(int(code), reason)
            return
        elif kind == "flood":
            count, _, size = rest.partition(":")
            await flood(ws, int(count), int(size))
        elif kind == "hold":
            await ws.wait_closed()
            return
        else:
            raise ValueError("unknown step " + step)


async def main():
    tls, once, steps = parse(sys.argv[1:])
    context = None
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
    done = asyncio.get_running_loop().create_future()

    async def handler(ws, path=None):
        try:
            await play(ws, steps)
        except websockets.ConnectionClosed:
            pass
        finally:
            if once and not done.done():
                done.set_result(None)

    async with websockets.serve(handler, "127.0.0.1", 0, ssl=context, max_size=None,
                                compression=None) as server:
        print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
        stdin_closed = asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
        await asyncio.wait([done, stdin_closed], return_when=asyncio.FIRST_COMPLETED)


if __name__ == "__main__":
    asyncio.run(main())
