#!/usr/bin/env python3
"""Draws the branding pictures of the SALVIQ edition as 24-bit BMP files.

Usage: draw_pictures.py <output folder>

Every picture is drawn from a few shapes, so the set can be regenerated and
changed here. Magenta (FF00FF) fills the parts that are meant to be
transparent: the program treats that colour as see-through in tool bar
glyphs, image lists and transparent logos.
"""
import os
import struct
import sys

MAGENTA = (255, 0, 255)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
NAVY = (30, 74, 122)
BLUE = (52, 120, 200)
SKY = (170, 205, 240)
YELLOW = (240, 200, 60)
ORANGE = (235, 140, 40)
RED = (205, 40, 40)
GREEN = (40, 160, 70)
GREY = (150, 150, 150)
DARK = (70, 70, 70)
PAPER = (250, 250, 245)

# A 5x7 font for the few texts on the pictures.
FONT = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'Q': ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'W': ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    'Y': ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    'C': ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    'G': ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    'K': ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'H': ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    '?': ["01110", "10001", "00001", "00110", "00100", "00000", "00100"],
    ' ': ["00000"] * 7,
}


class Canvas:
    def __init__(self, width, height, background):
        self.width = width
        self.height = height
        self.pixels = [[background] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fills the rectangle from (x0, y0) to (x1, y1), both included."""
        for y in range(max(0, y0), min(self.height, y1 + 1)):
            row = self.pixels[y]
            for x in range(max(0, x0), min(self.width, x1 + 1)):
                row[x] = colour

    def frame(self, x0, y0, x1, y1, colour):
        self.rect(x0, y0, x1, y0, colour)
        self.rect(x0, y1, x1, y1, colour)
        self.rect(x0, y0, x0, y1, colour)
        self.rect(x1, y0, x1, y1, colour)

    def circle(self, cx, cy, r, colour):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, colour)

    def line(self, x0, y0, x1, y1, colour, thickness=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i // steps
            y = y0 + (y1 - y0) * i // steps
            self.rect(x - thickness // 2, y - thickness // 2,
                      x + (thickness - 1) // 2, y + (thickness - 1) // 2, colour)

    def gradient(self, top, bottom):
        for y in range(self.height):
            t = y / max(1, self.height - 1)
            colour = tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
            self.rect(0, y, self.width - 1, y, colour)

    def text(self, x, y, text, colour, scale=1):
        for ch in text.upper():
            glyph = FONT.get(ch, FONT[' '])
            for gy, bits in enumerate(glyph):
                for gx, bit in enumerate(bits):
                    if bit == '1':
                        self.rect(x + gx * scale, y + gy * scale,
                                  x + gx * scale + scale - 1, y + gy * scale + scale - 1, colour)
            x += 6 * scale

    def save(self, path):
        row_size = (self.width * 3 + 3) & ~3
        data = bytearray()
        for row in reversed(self.pixels):
            line = bytearray()
            for r, g, b in row:
                line += bytes((b, g, r))
            line += b'\0' * (row_size - len(line))
            data += line
        header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
        info = struct.pack('<IiiHHIIiiII', 40, self.width, self.height, 1, 24, 0,
                           len(data), 2835, 2835, 0, 0)
        with open(path, 'wb') as f:
            f.write(header + info + data)


def text_width(text, scale):
    return len(text) * 6 * scale - scale


# Shapes scaled to the picture: s is the side of a square icon.

def draw_page(c, s, colour=PAPER):
    m = s // 8
    c.rect(m * 2, m, s - m * 2, s - m, colour)
    c.frame(m * 2, m, s - m * 2, s - m, DARK)
    c.rect(s - m * 4, m, s - m * 2, m * 3, SKY)
    for y in range(m * 4, s - m * 2, max(2, m)):
        c.rect(m * 3, y, s - m * 3, y, GREY)


def draw_folder(c, s, colour=YELLOW, open_=False):
    m = s // 8
    c.rect(m, m * 2, m * 4, m * 3, colour)
    c.rect(m, m * 3, s - m, s - m * 2, colour)
    c.frame(m, m * 3, s - m, s - m * 2, DARK)
    if open_:
        c.rect(m * 2, m * 4, s - m // 2 - 1, s - m * 2, ORANGE)
        c.frame(m * 2, m * 4, s - m // 2 - 1, s - m * 2, DARK)


def draw_drive(c, s, kind):
    m = s // 8
    if kind == 'cdrom':
        c.circle(s // 2, s // 2, s // 2 - m, GREY)
        c.circle(s // 2, s // 2, s // 2 - m * 2, SKY)
        c.circle(s // 2, s // 2, max(1, m), MAGENTA)
        return
    body = {'fixed': DARK, 'removable': BLUE, 'network': GREEN}[kind]
    c.rect(m, m * 3, s - m - 1, s - m * 3, body)
    c.frame(m, m * 3, s - m - 1, s - m * 3, BLACK)
    c.rect(s - m * 3, s - m * 4, s - m * 2, s - m * 4 + max(0, m // 2), GREEN)
    if kind == 'network':
        c.rect(s // 2, s - m * 3, s // 2, s - 1, BLACK)
        c.rect(m, s - 1, s - m - 1, s - 1, BLACK)


def overlay_cross(c, s):
    m = s // 8
    c.line(s // 2, s // 2, s - m, s - m, RED, max(1, s // 10))
    c.line(s - m, s // 2, s // 2, s - m, RED, max(1, s // 10))


def overlay_found(c, s):
    m = s // 8
    c.circle(s - m * 2, s - m * 2, m * 2, GREEN)
    c.rect(s - m * 3, s - m * 2, s - m, s - m * 2, WHITE)
    c.rect(s - m * 2, s - m * 3, s - m * 2, s - m, WHITE)


def overlay_lost(c, s):
    m = s // 8
    c.circle(s - m * 2, s - m * 2, m * 2, ORANGE)
    c.rect(s - m * 2, s - m * 3, s - m * 2, s - m * 2, WHITE)


def draw_recycle(c, s):
    m = s // 8
    c.rect(m * 2, m * 2, s - m * 2, m * 3, GREY)
    c.rect(m * 3, m * 3, s - m * 3, s - m, SKY)
    c.frame(m * 3, m * 3, s - m * 3, s - m, DARK)
    for x in range(m * 4, s - m * 3, max(2, m)):
        c.rect(x, m * 4, x, s - m * 2, DARK)


def draw_glyph(c, s, colour, symbol):
    """A round badge with a symbol: the menu and tool bar pictures."""
    m = s // 8
    c.circle(s // 2, s // 2, s // 2 - 1, colour)
    w = max(1, s // 8)
    if symbol == 'plus':
        c.rect(s // 2 - w // 2, m * 2, s // 2 + w // 2, s - m * 2, WHITE)
        c.rect(m * 2, s // 2 - w // 2, s - m * 2, s // 2 + w // 2, WHITE)
    elif symbol == 'arrow':
        c.line(m * 2, s // 2, s - m * 2, s // 2, WHITE, w)
        c.line(s - m * 2, s // 2, s // 2, m * 2, WHITE, w)
        c.line(s - m * 2, s // 2, s // 2, s - m * 2, WHITE, w)
    elif symbol == 'up':
        c.line(s // 2, s - m * 2, s // 2, m * 2, WHITE, w)
        c.line(s // 2, m * 2, m * 2, s // 2, WHITE, w)
        c.line(s // 2, m * 2, s - m * 2, s // 2, WHITE, w)
    elif symbol == 'down':
        c.line(s // 2, m * 2, s // 2, s - m * 2, WHITE, w)
        c.line(s // 2, s - m * 2, m * 2, s // 2, WHITE, w)
        c.line(s // 2, s - m * 2, s - m * 2, s // 2, WHITE, w)
    elif symbol == 'lens':
        c.circle(s // 2 - m, s // 2 - m, m * 2, WHITE)
        c.circle(s // 2 - m, s // 2 - m, max(1, m), colour)
        c.line(s // 2, s // 2, s - m * 2, s - m * 2, WHITE, w)
    elif symbol == 'cross':
        c.line(m * 2, m * 2, s - m * 2, s - m * 2, WHITE, w)
        c.line(s - m * 2, m * 2, m * 2, s - m * 2, WHITE, w)
    elif symbol == 'lines':
        for y in range(m * 2, s - m * 2, max(2, m + 1)):
            c.rect(m * 2, y, s - m * 2, y + w // 2, WHITE)
    elif symbol == 'grid':
        for y in (m * 2, s // 2 + 1):
            for x in (m * 2, s // 2 + 1):
                c.rect(x, y, x + m * 2 - 1, y + m * 2 - 1, WHITE)
    elif symbol == 'info':
        c.rect(s // 2 - w // 2, s // 2 - m, s // 2 + w // 2, s - m * 2, WHITE)
        c.rect(s // 2 - w // 2, m * 2, s // 2 + w // 2, m * 2 + w, WHITE)
    elif symbol == 'question':
        c.text(s // 2 - 2 * max(1, s // 16), m, '?', WHITE, max(1, s // 16))
    elif symbol == 'dot':
        c.circle(s // 2, s // 2, m * 2, WHITE)


MENU = {
    'meditinvertsel': (BLUE, 'cross'), 'meditselectall': (BLUE, 'grid'),
    'mhelplaunchwizard': (GREEN, 'arrow'), 'mhelptopics': (BLUE, 'question'),
    'mhelpwebsite': (NAVY, 'dot'), 'minfodrive': (DARK, 'info'),
    'minfosystem': (NAVY, 'info'), 'mobjexit': (RED, 'cross'),
    'mobjfindfiles': (ORANGE, 'lens'), 'mobjopendrive': (GREEN, 'plus'),
    'mobjoptions': (GREY, 'grid'), 'mobjprintfilelist': (DARK, 'lines'),
    'mobjproperties': (GREY, 'info'), 'mobjrename': (ORANGE, 'lines'),
    'mobjsaveandview': (GREEN, 'lens'), 'mobjsavefilelist': (GREEN, 'lines'),
    'mobjsaveto': (GREEN, 'down'), 'mobjviewasfile': (BLUE, 'dot'),
    'mobjviewashex': (BLUE, 'grid'), 'mobjviewastext': (BLUE, 'lines'),
    'mtoolsfindlostdata': (ORANGE, 'question'), 'mviewarrangeitems': (GREY, 'lines'),
    'mviewdetails': (GREY, 'lines'), 'mviewlargeicons': (GREY, 'dot'),
    'mviewlist': (GREY, 'lines'), 'mviewsmallicons': (GREY, 'grid'),
    'mopenimagefile': (NAVY, 'plus'), 'msavetoimagefile': (NAVY, 'down'),
    'mrescanlocaldrives': (GREEN, 'arrow'), 'mquickscan': (ORANGE, 'arrow'),
    'mfullscan': (RED, 'lens'),
    'optdisplay': (BLUE, 'grid'), 'optdrvaccess': (DARK, 'dot'),
    'optfiles': (GREEN, 'lines'), 'optscan': (ORANGE, 'lens'),
    'sysinfohardware': (DARK, 'grid'), 'sysinfosoftware': (BLUE, 'lines'),
    'sysinfodrives': (GREY, 'dot'), 'sysinfoenv': (GREEN, 'info'),
}

BUTTONS = {
    'buttonopendrive': (GREEN, 'plus'), 'buttonsaveto': (GREEN, 'down'),
    'buttonfind': (ORANGE, 'lens'), 'buttonfindlostdata': (ORANGE, 'question'),
    'buttonhelp': (BLUE, 'question'), 'buttonview': (BLUE, 'dot'),
    'buttonAbout': (NAVY, 'info'), 'buttonparentdir': (GREY, 'up'),
    'buttonwipe': (RED, 'cross'), 'buttonwizard': (GREEN, 'arrow'),
    'buttonexit': (RED, 'cross'),
    'btnquickscan': (ORANGE, 'arrow'), 'btnfullscan': (RED, 'lens'),
    'btnscanoptions': (GREY, 'grid'), 'btnhelp': (BLUE, 'question'),
    'btnok': (GREEN, 'arrow'), 'btncancel': (RED, 'cross'),
    'btnfindoptions': (GREY, 'down'),
    'wzdarrow': (GREEN, 'arrow'), 'wzdarrow2': (BLUE, 'arrow'),
}

WIZARD_ICONS = {
    'wzddrivenotlisted': ('drive', 'fixed', overlay_lost),
    'wzdwrongformat': ('drive', 'fixed', overlay_cross),
    'wzdfindlostdrives': ('drive', 'fixed', overlay_found),
    'wzdsavefiles': ('glyph', (GREEN, 'down'), None),
    'wzdfindfiles': ('glyph', (ORANGE, 'lens'), None),
    'wzdanotherdrive': ('drive', 'removable', None),
    'wzdtime': ('glyph', (NAVY, 'dot'), None),
    'drvdlgstatus': ('drive', 'fixed', None),
    'findlostdrive': ('drive', 'fixed', overlay_lost),
    'findcorruptdrive': ('drive', 'fixed', overlay_cross),
}


def item_icon(name, s):
    c = Canvas(s, s, MAGENTA)
    kind = name[2:]
    if kind.startswith('file'):
        draw_page(c, s)
    elif kind.startswith('folder'):
        draw_folder(c, s, open_=kind.startswith('folderopen'))
    elif kind == 'recycle':
        draw_recycle(c, s)
    if kind.endswith('del'):
        overlay_cross(c, s)
    elif kind.endswith('found'):
        overlay_found(c, s)
    return c


def drive_icon(name, s):
    c = Canvas(s, s, MAGENTA)
    for state in ('lost', 'bad', ''):
        if name.startswith('drv' + state):
            kind = name[3 + len(state):]
            break
    draw_drive(c, s, kind)
    if state == 'lost':
        overlay_lost(c, s)
    elif state == 'bad':
        overlay_cross(c, s)
    return c


def glyph(colour, symbol, s):
    c = Canvas(s, s, MAGENTA)
    draw_glyph(c, s, colour, symbol)
    return c


def logo(width, height, background, colour, caption, scale):
    c = Canvas(width, height, background)
    r = height // 2 - 4
    c.circle(r + 6, height // 2, r, colour)
    c.circle(r + 6, height // 2, r // 2, background)
    c.text(2 * r + 14, height // 2 - 7 * scale // 2, caption, colour, scale)
    return c


def banner(width, height, caption, scale):
    c = Canvas(width, height, WHITE)
    c.gradient(NAVY, BLUE)
    c.text((width - text_width(caption, scale)) // 2, height // 3, caption, WHITE, scale)
    return c


def pictures():
    for name, (colour, symbol) in MENU.items():
        yield name, glyph(colour, symbol, 16)
    for name, (colour, symbol) in BUTTONS.items():
        yield name, glyph(colour, symbol, 32 if name.startswith('button') else 24)
    for kind in ('file', 'filedel', 'filefound', 'folder', 'folderdel', 'folderfound',
                 'folderopen', 'folderopendel', 'recycle'):
        yield 'sm' + kind, item_icon('sm' + kind, 16)
        yield 'lg' + kind, item_icon('lg' + kind, 32)
    for state in ('', 'lost', 'bad'):
        for kind in ('removable', 'fixed', 'cdrom', 'network'):
            yield 'drv' + state + kind, drive_icon('drv' + state + kind, 16)
    for name, (shape, arg, overlay) in WIZARD_ICONS.items():
        c = Canvas(48, 48, MAGENTA)
        if shape == 'drive':
            draw_drive(c, 48, arg)
        else:
            draw_glyph(c, 48, arg[0], arg[1])
        if overlay:
            overlay(c, 48)
        yield name, c
    yield 'icon', glyph(NAVY, 'dot', 32)
    yield 'logosmall', logo(160, 48, MAGENTA, NAVY, 'SALVIQ', 3)
    yield 'logobuttonbar', logo(140, 64, WHITE, NAVY, 'SALVIQ', 2)
    update = banner(140, 64, 'UPDATE', 3)
    yield 'btnupdate', update
    yield 'mainbackground', banner(240, 76, 'SALVIQ', 4)
    yield 'languagedlgback', banner(320, 64, 'LANGUAGE', 3)
    yield 'wizardwelcome', banner(164, 314, 'WELCOME', 3)
    yield 'wizardfinish', banner(164, 314, 'SAVE', 3)
    back = Canvas(164, 314, WHITE)
    back.gradient(WHITE, SKY)
    yield 'wizardback', back
    splash = banner(400, 240, 'SALVIQ', 6)
    splash.text((400 - text_width('DATA RECOVERY', 3)) // 2, 150, 'DATA RECOVERY', WHITE, 3)
    yield 'splash', splash


def save_pictures(argv, usage, pictures):
    """Saves each (name, canvas) that pictures() yields as name.bmp in the
    folder argv[1]; writes usage and returns 2 without one."""
    if len(argv) != 2:
        sys.stderr.write(usage)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for name, canvas in pictures():
        canvas.save(os.path.join(out, name + '.bmp'))
    return 0


def main():
    return save_pictures(sys.argv, __doc__, pictures)


if __name__ == '__main__':
    sys.exit(main())
