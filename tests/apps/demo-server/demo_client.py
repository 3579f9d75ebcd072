"""A demo-server client on Python's websockets package: a peer we did not write.

usage: demo_client.py URL STEP...
  send:HEX   send one binary message
  text:TEXT  send one text message
  recv       read one message and print "GOT <hex>" (binary) or "TEXT <text>"
  close      close normally
A close by the server prints "CLOSED <code> <reason>" and ends the script; "DONE" ends a
script that ran every step. The whole run is bounded by a time-out.
"""
import asyncio
import sys

import websockets


async def play(url, steps):
    async with websockets.connect(url, max_size=None) as ws:
        try:
            for step in steps:
                kind, _, rest = step.partition(":")
                if kind == "send":
                    await ws.send(bytes.fromhex(rest))
                elif kind == "text":
                    await ws.send(rest)
                elif kind == "recv":
                    message = await ws.recv()
                    if isinstance(message, bytes):
                        print("GOT " + message.hex(), flush=True)
                    else:
                        print("TEXT " + message, flush=True)
                elif kind == "close":
                    await ws.close()
                else:
                    raise ValueError("unknown step " + step)
        except websockets.ConnectionClosed as closed:
            print("CLOSED %d %s" % (closed.code, closed.reason), flush=True)
            return
    print("DONE", flush=True)


asyncio.run(asyncio.wait_for(play(sys.argv[1], sys.argv[2:]), 20))
