// The motion plot as the station gets it: loaded from its module on first
// use. The module built beside the station draws a recorder of the
// program's own (its signals reach the plot across the module's edge); a
// module that is missing, broken or of another version is refused with
// words that say which and why.
#include "control/MotionPlot.h"
#include "control/MotionSamples.h"

#include "ScriptedDialogs.h"
#include "TestMain.h"

#include <QLabel>
#include <QTemporaryDir>

#include <memory>

using namespace kv512;

class TestPlotModule : public QObject
{
    Q_OBJECT

private slots:
    void builtModule_plotsTheProgramsRecorder()
    {
        QString error;
        const MotionPlotMaker make = loadMotionPlotModule({QStringLiteral(KV512_PLOT_MODULE_DIR)}, &error);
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

        // The recorder's signals reach the plot: live data clears the waiting line.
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

    void refusedModules_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("words");
        QTest::newRow("missing") << QString() << QStringLiteral("Nie znaleziono modułu kv512-plot.so");
        QTest::newRow("not a module") << QStringLiteral("broken") << QStringLiteral("Nie można wczytać modułu");
        QTest::newRow("another version")
            << QStringLiteral(KV512_OTHER_VERSION_MODULE_DIR) << QStringLiteral("jest w wersji 0.9, a program w wersji");
    }
    void refusedModules()
    {
        QFETCH(QString, folder);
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
        QVERIFY(!loadMotionPlotModule({folder}, &error));
        QVERIFY2(error.contains(words), qPrintable(error));
    }

    // The plot is refused once the module is: the station says why instead.
    void noModule_noPlot()
    {
        MotionRecorder recorder(10);
        ScriptedDialogs dialogs;
        QString error;
        // This program has no module beside it and none installed above it.
        QVERIFY(!makeMotionPlot(recorder, dialogs, nullptr, &error));
        QVERIFY2(error.contains(QStringLiteral("kv512-plot.so")), qPrintable(error));
    }
};

KV512_TEST_MAIN(TestPlotModule)
#include "tst_plotmodule.moc"
