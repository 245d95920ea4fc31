/*
 * Keeps records in insertion order in a vector that owns them, beside a hash that maps each
 * normalized key to the same record for look-up. Add, Delete and Clear change both containers
 * together, so a record is either in both or in neither. Each record refers back to its list and
 * asks it, whenever a slot changes, whether the object leaving the slot is to be destroyed. That
 * is why the list's settings are locked while it holds records.
 */
#include "VqList.h"

#include <QLocale>

#include <algorithm>
#include <stdexcept>

TVqStringItem::TVqStringItem(TVqStringList& ownerList, const QString& key) : FOwnerList(ownerList), FKey(key)
{
}

TVqStringItem::~TVqStringItem()
{
    Replace(FData, nullptr);
    Replace(FData2, nullptr);
}

void TVqStringItem::SetData(QObject* object)
{
    Replace(FData, object);
}

void TVqStringItem::SetData2(QObject* object)
{
    Replace(FData2, object);
}

// QPointer turns null when the object is gone, so an object held in both
// slots, or a child of the other slot's object, is destroyed only once.
void TVqStringItem::Replace(QPointer<QObject>& slot, QObject* object)
{
    QObject* previous = slot;
    slot = object;
    // The slot already holds the new object here, so one that also sits in the other slot is still
    // found there and survives. With A in both slots, SetData(B) keeps A; SetData2(nullptr) then
    // deletes it.
    if (FOwnerList.OwnerObject() && previous && previous != object && previous != FData && previous != FData2)
        delete previous;
}

TVqStringItem& TVqStringItem::SetValue(const QString& name, const QString& value)
{
    SetValues(name, value);
    return *this;
}

qint32 TVqStringItem::GetInt(QStringView name, qint32 defaultValue) const
{
    return FItems.GetInteger(name, defaultValue);
}

qint64 TVqStringItem::GetInt64(QStringView name, qint64 defaultValue) const
{
    const int index = FItems.IndexOfName(name);
    return index < 0 ? defaultValue : StrToInt64Def(FItems.ValueFromIndex(index), defaultValue);
}

TVqStringList::~TVqStringList()
{
    // Destroys the items while the list is still whole, since each item's destructor reads
    // OwnerObject() through its reference.
    Clear();
}

void TVqStringList::RequireEmpty() const
{
    if (!FItems.empty())
        throw std::logic_error("TVqStringList: settings can change only while the list is empty");
}

void TVqStringList::SetOwnerObject(bool value)
{
    RequireEmpty();
    FOwnerObject = value;
}

void TVqStringList::SetCaseSensitive(bool value)
{
    // Keys already hashed in one form would be missed by look-ups made in the other.
    RequireEmpty();
    FCaseSensitive = value;
}

QString TVqStringList::NormalizeKey(const QString& key) const
{
    return FCaseSensitive ? key : QLocale().toLower(key);
}

TVqStringItem& TVqStringList::Add(const QString& key)
{
    // A known key returns its record with the attributes untouched. In a case-insensitive list
    // "Abc" and then "ABC" share one item, whose Key() is "abc".
    const QString normalized = NormalizeKey(key);
    if (TVqStringItem* existing = FHashList.value(normalized))
        return *existing;
    FItems.push_back(std::make_unique<TVqStringItem>(*this, normalized));
    // The item is allocated on its own, so its address outlives any growth of the vector; the hash
    // depends on that.
    TVqStringItem& item = *FItems.back();
    FHashList.insert(normalized, &item);
    return item;
}

void TVqStringList::Delete(const QString& key)
{
    TVqStringItem* item = FHashList.take(NormalizeKey(key));
    if (!item)
        return;
    const auto found =
        std::find_if(FItems.begin(), FItems.end(),
                     [item](const std::unique_ptr<TVqStringItem>& held) { return held.get() == item; });
    // Later records move down one index.
    FItems.erase(found);
}

void TVqStringList::Clear()
{
    FHashList.clear();
    FItems.clear();
}

TVqStringItem* TVqStringList::GetItem(const QString& key) const
{
    return FHashList.value(NormalizeKey(key));
}

TVqStringItem* TVqStringList::GetData(int index) const
{
    return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

QString TVqStringList::GetValues(const QString& key, QStringView name) const
{
    const TVqStringItem* item = GetItem(key);
    return item ? item->GetValues(name) : QString();
}

qint32 TVqStringList::GetValuesIntDef(const QString& key, QStringView name, qint32 defaultValue) const
{
    const TVqStringItem* item = GetItem(key);
    return item ? item->GetInt(name, defaultValue) : defaultValue;
}

void TVqStringList::SetValues(const QString& key, const QString& name, const QString& value)
{
    if (TVqStringItem* item = GetItem(key))
        item->SetValues(name, value);
}

void TVqStringList::SetValuesInt(const QString& key, const QString& name, qint32 value)
{
    SetValues(key, name, QString::number(value));
}

namespace {

bool NeedsQuotes(const QString& key)
{
    return std::any_of(key.begin(), key.end(),
                       [](QChar c) { return c.unicode() <= u' ' || c == u'"' || c == u'|'; });
}

QString QuotedKey(const QString& key)
{
    if (!NeedsQuotes(key))
        return key;
    QString inner = key;
    return u'"' + inner.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

QString TVqStringList::GetRegularMatchKeys() const
{
    // A single empty key would otherwise give the same text as an empty list.
    if (FItems.size() == 1 && FItems.front()->Key().isEmpty())
        return QStringLiteral("\"\"");
    QStringList keys;
    for (const auto& item : FItems)
        keys.append(QuotedKey(item->Key()));
    return keys.join(u'|');
}
