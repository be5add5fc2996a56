"""The provider mode of the room signalling service: the demo provider's
live classes that play over WebSocket signalling.

The configuration file (JSON) names the classes and where their media are:
    {"classes": ["demo-http-1", ...],
     "segmentList": "/.../segments.csv",   ffmpeg's list of finished segments
     "streamPath": "/httplive/flv/",        where nginx serves those segments
     "hlsUrl": "/httplive/hls/live.m3u8",   the live HLS window
     "lowHlsUrl": "/httplive/low/live.m3u8",
     "backlog": 2}                          segments announced at "play/"

A connection opens a class with "open/<class>?...&jointype=N". Joins of type
4 (the HLS players) are answered in JSONP:
    joinresult({"result":0,"sessionid":S,"userid":U,"streamurl":...,
                "audioonlyurl":"","lowvideourl":...})
every other join (the HTTP players, type 16) by "websocketok" and then
    <module name="open"><JoinResult result="0" sessionid="S" userid="U"
        streamurl="<streamPath>record.xml"/></module>
An unknown class gets result 4. After "play/<class>?sessionid=S" an HTTP
player is told of the newest finished segments and then of each new one:
    <module name="recordfiles"><recordfiles totaltime="T" segduration="2000"
        url="" backurl=""><record name="seg-7.flv" duration="2000"
        newstream="0" status="" filesize="31982"/></recordfiles></module>
Other frames ("send/...") are logged only. Every event is logged as in the
scripted mode, with the connection's number (1, 2, ...) in front.
"""

import asyncio
import collections
import json
import os
import urllib.parse
from xml.sax.saxutils import quoteattr

import websockets

HLS_JOIN_TYPE = "4"
REFUSED = 4
SEGMENT_MS = 2000
LIST_POLL_SECONDS = 0.1


class SegmentList:
    """Follows ffmpeg's CSV segment list ("name,start,end" per finished
    segment) and keeps the newest entries with their running numbers."""

    KEEP = 64

    def __init__(self, path):
        self._path = path
        self._offset = 0
        self._partial = ""
        self.count = 0  # entries seen so far
        self._entries = collections.deque(maxlen=self.KEEP)

    def _read_new_lines(self):
        try:
            if os.path.getsize(self._path) < self._offset:  # ffmpeg started again: a new list
                self._offset, self._partial = 0, ""
            with open(self._path, encoding="utf-8") as f:
                f.seek(self._offset)
                text = f.read()
                self._offset = f.tell()
        except OSError:
            return []
        lines = (self._partial + text).split("\n")
        self._partial = lines.pop()
        return [line for line in lines if line]

    def _entry(self, line):
        fields = line.split(",")
        if len(fields) < 3:
            return None
        name = fields[0]
        try:
            start, end = float(fields[1]), float(fields[2])
            size = os.path.getsize(os.path.join(os.path.dirname(self._path), name))
        except (ValueError, OSError):
            return None
        return {"name": name, "duration": int(round((end - start) * 1000)),
                "end": int(round(end * 1000)), "filesize": size}

    def poll(self):
        """Takes in the segments finished since the last call."""
        for entry in map(self._entry, self._read_new_lines()):
            if entry:
                self.count += 1
                self._entries.append((self.count, entry))

    def since(self, number):
        """The entries numbered above number, oldest first."""
        return [entry for n, entry in self._entries if n > number]


def recordfiles_module(entries):
    records = "".join(
        '<record name=%s duration="%d" newstream="0" status="" filesize="%d"/>'
        % (quoteattr(e["name"]), e["duration"], e["filesize"]) for e in entries)
    return ('<module name="recordfiles"><recordfiles totaltime="%d" segduration="%d" url="" backurl="">'
            '%s</recordfiles></module>' % (entries[-1]["end"], SEGMENT_MS, records))


def split_command(text):
    """("open", "demo-http-1", {"jointype": "16", ...}) of "open/demo-http-1?..."."""
    verb, _, rest = text.partition("/")
    target, _, query = rest.partition("?")
    return verb, urllib.parse.unquote(target), dict(urllib.parse.parse_qsl(query, keep_blank_values=True))


class ProviderService:
    def __init__(self, config_path, log):
        with open(config_path, encoding="utf-8") as f:
            self._config = json.load(f)
        self._log = log
        self._segments = SegmentList(self._config["segmentList"])
        self._connections = 0
        self._sessions = 0

    async def _join(self, send, cls, query):
        """Answers an open command; true when segments are to be announced."""
        known = cls in self._config["classes"]
        self._sessions += 1
        session, user = 1000 + self._sessions, 2000 + self._sessions
        if query.get("jointype") == HLS_JOIN_TYPE:
            answer = {"result": 0, "sessionid": session, "userid": user, "streamurl": self._config["hlsUrl"],
                      "audioonlyurl": "", "lowvideourl": self._config["lowHlsUrl"]} if known else {"result": REFUSED}
            await send("joinresult(" + json.dumps(answer, separators=(",", ":")) + ")")
            return False
        stream = self._config["streamPath"] + "record.xml" if known else ""
        await send("websocketok")
        await send('<module name="open"><JoinResult result="%d" sessionid="%d" userid="%d" streamurl=%s/></module>'
                   % (0 if known else REFUSED, session if known else 0, user if known else 0, quoteattr(stream)))
        return known

    async def _announce(self, send):
        self._segments.poll()
        seen = max(0, self._segments.count - int(self._config.get("backlog", 2)))
        try:
            while True:
                entries = self._segments.since(seen)
                seen = self._segments.count
                if entries:
                    await send(recordfiles_module(entries))
                await asyncio.sleep(LIST_POLL_SECONDS)
                self._segments.poll()
        except websockets.ConnectionClosed:
            pass

    async def serve(self, ws, path):
        self._connections += 1
        number = self._connections
        log = lambda event, text="": self._log.write(number, event, text)

        async def send(text):
            await ws.send(text)
            log("sent", text)

        log("open", path)
        announcer = None
        segmented = False
        try:
            async for message in ws:
                if not isinstance(message, str):
                    message = message.decode("utf-8", "replace")
                log("recv", message)
                verb, cls, query = split_command(message)
                if verb == "open":
                    segmented = await self._join(send, cls, query)
                elif verb == "play" and segmented and announcer is None:
                    announcer = asyncio.ensure_future(self._announce(send))
        except websockets.ConnectionClosed:
            pass
        finally:
            if announcer:
                announcer.cancel()
        log("closed", str(ws.close_code))
