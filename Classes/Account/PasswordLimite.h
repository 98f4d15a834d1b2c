#pragma once

#include <QString>

// True when `password` is from 6 to 20 characters long, both included.
bool isPasswrodLenghValid(const QString& password);
