#pragma once

#include "untVqLogger.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Sends this binary's log lines to a fresh folder for the guard's life.
class LogFolder
{
public:
    LogFolder() : FOldDir(Logger().Dir()) { Logger().SetDir(FDir.path()); }
    ~LogFolder() { Logger().SetDir(FOldDir); }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    // Every line written so far.
    QString Text() const
    {
        QString text;
        QDirIterator files(FDir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

private:
    QTemporaryDir FDir;
    QString FOldDir;
};
