// Parsing through the reader beside raw RapidJSON on the same bytes.
#include "untVqJSON.h"

#include <benchmark/benchmark.h>

namespace {

// A buddy-list answer of about 290 KB: groups and users with Korean names.
const QByteArray& buddyListAnswer()
{
    static const QByteArray text = [] {
        TVqJsonArray users;
        for (int i = 0; users.Count() < 1150; ++i) {
            TVqJson user;
            user.Put("userId", QStringLiteral("investor%1").arg(i))
                .Put("userName", QString::fromUtf8("주식투자자%1").arg(i))
                .Put("grpId", QString::number(i % 12))
                .Put("profileImage", QStringLiteral("/profile/2026/11/%1.jpg").arg(i * 7919))
                .Put("profileImageType", 1)
                .Put("profileSubject", QString::fromUtf8("오늘도 상한가 가즈아 %1").arg(i))
                .Put("celPhone", QStringLiteral("010-%1-%2").arg(1000 + i % 9000).arg(2000 + i % 7000))
                .Put("userType", QStringLiteral("0"))
                .Put("status", i % 3)
                .Put("lastLogin", QStringLiteral("20261216%1").arg(100000 + i));
            users.Add(user);
        }
        TVqJson answer;
        answer.Put("result", QStringLiteral("success")).Put("count", users.Count()).Put("grpLstCnt", 12);
        answer.Put("params", users);
        return answer.ToUtf8();
    }();
    return text;
}

const QByteArray& chatMessage()
{
    static const QByteArray text = QByteArray(
        R"({"params":{"roomId":"3kXcQmT9bR2","chatId":"5hG7uP0aZq1","userId":"investor42",)"
        R"("userName":"주식투자자42","chatType":"0","msgType":"0","message":"삼성전자 오늘 종가 확인하셨나요?",)"
        R"("regDate":"20261216153000","unreadCount":"3"}})");
    return text;
}

void BM_RapidJsonRaw(benchmark::State& state, const QByteArray& (*sample)())
{
    const QByteArray& text = sample();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.constData(), static_cast<size_t>(text.size()));
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_VqJSONParser(benchmark::State& state, const QByteArray& (*sample)())
{
    const QByteArray& text = sample();
    for (auto _ : state) {
        TVqJSONParser reader;
        reader.ParseJSON(QByteArrayView(text));
        benchmark::DoNotOptimize(reader.HasTree());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

} // namespace

BENCHMARK_CAPTURE(BM_RapidJsonRaw, BuddyList290KB, buddyListAnswer);
BENCHMARK_CAPTURE(BM_VqJSONParser, BuddyList290KB, buddyListAnswer);
BENCHMARK_CAPTURE(BM_RapidJsonRaw, ChatMessage, chatMessage);
BENCHMARK_CAPTURE(BM_VqJSONParser, ChatMessage, chatMessage);
BENCHMARK_MAIN();
