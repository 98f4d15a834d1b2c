/*
 * Length rule the password screen checks before any password leaves it; size() counts QString
 * UTF-16 units.
 */
#include "Classes/Account/PasswordLimite.h"

bool isPasswrodLenghValid(const QString& password) {
    constexpr qsizetype shortest = 6;
    constexpr qsizetype longest = 20;
    return password.size() >= shortest && password.size() <= longest;
}
