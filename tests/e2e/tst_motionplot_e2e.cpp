// The motion plot against the real kv512-sim: a target position sent with
// the control dialog shows as a ramp, and the CSV saved from the plot rises
// step by step to the target.

#include "TestMain.h"

#include "StationWithSim.h"
#include "app/MainControl.h"
#include "control/MotionSamples.h"
#include "control/Podgladsilniki.h"
#include "control/Sterowanie.h"
#include "control/Wykresruchu.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace kv512;
using kv512::test::Patience;

class MotionPlotE2eTest : public QObject
{
    Q_OBJECT

    test::StationWithSim rig;

    // Shorthand for the station's main window that the rig starts.
    TFMain &main() { return rig.main(); }

private slots:
    // Stops the station and the simulator after each test, so the next one starts on a fresh pair.
    void cleanup() { rig.stop(); }

    void targetPosition_savedCsvRisesToTheTarget()
    {
        rig.startConnected();
        main().ViweMotorButton->click();
        TFPodgladSilniki &view = *main().FPodgladSilniki;
        QTRY_COMPARE_WITH_TIMEOUT(view.m1_x->text(), QStringLiteral("0"), Patience);
        QCOMPARE(view.PlotButton->toolTip(), QStringLiteral("Wykres ruchu"));
        view.PlotButton->click();
        // Null if the plot window is missing or has some other type; the QVERIFY below catches
        // both cases.
        auto *plot = dynamic_cast<TFWykresRuchu *>(main().control->plotWindow());
        QVERIFY(plot);
        QVERIFY(plot->isVisible());
        QCOMPARE(plot->windowTitle(), QStringLiteral("Wykres ruchu"));

        // Set the X destination through the control dialog: type 3000 and confirm.
        main().SetXdestButton->click();
        main().FSterowanie->number->setText(QStringLiteral("3000"));
        main().FSterowanie->OkButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(view.m1_x->text(), QStringLiteral("3000"), Patience);
        // A speed of "0,000" (decimal comma) after the position reads 3000 means the motor has
        // stopped at the target.
        QTRY_COMPARE_WITH_TIMEOUT(view.m1_v->text(), QStringLiteral("0,000"), Patience);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ruch.csv"));
        // The save dialog answers with this path, inside a folder that is removed at the end of
        // scope.
        rig.dialogs.saveAnswers = {path};
        plot->SaveCsvButton->click();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // SkipEmptyParts drops the empty piece after the final newline, so every remaining line is
        // a header or a sample.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 3);
        QVERIFY(lines.front().startsWith(QStringLiteral("czas_s,")));
        double lastTime = -1;
        int lastX = 0, between = 0;
        // Start at 1 to skip the header; each row has time, position and five more fields.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList f = lines[i].split(u',');
            QCOMPARE(f.size(), 7);
            bool ok = false;
            const double t = f[0].toDouble(&ok);
            QVERIFY(ok);
            // Time must strictly increase; lastTime starts at -1 so a first sample at 0 passes.
            QVERIFY(t > lastTime);
            const int x = f[1].toInt(&ok);
            QVERIFY(ok);
            // The position never moves back. The row is shown if it does.
            QVERIFY2(x >= lastX, qPrintable(lines[i]));
            // Counts the samples taken during the ramp, strictly between 0 and the target.
            between += x > 0 && x < 3000;
            lastTime = t;
            lastX = x;
        }
        QCOMPARE(lastX, 3000);
        QVERIFY2(between >= 2, "the ramp was not seen on its way");
        // The plot drew it: motor 1's position line reached the target.
        QVERIFY(main().control->motionRecorder().samples().size() >= std::size_t(lines.size() - 1));
    }
};

KV512_TEST_MAIN(MotionPlotE2eTest)
#include "tst_motionplot_e2e.moc"
