/*
 * Runs file transfers between a sending and a fetching TFileTransfer over a loopback link, or sets
 * one real side against a peer played by hand that exchanges raw frames. The tests fill a source
 * folder, offer its paths as list items, connect handlers, give each side its end of the link,
 * start, and wait for an end code before comparing events, questions and bytes on disk. Handlers
 * go in before the start so that no event is missed. A second exchange on the same transfer needs
 * the recorded events cleared first, because the first end code found counts.
 */
#include "untFileTransferThread.h"
#include "EventWait.h"
#include "LoopbackLinks.h"
#include "TestText.h"
#include "TransferFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Keeps the code either side's exchange ended with in `end` (0 while it runs).
void WatchEnd(TFileTransfer& transfer, int& end)
{
    // Codes outside this switch leave the value alone, so a nonzero value means that side's
    // exchange is over. The ends of both directions are listed together, which lets one helper
    // watch either side.
    QObject::connect(&transfer, &TFileTransfer::OnEvent, &transfer, [&end](int code, const QString&) {
        switch (code) {
        case tecReceiveSuccess:
        case tecReceiveError:
        case tecReceiveCancel:
        case tecSendSuccess:
        case tecSendError:
        case tecRecvCancelled:
            end = code;
        }
    });
}

// A serving side played by hand on its own thread, offering one file: it
// answers the list and item requests with the texts given and a file request
// with the contents from the asked start, and keeps every frame it gets as
// "code:text". With breakAfter it sends only that many bytes of the file and
// then closes the link.
class THandServer
{
public:
    // The thread takes its own copies of the link and the texts, because tests pass temporaries
    // that are gone once the constructor returns. It also holds this, so the object must stay in
    // place until the join.
    THandServer(TPeerLinkPtr link, const QString& itemInfo, const QByteArray& contents,
                std::optional<qsizetype> breakAfter = std::nullopt)
        : FThread(
              [this, link, itemInfo, contents, breakAfter] { serve(link, itemInfo, contents, breakAfter); })
    {
    }
    // Destroying a std::thread that is still joinable ends the program, so the join also happens
    // here when a test leaves early on a failed assertion.
    ~THandServer() { Join(); }

    // The frames it got, once the link has ended.
    QStringList Join()
    {
        // Tests call this and the destructor calls it again; joining a thread twice throws, hence
        // the check. After the join nothing writes the list any more, so it is returned without a
        // lock.
        if (FThread.joinable())
            FThread.join();
        return FFrames;
    }

private:
    void serve(const TPeerLinkPtr& link, const QString& itemInfo, const QByteArray& contents,
               std::optional<qsizetype> breakAfter)
    {
        TRawPeer peer(link);
        while (const std::optional<TTransferFrame> frame = peer.ReadFrame()) {
            FFrames << QStringLiteral("%1:%2").arg(frame->Code).arg(frame->Text());
            if (frame->Code == tfListRequest) {
                peer.WriteFrame(tfListInfo, ListInfoText(1, contents.size()));
            } else if (frame->Code == tfItemRequest) {
                peer.WriteFrame(tfItemInfo, itemInfo);
            } else if (frame->Code == tfFileRequest) {
                const qint64 start = ParseFileRequest(frame->Text()).Start;
                // For "12345678", a start of 4 leaves "5678"; a start of 0 with breakAfter 4
                // leaves "1234". Without breakAfter the limit is the full size, so nothing is cut.
                const QByteArray rest = contents.mid(start).left(breakAfter.value_or(contents.size()));
                // The head states the full size even when breakAfter holds part of the file back,
                // so the fetching side expects more than comes and has to notice the loss itself.
                peer.Write(EncodeFrame(tfFileHead, FileHeadText(contents.size(), start)) + rest);
                if (breakAfter) {
                    peer.Close();
                    return;
                }
            } else if (frame->Code == tfEndSuccess || frame->Code == tfCancel) {
                return;
            }
        }
    }

    QStringList FFrames;
    // Declared last so that FFrames exists before the thread starts to append to it.
    std::thread FThread;
};

// A sending and a fetching transfer over one loopback link, with their events.
class FileTransferTest : public ::testing::Test
{
protected:
    // Source and Save are siblings inside Dir, so a name that climbs out of Save lands in Dir,
    // where a test can look for it. Questions get no handler here; tests that want one call
    // AnswerQuestions.
    void SetUp() override
    {
        Source = Dir.filePath(QStringLiteral("source"));
        Save = Dir.filePath(QStringLiteral("save"));
        QDir().mkpath(Source);
        QDir().mkpath(Save);
        Receiver.SetSavePath(Save);
        QObject::connect(&Sender, &TFileTransfer::OnEvent, &Sender, [this](int code, const QString& text) {
            SenderEvents.append({code, text});
        });
        QObject::connect(&Receiver, &TFileTransfer::OnEvent, &Receiver,
                         [this](int code, const QString& text) {
                             ReceiverEvents.append({code, text});
                         });
        QObject::connect(&Receiver, &TFileTransfer::OnProgress, &Receiver, [this](qint64 done, qint64 size) {
            LastProgress = {done, size};
        });
    }

    // Scripted questions: each is recorded, then answered as the script says.
    void AnswerQuestions(std::function<TPromptMode(int code)> answer)
    {
        // Recording comes before answering, so Questions holds the codes in the order asked. Call
        // this once per test: a second call would add a second handler, and each question would be
        // recorded and answered twice.
        QObject::connect(&Receiver, &TFileTransfer::OnPrompt, &Receiver,
                         [this, answer](int code, TPromptMode, const QString& name) {
                             Questions << code;
                             QuestionNames << name;
                             Receiver.AnswerPrompt(answer(code));
                         });
    }

    static int EndOf(const QList<QPair<int, QString>>& events, std::initializer_list<int> ends)
    {
        // The first matching event wins and 0 means none yet, so an end left over from an earlier
        // exchange hides the new one until the list is cleared.
        for (const auto& event : events) {
            if (std::find(ends.begin(), ends.end(), event.first) != ends.end())
                return event.first;
        }
        return 0;
    }
    int ReceiverEnd() const
    {
        return EndOf(ReceiverEvents, {tecReceiveSuccess, tecReceiveError, tecReceiveCancel});
    }
    int SenderEnd() const { return EndOf(SenderEvents, {tecSendSuccess, tecSendError, tecRecvCancelled}); }
    QStringList Texts(const QList<QPair<int, QString>>& events, int code) const
    {
        QStringList texts;
        for (const auto& event : events) {
            if (event.first == code)
                texts << event.second;
        }
        return texts;
    }

    // Both sides on a new link; true when both have ended.
    bool Run()
    {
        // The first end of the pair fetches and the second serves. Each call makes a new link
        // while the transfers keep their state, which is what lets a test go on after a break.
        auto [fetching, serving] = LoopbackLinkPair();
        Sender.SetSocket(serving);
        Receiver.SetSocket(fetching);
        Sender.Start();
        Receiver.Start();
        return WaitUntil([this] { return ReceiverEnd() != 0 && SenderEnd() != 0; });
    }

    // Members are destroyed in reverse order, so the transfers go first and the folder they work
    // in is removed after them.
    QTemporaryDir Dir;
    QString Source;
    QString Save;
    TFileTransfer Sender{tmSender};
    TFileTransfer Receiver{tmReceiver};
    QList<QPair<int, QString>> SenderEvents;
    QList<QPair<int, QString>> ReceiverEvents;
    QList<int> Questions;
    QStringList QuestionNames;
    std::pair<qint64, qint64> LastProgress{-1, -1};
};

TEST_F(FileTransferTest, FoldersWithNestedFilesArriveWhole)
{
    const QStringList files = {Q("사진/2024/a.jpg"), Q("사진/2024/깊은/b.bin"), Q("사진/빈.txt"), Q("c.txt")};
    // An empty file, and sizes that are not round multiples, so that a lost or doubled last piece
    // shows.
    const QList<qsizetype> sizes = {3 * 1024 * 1024 + 17, 100000, 0, 5};
    for (qsizetype i = 0; i < files.size(); ++i)
        ASSERT_TRUE(WriteBytes(Source + u'/' + files[i], PatternBytes(sizes[i], quint32(i))));
    OfferPath(Sender.FileListItems(), Source, Q("사진"));
    OfferPath(Sender.FileListItems(), Source, Q("c.txt"));

    ASSERT_TRUE(Run());
    EXPECT_EQ(ReceiverEnd(), tecReceiveSuccess);
    EXPECT_EQ(SenderEnd(), tecSendSuccess);
    for (qsizetype i = 0; i < files.size(); ++i)
        EXPECT_EQ(ReadBytes(Save + u'/' + files[i]), PatternBytes(sizes[i], quint32(i)))
            << files[i].toStdString();
    EXPECT_TRUE(QFileInfo(Save + Q("/사진/2024/깊은")).isDir());
    EXPECT_EQ(Receiver.FileListItems().Count(), Sender.FileListItems().Count());
    // 3145728 + 17 + 100000 + 5 = 3245750; the empty file adds nothing.
    EXPECT_EQ(Receiver.FileListItems().TotalSize(), 3 * 1024 * 1024 + 17 + 100000 + 5);
    EXPECT_EQ(Receiver.SendSize(), Receiver.FileListItems().TotalSize());
    EXPECT_EQ(Texts(ReceiverEvents, tecItemStart).size(), Sender.FileListItems().Count());
    EXPECT_EQ(Texts(ReceiverEvents, tecItemDone).last(), Save + Q("/c.txt"));
    // Progress is counted per file: c.txt was offered last, so the last report is its 5 of 5 bytes
    // and not the total of 3245750.
    EXPECT_EQ(LastProgress, (std::pair<qint64, qint64>{5, 5}));
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_FALSE(Receiver.Active());
}

// Names from the other computer that would put a file outside the save folder
// are skipped; the items after them arrive, and the transfer still ends well.
TEST_F(FileTransferTest, NamesThatLeaveTheSaveFolderAreSkipped)
{
    ASSERT_TRUE(WriteBytes(Source + Q("/ok.txt"), "fine"));
    const QString outside = Dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    // A link inside the save folder that leads out of it. The name link\evil.txt would land in the
    // outside folder without containing "..", so looking at the text of a name is not enough.
    ASSERT_TRUE(QFile::link(outside, Save + Q("/link")));
    TFileListItems& items = Sender.FileListItems();
    for (const char* name : {"ok.txt", "..\\evil.txt", "sub\\..\\..\\evil.txt", "/tmp/evil.txt",
                             "C:\\evil.txt", "link\\evil.txt", "ok.txt"}) {
        TFileListItem item;
        item.SendFileName = Source + Q("/ok.txt");
        item.RecvFileName = Q(name);
        item.Size = 4;
        items.Add(item);
    }
    ASSERT_TRUE(Run());
    EXPECT_EQ(ReceiverEnd(), tecReceiveSuccess);
    EXPECT_EQ(SenderEnd(), tecSendSuccess);
    EXPECT_EQ(ReadBytes(Save + Q("/ok.txt")), "fine");
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("evil.txt"))));
    // A skipped item is reported with an empty text: 7 items offered less the 2 named ok.txt gives
    // 5.
    EXPECT_EQ(Texts(SenderEvents, tecItemDone).count(QString()), 5)
        << "each skip is told to the serving side";
}

// One row of the question table: what lies in the save folder beforehand, how questions are
// answered, and what is expected afterwards. The questions are compared as an ordered list, so one
// too many fails as well as a missing one.
struct TQuestionCase
{
    const char* Name;
    std::function<void(const QString& save)> Prepare;
    std::function<TPromptMode(int code)> Answer;
    QList<int> Questions;
    int ReceiverEnd;
    int SenderEnd;
    const char* CTxt;  // what save/c.txt holds at the end
    const char* Inner; // what save/폴더/d.txt holds at the end
};

TEST_F(FileTransferTest, QuestionsAreAskedAndTheirAnswersKept)
{
    const auto old = [](const QString& save) {
        WriteBytes(save + Q("/c.txt"), "old");
        WriteBytes(save + Q("/폴더/d.txt"), "old");
    };
    const auto always = [](TPromptMode mode) { return [mode](int) { return mode; }; };
    // A yes to the folder also covers d.txt inside it, but c.txt beside it is asked on its own;
    // pmAll covers both. A no to the folder cancels the whole transfer, while a no to a single
    // file skips just that file and still ends as a success. A cancel at c.txt keeps d.txt, which
    // had already arrived because the folder is offered first.
    const TQuestionCase cases[] = {
        {"nothing there", {}, always(pmYes), {}, tecReceiveSuccess, tecSendSuccess, "new c", "new d"},
        {"folder: yes, the file inside overwritten, the top file asked",
         old,
         always(pmYes),
         {tecFolderExists, tecFileExists},
         tecReceiveSuccess,
         tecSendSuccess,
         "new c",
         "new d"},
        {"folder: all answers the top file too",
         old,
         always(pmAll),
         {tecFolderExists},
         tecReceiveSuccess,
         tecSendSuccess,
         "new c",
         "new d"},
        {"folder: yes, top file: no, skipped",
         old,
         [](int code) { return code == tecFolderExists ? pmYes : pmNo; },
         {tecFolderExists, tecFileExists},
         tecReceiveSuccess,
         tecSendSuccess,
         "old",
         "new d"},
        {"folder: no cancels",
         old,
         always(pmNo),
         {tecFolderExists},
         tecReceiveCancel,
         tecRecvCancelled,
         "old",
         "old"},
        {"top file: cancel",
         [](const QString& save) { WriteBytes(save + Q("/c.txt"), "old"); },
         always(pmCancel),
         {tecFileExists},
         tecReceiveCancel,
         tecRecvCancelled,
         "old",
         "new d"},
        {"read-only file: yes overwrites",
         [](const QString& save) {
             WriteBytes(save + Q("/c.txt"), "old");
             // Without write permission the question changes from tecFileExists to
             // tecReadOnlyExists, and a yes must still replace the file.
             QFile::setPermissions(save + Q("/c.txt"), QFileDevice::ReadOwner);
         },
         always(pmYes),
         {tecReadOnlyExists},
         tecReceiveSuccess,
         tecSendSuccess,
         "new c",
         "new d"},
    };
    for (const TQuestionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row gets its own folders and transfers instead of the fixture's, so an answer such
        // as pmAll cannot carry over to the next row.
        QTemporaryDir save;
        if (c.Prepare)
            c.Prepare(save.path());
        TFileTransfer sender(tmSender);
        TFileTransfer receiver(tmReceiver);
        receiver.SetSavePath(save.path());
        QTemporaryDir source;
        WriteBytes(source.filePath(Q("폴더/d.txt")), "new d");
        WriteBytes(source.filePath(Q("c.txt")), "new c");
        OfferPath(sender.FileListItems(), source.path(), Q("폴더"));
        OfferPath(sender.FileListItems(), source.path(), Q("c.txt"));
        QList<int> questions;
        int receiverEnd = 0;
        int senderEnd = 0;
        QObject::connect(&receiver, &TFileTransfer::OnPrompt, &receiver,
                         [&](int code, TPromptMode, const QString&) {
                             questions << code;
                             receiver.AnswerPrompt(c.Answer(code));
                         });
        WatchEnd(receiver, receiverEnd);
        WatchEnd(sender, senderEnd);
        auto [fetching, serving] = LoopbackLinkPair();
        sender.SetSocket(serving);
        receiver.SetSocket(fetching);
        sender.Start();
        receiver.Start();
        // The serving side learns of a cancel through the link, so its end can come later than the
        // other; both are needed before the checks.
        ASSERT_TRUE(WaitUntil([&] { return receiverEnd != 0 && senderEnd != 0; }));
        EXPECT_EQ(questions, c.Questions);
        EXPECT_EQ(receiverEnd, c.ReceiverEnd);
        EXPECT_EQ(senderEnd, c.SenderEnd);
        EXPECT_EQ(ReadBytes(save.filePath(Q("c.txt"))), QByteArray(c.CTxt));
        EXPECT_EQ(ReadBytes(save.filePath(Q("폴더/d.txt"))), QByteArray(c.Inner));
    }
}

// Without anyone to ask, an existing file is overwritten.
TEST_F(FileTransferTest, WithoutAQuestionHandlerTheAnswerIsYes)
{
    // AnswerQuestions is not called, so nothing is connected to OnPrompt and no answer could come;
    // the transfer must not wait for one.
    WriteBytes(Source + Q("/c.txt"), "new");
    WriteBytes(Save + Q("/c.txt"), "old");
    OfferPath(Sender.FileListItems(), Source, Q("c.txt"));
    ASSERT_TRUE(Run());
    EXPECT_EQ(ReceiverEnd(), tecReceiveSuccess);
    EXPECT_EQ(ReadBytes(Save + Q("/c.txt")), "new");
}

// Whether this file system can tell a file open elsewhere (leases).
bool leasesWork(const QString& folder)
{
    const QString probe = folder + Q("/lease-probe");
    WriteBytes(probe, "x");
    const int file = ::open(QFile::encodeName(probe).constData(), O_RDONLY);
    // A write lease is granted only while no one else has the file open. This fresh probe is open
    // just here, so a refusal is taken to mean that the file system lacks leases.
    const bool works = ::fcntl(file, F_SETLEASE, F_WRLCK) == 0;
    ::fcntl(file, F_SETLEASE, F_UNLCK);
    ::close(file);
    QFile::remove(probe);
    return works;
}

TEST_F(FileTransferTest, AFileOpenElsewhereCancelsAfterSayingSo)
{
    if (!leasesWork(Save))
        GTEST_SKIP() << "this file system offers no leases";
    WriteBytes(Source + Q("/c.txt"), "new");
    WriteBytes(Save + Q("/c.txt"), "old");
    QFile open(Save + Q("/c.txt"));
    // Opening for reading and writing does not truncate, so the file still holds "old". The handle
    // stays open until the test ends, which keeps the file in use for the whole transfer.
    ASSERT_TRUE(open.open(QIODevice::ReadWrite));
    OfferPath(Sender.FileListItems(), Source, Q("c.txt"));
    AnswerQuestions([](int) { return pmYes; });
    ASSERT_TRUE(Run());
    // The file in use is the one question asked, without a tecFileExists before or after it, and
    // the transfer cancels in spite of the yes.
    EXPECT_EQ(Questions, QList<int>{tecFileInUse});
    EXPECT_EQ(QuestionNames, QStringList{Save + Q("/c.txt")});
    EXPECT_EQ(ReceiverEnd(), tecReceiveCancel);
    EXPECT_EQ(SenderEnd(), tecRecvCancelled);
    EXPECT_EQ(ReadBytes(Save + Q("/c.txt")), "old");
}

// A stop while a question is open releases the worker, which cancels; a stop
// of the serving side ends the link, and the fetching side fails.
class FileTransferStopTest : public FileTransferTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FileTransferStopTest, EitherSideCanStopInTheMiddle)
{
    const bool stopReceiver = GetParam();
    WriteBytes(Source + Q("/c.txt"), "new");
    WriteBytes(Save + Q("/c.txt"), "old");
    OfferPath(Sender.FileListItems(), Source, Q("c.txt"));
    // The question gives a fixed point to stop at: the fetching worker is waiting for an answer
    // and has not yet asked for the file's data.
    QObject::connect(&Receiver, &TFileTransfer::OnPrompt, &Receiver, [this, stopReceiver] {
        if (stopReceiver) {
            Receiver.Stop();
        } else {
            // The serving side is stopped before the answer; the other way round, the small file
            // could arrive whole before the stop and the result would depend on timing.
            Sender.Stop();
            Receiver.AnswerPrompt(pmYes);
        }
    });
    ASSERT_TRUE(Run());
    EXPECT_EQ(ReceiverEnd(), stopReceiver ? tecReceiveCancel : tecReceiveError);
    EXPECT_EQ(SenderEnd(), stopReceiver ? tecRecvCancelled : tecSendError);
    // Even after the yes the old contents stay, because no new data came; agreeing to overwrite
    // must not empty the file by itself.
    EXPECT_EQ(ReadBytes(Save + Q("/c.txt")), "old");
    EXPECT_FALSE(Receiver.Active());
    EXPECT_FALSE(Sender.Active());
}

INSTANTIATE_TEST_SUITE_P(Sides, FileTransferStopTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& side) {
                             return side.param ? "Fetching" : "Serving";
                         });

// The first link breaks in the middle of a file (a serving side played by
// hand); the next link resumes from what is on disk, and only the rest moves.
TEST_F(FileTransferTest, AfterABrokenLinkTheFileResumes)
{
    // 5242883 bytes, of which the first link carries 2097153, leaving 3145730 for the second.
    constexpr qsizetype Size = 5 * 1024 * 1024 + 3;
    constexpr qsizetype Half = 2 * 1024 * 1024 + 1;
    const QByteArray bytes = PatternBytes(Size, 9);
    ASSERT_TRUE(WriteBytes(Source + Q("/큰 파일.bin"), bytes));
    OfferPath(Sender.FileListItems(), Source, Q("큰 파일.bin"));

    auto [fetching, serving] = LoopbackLinkPair();
    // The item text holds the serving side's path, the receive name, the size, 1 for a file and a
    // tag of 0. The path under /a/ differs from the one Sender names later, so the resume has to
    // go by receive name and size.
    THandServer brokenServer(serving, Q("/a/큰 파일.bin*큰 파일.bin*%1*1*0").arg(Size), bytes, Half);
    Receiver.SetSocket(fetching);
    Receiver.Start();
    ASSERT_TRUE(WaitUntil([this] { return ReceiverEnd() != 0; }));
    EXPECT_EQ(brokenServer.Join(), (QStringList{Q("35:"), Q("37:0"), Q("1:/a/큰 파일.bin\t0")}));
    EXPECT_EQ(ReceiverEnd(), tecReceiveError);
    EXPECT_EQ(Texts(ReceiverEvents, tecItemFailed), QStringList{Save + Q("/큰 파일.bin")});
    EXPECT_EQ(QFileInfo(Save + Q("/큰 파일.bin")).size(), Half) << "the received part is kept";
    // The index stays on the broken item, so the next exchange begins with it.
    EXPECT_EQ(Receiver.CurrentIndex(), 0);

    // Without this, ReceiverEnd would find the old tecReceiveError and Run would not wait for the
    // fetching side.
    ReceiverEvents.clear();
    ASSERT_TRUE(Run());
    EXPECT_EQ(ReceiverEnd(), tecReceiveSuccess);
    EXPECT_EQ(SenderEnd(), tecSendSuccess);
    EXPECT_TRUE(Questions.isEmpty()) << "a resumed item asks nothing";
    EXPECT_EQ(ReadBytes(Save + Q("/큰 파일.bin")), bytes);
    EXPECT_EQ(Sender.SendSize(), Size - Half) << "only the rest moved";
}

// After a break the serving side may name anything for the kept index; only
// the file that was half written, under its name and size, is resumed.
// Anything else is a new item, and an existing file asks before it goes.
struct TResumeCase
{
    const char* Name;
    const char* ReceiveName; // what the serving side names after the break
    QByteArray Contents;
    TPromptMode Answer;
    QList<int> Questions;
    QStringList Frames; // what the fetching side sends on the second link
    QByteArray Part;    // what part.bin holds at the end
    QByteArray Other;   // what other.txt holds at the end
};

class FileTransferResumeTest : public FileTransferTest, public ::testing::WithParamInterface<TResumeCase>
{
};

TEST_P(FileTransferResumeTest, OnlyTheBrokenFileResumes)
{
    const TResumeCase& c = GetParam();
    // Present from the start, so an offer of other.txt on the second link meets a file that this
    // transfer did not write.
    ASSERT_TRUE(WriteBytes(Save + Q("/other.txt"), "keep"));
    {
        // Announces 8 bytes and delivers 4. The inner scope joins this server before the second
        // link is made, so the two do not overlap.
        auto [fetching, serving] = LoopbackLinkPair();
        THandServer broken(serving, Q("/a/part.bin*part.bin*8*1*0"), "12345678", 4);
        Receiver.SetSocket(fetching);
        Receiver.Start();
        ASSERT_TRUE(WaitUntil([this] { return ReceiverEnd() != 0; }));
        ASSERT_EQ(ReceiverEnd(), tecReceiveError);
        ASSERT_EQ(ReadBytes(Save + Q("/part.bin")), "1234");
    }
    ReceiverEvents.clear();
    AnswerQuestions([&c](int) { return c.Answer; });
    auto [fetching, serving] = LoopbackLinkPair();
    const QString name = Q(c.ReceiveName);
    // For part.bin with 8 bytes this gives /a/part.bin*part.bin*8*1*0, the same offer as on the
    // broken link.
    THandServer resumed(serving, QStringLiteral("/a/%1*%1*%2*1*0").arg(name).arg(c.Contents.size()),
                        c.Contents);
    Receiver.SetSocket(fetching);
    Receiver.Start();
    ASSERT_TRUE(WaitUntil([this] { return ReceiverEnd() != 0; }));
    EXPECT_EQ(resumed.Join(), c.Frames);
    // A no to the single item offered still counts as success, unlike an offer whose names are all
    // refused, which ends as a cancel.
    EXPECT_EQ(ReceiverEnd(), tecReceiveSuccess);
    EXPECT_EQ(Questions, c.Questions);
    EXPECT_EQ(ReadBytes(Save + Q("/part.bin")), c.Part);
    EXPECT_EQ(ReadBytes(Save + Q("/other.txt")), c.Other);
}

// The broken file is asked for from byte 4 with the mark -1, so the server adds "5678" to "1234";
// its pmNo would show if a question came. With 10 bytes instead of 8 the same name is a new item:
// it asks, the no sends 40 with index 0, and the 4 old bytes stay. After a yes, other.txt is asked
// for from 0 and without the mark.
INSTANTIATE_TEST_SUITE_P(
    Names, FileTransferResumeTest,
    ::testing::Values(TResumeCase{"TheBrokenFile",
                                  "part.bin",
                                  "12345678",
                                  pmNo,
                                  {},
                                  {Q("35:"), Q("37:0"), Q("1:/a/part.bin\t4\t-1"), Q("33:")},
                                  "12345678",
                                  "keep"},
                      TResumeCase{"TheBrokenFileWithAnotherSize",
                                  "part.bin",
                                  "abcdefghij",
                                  pmNo,
                                  {tecFileExists},
                                  {Q("35:"), Q("37:0"), Q("40:0"), Q("33:")},
                                  "1234",
                                  "keep"},
                      TResumeCase{"AnotherFileNotOverwritten",
                                  "other.txt",
                                  "new!",
                                  pmNo,
                                  {tecFileExists},
                                  {Q("35:"), Q("37:0"), Q("40:0"), Q("33:")},
                                  "1234",
                                  "keep"},
                      TResumeCase{"AnotherFileOverwritten",
                                  "other.txt",
                                  "new!",
                                  pmYes,
                                  {tecFileExists},
                                  {Q("35:"), Q("37:0"), Q("1:/a/other.txt\t0"), Q("33:")},
                                  "1234",
                                  "new!"}),
    [](const ::testing::TestParamInfo<TResumeCase>& c) { return std::string(c.param.Name); });

// An offer of which nothing may be written ends as refused on both sides (the
// window says the receive failed), not as a success; what the names point at
// stays as it was, and nothing waits on it.
struct TRefusedCase
{
    const char* Name;
    QStringList ReceiveNames;
    std::function<void(const QString& save)> Prepare;
};

class FileTransferRefusedTest : public FileTransferTest, public ::testing::WithParamInterface<TRefusedCase>
{
};

TEST_P(FileTransferRefusedTest, AnOfferOfOnlyRefusedItemsEndsRefused)
{
    const TRefusedCase& c = GetParam();
    if (c.Prepare)
        c.Prepare(Save);
    ASSERT_TRUE(WriteBytes(Source + Q("/a.txt"), "data"));
    // The items share one readable source file of 4 bytes, so what gets them refused is the
    // receive name.
    for (const QString& name : c.ReceiveNames) {
        TFileListItem item;
        item.SendFileName = Source + Q("/a.txt");
        item.RecvFileName = name;
        item.Size = 4;
        Sender.FileListItems().Add(item);
    }
    ASSERT_TRUE(Run());
    EXPECT_EQ(ReceiverEnd(), tecReceiveCancel);
    EXPECT_EQ(SenderEnd(), tecRecvCancelled);
    EXPECT_EQ(Texts(SenderEvents, tecItemDone), QStringList(c.ReceiveNames.size(), QString()))
        << "each item was skipped, none asked for";
    struct stat fifo
    {
    };
    // lstat looks at the entry itself and does not follow links. The entry exists just in the fifo
    // case, where it must still be a fifo and not have been replaced by a regular file.
    if (::lstat(QFile::encodeName(Save + Q("/fifo")).constData(), &fifo) == 0) {
        EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
    }
    // Exists in the link case, where "old" shows that nothing was written through the link.
    if (QFileInfo::exists(Save + Q("/target.txt"))) {
        EXPECT_EQ(ReadBytes(Save + Q("/target.txt")), "old");
    }
    Receiver.Stop();
    EXPECT_FALSE(Receiver.Active());
}

INSTANTIATE_TEST_SUITE_P(
    Offers, FileTransferRefusedTest,
    ::testing::Values(TRefusedCase{"NamesOutsideTheSaveFolder", {Q("..\\a.txt"), Q("/tmp/a.txt")}, {}},
                      TRefusedCase{
                          "AFifoInTheSaveFolder",
                          {Q("fifo")},
                          [](const QString& save) {
                              // Opening a fifo for writing normally blocks until a reader opens
                              // it, so a transfer that tried could hang here.
                              EXPECT_EQ(::mkfifo(QFile::encodeName(save + Q("/fifo")).constData(), 0600), 0);
                          }},
                      TRefusedCase{"ALinkInTheSaveFolder",
                                   {Q("link")},
                                   [](const QString& save) {
                                       WriteBytes(save + Q("/target.txt"), "old");
                                       // The target lies inside the save folder too, so it is the
                                       // link itself that gets refused, not the place it leads to.
                                       QFile::link(save + Q("/target.txt"), save + Q("/link"));
                                   }}),
    [](const ::testing::TestParamInfo<TRefusedCase>& c) { return std::string(c.param.Name); });

// A serving transfer offering one file, with the fetching side played by hand.
struct TServedByHand
{
    TServedByHand(const QString& folder, const QString& name)
    {
        // Links and Peer are ready before this body runs. The list, the watcher and the socket are
        // set before Start, because the worker may use them at once.
        OfferPath(Sender.FileListItems(), folder, name);
        WatchEnd(Sender, End);
        Sender.SetSocket(Links.second);
        Sender.Start();
    }
    bool Ended()
    {
        return WaitUntil([this] { return End != 0; });
    }

    TFileTransfer Sender{tmSender};
    int End = 0;
    std::pair<TPeerLinkPtr, TPeerLinkPtr> Links = LoopbackLinkPair();
    // Built from Links, so it has to be declared after it.
    TRawPeer Peer{Links.first};
};

// The serving side sends only the file it announced, and only items it has.
TEST(FileTransferServing, OnlyTheAnnouncedFileIsServed)
{
    QTemporaryDir dir;
    WriteBytes(dir.filePath(Q("a.txt")), "abc");
    // Lies in the served folder but is not offered, so the refusal has to go by the offer and not
    // by the folder.
    WriteBytes(dir.filePath(Q("secret.txt")), "secret");
    struct TCase
    {
        const char* Name;
        QString ItemRequest;
        QString FileRequest;
    };
    // The offer holds one item, so index 5 fails at the item request already and that row needs no
    // file request. A start of 9 lies past the 3 bytes of a.txt.
    const TCase cases[] = {
        {"another file", QStringLiteral("0"), dir.filePath(Q("secret.txt")) + QStringLiteral("\t0")},
        {"an index it lacks", QStringLiteral("5"), QString()},
        {"a start past the end", QStringLiteral("0"), dir.filePath(Q("a.txt")) + QStringLiteral("\t9")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TServedByHand served(dir.path(), Q("a.txt"));
        TRawPeer& peer = served.Peer;
        peer.WriteFrame(tfListRequest, QString());
        const std::optional<TTransferFrame> list = peer.ReadFrame();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->Text(), QStringLiteral("1\t3"));
        peer.WriteFrame(tfItemRequest, c.ItemRequest);
        if (!c.FileRequest.isEmpty()) {
            // The item reply must be read here, or the last ReadFrame would find it instead of the
            // end of the link.
            ASSERT_TRUE(peer.ReadFrame());
            peer.WriteFrame(tfFileRequest, c.FileRequest);
        }
        ASSERT_TRUE(served.Ended());
        EXPECT_EQ(served.End, tecSendError);
        EXPECT_FALSE(peer.ReadFrame()) << "nothing more comes, the link is closed";
    }
}

// The fetching side leaves while a file streams to it: the serving side ends
// with its error, and the program goes on.
TEST(FileTransferServing, AFetchingSideThatLeavesMidFileEndsTheServingSide)
{
    QTemporaryDir dir;
    // 32 MiB is far more than socket buffers normally hold, so the serving side should still be
    // writing when the peer closes.
    ASSERT_TRUE(WriteBytes(dir.filePath(Q("big.bin")), PatternBytes(32 * 1024 * 1024, 1)));
    TServedByHand served(dir.path(), Q("big.bin"));
    TRawPeer& peer = served.Peer;
    peer.WriteFrame(tfItemRequest, QStringLiteral("0"));
    ASSERT_TRUE(peer.ReadFrame());
    peer.WriteFrame(tfFileRequest, dir.filePath(Q("big.bin")) + QStringLiteral("\t0"));
    const std::optional<TTransferFrame> head = peer.ReadFrame();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Text(), QStringLiteral("33554432\t0"));
    // A write to a closed socket raises SIGPIPE by default, which would end the whole test
    // program; reaching the checks below shows that the serving side got an ordinary error
    // instead.
    peer.Close();
    ASSERT_TRUE(served.Ended());
    EXPECT_EQ(served.End, tecSendError);
}

} // namespace
