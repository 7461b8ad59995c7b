#!/usr/bin/env python3
"""Writes the station's skin: window backgrounds and lamp pictures (SVG).

Run once after changing the artwork; the SVG files are committed."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

FRAME = "#1b2738"
BAR_TOP, BAR_BOTTOM = "#3a4f6b", "#24344a"
ACCENT = "#e08a1e"
BODY_TOP, BODY_BOTTOM = "#e9edf2", "#d3d9e1"
PANEL = "#f4f6f9"
PANEL_EDGE = "#a9b4c2"


def header(w, h):
    return f'''<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">
<defs>
 <linearGradient id="body" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{BODY_TOP}"/><stop offset="1" stop-color="{BODY_BOTTOM}"/></linearGradient>
 <linearGradient id="bar" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{BAR_TOP}"/><stop offset="1" stop-color="{BAR_BOTTOM}"/></linearGradient>
</defs>
<rect x="0" y="0" width="{w}" height="{h}" fill="url(#body)"/>
'''


def panel(x, y, w, h, fill=PANEL):
    return (f'<rect x="{x + 0.5}" y="{y + 0.5}" width="{w - 1}" height="{h - 1}" rx="4" fill="{fill}" '
            f'stroke="{PANEL_EDGE}" stroke-width="1"/>\n'
            f'<rect x="{x + 1.5}" y="{y + 1.5}" width="{w - 3}" height="{h - 3}" rx="3" fill="none" '
            f'stroke="#ffffff" stroke-opacity="0.7" stroke-width="1"/>\n')


def caption_bar(w, height):
    return (f'<rect x="0" y="0" width="{w}" height="{height}" fill="url(#bar)"/>\n'
            f'<rect x="0" y="{height}" width="{w}" height="2" fill="{ACCENT}"/>\n')


def border(w, h):
    return f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" fill="none" stroke="{FRAME}" stroke-width="1"/>\n'


def write(path, text):
    with open(os.path.join(HERE, path), "w", encoding="utf-8") as f:
        f.write(text)


def main_window():
    w, h = 1149, 732
    s = header(w, h) + caption_bar(w, 36)
    # logo mark left of the caption
    s += ('<g transform="translate(14,8)"><rect width="22" height="20" rx="3" fill="#e08a1e"/>'
          '<path d="M5 15 L5 5 M5 10 L11 5 M5 10 L11 15 M13 5 L17 15 L21 5" stroke="#24344a" '
          'stroke-width="2" fill="none" stroke-linecap="round"/></g>\n')
    s += panel(4, 40, 1141, 50, "#e4e9ef")          # toolbar
    s += panel(4, 94, 166, 588)                      # program commands
    s += panel(172, 94, 792, 588)                    # listing
    s += panel(968, 94, 177, 588)                    # direct control and lamps
    s += panel(236, 684, 476, 40, "#fbfbf4")         # hover help
    s += panel(714, 684, 431, 40, "#fbfbf4")         # status
    s += ('<text x="16" y="711" font-family="Verdana, DejaVu Sans, sans-serif" font-size="13" '
          'font-weight="bold" fill="#6d7785" letter-spacing="1">KALVITOR KV512</text>\n')
    s += border(w, h)
    write("skin/FMain.svg", s + "</svg>\n")


def secondary(name, w, h):
    s = header(w, h) + caption_bar(w, 30) + panel(6, 38, w - 12, h - 44) + border(w, h)
    write(f"skin/{name}.svg", s + "</svg>\n")


def kompilacja():
    # The transfer window: the report log and the gauge on one plate, the
    # write and stop buttons on the body below it.
    w, h = 580, 320
    s = header(w, h) + caption_bar(w, 30) + panel(6, 38, w - 12, 240) + border(w, h)
    write("skin/FKompilacja.svg", s + "</svg>\n")


def lamp(name, inner, outer, glow):
    s = f'''<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60" viewBox="0 0 60 60">
<defs>
 <radialGradient id="g" cx="0.4" cy="0.35" r="0.65"><stop offset="0" stop-color="{inner}"/><stop offset="1" stop-color="{outer}"/></radialGradient>
 <linearGradient id="ring" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#f2f4f7"/><stop offset="1" stop-color="#6d7785"/></linearGradient>
</defs>
'''
    if glow:
        s += f'<circle cx="30" cy="30" r="29" fill="{glow}" fill-opacity="0.35"/>\n'
    s += ('<circle cx="30" cy="30" r="25" fill="url(#ring)"/>\n'
          '<circle cx="30" cy="30" r="21" fill="#2b2f36"/>\n'
          '<circle cx="30" cy="30" r="19" fill="url(#g)"/>\n'
          '<ellipse cx="24" cy="21" rx="8" ry="5" fill="#ffffff" fill-opacity="0.45"/>\n</svg>\n')
    write(f"lamps/{name}.svg", s)


main_window()
for name, w, h in [("FSterowanie", 300, 160), ("FWyjscia", 150, 350), ("FPodgladSilniki", 228, 265),
                   ("FPodgladWejscia", 389, 358), ("FLog", 249, 668), ("FInfo", 249, 150),
                   ("FPass", 300, 160), ("FWyborUrzadzenia", 380, 250)]:
    secondary(name, w, h)
kompilacja()
lamp("ID_led_play", "#b8ff9c", "#1f9a2b", "#4cd964")
lamp("ID_led_stop", "#d5d8dc", "#6c727a", None)
lamp("ID_led_on", "#fff3a0", "#f0a000", "#ffcf33")
lamp("ID_led_off", "#7a6a3a", "#3a3220", None)
