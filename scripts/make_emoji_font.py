"""Builds the emoji font the program draws its emoji with, at build time:
    MakeEmojiFont.py <colour emoji font> <EmojiSources.txt> <output font>

Messages carry emoji as the older private-use code points (U+E001 to U+E53E) that phones sent
before Unicode had emoji. No desktop font has glyphs there, so this takes the colour emoji
font's picture of each one's Unicode equivalent (from EmojiSources.txt) and writes a small font,
"Mireval Emoji", that maps the private-use code points to those pictures. The text itself keeps
the private-use characters; Qt's font fallback finds this font for them.
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

FAMILY = "Mireval Emoji"

# The private-use blocks and the Shift_JIS rows they were encoded in: (first code point, lead
# byte, first trail byte). Trail bytes from 0x41 skip 0x7F.
BLOCKS = [(0xE001, 0xF9, 0x41), (0xE101, 0xF7, 0x41), (0xE201, 0xF7, 0xA1),
          (0xE301, 0xF9, 0xA1), (0xE401, 0xFB, 0x41), (0xE501, 0xFB, 0xA1)]


def private_use_code(sjis):
    lead, trail = sjis >> 8, sjis & 0xFF
    for first, block_lead, first_trail in BLOCKS:
        if lead != block_lead or trail < first_trail or trail >= first_trail + 0x5F:
            continue
        index = trail - first_trail
        if first_trail == 0x41:
            if trail == 0x7F:
                return None
            index -= 1 if trail > 0x7F else 0
        return first + index
    return None


def unicode_equivalents(sources_path):
    """{private-use code point: [Unicode code points]} from the last column of EmojiSources."""
    equivalents = {}
    for line in open(sources_path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        sequence, _, _, sjis = line.split(";")
        code = private_use_code(int(sjis, 16)) if sjis else None
        if code is not None:
            equivalents[code] = [int(part, 16) for part in sequence.split()]
    return equivalents


def ligatures(font):
    """{first glyph: [(component glyphs, ligature glyph)]} from the font's ligature lookups."""
    found = {}
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for table in lookup.SubTable:
            table = getattr(table, "ExtSubTable", table)
            for first, entries in getattr(table, "ligatures", {}).items():
                for entry in entries:
                    found.setdefault(first, []).append((entry.Component, entry.LigGlyph))
    return found


def glyph_for(sequence, cmap, ligature_table):
    """The glyph that draws a Unicode sequence, trying it with and without U+FE0F."""
    for codes in (sequence, [c for c in sequence if c != 0xFE0F], [sequence[0], 0xFE0F] +
                  sequence[1:]):
        glyphs = [cmap.get(code) for code in codes]
        if None in glyphs:
            continue
        if len(glyphs) == 1:
            return glyphs[0]
        for components, ligature in ligature_table.get(glyphs[0], []):
            if list(components) == glyphs[1:]:
                return ligature
    return None


def main(source_path, sources_path, output_path):
    font = TTFont(source_path)
    cmap = font.getBestCmap()
    ligature_table = ligatures(font)
    mapping = {}
    for code, sequence in sorted(unicode_equivalents(sources_path).items()):
        glyph = glyph_for(sequence, cmap, ligature_table)
        if glyph is not None:
            mapping[code] = glyph
    options = subset.Options()
    options.layout_features = []
    options.glyph_names = True
    options.notdef_outline = True
    options.drop_tables += ["GSUB", "GPOS", "GDEF"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(glyphs=sorted(set(mapping.values())))
    subsetter.subset(font)

    table = cmap_format_4(4)
    table.platformID, table.platEncID, table.language = 3, 1, 0
    table.cmap = mapping
    unicode_table = cmap_format_4(4)
    unicode_table.platformID, unicode_table.platEncID, unicode_table.language = 0, 3, 0
    unicode_table.cmap = dict(mapping)
    font["cmap"].tables = [unicode_table, table]

    for record in font["name"].names:
        if record.nameID in (1, 4, 16):
            record.string = FAMILY
        elif record.nameID == 6:
            record.string = FAMILY.replace(" ", "")
    font.save(output_path)
    print(f"{output_path}: {len(mapping)} emoji")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
