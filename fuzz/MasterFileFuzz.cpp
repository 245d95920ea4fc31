// The stock and coin masters as the file server sends them (the stock file
// before the first NUL, the coin file after it): loaded, paged into patterns,
// and used to mark the same bytes as a message.
#include "FuzzSupport.h"
#include "MarkerCheck.h"
#include "untMasterManager.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

TStockMasterManager* master = nullptr;

// Hits lie in the text, one per position at most, ascending.
void checkHits(const QString& text)
{
    qsizetype previous = -1;
    for (const TStockHit& hit : master->Matcher().FindAll(text)) {
        if (hit.Start <= previous || hit.Length < 1 || hit.Start + hit.Length > text.size())
            __builtin_trap();
        previous = hit.Start;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Prepare();
    fuzz::MakeApplication<QCoreApplication>();
    QDir().mkpath(QFileInfo(TStockMasterManager::StockFilePath()).path());
    master = new TStockMasterManager;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes = fuzz::Bytes(data, size);
    const auto [stock, coin] = fuzz::SplitAtNul(bytes);
    fuzz::WriteFile(TStockMasterManager::StockFilePath(), stock);
    fuzz::WriteFile(TStockMasterManager::CoinFilePath(), coin);
    master->LoadStockMasterFile();
    master->RegReset();
    while (master->RegHasNext()) {
        if (!QRegularExpression(master->RegPatterns()).isValid())
            __builtin_trap();
    }
    const QString text = fuzz::Text(bytes);
    checkHits(text);
    fuzz::CheckMarker(text, *master);
    return 0;
}
