// qirra-testplugin: a plug-in program of ours for the tests, installer and
// uninstaller in one.
//   --install <pid>   copies itself and its signature into plugin/<pid>/ of the data root
//   /silent           removes the installed program and its signature (the uninstaller)
//   <anything else>   asks the running Qirra who is signed in and writes the
//                     answer beside itself (TestPlugin::HandShakeFile)
#include "VqUtils.h"
#include "untPluginHandShake.h"
#include "untProgramStartup.h"
#include "untTestPlugin.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

bool copyReplacing(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

int install(const QString& pid)
{
    const QString self = QCoreApplication::applicationFilePath();
    const QString folder = GetDataRoot() + QStringLiteral("/plugin/") + pid;
    const QString program = folder + u'/' + QLatin1String(TestPlugin::ProgramName);
    if (!MakePrivateFolder(folder) || !copyReplacing(self, program) ||
        !copyReplacing(self + QStringLiteral(".sig"), program + QStringLiteral(".sig")))
        return 1;
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return 0;
}

int uninstall()
{
    const QString self = QCoreApplication::applicationFilePath();
    QFile::remove(self + QStringLiteral(".sig"));
    return QFile::remove(self) ? 0 : 1;
}

int handShake()
{
    const TPluginHandShakeRequest request{QString::fromLatin1(TestPlugin::PluginId),
                                          qEnvironmentVariable(PluginNonceVariable)};
    const std::optional<TPluginIdentity> identity = RequestPluginIdentity(InstanceSocketPath(), request);
    if (!identity)
        return 1;
    const QByteArray tokenDigest =
        identity->Token.isEmpty()
            ? QByteArray()
            : QCryptographicHash::hash(identity->Token.toUtf8(), QCryptographicHash::Sha256).toHex();
    QSaveFile file(QCoreApplication::applicationDirPath() + u'/' + QLatin1String(TestPlugin::HandShakeFile));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(identity->UserId.toUtf8() + '\n' + identity->UserName.toUtf8() + '\n' + tokenDigest + '\n');
    return file.commit() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments.at(1) == u"--install")
        return install(arguments.at(2));
    if (arguments.size() == 2 && arguments.at(1) == u"/silent")
        return uninstall();
    return handShake();
}
