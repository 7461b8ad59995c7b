/*
 * Checks the listing printout: ListingPrint's page breaks, font fitting and line splitting, the
 * cancelled print dialog, and real PDFs made through QPrinter. The layout checks run against a
 * recording surface with simple integer metrics, and the PDFs are read back with poppler tools
 * when they are installed. The recording surface counts pages from beginDocument and logs each
 * drawn line with its page and position, so layout is checked without a printer.
 */
#include "TestMain.h"

#include "ScriptedDialogs.h"
#include "files/ListingPrint.h"
#include "files/PrinterSurface.h"

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kv512;

namespace {

// A page of A4 at 600 dpi with a fixed-pitch font of 0.6 em advance and a
// line height of 1.2 em.
class RecordingSurface : public PrintSurface
{
public:
    // One drawText call, with the page that was current when it was made.
    struct Text
    {
        int page;
        int x;
        int top;
        QString text;
    };

    // A4 at 600 dpi in device pixels; tests may replace it before printing.
    QSize page{4960, 7016};
    int pages = 0;
    bool begun = false;
    bool ended = false;
    int fontPixels = 0;
    QList<Text> texts;

    bool beginDocument() override
    {
        begun = true;
        // The first page exists as soon as the document begins, so an empty listing still counts
        // one page.
        pages = 1;
        return true;
    }
    void newPage() override { ++pages; }
    bool endDocument() override
    {
        ended = true;
        return true;
    }
    QSize pageSize() const override { return page; }
    int resolution() const override { return 600; }
    void setFontPixelSize(int pixels) override { fontPixels = pixels; }
    // Integer metrics: at 50 px a line is 60 px high and a character 30 px wide.
    int lineHeight() const override { return fontPixels * 6 / 5; }
    int textWidth(const QString &text) const override { return int(text.size() * fontPixels * 3 / 5); }
    void drawText(int x, int top, const QString &text) override { texts.append({pages, x, top, text}); }
};

QString listingLine(int i)
{
    // Four-column form: prefix, text in the motor-2 column, padded to 105.
    QString line = QStringLiteral("%1: ").arg(i + 1, 3, 10, QLatin1Char('0'));
    // "001: " padded to column 29, then the command text; every line ends up 105 characters wide.
    line = line.leftJustified(29, QLatin1Char(' ')) + QStringLiteral("v_max(M2; 2,50)");
    return line.leftJustified(105, QLatin1Char(' '));
}

QStringList listing(int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << listingLine(i);
    return lines;
}

} // namespace

class PrintoutTest : public QObject
{
    Q_OBJECT

private slots:
    void pageBreaks_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("onLastPage");
        // Even an empty listing gives one page.
        QTest::newRow("empty") << 0 << 1 << 0;
        QTest::newRow("1") << 1 << 1 << 1;
        QTest::newRow("90") << 90 << 1 << 90;
        QTest::newRow("91") << 91 << 2 << 1;
        QTest::newRow("180") << 180 << 2 << 90;
        // 999 lines fill 11 pages of 90 (990 lines), leaving 9 on a twelfth page.
        QTest::newRow("999") << 999 << 12 << 9;
    }
    void pageBreaks()
    {
        QFETCH(int, lines);
        QFETCH(int, pages);
        QFETCH(int, onLastPage);
        RecordingSurface surface;
        const QStringList text = listing(lines);
        QVERIFY(ListingPrint::print(surface, text));
        QVERIFY(surface.begun && surface.ended);
        QCOMPARE(surface.pages, pages);
        QCOMPARE(surface.texts.size(), lines);

        // h follows from the font size fitFont chose during print.
        const int h = surface.lineHeight();
        QVERIFY(h > 0);
        int last = 0;
        for (int i = 0; i < surface.texts.size(); ++i) {
            const auto &t = surface.texts.at(i);
            QCOMPARE(t.text, text.at(i));
            QCOMPARE(t.page, i / 90 + 1);
            // Every line starts at the 200 px margin, and tops restart at the margin on each page.
            QCOMPARE(t.x, 200);
            QCOMPARE(t.top, 200 + h * (i % 90));
            if (t.page == pages)
                ++last;
        }
        QCOMPARE(last, onLastPage);
    }

    // 90 lines and the widest line fit inside the margins, as large as allowed.
    void font_fitsNinetyLinesAndTheWidestLine_data()
    {
        QTest::addColumn<QSize>("page");
        QTest::addColumn<int>("longest");
        // The longest line's width in characters; 160 makes width the tighter bound (at most 47
        // px), where 105 leaves height binding.
        QTest::newRow("A4 portrait") << QSize(4960, 7016) << 105;
        QTest::newRow("A4 landscape") << QSize(7016, 4960) << 105;
        QTest::newRow("Letter") << QSize(5100, 6600) << 105;
        QTest::newRow("long line") << QSize(4960, 7016) << 160;
    }
    void font_fitsNinetyLinesAndTheWidestLine()
    {
        QFETCH(QSize, page);
        QFETCH(int, longest);
        RecordingSurface surface;
        surface.page = page;
        QStringList lines = listing(3);
        lines << QString(longest, QLatin1Char('x'));
        const int px = ListingPrint::fitFont(surface, lines);
        QCOMPARE(surface.fontPixels, px);
        const auto fits = [&](int size) {
            surface.setFontPixelSize(size);
            // 400 is the 200 px margin on both sides. For A4 portrait the height allows 61 px
            // (line height 73, 90 x 73 = 6570 within 6616), while 62 px gives 90 x 74 = 6660, so
            // 61 is expected.
            return surface.lineHeight() * 90 <= page.height() - 400
                && surface.textWidth(QString(longest, 'x')) <= page.width() - 400;
        };
        QVERIFY(fits(px));
        // Either the font is capped at 12 pt (600 * 12 / 72 = 100 px) or one pixel more would no
        // longer fit.
        QVERIFY(px == 600 * 12 / 72 || !fits(px + 1));
    }

    void linesOf_dropsTheEmptyLineAfterTheLast()
    {
        QCOMPARE(ListingPrint::linesOf(QString()), QStringList());
        // A trailing line break does not start an empty last line.
        QCOMPARE(ListingPrint::linesOf("001: a\n002: b\n"), (QStringList{"001: a", "002: b"}));
        // The paragraph separator also ends a line, and trailing blanks are kept.
        QCOMPARE(ListingPrint::linesOf(QString("001: a  ") + QChar::ParagraphSeparator + "002: b"),
                 (QStringList{"001: a  ", "002: b"}));
        // A single line break gives one empty line, not none.
        QCOMPARE(ListingPrint::linesOf("\n"), QStringList{QString()});
    }

    void cancelledDialog_printsNothing()
    {
        kv512::test::ScriptedDialogs dialogs;
        // The print dialog is answered No, so nothing is printed and the outcome is Cancelled.
        dialogs.printAnswers = {false};
        QCOMPARE(printListing(dialogs, nullptr, listing(5)), PrintOutcome::Cancelled);
        QCOMPARE(dialogs.asked, QStringList{"print||"});
    }

    // The listing printed through QPrinter to a PDF reads back line for line.
    void pdf_readsBackAsTheListing()
    {
        // Skipped rather than failed where poppler's tools are missing; pdfinfo is optional and
        // only adds the page count check.
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");

        QStringList lines;
        // 91 lines, one more than a page holds, with text in four columns 24 characters apart and
        // one non-ASCII name to check UTF-8.
        for (int i = 0; i < 91; ++i) {
            QString line = QStringLiteral("%1: ").arg(i + 1, 3, 10, QLatin1Char('0'));
            switch (i % 4) {
            case 0: line = line.leftJustified(5) + "v_max(M1; 2,50)"; break;
            case 1: line = line.leftJustified(53) + "go_to(M3; -100)"; break;
            case 2: line = line.leftJustified(77) + "print_USB(Łódź,4)"; break;
            default: line = line.leftJustified(29) + "home(M2; 1,50; 0,25)"; break;
            }
            lines << line.leftJustified(105);
        }

        QTemporaryDir dir;
        const QString pdf = dir.filePath("listing.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // pdftotext places the blanks by the character pitch, in points.
        double pitch = 0;
        {
            // The same fitFont on the real printer gives the character pitch: the width of 1000
            // zeros over 1000, in device pixels, times 72 over the resolution gives points. The
            // probe lives only in this block, so it is gone before printListingTo draws on the
            // printer.
            PrinterSurface probe(printer);
            ListingPrint::fitFont(probe, lines);
            pitch = probe.textWidth(QString(1000, QLatin1Char('0'))) / 1000.0 * 72.0 / printer.resolution();
        }
        QVERIFY(printListingTo(printer, lines));

        QProcess run;
        // -layout with -fixed at that pitch turns horizontal positions back into counts of blanks.
        run.start(pdftotext, {"-layout", "-fixed", QString::number(pitch, 'f', 4), "-enc", "UTF-8", pdf, "-"});
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitCode(), 0);
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        // pdftotext ends each page with a form feed, leaving an empty piece after the last one.
        QStringList pages = out.split(QLatin1Char('\f'));
        if (pages.constLast().trimmed().isEmpty())
            pages.removeLast();
        QCOMPARE(pages.size(), 2);

        QStringList printed;
        for (const QString &page : pages) {
            QStringList pageLines = page.split(QLatin1Char('\n'));
            // Blank lines at each page's end are dropped before the pages are joined.
            while (!pageLines.isEmpty() && pageLines.constLast().trimmed().isEmpty())
                pageLines.removeLast();
            printed << pageLines;
        }
        QCOMPARE(printed.size(), lines.size());
        // Every line starts at the left margin: drop the margin's blanks.
        qsizetype margin = -1;
        for (const QString &line : printed) {
            // Leading blanks counted as the length lost by stripping them; the smallest count over
            // all lines is the margin.
            const qsizetype lead = line.size() - QString(line).remove(QRegularExpression("^ +")).size();
            margin = margin < 0 ? lead : std::min(margin, lead);
        }
        for (QString &line : printed)
            line.remove(0, margin);
        for (int i = 0; i < lines.size(); ++i) {
            QString expected = lines.at(i);
            QString got = printed.at(i);
            while (expected.endsWith(' ')) expected.chop(1);
            while (got.endsWith(' ')) got.chop(1);
            QCOMPARE(got, expected);
        }

        if (!pdfinfo.isEmpty()) {
            run.start(pdfinfo, {pdf});
            QVERIFY(run.waitForFinished(30000));
            // Two pages, as 91 lines need.
            QVERIFY(QString::fromUtf8(run.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+2\\n")));
        }
    }

    void pdf_emptyListingIsOnePage()
    {
        const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
        if (pdfinfo.isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        QTemporaryDir dir;
        const QString pdf = dir.filePath("empty.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // An empty listing still produces one page, as in the recording tests.
        QVERIFY(printListingTo(printer, {}));
        QProcess run;
        run.start(pdfinfo, {pdf});
        QVERIFY(run.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(run.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+1\\n")));
    }
};

KV512_TEST_MAIN(PrintoutTest)
#include "tst_printout.moc"
