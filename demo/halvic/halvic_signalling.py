"""The Halvic room signalling service at "/halvic_websocket" (loopback).

Run with Debian's /usr/bin/python3 (python3-websockets):
    halvic_signalling.py PORT --script FILE --log FILE [--control DIR]
    halvic_signalling.py PORT --provider CONFIG --log FILE

Provider mode (the demo's Halvic provider) serves its live classes: see
halvic_signalling_provider.py.

Scripted mode (the tests): FILE is a JSON object
    {"generation": N, "connections": [[STEP, ...], [STEP, ...], ...]}
and the n-th connection opened under a generation plays the n-th list
(connections beyond the lists play none). FILE is read again at every
connection, so a test loads its own script into a running server; a new
generation starts counting connections from the first list again. Steps:
    {"recv": "PREFIX"}   waits for the client's next text frame; a frame that
                         does not start with PREFIX is logged as "mismatch"
    {"send": "TEXT"}     sends TEXT as one text frame
    {"await": "NAME"}    waits until the file "gen<N>-NAME" exists in the
                         control folder (the test releases the step)
    {"close": CODE}      closes the connection with CODE
    {"drop": true}       drops the TCP connection without a close frame
After its steps a connection keeps reading (and logging) frames until the
client closes. Every event goes to the log file, one line each, as
"<generation>|<event>": "open PATH", "recv TEXT", "sent TEXT",
"mismatch TEXT", "closed CODE"; line breaks inside a frame are written as
"\\n" and backslashes as "\\\\".
"""

import argparse
import asyncio
import json
import os
import sys

import websockets


class EventLog:
    """Appends one line per event and flushes it at once (tests read it)."""

    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8")

    def write(self, generation, event, text=""):
        text = text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")
        line = "%s|%s" % (generation, event)
        if text:
            line += " " + text
        self._file.write(line + "\n")
        self._file.flush()


class ScriptedService:
    """Plays the per-connection step lists of the current script file."""

    def __init__(self, script_path, control_dir, log):
        self._script_path = script_path
        self._control_dir = control_dir
        self._log = log
        self._generation = None
        self._opened = 0

    def _next_steps(self):
        try:
            with open(self._script_path, encoding="utf-8") as f:
                script = json.load(f)
        except (OSError, ValueError):
            script = {"generation": -1, "connections": []}
        generation = script.get("generation", 0)
        if generation != self._generation:
            self._generation = generation
            self._opened = 0
        lists = script.get("connections", [])
        steps = lists[self._opened] if self._opened < len(lists) else []
        self._opened += 1
        return generation, steps

    async def _released(self, generation, name):
        path = os.path.join(self._control_dir, "gen%s-%s" % (generation, name))
        while not os.path.exists(path):
            await asyncio.sleep(0.01)

    async def serve(self, ws, path):
        generation, steps = self._next_steps()
        log = lambda event, text="": self._log.write(generation, event, text)
        log("open", path)
        # Every frame is logged as it arrives, also while a step waits.
        frames = asyncio.Queue()

        async def read():
            try:
                async for message in ws:
                    if not isinstance(message, str):
                        message = message.decode("utf-8", "replace")
                    log("recv", message)
                    await frames.put(message)
            except websockets.ConnectionClosed:
                pass
            await frames.put(None)

        reader = asyncio.ensure_future(read())
        try:
            for step in steps:
                if "recv" in step:
                    text = await frames.get()
                    if text is None:
                        break
                    if not text.startswith(step["recv"]):
                        log("mismatch", text)
                elif "send" in step:
                    await ws.send(step["send"])
                    log("sent", step["send"])
                elif "await" in step:
                    await self._released(generation, step["await"])
                elif "close" in step:
                    await ws.close(int(step["close"]), "")
                elif step.get("drop"):
                    ws.transport.abort()
                    break
        except websockets.ConnectionClosed:
            pass
        await reader
        log("closed", str(ws.close_code))


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Halvic room signalling service")
    parser.add_argument("port", type=int)
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--script", help="the tests' script file")
    mode.add_argument("--provider", help="the provider's configuration file")
    parser.add_argument("--log", required=True, help="the event log file")
    parser.add_argument("--control", help="folder of the release files (default: the script's)")
    return parser.parse_args(argv)


def make_service(args, log):
    if args.provider:
        from halvic_signalling_provider import ProviderService
        return ProviderService(args.provider, log)
    control = args.control or os.path.dirname(os.path.abspath(args.script))
    return ScriptedService(args.script, control, log)


async def main(argv):
    args = parse_arguments(argv)
    service = make_service(args, EventLog(args.log))
    async with websockets.serve(service.serve, "127.0.0.1", args.port,
                                ping_interval=None, max_size=None):
        await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main(sys.argv[1:]))
    except KeyboardInterrupt:
        pass
