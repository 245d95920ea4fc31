/*
 * Runs the small command scripts of the updater, one command per line. A file is decoded and split
 * into lines, a line into tokens, and runLine passes them to the method for its command. Paths in
 * the commands go through inside, which turns them into paths below the root folder or throws.
 * Failures are thrown as exceptions and caught in runLine, so a bad line is logged and skipped
 * while the rest of the script still runs.
 */
#include "VqScript.h"

#include "VqUtils.h"
#include "untConfinedPath.h"
#include "untVqLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

#include <dlfcn.h>

#include <stdexcept>

namespace {

QString token(const QStringList& tokens, int index)
{
    // A missing token reads as empty, so the commands need no length checks of their own.
    return index < tokens.size() ? tokens.at(index) : QString();
}

// Characters below 33 count as blanks at both ends of a line.
QString trimmed(const QString& line)
{
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && line.at(first).unicode() < 33)
        ++first;
    while (last > first && line.at(last - 1).unicode() < 33)
        --last;
    return line.mid(first, last - first);
}

// The per-user registration of a library: what its DllInstall(true, "user") records.
bool installLibrary(const QString& path)
{
    // RTLD_NOW resolves all symbols at load, so a library with missing dependencies fails here and
    // not in the middle of its installation.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    using TDllInstall = int (*)(bool, const char*);
    const auto install = reinterpret_cast<TDllInstall>(dlsym(library, "DllInstall"));
    // A library without DllInstall counts as not installed, and so does a negative result. Either
    // way it is closed again below.
    const bool installed = install && install(true, "user") >= 0;
    dlclose(library);
    return installed;
}

} // namespace

TVqScript::TVqScript(QString rootFolder) : FRootFolder(std::move(rootFolder)) {}

void TVqScript::RunScriptFile(const QString& fileName) const
{
    QFile file(fileName);
    // A script is optional: a missing one is passed over without a log entry, unlike one that
    // exists but cannot be opened.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        Logger().e(QStringLiteral("Script %1 cannot be read: %2").arg(fileName, file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    // A byte order mark selects the encoding, for example UTF-16; without one the text is read as
    // UTF-8.
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(marked.value_or(QStringConverter::Utf8));
    RunScriptText(decoder.decode(bytes));
}

void TVqScript::RunScriptText(const QString& text) const
{
    // The pair comes first in the pattern, so a Windows line end counts as one break and not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineBreak);
    for (const QString& line : lines)
        runLine(line);
}

QStringList TVqScript::Tokens(const QString& line)
{
    const QString text = trimmed(line);
    if (text.isEmpty())
        return {};
    // Each single space separates, so two in a row give an empty token between them. "file copy
    // a.txt b.txt" becomes FILE, COPY, a.txt, b.txt, with the file names left as written.
    QStringList tokens = text.split(u' ');
    tokens[0] = tokens[0].toUpper();
    // Token 1 is a sub-command only for these; for RUN and REGSVR32 it is a path and keeps its case.
    static const QStringList withSubCommand{QStringLiteral("FILE"), QStringLiteral("DIR"),
                                            QStringLiteral("API")};
    if (tokens.size() > 1 && withSubCommand.contains(tokens[0]))
        tokens[1] = tokens[1].toUpper();
    return tokens;
}

void TVqScript::runLine(const QString& line) const
{
    const QStringList tokens = Tokens(line);
    const QString command = token(tokens, 0);
    if (command.isEmpty() || command.startsWith(u'#'))
        return;
    // The try block covers one line, which keeps a failure from ending the script. An unknown
    // command matches no branch and is ignored.
    try {
        if (command == u"FILE")
            runFile(tokens);
        else if (command == u"DIR")
            runDir(tokens);
        else if (command == u"API")
            runApi(tokens);
        else if (command == u"RUN")
            runProgram(tokens);
        else if (command == u"REGSVR32")
            registerLibrary(tokens);
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("Script line \"%1\" skipped").arg(trimmed(line)), error);
    }
}

void TVqScript::runFile(const QStringList& tokens) const
{
    const QString action = token(tokens, 1);
    if (action == u"COPY" || action == u"MOVE") {
        // Both paths are checked before the disk is touched. A source that is not a file is
        // skipped without an error. COPY replaces an existing target, while QFile::rename refuses
        // one, so MOVE then fails.
        const QString source = inside(token(tokens, 2));
        const QString target = inside(token(tokens, 3));
        if (!QFileInfo(source).isFile())
            return;
        if (action == u"COPY")
            replaceFile(source, target);
        else if (!QFile::rename(source, target))
            throw std::runtime_error("the file could not be moved");
    } else if (action == u"DELETE") {
        const QString file = inside(token(tokens, 2));
        // A file that is already gone is no error, so a script can be run again.
        if (QFileInfo(file).isFile() && !QFile::remove(file))
            throw std::runtime_error("the file could not be deleted");
    }
}

void TVqScript::runDir(const QStringList& tokens) const
{
    const QString action = token(tokens, 1);
    if (action != u"CREATE" && action != u"DELETE")
        return;
    const QString folder = inside(token(tokens, 2));
    if (action == u"CREATE") {
        // mkpath also creates missing parent folders and succeeds when the folder is already
        // there.
        if (!QDir().mkpath(folder))
            throw std::runtime_error("the folder could not be created");
        return;
    }
    // Both sides are cleaned, so that a trailing slash or a "." cannot make the root look like
    // another folder.
    if (QDir::cleanPath(folder) == QDir::cleanPath(QFileInfo(FRootFolder).absoluteFilePath()))
        throw std::runtime_error("the program folder itself is never deleted");
    const QFileInfo info(folder);
    // A link is removed, never what it leads to.
    if (info.isSymLink()) {
        // Done before removeRecursively is reached, which would otherwise empty the folder behind
        // the link.
        QFile::remove(folder);
        return;
    }
    if (info.isDir() && !QDir(folder).removeRecursively())
        throw std::runtime_error("the folder could not be deleted");
}

void TVqScript::runApi(const QStringList& tokens) const
{
    if (token(tokens, 1) != u"SLEEP")
        return;
    // Blocks the calling thread, so the following lines wait for the pause to end.
    QThread::msleep(static_cast<unsigned long>(SleepTime(token(tokens, 2)).count()));
}

std::chrono::milliseconds TVqScript::SleepTime(const QString& token)
{
    // A script cannot hold the update up for longer than a minute a line.
    return std::chrono::milliseconds(qBound(0, StrToIntDef(token, 1000), 60000));
}

void TVqScript::replaceFile(const QString& source, const QString& target) const
{
    const QFileInfo targetInfo(target);
    // Checked before copying, since a file cannot be renamed over a folder.
    if (targetInfo.isDir())
        throw std::runtime_error("the copy's target is a folder");
    // The copy is made in the target's own folder, checked like the target,
    // and renamed over it in one step.
    const QString temporary =
        QDir(inside(targetInfo.path())).filePath(targetInfo.fileName() + QStringLiteral(".copying"));
    // A copy left by an interrupted run would make QFile::copy fail, as it does not overwrite.
    QFile::remove(temporary);
    if (!QFile::copy(source, temporary))
        throw std::runtime_error("the file could not be copied");
    // The system's rename replaces an existing target in one step, which QFile::rename refuses to
    // do. Readers see the old file or the new one, never half of it; "app.bin.copying" lies beside
    // "app.bin", so both are on the same file system.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temporary);
        throw std::runtime_error("the copy could not replace its target");
    }
}

void TVqScript::runProgram(const QStringList& tokens) const
{
    const QString program = inside(token(tokens, 1));
    if (!QFileInfo(program).isFile())
        throw std::runtime_error("the program to run does not exist");
    // Tokens from the third on are passed as arguments unchanged, and the root is the working
    // folder. The program runs detached: the script does not wait for it or learn its exit code.
    if (!QProcess::startDetached(program, tokens.mid(2), FRootFolder))
        throw std::runtime_error("the program could not be started");
}

void TVqScript::registerLibrary(const QStringList& tokens) const
{
    const QString library = inside(token(tokens, 1));
    if (!installLibrary(library))
        throw std::runtime_error("the library could not be registered");
}

QString TVqScript::inside(const QString& token) const
{
    // Scripts written for the Windows layout separate folders with backslashes.
    QString path = token;
    // Done before the check: on Linux a backslash is an ordinary character, so "..\x" would be
    // taken for one file name and not for a step out of the folder.
    path.replace(u'\\', u'/');
    const std::optional<QString> resolved = ConfinedPath(FRootFolder, path);
    if (!resolved)
        throw std::runtime_error(("the path leaves the program folder: " + token.toStdString()).c_str());
    return *resolved;
}
