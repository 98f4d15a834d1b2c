/*
 * Looks up a CJK character's initial in a generated table indexed from U+4E00.
 */
#include "Classes/Support/PinyinFirstLetter.h"

#include "PinyinInitials.inc"

namespace {
constexpr char16_t kFirstCharacter = 0x4E00;
constexpr char16_t kLastCharacter = 0x9FA5;
static_assert(sizeof(kPinyinInitials) == kLastCharacter - kFirstCharacter + 2,
              "one letter per character and the closing zero byte");
}  // namespace

char PinyinFirstLetter(char16_t character) {
    if (character >= kFirstCharacter && character <= kLastCharacter) {
        // U+4E00 reads index 0 and U+9FA5 reads index 20901.
        return kPinyinInitials[character - kFirstCharacter];
    }
    // ASCII comes back unchanged, so 'A' stays upper case.
    return character < 0x80 ? static_cast<char>(character) : '#';
}
