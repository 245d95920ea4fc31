#pragma once

#include "VqUtils.h"
#include "untCBListControl.h"
#include "untChatData.h"
#include "untChatItem.h"
#include "untChatTextMeasure.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace chat_item_test {

// A fixed-advance measure that also records the texts it was asked to wrap and the
// point size each was wrapped at.
class TRecordingMeasure : public TFixedChatTextMeasure
{
public:
    using TFixedChatTextMeasure::TFixedChatTextMeasure;

    QSize WrappedSize(QStringView text, int width) override
    {
        Wrapped.append(text.toString());
        WrappedPointSizes.append(PointSize());
        WrappedWidths.append(width);
        return TFixedChatTextMeasure::WrappedSize(text, width);
    }

    QStringList Wrapped;
    QList<int> WrappedPointSizes;
    QList<int> WrappedWidths;
};

// Rows of a chat list measured with every character 10 pixels wide and 16 high.
// The list stays where it is scrolled (StopUpdate), so heights and tops can be followed.
class ChatItemRow : public testing::Test
{
protected:
    static constexpr int Advance = 10;
    static constexpr int LineHeight = 16;
    static constexpr int ListHeight = 2000;
    // "오후 3:05" at 10 pixels a character.
    static constexpr int TimeWidth = 70;
    // The unread count "0".
    static constexpr int CountWidth = 10;

    ChatItemRow()
    {
        Context.MyUserID = QStringLiteral("me");
        List.SetItemClass(TCBChatItem::ItemClass(Context));
        List.SetStopUpdate(true);
        Resize(600);
    }

    void Resize(int width, int height = ListHeight)
    {
        List.resize(width + TCBListControl::ScrollBarWidth, height);
    }

    // A kind that is no number stands for a kind no layout knows (-1).
    static TChatData Message(const QString& kind, bool own, const QString& text = QString(),
                             const QString& attachment = QString())
    {
        TChatData data;
        data.RoomId = QStringLiteral("R1");
        data.ChatID = QStringLiteral("c1");
        data.cId = 1;
        data.MessageType = TMessageType(TryStrToInt(kind).value_or(-1));
        data.SenderId = own ? QStringLiteral("me") : QStringLiteral("other");
        data.SenderName = own ? QStringLiteral("나") : QStringLiteral("상대");
        data.MessageText = text;
        data.ChatDate = QStringLiteral("2024-05-02 15:05:09");
        data.SetAttachment(attachment);
        return data;
    }

    // The row shares a copy of the message; store is the view's room store.
    TCBChatItem& Add(const TChatData& data, TChatHandler* store = nullptr)
    {
        auto* row = static_cast<TCBChatItem*>(List.Items().Add());
        row->SetChatData(std::make_shared<const TChatData>(data), store);
        row->CalcRect();
        return *row;
    }

    TRecordingMeasure Measure{Advance, LineHeight};
    TChatRowContext Context{Measure};
    TCBListControl List;
};

inline QRect Box(int left, int top, int width, int height)
{
    return QRect(left, top, width, height);
}

inline QRect Edges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

} // namespace chat_item_test
