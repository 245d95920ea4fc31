#pragma once

#include <QImage>
#include <QString>

// The two pictures every chat view keeps: its tiled background and the stand-in
// for a picture that could not be shown.
struct TChatImageData
{
    QImage Background;
    QImage NoImage;
};

// One picture of a chat message as the chat views queue its download.
struct TChatImageFile
{
    QString MessageID;
    QString ImageKeyID;
    QString ServerFileName;
    QString LocalFileName;
};
