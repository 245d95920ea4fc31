#include "untSharedRoutines.h"

QString EscapeForScript(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(QStringLiteral("\\\\\\\\n"), QStringLiteral("<br>"));
    escaped.replace(QStringLiteral("\\n"), QStringLiteral("<br>"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return escaped;
}
