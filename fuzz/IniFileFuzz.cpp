// Arbitrary bytes as an INI file, read back through every reader and written to.
#include "FuzzSupport.h"
#include "untIniFile.h"

namespace {

QString iniPath;

// Each "key=value" the section lists is found and read back as listed.
void readSection(const TIniFile& ini, const QString& section)
{
    if (!ini.SectionExists(section))
        __builtin_trap();
    (void)ini.ReadSection(section);
    for (const QString& line : ini.ReadSectionValues(section)) {
        const qsizetype equals = line.indexOf(u'=');
        const QString key = line.left(equals);
        if (!ini.ValueExists(section, key) || ini.ReadString(section, key, QString()) != line.mid(equals + 1))
            __builtin_trap();
        (void)ini.ReadInteger(section, key, 0);
        (void)ini.ReadBool(section, key, false);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    iniPath = fuzz::Prepare() + QStringLiteral("/fuzz.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile(iniPath, fuzz::Bytes(data, size));
    const TIniFile ini(iniPath);
    const QStringList sections = ini.ReadSections();
    for (const QString& section : sections)
        readSection(ini, section);
    // A value written into any file reads back.
    const QString section = QStringLiteral("main");
    const QString key = QStringLiteral("vqs.address");
    const QString value = QStringLiteral("vqs.qirra.example:8102:ssl");
    if (!ini.WriteString(section, key, value) || ini.ReadString(section, key, QString()) != value)
        __builtin_trap();
    if (!ini.DeleteKey(section, key) || (!sections.isEmpty() && !ini.EraseSection(sections.first())))
        __builtin_trap();
    return 0;
}
