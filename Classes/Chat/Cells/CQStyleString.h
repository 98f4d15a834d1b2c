#pragma once

#include <QString>

// A stretch of a text, in UTF-16 units.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    bool operator==(const TextRange&) const = default;
};

// One link of a link text view: its text and where it lies in the view's text.
struct CQStyleString {
    QString text;
    TextRange linkRang;

    bool operator==(const CQStyleString&) const = default;
};
