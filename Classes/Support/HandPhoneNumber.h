#pragma once

#include <QString>

// Rules for mobile phone numbers: validity, the masked display form, and MD5 text.
class HandPhoneNumber {
  public:
    // True when the whole text is an 11-digit number with one of the mobile prefixes.
    static bool checkPhoneNumber(const QString& number);
    // An 11-character number with its 4th to 7th characters shown as "****"; any other text,
    // and the stock-news account's number, unchanged. A null text gives a null text.
    static QString setNumberDisplay(const QString& number);
    // The 32 lower-case hexadecimal characters of the MD5 digest of the text's UTF-8 bytes;
    // null for a null or empty text.
    static QString stringMD5(const QString& text);
    // The stock-news account's number, which is always shown in full (configuration; empty
    // until set).
    static void setStockNewsNumber(const QString& number);
    static QString stockNewsNumber();
};
