// The dialling-code list as the API server sends it (before the first NUL) and
// a search typed into the list (after it).
#include "FuzzSupport.h"
#include "untCountryCodeList.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

namespace {

TCountryCodeList* list = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Prepare();
    fuzz::MakeApplication<QApplication>();
    list = new TCountryCodeList(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [file, search] = fuzz::SplitAtNul(fuzz::Bytes(data, size));
    // One list for the run: each input starts it empty, as a new window does.
    list->List()->clear();
    (void)list->Fill(fuzz::Text(file), QStringLiteral("82"));
    list->SearchEdit()->setText(fuzz::Text(search));
    list->ApplySearch();
    list->UnhideAll();
    return 0;
}
