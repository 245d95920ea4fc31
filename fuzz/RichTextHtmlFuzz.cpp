// Arbitrary HTML (what a paste brings into a rich edit) converted back to HTML;
// the result must be our markup. The first byte picks the program's rich edit
// (which links addresses by itself) or a plain one.
#include "FuzzSupport.h"
#include "HtmlCheck.h"
#include "VqRichEditPlus.h"
#include "untRichEditToHtml.h"

#include <QApplication>

namespace {

QTextEdit* plainEdit = nullptr;
TVqRichEditPlus* richEdit = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Prepare();
    fuzz::MakeApplication<QApplication>();
    plainEdit = new QTextEdit;
    richEdit = new TVqRichEditPlus;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QTextEdit& edit = data[0] & 1 ? static_cast<QTextEdit&>(*richEdit) : *plainEdit;
    edit.setHtml(fuzz::Text(fuzz::Bytes(data + 1, size - 1)));
    TJvRichEditToHtml converter;
    converter.SetTitle(QStringLiteral("대화 <저장>"));
    QStringList lines;
    converter.ConvertToHtmlStrings(edit, lines);
    (void)fuzz::CheckedHtmlText(lines.join(u'\n'));
    return 0;
}
