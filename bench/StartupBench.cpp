// Whole processes, a new one for every figure:
//   LoginWindowShown: start -> Qirra's login window painted, against the loopback
//     test server, beside the floor program linking the same Qt modules and a
//     bare QtCore + QtWidgets one (ratio = Qirra / floor).
//   SignInToMainWindowPainted: with auto-login into an account of 500 buddies and
//     200 rooms, the login answer -> the main window's first paint, and the
//     signed-in program's peak RSS beside the floor's.
//   SignedInIdleWakeups: signed in to the demo account and left alone, the main
//     thread's wake-ups (context switches) and the process's CPU over a quiet
//     window, beside the floor program idling over the same window.
// Medians of the runs are the counters. A start ends when its line is in the log
// (polled every millisecond): the time it appears, on the bench's own clock, so
// the start and the end are read on one clock; the sign-in figure is the
// difference of two lines' own timestamps, both written by Qirra.
#include "BenchMain.h"
#include "TestServerProcess.h"
#include "untProperties.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int StartRuns = 9;
constexpr int SignInRuns = 5;
constexpr auto StartTimeout = 30s;
// Until the main window lands its lines never come; the bench says so after this.
constexpr auto SignInTimeout = 20s;
constexpr int Buddies = 500;
constexpr int Rooms = 200;
const QString BenchUser = QStringLiteral("bench000");
const QString BenchPassword = QStringLiteral("bench1234!");

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One started program in a process group of its own; ended (the group with it) when the object goes.
class TChild
{
public:
    TChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        std::vector<std::string> argumentText{program.toStdString()};
        for (const QString& argument : arguments)
            argumentText.push_back(argument.toStdString());
        std::vector<std::string> environmentText;
        for (const QString& entry : environment.toStringList())
            environmentText.push_back(entry.toStdString());
        std::vector<char*> argv;
        for (std::string& text : argumentText)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& text : environmentText)
            envp.push_back(text.data());
        envp.push_back(nullptr);

        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        Started = Clock::now();
        if (posix_spawn(&FPid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~TChild() { End(); }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    bool Running()
    {
        if (FPid <= 0)
            return false;
        if (::waitpid(FPid, nullptr, WNOHANG) == FPid)
            FPid = -1;
        return FPid > 0;
    }

    // VmHWM from /proc/<pid>/status, in KiB; 0 when gone.
    double PeakRssKb() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(FPid));
        if (FPid <= 0 || !status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble();
        }
        return 0;
    }

    pid_t Pid() const { return FPid; }

    // Asked to end as a user's signal would; the group is killed when it has not after 5 s.
    void End()
    {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGTERM);
        const Clock::time_point deadline = Clock::now() + 5s;
        while (Clock::now() < deadline && ::waitpid(FPid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(2ms);
        ::kill(-FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

    Clock::time_point Started;

private:
    pid_t FPid = -1;
};

// Reads what is appended to one file from the moment the object is made.
class TLogTail
{
public:
    explicit TLogTail(std::function<QString()> path) : FPath(std::move(path)), FLastPath(FPath())
    {
        FOffset = QFileInfo(FLastPath).size();
    }

    // Polls every millisecond until a line holds the text; the moment it was seen.
    std::optional<Clock::time_point> WaitFor(const char* text, TChild& child, Clock::duration timeout)
    {
        const Clock::time_point deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            Read();
            if (FText.contains(text))
                return Clock::now();
            if (!child.Running())
                return std::nullopt;
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }

    // The own timestamp of the first line holding the text.
    std::optional<QDateTime> StampOf(const char* text) const
    {
        for (const QByteArray& line : FText.split('\n')) {
            if (!line.contains(text) || line.size() < 25)
                continue;
            const QDateTime stamp = QDateTime::fromString(QString::fromLatin1(line.mid(1, 23)),
                                                          QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
            if (stamp.isValid())
                return stamp;
        }
        return std::nullopt;
    }

private:
    void Read()
    {
        // A new day starts a new file.
        if (FPath() != FLastPath) {
            FLastPath = FPath();
            FOffset = 0;
        }
        const QByteArray path = QFile::encodeName(FLastPath);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        char buffer[65536];
        ssize_t got = 0;
        while ((got = ::pread(fd, buffer, sizeof buffer, FOffset)) > 0) {
            FText.append(buffer, got);
            FOffset += got;
        }
        ::close(fd);
    }

    std::function<QString()> FPath;
    QString FLastPath;
    QByteArray FText;
    off_t FOffset = 0;
};

QProcessEnvironment baseEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")) &&
        !environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Qt WebEngine refuses to start its sandbox as root.
    if (::geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    if (!environment.value(QStringLiteral("LANG")).contains(QStringLiteral("UTF-8")))
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return environment;
}

// The addresses of a running test server, as scripts/run.sh hands them to Qirra.
struct TServerAddresses
{
    quint16 AddressPort = 0;
    quint16 HttpPort = 0;
    QString CaFile;
};

// A data root with tessel.ini and the main settings file; the runtime folder
// (single-instance socket) and the user's configuration folder are private to
// it. A benchmark keeps one for all its starts, so after its first (untimed)
// start each finds what an everyday start finds.
class TQirraHome
{
public:
    TQirraHome(const TServerAddresses& server, const QByteArray& extraSettings = QByteArray())
    {
        const QString api = QStringLiteral("https://127.0.0.1:%1").arg(server.HttpPort);
        writeFile(FDir.filePath(QStringLiteral("tessel.ini")),
                  QStringLiteral("[main]\nvqs.address=127.0.0.1:%1:ssl\napi.url=%2\nfile.url=%2/file/api\n"
                                 "tls.cafile=%3\n")
                      .arg(server.AddressPort)
                      .arg(api, server.CaFile)
                      .toUtf8());
        writeFile(FDir.filePath(QStringLiteral("udata/config.ini")), "[LOG]\nLevel=info\n" + extraSettings);
        ::mkdir(QFile::encodeName(FDir.filePath(QStringLiteral("runtime"))).constData(), 0700);
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = baseEnvironment();
        environment.insert(QStringLiteral("QIRRA_HOME"), FDir.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.filePath(QStringLiteral("config")));
        return environment;
    }

    // Qirra's log of the day (TVqLogger: logs/YYYY/YYYY-MM-DD/YYYY-MM-DD_client.txt).
    QString LogFile() const
    {
        const QDate today = QDate::currentDate();
        const QString day = today.toString(QStringLiteral("yyyy-MM-dd"));
        return FDir.filePath(
            QStringLiteral("logs/%1/%2/%2_client.txt").arg(today.toString(QStringLiteral("yyyy")), day));
    }

private:
    QTemporaryDir FDir;
};

struct TStart
{
    double Ms = 0;
    double PeakRssKb = 0;
};

// The floor program up to its first paint; its peak RSS read there.
std::optional<TStart> startFloor(const char* program)
{
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("shown.txt"));
    TChild child(QString::fromLatin1(program), {report}, baseEnvironment());
    TLogTail tail([report] { return report; });
    const std::optional<Clock::time_point> shown = tail.WaitFor("window shown", child, StartTimeout);
    if (!shown)
        return std::nullopt;
    return TStart{milliseconds(*shown - child.Started), child.PeakRssKb()};
}

std::optional<double> startQirra(const TQirraHome& home)
{
    TChild child(QStringLiteral(QIRRA_PROGRAM), {}, home.Environment());
    TLogTail tail([&home] { return home.LogFile(); });
    const std::optional<Clock::time_point> shown = tail.WaitFor("login window shown", child, StartTimeout);
    if (!shown)
        return std::nullopt;
    return milliseconds(*shown - child.Started);
}

std::unique_ptr<TestServerProcess> DemoServer;

// The test server both programs sign in to, started once for the run; false
// (and the benchmark skipped) when it does not start.
bool StartDemoServer(benchmark::State& state)
{
    if (DemoServer)
        return true;
    DemoServer = std::make_unique<TestServerProcess>();
    if (DemoServer->Start())
        return true;
    DemoServer.reset();
    state.SkipWithError("the test server did not start");
    return false;
}

void BM_LoginWindowShown(benchmark::State& state)
{
    if (!StartDemoServer(state))
        return;
    const TQirraHome home({DemoServer->AddressPort(), DemoServer->HttpPort(), DemoServer->CaFile()});
    // Once untimed, so every measured start finds the libraries in the page cache.
    if (!startFloor(QIRRA_STARTUP_FLOOR) || !startFloor(QIRRA_STARTUP_BARE_FLOOR) || !startQirra(home)) {
        state.SkipWithError("a program gave no shown line");
        return;
    }
    std::vector<double> qirra, floor, bareFloor;
    for (auto _ : state) {
        const std::optional<TStart> floorStart = startFloor(QIRRA_STARTUP_FLOOR);
        const std::optional<TStart> bareStart = startFloor(QIRRA_STARTUP_BARE_FLOOR);
        const std::optional<double> qirraStart = startQirra(home);
        if (!floorStart || !bareStart || !qirraStart) {
            state.SkipWithError("a program gave no shown line");
            return;
        }
        floor.push_back(floorStart->Ms);
        bareFloor.push_back(bareStart->Ms);
        qirra.push_back(*qirraStart);
        state.SetIterationTime(*qirraStart / 1000);
    }
    state.counters["qirra_ms"] = median(qirra);
    state.counters["floor_ms"] = median(floor);
    state.counters["bare_floor_ms"] = median(bareFloor);
    state.counters["ratio"] = median(qirra) / median(floor);
    state.counters["bare_ratio"] = median(qirra) / median(bareFloor);
}
BENCHMARK(BM_LoginWindowShown)->Iterations(StartRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

// An account with 500 buddies (five groups of them, ten favourites) and 200
// rooms: 150 one-to-one and 50 group rooms, three messages each.
QByteArray largeAccountSeed()
{
    const auto buddy = [](int index) { return QStringLiteral("bench%1").arg(index + 1, 3, 10, QChar(u'0')); };
    const auto quoted = [](const QString& text) { return u'"' + text + u'"'; };
    QStringList users;
    QStringList buddyIds;
    for (int i = 0; i < Buddies; ++i) {
        buddyIds.append(quoted(buddy(i)));
        users.append(QStringLiteral(R"({"userId": "%1", "password": "%2", "userName": "벤치 %3",)"
                                    R"( "profile_subject": "상태 메시지 %3", "buddies": ["%4"]})")
                         .arg(buddy(i), BenchPassword)
                         .arg(i + 1)
                         .arg(BenchUser));
    }
    QStringList groups;
    for (int g = 0; g < 5; ++g) {
        QStringList members;
        for (int i = g * 40; i < g * 40 + 40; ++i)
            members.append(quoted(buddy(i)));
        groups.append(QStringLiteral(R"({"gId": "g%1", "grpNm": "그룹 %1", "grpTy": "0", "members": [%2]})")
                          .arg(g + 1)
                          .arg(members.join(u',')));
    }
    users.prepend(QStringLiteral(R"({"userId": "%1", "password": "%2", "userName": "벤치", "buddies": [%3],)"
                                 R"( "favorites": [%4], "groups": [%5]})")
                      .arg(BenchUser, BenchPassword, buddyIds.join(u','), buddyIds.mid(0, 10).join(u','),
                           groups.join(u',')));
    QStringList rooms;
    for (int r = 0; r < Rooms; ++r) {
        const bool oneToOne = r < 150;
        QStringList members{quoted(BenchUser)};
        for (int m = 0; m < (oneToOne ? 1 : 4); ++m)
            members.append(quoted(buddy((r + m * 97) % Buddies)));
        const QString other = buddy(r % Buddies);
        QStringList messages;
        for (int m = 0; m < 3; ++m) {
            messages.append(QStringLiteral(R"({"senderId": "%1", "message": "메시지 %2", )"
                                           R"("regDate": "2025-03-%3 09:%4:00"})")
                                .arg(m % 2 ? BenchUser : other)
                                .arg(m + 1)
                                .arg(10 + r % 18)
                                .arg(10 + m));
        }
        rooms.append(QStringLiteral(R"({"roomId": "r%1", "room_type": "%2", "room_name": "%3", )"
                                    R"("members": [%4], "messages": [%5]})")
                         .arg(r + 1)
                         .arg(oneToOne ? 0 : 1)
                         .arg(oneToOne ? QString() : QStringLiteral("방 %1").arg(r + 1), members.join(u','),
                              messages.join(u',')));
    }
    return QStringLiteral(
               R"({"config": [{"cname": "version_pc", "cvalue": "151"}], "users": [%1], "rooms": [%2]})")
        .arg(users.join(QStringLiteral(",\n")), rooms.join(QStringLiteral(",\n")))
        .toUtf8();
}

struct TSignIn
{
    double AnswerToPaintMs = 0;
    double PeakRssKb = 0;
};

// An auto-login start up to the main window's first paint; the peak RSS read before it ends.
std::optional<TSignIn> signIn(const TQirraHome& home)
{
    TChild child(QStringLiteral(QIRRA_PROGRAM), {}, home.Environment());
    TLogTail tail([&home] { return home.LogFile(); });
    if (!tail.WaitFor("main window painted", child, SignInTimeout))
        return std::nullopt;
    const std::optional<QDateTime> answered = tail.StampOf("sign-in answer");
    const std::optional<QDateTime> painted = tail.StampOf("main window painted");
    if (!answered || !painted)
        return std::nullopt;
    return TSignIn{double(answered->msecsTo(*painted)), child.PeakRssKb()};
}

void BM_SignInToMainWindowPainted(benchmark::State& state)
{
    QTemporaryDir seedDir;
    const QString seedFile = seedDir.filePath(QStringLiteral("seed.json"));
    TestServerProcess seeded(seedFile);
    if (!writeFile(seedFile, largeAccountSeed()) || !seeded.Start()) {
        state.SkipWithError("the test server did not start on the large account's seed");
        return;
    }
    const TServerAddresses server{seeded.AddressPort(), seeded.HttpPort(), seeded.CaFile()};
    const QByteArray account = QStringLiteral("[ACCOUNT]\nUSERID=%1\nUSERPASSWORD=%2\nAUTOLOGIN=1\n")
                                   .arg(BenchUser, EncryptKeptPassword(BenchPassword))
                                   .toUtf8();
    const TQirraHome home(server, account);
    const char* noLines =
        "no \"sign-in answer\" and \"main window painted\" lines in Qirra's log within 20 s "
        "of its start: the main window does not write them yet";
    // The account's first sign-in on this machine is untimed; the runs are everyday ones.
    if (!signIn(home)) {
        state.SkipWithError(noLines);
        return;
    }
    std::vector<double> answerToPaint, qirraRss, floorRss;
    for (auto _ : state) {
        const std::optional<TStart> floorStart = startFloor(QIRRA_STARTUP_FLOOR);
        const std::optional<TSignIn> run = signIn(home);
        if (!floorStart || !run) {
            state.SkipWithError(floorStart ? noLines : "the floor program gave no shown line");
            return;
        }
        floorRss.push_back(floorStart->PeakRssKb);
        qirraRss.push_back(run->PeakRssKb);
        answerToPaint.push_back(run->AnswerToPaintMs);
        state.SetIterationTime(run->AnswerToPaintMs / 1000);
    }
    state.counters["answer_to_paint_ms"] = median(answerToPaint);
    state.counters["qirra_peak_rss_mb"] = median(qirraRss) / 1024;
    state.counters["floor_peak_rss_mb"] = median(floorRss) / 1024;
    state.counters["rss_ratio"] = median(qirraRss) / median(floorRss);
}
BENCHMARK(BM_SignInToMainWindowPainted)
    ->Iterations(SignInRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The main thread's context switches and all threads' run time (ns), from /proc.
struct TActivity
{
    double MainSwitches = 0;
    double RunNs = 0;
};

TActivity activityOf(pid_t pid)
{
    TActivity activity;
    QFile main(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (main.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : main.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                activity.MainSwitches += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
    }
    for (const QString& task :
         QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(task));
        if (schedstat.open(QIODevice::ReadOnly))
            activity.RunNs += schedstat.readAll().split(' ').value(0).toDouble();
    }
    return activity;
}

// Long enough for the sign-in's own work (lists, photos) to end before the quiet window.
constexpr auto IdleSettle = 5s;
constexpr auto IdleWindow = 10s;
constexpr int IdleRuns = 3;

void BM_SignedInIdleWakeups(benchmark::State& state)
{
    if (!StartDemoServer(state))
        return;
    const QByteArray account = QStringLiteral("[ACCOUNT]\nUSERID=demo01\nUSERPASSWORD=%1\nAUTOLOGIN=1\n")
                                   .arg(EncryptKeptPassword(QStringLiteral("demo1234!")))
                                   .toUtf8();
    const TQirraHome home({DemoServer->AddressPort(), DemoServer->HttpPort(), DemoServer->CaFile()}, account);
    std::vector<double> qirraWakeups, floorWakeups, qirraCpu, floorCpu;
    for (auto _ : state) {
        QTemporaryDir floorDir;
        const QString report = floorDir.filePath(QStringLiteral("shown.txt"));
        TChild floor(QString::fromLatin1(QIRRA_STARTUP_FLOOR), {report}, baseEnvironment());
        TChild qirra(QStringLiteral(QIRRA_PROGRAM), {}, home.Environment());
        TLogTail floorTail([report] { return report; });
        TLogTail qirraTail([&home] { return home.LogFile(); });
        if (!floorTail.WaitFor("window shown", floor, StartTimeout) ||
            !qirraTail.WaitFor("main window painted", qirra, SignInTimeout)) {
            state.SkipWithError("a program gave no shown line");
            return;
        }
        std::this_thread::sleep_for(IdleSettle);
        const TActivity qirraBefore = activityOf(qirra.Pid());
        const TActivity floorBefore = activityOf(floor.Pid());
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(IdleWindow);
        const TActivity qirraAfter = activityOf(qirra.Pid());
        const TActivity floorAfter = activityOf(floor.Pid());
        const double seconds = milliseconds(Clock::now() - start) / 1000;
        qirraWakeups.push_back((qirraAfter.MainSwitches - qirraBefore.MainSwitches) / seconds);
        floorWakeups.push_back((floorAfter.MainSwitches - floorBefore.MainSwitches) / seconds);
        qirraCpu.push_back((qirraAfter.RunNs - qirraBefore.RunNs) / 1e7 / seconds);
        floorCpu.push_back((floorAfter.RunNs - floorBefore.RunNs) / 1e7 / seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["qirra_wakeups_per_s"] = median(qirraWakeups);
    state.counters["floor_wakeups_per_s"] = median(floorWakeups);
    state.counters["extra_wakeups_per_s"] = median(qirraWakeups) - median(floorWakeups);
    state.counters["qirra_cpu_pct"] = median(qirraCpu);
    state.counters["floor_cpu_pct"] = median(floorCpu);
}
BENCHMARK(BM_SignedInIdleWakeups)->Iterations(IdleRuns)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int result = RunBenchmarks(argc, argv);
    DemoServer.reset();
    return result;
}
