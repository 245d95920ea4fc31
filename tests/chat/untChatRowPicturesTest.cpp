/*
 * Lays out chat rows in a list of fixed width, counts the marks the layout put on their characters
 * and saves a painted picture of each sample row. Add fills a message record, hands it to a new
 * list item and has it laid out; after that markCounts can read its cells and Paint can size an
 * image from it. The tests assert counts and selected text exactly, while of a picture they ask
 * just that it was saved.
 */
#include "TestPictures.h"
#include "VqList.h"
#include "untCBListControl.h"
#include "untChatData.h"
#include "untChatItem.h"
#include "untChatItemPainter.h"
#include "untChatTextMeasure.h"
#include "untMasterManager.h"
#include "untUiFonts.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int PictureRowWidth = 520;
// qRgb sets alpha to 255, so the raw value is also a valid premultiplied pixel for the fill in
// Paint.
constexpr QRgb PictureViewBackground = qRgb(204, 206, 214);

// Rows laid out with the program's own font measure and marked by the same
// sources as in a room: link tags, alarm keywords and the stock master.
class ChatRowPictures : public testing::Test
{
protected:
    ChatRowPictures()
    {
        TVqStringList names;
        TVqStringList codes;
        // The two lists mirror each other, name to code and code to name, so a stock added here
        // has to go into both.
        for (const auto& [name, code] : {std::pair{"삼성전자", "005930"}, {"SK하이닉스", "000660"}}) {
            names.Add(QString::fromUtf8(name)).SetValue(QStringLiteral("code"), QString::fromUtf8(code));
            codes.Add(QString::fromUtf8(code)).SetValue(QStringLiteral("name"), QString::fromUtf8(name));
        }
        Matcher.Build(names, codes);
        LinkTags.Add(QStringLiteral("#실적발표"));
        Context.MyUserID = QStringLiteral("me");
        Context.LinkTags = [this] { return &LinkTags; };
        Context.Keywords = [] { return QStringList{QStringLiteral("급등")}; };
        Context.StockMatcher = [this] { return &Matcher; };
        // The item class must be set before the first row is added, because Add casts what the
        // list creates to TCBChatItem.
        List.SetItemClass(TCBChatItem::ItemClass(Context));
        List.SetStopUpdate(true);
        List.resize(PictureRowWidth + TCBListControl::ScrollBarWidth, 1200);
        Painter.BindList(List);
    }

    TCBChatItem& Add(const QString& text, bool own, const QString& attachment = QString(), bool html = false)
    {
        auto data = std::make_unique<TChatData>();
        data->RoomId = QStringLiteral("R1");
        // Both ids come from the count before the row is added: the first row gets c0 with cId 1,
        // the second c1 with cId 2.
        data->ChatID = QStringLiteral("c%1").arg(List.Items().Count());
        data->cId = List.Items().Count() + 1;
        data->ChatDate = QStringLiteral("2026-12-17 09:30:00");
        data->ChatType = TChatType::Message;
        data->MessageType = TMessageType::Text;
        data->MessageText = text;
        data->SetAttachment(attachment);
        data->TxtType = html ? 1 : 0;
        data->SenderId = own ? QStringLiteral("me") : QStringLiteral("u1");
        data->SenderName = own ? QStringLiteral("나") : QStringLiteral("김주주");
        data->StockInfo = QString();
        auto* row = static_cast<TCBChatItem*>(List.Items().Add());
        row->SetChatData(std::move(data));
        row->CalcRect();
        return *row;
    }

    QImage Paint(TCBChatItem& row)
    {
        QImage image(row.VWidth(), row.VHeight(), QImage::Format_ARGB32_Premultiplied);
        image.fill(PictureViewBackground);
        QPainter canvas(&image);
        Painter.ChatListControlItemDraw(row, canvas);
        return image;
    }

    TChatTextMeasure Measure{KoreanFont(12)};
    // Initialised from Measure, so it has to stay declared after it.
    TChatRowContext Context{Measure};
    TStockMatcher Matcher;
    TVqStringList LinkTags;
    TCBListControl List;
    TChatItemPainter Painter;
};

// Counts the cells carrying each kind of mark, in the order: link, link tag,
// mention, keyword, stock.
QList<int> markCounts(TCBChatItem& row)
{
    QList<int> counts(5, 0);
    for (const TChar& cell : row.TextList()) {
        // A mark adds one to its own counter, so a cell with two marks would count under both.
        counts[0] += cell.IsURL();
        counts[1] += cell.IsLink();
        counts[2] += cell.IsUserTag();
        counts[3] += cell.IsKeyword();
        counts[4] += cell.IsStock();
    }
    return counts;
}

} // namespace

// What a user sees of marks, a drag selection and an HTML notice, drawn as in
// the program; the marks come from the row's own layout.
TEST_F(ChatRowPictures, MarkedTextSelectionAndHtmlRows)
{
    const QString text = QStringLiteral(
        "@이지민 님, 삼성전자 급등! #실적발표 보셨어요? SK하이닉스도 https://qirra.example/news 참고");
    TCBChatItem& marked =
        Add(text, false, QStringLiteral(R"({"userTag":[{"tagNm":"@이지민","userId":"u7"}]})"));
    // The address has 26 characters, the tag 5 with its #, the mention 4 with its @, the keyword
    // 2, and the two stock names 4 + 6 = 10.
    EXPECT_EQ(markCounts(marked), (QList<int>{26, 5, 4, 2, 10}));
    EXPECT_FALSE(SaveTestPicture(Paint(marked), QStringLiteral("chat-row-marked")).isEmpty());

    TCBChatItem& selected =
        Add(QStringLiteral("장 마감 후에 다시 얘기해요! 좋은 하루 보내세요 😀👍🏽"),
            true);
    // Positions count from 1 and include both ends: 마 is the third character and 시 the tenth,
    // eight in all.
    selected.TextList().Select(3, 10);
    EXPECT_EQ(selected.TextList().SelectedText(), QStringLiteral("마감 후에 다시"));
    EXPECT_FALSE(SaveTestPicture(Paint(selected), QStringLiteral("chat-row-selection")).isEmpty());

    TCBChatItem& html = Add(
        QStringLiteral("<b>공지</b> 오늘 <a href=\"https://qirra.example/seminar\">투자 설명회</a>는 "
                       "<font color=\"red\">14시</font>에 시작합니다.<img src=\"http://127.0.0.1/x.png\">"),
        false, QString(), true);
    EXPECT_FALSE(SaveTestPicture(Paint(html), QStringLiteral("chat-row-html")).isEmpty());
}
