#!/usr/bin/env python3
"""Draws the player's artwork and writes it in the skin format of app/display/skin.h.

Outputs (into data/skins/ unless another folder is given):
  main.qvs    the main window skin, 240 x 240, five elements (Stop, Rewind, Forward,
              Play, status strip), each with a released and a pressed picture and a
              hit mask shaped like the button
  volume.qvs  the volume window skin, 192 x 40, no elements, slider track at x 33..154
              around line 23
  knob.tga    the 16 x 16 slider knob, uncompressed 32-bit TGA with alpha

Everything is drawn in true colour from the shapes below (signed-distance coverage gives
smooth edges), then each skin gets its own palette (indices 16 to 254, by median cut over
all of its pictures, the knob blended onto them, and the star fade of the display) and its
32768-entry colour table (nearest palette colour for every 15-bit colour).

    python3 tools/make_skins.py [OUTPUT_DIR] [--preview PNG_DIR]

Standard library only.
"""
import math
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# ---------------------------------------------------------------------------------------
# Colours (red, green, blue)

BODY_TOP = (62, 66, 80)
BODY_BOTTOM = (26, 28, 36)
BEVEL_LIGHT = (112, 118, 136)
BEVEL_DARK = (10, 11, 15)
SCREEN_TOP = (10, 22, 36)
SCREEN_BOTTOM = (4, 9, 17)
GRID = (16, 34, 48)
LCD = (8, 16, 27)
GROOVE = (2, 4, 8)
GROOVE_FILL = (22, 58, 70)
GROOVE_LIGHT = (70, 110, 120)
TICK = (48, 84, 96)
WELL = (18, 19, 25)
METAL_LIGHT = (176, 182, 196)
METAL_DARK = (70, 74, 88)
FACE_LIGHT = (120, 126, 142)
FACE_DARK = (150, 156, 172)
PRESSED_LIGHT = (46, 50, 62)
PRESSED_DARK = (92, 98, 114)
SYMBOL = (236, 240, 246)
SYMBOL_SHADOW = (28, 30, 38)
SYMBOL_LIT = (255, 186, 52)
LOGO = (255, 176, 40)
LOGO_SUB = (132, 140, 158)
KNOB_LIGHT = (240, 243, 248)
KNOB_DARK = (112, 118, 134)
KNOB_RIM = (24, 26, 34)
KNOB_MARK = (255, 170, 36)

# ---------------------------------------------------------------------------------------
# True-colour canvas with coverage-based shapes


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


class Canvas:
    def __init__(self, width, height, colour=(0, 0, 0)):
        self.width, self.height = width, height
        self.px = [[tuple(colour) for _ in range(width)] for _ in range(height)]

    def copy(self):
        c = Canvas(0, 0)
        c.width, c.height = self.width, self.height
        c.px = [row[:] for row in self.px]
        return c

    def put(self, x, y, colour, alpha=1.0):
        if 0 <= x < self.width and 0 <= y < self.height and alpha > 0:
            self.px[y][x] = mix(self.px[y][x], colour, min(alpha, 1.0))

    def shape(self, box, coverage, paint):
        """Paints every pixel of box (x0, y0, x1, y1 inclusive) by coverage(x, y) with
        the colour paint(x, y); both get the pixel centre."""
        x0, y0, x1, y1 = box
        for y in range(max(0, y0), min(self.height - 1, y1) + 1):
            for x in range(max(0, x0), min(self.width - 1, x1) + 1):
                cx, cy = x + 0.5, y + 0.5
                a = coverage(cx, cy)
                if a > 0:
                    self.put(x, y, paint(cx, cy), a)


def vertical(top_colour, bottom_colour, y0, y1):
    return lambda x, y: mix(top_colour, bottom_colour, clamp01((y - y0) / max(1.0, y1 - y0)))


def flat(colour):
    return lambda x, y: colour


def sdf_coverage(sdf):
    return lambda x, y: clamp01(0.5 - sdf(x, y))


def disc_sdf(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def round_box_sdf(x0, y0, x1, y1, r):
    """Box with corners rounded by r; edges at x0..x1, y0..y1 (pixel edges)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def f(x, y):
        dx, dy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
        return outside + min(max(dx, dy), 0.0) - r

    return f


def polygon_coverage(points, samples=4):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                hit = not hit
        return hit

    step = 1.0 / samples

    def coverage(x, y):
        count = 0
        for i in range(samples):
            for j in range(samples):
                if inside(x - 0.5 + (j + 0.5) * step, y - 0.5 + (i + 0.5) * step):
                    count += 1
        return count / (samples * samples)

    return coverage


def bbox_of(points, pad=1):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (int(min(xs)) - pad, int(min(ys)) - pad, int(max(xs)) + pad, int(max(ys)) + pad)


def fill_round_box(canvas, x0, y0, x1, y1, r, paint):
    """Round box covering pixel columns x0..x1 and rows y0..y1."""
    canvas.shape((x0 - 1, y0 - 1, x1 + 1, y1 + 1),
                 sdf_coverage(round_box_sdf(x0, y0, x1 + 1, y1 + 1, r)), paint)


def fill_disc(canvas, cx, cy, r, paint):
    canvas.shape((int(cx - r) - 1, int(cy - r) - 1, int(cx + r) + 1, int(cy + r) + 1),
                 sdf_coverage(disc_sdf(cx, cy, r)), paint)


def fill_polygon(canvas, points, paint):
    canvas.shape(bbox_of(points), polygon_coverage(points), paint)


def recess(canvas, x0, y0, x1, y1, r, inner):
    """A sunken panel: dark rim at the top left, light rim at the bottom right."""
    fill_round_box(canvas, x0 - 1, y0 - 1, x1 + 1, y1 + 1, r + 1, flat(BEVEL_LIGHT))
    fill_round_box(canvas, x0 - 1, y0 - 1, x1, y1, r + 1, flat(BEVEL_DARK))
    fill_round_box(canvas, x0, y0, x1, y1, r, inner)


# ---------------------------------------------------------------------------------------
# Text from the display font (for the logo)


def load_font():
    source = open(os.path.join(ROOT, "app", "display", "font_data.cpp")).read()
    values = [int(v, 16) for v in re.findall(r"0x([0-9A-F]{2})", source)]
    assert len(values) == 2048
    return values


def draw_text(canvas, font, text, x, y, colour, bold=False, shadow=None):
    for k, ch in enumerate(text):
        glyph = font[ord(ch) * 8:ord(ch) * 8 + 8]
        for i, bits in enumerate(glyph):
            for j in range(8):
                if bits & (0x80 >> j):
                    px, py = x + 8 * k + j, y + i
                    if shadow:
                        canvas.put(px + 1, py + 1, shadow)
                        if bold:
                            canvas.put(px + 2, py + 1, shadow)
                    canvas.put(px, py, colour)
                    if bold:
                        canvas.put(px + 1, py, colour)
        if bold:
            x += 1


# ---------------------------------------------------------------------------------------
# Buttons


def button(canvas, cx, cy, r, pressed, symbol):
    """A round metal button with a symbol; pressed buttons sink and light up."""
    fill_disc(canvas, cx + 0.6, cy + 0.9, r, flat(BEVEL_DARK))  # drop shadow in the well
    fill_disc(canvas, cx, cy, r, flat(BEVEL_DARK))  # rim
    if pressed:
        fill_disc(canvas, cx, cy, r - 1, vertical(PRESSED_LIGHT, PRESSED_DARK, cy - r, cy + r))
        fill_disc(canvas, cx, cy, r - 3.5, vertical(PRESSED_LIGHT, PRESSED_DARK, cy - r, cy + r))
    else:
        fill_disc(canvas, cx, cy, r - 1, vertical(METAL_LIGHT, METAL_DARK, cy - r, cy + r))
        fill_disc(canvas, cx, cy, r - 3.5, vertical(FACE_LIGHT, FACE_DARK, cy - r, cy + r))
    shift = 1 if pressed else 0
    colour = SYMBOL_LIT if pressed else SYMBOL
    for shape in symbol(cx + shift, cy + shift):
        moved = [(x + 1, y + 1) for x, y in shape]
        fill_polygon(canvas, moved, flat(SYMBOL_SHADOW))
    for shape in symbol(cx + shift, cy + shift):
        fill_polygon(canvas, shape, flat(colour))


def triangle_right(x0, cy, w, h):
    return [(x0, cy - h / 2), (x0 + w, cy), (x0, cy + h / 2)]


def triangle_left(x1, cy, w, h):
    return [(x1, cy - h / 2), (x1 - w, cy), (x1, cy + h / 2)]


def bar(x0, y0, w, h):
    return [(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)]


def symbol_rewind(cx, cy):
    return [triangle_left(cx, cy, 8, 11), triangle_left(cx + 8, cy, 8, 11)]


def symbol_forward(cx, cy):
    return [triangle_right(cx - 8, cy, 8, 11), triangle_right(cx, cy, 8, 11)]


def symbol_stop(cx, cy):
    return [bar(cx - 5, cy - 5, 10, 10)]


def symbol_play_pause(cx, cy):
    return [triangle_right(cx - 11, cy, 11, 14), bar(cx + 3, cy - 7, 3, 14), bar(cx + 8, cy - 7, 3, 14)]


# Elements of the main skin: role, columns, rows counted from the bottom (inclusive),
# and the button drawn in it (centre and radius in window coordinates).
MAIN_ELEMENTS = [
    ("stop", (110, 139), (16, 46), symbol_stop),
    ("rewind", (9, 38), (17, 47), symbol_rewind),
    ("forward", (59, 88), (17, 47), symbol_forward),
    ("play", (173, 216), (21, 65), symbol_play_pause),
    ("status", (24, 157), (63, 71), None),
]
SIZE = 240


def window_rect(cols, rows, height=SIZE):
    """Window rectangle (x0, y0, x1, y1) of an element given in bottom-up rows."""
    return cols[0], height - 1 - rows[1], cols[1], height - 1 - rows[0]


def button_geometry(cols, rows):
    x0, y0, x1, y1 = window_rect(cols, rows)
    cx, cy = (x0 + x1 + 1) / 2, (y0 + y1 + 1) / 2
    r = min(x1 - x0 + 1, y1 - y0 + 1) / 2 - 1.5
    return cx, cy, r


# Screen areas the display draws into (window coordinates, inclusive).
VISUAL = (16, 23, 222, 142)
STATUS_PANEL = (22, 165, 159, 180)
SLIDER_LINE = 171
SLIDER_FROM, SLIDER_TO = 29, 153


def draw_status_track(canvas):
    """The position slider's track: a groove along line 171 with ticks every tenth."""
    fill_round_box(canvas, SLIDER_FROM - 3, SLIDER_LINE - 2, SLIDER_TO + 3, SLIDER_LINE + 1, 2,
                   flat(GROOVE_LIGHT))
    fill_round_box(canvas, SLIDER_FROM - 3, SLIDER_LINE - 2, SLIDER_TO + 3, SLIDER_LINE, 2, flat(GROOVE))
    fill_round_box(canvas, SLIDER_FROM - 2, SLIDER_LINE - 1, SLIDER_TO + 2, SLIDER_LINE - 1, 0.5,
                   flat(GROOVE_FILL))
    for k in range(11):
        x = round(SLIDER_FROM + (SLIDER_TO - SLIDER_FROM) * k / 10)
        length = 2 if k % 5 == 0 else 1
        for y in range(SLIDER_LINE + 3, SLIDER_LINE + 3 + length):
            canvas.put(x, y, TICK)
        for y in range(SLIDER_LINE - 2 - length, SLIDER_LINE - 2):
            canvas.put(x, y, TICK)


def draw_main_background(font):
    c = Canvas(SIZE, SIZE)
    c.shape((0, 0, SIZE - 1, SIZE - 1), lambda x, y: 1.0, vertical(BODY_TOP, BODY_BOTTOM, 0, SIZE))
    # Frame bevel.
    for i in range(SIZE):
        c.put(i, 0, BEVEL_LIGHT, 0.8)
        c.put(0, i, BEVEL_LIGHT, 0.6)
        c.put(i, SIZE - 1, BEVEL_DARK, 0.9)
        c.put(SIZE - 1, i, BEVEL_DARK, 0.9)
    # Header: logo and subtitle.
    draw_text(c, font, "QUORVIA", 16, 6, LOGO, bold=True, shadow=BEVEL_DARK)
    draw_text(c, font, "module player", 118, 7, LOGO_SUB, shadow=BEVEL_DARK)
    # The screen: visual area with a faint graticule.
    x0, y0, x1, y1 = VISUAL
    recess(c, x0 - 3, y0 - 3, x1 + 3, y1 + 3, 5, vertical(SCREEN_TOP, SCREEN_BOTTOM, y0, y1))
    centre = (y0 + y1) >> 1
    for x in range(x0 + 4, x1 - 3, 4):
        c.put(x, centre, GRID, 0.9)
    for gx in range(x0 + 23, x1, 23):
        for y in range(y0 + 2, y1 - 1, 2):
            c.put(gx, y, GRID, 0.45)
    for gy in (centre - 40, centre - 20, centre + 20, centre + 40):
        for x in range(x0 + 2, x1 - 1, 2):
            c.put(x, gy, GRID, 0.45)
    # The status panel.
    px0, py0, px1, py1 = STATUS_PANEL
    recess(c, px0, py0, px1, py1, 3, flat(LCD))
    # Wells for the transport buttons and the play button.
    fill_round_box(c, 3, 187, 146, 228, 8, flat(BEVEL_LIGHT))
    fill_round_box(c, 3, 187, 145, 227, 8, flat(BEVEL_DARK))
    fill_round_box(c, 4, 188, 145, 227, 7, vertical(WELL, BODY_BOTTOM, 188, 228))
    pcx, pcy, pr = button_geometry(MAIN_ELEMENTS[3][1], MAIN_ELEMENTS[3][2])
    fill_disc(c, pcx, pcy, pr + 4, flat(BEVEL_LIGHT))
    fill_disc(c, pcx - 0.5, pcy - 0.5, pr + 4, flat(BEVEL_DARK))
    fill_disc(c, pcx, pcy, pr + 3, flat(WELL))
    return c


def draw_element(background, index, pressed):
    role, cols, rows, symbol = MAIN_ELEMENTS[index]
    c = background.copy()
    if symbol:
        cx, cy, r = button_geometry(cols, rows)
        button(c, cx, cy, r, pressed, symbol)
    elif not pressed:
        draw_status_track(c)
    x0, y0, x1, y1 = window_rect(cols, rows)
    return c, (x0, y0, x1, y1)


def hit_mask(index):
    role, cols, rows, symbol = MAIN_ELEMENTS[index]
    x0, y0, x1, y1 = window_rect(cols, rows)
    mask = {}
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            hit = False
            if symbol:
                cx, cy, r = button_geometry(cols, rows)
                hit = math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r
            mask[(x, y)] = 255 if hit else 0
    return mask


# ---------------------------------------------------------------------------------------
# Knob and volume skin

KNOB = 16


def draw_knob():
    """RGBA rows, top row first."""
    cx = cy = KNOB / 2
    rim = disc_sdf(cx, cy, 7.6)
    body = disc_sdf(cx, cy, 6.4)
    shade = vertical(KNOB_LIGHT, KNOB_DARK, 1, 15)
    rows = []
    for y in range(KNOB):
        row = []
        for x in range(KNOB):
            px, py = x + 0.5, y + 0.5
            alpha = clamp01(0.5 - rim(px, py))
            colour = mix(KNOB_RIM, shade(px, py), clamp01(0.5 - body(px, py)))
            if 7 <= x <= 8 and 4 <= y <= 11:
                colour = mix(KNOB_MARK, (120, 70, 10), 0.25 if x == 8 else 0.0)
            row.append((colour, alpha))
        rows.append(row)
    return rows


def knob_over(canvas, knob, x0, y0):
    c = canvas.copy()
    for i, row in enumerate(knob):
        for j, (colour, alpha) in enumerate(row):
            c.put(x0 + j, y0 + i, colour, alpha)
    return c


VOLUME_W, VOLUME_H = 192, 40
VOLUME_FROM, VOLUME_TO, VOLUME_LINE = 33, 154, 23


def speaker(canvas, x, cy, colour, waves):
    fill_polygon(canvas, [(x, cy - 2.5), (x + 3, cy - 2.5), (x + 7, cy - 6), (x + 7, cy + 6),
                          (x + 3, cy + 2.5), (x, cy + 2.5)], flat(colour))
    for k in range(waves):
        r0 = 9 + 3.2 * k
        ring = lambda px, py, r0=r0: abs(math.hypot(px - (x + 3), py - cy) - r0) - 0.7
        in_arc = lambda px, py: abs(math.atan2(py - cy, px - (x + 3))) < 0.75
        canvas.shape((int(x), int(cy - r0 - 2), int(x + r0 + 6), int(cy + r0 + 2)),
                     lambda px, py, ring=ring: clamp01(0.5 - ring(px, py)) if in_arc(px, py) else 0.0,
                     flat(colour))


def draw_volume_background():
    c = Canvas(VOLUME_W, VOLUME_H)
    c.shape((0, 0, VOLUME_W - 1, VOLUME_H - 1), lambda x, y: 1.0,
            vertical(BODY_TOP, BODY_BOTTOM, 0, VOLUME_H))
    recess(c, 5, 5, VOLUME_W - 6, VOLUME_H - 6, 4, flat(LCD))
    speaker(c, 10, VOLUME_LINE + 0.5, LOGO_SUB, 0)
    speaker(c, 163, VOLUME_LINE + 0.5, LOGO_SUB, 2)
    fill_round_box(c, VOLUME_FROM - 3, VOLUME_LINE - 2, VOLUME_TO + 3, VOLUME_LINE + 2, 2, flat(GROOVE_LIGHT))
    fill_round_box(c, VOLUME_FROM - 3, VOLUME_LINE - 2, VOLUME_TO + 3, VOLUME_LINE + 1, 2, flat(GROOVE))
    fill_round_box(c, VOLUME_FROM - 2, VOLUME_LINE - 1, VOLUME_TO + 2, VOLUME_LINE, 1, flat(GROOVE_FILL))
    for k in range(9):
        x = round(VOLUME_FROM + (VOLUME_TO - VOLUME_FROM) * k / 8)
        length = 3 if k % 4 == 0 else 2
        for y in range(VOLUME_LINE + 5, VOLUME_LINE + 5 + length):
            c.put(x, y, TICK)
    return c


# ---------------------------------------------------------------------------------------
# Palette, colour table and files


def to8(colour):
    return tuple(max(0, min(255, int(round(v)))) for v in colour)


def median_cut(histogram, count):
    """histogram: {colour: weight}. Returns up to count colours."""
    boxes = [list(histogram.items())]
    while len(boxes) < count:
        best, best_score = None, -1
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            spans = [max(c[k] for c, _ in box) - min(c[k] for c, _ in box) for k in range(3)]
            weight = sum(w for _, w in box)
            score = max(spans) * weight ** 0.5
            if score > best_score:
                best, best_score = i, score
        if best is None:
            break
        box = boxes.pop(best)
        spans = [max(c[k] for c, _ in box) - min(c[k] for c, _ in box) for k in range(3)]
        axis = spans.index(max(spans))
        box.sort(key=lambda e: e[0][axis])
        total = sum(w for _, w in box)
        acc, cut = 0, 1
        for i, (_, w) in enumerate(box):
            acc += w
            if acc >= total / 2:
                cut = max(1, min(len(box) - 1, i + 1))
                break
        boxes += [box[:cut], box[cut:]]
    result = []
    for box in boxes:
        total = sum(w for _, w in box)
        result.append(tuple(int(round(sum(c[k] * w for c, w in box) / total)) for k in range(3)))
    return result


FIRST_INDEX, LAST_INDEX = 16, 254


def build_palette(pictures):
    histogram = {}
    for picture in pictures:
        for row in picture.px:
            for colour in row:
                key = to8(colour)
                histogram[key] = histogram.get(key, 0) + 1
    weighted = {c: w ** 0.5 for c, w in histogram.items()}
    colours = median_cut(weighted, LAST_INDEX - FIRST_INDEX + 1)
    palette = [(0, 0, 0)] * 256
    for i, colour in enumerate(colours):
        palette[FIRST_INDEX + i] = colour
    return palette


class Quantiser:
    def __init__(self, palette):
        self.palette = palette
        self.cache = {}

    def index(self, colour):
        key = to8(colour)
        found = self.cache.get(key)
        if found is None:
            r, g, b = key
            found = min(range(FIRST_INDEX, LAST_INDEX + 1),
                        key=lambda i: (2 * (self.palette[i][0] - r) ** 2 + 4 * (self.palette[i][1] - g) ** 2
                                       + 3 * (self.palette[i][2] - b) ** 2))
            self.cache[key] = found
        return found


def colour_table(quantiser):
    """Entry b x 1024 + g x 32 + r: the palette index for 5-bit blue, green, red. The
    blend produces (8-bit mix x 255) >> 11, so level v stands for about (v + 0.5) x 8.03."""
    level = [min(255.0, (v + 0.5) * 2048 / 255) for v in range(32)]
    table = bytearray(32768)
    for b in range(32):
        for g in range(32):
            for r in range(32):
                table[b * 1024 + g * 32 + r] = quantiser.index((level[r], level[g], level[b]))
    return bytes(table)


def indices_bottom_up(canvas, quantiser, x0, y0, x1, y1):
    out = bytearray()
    for y in range(y1, y0 - 1, -1):
        for x in range(x0, x1 + 1):
            out.append(quantiser.index(canvas.px[y][x]))
    return out


def skin_bytes(width, height, palette, quantiser, background, elements):
    out = bytearray([width, height])
    for r, g, b in palette:
        out += bytes([b, g, r])
    out += indices_bottom_up(background, quantiser, 0, 0, width - 1, height - 1)
    out.append(len(elements))
    for released, pressed, mask, (x0, y0, x1, y1) in elements:
        out += bytes([x0, height - 1 - y1, x1, height - 1 - y0])
        out += indices_bottom_up(released, quantiser, x0, y0, x1, y1)
        out += indices_bottom_up(pressed, quantiser, x0, y0, x1, y1)
        for y in range(y1, y0 - 1, -1):
            for x in range(x0, x1 + 1):
                out.append(mask[(x, y)])
    out += colour_table(quantiser)
    return bytes(out)


def tga_bytes(knob):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, KNOB, KNOB, 32, 8)
    pixels = bytearray()
    for row in reversed(knob):  # bottom row first
        for colour, alpha in row:
            r, g, b = to8(colour)
            pixels += bytes([b, g, r, int(round(alpha * 255))])
    footer = struct.pack("<II", 0, 0) + b"TRUEVISION-XFILE.\0"
    return header + bytes(pixels) + footer


def png_bytes(rows):
    """rows: list of lists of (r, g, b) 0..255, top row first."""
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    height, width = len(rows), len(rows[0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def star_fade(sky):
    """What the star field blends: white fading into the visual area's sky."""
    c = Canvas(64, 1)
    for k in range(64):
        c.px[0][k] = mix((255, 255, 255), sky, k / 63)
    return c


def main():
    args = sys.argv[1:]
    preview = None
    if "--preview" in args:
        i = args.index("--preview")
        preview = args[i + 1]
        del args[i:i + 2]
    out_dir = args[0] if args else os.path.join(ROOT, "data", "skins")
    os.makedirs(out_dir, exist_ok=True)
    font = load_font()

    # Main skin.
    background = draw_main_background(font)
    elements = []
    for index in range(len(MAIN_ELEMENTS)):
        released, rect = draw_element(background, index, False)
        pressed, _ = draw_element(background, index, True)
        elements.append((released, pressed, hit_mask(index), rect))
    # The background shows the released buttons and the status panel plain.
    composed_background = background.copy()
    for released, _, _, (x0, y0, x1, y1) in elements[:4]:
        for y in range(y0, y1 + 1):
            composed_background.px[y][x0:x1 + 1] = released.px[y][x0:x1 + 1]
    knob = draw_knob()
    track = elements[4][0]
    knob_samples = [knob_over(track, knob, x, SLIDER_LINE - 7) for x in (21, 80, 145)]
    sky = [star_fade(mix(SCREEN_TOP, SCREEN_BOTTOM, t)) for t in (0.0, 0.5, 1.0)]
    pictures = [composed_background] + [e[0] for e in elements] + [e[1] for e in elements]
    pictures += knob_samples + sky
    palette = build_palette(pictures)
    quantiser = Quantiser(palette)
    main_skin = skin_bytes(SIZE, SIZE, palette, quantiser, composed_background, elements)
    open(os.path.join(out_dir, "main.qvs"), "wb").write(main_skin)

    # Volume skin.
    volume = draw_volume_background()
    volume_pictures = [volume] + [knob_over(volume, knob, x, VOLUME_LINE - 7) for x in (25, 86, 147)]
    volume_palette = build_palette(volume_pictures)
    volume_quantiser = Quantiser(volume_palette)
    open(os.path.join(out_dir, "volume.qvs"), "wb").write(
        skin_bytes(VOLUME_W, VOLUME_H, volume_palette, volume_quantiser, volume, []))

    open(os.path.join(out_dir, "knob.tga"), "wb").write(tga_bytes(knob))

    if preview:
        os.makedirs(preview, exist_ok=True)

        def quantised(canvas, q):
            return [[q.palette[q.index(c)] for c in row] for row in canvas.px]

        pressed_all = composed_background.copy()
        for _, pressed, _, (x0, y0, x1, y1) in elements:
            for y in range(y0, y1 + 1):
                pressed_all.px[y][x0:x1 + 1] = pressed.px[y][x0:x1 + 1]
        released_all = composed_background
        with_track = composed_background.copy()
        x0, y0, x1, y1 = elements[4][3]
        for y in range(y0, y1 + 1):
            with_track.px[y][x0:x1 + 1] = track.px[y][x0:x1 + 1]
        with_track = knob_over(with_track, knob, 80, SLIDER_LINE - 7)
        for name, canvas, q in (("main-released", released_all, quantiser),
                                ("main-pressed", pressed_all, quantiser),
                                ("main-slider", with_track, quantiser),
                                ("volume", knob_over(volume, knob, 86, VOLUME_LINE - 7), volume_quantiser)):
            rows = quantised(canvas, q)
            scale = 2
            big = [[px for px in row for _ in range(scale)] for row in rows for _ in range(scale)]
            open(os.path.join(preview, name + ".png"), "wb").write(png_bytes(big))


if __name__ == "__main__":
    main()
