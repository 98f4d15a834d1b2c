"""Copies one of the window's text fonts for the program, at build time:
    make_text_font.py <text font> <colour emoji font> <emoji-data.txt> <output font>

The text fonts (DejaVu Sans, WenQuanYi Micro Hei) carry black-and-white drawings of some emoji
(the faces from U+1F600, hearts, suns, hands). Qt takes each character from the first family
that has it, so a typed or received emoji would draw in black and white from them although the
colour emoji font has its picture. The copy is the same font with those characters taken out of
its character map, so that Qt's fallback finds the colour font for them:
- every character that Unicode draws as a picture by default (Emoji_Presentation);
- the emoji of the Miscellaneous Symbols and Dingbats blocks (U+2600 to U+27BF: the smiling face,
  the heart, the sun, the victory hand), which phones' emoji keyboards send, some with U+FE0F
  behind them; a font cannot tell the two apart, and in a chat the picture is what was meant.
Other symbols with an emoji picture (digits, the copyright sign, arrows) keep the text font's
drawing. A character leaves the text font only when the colour font draws it. Glyphs, names and
metrics are untouched.
"""
import sys

from fontTools.ttLib import TTCollection, TTFont

PICTURE_BLOCKS = range(0x2600, 0x27C0)


def emoji_properties(path):
    """{property: set of code points} for Emoji and Emoji_Presentation in emoji-data.txt."""
    found = {"Emoji": set(), "Emoji_Presentation": set()}
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        codes, prop = (part.strip() for part in line.split(";"))
        if prop not in found:
            continue
        first, _, last = codes.partition("..")
        found[prop].update(range(int(first, 16), int(last or first, 16) + 1))
    return found


def pictures(colour_font_path, emoji_data_path):
    """The code points that the colour font draws in place of the text fonts."""
    properties = emoji_properties(emoji_data_path)
    chosen = properties["Emoji_Presentation"] | {
        code for code in properties["Emoji"] if code in PICTURE_BLOCKS}
    colour = TTFont(colour_font_path, lazy=True).getBestCmap()
    return {code for code in chosen if code in colour}


def without(font, codes):
    """Takes `codes` out of every character map of `font`; how many it had."""
    removed = set()
    for table in font["cmap"].tables:
        for code in codes & set(table.cmap):
            del table.cmap[code]
            removed.add(code)
    return len(removed)


def main(text_font_path, colour_font_path, emoji_data_path, output_path):
    codes = pictures(colour_font_path, emoji_data_path)
    if text_font_path.lower().endswith(".ttc"):
        collection = TTCollection(text_font_path, lazy=True)
        removed = sum(without(font, codes) for font in collection.fonts)
        collection.save(output_path)
    else:
        font = TTFont(text_font_path, lazy=True)
        removed = without(font, codes)
        font.save(output_path)
    print(f"{output_path}: {removed} emoji handed to the colour font")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
