#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

// Writes content to path, making its folder; a file that cannot be made fails
// the running test.
inline void WriteTestFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(content);
}

// The whole file, or nothing when it cannot be read.
inline QByteArray ReadTestFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A scratch folder that lives as long as the test, with files written into it by name.
class TTestFolder : public testing::Test
{
protected:
    QString WriteFile(const QString& name, const QByteArray& content)
    {
        const QString path = Folder.filePath(name);
        WriteTestFile(path, content);
        return path;
    }

    QTemporaryDir Folder;
};
