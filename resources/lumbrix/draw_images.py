#!/usr/bin/env python3
"""Writes the Lumbrix classroom's pictures (flat SVG shapes).

The SVGs are committed; run this again only to change a picture. The names
are the ones the classroom code asks for, spaces and Chinese included.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.join(HERE, "images")
EMOJI = os.path.join(IMAGES, "LumbrixEmoji")
BLUE, ORANGE, GREY, DARK, YELLOW, RED = "#00b2ff", "#ff9d2e", "#969696", "#333333", "#ffcc33", "#f0506e"


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'{body}</svg>\n')


def write(folder, name, w, h, body):
    with open(os.path.join(folder, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(svg(w, h, body))


def face(mouth, eyes='<circle cx="11" cy="13" r="2" fill="#333"/><circle cx="21" cy="13" r="2" fill="#333"/>', extra=""):
    return (f'<circle cx="16" cy="16" r="14" fill="{YELLOW}" stroke="#e0a800" stroke-width="1"/>'
            f'{eyes}{mouth}{extra}')


def flower(petal, centre):
    petals = "".join(f'<ellipse cx="16" cy="8" rx="5" ry="7" fill="{petal}" transform="rotate({a} 16 16)"/>'
                     for a in range(0, 360, 72))
    return petals + f'<circle cx="16" cy="16" r="5" fill="{centre}"/>'


EMOJI_PICTURES = {
    "aha": face('<path d="M9 19 Q16 27 23 19 Z" fill="#333"/>'),
    "hard": face('<path d="M10 23 Q16 18 22 23" stroke="#333" stroke-width="2" fill="none"/>',
                 extra='<path d="M25 8 q2 4 0 6 q-2 -2 0 -6" fill="#5ac8fa"/>'),
    "good": '<rect x="6" y="14" width="6" height="14" rx="2" fill="#ffb020"/>'
            '<path d="M13 14 L18 4 Q22 4 21 10 L20 13 L27 13 Q29 14 28 17 L25 27 Q24 28 22 28 L13 28 Z" fill="#ffcc33"/>',
    "love": '<path d="M16 28 C4 19 3 11 8 7 C12 4 15 7 16 9 C17 7 20 4 24 7 C29 11 28 19 16 28 Z" fill="#f0506e"/>',
    "flower": flower("#ff8fb1", "#ffcc33"),
    "cool": face('<path d="M10 21 Q16 25 22 21" stroke="#333" stroke-width="2" fill="none"/>',
                 eyes='<rect x="6" y="10" width="9" height="5" rx="2" fill="#333"/>'
                      '<rect x="17" y="10" width="9" height="5" rx="2" fill="#333"/>'
                      '<rect x="14" y="11" width="4" height="1.5" fill="#333"/>'),
    "why": face('<circle cx="16" cy="22" r="2.5" fill="#333"/>',
                extra='<text x="23" y="11" font-size="10" font-weight="bold" fill="#00b2ff">?</text>'),
    "pitiful": face('<path d="M11 23 Q16 19 21 23" stroke="#333" stroke-width="2" fill="none"/>',
                    eyes='<circle cx="11" cy="13" r="3" fill="#333"/><circle cx="21" cy="13" r="3" fill="#333"/>'
                         '<circle cx="12" cy="12" r="1" fill="#fff"/><circle cx="22" cy="12" r="1" fill="#fff"/>'),
    "amaz": face('<ellipse cx="16" cy="22" rx="3" ry="4" fill="#333"/>',
                 eyes='<circle cx="11" cy="12" r="3" fill="#fff" stroke="#333"/><circle cx="21" cy="12" r="3" fill="#fff" stroke="#333"/>'
                      '<circle cx="11" cy="12" r="1.2" fill="#333"/><circle cx="21" cy="12" r="1.2" fill="#333"/>'),
    "bye": face('<path d="M11 20 Q16 24 21 20" stroke="#333" stroke-width="2" fill="none"/>',
                extra='<path d="M26 18 l4 -8 l1 1 l-3 8 Z" fill="#ffb020"/>'),
    "rose": '<path d="M16 30 L16 16" stroke="#3a9d23" stroke-width="2"/>'
            '<path d="M16 24 Q9 22 9 17 Q14 18 16 22" fill="#3a9d23"/>'
            '<path d="M8 8 Q8 18 16 18 Q24 18 24 8 Q20 12 16 6 Q12 12 8 8 Z" fill="#e0245e"/>',
}

ICON = 'fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"'

IMAGES_PICTURES = {
    "vote": (30, 30, f'<rect x="5" y="4" width="20" height="22" rx="3" {ICON.format(c=ORANGE)}/>'
                     f'<path d="M10 15 l4 4 l7 -8" {ICON.format(c=ORANGE)}/>'),
    "notification": (30, 30, f'<path d="M8 22 L8 14 Q8 6 15 6 Q22 6 22 14 L22 22 Z" {ICON.format(c=ORANGE)}/>'
                             f'<path d="M6 22 L24 22 M13 25 L17 25" {ICON.format(c=ORANGE)}/>'),
    "broadcast": (30, 30, f'<path d="M5 12 L10 12 L19 6 L19 24 L10 18 L5 18 Z" {ICON.format(c=ORANGE)}/>'
                          f'<path d="M23 11 Q26 15 23 19" {ICON.format(c=ORANGE)}/>'),
    "rcircle": (12, 12, '<circle cx="6" cy="6" r="6" fill="#f0506e"/>'),
    "corner_emo": (10, 5, '<path d="M0 0 L10 0 L5 5 Z" fill="#ffffff" stroke="#c8c8c8" stroke-width="0.5"/>'),
    "giveFlower": (30, 30, flower("#ff8fb1", "#ffcc33").replace('cx="16"', 'cx="15"').replace('16 16', '15 15')
                   .replace('cy="16"', 'cy="15"').replace('cy="8"', 'cy="7"')),
    "expression": (30, 30, '<circle cx="15" cy="15" r="11" fill="none" stroke="#969696" stroke-width="2"/>'
                           '<circle cx="11" cy="12" r="1.6" fill="#969696"/><circle cx="19" cy="12" r="1.6" fill="#969696"/>'
                           '<path d="M10 18 Q15 22 20 18" fill="none" stroke="#969696" stroke-width="2"/>'),
    "下载-默认": (17, 20, f'<path d="M8.5 2 L8.5 13 M4 9 L8.5 13.5 L13 9 M2 18 L15 18" {ICON.format(c=GREY)}/>'),
    "inLottery": (300, 181, '<rect width="300" height="181" rx="12" fill="#ff6a3d"/>'
                            '<rect x="20" y="20" width="260" height="30" rx="6" fill="#ffd966"/>'
                            '<text x="150" y="42" font-size="18" text-anchor="middle" fill="#b23a00">LOTTERY</text>'
                            '<circle cx="40" cy="160" r="6" fill="#ffd966"/><circle cx="260" cy="160" r="6" fill="#ffd966"/>'),
    "lottery": (300, 220, '<rect width="300" height="220" rx="12" fill="#ff6a3d"/>'
                          '<path d="M150 30 l14 28 l31 4 l-22 22 l5 31 l-28 -15 l-28 15 l5 -31 l-22 -22 l31 -4 Z" fill="#ffd966"/>'
                          '<rect x="40" y="150" width="220" height="44" rx="8" fill="#fff3df"/>'),
    "icon_pop up_warning": (22, 22, '<path d="M11 2 L21 20 L1 20 Z" fill="#ff9d2e"/>'
                                    '<path d="M11 8 L11 14 M11 17 L11 17.5" stroke="#fff" stroke-width="2" stroke-linecap="round"/>'),
    "pause": (20, 20, '<rect x="4" y="3" width="4" height="14" rx="1" fill="#ffffff"/>'
                      '<rect x="12" y="3" width="4" height="14" rx="1" fill="#ffffff"/>'),
    "play": (20, 20, '<path d="M5 3 L17 10 L5 17 Z" fill="#ffffff"/>'),
    "icon_operation_01": (20, 20, f'<path d="M3 8 L3 3 L8 3 M12 3 L17 3 L17 8 M17 12 L17 17 L12 17 M8 17 L3 17 L3 12" {ICON.format(c="#ffffff")}/>'),
    "icon_operation_03": (20, 20, f'<path d="M3 7 L15 7 M12 4 L15 7 L12 10 M17 13 L5 13 M8 10 L5 13 L8 16" {ICON.format(c="#ffffff")}/>'),
    "icon_operation_05": (20, 20, f'<path d="M3 8 Q10 1 17 8 M6 11 Q10 7 14 11" {ICON.format(c="#ffffff")}/><circle cx="10" cy="15" r="1.8" fill="#ffffff"/>'),
    "icon_operation_07": (20, 20, f'<rect x="2" y="5" width="12" height="10" rx="2" {ICON.format(c="#ffffff")}/>'
                                  f'<path d="M14 9 L18 6 L18 14 L14 11 M2 2 L18 18" {ICON.format(c="#ffffff")}/>'),
    "icon_operation_08": (20, 20, f'<rect x="2" y="5" width="12" height="10" rx="2" {ICON.format(c="#ffffff")}/>'
                                  f'<path d="M14 9 L18 6 L18 14 L14 11" {ICON.format(c="#ffffff")}/>'),
    "goback": (20, 20, f'<path d="M13 3 L6 10 L13 17" {ICON.format(c="#ffffff")}/>'),
    "ico_scroller": (15, 13, '<path d="M1 4 L5 4 L10 1 L10 12 L5 9 L1 9 Z" fill="#ffffff"/><path d="M12 4 Q14 6.5 12 9" stroke="#fff" fill="none"/>'),
    # A white cross on a dark disc: it shows on the white panels and on the dark and coloured strips alike.
    "close_button": (12, 12, '<circle cx="6" cy="6" r="6" fill="#000000" fill-opacity="0.45"/>'
                             '<path d="M3.8 3.8 L8.2 8.2 M8.2 3.8 L3.8 8.2" fill="none" stroke="#ffffff" stroke-width="1.4"'
                             ' stroke-linecap="round"/>'),
}

if __name__ == "__main__":
    os.makedirs(EMOJI, exist_ok=True)
    for name, body in EMOJI_PICTURES.items():
        write(EMOJI, name, 32, 32, body)
    for name, (w, h, body) in IMAGES_PICTURES.items():
        write(IMAGES, name, w, h, body)
