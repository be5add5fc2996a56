"""WebSocket echo server for the Halvic WebSocket client tests.

Run with Debian's /usr/bin/python3 (python3-websockets):
    websocket_echo_server.py PORT [--bad-accept]

Every message is echoed with its own type, except these text commands:
    frag:N:TEXT    TEXT sent back as one message in N fragments
    ping:DATA      a ping carrying DATA; once the matching pong is back,
                   the text "pong:DATA"
    close:CODE     the server closes with CODE and the reason "bye"
With --bad-accept the handshake is answered with a 101 whose
"Sec-WebSocket-Accept" is wrong. Events go to standard error, one a line:
"open PATH", "closed CODE".
"""

import asyncio
import http
import sys

import websockets


def log(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


def fragments(text, count):
    count = max(1, count)
    step = max(1, -(-len(text) // count)) if text else 1
    pieces = [text[i:i + step] for i in range(0, len(text), step)] or [""]
    while len(pieces) < count:
        pieces.append("")
    return pieces


async def handler(ws, path=None):
    log("open " + (path if path is not None else ws.path))
    try:
        async for message in ws:
            if isinstance(message, str) and message.startswith("frag:"):
                _, count, text = message.split(":", 2)
                await ws.send(fragments(text, int(count)))
            elif isinstance(message, str) and message.startswith("ping:"):
                data = message[5:].encode()
                waiter = await ws.ping(data)
                await asyncio.wait_for(waiter, 10)
                await ws.send("pong:" + data.decode())
            elif isinstance(message, str) and message.startswith("close:"):
                await ws.close(int(message[6:]), "bye")
            else:
                await ws.send(message)
    except websockets.ConnectionClosed:
        pass
    log("closed %s" % ws.close_code)


def bad_accept(path, headers):
    return (http.HTTPStatus.SWITCHING_PROTOCOLS,
            [("Upgrade", "websocket"), ("Connection", "Upgrade"),
             ("Sec-WebSocket-Accept", "AAAAAAAAAAAAAAAAAAAAAAAAAAA=")],
            b"")


async def main():
    port = int(sys.argv[1])
    process_request = bad_accept if "--bad-accept" in sys.argv[2:] else None
    async with websockets.serve(handler, "127.0.0.1", port, ping_interval=None,
                                max_size=None, process_request=process_request):
        await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
