#pragma once

// The lower-case first letter of the Mandarin reading of a CJK character (U+4E00 to U+9FA5),
// as used to sort names into alphabetical sections. An ASCII character comes back as itself;
// any other character, and a CJK character without a reading, gives '#'.
char PinyinFirstLetter(char16_t character);
