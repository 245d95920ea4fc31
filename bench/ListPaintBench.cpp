// The row painters' cost for one viewport of 600 pixels: 11 buddy rows or 10
// room rows painted into a picture; items are rows. "AllPhotos" 1: every user
// has a photo in the photo cache's memory; 0: only every other one, and the
// others are known to have none (the cache's state once their download said so).
// "FreshPhotos" 1 empties the masked-photo cache before each paint: what a row
// would pay if it scaled its photo every time.
#include "BenchApp.h"
#include "untListPainting.h"
#include "untPhotoControl.h"
#include "untSqlStore.h"
#include "untTypes.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

constexpr int ViewWidth = 320;
constexpr int ViewHeight = 600;
constexpr int BuddyRowHeight = 55;
constexpr int RoomRowHeight = 65;

// Created in main's set-up callback and released in its closing one. putPhotos needs it to find
// the database.
std::unique_ptr<TPhotoControl> Photos;

// A 160-pixel photo, as the file server sends them, for every "p" user and every even "u" user.
void putPhotos(int count)
{
    QImage picture(160, 160, QImage::Format_RGB32);
    QByteArray png;
    QBuffer buffer(&png);
    TSqlStore store;
    // Writes straight into the database file that Photos uses, so the photos are there without a
    // download.
    store.Open(Photos->DataFolder() + Photos->DatabaseName(), QByteArray());
    // The rows carry the current time as their download date, in the form the column is given as
    // text.
    const QString today = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (int i = 0; i < count; ++i) {
        picture.fill(QColor::fromHsv(i * 37 % 360, 160, 220));
        // The buffer and its array are reused, so both are reset for each picture; otherwise bytes
        // of the previous PNG could end up in the next.
        png.clear();
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        buffer.close();
        for (const QString& prefix : {QStringLiteral("p"), QStringLiteral("u")}) {
            // Odd "u" users get a row with FILEEXISTS 2 and no picture, which records that there
            // is none. For i = 3, p3 has a photo and u3 does not; for i = 4 both have one.
            if (prefix == u"u" && i % 2 != 0) {
                store.Statement("INSERT INTO PHOTO (USERID, FILEEXISTS, DOWNDATE) VALUES (?, 2, ?)")
                    .Bind(1, prefix + QString::number(i))
                    .Bind(2, today)
                    .Run();
                continue;
            }
            store.Statement("INSERT INTO PHOTO (USERID, FILEEXISTS, DOWNDATE, PHOTO) VALUES (?, 1, ?, ?)")
                .Bind(1, prefix + QString::number(i))
                .Bind(2, today)
                .BindBlob(3, png)
                .Run();
        }
    }
}

// Builds the ids that putPhotos stored, so the prefix alone decides whether all rows or every
// other one find a photo.
QString userId(bool allPhotos, int index)
{
    return (allPhotos ? QStringLiteral("p") : QStringLiteral("u")) + QString::number(index);
}

std::vector<std::unique_ptr<TVqListItemEx>> buddyRows(int count, bool allPhotos)
{
    std::vector<std::unique_ptr<TVqListItemEx>> rows;
    for (int i = 0; i < count; ++i) {
        auto user = std::make_unique<TItemUser>();
        user->SetUserID(userId(allPhotos, i));
        user->SetUserName(QStringLiteral("투자자 %1").arg(i));
        user->SetAlias(i % 3 == 0 ? QStringLiteral("별명 %1").arg(i) : QString());
        auto row = std::make_unique<TVqListItemEx>(12);
        // The name is taken before the move, after which user is empty.
        row->setText(0, user->UserName());
        row->SetItemData(std::move(user));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::unique_ptr<TVqListItemEx>> roomRows(int count, bool allPhotos)
{
    // Rooms with one person, groups, channels without a picture, a stock room, group notes.
    static const int types[] = {0, 1, 2, 0, 3, 8, 1, 4, 0, 6};
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    std::vector<std::unique_ptr<TVqListItemEx>> rows;
    for (int i = 0; i < count; ++i) {
        auto room = std::make_unique<TItemChatRoom>();
        // With ten rows each entry of the table is used once, so the mix of rooms is the same in
        // every run.
        room->SetRoomType(types[i % 10]);
        room->SetRoomID(QStringLiteral("r%1").arg(i));
        room->SetRoomTitle(QStringLiteral("삼성전자 투자 모임 %1").arg(i));
        room->SetDestUserID(userId(allPhotos, i));
        // Tab-separated ids of three neighbouring users. The last of ten rows reaches index 11,
        // which must stay below the number of users putPhotos stored.
        room->SetRoomMember(
            QStringList({userId(allPhotos, i), userId(allPhotos, i + 1), userId(allPhotos, i + 2)})
                .join(u'\t'));
        room->SetLastMessage(
            QStringLiteral("내일 장 시작 전에 공시를 꼭 확인해 주세요. 목표가는 그대로입니다."));
        room->SetLastTime(now);
        // Gives 0, 17, 34 and so on up to 119, then 6 and 23, so the ten rows show none,
        // one-digit, two-digit and three-digit counts.
        room->SetUnreadCount(i * 17 % 130);
        room->SetUserCount(5 + i);
        room->SetUserCountOpenType(true);
        room->SetUseNoti(i % 4 == 0 ? 0 : 1);
        room->SetAnchor(i % 5 == 0);
        room->SetEntered(true);
        auto row = std::make_unique<TVqListItemEx>(20);
        row->setText(0, room->RoomTitle());
        row->SetItemData(std::move(room));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Times the painting alone: rows and target are made beforehand and reused. The target is not
// cleared between paints, so each one goes over the picture of the last.
void paintViewport(benchmark::State& state, const TRowPainter& painter,
                   std::vector<std::unique_ptr<TVqListItemEx>>& rows, int rowHeight, bool freshPhotos)
{
    QImage target(ViewWidth, ViewHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Done inside the timed loop, so the small cost of clearing counts along with the scaling
        // it forces.
        if (freshPhotos)
            QPixmapCache::clear();
        QPainter canvas(&target);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            TRowPaintState row;
            // Rows are stacked from the top without gaps. The last one reaches past the lower edge
            // of the target, where the painter clips it.
            row.Rect = QRect(0, int(i) * rowHeight, ViewWidth, rowHeight);
            row.Selected = i == 3;
            painter(canvas, *rows[i], row);
        }
        canvas.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetItemsProcessed(state.iterations() * qint64(rows.size()));
}

void BM_PaintBuddyViewport(benchmark::State& state)
{
    // The extra row is the partly visible one: 600 / 55 is 10 with 50 pixels left, so 11 rows are
    // painted.
    auto rows = buddyRows(ViewHeight / BuddyRowHeight + 1, state.range(0) != 0);
    paintViewport(state, DrawUserItem, rows, BuddyRowHeight, state.range(1) != 0);
}

void BM_PaintRoomViewport(benchmark::State& state)
{
    // 600 / 65 is 9 with 15 pixels left, so 10 rows.
    auto rows = roomRows(ViewHeight / RoomRowHeight + 1, state.range(0) != 0);
    paintViewport(state, DrawChatRoomItem, rows, RoomRowHeight, state.range(1) != 0);
}

} // namespace

// The order of the names is the order of the arguments: range(0) is AllPhotos and range(1) is
// FreshPhotos.
BENCHMARK(BM_PaintBuddyViewport)
    ->ArgNames({"AllPhotos", "FreshPhotos"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintRoomViewport)
    ->ArgNames({"AllPhotos", "FreshPhotos"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    const auto setUp = [] {
        Photos = std::make_unique<TPhotoControl>();
        // Opened before putPhotos, which only inserts and so needs the PHOTO table to exist.
        Photos->OpenCacheDB(true);
        // Covers the highest user index the rows ask for: 10 among the buddies and 11 among the
        // room members. Longer lists would need more.
        putPhotos(16);
    };
    return RunAppBenchmarks(argc, argv, setUp, [] { Photos.reset(); });
}
