/*
 * Pins down a keyed, ordered list whose items carry name=value text, a tag and two object
 * pointers. Add finds or appends an item and returns a reference to it, while lookups by key or
 * index answer null, empty text or a default when nothing matches. Case handling and object
 * ownership belong to the list and must be set before the first Add. The ownership tests hand over
 * raw pointers with release() and watch them through QPointer, which turns null by itself when its
 * QObject is destroyed.
 */
#include "VqList.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <stdexcept>

TEST(VqList, FirstAddFixesTheKeyPosition)
{
    TVqStringList list;
    TVqStringItem& b = list.Add("b");
    TVqStringItem& a = list.Add("a");
    // A repeated key yields the item already stored, so the count below stays at 2 and "b" keeps
    // index 0.
    EXPECT_EQ(&list.Add("b"), &b);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetData(0), &b);
    EXPECT_EQ(list.GetData(1), &a);
    EXPECT_EQ(b.Key(), "b");
    EXPECT_EQ(&b.OwnerList(), &list);
    // Both ends are checked: with two items, -1 and 2 give null rather than an error.
    EXPECT_EQ(list.GetData(-1), nullptr);
    EXPECT_EQ(list.GetData(list.Count()), nullptr);
}

TEST(VqList, DeleteKeepsTheOrderOfTheOthers)
{
    TVqStringList list;
    for (const char* key : {"one", "two", "three"})
        list.Add(key);
    list.Delete("two");
    list.Delete("absent");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetData(0)->Key(), "one");
    EXPECT_EQ(list.GetData(1)->Key(), "three");
    EXPECT_EQ(list.GetItem("two"), nullptr);
    // A deleted key leaves no trace of its old place; added again, it goes to the end, here index
    // 2.
    list.Add("two");
    EXPECT_EQ(list.GetData(2)->Key(), "two");
}

TEST(VqList, AttributesByNameIgnoringCase)
{
    TVqStringList list;
    TVqStringItem& room = list.Add("room").SetValue("Name", "Lobby").SetValue("Members", "12");
    EXPECT_EQ(room.Count(), 2);
    EXPECT_EQ(list.GetValues("room", u"name"), "Lobby");
    EXPECT_EQ(list.GetValuesInt("room", u"MEMBERS"), 12);

    list.SetValues("room", "name", "Hall");
    EXPECT_EQ(room.Items().Strings(0), "name=Hall"); // replaced in place
    // Setting an empty value removes the entry, so the item drops from two values to one.
    list.SetValues("room", "NAME", "");
    EXPECT_EQ(room.Count(), 1);
    EXPECT_TRUE(room.GetValues(u"Name").isEmpty());
}

TEST(VqList, AbsentKeyNeverCreatesAnItem)
{
    TVqStringList list;
    list.Add("room").SetValue("count", "x7");
    // Writes through the list to a key it lacks are dropped silently; only Add makes items.
    list.SetValues("other", "a", "1");
    list.SetValuesInt("other", "a", 1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem("other"), nullptr);
    EXPECT_TRUE(list.GetValues("other", u"a").isEmpty());
    EXPECT_TRUE(list.GetValues("room", u"missing").isEmpty());
    EXPECT_EQ(list.GetValuesInt("other", u"a"), 0);
    EXPECT_EQ(list.GetValuesIntDef("other", u"a", 7), 7);
    // "x7" exists but is no number, so the caller's default comes back just as for a missing name.
    EXPECT_EQ(list.GetValuesIntDef("room", u"count", 7), 7);
}

TEST(VqList, NumbersReadAndWrittenInDecimal)
{
    TVqStringList list;
    TVqStringItem& item = list.Add("stock");
    list.SetValuesInt("stock", "price", -1500);
    item.SetValue("volume", "9000000000").SetValue("bad", "12abc");
    EXPECT_EQ(item.GetValues(u"price"), "-1500");
    EXPECT_EQ(list.GetValuesInt("stock", u"price"), -1500);
    EXPECT_EQ(item.GetInt64(u"volume", -1), 9000000000LL);
    // 9000000000 is above 2147483647, so the 32-bit read falls back to its default instead of
    // truncating; the 64-bit read above accepts it.
    EXPECT_EQ(item.GetInt(u"volume", -1), -1);
    EXPECT_EQ(item.GetInt(u"bad", -1), -1);
    EXPECT_EQ(item.GetInt64(u"missing", 5), 5);
}

TEST(VqList, CaseInsensitiveListStoresLowerCaseKeys)
{
    TVqStringList list;
    list.SetCaseSensitive(false);
    TVqStringItem& item = list.Add("Abc");
    EXPECT_EQ(item.Key(), "abc");
    EXPECT_EQ(list.GetItem("ABC"), &item);
    EXPECT_EQ(&list.Add("aBC"), &item);
    list.Delete("ABC");
    EXPECT_EQ(list.Count(), 0);

    TVqStringList sensitive;
    sensitive.Add("Abc");
    EXPECT_EQ(sensitive.GetItem("abc"), nullptr);
    // "Abc" is stored already, so the result is the same whichever argument is evaluated first.
    EXPECT_NE(&sensitive.Add("abc"), sensitive.GetItem("Abc"));
}

TEST(VqList, SettingsChangeOnlyWhileEmpty)
{
    TVqStringList list;
    list.Add("key");
    // One item is enough to lock both settings; Clear unlocks them again.
    EXPECT_THROW(list.SetCaseSensitive(false), std::logic_error);
    EXPECT_THROW(list.SetOwnerObject(true), std::logic_error);
    list.Clear();
    EXPECT_NO_THROW(list.SetOwnerObject(true));
}

TEST(VqList, OwningListDestroysHeldObjects)
{
    TVqStringList list;
    list.SetOwnerObject(true);
    auto first = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();
    QPointer<QObject> firstWatch = first.get();
    QPointer<QObject> secondWatch = second.get();
    TVqStringItem& item = list.Add("a");
    item.SetData(first.release());
    item.SetData2(second.release());
    list.Clear();
    EXPECT_TRUE(firstWatch.isNull());
    EXPECT_TRUE(secondWatch.isNull());
}

TEST(VqList, OwningListDestroysSharedOrNestedObjectsOnce)
{
    TVqStringList list;
    list.SetOwnerObject(true);
    auto parent = std::make_unique<QObject>();
    // Deleting the parent also deletes this child, yet the same item holds both. The list must
    // notice that the child is already gone, or it would delete it twice.
    QPointer<QObject> child = new QObject(parent.get());
    QPointer<QObject> parentWatch = parent.get();
    TVqStringItem& nested = list.Add("nested");
    nested.SetData2(child);
    nested.SetData(parent.release());

    auto shared = std::make_unique<QObject>();
    QPointer<QObject> sharedWatch = shared.get();
    TVqStringItem& twice = list.Add("twice");
    // get() has to come before release(), which empties the unique_ptr.
    twice.SetData(shared.get());
    twice.SetData2(shared.release());

    list.Clear();
    EXPECT_TRUE(parentWatch.isNull());
    EXPECT_TRUE(child.isNull());
    EXPECT_TRUE(sharedWatch.isNull());
}

TEST(VqList, OwningListDestroysAReplacedObject)
{
    TVqStringList list;
    list.SetOwnerObject(true);
    auto old = std::make_unique<QObject>();
    QPointer<QObject> oldWatch = old.get();
    TVqStringItem& item = list.Add("a");
    item.SetData(old.release());
    // Storing the object already held must not count as a replacement, or the item would keep a
    // dangling pointer.
    item.SetData(oldWatch);
    EXPECT_FALSE(oldWatch.isNull());
    item.SetData(std::make_unique<QObject>().release());
    EXPECT_TRUE(oldWatch.isNull());
}

TEST(VqList, NonOwningListLeavesObjectsAlive)
{
    auto first = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();
    {
        // The inner block ends the list's life before the objects, so its destructor is covered as
        // well as Delete.
        TVqStringList list;
        TVqStringItem& item = list.Add("a");
        item.SetData(first.get());
        item.SetData2(second.get());
        item.SetTag(42);
        EXPECT_EQ(item.Data(), first.get());
        EXPECT_EQ(item.Tag(), 42);
        // The item does not own this object but still notices its end: Data2 reads null
        // afterwards.
        second.reset();
        EXPECT_EQ(item.Data2(), nullptr);
        list.Delete("a");
    }
    EXPECT_EQ(first->parent(), nullptr); // still a live object
}

TEST(VqList, RegularMatchKeysQuoteLikeDelimitedText)
{
    struct Case
    {
        QStringList keys;
        QString expected;
    };
    // Keys are joined with "|". A space, tab, quote or "|" inside a key forces quotes, and inner
    // quotes are doubled. A single empty key is written as a quoted pair to differ from an empty
    // list, while an empty key beside others stays bare.
    const Case cases[] = {
        {{}, ""},
        {{"abc", "한글", "x.y"}, "abc|한글|x.y"},
        {{"a b"}, "\"a b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"p|q", "tab\t"}, "\"p|q\"|\"tab\t\""},
        {{""}, "\"\""},
        {{"", "a"}, "|a"},
    };
    for (const Case& c : cases) {
        TVqStringList list;
        for (const QString& key : c.keys)
            list.Add(key);
        EXPECT_EQ(list.GetRegularMatchKeys(), c.expected) << c.expected.toStdString();
    }
}
