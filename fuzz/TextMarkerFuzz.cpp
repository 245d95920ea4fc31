// Message text through the text marker with a small master of real names and codes.
#include "FuzzSupport.h"
#include "MarkerCheck.h"
#include "untMasterManager.h"

#include <QCoreApplication>

namespace {

// Made once at start and shared by all inputs; nothing here resets it between runs.
TStockMasterManager* master = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Prepare();
    fuzz::MakeApplication<QCoreApplication>();
    // The folder has to exist before a file can be created in it.
    QDir().mkpath(QFileInfo(TStockMasterManager::StockFilePath()).path());
    fuzz::WriteFile(TStockMasterManager::StockFilePath(),
                    "005930\t삼성전자\n000660\tSK하이닉스\n035420\tNAVER\n035720\t카카오\n"
                    "003550\tLG\n051910\tLG화학\n005380\t현대차\n");
    fuzz::WriteFile(TStockMasterManager::CoinFilePath(),
                    "KRW-BTC\t비트코인\nKRW-ETH\t이더리움\nKRW-XRP\t리플\n");
    // Created after both files are written, so that whatever it reads from them is already there.
    master = new TStockMasterManager;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CheckMarker(fuzz::Text(fuzz::Bytes(data, size)), *master);
    return 0;
}
