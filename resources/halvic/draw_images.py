#!/usr/bin/env python3
"""Draws the Halvic kit's images (flat shapes at 2x pixel sizes) as PNGs.

The PNGs are committed; run this again only to change a picture. Plain
Python (zlib), so nothing beyond the interpreter is needed.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
BUNDLE = os.path.join(HERE, "HalvicKit.bundle")
SS = 4  # samples per pixel side


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5)) + (255,)


GREY, BLUE, GREEN, RED, DARK = rgb("#c8c8c8"), rgb("#2d8cf0"), rgb("#19be6b"), rgb("#ed4014"), rgb("#515a6e")
WHITE, PALE, LIGHT = rgb("#ffffff"), rgb("#e8eaec"), rgb("#f0f7ff")


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def inside_poly(px, py, pts):
    hit = False
    for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
        if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
            hit = not hit
    return hit


def rrect(x0, y0, x1, y1, r):
    def test(px, py):
        cx, cy = min(max(px, x0 + r), x1 - r), min(max(py, y0 + r), y1 - r)
        return x0 <= px <= x1 and y0 <= py <= y1 and math.hypot(px - cx, py - cy) <= r
    return test


def circle(cx, cy, r):
    return lambda px, py: math.hypot(px - cx, py - cy) <= r


def ring(cx, cy, r, w):
    return lambda px, py: abs(math.hypot(px - cx, py - cy) - r) <= w / 2


def poly(*pts):
    pts = list(pts)
    return lambda px, py: inside_poly(px, py, pts)


def lines(w, *pts):
    segs = list(zip(pts, pts[1:]))
    return lambda px, py: any(seg_dist(px, py, *a, *b) <= w / 2 for a, b in segs)


def rrect_outline(x0, y0, x1, y1, r, w):
    outer, inner = rrect(x0, y0, x1, y1, r), rrect(x0 + w, y0 + w, x1 - w, y1 - w, max(r - w, 0))
    return lambda px, py: outer(px, py) and not inner(px, py)


def arc(cx, cy, r, w, start, end):
    def test(px, py):
        angle = math.degrees(math.atan2(py - cy, px - cx)) % 360
        return start <= angle <= end and abs(math.hypot(px - cx, py - cy) - r) <= w / 2
    return test


def draw(path, w, h, layers):
    rows = []
    for y in range(h):
        row = bytearray(b"\0")
        for x in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    px, py = x + (sx + 0.5) / SS, y + (sy + 0.5) / SS
                    colour = None
                    for fill, shape in layers:
                        if shape(px, py):
                            colour = fill
                    if colour:
                        for i in range(3):
                            acc[i] += colour[i]
                        acc[3] += 1
            n = acc[3]
            row += bytes([int(acc[0] / n), int(acc[1] / n), int(acc[2] / n), int(255 * n / SS / SS)] if n else [0, 0, 0, 0])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def face(fill):
    return [(fill, circle(24, 24, 21)), (DARK, circle(17, 19, 3)), (DARK, circle(31, 19, 3)), (DARK, arc(24, 24, 10, 3, 20, 160))]


IMAGES = {
    "video_default@2x": (124, 116, [(GREY, rrect(8, 20, 92, 96, 8)), (GREY, poly((96, 44), (120, 28), (120, 88), (96, 72)))]),
    "doc_default@2x": (124, 116, [(GREY, poly((24, 8), (84, 8), (104, 28), (104, 108), (24, 108))),
                                  (WHITE, rrect(36, 40, 92, 46, 0)), (WHITE, rrect(36, 58, 92, 64, 0)), (WHITE, rrect(36, 76, 80, 82, 0))]),
    "arrow@2x": (32, 32, [(RED, poly((2, 2), (28, 14), (16, 16), (14, 28)))]),
    "cross@2x": (32, 32, [(RED, lines(3, (16, 2), (16, 30))), (RED, lines(3, (2, 16), (30, 16)))]),
    "pencil@2x": (32, 32, [(DARK, poly((6, 22), (22, 6), (26, 10), (10, 26))), (RED, poly((2, 30), (6, 22), (10, 26)))]),
    "chat-mine-unchecked-bg@2x": (60, 44, [(PALE, rrect(0, 0, 60, 44, 10))]),
    "chat-mine-checked-bg@2x": (60, 44, [(BLUE, rrect(0, 0, 60, 44, 10))]),
    "chat-mine-unchecked-icon@2x": (28, 28, [(GREY, ring(14, 14, 11, 3))]),
    "chat-mine-checked-icon@2x": (28, 28, [(BLUE, circle(14, 14, 12)), (WHITE, lines(3, (8, 14), (12, 19), (20, 9)))]),
    "chat-system-info-delete@2x": (28, 28, [(DARK, lines(3, (6, 6), (22, 22))), (DARK, lines(3, (22, 6), (6, 22)))]),
    # The field stretches its column at 1 point and its row at 3 points: a
    # white field with a thin grey border at any size.
    "chat_textView@2x": (6, 14, [(WHITE, rrect(0, 0, 6, 14, 2)), (GREY, rrect_outline(0, 0, 6, 14, 2, 1))]),
    # The recipient chooser is drawn at its button's size (70 x 36 points):
    # a white box, its small arrow in the 20 points the title leaves free.
    "chat_input_list_up@2x": (140, 72, [(WHITE, rrect(0, 0, 140, 72, 8)), (GREY, rrect_outline(0, 0, 140, 72, 8, 2)),
                                        (DARK, poly((111, 42), (129, 42), (120, 31)))]),
    "chat_input_list_down@2x": (140, 72, [(WHITE, rrect(0, 0, 140, 72, 8)), (GREY, rrect_outline(0, 0, 140, 72, 8, 2)),
                                          (DARK, poly((111, 31), (129, 31), (120, 42)))]),
    "chat_send@2x": (80, 60, [(BLUE, rrect(0, 0, 80, 60, 8)), (WHITE, poly((20, 16), (62, 30), (20, 44), (28, 30)))]),
    "ToolViewEmotion_ios7@2x": (60, 60, [(DARK, ring(30, 30, 24, 3)), (DARK, circle(22, 24, 3)), (DARK, circle(38, 24, 3)),
                                         (DARK, arc(30, 30, 12, 3, 20, 160))]),
    "ToolViewKeyboard_ios7@2x": (60, 60, [(DARK, rrect_outline(6, 14, 54, 46, 4, 3)), (DARK, lines(3, (14, 24), (46, 24))),
                                          (DARK, lines(3, (14, 32), (46, 32))), (DARK, lines(3, (20, 40), (40, 40)))]),
    "vote_correct@2x": (36, 36, [(GREEN, lines(4, (6, 18), (14, 27), (30, 8)))]),
    "vote_up@2x": (28, 28, [(DARK, poly((4, 20), (14, 8), (24, 20)))]),
    "vote_down@2x": (28, 28, [(DARK, poly((4, 8), (14, 20), (24, 8)))]),
    "vote_locked@2x": (36, 36, [(DARK, rrect(6, 16, 30, 34, 3)), (DARK, arc(18, 16, 8, 3, 180, 360))]),
    "vote_essay_bg@2x": (60, 60, [(GREY, rrect(1, 1, 59, 59, 6)), (WHITE, rrect(3, 3, 57, 57, 4))]),
    "vote_theme_bg@2x": (60, 60, [(LIGHT, rrect(0, 0, 60, 60, 6))]),
    "vote_submit_disabled@2x": (120, 60, [(GREY, rrect(0, 0, 120, 60, 10))]),
}
for state, fill, ring_colour in (("checked", BLUE, BLUE), ("unchecked", None, GREY),
                                 ("checked_disabled", GREY, GREY), ("unchecked_disabled", None, PALE)):
    dot = [(fill, circle(18, 18, 8))] if fill else []
    tick = [(fill, rrect(4, 4, 32, 32, 4)), (WHITE, lines(3, (10, 18), (16, 24), (26, 12)))] if fill else []
    IMAGES[f"single_{state}@2x"] = (36, 36, [(ring_colour, ring(18, 18, 14, 3))] + dot)
    IMAGES[f"multi_{state}@2x"] = (36, 36, [(ring_colour, rrect_outline(4, 4, 32, 32, 4, 3))] + tick)
EMOTICONS = {"taikuaile": "#ff9900", "taimanle": "#2db7f5", "zantong": "#19be6b", "fandui": "#ed4014",
             "guzhang": "#f7c600", "zhidesikao": "#9a66e4", "weixiao": "#ffb400", "zaijian": "#808695"}
for name, colour in EMOTICONS.items():
    IMAGES[f"emo_{name}@2x"] = (48, 48, face(rgb(colour)))

if __name__ == "__main__":
    os.makedirs(BUNDLE, exist_ok=True)
    for name, (w, h, layers) in IMAGES.items():
        draw(os.path.join(BUNDLE, name + ".png"), w, h, layers)
    # Beside the bundle: the recorded drawing tools' pointers.
    draw(os.path.join(HERE, "mouse.png"), 32, 32,
         [(WHITE, poly((1, 1), (1, 28), (9, 21), (14, 31), (19, 29), (14, 19), (24, 19))),
          (DARK, poly((3, 5), (3, 24), (9, 18), (14, 28), (16, 27), (11, 17), (19, 17)))])
    draw(os.path.join(HERE, "movehandle_n.png"), 32, 32,
         [(BLUE, circle(16, 16, 13)), (WHITE, poly((16, 6), (21, 12), (11, 12))), (WHITE, poly((16, 26), (21, 20), (11, 20))),
          (WHITE, poly((6, 16), (12, 11), (12, 21))), (WHITE, poly((26, 16), (20, 11), (20, 21)))])
