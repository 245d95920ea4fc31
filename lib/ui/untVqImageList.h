#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <unordered_map>

enum TImageItemStatus
{
    isNone = 0,
    isImage = 1,
    isNoImage = 2
};

// What loading a picture file gave. Made on any thread.
struct TPictureLoad
{
    QString Ext;
    // The decoded copy; empty, like Picture, when loading failed.
    QString FileName;
    QImage Picture;
};

// Downloaded files come without an extension and decoders are chosen by it, so the
// file is copied beside itself under the extension (detected from its first bytes
// when ext is empty) and the copy is decoded. A picture whose decoding would take
// more than allocationLimitMb megabytes fails (0: Qt's own limit). Never raises.
TPictureLoad LoadPictureCopy(const QString& fileName, const QString& ext, int allocationLimitMb = 0);

// One cached picture. Its owner sets Status after it loaded the picture or failed to.
class TImageItem
{
public:
    explicit TImageItem(const QString& key = QString());

    TImageItemStatus Status() const { return FStatus; }
    void SetStatus(TImageItemStatus value) { FStatus = value; }
    const QImage& Picture() const { return FPicture; }
    // A new picture is not the rounded one, so IsCacheImage is cleared.
    void SetPicture(const QImage& picture);
    const QString& Key() const { return FKey; }
    void SetKey(const QString& value) { FKey = value; }
    const QString& Ext() const { return FExt; }
    void SetExt(const QString& value) { FExt = value; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    // Picture holds the rounded picture of the first rounded drawing.
    bool IsCacheImage() const { return FIsCacheImage; }
    void SetIsCacheImage(bool value) { FIsCacheImage = value; }

    // Blocks on disk and decoding: the main thread uses TImageListEx::LoadFromFileAsync.
    // A failure keeps the previous picture.
    void LoadFromFile(const QString& fileName);
    void ApplyLoad(const TPictureLoad& load);

private:
    TImageItemStatus FStatus = isNone;
    QImage FPicture;
    QString FKey;
    QString FExt;
    QString FFileName;
    bool FIsCacheImage = false;
};

// Pictures by a case-sensitive text key; the list owns its entries.
class TImageListEx : public QObject
{
    Q_OBJECT

public:
    explicit TImageListEx(QObject* parent = nullptr);
    ~TImageListEx() override;

    // The entry of key, made (status isNone) when there is none.
    TImageItem* Add(const QString& key);
    TImageItem* GetItem(const QString& key) const;
    // The entry's picture when its status is isImage, else null. It belongs to the list.
    const QImage* GetPicture(const QString& key) const;
    const QImage* Picture(const QString& key) const { return GetPicture(key); }
    void Delete(const QString& key);
    void Clear();
    int Count() const { return static_cast<int>(FList.size()); }
    // Megabytes one decoding of LoadFromFileAsync may take; 0 (at start) is Qt's own limit.
    int AllocationLimit() const { return FAllocationLimit; }
    void SetAllocationLimit(int megabytes) { FAllocationLimit = megabytes; }

    // LoadFromFile on a worker thread; the entry of key (made when missing) takes the
    // result on this object's thread, then OnPictureLoaded fires. A later load of the
    // same key, Delete or Clear drops a result still on its way.
    void LoadFromFileAsync(const QString& key, const QString& fileName);

Q_SIGNALS:
    void OnPictureLoaded(const QString& key, bool loaded);

private:
    void finishLoad(const QString& key, quint64 serial, const TPictureLoad& load);

    std::unordered_map<QString, std::unique_ptr<TImageItem>> FList;
    QHash<QString, quint64> FPendingLoads;
    quint64 FLoadSerial = 0;
    int FAllocationLimit = 0;
};
