// Reading and writing buddy-list answers of 1 KB to 10 MB through the program's
// JSON layer (ParseJsonText, the TVqJson builder, JsonToText) beside RapidJSON's
// own reader and writer doing the same work on the same documents.
#include "BenchMain.h"
#include "SteadyHeap.h"
#include "untVqJSON.h"

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// BuddyOf fills this by position, so the order of the fields must match its initializer list.
struct TBuddy
{
    QString UserId;
    QString UserName;
    QString GrpId;
    QString ProfileImage;
    QString ProfileSubject;
    QString CelPhone;
    QString LastLogin;
    qint32 Status = 0;
};

// The same index gives the same buddy, which makes the documents repeatable. Index 13 gives
// investor13 in group 1, phone 010-1013-2013 and status 1. The product i * 7919 fits an int up to
// i = 271181, far more buddies than the largest document holds.
TBuddy BuddyOf(int i)
{
    return {QStringLiteral("investor%1").arg(i),
            QString::fromUtf8("주식투자자%1").arg(i),
            QString::number(i % 12),
            QStringLiteral("/profile/2026/11/%1.jpg").arg(i * 7919),
            QString::fromUtf8("오늘도 상한가 가즈아 %1").arg(i),
            QStringLiteral("010-%1-%2").arg(1000 + i % 9000).arg(2000 + i % 7000),
            QStringLiteral("20261216%1").arg(100000 + i),
            i % 3};
}

// One document in three forms: Buddies feeds the builders, Text the parsers and Tree the writers.
// All three must describe the same answer, since BM_Write compares what was written with Tree.
struct TSample
{
    std::vector<TBuddy> Buddies;
    QByteArray Text;
    rapidjson::Document Tree;
};

// ---- the two ways of building and writing an answer ----

QByteArray BuildProgram(const TSample& sample)
{
    // SampleOf makes its text with this function too, so a change here changes the reference
    // document, and BuildRapidJson has to follow it.
    TVqJsonArray users;
    for (const TBuddy& buddy : sample.Buddies) {
        TVqJson user;
        user.Put("userId", buddy.UserId)
            .Put("userName", buddy.UserName)
            .Put("grpId", buddy.GrpId)
            .Put("profileImage", buddy.ProfileImage)
            .Put("profileImageType", 1)
            .Put("profileSubject", buddy.ProfileSubject)
            .Put("celPhone", buddy.CelPhone)
            .Put("userType", QStringLiteral("0"))
            .Put("status", buddy.Status)
            .Put("lastLogin", buddy.LastLogin);
        users.Add(user);
    }
    TVqJson answer;
    answer.Put("result", QStringLiteral("success")).Put("count", users.Count()).Put("grpLstCnt", 12);
    answer.Put("params", users);
    return answer.ToUtf8();
}

// Accept walks the tree and passes each value to the writer as an event. The text is copied into
// the QByteArray before the buffer goes out of scope.
QByteArray RapidJsonText(const TJsonValue& tree)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    tree.Accept(writer);
    return QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}

// Must give the same names, values and value types as BuildProgram, or BM_Write reports another
// document.
QByteArray BuildRapidJson(const TSample& sample)
{
    rapidjson::Document answer(rapidjson::kObjectType);
    // All values are made with the answer's allocator. AddMember and PushBack move a value without
    // copying its contents, so memory from a shorter-lived allocator would be left dangling in the
    // tree.
    auto& allocator = answer.GetAllocator();
    rapidjson::Value users(rapidjson::kArrayType);
    users.Reserve(static_cast<rapidjson::SizeType>(sample.Buddies.size()), allocator);
    for (const TBuddy& buddy : sample.Buddies) {
        rapidjson::Value user(rapidjson::kObjectType);
        // The name is stored as a bare pointer, which is fine for the string literals passed here.
        // The value has to be copied into the allocator, because utf8 is gone when the lambda
        // returns.
        const auto text = [&](const char* name, const QString& value) {
            const QByteArray utf8 = value.toUtf8();
            user.AddMember(
                rapidjson::StringRef(name),
                rapidjson::Value(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), allocator),
                allocator);
        };
        text("userId", buddy.UserId);
        text("userName", buddy.UserName);
        text("grpId", buddy.GrpId);
        text("profileImage", buddy.ProfileImage);
        user.AddMember("profileImageType", 1, allocator);
        text("profileSubject", buddy.ProfileSubject);
        text("celPhone", buddy.CelPhone);
        user.AddMember("userType", "0", allocator);
        user.AddMember("status", buddy.Status, allocator);
        text("lastLogin", buddy.LastLogin);
        // Moves user into the array and leaves it null; the next round starts with a new one.
        users.PushBack(user, allocator);
    }
    answer.AddMember("result", "success", allocator);
    answer.AddMember("count", static_cast<int>(sample.Buddies.size()), allocator);
    answer.AddMember("grpLstCnt", 12, allocator);
    answer.AddMember("params", users, allocator);
    return RapidJsonText(answer);
}

// ---- the documents ----

// An answer of about `size` bytes (at least one buddy), its text and its tree.
const TSample& SampleOf(qsizetype size)
{
    // Kept for the whole run, so the parse and write benchmarks of one size share a sample. The
    // pointer keeps a sample at a fixed address, and the references handed out stay valid.
    static std::map<qsizetype, std::unique_ptr<TSample>> samples;
    std::unique_ptr<TSample>& sample = samples[size];
    if (sample)
        return *sample;
    sample = std::make_unique<TSample>();
    constexpr int Probe = 100;
    for (int i = 0; i < Probe; ++i)
        sample->Buddies.push_back(BuddyOf(i));
    // The average bytes of one buddy, measured on 100 of them, with the answer's few outer members
    // spread over them.
    const qsizetype perBuddy = BuildProgram(*sample).size() / Probe;
    // Rounds to the nearest whole buddy. With 250 bytes each, 1024 gives (1024 + 125) / 250 = 4
    // buddies and 65536 gives 262. The lower limit of 1 keeps the list from being empty.
    sample->Buddies.resize(static_cast<size_t>(qMax<qsizetype>(1, (size + perBuddy / 2) / perBuddy)));
    // Fills the entries that resize added beyond the first 100. When the list shrank there is
    // nothing to do.
    for (size_t i = Probe; i < sample->Buddies.size(); ++i)
        sample->Buddies[i] = BuddyOf(static_cast<int>(i));
    sample->Text = BuildProgram(*sample);
    // Parse copies the strings into the document's own memory, so Tree does not point into Text.
    sample->Tree.Parse(sample->Text.constData(), static_cast<size_t>(sample->Text.size()));
    return *sample;
}

// ---- what is timed ----

bool ParseProgram(const QByteArray& text)
{
    return ParseJsonText(QByteArrayView(text))->HasTree();
}

bool ParseRapidJson(const QByteArray& text)
{
    // A new document per call, so allocating and freeing the tree are part of the time.
    rapidjson::Document document;
    document.Parse(text.constData(), static_cast<size_t>(text.size()));
    return !document.HasParseError();
}

QByteArray WriteProgram(const TSample& sample)
{
    return JsonToText(sample.Tree);
}

QByteArray WriteRapidJson(const TSample& sample)
{
    return RapidJsonText(sample.Tree);
}

// Speeds are based on the sample's text for every variant, even where a writer's own output
// differs in length through escaping. The rates of one size can thus be compared directly.
void Report(benchmark::State& state, const TSample& sample)
{
    state.SetBytesProcessed(state.iterations() * sample.Text.size());
    state.counters["doc_bytes"] = static_cast<double>(sample.Text.size());
}

void BM_Parse(benchmark::State& state, bool (*parse)(const QByteArray&))
{
    const TSample& sample = SampleOf(state.range(0));
    for (auto _ : state) {
        if (!parse(sample.Text))
            state.SkipWithError("not parsed");
    }
    Report(state, sample);
}

// Both writers must produce the same document; RapidJSON leaves "/" unescaped,
// so the texts are compared as trees.
void BM_Write(benchmark::State& state, QByteArray (*write)(const TSample&))
{
    const TSample& sample = SampleOf(state.range(0));
    const QByteArray text = write(sample);
    rapidjson::Document written;
    written.Parse(text.constData(), static_cast<size_t>(text.size()));
    // RapidJSON compares objects by member name, so another order of members would still pass, but
    // a number written as a string would not.
    if (written.HasParseError() || written != sample.Tree)
        state.SkipWithError("another document was written");
    for (auto _ : state)
        benchmark::DoNotOptimize(write(sample));
    Report(state, sample);
}

void DocumentSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("doc")->Unit(benchmark::kMicrosecond);
    for (const qsizetype size : {1 << 10, 64 << 10, 1 << 20, 10 << 20})
        benchmark->Arg(size);
}

} // namespace

BENCHMARK_CAPTURE(BM_Parse, RapidJson, ParseRapidJson)->Apply(DocumentSizes);
BENCHMARK_CAPTURE(BM_Parse, ParseJsonText, ParseProgram)->Apply(DocumentSizes);
BENCHMARK_CAPTURE(BM_Write, RapidJsonWriter, WriteRapidJson)->Apply(DocumentSizes);
BENCHMARK_CAPTURE(BM_Write, JsonToText, WriteProgram)->Apply(DocumentSizes);
// These last two start from the plain buddies and pay for building the tree as well as writing it;
// the two before them write a tree that is already there.
BENCHMARK_CAPTURE(BM_Write, BuildRapidJson, BuildRapidJson)->Apply(DocumentSizes);
BENCHMARK_CAPTURE(BM_Write, BuildTVqJson, BuildProgram)->Apply(DocumentSizes);

int main(int argc, char** argv)
{
    SteadyHeap();
    return RunBenchmarks(argc, argv);
}
