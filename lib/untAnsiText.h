#pragma once

#include <QByteArray>
#include <QString>

// Texts that peers write in the Windows code page of the program's users
// (CP949, the superset of EUC-KR): web pages without a charset, file-transfer
// frames and relay messages.

// An invalid byte becomes U+FFFD; a sequence cut at the end is dropped.
QString DecodeCp949(const QByteArray& bytes);
// A character the code page lacks becomes "?", as the Windows conversion writes it.
QByteArray EncodeCp949(const QString& text);
