#pragma once

#include "VqUtils.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class TVqStringList;

// One record of a keyed list: name=value attributes plus free slots for the caller.
class TVqStringItem
{
public:
    TVqStringItem(TVqStringList& ownerList, const QString& key);
    TVqStringItem(const TVqStringItem&) = delete;
    TVqStringItem& operator=(const TVqStringItem&) = delete;
    ~TVqStringItem();

    const QString& Key() const { return FKey; }
    TVqStringList& OwnerList() const { return FOwnerList; }
    TStringListEx& Items() { return FItems; }
    const TStringListEx& Items() const { return FItems; }
    int Count() const { return FItems.Count(); }

    qint32 Tag() const { return FTag; }
    void SetTag(qint32 value) { FTag = value; }

    // In a list with OwnerObject set the item owns what it holds here: the
    // object is destroyed with the item or when another one replaces it.
    QObject* Data() const { return FData; }
    void SetData(QObject* object);
    QObject* Data2() const { return FData2; }
    void SetData2(QObject* object);

    QString GetValues(QStringView name) const { return FItems.Values(name); }
    void SetValues(const QString& name, const QString& value) { FItems.SetValues(name, value); }
    TVqStringItem& SetValue(const QString& name, const QString& value);
    qint32 GetInt(QStringView name, qint32 defaultValue) const;
    qint64 GetInt64(QStringView name, qint64 defaultValue) const;

private:
    void Replace(QPointer<QObject>& slot, QObject* object);

    TVqStringList& FOwnerList;
    const QString FKey;
    TStringListEx FItems;
    qint32 FTag = 0;
    QPointer<QObject> FData;
    QPointer<QObject> FData2;
};

// Records by key; the order of first insertion is the order by index.
class TVqStringList
{
public:
    TVqStringList() = default;
    TVqStringList(const TVqStringList&) = delete;
    TVqStringList& operator=(const TVqStringList&) = delete;
    virtual ~TVqStringList();

    // Both settings may change only while the list is empty (std::logic_error otherwise).
    bool OwnerObject() const { return FOwnerObject; }
    void SetOwnerObject(bool value);
    // A case-insensitive list stores and looks up keys lower-cased.
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);

    int Count() const { return static_cast<int>(FItems.size()); }

    TVqStringItem& Add(const QString& key);
    void Delete(const QString& key);
    void Clear();

    TVqStringItem* GetItem(const QString& key) const;
    TVqStringItem* GetData(int index) const;

    QString GetValues(const QString& key, QStringView name) const;
    qint32 GetValuesInt(const QString& key, QStringView name) const { return GetValuesIntDef(key, name, 0); }
    qint32 GetValuesIntDef(const QString& key, QStringView name, qint32 defaultValue) const;
    void SetValues(const QString& key, const QString& name, const QString& value);
    void SetValuesInt(const QString& key, const QString& name, qint32 value);

    // Keys in order joined with "|"; a key holding a blank, a control
    // character, '"' or '|' is quoted with inner quotes doubled.
    QString GetRegularMatchKeys() const;

private:
    void RequireEmpty() const;
    QString NormalizeKey(const QString& key) const;

    bool FOwnerObject = false;
    bool FCaseSensitive = true;
    std::vector<std::unique_ptr<TVqStringItem>> FItems;
    QHash<QString, TVqStringItem*> FHashList;
};
