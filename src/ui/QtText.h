#pragma once
// Between the program's texts (UTF-8 bytes) and Qt's: the windows show
// text as QString, and keep bytes for everything that reaches a file.

#include <QString>

#include <string>

// A literal of the program's, in UTF-8.
inline QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// What a control shows, as the bytes the core works with.
inline std::string Bytes(const QString& text)
{
    return text.toUtf8().toStdString();
}
