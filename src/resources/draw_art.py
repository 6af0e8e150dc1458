#!/usr/bin/env python3
"""Draws Pelmark's bitmap artwork and writes it next to this script.

Every picture is an uncompressed Windows BMP with 4 bits per pixel and the
classic 16-colour VGA palette.  Only the Python standard library is used.

Transparency conventions used by the program:
  * main-window pictures (idle, busy, step1-3): the bottom-left
    pixel's colour is transparent; that colour is MAGENTA and it is never
    used inside the drawings;
  * tree icons (16 x 16): the background is pure BLUE, which is likewise
    kept out of the drawings (DARK_BLUE is used instead).

Run:  python3 draw_art.py
"""

import math
import os
import struct

# --------------------------------------------------------------------------
# Palette
# --------------------------------------------------------------------------

PALETTE = [
    (0x00, 0x00, 0x00),  # 0  black
    (0x80, 0x00, 0x00),  # 1  dark red
    (0x00, 0x80, 0x00),  # 2  dark green
    (0x80, 0x80, 0x00),  # 3  dark yellow (olive)
    (0x00, 0x00, 0x80),  # 4  dark blue
    (0x80, 0x00, 0x80),  # 5  dark magenta
    (0x00, 0x80, 0x80),  # 6  dark cyan
    (0xC0, 0xC0, 0xC0),  # 7  light grey
    (0x80, 0x80, 0x80),  # 8  dark grey
    (0xFF, 0x00, 0x00),  # 9  red
    (0x00, 0xFF, 0x00),  # 10 green
    (0xFF, 0xFF, 0x00),  # 11 yellow
    (0x00, 0x00, 0xFF),  # 12 blue
    (0xFF, 0x00, 0xFF),  # 13 magenta
    (0x00, 0xFF, 0xFF),  # 14 cyan
    (0xFF, 0xFF, 0xFF),  # 15 white
]

(BLACK, DARK_RED, DARK_GREEN, OLIVE, DARK_BLUE, DARK_MAGENTA, DARK_CYAN,
 LIGHT_GREY, DARK_GREY, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN,
 WHITE) = range(16)

# Characters used by the ASCII-art grids.
ASCII_COLOURS = {
    'K': BLACK, 'r': DARK_RED, 'g': DARK_GREEN, 'o': OLIVE,
    'b': DARK_BLUE, 'm': DARK_MAGENTA, 'c': DARK_CYAN, 'L': LIGHT_GREY,
    'D': DARK_GREY, 'R': RED, 'G': GREEN, 'Y': YELLOW, 'B': BLUE,
    'M': MAGENTA, 'C': CYAN, 'W': WHITE,
}

HERE = os.path.dirname(os.path.abspath(__file__))


# --------------------------------------------------------------------------
# Pixel sets ("masks").  Geometry is continuous: pixel (x, y) covers the
# square [x, x+1) x [y, y+1) and its centre is (x + 0.5, y + 0.5).
# --------------------------------------------------------------------------

def ellipse_mask(cx, cy, rx, ry):
    """Pixels whose centres lie inside the ellipse."""
    mask = set()
    for y in range(int(math.floor(cy - ry)) - 1, int(math.ceil(cy + ry)) + 1):
        for x in range(int(math.floor(cx - rx)) - 1, int(math.ceil(cx + rx)) + 1):
            dx = (x + 0.5 - cx) / rx
            dy = (y + 0.5 - cy) / ry
            if dx * dx + dy * dy <= 1.0:
                mask.add((x, y))
    return mask


def circle_mask(cx, cy, r):
    return ellipse_mask(cx, cy, r, r)


def rect_mask(x0, y0, x1, y1):
    """Pixels whose centres lie in the box [x0, x1] x [y0, y1]."""
    mask = set()
    for y in range(int(math.floor(y0)) - 1, int(math.ceil(y1)) + 1):
        for x in range(int(math.floor(x0)) - 1, int(math.ceil(x1)) + 1):
            if x0 <= x + 0.5 <= x1 and y0 <= y + 0.5 <= y1:
                mask.add((x, y))
    return mask


def stroke_mask(points, width):
    """A round-capped polyline of the given width."""
    mask = set()
    r = width / 2.0
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        steps = max(1, int(math.hypot(bx - ax, by - ay) * 4))
        for i in range(steps + 1):
            t = i / steps
            mask |= circle_mask(ax + (bx - ax) * t, ay + (by - ay) * t, r)
    return mask


def polygon_mask(points):
    """Pixels whose centres lie inside the polygon (even-odd rule)."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    mask = set()
    for y in range(int(min(ys)) - 1, int(max(ys)) + 2):
        for x in range(int(min(xs)) - 1, int(max(xs)) + 2):
            px, py = x + 0.5, y + 0.5
            inside = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > py) != (yj > py):
                    if px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                        inside = not inside
                j = i
            if inside:
                mask.add((x, y))
    return mask


NEIGHBOURS4 = ((1, 0), (-1, 0), (0, 1), (0, -1))


def outline_of(mask):
    """Pixels of the mask that touch a pixel outside it."""
    return {(x, y) for (x, y) in mask
            if any((x + dx, y + dy) not in mask for dx, dy in NEIGHBOURS4)}


def dilate(mask, times=1):
    for _ in range(times):
        grown = set(mask)
        for (x, y) in mask:
            for dx, dy in NEIGHBOURS4:
                grown.add((x + dx, y + dy))
        mask = grown
    return mask


def lower_edge(mask):
    """Pixels of the mask whose lower neighbour is outside it."""
    return {(x, y) for (x, y) in mask if (x, y + 1) not in mask}


# --------------------------------------------------------------------------
# Canvas
# --------------------------------------------------------------------------

class Canvas:
    def __init__(self, width, height, background):
        self.width = width
        self.height = height
        self.background = background
        self.pixels = [[background] * width for _ in range(height)]

    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height

    def get(self, x, y):
        if self.inside(x, y):
            return self.pixels[y][x]
        return self.background

    def pixel(self, x, y, colour):
        if self.inside(x, y):
            self.pixels[y][x] = colour

    def fill(self, mask, colour):
        for (x, y) in mask:
            self.pixel(x, y, colour)

    def fill_rect(self, x0, y0, x1, y1, colour):
        """Fills the pixel rectangle with corners (x0, y0)..(x1, y1) inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.pixel(x, y, colour)

    def rect(self, x0, y0, x1, y1, colour):
        self.line(x0, y0, x1, y0, colour)
        self.line(x0, y1, x1, y1, colour)
        self.line(x0, y0, x0, y1, colour)
        self.line(x1, y0, x1, y1, colour)

    def line(self, x0, y0, x1, y1, colour):
        """One-pixel Bresenham line between pixel positions."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx = 1 if x0 < x1 else -1
        sy = 1 if y0 < y1 else -1
        err = dx + dy
        while True:
            self.pixel(x0, y0, colour)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def ascii(self, rows, x0=0, y0=0):
        """Draws an ASCII-art grid; characters not in ASCII_COLOURS are skipped."""
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch in ASCII_COLOURS:
                    self.pixel(x0 + i, y0 + j, ASCII_COLOURS[ch])

    def save(self, name):
        path = os.path.join(HERE, name)
        with open(path, 'wb') as f:
            f.write(bmp_bytes(self))
        return path


def bmp_bytes(canvas):
    """Encodes a canvas as an uncompressed 4-bit BMP with BITMAPINFOHEADER."""
    w, h = canvas.width, canvas.height
    row_size = ((w * 4 + 31) // 32) * 4
    image_size = row_size * h
    offset = 14 + 40 + 16 * 4
    file_header = struct.pack('<2sIHHI', b'BM', offset + image_size, 0, 0, offset)
    info_header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 0, image_size,
                              2835, 2835, 16, 16)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    rows = []
    for y in range(h - 1, -1, -1):           # bottom-up
        line = canvas.pixels[y] + [0]        # pad odd widths to whole bytes
        packed = bytes((line[i] << 4) | line[i + 1] for i in range(0, w, 2))
        rows.append(packed + b'\0' * (row_size - len(packed)))
    return file_header + info_header + palette + b''.join(rows)


# --------------------------------------------------------------------------
# Shared drawing pieces
# --------------------------------------------------------------------------

CYAN_DISCS = {
    'body': [(0.10, CYAN), (0.30, WHITE), (0.68, CYAN), (1.01, DARK_CYAN)],
    'top': CYAN,
    'top_shine': WHITE,
    'ridge': DARK_CYAN,
    'outline': DARK_BLUE,
}


def database(cv, cx, top, rx, ry, height, discs=3, colours=CYAN_DISCS, ridges=True):
    """A stack of discs, the usual picture of a database.

    (cx, top) is the centre of the top ellipse; the bottom ellipse is
    `height` lower.  The body is shaded from left to right.
    """
    bottom = top + height
    body = (ellipse_mask(cx, top, rx, ry)
            | rect_mask(cx - rx, top, cx + rx, bottom)
            | ellipse_mask(cx, bottom, rx, ry))
    for (x, y) in body:
        t = (x + 0.5 - (cx - rx)) / (2.0 * rx)
        for limit, colour in colours['body']:
            if t < limit:
                cv.pixel(x, y, colour)
                break
    # grooves between the discs
    for k in range(1, discs):
        yk = top + height * k / discs
        groove = {p for p in lower_edge(ellipse_mask(cx, yk, rx, ry))
                  if p[1] + 0.5 >= yk and p in body}
        cv.fill(groove, colours['outline'])
        if ridges:
            cv.fill({(x, y + 1) for (x, y) in groove
                     if (x, y + 1) in body and (x, y + 2) in body}, colours['ridge'])
    # the lid
    lid = ellipse_mask(cx, top, rx, ry)
    cv.fill(lid, colours['top'])
    shine = ellipse_mask(cx - rx * 0.25, top - ry * 0.15, rx * 0.45, ry * 0.4)
    cv.fill(shine & lid, colours['top_shine'])
    cv.fill(outline_of(lid), colours['outline'])
    cv.fill(outline_of(body), colours['outline'])
    return body


def outlined_stroke(cv, points, width, colour, edge):
    """A thick polyline in `colour` with a one-pixel `edge` around it."""
    cv.fill(stroke_mask(points, width + 2), edge)
    cv.fill(stroke_mask(points, width), colour)


# --------------------------------------------------------------------------
# Main-window pictures (transparent colour: MAGENTA)
# --------------------------------------------------------------------------

def draw_idle():
    """A database with a green check mark: nothing to do, all is well."""
    cv = Canvas(32, 32, MAGENTA)
    database(cv, 13.5, 6.0, 11, 3.6, 19, ridges=False)
    check = [(16.5, 21.5), (20.5, 26.0), (28.5, 14.0)]
    cv.fill(stroke_mask(check, 7.4), WHITE)
    outlined_stroke(cv, check, 4.2, GREEN, DARK_GREEN)
    return cv


def draw_sheet(cv, x0, y0, x1, y1, damaged_cell=None):
    """A table grid: header band, row-number column, cells with data strokes."""
    cv.fill_rect(x0, y0, x1, y1, WHITE)
    col_w, row_h, head_h, num_w = 15, 8, 9, 8
    cv.fill_rect(x0, y0, x1, y0 + head_h, DARK_BLUE)
    cv.fill_rect(x0, y0 + head_h, x0 + num_w, y1, LIGHT_GREY)
    # grid lines
    for x in range(x0 + num_w, x1, col_w):
        cv.line(x, y0 + head_h, x, y1, LIGHT_GREY)
        cv.line(x, y0, x, y0 + head_h, DARK_CYAN)
    for y in range(y0 + head_h, y1, row_h):
        cv.line(x0, y, x1, y, LIGHT_GREY)
        cv.line(x0 + 2, y + 4, x0 + 5, y + 4, DARK_GREY)      # row number
    cv.line(x0 + num_w, y0 + head_h, x0 + num_w, y1, DARK_GREY)
    # column titles and cell contents
    lengths = [9, 6, 11, 4, 8, 10, 5, 7, 12, 6, 9, 3]
    n = 0
    for ci, x in enumerate(range(x0 + num_w, x1 - 4, col_w)):
        title = lengths[(ci * 5 + 2) % len(lengths)] % 8 + 3
        cv.line(x + 3, y0 + 4, min(x + 3 + title, x1 - 2), y0 + 4, CYAN)
        cv.line(x + 3, y0 + 5, min(x + 3 + title, x1 - 2), y0 + 5, CYAN)
        for ri, y in enumerate(range(y0 + head_h, y1 - 4, row_h)):
            n += 1
            length = lengths[(n * 7 + ci) % len(lengths)]
            colour = BLACK if (ri + ci) % 3 else DARK_GREY
            cv.line(x + 3, y + 4, min(x + 2 + length, x1 - 2, x + col_w - 3), y + 4, colour)
            if damaged_cell == (ci, ri):
                cv.fill_rect(x + 1, y + 1, x + col_w - 1, y + row_h - 1, RED)
                cv.line(x + 3, y + 4, x + 5, y + 2, YELLOW)
                cv.line(x + 5, y + 2, x + 8, y + 6, YELLOW)
                cv.line(x + 8, y + 6, x + 11, y + 3, YELLOW)
    cv.rect(x0, y0, x1, y1, BLACK)


def draw_busy():
    """A magnifying glass over a table and a database: a scan is running."""
    w = h = 105
    scene = Canvas(w, h, MAGENTA)
    # a shadow and the table behind
    scene.fill_rect(27, 7, 101, 75, DARK_GREY)
    draw_sheet(scene, 24, 4, 98, 72, damaged_cell=(1, 3))
    # the database in front, bottom left
    database(scene, 25.5, 62.5, 21, 7.5, 31, discs=3)

    cv = Canvas(w, h, MAGENTA)
    cv.pixels = [row[:] for row in scene.pixels]

    lcx, lcy, r_out, r_in = 56.5, 47.5, 25.0, 20.0
    zoom = 1.7

    # the handle, drawn first so that the rim covers its end
    hx0, hy0 = lcx + 0.70 * r_out, lcy + 0.70 * r_out
    handle_dir = (1 / math.sqrt(2), 1 / math.sqrt(2))
    collar_end = (hx0 + handle_dir[0] * 9, hy0 + handle_dir[1] * 9)
    grip_end = (101.0, 101.0)
    grip = [collar_end, grip_end]
    cv.fill(stroke_mask(grip, 12), BLACK)
    cv.fill(stroke_mask(grip, 10), DARK_RED)
    shine = [(collar_end[0] + 2.0, collar_end[1] - 2.0), (grip_end[0] + 1.5, grip_end[1] - 1.5)]
    cv.fill(stroke_mask(shine, 2.2) & stroke_mask(grip, 9), RED)
    # a metal collar joins the grip to the rim
    collar = [(hx0 - 3 * handle_dir[0], hy0 - 3 * handle_dir[1]), collar_end]
    cv.fill(stroke_mask(collar, 11), BLACK)
    cv.fill(stroke_mask(collar, 9), LIGHT_GREY)
    cv.fill(stroke_mask([(x + 1.4, y - 1.4) for (x, y) in collar], 2.2), WHITE)
    cv.fill(stroke_mask([(x - 2.0, y + 2.0) for (x, y) in collar], 2.2), DARK_GREY)

    # the glass: a magnified view of the scene
    glass = circle_mask(lcx, lcy, r_in)
    for (x, y) in glass:
        sx = lcx + (x + 0.5 - lcx) / zoom
        sy = lcy + (y + 0.5 - lcy) / zoom
        colour = scene.get(int(math.floor(sx)), int(math.floor(sy)))
        cv.pixel(x, y, WHITE if colour == MAGENTA else colour)
    # a reflection on the glass
    for (x, y) in glass:
        dx, dy = x + 0.5 - lcx, y + 0.5 - lcy
        d = math.hypot(dx, dy)
        a = math.degrees(math.atan2(dy, dx))
        if r_in - 5.0 <= d <= r_in - 2.6 and -165 <= a <= -110:
            cv.pixel(x, y, CYAN)

    # the rim, lit from the upper left
    rim = circle_mask(lcx, lcy, r_out) - glass
    for (x, y) in rim:
        dx, dy = x + 0.5 - lcx, y + 0.5 - lcy
        light = (-dx - dy) / (math.hypot(dx, dy) * math.sqrt(2))   # -1..1
        d = math.hypot(dx, dy)
        if d > r_out - 1.0 or d < r_in + 1.0:
            colour = BLACK
        elif light > 0.55:
            colour = WHITE
        elif light > -0.2:
            colour = LIGHT_GREY
        else:
            colour = DARK_GREY
        cv.pixel(x, y, colour)
    return cv


def draw_step(frame):
    """One of three frames: a page being read by a moving scan beam."""
    cv = Canvas(34, 33, MAGENTA)
    x0, y0, x1, y1, fold = 7, 2, 26, 30, 6
    page = polygon_mask([(x0, y0), (x1 + 1 - fold, y0), (x1 + 1, y0 + fold),
                         (x1 + 1, y1 + 1), (x0, y1 + 1)])
    # shadow
    cv.fill({(x + 2, y + 2) for (x, y) in page}, DARK_GREY)
    cv.fill(page, WHITE)
    # header band and data lines
    cv.fill_rect(x0 + 3, y0 + 4, x1 - fold - 1, y0 + 6, DARK_BLUE)
    lengths = [13, 10, 14, 8, 12, 14, 9]
    for i, n in enumerate(lengths):
        y = y0 + 10 + 3 * i
        cv.line(x0 + 3, y, x0 + 3 + n, y, DARK_GREY if i % 2 else BLACK)
    # folded corner
    corner = polygon_mask([(x1 + 1 - fold, y0), (x1 + 1 - fold, y0 + fold),
                           (x1 + 1, y0 + fold)])
    cv.fill(corner, LIGHT_GREY)
    cv.fill(outline_of(page), BLACK)
    cv.line(x1 + 1 - fold, y0, x1 + 1 - fold, y0 + fold, BLACK)
    cv.line(x1 + 1 - fold, y0 + fold, x1, y0 + fold, BLACK)
    # the beam
    by = (9, 16, 23)[frame]
    for y in (by - 1, by + 1):
        for x in range(x0 + 1, x1 + 1):
            if (x, y) in page and cv.get(x, y) == WHITE:
                cv.pixel(x, y, YELLOW)
    cv.line(3, by, 30, by, RED)
    cv.fill_rect(2, by - 1, 3, by + 1, DARK_RED)
    cv.fill_rect(30, by - 1, 31, by + 1, DARK_RED)
    return cv


# --------------------------------------------------------------------------
# Tree icons, 16 x 16 (transparent colour: BLUE, written '.')
# --------------------------------------------------------------------------

def icon(rows):
    assert len(rows) == 16 and all(len(r) == 16 for r in rows), rows
    cv = Canvas(16, 16, BLUE)
    cv.ascii(rows)
    return cv


CLOSED_FOLDER = [
    "................",
    "................",
    "..ooooo.........",
    ".oWWWWWo........",
    "oWYYYYYYoooooo..",
    "oWWWWWWWWWWWWWoK",
    "oWYYYYYYYYYYYYoK",
    "oWYYYYYYYYYYYYoK",
    "oWYYYYYYYYYYYYoK",
    "oWYYYYYYYYYYYYoK",
    "oWYYYYYYYYYYYYoK",
    "oWYYYYYYYYYYYYoK",
    "oWYYYYYYYYYYYYoK",
    "oooooooooooooooK",
    ".KKKKKKKKKKKKKKK",
    "................",
]

OPEN_FOLDER = [
    "................",
    "................",
    "..ooooo.........",
    ".oWWWWWo........",
    "oWYYYYYYooooooo.",
    "oWYYYYYYYYYYYYo.",
    "oWYYYYYYYYYYYYo.",
    "oWYYYYYYYYYYYYo.",
    "oWYYoooooooooooo",
    "oWYoWWWWWWWWWWoK",
    "oWoWYYYYYYYYYoK.",
    "ooWYYYYYYYYYoK..",
    "oWYYYYYYYYYoK...",
    "ooooooooooooK...",
    "................",
    "................",
]

FLOPPY = [
    "................",
    ".KKKKKKKKKKKKK..",
    ".KbbLLLLLLLLbbK.",
    ".KbbLLLLKKLLbbbK",
    ".KbbLLLLKKLLbbbK",
    ".KbbLLLLKKLLbbbK",
    ".KbbLLLLLLLLbbbK",
    ".KbbbbbbbbbbbbbK",
    ".KbbbbbbbbbbbbbK",
    ".KbbWWWWWWWWWbbK",
    ".KbbWDDDDDDDWbbK",
    ".KbbWWWWWWWWWbbK",
    ".KKbWDDDDDWWWbbK",
    ".KbbWWWWWWWWWbbK",
    ".KKKKKKKKKKKKKKK",
    "................",
]

HARD_DISK = [
    "................",
    "................",
    "................",
    "................",
    "....KKKKKKKKKKKK",
    "...KWWWWWWWWWWLK",
    "..KWWWWWWWWWWLLK",
    ".KKKKKKKKKKKKLDK",
    ".KWWWWWWWWWWKDDK",
    ".KLLLLLLLLLLKDDK",
    ".KLGLLLLDDDDKDK.",
    ".KLLLLLLLLLLKK..",
    ".KKKKKKKKKKKK...",
    "................",
    "................",
    "................",
]

NETWORK_DRIVE = [
    "................",
    "....KKKKKKKKKKKK",
    "...KWWWWWWWWWWLK",
    "..KWWWWWWWWWWLLK",
    ".KKKKKKKKKKKKLDK",
    ".KWWWWWWWWWWKDDK",
    ".KLLLLLLLLLLKDDK",
    ".KLGLLLLDDDDKDK.",
    ".KLLLLLLLLLLKK..",
    ".KKKKKKKKKKKK...",
    "......KgK.......",
    "......KgK.......",
    "KKKKKKKgKKKKKKKK",
    "gGGGGGGGGGGGGGGg",
    "KKKKKKKKKKKKKKKK",
    "................",
]

RAM_MODULE = [
    "................",
    "................",
    "................",
    "GGGGGGGGGGGGGGGg",
    "GKKKKgKKKKgKKKKg",
    "GKDKKgKDKKgKDKKg",
    "GKKKKgKKKKgKKKKg",
    "GKKKKgKKKKgKKKKg",
    "Gggggggggggggggg",
    "Gggggggggggggggg",
    "gYgYgYg..gYgYgYg",
    "gYgYgYg..gYgYgYg",
    "................",
    "................",
    "................",
    "................",
]


def draw_cdrom():
    """A compact disc seen from the front."""
    cv = Canvas(16, 16, BLUE)
    cx = cy = 8.0
    disc = circle_mask(cx, cy, 7.3)
    for (x, y) in disc:
        dx, dy = x + 0.5 - cx, y + 0.5 - cy
        a = math.degrees(math.atan2(dy, dx)) % 180
        if 22 <= a < 34:
            colour = CYAN
        elif 34 <= a < 56:
            colour = WHITE
        elif 56 <= a < 68:
            colour = YELLOW
        else:
            colour = LIGHT_GREY
        cv.pixel(x, y, colour)
    cv.fill(outline_of(disc), DARK_GREY)
    hub = circle_mask(cx, cy, 3.0)
    cv.fill(hub, WHITE)
    cv.fill(outline_of(hub), DARK_GREY)
    cv.fill(circle_mask(cx, cy, 1.2), BLUE)      # the hole shows through
    return cv


# --------------------------------------------------------------------------

PICTURES = [
    ('idle.bmp', draw_idle),
    ('busy.bmp', draw_busy),
    ('step1.bmp', lambda: draw_step(0)),
    ('step2.bmp', lambda: draw_step(1)),
    ('step3.bmp', lambda: draw_step(2)),
    ('closedfolder.bmp', lambda: icon(CLOSED_FOLDER)),
    ('openfolder.bmp', lambda: icon(OPEN_FOLDER)),
    ('floppy.bmp', lambda: icon(FLOPPY)),
    ('hard.bmp', lambda: icon(HARD_DISK)),
    ('network.bmp', lambda: icon(NETWORK_DRIVE)),
    ('cdrom.bmp', draw_cdrom),
    ('ram.bmp', lambda: icon(RAM_MODULE)),
]


def main():
    for name, draw in PICTURES:
        path = draw().save(name)
        print('wrote', path)


if __name__ == '__main__':
    main()
