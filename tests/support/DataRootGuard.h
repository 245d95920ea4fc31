/*
 * Saves the state of an environment variable, swaps in a temporary folder's path and puts the
 * saved state back on destruction.
 */
#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

// Points the data root ($QIRRA_HOME) at a fresh folder for the guard's life.
class DataRootGuard
{
public:
    DataRootGuard() : FHadHome(qEnvironmentVariableIsSet("QIRRA_HOME")), FOldHome(qgetenv("QIRRA_HOME"))
    {
        qputenv("QIRRA_HOME", FDir.path().toUtf8());
    }
    ~DataRootGuard()
    {
        // An unset variable and an empty one both read as empty bytes, so the flag tells them
        // apart.
        if (FHadHome)
            qputenv("QIRRA_HOME", FOldHome);
        else
            qunsetenv("QIRRA_HOME");
    }
    DataRootGuard(const DataRootGuard&) = delete;
    DataRootGuard& operator=(const DataRootGuard&) = delete;

    QString Path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    bool FHadHome;
    QByteArray FOldHome;
};
