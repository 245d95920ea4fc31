/*
 * Exercises program startup from command-line switches to the local socket through which a later
 * start hands its argument to the running one. Some tests play one side with a raw socket, others
 * start the real program as a second process while this process holds the socket. The instance
 * under test is served by this process's event loop, so the tests wait by running events instead
 * of blocking. Sockets, settings and updater files live in temporary folders, and some tests
 * change environment variables of the whole process.
 */
#include "untProgramStartup.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "LogFolder.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Puts the message's length before it as four bytes, high byte first, which is how QDataStream
// writes a quint32. A 3-byte message goes out as 00 00 00 03 and its three bytes.
QByteArray framed(const QByteArray& message)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << quint32(message.size());
    return bytes + message;
}

// What a modal question does to the code that asked it: an event loop of its
// own, here until done() holds; false when the time ran out first.
bool AskUntil(const std::function<bool()>& done)
{
    // Bounds the question, so a condition that never comes true fails the test instead of hanging
    // it.
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    QEventLoop question;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &question, [&] {
        if (done() || deadline.hasExpired())
            question.quit();
    });
    poll.start(5);
    // Asked once before the loop starts, so a condition that already holds costs no wait for the
    // first 5 ms tick.
    if (!done())
        question.exec();
    // Asked afresh, because the loop also quits on the deadline and its end alone doesn't tell
    // which of the two happened.
    return done();
}

// The connections the running instance holds.
qsizetype openConnections(const TSingleInstance& instance)
{
    // Counts socket objects below the instance in the object tree, not their states: a peer that
    // has hung up still counts until its socket object is deleted.
    return instance.findChildren<QLocalSocket*>().size();
}

// Sets, or without a value unsets, an environment variable for the guard's life.
class EnvironmentGuard
{
public:
    // The old value is read in the initializer list, before the body overwrites it. An unset
    // variable is remembered as nullopt, apart from one set to an empty value, so the destructor
    // can unset it again.
    EnvironmentGuard(const char* name, const std::optional<QByteArray>& value)
        : FName(name), FOld(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~EnvironmentGuard() { set(FOld); }
    // A copy would restore the old value a second time, possibly over a newer one.
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    void set(const std::optional<QByteArray>& value) const
    {
        if (value)
            qputenv(FName, *value);
        else
            qunsetenv(FName);
    }

    // Only the pointer is kept, so the name must outlive the guard; the tests pass literals.
    const char* FName;
    std::optional<QByteArray> FOld;
};

} // namespace

TEST(ProgramStartup, SwitchesAndJoinLinks)
{
    EXPECT_TRUE(HasMultiSwitch({QStringLiteral("Qirra"), QStringLiteral("/multi")}));
    EXPECT_TRUE(HasMultiSwitch({QStringLiteral("Qirra"), QStringLiteral("x"), QStringLiteral("-MULTI")}));
    // A bare word is no switch: it needs a leading slash or dash, while its case doesn't matter.
    EXPECT_FALSE(HasMultiSwitch({QStringLiteral("Qirra"), QStringLiteral("MULTI")}));
    EXPECT_FALSE(HasMultiSwitch({QStringLiteral("/multi")})); // the program's own name is no switch

    EXPECT_EQ(GetJoinLinkParam(QStringLiteral("merrow://join?l=AB12cd")), QStringLiteral("AB12cd"));
    // The scheme alone isn't enough. A link to another target and a join link without the l
    // parameter both give an empty result.
    EXPECT_EQ(GetJoinLinkParam(QStringLiteral("merrow://tarn/find_password")), QString());
    EXPECT_EQ(GetJoinLinkParam(QStringLiteral("merrow://join")), QString());
}

TEST(ProgramStartup, HandOverRecordIsCutAndZeroPadded)
{
    const QByteArray message = HandOverWire::EncodeHandOver({hkArgument, QString(5000, u'가')});
    // The text field is 4001 units of two bytes, 8002 in all, behind 12 bytes of header. Of the
    // 5000 characters 4000 are kept, and the last unit stays zero as the end mark.
    ASSERT_EQ(message.size(), 4 + 8 + 8002);
    // Units 0..3999 hold the text, the rest are zero.
    EXPECT_EQ(quint8(message.at(12 + 3999 * 2)), 0xAC);
    EXPECT_EQ(message.mid(12 + 4000 * 2), QByteArray(2, 0));
}

// A connection that sends anything but the two record kinds is dropped with
// one log line, however much it sends; the next connection is heard again.
TEST(ProgramStartup, RunningInstanceDropsABadConnectionWithOneLogLine)
{
    const LogFolder log;
    QTemporaryDir folder;
    const QString socketPath = folder.filePath(QStringLiteral("run/instance"));
    TSingleInstance first(socketPath);
    ASSERT_TRUE(first.Claim());
    // The mask picks the group and other bits of QFile's permissions; none of them may be set on
    // the folder that Claim() made.
    EXPECT_EQ(QFile::permissions(folder.filePath(QStringLiteral("run"))) & 0x0077, 0); // owner only
    std::vector<THandOverRecord> received;
    QObject::connect(&first, &TSingleInstance::HandOverReceived,
                     [&](const THandOverRecord& record) { received.push_back(record); });

    QByteArray badKind = HandOverWire::EncodeHandOver({hkArgument, QStringLiteral("x")});
    // The index counts within the record. framed() puts four length bytes before it, so on the
    // wire this is byte 11. The record's size stays right and only its kind is wrong.
    badKind[7] = 9; // kind 9
    QByteArray smallJunk;
    // Each round adds 1004 bytes, so the loop stops after 1045 messages with 1,049,180 bytes.
    // Every length prefix is true here; it is the content that is no record.
    while (smallJunk.size() < 1024 * 1024)
        smallJunk += framed(QByteArray(1000, 'j'));
    // The three ways to be refused: a well-sized record with a bad kind, many well-framed messages
    // that are no records, and a prefix announcing 4,294,967,295 bytes, of which only 1 MiB
    // follows.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"a record of an unknown kind", framed(badKind)},
        {"1 MiB of small junk messages", smallJunk},
        {"an oversized length", QByteArray("\xff\xff\xff\xff") + QByteArray(1024 * 1024, 'j')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case, since the log keeps the lines of the earlier ones.
        const qsizetype linesBefore = log.Text().count(u'\n');
        QLocalSocket peer;
        peer.connectToServer(socketPath);
        ASSERT_TRUE(peer.waitForConnected());
        peer.write(c.bytes);
        // The peer never closes the connection itself, so reaching this state shows that the
        // instance dropped it.
        ASSERT_TRUE(WaitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_EQ(log.Text().count(u'\n'), linesBefore + 1);
    }
    // A new connection after three dropped ones: refusing a peer must not stop the instance from
    // listening.
    QLocalSocket peer;
    peer.connectToServer(socketPath);
    ASSERT_TRUE(peer.waitForConnected());
    peer.write(framed(HandOverWire::EncodeHandOver({hkStockCode, QStringLiteral("005930,삼성전자")})));
    ASSERT_TRUE(WaitUntil([&] { return !received.empty(); }));
    // Exactly one record in total also shows that none of the bad connections got as far as the
    // signal.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front().Kind, hkStockCode);
    EXPECT_EQ(received.front().Text, QStringLiteral("005930,삼성전자"));
}

// Without a runtime folder the socket would go to the shared temporary folder,
// where another user may have made the folder first: such a folder is never
// listened in nor connected to, and the socket goes below the data root instead.
TEST(ProgramStartup, SocketFolderNotPrivatelyOwnedIsNotUsed)
{
    const DataRootGuard root;
    // Made before TMPDIR is changed and destroyed after the guards have put the variables back,
    // since locals go in reverse order.
    QTemporaryDir temp;
    const EnvironmentGuard noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const EnvironmentGuard tempFolder("TMPDIR", temp.path().toUtf8());
    const QString shared = temp.filePath(QStringLiteral("qirra-%1").arg(::geteuid()));
    const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
    // The link's target is itself private, so in that case the link is the only ground for
    // refusing the folder.
    QDir().mkpath(elsewhere);
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);

    struct Case
    {
        const char* name;
        std::function<void()> make;
    };
    std::vector<Case> cases = {
        {"a link to a private folder", [&] { QFile::link(elsewhere, shared); }},
        {"open to everyone",
         [&] {
             // The mode is set in a separate step because the umask may take bits away from a
             // folder as it is made, but not from chmod().
             QDir().mkpath(shared);
             ::chmod(QFile::encodeName(shared).constData(), 0777);
         }},
    };
    // Giving a folder to another user takes root's rights, so other users run only the first two
    // cases. The folder's mode is 0700 here, which leaves its owner as the only ground for
    // refusal.
    if (::geteuid() == 0)
        cases.push_back({"another user's", [&] {
                             QDir().mkpath(shared);
                             ::chmod(QFile::encodeName(shared).constData(), 0700);
                             ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 4321, 4321), 0);
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        // The other user listens there.
        QLocalServer other;
        // A real listener is there, so the refusals below can't come from a socket that is merely
        // absent.
        ASSERT_TRUE(other.listen(shared + QStringLiteral("/instance")));
        int otherConnections = 0;
        QObject::connect(&other, &QLocalServer::newConnection, [&] { ++otherConnections; });

        EXPECT_EQ(InstanceSocketPath(), root.Path() + QStringLiteral("/run/instance"));
        // The path is passed directly, past InstanceSocketPath(), so this checks that the
        // connecting side tests the folder on its own account.
        EXPECT_FALSE(
            TSingleInstance::PassToRunningInstance(shared + QStringLiteral("/instance"), std::nullopt));
        TSingleInstance refused(shared + QStringLiteral("/instance"));
        EXPECT_TRUE(refused.Claim()); // runs as the only instance, without a socket
        // A connection can wait in the listener's queue until events run. Without this pause the
        // counter would read 0 even if someone had connected.
        RunEventsFor(std::chrono::milliseconds(50));
        EXPECT_EQ(otherConnections, 0);
        EXPECT_FALSE(other.hasPendingConnections());

        other.close();
        // Takes away the link itself and leaves its target for later use. On a real folder this
        // call does nothing and the next one deletes the tree; after a link, the next one finds
        // nothing.
        QFile::remove(shared);
        QDir(shared).removeRecursively();
    }
    // lstat() doesn't follow a link, so the mode is that of the entry itself. The mask takes in
    // the set-ID and sticky bits too, and they must be clear.
    struct stat info = {};
    ASSERT_EQ(::lstat(QFile::encodeName(root.Path() + QStringLiteral("/run")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

namespace {

// A real Qirra's environment with its runtime, config and data folders below home.
QProcessEnvironment programEnvironment(const QTemporaryDir& home)
{
    // Starts from the inherited environment so that the program still finds what else it needs to
    // run, and replaces just the three folders.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QIRRA_HOME"), home.filePath(QStringLiteral("data")));
    // Only the runtime folder is made beforehand. The variables go to the child process alone,
    // which is why the tests spell out the socket path for their own instance.
    QDir().mkpath(home.filePath(QStringLiteral("runtime")));
    return environment;
}

} // namespace

// Two real processes: this test is the running instance, Qirra started again
// hands its argument over and ends with 0.
TEST(ProgramStartup, SecondStartHandsItsArgumentToTheFirstAndEnds)
{
    QTemporaryDir home;
    const QProcessEnvironment environment = programEnvironment(home);

    // Must be the path the started program works out from its XDG_RUNTIME_DIR, or the two would
    // never meet.
    TSingleInstance first(home.filePath(QStringLiteral("runtime/qirra/instance")));
    ASSERT_TRUE(first.Claim());
    int fronts = 0;
    std::optional<THandOverRecord> received;
    QObject::connect(&first, &TSingleInstance::BringToFrontRequested, [&] { ++fronts; });
    QObject::connect(&first, &TSingleInstance::HandOverReceived,
                     [&](const THandOverRecord& record) { received = record; });

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QIRRA_PROGRAM), {QStringLiteral("merrow://join?l=XY")});
    // The exit and the record can be noticed in either order, so both are awaited. The wait has to
    // run events, because the first instance answers from this very process.
    ASSERT_TRUE(WaitUntil([&] { return second.state() == QProcess::NotRunning && received; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // One start asks for the front once, in addition to handing over its record.
    EXPECT_EQ(fronts, 1);
    EXPECT_EQ(received->Kind, hkArgument);
    EXPECT_EQ(received->Text, QStringLiteral("merrow://join?l=XY"));
}

// The reset link's question while signed in: the second start ends and its
// connection goes while the question is open; the running instance lives on
// and hears the next start.
TEST(ProgramStartup, AQuestionOnAHandOverOutlivesTheConnectionThatBroughtIt)
{
    QTemporaryDir home;
    const QProcessEnvironment environment = programEnvironment(home);
    const QString socketPath = home.filePath(QStringLiteral("runtime/qirra/instance"));
    TSingleInstance first(socketPath);
    ASSERT_TRUE(first.Claim());
    QProcess second;
    std::vector<QString> answered;
    bool connectionGoneWhileAsking = false;
    QObject::connect(&first, &TSingleInstance::HandOverReceived, [&](const THandOverRecord& record) {
        // The handler stays in here while the nested loop goes on serving the process and the
        // socket. It gets out early only when the second start has ended and its socket object is
        // deleted as well.
        connectionGoneWhileAsking =
            AskUntil([&] { return second.state() == QProcess::NotRunning && openConnections(first) == 0; });
        // Added after the question, so a filled list means that the answer is complete and not
        // just begun.
        answered.push_back(record.Text);
    });

    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QIRRA_PROGRAM), {QStringLiteral("merrow://tarn/find_password")});
    ASSERT_TRUE(WaitUntil([&] { return !answered.empty(); }));
    EXPECT_TRUE(connectionGoneWhileAsking);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(answered, std::vector<QString>{QStringLiteral("merrow://tarn/find_password")});

    // Sent from within the same process, so success can only mean the record was passed on. The
    // handler runs later, in the wait below.
    EXPECT_TRUE(TSingleInstance::PassToRunningInstance(
        socketPath, THandOverRecord{hkArgument, QStringLiteral("merrow://join?l=AB")}));
    ASSERT_TRUE(WaitUntil([&] { return answered.size() == 2; }));
    EXPECT_EQ(answered.back(), QStringLiteral("merrow://join?l=AB"));
}

// Thirty records on one connection whose first is still being answered when the
// sender writes the rest and goes: each is acted on once, in order, never
// inside the answer to another.
TEST(ProgramStartup, RecordsOfOneConnectionAreActedOnInOrderOneAtATime)
{
    QTemporaryDir folder;
    const QString socketPath = folder.filePath(QStringLiteral("run/instance"));
    TSingleInstance first(socketPath);
    ASSERT_TRUE(first.Claim());
    QLocalSocket sender;
    sender.connectToServer(socketPath);
    ASSERT_TRUE(sender.waitForConnected());
    constexpr int RecordCount = 30;
    const auto record = [](int index) {
        return framed(
            HandOverWire::EncodeHandOver({hkArgument, QStringLiteral("merrow://join?l=%1").arg(index)}));
    };
    std::vector<QString> received;
    int answering = 0;
    // Raised on entry and lowered on exit, the count would reach 2 if a record were delivered
    // inside another's nested loop.
    int mostAtOnce = 0;
    QObject::connect(&first, &TSingleInstance::HandOverReceived, [&](const THandOverRecord& handedOver) {
        mostAtOnce = std::max(mostAtOnce, ++answering);
        received.push_back(handedOver.Text);
        // Only the first answer sends the rest: 29 records of 8018 bytes, 232,522 in all, arrive
        // while that answer is still open.
        if (received.size() == 1) {
            QByteArray rest;
            for (int index = 1; index < RecordCount; ++index)
                rest += record(index);
            sender.write(rest);
            // QLocalSocket first writes out what is pending and then closes, so the large write
            // isn't cut short.
            sender.disconnectFromServer();
        }
        // Holds each answer open until the connection is gone. Records not yet acted on must
        // therefore outlive the socket they came through.
        EXPECT_TRUE(AskUntil([&] { return openConnections(first) == 0; }));
        --answering;
    });

    sender.write(record(0));
    // The last text is stored before its answer ends, so the size alone would let the test go on
    // with a handler still running.
    ASSERT_TRUE(WaitUntil([&] { return received.size() == RecordCount && answering == 0; }));
    EXPECT_EQ(mostAtOnce, 1);
    for (int index = 0; index < RecordCount; ++index)
        EXPECT_EQ(received.at(index), QStringLiteral("merrow://join?l=%1").arg(index));
}

// SIGTERM and SIGINT end the real program through its own exit: exit code 0
// and the single-instance socket removed.
TEST(ProgramStartup, TerminationSignalsEndTheProgramThroughItsExit)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // A new home for each signal, so a socket file left by the first run can't pass for the
        // second program's startup.
        QTemporaryDir home;
        const QProcessEnvironment environment = programEnvironment(home);
        const QString socketPath = home.filePath(QStringLiteral("runtime/qirra/instance"));

        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QIRRA_PROGRAM), {});
        // The socket file is the sign that startup has come far enough to be signalled.
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(socketPath); }));
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(WaitUntil([&] { return program.state() == QProcess::NotRunning; }));
        // A process killed by the signal's default action would be reported as CrashExit, so this
        // tells an orderly end from a kill.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(socketPath));
    }
}

TEST(ProgramStartup, NewerUpdatersReplaceTheOldOneInOrder)
{
    QTemporaryDir folder;
    WriteTestFile(folder.filePath(QStringLiteral("Updater")), "old");
    WriteTestFile(folder.filePath(QStringLiteral("Updater_New")), "new");
    WriteTestFile(folder.filePath(QStringLiteral("Updater_New2")), "new2");
    WriteTestFile(folder.filePath(QStringLiteral("patch_1.0.0.152")), "patch");
    // Both new files are present: Updater_New goes in first and Updater_New2 over it. The other
    // order would leave "new" as the final content.
    SwapUpdaterFiles(folder.path());
    DeletePatchFiles(folder.path());
    EXPECT_EQ(ReadTestFile(folder.filePath(QStringLiteral("Updater"))), QByteArray("new2"));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Updater_New"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Updater_New2"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("patch_1.0.0.152"))));
}

TEST(ProgramStartup, AutostartAndUrlSchemeEntries)
{
    QTemporaryDir home;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    ASSERT_TRUE(SetAutoRunValue(QStringLiteral("Qirra"), QStringLiteral("/opt/qirra/Qirra"), QString()));
    const QString entry = home.filePath(QStringLiteral("config/autostart/Qirra.desktop"));
    // The path stands in quotes, and the space after it remains although the last argument, given
    // as empty here, adds nothing.
    EXPECT_TRUE(ReadTestFile(entry).contains("Exec=\"/opt/qirra/Qirra\" \n"));
    EXPECT_TRUE(DeleteAutoRunValue(QStringLiteral("Qirra")));
    EXPECT_FALSE(QFile::exists(entry));
    qputenv("XDG_CONFIG_HOME", oldConfig);
}
