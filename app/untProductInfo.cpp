/*
 * Supplies the product's two names and the build number, the version string's fourth part.
 */
#include "untProductInfo.h"

#include "VqUtils.h"

QString ProductName()
{
    return QStringLiteral("키라");
}

QString ProductNameLatin()
{
    return QStringLiteral("Qirra");
}

int ProgramBuildNumber()
{
    return StrToIntDef(QString::fromLatin1(QIRRA_VERSION).section(u'.', 3, 3), 0);
}
