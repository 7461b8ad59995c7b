#pragma once

#include "ScriptedDialogs.h"

#include <QPrinter>

namespace kv512::test {

// Answers the print dialog as scripted; an accepted one points the printer
// at a PDF file. (Its user links Qt Print Support.)
class PdfPrintDialogs : public ScriptedDialogs
{
public:
    QString pdfPath;

    bool print(QWidget *parent, QPrinter &printer) override
    {
        if (!ScriptedDialogs::print(parent, printer))
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        return true;
    }
};

} // namespace kv512::test
