// The parts of the station loaded on first use, as the station loads them.
// The modules built beside the station work with the program's own objects
// (the recorder's signals reach the plot across the module's edge; the
// printout prints through the program's dialogs); a module that is missing,
// broken or of another version is refused with words that say which and
// why, and then there is no plot and no printout.
#include "common/Modules.h"
#include "control/MotionPlot.h"
#include "control/MotionSamples.h"
#include "files/Printing.h"

#include "PdfPrintDialogs.h"
#include "TestMain.h"

#include <QLabel>
#include <QPrinter>
#include <QTemporaryDir>

#include <memory>

using namespace kv512;
using kv512::test::PdfPrintDialogs;
using kv512::test::ScriptedDialogs;

namespace {

const QStringList BuiltModules{QStringLiteral(KV512_MODULE_DIR)};

} // namespace

class TestModules : public QObject
{
    Q_OBJECT

private slots:
    void plotModule_plotsTheProgramsRecorder()
    {
        QString error;
        const auto make = reinterpret_cast<MotionPlotMaker>(moduleFunction(
            QString::fromLatin1(MotionPlotModuleFile), MotionPlotMakerFunction, BuiltModules, &error));
        QVERIFY2(make, qPrintable(error));

        MotionRecorder recorder(100);
        ScriptedDialogs dialogs;
        std::unique_ptr<MotionPlot> plot(make(recorder, dialogs, nullptr));
        QWidget *w = plot->widget();
        QCOMPARE(w->objectName(), QStringLiteral("FWykresRuchu"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Wykres ruchu"));
        QVERIFY(w->isWindow());
        auto *state = w->findChild<QLabel *>(QStringLiteral("StateLabel"));
        QVERIFY(state);
        QCOMPARE(state->text(), MotionRecorder::stateText(MotionRecorder::State::Waiting));
        w->show();

        // Live data clears the waiting line: the recorder's signals arrive.
        MotorState s;
        s.position = {100, 200, 300};
        recorder.record(s, 1000);
        recorder.record(s, 1100);
        QCOMPARE(state->text(), QString());
        plot->showCursorAt(0.1);
        auto *cursor = w->findChild<QLabel *>(QStringLiteral("CursorLabel"));
        QVERIFY(cursor);
        QVERIFY2(cursor->text().startsWith(QStringLiteral("t = 0,1 s")), qPrintable(cursor->text()));
    }

    void printModule_printsThroughTheProgramsDialogs()
    {
        QString error;
        using PrintListing = PrintOutcome (*)(Dialogs &, QWidget *, const QStringList &);
        const auto print = reinterpret_cast<PrintListing>(
            moduleFunction(QString::fromLatin1(PrintModuleFile), PrintListingFunction, BuiltModules, &error));
        QVERIFY2(print, qPrintable(error));
        QTemporaryDir dir;
        PdfPrintDialogs dialogs;
        dialogs.printAnswers = {true};
        dialogs.pdfPath = dir.filePath(QStringLiteral("listing.pdf"));
        QCOMPARE(print(dialogs, nullptr, {QStringLiteral("1   Koniec programu")}), PrintOutcome::Printed);
        QCOMPARE(dialogs.asked, QStringList{QStringLiteral("print||")});
        QVERIFY(QFileInfo(dialogs.pdfPath).size() > 0);
    }

    void refusedModules_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("words");
        const QByteArray maker(MotionPlotMakerFunction);
        QTest::newRow("missing") << QString() << maker << QStringLiteral("Nie znaleziono modułu kv512-plot.so");
        QTest::newRow("not a module") << QStringLiteral("broken") << maker << QStringLiteral("Nie można wczytać modułu");
        QTest::newRow("another version") << QStringLiteral(KV512_OTHER_VERSION_MODULE_DIR) << maker
                                         << QStringLiteral("jest w wersji 0.9, a program w wersji " KV512_VERSION);
        QTest::newRow("no such function") << QStringLiteral(KV512_MODULE_DIR) << QByteArray("kv512_frob")
                                          << QStringLiteral("Nie można wczytać modułu");
    }
    void refusedModules()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, function);
        QFETCH(QString, words);
        QTemporaryDir empty;
        if (folder.isEmpty()) {
            folder = empty.path();
        } else if (folder == QLatin1String("broken")) {
            folder = empty.path();
            QFile file(empty.filePath(QStringLiteral("kv512-plot.so")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not an ELF file");
        }
        QString error;
        QVERIFY(!moduleFunction(QStringLiteral("kv512-plot.so"), function.constData(), {folder}, &error));
        QVERIFY2(error.contains(words), qPrintable(error));
    }

    // With no module beside this program and none installed above it, there
    // is no plot and no printout, and the error says what is missing.
    void noModule_noPlotNoPrintout()
    {
        MotionRecorder recorder(10);
        ScriptedDialogs dialogs;
        QString error;
        QVERIFY(!makeMotionPlot(recorder, dialogs, nullptr, &error));
        QVERIFY2(error.contains(QStringLiteral("kv512-plot.so")), qPrintable(error));
        QVERIFY(!printing(&error));
        QVERIFY2(error.contains(QStringLiteral("kv512-print.so")), qPrintable(error));
    }
};

KV512_TEST_MAIN(TestModules)
#include "tst_modules.moc"
