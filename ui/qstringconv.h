// Conversions between the core's texts (UTF-16 user texts, UTF-8 paths) and
// QString.
#pragma once

#include <QFile>
#include <QString>
#include <string>

inline QString ToQString(const std::u16string& text) { return QString::fromStdU16String(text); }
inline std::u16string FromQString(const QString& text) { return text.toStdU16String(); }

// Paths go through the file-name encoding, so names come back byte for byte.
inline QString PathToQString(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
inline std::string PathFromQString(const QString& path) { return QFile::encodeName(path).toStdString(); }
