#include "untChatItemTestKit.h"

#include "VqList.h"
#include "untMasterManager.h"
#include "untVqJSON.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

namespace {

using namespace chat_item_test;

const QString Hint = QStringLiteral("[모바일에서 확인하세요.]");

// Compares with a default QRect, so a rectangle without size that sits at some other position does
// not count as empty.
bool allEmpty(const TCBChatItem& row)
{
    for (const TChatRect& each : row.RectArray()) {
        if (each.Rect != QRect())
            return false;
    }
    return true;
}

// ---- Text rows ----

TEST_F(ChatItemRow, OwnTextRowSitsAtTheRightEdge)
{
    TCBChatItem& row = Add(Message("0", true, "hello"));
    // Five letters are 50 wide and end 18 before the right edge: 600 - 50 - 18 = 532. The bubble
    // starts 12 further left and ends 13 below the text, and the row adds 3 more: 38 + 3 = 41.
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(532, 9, 50, 16));
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(520, 0, 600, 38));
    EXPECT_EQ(row.VHeight(), 41);
    EXPECT_EQ(row.State().DateStr, QStringLiteral("오후 3:05"));
    // The time is 70 wide and stands 3 left of the bubble: 520 - 70 - 3 = 447. Its bottom is 3
    // above the bubble's bottom, the unread count sits one line higher, and the area begins 5 left
    // of the time.
    EXPECT_EQ(row.Rects(ChatRegion::Time), Box(447, 19, TimeWidth, LineHeight));
    EXPECT_EQ(row.Rects(ChatRegion::Unread), Box(507, 3, CountWidth, LineHeight));
    EXPECT_EQ(row.Rects(ChatRegion::Area), Edges(442, 0, 600, 38));
    EXPECT_EQ(row.Rects(ChatRegion::Photo), QRect());
    EXPECT_FALSE(row.State().UseDetail);
    ASSERT_EQ(row.TextList().Count(), 5);
    EXPECT_EQ(row.TextList()[1].Rect(), Box(10, 0, 10, 16));
    // Index counts from 1 while the list counts from 0.
    EXPECT_EQ(row.TextList()[1].Index(), 2);
    EXPECT_TRUE(row.IsInitCalc());
}

TEST_F(ChatItemRow, OthersTextRowHasThePhotoAndTheBubbleAtTheLeft)
{
    TCBChatItem& row = Add(Message("11", false, "hello"));
    EXPECT_EQ(row.Rects(ChatRegion::Photo), Box(15, 1, 20, 20));
    // The text starts at a fixed 55, so the bubble grows to the right: 55 + 50 + 13 = 118. It
    // begins at 18, below the line of the sender, which makes the row 57 + 3 = 60 high instead of
    // 41.
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(55, 28, 50, 16));
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(37, 18, 118, 57));
    EXPECT_EQ(row.VHeight(), 60);
    EXPECT_EQ(row.Rects(ChatRegion::Time), Box(121, 38, TimeWidth, LineHeight));
    EXPECT_EQ(row.Rects(ChatRegion::Unread), Box(121, 22, CountWidth, LineHeight));
    // The area begins at the top of the photo, not of the bubble, and ends 5 after the time: 121 +
    // 70 + 5 = 196.
    EXPECT_EQ(row.Rects(ChatRegion::Area), Edges(37, 1, 196, 57));
}

TEST_F(ChatItemRow, EmptyTextBecomesOneBlankFourPixelsWide)
{
    TCBChatItem& row = Add(Message("0", true, ""));
    EXPECT_EQ(row.State().MessageText, QStringLiteral(" "));
    ASSERT_EQ(row.TextList().Count(), 1);
    EXPECT_EQ(row.TextList()[0].Rect().width(), 4);
    // The cell is 4 wide but the text box does not go below 15, so an empty message still has a
    // visible bubble.
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(600 - 15 - 18, 9, 15, 16));
}

TEST_F(ChatItemRow, LongWordBreaksWhereTheNextCharacterWouldPassTheLine)
{
    // m = 480: 47 characters a line, and the box is m wide after any break.
    TCBChatItem& row = Add(Message("0", true, QString(100, u'a')));
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(600 - 480 - 18, 9, 480, 16 + 2 * 18));
    // Cell 46 ends at 470. The next one would end at exactly 480 and already moves to the next
    // line, so 100 letters split into 47, 47 and 6. Lines are 18 apart, which makes the box 16 + 2
    // * 18 = 52 high.
    EXPECT_EQ(row.TextList()[46].Rect(), Box(460, 0, 10, 16));
    EXPECT_EQ(row.TextList()[47].Rect(), Box(0, 18, 10, 16));
    EXPECT_EQ(row.TextList()[94].Rect(), Box(0, 36, 10, 16));
}

TEST_F(ChatItemRow, LeadingLineFeedCountsAsAFullLine)
{
    TCBChatItem& leading = Add(Message("0", true, "\r\nab"));
    TCBChatItem& text = Add(Message("0", true, "x\r\nab"));
    EXPECT_EQ(leading.Rects(ChatRegion::Text).height(), 34);
    EXPECT_EQ(text.Rects(ChatRegion::Text).height(), 34);
    // The carriage return and line feed become one cell without a rectangle, so the first letter
    // is cell 1 and stands on the second line.
    ASSERT_EQ(leading.TextList().Count(), 3);
    EXPECT_EQ(leading.TextList()[0].Char(), u'\n');
    EXPECT_EQ(leading.TextList()[0].Rect(), QRect());
    EXPECT_EQ(leading.TextList()[1].Rect(), Box(0, 18, 10, 16));
    EXPECT_EQ(leading.TextList()[2].Index(), 3);
}

TEST_F(ChatItemRow, LongTextIsCutWithTheViewAllArea)
{
    TCBChatItem& row = Add(Message("0", true, QString(600, u'a')));
    EXPECT_TRUE(row.State().UseDetail);
    // The first 512 characters stay, followed by a blank and three dots as four more cells.
    EXPECT_EQ(row.TextList().Count(), 512 + 4);
    EXPECT_EQ(row.TextList()[512].Char(), u' ');
    const QRect text = row.Rects(ChatRegion::Text);
    EXPECT_EQ(row.Rects(ChatRegion::Bubble),
              Edges(text.left() - 12, 0, RightOf(text) + 18, BottomOf(text) + 13 + 35));
    // The strip for opening the full text is 48 high: the usual 13 below the text plus 35 added to
    // the bubble.
    EXPECT_EQ(row.Rects(ChatRegion::Detail),
              Edges(text.left() - 12, BottomOf(text), RightOf(text) + 18, BottomOf(text) + 48));
}

TEST_F(ChatItemRow, MessageMoreCutsAShortText)
{
    TChatData data = Message("0", true, "hello");
    // Marks a message whose full text is longer than what arrived, so even five letters get the
    // dots and the detail strip.
    data.MessageMore = 1;
    TCBChatItem& row = Add(data);
    // "hello ..." : five letters, a 4-pixel blank, three dots.
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(600 - 84 - 18, 9, 84, 16));
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(486, 0, 600, 73));
    EXPECT_EQ(row.Rects(ChatRegion::Detail), Edges(486, 25, 600, 73));
    EXPECT_EQ(row.VHeight(), 76);
    EXPECT_TRUE(row.State().UseDetail);
}

TEST_F(ChatItemRow, CutKeepsALinkThatReachesTheCutWhole)
{
    // The link is 18 + 40 = 58 characters long and starts at 501, so a cut at 512 would fall
    // inside it. The result runs to the blank after the link: 501 + 58 + 1 = 560 characters.
    const QString link = QStringLiteral("https://a.example/") + QString(40, u'x');
    const QString text = QString(500, u'b') + u' ' + link + QStringLiteral(" tail") + QString(100, u'c');
    EXPECT_EQ(TCBChatItem::CutTextAtURL(text, 512), text.left(501 + link.size() + 1));
    const QString early = QStringLiteral("https://a.example/ ") + QString(600, u'c');
    // This link ends long before the limit, so the cut falls at 512 as usual.
    EXPECT_EQ(TCBChatItem::CutTextAtURL(early, 512), early.left(512));
    const QString last = QString(500, u'b') + u' ' + link;
    // With nothing behind the link the whole text of 559 characters comes back.
    EXPECT_EQ(TCBChatItem::CutTextAtURL(last, 512), last);
}

TEST_F(ChatItemRow, LinkIsMarkedAndFetchedOnceForAPreview)
{
    QStringList fetched;
    Context.FetchSiteInfo = [&](TCBChatItem&, const QString& link) { fetched.append(link); };
    TCBChatItem& row = Add(Message("0", false, "see https://a.example/x now"));
    EXPECT_EQ(fetched, QStringList{"https://a.example/x"});
    EXPECT_EQ(row.SiteInfo().SiteURL, QStringLiteral("https://a.example/x"));
    EXPECT_TRUE(row.SiteInfo().RealURL.isEmpty());
    EXPECT_EQ(row.Rects(ChatRegion::Preview), QRect());
    // The link fills cells 4 to 22, so the blanks on either side, 3 and 23, must stay unmarked.
    EXPECT_FALSE(row.TextList()[3].IsURL());
    EXPECT_TRUE(row.TextList()[4].IsURL());
    EXPECT_TRUE(row.TextList()[22].IsURL());
    EXPECT_FALSE(row.TextList()[23].IsURL());
    Resize(500);
    row.CalcRect();
    // A new layout at another width finds the same link and must not ask for it again.
    EXPECT_EQ(fetched.size(), 1);
}

TEST_F(ChatItemRow, StoredPreviewPlacesTheBoxBelowTheBubble)
{
    bool fetched = false;
    Context.FetchSiteInfo = [&](TCBChatItem&, const QString&) { fetched = true; };
    TChatData data = Message("0", true, "see https://a.example/x now");
    data.SiteInfo =
        R"({"ImageURL":"https://a.example/i.png","Title":"T","Description":"D","URL":"a.example","IsSite":1})";
    TCBChatItem& row = Add(data);
    // The stored answer is used as it is, so no request goes out.
    EXPECT_FALSE(fetched);
    EXPECT_TRUE(row.SiteInfo().IsSite);
    EXPECT_EQ(row.SiteInfo().RealURL, QStringLiteral("https://a.example/x"));
    // 25 characters of 10 and two blanks of 4 give 258, and 600 - 258 - 18 - 12 = 312.
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(312, 0, 600, 38));
    EXPECT_EQ(row.Rects(ChatRegion::Preview), Box(389, 41, 200, 180));
    // The box starts 3 below the bubble, at 41, is 180 high with a picture and has 3 below it:
    // 224. The time now lines up with the box: 389 - 70 - 3 = 316.
    EXPECT_EQ(row.VHeight(), 224);
    EXPECT_EQ(row.Rects(ChatRegion::Time), Box(316, 202, TimeWidth, LineHeight));
    // The left edge follows whichever of bubble and time reaches further left: min(312, 316) - 5 =
    // 307.
    EXPECT_EQ(row.Rects(ChatRegion::Area), Edges(307, 0, 600, 221));
}

TEST_F(ChatItemRow, PreviewWithoutPictureIsTheSmallCard)
{
    TChatData data = Message("0", false, "https://a.example/x");
    data.SiteInfo = R"({"ImageURL":"","Title":"T","Description":"D","URL":"a.example","IsSite":1})";
    TCBChatItem& row = Add(data);
    // Without an image address the card is 80 high instead of 180.
    EXPECT_EQ(row.Rects(ChatRegion::Preview), Box(row.Rects(ChatRegion::Bubble).left() + 10,
                                                  BottomOf(row.Rects(ChatRegion::Bubble)) + 3, 200, 80));
    // QRect::right() is the last pixel inside, so 1 is added to compare it with outer edges.
    EXPECT_EQ(row.Rects(ChatRegion::Area).right() + 1,
              std::max(RightOf(row.Rects(ChatRegion::Bubble)), RightOf(row.Rects(ChatRegion::Time))) + 5);
}

TEST_F(ChatItemRow, StoredPreviewThatIsNotShownFetchesNothing)
{
    bool fetched = false;
    Context.FetchSiteInfo = [&](TCBChatItem&, const QString&) { fetched = true; };
    TChatData data = Message("0", true, "https://a.example/x");
    // An answer that found nothing to show is stored too. It keeps the link from being requested
    // each time the row is built, and the row stays at its plain height of 41.
    data.SiteInfo = R"({"ImageURL":"","Title":"","Description":"","URL":"","IsSite":0})";
    TCBChatItem& row = Add(data);
    EXPECT_FALSE(fetched);
    EXPECT_FALSE(row.SiteInfo().IsSite);
    EXPECT_EQ(row.VHeight(), 41);
}

TEST_F(ChatItemRow, BlindedMessageShowsNoPreview)
{
    TChatData data = Message("0", true, "https://a.example/x");
    // The stored answer says that there is something to show, so it is the blinding alone that
    // suppresses the box.
    data.IsBlind = true;
    data.SiteInfo = R"({"ImageURL":"","Title":"T","Description":"","URL":"","IsSite":1})";
    TCBChatItem& row = Add(data);
    EXPECT_FALSE(row.SiteInfo().IsSite);
    EXPECT_EQ(row.Rects(ChatRegion::Preview), QRect());
}

TEST_F(ChatItemRow, PreviewUrlOfTheAttachmentReplacesTheLinkOfTheText)
{
    QStringList fetched;
    Context.FetchSiteInfo = [&](TCBChatItem&, const QString& link) { fetched.append(link); };
    Add(Message("0", true, "https://a.example/x", R"({"preview_url":"https://b.example/y"})"));
    EXPECT_EQ(fetched, QStringList{"https://b.example/y"});
}

TEST_F(ChatItemRow, PreviewLinkOfAnotherSchemeIsNeverFetched)
{
    QStringList fetched;
    Context.FetchSiteInfo = [&](TCBChatItem&, const QString& link) { fetched.append(link); };
    // The text holds an ordinary link as well, so this also checks that a refused preview_url does
    // not fall back to it.
    Add(Message("0", true, "https://a.example/x", R"J({"preview_url":"javascript:alert(1)"})J"));
    Add(Message("0", true, "text", R"({"preview_url":"file:///etc/passwd"})"));
    EXPECT_TRUE(fetched.isEmpty());
}

TEST_F(ChatItemRow, MembersLinkInAChannelRoomGetsTheNotice)
{
    // Types 2 and 3 are the channel rooms of these tests; there a link of a message not marked as
    // staff stays plain text and gets a notice below the bubble.
    Context.RoomType = [] { return 2; };
    QStringList fetched;
    Context.FetchSiteInfo = [&](TCBChatItem&, const QString& link) { fetched.append(link); };
    TCBChatItem& row = Add(Message("0", false, "https://a.example/x"));
    EXPECT_TRUE(fetched.isEmpty());
    EXPECT_TRUE(row.IsHiddenChannelLink());
    EXPECT_TRUE(row.SiteInfo().NoGrantSite);
    EXPECT_FALSE(row.TextList()[0].IsURL());
    const QRect bubble = row.Rects(ChatRegion::Bubble);
    // The link has 19 characters, so the bubble ends at 55 + 190 + 13 = 258.
    EXPECT_EQ(bubble, Edges(37, 18, 258, 57));
    ASSERT_EQ(Measure.Wrapped.size(), 1);
    EXPECT_EQ(Measure.Wrapped[0],
              QStringLiteral("※ 채널 운영진이 전송한 url이 아닐 경우, 바로가기를 지원하지 않습니다."));
    EXPECT_EQ(Measure.WrappedPointSizes[0], 8);
    // The notice is measured at 8 points, in the width of the bubble less 12.
    EXPECT_EQ(Measure.WrappedWidths[0], bubble.width() - 12);
    // The qualified call skips any override, so working out the expected size does not go through
    // the measure's own recording.
    const QSize notice = Measure.TFixedChatTextMeasure::WrappedSize(Measure.Wrapped[0], bubble.width() - 12);
    EXPECT_EQ(row.VHeight(), bubble.height() + notice.height() + 43);
    EXPECT_EQ(row.Rects(ChatRegion::Time),
              Box(RightOf(bubble) + 3, BottomOf(bubble) + notice.height() - 16 + 20, TimeWidth, LineHeight));
    // The measure is shared by the rows, so the layout has to put the point size back after
    // measuring the notice; otherwise the following rows would be measured at 8.
    EXPECT_EQ(Measure.PointSize(), 10);
}

TEST_F(ChatItemRow, NoticeTextComesFromTheServerSetting)
{
    Context.RoomType = [] { return 3; };
    Context.ServerConfig = [](const QString& name) {
        return name == u"url_noti_msg" ? QStringLiteral("링크 안내") : QString();
    };
    TCBChatItem& row = Add(Message("0", true, "https://a.example/x"));
    ASSERT_EQ(Measure.Wrapped.size(), 1);
    EXPECT_EQ(Measure.Wrapped[0], QStringLiteral("링크 안내"));
    // One line of five characters: N is 16 high.
    EXPECT_EQ(row.VHeight(), row.Rects(ChatRegion::Bubble).height() + 16 + 23);
    EXPECT_EQ(row.Rects(ChatRegion::Time).left(), row.Rects(ChatRegion::Bubble).left() - TimeWidth - 3);
}

TEST_F(ChatItemRow, StaffLinkInAChannelRoomIsMarkedAndPreviewed)
{
    Context.RoomType = [] { return 2; };
    QStringList fetched;
    Context.FetchSiteInfo = [&](TCBChatItem&, const QString& link) { fetched.append(link); };
    TChatData data = Message("0", false, "https://a.example/x");
    // The one difference from the member's message above: the staff mark lets the link be marked
    // and previewed.
    data.IsStaffMsg = TStaffMsg(1);
    TCBChatItem& row = Add(data);
    EXPECT_EQ(fetched, QStringList{"https://a.example/x"});
    EXPECT_FALSE(row.IsHiddenChannelLink());
    EXPECT_FALSE(row.SiteInfo().NoGrantSite);
    EXPECT_TRUE(row.TextList()[0].IsURL());
}

// ---- Group rows ----

TEST_F(ChatItemRow, GroupMessageGetsTheMobileHintOnceHoweverOftenItIsLaidOut)
{
    TCBChatItem& row = Add(Message("20", false, "모임"));
    // The hint is written into the stored text, so each new layout meets a text that already ends
    // with it and must recognise that.
    for (int width : {500, 420, 700, 600}) {
        Resize(width);
        row.CalcRect();
    }
    row.ForceInvalidate();
    row.CalcRect();
    const QString text = row.State().MessageText;
    // The hint stands on a line of its own after the message.
    EXPECT_EQ(text, QStringLiteral("모임\r\n") + Hint);
    EXPECT_EQ(text.count(Hint), 1);
}

// ---- Emoticon rows ----

TEST_F(ChatItemRow, OwnEmoticonPlaceholderIsEmptiedAndTheTimeSitsAtTheLowerLeft)
{
    TCBChatItem& row = Add(Message("1", true, "(이모티콘)"));
    // The placeholder text is dropped because the picture takes its place, but the text box keeps
    // its least width of 15.
    EXPECT_TRUE(row.State().MessageText.isEmpty());
    EXPECT_EQ(row.Rects(ChatRegion::Emoticon), Box(400, 2, 200, 200));
    EXPECT_EQ(row.Rects(ChatRegion::Time), Box(600 - 200 - TimeWidth, 202 - 16 - 3, TimeWidth, LineHeight));
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(567, 209, 15, 16));
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(555, 200, 600, 204));
    // The bubble of the empty text ends at 204, and the row adds the usual 3.
    EXPECT_EQ(row.VHeight(), 207);
    EXPECT_EQ(row.Rects(ChatRegion::Area), Edges(325, 2, 600, 204));
}

TEST_F(ChatItemRow, OthersEmoticonWrapsItsTextWithin120Pixels)
{
    TCBChatItem& row = Add(Message("1", false, QString(30, u'가')));
    EXPECT_EQ(row.Rects(ChatRegion::Emoticon), Box(45, 18, 200, 200));
    // Eleven characters a line; the box is 120 wide after the break.
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(55, 228, 120, 16 + 2 * 18));
    EXPECT_EQ(row.TextList()[11].Rect(), Box(0, 18, 10, 16));
    EXPECT_EQ(row.Rects(ChatRegion::Time).left(), RightOf(row.Rects(ChatRegion::Bubble)) + 3);
    EXPECT_EQ(row.VHeight(), BottomOf(row.Rects(ChatRegion::Bubble)) + 3);
}

// ---- Image rows ----

struct TImageCase
{
    const char* Name;
    bool Own;
    const char* Attachment;
    QSize Box;
    // True when the message shows several pictures in one box.
    bool Multi;
};

class ChatItemImage : public ChatItemRow, public testing::WithParamInterface<TImageCase>
{
};

TEST_P(ChatItemImage, PictureBoxFits180By300AndIsNeverEnlarged)
{
    const TImageCase& c = GetParam();
    TCBChatItem& row = Add(Message("2", c.Own, "", QString::fromUtf8(c.Attachment)));
    // A size beyond 180 by 300 is reduced by one factor for both sides. 360 by 240 is halved to
    // 180 by 120; 100 by 900 is limited by its height and becomes 33 by 300.
    EXPECT_EQ(QSize(row.ImageWidth(), row.ImageHeight()), c.Box);
    EXPECT_EQ(row.State().IsMultiImage, c.Multi);
    // Own pictures end 10 before the right edge, so one of 180 starts at 410. Others' pictures
    // start at 45, below the sender's line.
    const QRect picture = c.Own ? Box(600 - c.Box.width() - 10, 2, c.Box.width(), c.Box.height())
                                : Box(45, 30, c.Box.width(), c.Box.height());
    EXPECT_EQ(row.Rects(ChatRegion::Picture), picture);
    EXPECT_EQ(row.VHeight(), BottomOf(picture) + 3);
    // With no text the row has neither a text box nor a bubble, and time and area take their place
    // from the picture.
    EXPECT_EQ(row.Rects(ChatRegion::Text), QRect());
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), QRect());
    const QRect time = row.Rects(ChatRegion::Time);
    if (c.Own) {
        EXPECT_EQ(time, Box(picture.left() - TimeWidth - 3, BottomOf(picture) - 19, TimeWidth, LineHeight));
        EXPECT_EQ(row.Rects(ChatRegion::Area),
                  Edges(time.left() - 5, picture.top(), RightOf(picture), BottomOf(picture)));
    } else {
        EXPECT_EQ(time, Box(RightOf(picture) + 3, BottomOf(picture) - 19, TimeWidth, LineHeight));
        EXPECT_EQ(row.Rects(ChatRegion::Area),
                  Edges(picture.left() - 5, picture.top(), RightOf(time) + 5, BottomOf(picture)));
    }
}

// Missing, unreadable or zero sizes fall back to 180 by 180, and sizes given as text still count.
// Halves round to the even number: 245 / 2 = 122.5 gives 122, while 247 / 2 = 123.5 gives 124.
// Several pictures use a box 282 wide whose height depends on their number.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ChatItemImage,
    testing::Values(
        TImageCase{"HalfScale", true, R"({"thumb_width":360,"thumb_height":240})", {180, 120}, false},
        TImageCase{"Tall", true, R"({"thumb_width":100,"thumb_height":900})", {33, 300}, false},
        TImageCase{"Small", false, R"({"thumb_width":100,"thumb_height":100})", {100, 100}, false},
        TImageCase{"NoAttachment", true, "", {180, 180}, false},
        TImageCase{"NotJson", false, "{{", {180, 180}, false},
        TImageCase{"SizesAsText", true, R"({"thumb_width":"360","thumb_height":"240"})", {180, 120}, false},
        TImageCase{"SizesNotNumbers", true, R"({"thumb_width":"wide","thumb_height":[]})", {180, 180}, false},
        TImageCase{"ZeroSize", true, R"({"thumb_width":0,"thumb_height":240})", {180, 180}, false},
        TImageCase{"HalfRoundsDown", true, R"({"thumb_width":360,"thumb_height":245})", {180, 122}, false},
        TImageCase{"HalfRoundsUp", true, R"({"thumb_width":360,"thumb_height":247})", {180, 124}, false},
        TImageCase{"MultiOfThree", true, R"({"type":"multi","contents":[{},{},{}]})", {282, 282}, true},
        TImageCase{"MultiOfOne", false, R"({"type":"multi","contents":[{}]})", {282, 140}, true}),
    [](const testing::TestParamInfo<TImageCase>& info) { return std::string(info.param.Name); });

// ---- File rows ----

TEST_F(ChatItemRow, OwnFileBubbleHoldsTheIconAndIsAtLeast65High)
{
    TCBChatItem& row = Add(Message("3", true, "report.pdf"));
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(482, 9, 100, 16));
    // The text starts 52 after the bubble's left edge, which leaves the place for the icon. The
    // bubble would be 38 high for one line and is raised to 65.
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(430, 0, 600, 65));
    EXPECT_EQ(row.Rects(ChatRegion::FileBubble), row.Rects(ChatRegion::Bubble));
    // A file row keeps 21 below its bubble, where a text row keeps 3.
    EXPECT_EQ(row.VHeight(), 86);
    // The time touches the bubble here, without the gap of 3 used in text rows.
    EXPECT_EQ(row.Rects(ChatRegion::Time), Box(430 - TimeWidth, 65 - 16 - 3, TimeWidth, LineHeight));
    EXPECT_EQ(row.Rects(ChatRegion::Area), Edges(430 - TimeWidth - 5, 0, 600, 65));
    EXPECT_EQ(row.Rects(ChatRegion::Preview), QRect());
}

TEST_F(ChatItemRow, OthersFileBubbleGrowsToTheRight)
{
    TCBChatItem& row = Add(Message("4", false, "a.mp4"));
    // The text box is at least 100 wide; its left edge moves past the icon.
    EXPECT_EQ(row.Rects(ChatRegion::Text), Edges(95, 28, 155, 44));
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(37, 18, 208, 83));
    EXPECT_EQ(row.VHeight(), 104);
    EXPECT_EQ(row.Rects(ChatRegion::Time), Box(211, 83 - 19, TimeWidth, LineHeight));
}

TEST_F(ChatItemRow, FileRowTakesItsNameFromTheAttachment)
{
    struct TCase
    {
        const char* Attachment;
        QString Text;
    };
    // The name is what follows the last slash or backslash. When nothing usable is left, as with
    // "..", an empty path or an attachment that is not JSON, the title is shown.
    const TCase cases[] = {
        {R"({"save_file":"/upload/2024/05/report.pdf"})", "report.pdf"},
        {R"({"save_file":"C:\\Users\\kim\\사진.png"})", "사진.png"},
        // Control and bidirectional formatting characters cannot disguise the extension.
        {"{\"save_file\":\"/x/invoice\\u202Efdp.exe\\u0007\"}", "invoicefdp.exe"},
        {R"({"save_file":"/x/.."})", "제목"},
        {R"({"save_file":""})", "제목"},
        {"not json", "제목"},
    };
    for (const TCase& c : cases) {
        TChatData data = Message("3", false, "", QString::fromUtf8(c.Attachment));
        data.Title = QStringLiteral("제목");
        TCBChatItem& row = Add(data);
        EXPECT_EQ(row.State().MessageText, c.Text) << c.Attachment;
    }
}

// ---- Reply rows ----

TEST_F(ChatItemRow, ReplyQuoteKeepsTheFirst100CharactersOfTheQuoteText)
{
    // The quote has to follow the reader's font size, while the reply itself is measured at 10.
    Context.ChatFontSize = [] { return 12; };
    const QString quoted = QString(150, u'q');
    TVqJson content;
    content.Put("message", quoted)
        .Put("ownerNm", QStringLiteral("김"))
        .Put("messageType", QStringLiteral("0"));
    TVqJson attachment;
    attachment.Put("fw_content", content);
    TCBChatItem& row = Add(Message("22", true, "hi", attachment.ToString()));

    // 97 characters and three dots make the 100 that are kept. The bar in front stands on a line
    // of its own.
    const QString quote = QStringLiteral("|\r\n") + quoted.left(97) + QStringLiteral("...");
    ASSERT_EQ(Measure.Wrapped.size(), 1);
    EXPECT_EQ(Measure.Wrapped[0], quote);
    EXPECT_EQ(Measure.WrappedPointSizes[0], 12);
    const QSize box = Measure.TFixedChatTextMeasure::WrappedSize(quote, 480);
    // At 480 pixels 48 characters fit a line, so the quote takes the bar's line and three more, of
    // 48, 48 and 4 characters: 4 * 16 = 64.
    ASSERT_EQ(box, QSize(480, 64));
    // A plain row of 41, the quote of 64 and a margin of 15 give 120. The reply's text moves down
    // by the same 79, from 9 to 88.
    EXPECT_EQ(row.VHeight(), 41 + 64 + 15);
    EXPECT_EQ(row.Rects(ChatRegion::Text), Edges(85, 88, 582, 104));
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(73, 0, 600, 117));
    EXPECT_EQ(row.Rects(ChatRegion::Time), Box(0, 98, TimeWidth, LineHeight));
    EXPECT_EQ(Measure.PointSize(), 10);
}

TEST_F(ChatItemRow, OthersReplyWidensToTheHeader)
{
    TVqJson content;
    content.Put("message", QStringLiteral("ok"))
        .Put("ownerNm", QStringLiteral("홍길동"))
        .Put("messageType", 2);
    TVqJson attachment;
    attachment.Put("fw_content", content);
    TCBChatItem& row = Add(Message("22", false, "hi", attachment.ToString()));
    // Quote "|", "ok": 20 x 32; header "홍길동에게 답장" 80, + 50 for a picture quote.
    EXPECT_EQ(row.Rects(ChatRegion::Text), Edges(55, 28 + 47, 55 + 130, 44 + 51));
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(37, 18, 55 + 130 + 13, 57 + 47));
    EXPECT_EQ(row.VHeight(), 60 + 32 + 15);
}

TEST_F(ChatItemRow, ReplyWithoutQuoteKeepsTheDefaultBox)
{
    TCBChatItem& row = Add(Message("22", true, "hi", "not json"));
    // When no quote can be read, a height of 52 is used in its place and nothing is measured.
    EXPECT_EQ(row.VHeight(), 41 + 52 + 15);
    EXPECT_TRUE(Measure.Wrapped.isEmpty());
}

TEST_F(ChatItemRow, ReplyLooksTheLinkUpButNeverShowsAPreview)
{
    QStringList fetched;
    Context.FetchSiteInfo = [&](TCBChatItem&, const QString& link) { fetched.append(link); };
    TChatData data = Message("22", true, "https://a.example/x");
    data.SiteInfo = R"({"ImageURL":"","Title":"T","Description":"","URL":"","IsSite":1})";
    TCBChatItem& row = Add(data);
    // The address of the link is still recorded, so a click could use it, yet the preview is
    // switched off although the stored answer allows it.
    EXPECT_EQ(row.SiteInfo().SiteURL, QStringLiteral("https://a.example/x"));
    EXPECT_FALSE(row.SiteInfo().IsSite);
    EXPECT_EQ(row.Rects(ChatRegion::Preview), QRect());
}

// ---- Button and card rows ----

TEST_F(ChatItemRow, ButtonRowPlacesPictureTextAndTwoButtons)
{
    const QString attachment =
        R"({"img":"a.png","img_width":540,"img_height":300,"msg_title":"제목","btn_data":[{"n":1},{"n":2},{"n":3}]})";
    TCBChatItem& row = Add(Message("19", false, "본문", attachment));
    // The title and the text are joined with an empty line between them, which gives three lines:
    // 16 + 2 * 18 = 52.
    EXPECT_EQ(row.State().MessageTextEx, QStringLiteral("제목\r\n\r\n본문"));
    EXPECT_EQ(row.State().MessageText, row.State().MessageTextEx);
    // The picture is brought to a width of 266 and keeps its proportions: 300 * 266 / 540 = 147.8,
    // rounded to 148.
    EXPECT_EQ(QSize(row.ImageWidth(), row.ImageHeight()), QSize(266, 148));
    EXPECT_EQ(row.Rects(ChatRegion::Picture), Box(45, 30, 266, 148));
    // The text starts 8 below the picture: 30 + 148 + 8 = 186. The strip of buttons follows
    // directly at 186 + 52 = 238.
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(55, 186, 30, 52));
    EXPECT_EQ(row.Rects(ChatRegion::Buttons), Box(55, 238, 246, 30));
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(42, 27, 314, 281));
    // Three entries are given but two buttons placed. They share the 246 pixels with a gap of 10:
    // (246 - 10) / 2 = 118, and the second starts at 55 + 118 + 10 = 183.
    EXPECT_EQ(row.Rects(ChatRegion::Button1), Box(55, 238, 118, 30));
    EXPECT_EQ(row.Rects(ChatRegion::Button2), Box(183, 238, 118, 30));
    EXPECT_EQ(row.VHeight(), 52 + 178 + 30 + 43);
    // The time stands below the bubble and ends at its right edge: 314 - 70 = 244.
    EXPECT_EQ(row.Rects(ChatRegion::Time), Box(244, 284, TimeWidth, LineHeight));
    EXPECT_EQ(row.Rects(ChatRegion::Unread), Box(244, 268, CountWidth, LineHeight));
    EXPECT_EQ(row.Rects(ChatRegion::Area), QRect());
    // The text is measured as a block here, so there are no cells to select.
    EXPECT_TRUE(row.TextList().IsEmpty());
}

TEST_F(ChatItemRow, ButtonsForMobileOnlyLeaveTheStripWithoutButtons)
{
    const QString attachment = R"({"msg_title":"t","btn_data":[{"n":1}],"btn_device":"android,ios"})";
    TCBChatItem& row = Add(Message("19", false, "b", attachment));
    // A size of -1 by -1 stands for a message without a picture; the position is set all the same.
    EXPECT_EQ(row.Rects(ChatRegion::Picture), Box(45, 30, -1, -1));
    // Without visible buttons the bubble ends with the strip and drops the margin of 13.
    EXPECT_EQ(BottomOf(row.Rects(ChatRegion::Bubble)), BottomOf(row.Rects(ChatRegion::Buttons)));
    EXPECT_EQ(row.Rects(ChatRegion::Button1).width(), 0);
    EXPECT_EQ(row.Rects(ChatRegion::Button2).width(), 0);
}

TEST_F(ChatItemRow, OneButtonTakesTheWholeStrip)
{
    const QString attachment = R"({"msg_title":"t","btn_data":[{"n":1}],"btn_device":"pc"})";
    TCBChatItem& row = Add(Message("19", false, "b", attachment));
    EXPECT_EQ(row.Rects(ChatRegion::Button1), row.Rects(ChatRegion::Buttons));
    EXPECT_EQ(BottomOf(row.Rects(ChatRegion::Bubble)), BottomOf(row.Rects(ChatRegion::Buttons)) + 13);
}

TEST_F(ChatItemRow, CardRowWithPictureFileAndButtons)
{
    const QString attachment = R"({"image":[{"u":"x"}],"file":[{"f":1}],"btn_data":[{},{},{}]})";
    TCBChatItem& row = Add(Message("23", false, "카드", attachment));
    EXPECT_EQ(row.State().MessageTextEx, QStringLiteral("카드"));
    EXPECT_EQ(row.Rects(ChatRegion::Picture), Box(45, 30, 266, 197));
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(55, 235, 30, 16));
    // Three buttons lie one below the other, 30 each, unlike the two side by side in a button row.
    // The strip starts 5 below the text: 235 + 16 + 5 = 256.
    EXPECT_EQ(row.Rects(ChatRegion::Buttons), Box(55, 256, 246, 90));
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(42, 27, 314, 359));
    EXPECT_EQ(row.VHeight(), 16 + 227 + 90 + 23 + 65);
    // The time lies below the bubble's bottom edge: 359 - 16 + 54 = 397, with the unread count one
    // line above it.
    EXPECT_EQ(row.Rects(ChatRegion::Time), Box(317, 359 - 16 + 54, TimeWidth, LineHeight));
    EXPECT_EQ(row.Rects(ChatRegion::Unread), Box(317, 381, CountWidth, LineHeight));
}

TEST_F(ChatItemRow, CardRowWithoutButtonElementsHasAThinStrip)
{
    TCBChatItem& row = Add(Message("23", false, "카드", R"({"btn_data":[]})"));
    EXPECT_EQ(row.Rects(ChatRegion::Picture), Box(45, 30, -1, -1));
    // An empty button list leaves a strip of 5 pixels, and the bubble ends with it.
    EXPECT_EQ(row.Rects(ChatRegion::Buttons), Edges(55, BottomOf(row.Rects(ChatRegion::Text)), 301,
                                                    BottomOf(row.Rects(ChatRegion::Text)) + 5));
    EXPECT_EQ(BottomOf(row.Rects(ChatRegion::Bubble)), BottomOf(row.Rects(ChatRegion::Buttons)));
    EXPECT_EQ(row.Rects(ChatRegion::Time).top(), BottomOf(row.Rects(ChatRegion::Bubble)) - 16 - 3);
}

// ---- Channel and note rows ----

TEST_F(ChatItemRow, ChannelCardIsAtMost450Wide)
{
    Resize(300);
    TCBChatItem& narrow = Add(Message("21", false, "공지"));
    // The card keeps 40 pixels of the list free: 300 - 40 = 260. At 800 that would give 760, so
    // the limit of 450 applies.
    EXPECT_EQ(narrow.Rects(ChatRegion::Bubble).width(), 260);
    Resize(800);
    TCBChatItem& wide = Add(Message("21", true, "공지"));
    EXPECT_EQ(wide.Rects(ChatRegion::Bubble).width(), 450);
    EXPECT_TRUE(wide.State().UseDetail);
}

TEST_F(ChatItemRow, ChannelRowWithPictureNamesItInTheAttachment)
{
    // The first entry of type "1" supplies the picture and the later one is ignored. Its height is
    // not a number, and its name holds a quote and a backslash to test the escaping.
    const QString attachment =
        R"({"content":[{"type":"0"},{"type":"1","imgHeight":"tall","imgName":"p\"q\\r.png"},{"type":"1","imgName":"second"}]})";
    TCBChatItem& row = Add(Message("21", false, "공지", attachment));
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(40, 25, 440, 16));
    EXPECT_EQ(row.Rects(ChatRegion::Picture), Box(40, 41, 410, 100));
    // The detail strip starts 20 below the picture, at 41 + 100 + 20 = 161, and the bubble leaves
    // 40 more below the strip for the sender's photo.
    EXPECT_EQ(row.Rects(ChatRegion::Detail), Edges(20, 161, 470, 174));
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(20, 7, 470, 214));
    EXPECT_EQ(row.Rects(ChatRegion::Photo), Box(40, 184, 20, 20));
    EXPECT_EQ(row.VHeight(), 220);
    EXPECT_EQ(row.Rects(ChatRegion::Time), Box(380, 188, TimeWidth, LineHeight));
    EXPECT_EQ(row.Rects(ChatRegion::Unread), Box(380, 172, CountWidth, LineHeight));
    EXPECT_EQ(row.Rects(ChatRegion::Area), row.Rects(ChatRegion::Bubble));

    // The sender's name travels JSON-escaped, and a second layout does not add it twice.
    row.ForceInvalidate();
    row.CalcRect();
    const std::unique_ptr<TVqJSONParser> reader = ParseJsonText(row.State().Attachment);
    ASSERT_TRUE(reader->JSON());
    EXPECT_EQ(reader->GetString("img"), QStringLiteral("p\"q\\r.png"));
    // Members are counted one by one, because looking the name up would find one value even if the
    // key had been written twice.
    int images = 0;
    for (const auto& member : reader->JSON()->GetObject())
        images += std::string_view(member.name.GetString()) == "img";
    EXPECT_EQ(images, 1);
}

TEST_F(ChatItemRow, ChannelRowWithoutPicture)
{
    TCBChatItem& row = Add(Message("21", false, "공지", "[1,2]"));
    EXPECT_EQ(row.Rects(ChatRegion::Picture), QRect());
    EXPECT_EQ(row.Rects(ChatRegion::Detail), Edges(20, 51, 470, 74));
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(20, 7, 470, 114));
    EXPECT_EQ(row.VHeight(), 120);
    // With no picture there is no name to add, so an attachment that is an array stays as it was.
    EXPECT_EQ(row.State().Attachment, QStringLiteral("[1,2]"));
}

TEST_F(ChatItemRow, OwnNoteRow)
{
    TCBChatItem& row = Add(Message("24", true, "메모"));
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(202, 9, 400, 16));
    // The note has a fixed width of 400 and ends 10 before the right edge: 600 - 10 - 400 = 190.
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Box(190, 0, 400, 68));
    EXPECT_EQ(row.Rects(ChatRegion::Detail), Edges(190, 35, 590, 68));
    // A note row keeps 33 below its bubble: 68 + 33 = 101.
    EXPECT_EQ(row.VHeight(), 101);
    EXPECT_EQ(row.Rects(ChatRegion::Time), Box(117, 49, TimeWidth, LineHeight));
    EXPECT_EQ(row.Rects(ChatRegion::Area), Edges(112, 0, 590, 68));
    EXPECT_TRUE(row.State().UseDetail);
}

TEST_F(ChatItemRow, OthersNoteRowWithPicture)
{
    // The type comes as a number here, where the channel test gives it as text; both forms are
    // accepted.
    TCBChatItem& row =
        Add(Message("24", false, "메모", R"({"content":[{"type":1,"imgHeight":80,"imgName":"n.png"}]})"));
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(55, 28, 400, 16));
    EXPECT_EQ(row.Rects(ChatRegion::Picture), Box(65, 44, 360, 100));
    EXPECT_EQ(row.Rects(ChatRegion::Bubble), Edges(45, 18, 445, 187));
    // The strip starts 20 below the picture: 44 + 100 + 20 = 164.
    EXPECT_EQ(row.Rects(ChatRegion::Detail), Edges(45, 164, 445, 187));
    EXPECT_EQ(row.VHeight(), 169 + 33);
    EXPECT_EQ(row.Rects(ChatRegion::Area), Edges(45, 1, 445 + 3 + TimeWidth + 5, 187));
}

// ---- System lines ----

TEST_F(ChatItemRow, DateDividerIs33High)
{
    TCBChatItem& row = Add(Message("54", false));
    EXPECT_EQ(row.VHeight(), 33);
    // A divider spans the list from 15 to the right edge, whoever sent the message.
    EXPECT_EQ(row.Rects(ChatRegion::Area), Edges(15, 5, 600, 25));
    EXPECT_EQ(row.Rects(ChatRegion::Text), QRect());
    EXPECT_TRUE(row.TextList().IsEmpty());
}

TEST_F(ChatItemRow, LeaveLineNamesTheMembersWithoutLayingTextOut)
{
    const QString attachment =
        R"({"user":[{"userId":"u1","userName":"Kim"},{"userId":"u2","userName":"Lee Park"},{"userId":"u3","userName":"a,\"b\""}]})";
    TCBChatItem& row = Add(Message("52", false, "", attachment));
    // Names are joined by commas in the manner of a CSV line: one with a blank, comma or quote is
    // put in quotes, and quotes inside it are doubled. "Kim" needs none of this.
    EXPECT_EQ(row.State().MessageTextEx,
              QStringLiteral("Kim님,\"Lee Park님\",\"a,\"\"b\"\"님\"이 퇴장했습니다."));
    EXPECT_EQ(row.VHeight(), 25);
    EXPECT_EQ(row.Rects(ChatRegion::Area), Edges(15, 1, 600, 24));
    EXPECT_TRUE(row.TextList().IsEmpty());
}

TEST_F(ChatItemRow, EntryLineIsLaidOutAsPlainCells)
{
    TCBChatItem& row = Add(Message("53", false, "", R"({"user":[{"userId":"u1","userName":"Kim"}]})"));
    EXPECT_EQ(row.State().MessageTextEx, QStringLiteral("Kim님이 들어왔습니다."));
    ASSERT_EQ(row.TextList().Count(), 13);
    // In this line a blank takes the full 10 pixels instead of 4, so 13 characters make 130.
    EXPECT_EQ(row.TextList()[5].Rect(), Box(50, 0, 10, 16));
    // The cells carry no running number, unlike those of message text, where Index starts at 1.
    EXPECT_EQ(row.TextList()[5].Index(), 0);
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(600 - 130 - 14, 0, 130, 18));
    EXPECT_EQ(row.VHeight(), 25);
    EXPECT_EQ(row.Rects(ChatRegion::Area), Edges(15, 1, 600, 24));
}

TEST_F(ChatItemRow, InviteLineWithoutUsersLeavesTheSecondNameEmpty)
{
    // The key is "users" and not the "user" that is read, so no member is found and that name
    // stays empty.
    TCBChatItem& row = Add(Message("51", false, "", R"({"users":[]})"));
    EXPECT_EQ(row.State().MessageTextEx, QStringLiteral("상대님이 을 초대하였습니다"));
    EXPECT_EQ(row.VHeight(), 30);
    EXPECT_EQ(row.Rects(ChatRegion::Area), Edges(15, 1, 600, 29));
}

TEST_F(ChatItemRow, InviterWithoutNameIsNamedByTheirId)
{
    TChatData data = Message("51", false, "", R"({"user":[{"userId":"u9","userName":"%1"}]})");
    // A name made of blanks counts as missing, so the sender's id is shown.
    data.SenderName = QStringLiteral("  ");
    TCBChatItem& row = Add(data);
    // Names are texts, never format patterns.
    EXPECT_EQ(row.State().MessageTextEx, QStringLiteral("other님이 %1님을 초대하였습니다"));
}

TEST_F(ChatItemRow, CentredLineIsAtLeast40High)
{
    TCBChatItem& row = Add(Message("55", false, "여기까지 읽으셨습니다."));
    EXPECT_EQ(row.State().MessageTextEx, QStringLiteral("여기까지 읽으셨습니다."));
    EXPECT_EQ(row.VHeight(), 40);
    EXPECT_EQ(row.Rects(ChatRegion::Area), Edges(15, 1, 600, 39));
    TCBChatItem& tall = Add(Message("55", false, "a\nb\nc"));
    // Three lines give 16 + 2 * 18 + 2 = 54, which passes the least height of 40 and becomes the
    // row's height.
    EXPECT_EQ(tall.Rects(ChatRegion::Text).height(), 16 + 2 * 18 + 2);
    EXPECT_EQ(tall.VHeight(), 54);
}

// ---- Rows that are not laid out ----

struct TUnlaidCase
{
    const char* Name;
    const char* Kind;
    bool Own;
};

class ChatItemUnlaid : public ChatItemRow, public testing::WithParamInterface<TUnlaidCase>
{
};

TEST_P(ChatItemUnlaid, KeepsHeight40AndEmptyRectangles)
{
    // The attachment has a button entry, so the own button and card rows stay empty because of who
    // sent them and not for want of content.
    TCBChatItem& row = Add(Message(GetParam().Kind, GetParam().Own, "text", R"({"btn_data":[{}]})"));
    EXPECT_EQ(row.VHeight(), 40);
    EXPECT_TRUE(allEmpty(row));
    EXPECT_TRUE(row.TextList().IsEmpty());
    // Such a row still counts as calculated, so it is not taken for one that waits for its layout.
    EXPECT_TRUE(row.IsInitCalc());
}

// "1.5" must not be read as kind 1. Kind 12 is here because no layout hook for it is set, and
// kinds 19 and 23 are laid out for other senders but not for one's own messages.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChatItemUnlaid,
    testing::Values(TUnlaidCase{"Five", "5", false}, TUnlaidCase{"Thirteen", "13", true},
                    TUnlaidCase{"NotANumber", "text", false}, TUnlaidCase{"Empty", "", false},
                    TUnlaidCase{"Fraction", "1.5", false},
                    TUnlaidCase{"StockSignalWithoutLayout", "12", false},
                    TUnlaidCase{"OwnButton", "19", true}, TUnlaidCase{"OwnCard", "23", true}),
    [](const testing::TestParamInfo<TUnlaidCase>& info) { return std::string(info.param.Name); });

TEST_F(ChatItemRow, StockSignalRowsGoToTheirOwnLayout)
{
    int calls = 0;
    // The hook is responsible for the whole layout, the row's height included.
    Context.LayoutStockSignal = [&](TCBChatItem& row) {
        ++calls;
        row.SetVHeight(77);
    };
    TCBChatItem& row = Add(Message("12", false, "signal"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(row.VHeight(), 77);
}

TEST_F(ChatItemRow, EveryKindSurvivesMalformedAttachmentsAndNarrowLists)
{
    // Brackets nested 600 deep test the JSON reader's handling of depth, alone and inside a quote.
    const QString deep = QString(600, u'[') + QString(600, u']');
    const QStringList attachments = {
        QString(),
        QStringLiteral("not json"),
        deep,
        QStringLiteral("{\"fw_content\":") + deep + u'}',
        QStringLiteral(
            R"({"thumb_width":2147483647,"thumb_height":1,"img":"x","img_width":-5,"img_height":1e308})"),
        QStringLiteral(R"({"type":"multi","contents":{"a":1},"image":"x","file":7,"btn_data":"yes"})"),
        QStringLiteral(
            R"({"content":[1,"x",{"type":"1","imgHeight":2147483647,"imgName":7}],"user":"nobody"})"),
        QStringLiteral(R"({"fw_content":[],"save_file":"////","user":[1,null,{"userId":7}],"btn_data":[]})"),
        QStringLiteral(R"({"preview_url":"www.\u0000","btn_device":"","msg_title":null})"),
    };
    const char* kinds[] = {"0",  "1",  "2",  "3",  "4",  "11", "19", "20", "21",
                           "22", "23", "24", "51", "52", "53", "54", "55"};
    // Runs 3 widths, 17 kinds, 9 attachments and both senders, 918 rows in one list. At 50 and 0
    // the list is narrower than the fixed margins, so computed widths could drop below zero.
    for (int width : {600, 50, 0}) {
        Resize(width);
        for (const char* kind : kinds) {
            for (const QString& attachment : attachments) {
                for (bool own : {false, true}) {
                    TChatData data =
                        Message(kind, own, QStringLiteral("text https://a.example/x"), attachment);
                    // No calendar has this date, so the text of the time takes its fallback path
                    // too.
                    data.ChatDate = QStringLiteral("9999-99-99 99:99");
                    TCBChatItem& row = Add(data);
                    EXPECT_GE(row.VHeight(), 0) << kind << " " << attachment.left(40).toStdString();
                    EXPECT_TRUE(row.IsInitCalc());
                }
            }
        }
    }
}

// ---- Layout guard, recall, selection ----

TEST_F(ChatItemRow, LayoutRunsAgainOnlyForANewWidthScaleOrInvalidation)
{
    TCBChatItem& row = Add(Message("0", true, "hello"));
    EXPECT_FALSE(row.NeedsLayout());
    EXPECT_EQ(row.LayoutKey().Width, 600);
    row.State().MessageText = QStringLiteral("changed text");
    // Width and scale are the same, so the call returns the old layout and the box keeps the 50 of
    // "hello". Whoever changes the text has to invalidate the row.
    row.CalcRect();
    EXPECT_EQ(row.Rects(ChatRegion::Text).width(), 50);

    row.ForceInvalidate();
    EXPECT_EQ(row.OldWidth(), -1);
    EXPECT_TRUE(row.NeedsLayout());
    row.CalcRect();
    // "changed text" has eleven letters and one blank: 114.
    EXPECT_EQ(row.Rects(ChatRegion::Text).width(), 11 * 10 + 4);

    Resize(500);
    EXPECT_TRUE(row.NeedsLayout());
    row.CalcRect();
    EXPECT_EQ(row.Rects(ChatRegion::Text).left(), 500 - 114 - 18);

    Measure.SetAdvance(12);
    EXPECT_TRUE(row.NeedsLayout());
    row.CalcRect();
    // The blank stays at 4 when the advance grows: 11 * 12 + 4 = 136.
    EXPECT_EQ(row.Rects(ChatRegion::Text).width(), 11 * 12 + 4);
    EXPECT_FALSE(row.NeedsLayout());
}

TEST_F(ChatItemRow, RecalledRowBecomesATextRowAtOnce)
{
    TChatData data = Message("2", false, "", R"({"thumb_width":360,"thumb_height":240})");
    data.SiteInfo = QStringLiteral("{}");
    data.MessageMore = 1;
    TCBChatItem& row = Add(data);
    row.SiteInfo().IsSite = true;
    row.SiteInfo().IsStock = true;
    // Recalling replaces the content and lays the row out again in the same call, so the
    // rectangles below are checked without a CalcRect.
    row.RecallMessage();
    const TChatData& recalled = *row.ChatData();
    EXPECT_EQ(recalled.MessageType, TMessageType::Text);
    EXPECT_EQ(recalled.MessageText, QStringLiteral("삭제된 메시지 입니다."));
    EXPECT_TRUE(recalled.IsRecall);
    EXPECT_TRUE(recalled.SiteInfo.isEmpty());
    EXPECT_FALSE(row.State().UseDetail);
    EXPECT_FALSE(row.SiteInfo().IsSite);
    EXPECT_FALSE(row.SiteInfo().IsStock);
    EXPECT_EQ(row.Rects(ChatRegion::Picture), QRect());
    // Ten characters and two blanks make 108, placed as in an ordinary text row of another sender.
    EXPECT_EQ(row.Rects(ChatRegion::Text), Box(55, 28, 108, 16));
    EXPECT_EQ(row.VHeight(), 60);
    // The row is left invalid although its rectangles are new, so the next CalcRect runs in full.
    EXPECT_EQ(row.OldWidth(), -1);
}

TEST_F(ChatItemRow, SelectionSurvivesANewLayoutAndGoesWithTheRowsSelection)
{
    TCBChatItem& row = Add(Message("0", true, "abcdef"));
    // Select takes numbers that count from 1, while the two getters return list positions from 0;
    // 2 to 4 comes back as 1 to 3.
    row.TextList().Select(2, 4);
    Resize(420);
    row.CalcRect();
    EXPECT_EQ(row.TextList().GetFirstSelIndex(), 1);
    EXPECT_EQ(row.TextList().GetLastSelIndex(), 3);
    row.SetSelected(true);
    EXPECT_TRUE(row.Selected());
    // Selecting the row as a whole clears the selection of characters, so the two do not exist
    // side by side.
    EXPECT_EQ(row.TextList().GetFirstSelIndex(), -1);
}

TEST_F(ChatItemRow, FontChangeKeepsTheRowsFont)
{
    TCBChatItem& row = Add(Message("0", true, "a"));
    EXPECT_EQ(row.Font().family(), List.font().family());
    QFont font(QStringLiteral("Serif"), 13);
    row.SetFont(font);
    EXPECT_EQ(row.Font().pointSize(), 13);
}

// ---- Growth rule ----

TEST_F(ChatItemRow, OthersRowThatGrowsKeepsItsBottomEdge)
{
    Resize(600, 400);
    TCBChatItem& above = Add(Message("0", false, "above"));
    TCBChatItem& row = Add(Message("0", false, "https://a.example/x"));
    TCBChatItem& below = Add(Message("0", false, "below"));
    const int aboveTop = above.VTop();
    const int bottom = row.VTop() + row.VHeight();
    const int belowTop = below.VTop();

    // Fills in a preview as an answer arriving later would. Neither width nor scale changes, so
    // the row has to be invalidated by hand.
    row.SiteInfo() = TChatSiteInfo();
    row.SiteInfo().IsSite = true;
    row.SiteInfo().ImageURL = QStringLiteral("https://a.example/i.png");
    row.ForceInvalidate();
    row.CalcRect();

    const int grown = row.VHeight() - 60;
    EXPECT_EQ(row.VHeight(), BottomOf(row.Rects(ChatRegion::Preview)) + 3);
    EXPECT_GT(grown, 0);
    // Growth goes upward: the bottom edge and all below it stay, and the rows above move up by the
    // added height.
    EXPECT_EQ(row.VTop() + row.VHeight(), bottom);
    EXPECT_EQ(above.VTop(), aboveTop - grown);
    EXPECT_EQ(below.VTop(), belowTop);
}

TEST_F(ChatItemRow, OwnRowAboveTheBottomEdgeGrowsDownward)
{
    // The list is high enough that the row ends well above its lower edge, so the growth goes
    // downward and pushes the next row instead.
    Resize(600, 1000);
    TCBChatItem& above = Add(Message("0", true, "above"));
    TCBChatItem& row = Add(Message("0", true, "https://a.example/x"));
    TCBChatItem& below = Add(Message("0", true, "below"));
    const int top = row.VTop();
    const int aboveTop = above.VTop();
    const int belowTop = below.VTop();

    row.SiteInfo().IsSite = true;
    row.ForceInvalidate();
    row.CalcRect();

    const int grown = row.VHeight() - 41;
    EXPECT_GT(grown, 0);
    EXPECT_EQ(row.VTop(), top);
    EXPECT_EQ(above.VTop(), aboveTop);
    EXPECT_EQ(below.VTop(), belowTop + grown);
}

TEST_F(ChatItemRow, OwnRowThatReachesTheBottomEdgeKeepsItsBottom)
{
    // Two rows of 41 almost fill a list of 100, so the preview finds no space below and the row
    // grows upward.
    Resize(600, 100);
    Add(Message("0", true, "above"));
    TCBChatItem& row = Add(Message("0", true, "https://a.example/x"));
    const int bottom = row.VTop() + row.VHeight();
    row.SiteInfo().IsSite = true;
    row.ForceInvalidate();
    row.CalcRect();
    EXPECT_EQ(row.VTop() + row.VHeight(), bottom);
}

// ---- HTML rows ----

TEST_F(ChatItemRow, HtmlRowIsLaidOutAsADocumentThatLoadsNothing)
{
    QStringList fetched;
    Context.FetchSiteInfo = [&](TCBChatItem&, const QString& link) { fetched.append(link); };
    // Holds a colour, a picture from a local file and a link, one for each thing the document is
    // checked for.
    TChatData data = Message("0", true,
                             R"(<p><span style="color:#000000">hello</span> <img src="file:///etc/hostname">)"
                             R"( <a href="https://a.example/x">go</a></p>)");
    data.TxtType = 1;
    TCBChatItem& row = Add(data);
    ASSERT_NE(row.HtmlDoc(), nullptr);
    EXPECT_TRUE(row.TextList().IsEmpty());
    // Black text would be hard to read in the own bubble, so the layout exchanges it for white.
    EXPECT_TRUE(row.HtmlDoc()->toHtml().contains(QStringLiteral("#ffffff")));
    EXPECT_FALSE(row.HtmlDoc()->toHtml().contains(QStringLiteral("#000000")));
    // The picture stays unresolved, which shows that the document did not read the file.
    EXPECT_TRUE(row.HtmlDoc()->resource(QTextDocument::ImageResource, QUrl("file:///etc/hostname")).isNull());
    EXPECT_EQ(fetched, QStringList{"https://a.example/x"});
    const QRect text = row.Rects(ChatRegion::Text);
    EXPECT_GT(text.width(), 0);
    EXPECT_LE(text.width(), 480);
    // The document's width takes the place of the cells' width, and from there the row follows the
    // rules of a text row.
    EXPECT_EQ(text.left(), 600 - text.width() - 18);
    EXPECT_EQ(row.Rects(ChatRegion::Bubble),
              Edges(text.left() - 12, 0, RightOf(text) + 18, BottomOf(text) + 13));
}

TEST_F(ChatItemRow, HtmlLinkOfAnotherSchemeIsNotPreviewed)
{
    QStringList fetched;
    Context.FetchSiteInfo = [&](TCBChatItem&, const QString& link) { fetched.append(link); };
    TChatData data =
        Message("0", false, R"J(<a href="https://a.example/x">a</a> <a href="javascript:alert(1)">b</a>)J");
    data.TxtType = 1;
    Add(data);
    // The first link alone would be fetched; the second one with another scheme is enough to
    // prevent it.
    EXPECT_TRUE(fetched.isEmpty());
}

// The body is empty and marked as cut, so it has no width of its own. The title supplies one, and
// without a title 100 is used.
TEST_F(ChatItemRow, CutHtmlWithoutWidthTakesTheTitleOr100)
{
    TChatData data = Message("0", false, "");
    data.TxtType = 1;
    data.MessageMore = 1;
    data.Title = QStringLiteral("긴 글의 제목");
    TCBChatItem& titled = Add(data);
    EXPECT_GT(titled.Rects(ChatRegion::Text).width(), 0);
    EXPECT_TRUE(titled.State().UseDetail);
    EXPECT_EQ(titled.Rects(ChatRegion::Detail).top(), BottomOf(titled.Rects(ChatRegion::Text)));
    data.Title.clear();
    TCBChatItem& untitled = Add(data);
    EXPECT_EQ(untitled.Rects(ChatRegion::Text).width(), 100);
}

// ---- Time text ----

TEST(ChatItemTimeText, ReadsTheChatDateFormat)
{
    // Hour 0 and hour 12 both show as 12, in the morning and in the afternoon. A date alone means
    // midnight, and milliseconds may follow a dot or a colon.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-02 15:05:09", "오후 3:05"},     {"2024-05-02 00:07:00", "오전 12:07"},
        {"2024-05-02 12:00", "오후 12:00"},       {"2024-05-02", "오전 12:00"},
        {"2024-05-02 09:30:00.123", "오전 9:30"}, {"2024-05-02 23:59:59:999", "오후 11:59"},
    };
    for (const auto& [date, text] : cases)
        EXPECT_EQ(TCBChatItem::ChatTimeText(QString::fromUtf8(date)), QString::fromUtf8(text)) << date;
}

TEST(ChatItemTimeText, UnreadableDateShowsTheCurrentTime)
{
    // The current time differs with each run, so just the shape is compared: hours 1 to 12 without
    // a leading zero and minutes in two digits.
    const QRegularExpression shape(QStringLiteral("^(오전|오후) (1[0-2]|[1-9]):[0-5][0-9]$"));
    for (const char* date : {"", "garbage", "2024-13-02 10:00:00", "2024-05-02T10:00:00", "20240502100000",
                             "2024-05-02 25:00:00", "2024-05-02 10:00:00 extra"}) {
        const QString text = TCBChatItem::ChatTimeText(QString::fromUtf8(date));
        EXPECT_TRUE(shape.match(text).hasMatch()) << date << " gave " << text.toStdString();
    }
}

} // namespace

namespace {

// A stock master of one name, 카카오, for the rows' marks.
struct TKakaoMaster
{
    // Both lists must be filled before Build, one leading from name to code and the other back.
    // The hook keeps a pointer to this object, so it must live as long as rows are laid out with
    // the context.
    explicit TKakaoMaster(TChatRowContext& context)
    {
        Names.Add(QStringLiteral("카카오")).SetValue(QStringLiteral("code"), QStringLiteral("035720"));
        Codes.Add(QStringLiteral("035720")).SetValue(QStringLiteral("name"), QStringLiteral("카카오"));
        Matcher.Build(Names, Codes);
        context.StockMatcher = [this] { return &Matcher; };
    }
    TVqStringList Names;
    TVqStringList Codes;
    TStockMatcher Matcher;
};

} // namespace

TEST_F(ChatItemRow, CellsCarryTheirMarksAndAStockOnlyTextAsksForAStockPreview)
{
    const TKakaoMaster master(Context);
    Context.Keywords = [] { return QStringList{QStringLiteral("급등")}; };

    TCBChatItem& row = Add(Message("0", false, QStringLiteral("@민준 카카오 급등"),
                                   QStringLiteral(R"({"userTag":[{"userId":"u1","tagNm":"@민준"}]})")));
    const TChatList& cells = row.TextList();
    // Cells 0 to 2 are the tag, 4 to 6 the stock, 8 and 9 the keyword, with blanks at 3 and 7.
    ASSERT_EQ(cells.Count(), 10);
    EXPECT_TRUE(cells[0].IsUserTag() && cells[2].IsUserTag());
    EXPECT_FALSE(cells[3].IsUserTag());
    EXPECT_TRUE(cells[4].IsStock() && cells[6].IsStock());
    EXPECT_EQ(cells[4].Tag(), 0);
    EXPECT_TRUE(cells[8].IsKeyword() && cells[9].IsKeyword());
    EXPECT_EQ(row.State().StockInfo, QStringLiteral("카카오"));
    EXPECT_TRUE(row.SiteInfo().IsStock);

    TCBChatItem& linked = Add(Message("0", false, QStringLiteral("카카오 www.kakao.com")));
    EXPECT_TRUE(linked.TextList()[0].IsStock());
    // The stock is still marked, but the link takes precedence for the preview.
    EXPECT_FALSE(linked.SiteInfo().IsStock);
}

TEST_F(ChatItemRow, SelectingByDraggingAndByWordsGivesTheTextToCopy)
{
    TCBChatItem& row = Add(Message("0", false, QStringLiteral("hello world\r\nsecond line")));
    // The middle of the cell at a list index, in row coordinates.
    const auto at = [&row](int index) {
        // Cell rectangles are relative to the text box, so its corner is added. The position is
        // worked out at each call and stays right after a new layout.
        return row.Rects(ChatRegion::Text).topLeft() + row.TextList()[index].Rect().center();
    };
    struct TCase
    {
        const char* Name;
        std::function<void()> Select;
        QString Selected;
    };
    // The line break is cell 11, so "second" starts at 12 and the last letter of "line" is 22. A
    // double click on the blank at 5 takes the word after it, the order of the two drag points
    // does not matter, and the break is copied as "\r\n" although it is one cell.
    const std::vector<TCase> cases{
        {"a word", [&] { row.DblClickSelText(at(7)); }, "world"},
        {"the word after a blank", [&] { row.DblClickSelText(at(5)); }, "world"},
        {"the last word", [&] { row.DblClickSelText(at(22)); }, "line"},
        {"from above the row to below it", [&] { row.SelText(QPoint(0, -5), QPoint(0, 5000)); },
         "hello world\r\nsecond line"},
        {"within a line", [&] { row.SelText(at(1), at(3)); }, "ell"},
        {"backwards over the line break", [&] { row.SelText(at(14), at(6)); }, "world\r\nsec"},
        {"outside every character", [&] { row.DblClickSelText(QPoint(2, 2)); }, ""},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        test.Select();
        EXPECT_EQ(row.SelectedText(), test.Selected);
    }
    // A new layout keeps the same characters selected.
    row.DblClickSelText(at(7));
    Resize(300);
    row.CalcRect();
    EXPECT_EQ(row.SelectedText(), QStringLiteral("world"));
}

TEST_F(ChatItemRow, AClickedCharacterGivesTheLinkOrStockItBelongsTo)
{
    const TKakaoMaster master(Context);
    TCBChatItem& row = Add(Message("0", false, QStringLiteral("카카오카카오 https://a.kr/x 끝")));
    const TChatList& cells = row.TextList();
    EXPECT_EQ(cells.URLAtChr(&cells[1]), QStringLiteral("카카오"));
    // Two names stand side by side without a blank; a click in the second must give one name and
    // not both joined.
    EXPECT_EQ(cells.URLAtChr(&cells[4]), QStringLiteral("카카오"));
    EXPECT_EQ(cells.URLAtChr(&cells[10]), QStringLiteral("https://a.kr/x"));
    EXPECT_TRUE(cells.URLAtChr(&cells[6]).isEmpty());
    EXPECT_TRUE(cells.URLAtChr(nullptr).isEmpty());
    // A cell is found by its identity in the list, so one from elsewhere gives an empty text, as
    // do null and the blank at 6.
    const TChar stranger;
    EXPECT_TRUE(cells.URLAtChr(&stranger).isEmpty());
}

TEST_F(ChatItemRow, EmojiAndCombiningSequencesStayWholeCells)
{
    // a, thumbs up with a skin tone (4 code units), e with an acute accent (2), a family (8).
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString text = QStringLiteral("a\U0001F44D\U0001F3FDe\u0301") + family;
    TCBChatItem& row = Add(Message("0", false, text.repeated(6)));
    const TChatList& cells = row.TextList();
    // One cell is kept for each UTF-16 unit: 1 + 4 + 2 + 8 = 15, and six repeats make 90. The
    // repeats are there to spread the text over more than one line.
    ASSERT_EQ(cells.Count(), text.size() * 6);
    int clusters = 0;
    for (int i = 0; i < cells.Count(); ++i) {
        EXPECT_EQ(cells[i].Index(), i + 1);
        if (cells[i].ClusterLength() == 0) {
            // Every other code unit sits, empty, on its cluster's line.
            EXPECT_TRUE(cells[i].Rect().isEmpty());
            EXPECT_EQ(cells[i].Rect().top(), cells[i - 1].Rect().top());
            EXPECT_TRUE(cells.CellText(i).isEmpty());
        } else {
            ++clusters;
        }
    }
    // Each repeat has four clusters: the letter, the thumb, the accented letter and the family.
    EXPECT_EQ(clusters, 4 * 6);
    // The clusters of the first repeat start at cells 0, 1, 5 and 7, and CellText at the start
    // returns the cluster whole.
    EXPECT_EQ(cells.CellText(1), QStringLiteral("\U0001F44D\U0001F3FD"));
    EXPECT_EQ(cells.CellText(5), QStringLiteral("e\u0301"));
    EXPECT_EQ(cells.CellText(7), family);

    // A drag that starts inside a cluster selects all of it.
    const QPoint origin = row.Rects(ChatRegion::Text).topLeft();
    // Cell 2 is the second unit of the thumb, which starts at 1. The 4 pixels bring the point down
    // from the upper edge into the line.
    row.SelText(origin + cells[2].Rect().topLeft() + QPoint(0, 4), origin + cells[5].Rect().center());
    EXPECT_EQ(row.SelectedText(), QStringLiteral("\U0001F44D\U0001F3FDe\u0301"));
}
