#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

// Runs an installation script: one command a line, tokens cut at every single
// blank (two blanks make an empty token, no quoting), the command words in any
// case, "#" starting a comment. Every path resolves inside the root folder;
// a line that would reach outside it, or that fails, is logged and skipped.
class TVqScript
{
public:
    explicit TVqScript(QString rootFolder);

    // Nothing happens when the file does not exist.
    void RunScriptFile(const QString& fileName) const;
    void RunScriptText(const QString& text) const;

    // The tokens of one line as the runner sees them.
    static QStringList Tokens(const QString& line);
    // How long "API SLEEP" waits for its token: 1000 ms when it is no number,
    // never longer than a minute.
    static std::chrono::milliseconds SleepTime(const QString& token);

private:
    void runLine(const QString& line) const;
    void runFile(const QStringList& tokens) const;
    void runDir(const QStringList& tokens) const;
    void runApi(const QStringList& tokens) const;
    void runProgram(const QStringList& tokens) const;
    void registerLibrary(const QStringList& tokens) const;
    void replaceFile(const QString& source, const QString& target) const;
    QString inside(const QString& token) const;

    QString FRootFolder;
};
