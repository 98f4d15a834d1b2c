"""Copies the colour emoji font for the program with pictures that are cheap to read, at build
time:
    make_colour_emoji_font.py <colour emoji font> <emoji_pictures program> <size> <output font>

The colour emoji font draws each emoji from a PNG picture of 136 by 128 pixels (one strike of
109 pixels an em). Qt reads an emoji's picture again each time it lays one out and each time it
draws one, so that every emoji of a text cost the window a PNG decoded (and scaled down: the
window draws emoji at 14 to 30 pixels). The copy holds the same emoji, with the same names,
character map and ligatures, drawn from pictures made for one strike of <size> pixels an em and
kept as plain premultiplied BGRA pixels (bit depth 32, which FreeType copies without decoding):
each picture is scaled by <emoji_pictures> (a Qt program built with the resources), and each
glyph's metrics and the strike's line metrics are scaled with it.
"""
import os
import struct
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.BitmapGlyphMetrics import SmallGlyphMetrics
from fontTools.ttLib.tables.E_B_D_T_ import ebdt_bitmap_format_1

# Glyphs with small metrics and byte-aligned pixels.
PLAIN_PIXELS_FORMAT = 1
BGRA_DEPTH = 32


def scaled(value, factor):
    return int(round(value * factor))


def scale_line_metrics(metrics, factor):
    for name in ("ascender", "descender", "widthMax", "minOriginSB", "minAdvanceSB",
                 "maxBeforeBL", "minAfterBL"):
        setattr(metrics, name, scaled(getattr(metrics, name), factor))


def plain_glyph(font, old, factor, pixels_path):
    """A glyph of the pixels that <emoji_pictures> wrote, with `old`'s metrics scaled."""
    with open(pixels_path, "rb") as pixels:
        data = pixels.read()
    width, height = struct.unpack("<II", data[:8])
    metrics = SmallGlyphMetrics()
    metrics.width, metrics.height = width, height
    metrics.BearingX = scaled(old.metrics.BearingX, factor)
    metrics.BearingY = scaled(old.metrics.BearingY, factor)
    metrics.Advance = scaled(old.metrics.Advance, factor)
    glyph = ebdt_bitmap_format_1(b"", font)
    glyph.metrics = metrics
    glyph.imageData = data[8:]
    return glyph


def main(source_path, pictures_program, size, output_path):
    font = TTFont(source_path)
    strikes = font["CBLC"].strikes
    if len(strikes) != 1:
        sys.exit(f"{source_path}: one strike expected, found {len(strikes)}")
    strike = strikes[0]
    table = strike.bitmapSizeTable
    factor = int(size) / table.ppemY
    glyphs = font["CBDT"].strikeData[0]
    names = sorted(glyphs)
    with tempfile.TemporaryDirectory() as folder:
        for index, name in enumerate(names):
            with open(os.path.join(folder, f"{index}.png"), "wb") as picture:
                picture.write(glyphs[name].imageData)
        subprocess.run([pictures_program, folder, repr(factor)], check=True,
                       stdout=subprocess.DEVNULL)
        for index, name in enumerate(names):
            glyphs[name] = plain_glyph(font, glyphs[name], factor,
                                       os.path.join(folder, f"{index}.bgra"))
    table.ppemX = table.ppemY = int(size)
    table.bitDepth = BGRA_DEPTH
    scale_line_metrics(table.hori, factor)
    scale_line_metrics(table.vert, factor)
    for subtable in strike.indexSubTables:
        subtable.imageFormat = PLAIN_PIXELS_FORMAT
    font.save(output_path)
    print(f"{output_path}: {len(names)} pictures for {size} pixels an em")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
